#include "pages/smartfanpage.h"

BOOL CSmartFanPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    images_[0] = skin::LoadPng(181);
    return TRUE;
}
