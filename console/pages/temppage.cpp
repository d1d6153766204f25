#include "pages/temppage.h"

BOOL CTempPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    images_[0] = skin::LoadPng(164);
    return TRUE;
}
