#include "pages/beeppage.h"

BOOL CBeepPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    images_[0] = skin::LoadPng(196);
    return TRUE;
}
