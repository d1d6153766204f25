#include "pages/temppage.h"

#include "logs/eventlog.h"

CTempPage::CTempPage()
{
    eventlog::ClearTempAlarm();
}

BOOL CTempPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    images_[0] = skin::LoadPng(164);
    return TRUE;
}
