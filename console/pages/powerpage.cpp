#include "pages/powerpage.h"

int CPowerPage::PageProbe(int /*index*/)
{
    return Wmi().IsRemote() ? 0 : 1;
}

BOOL CPowerPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    images_[0] = skin::LoadPng(201);
    return TRUE;
}
