#include "pages/fanpage.h"

BOOL CFanPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    images_[0] = skin::LoadPng(167);
    return TRUE;
}
