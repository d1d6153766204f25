#include "pages/powerpage.h"

BOOL CPowerPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    images_[0] = skin::LoadPng(201);
    return TRUE;
}
