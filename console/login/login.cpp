#include "login/login.h"

CLogin::CLogin() : ui::CDialog(kTemplate) {}

CLogin::~CLogin() noexcept
{
    DestroyWindow();
}

void CLogin::StartupLoginStep() {}
