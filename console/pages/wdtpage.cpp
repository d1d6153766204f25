#include "pages/wdtpage.h"

BOOL CWdtPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    images_[0] = skin::LoadPng(168);
    return TRUE;
}
