#include "rules/failuretext.h"

#include "rules/records.h"

namespace login {

const wchar_t* FailureText(uint8_t code) noexcept
{
    namespace R = WMIACCESS::Result;
    switch (code) {
    case R::QueryFailed:
    case R::NoClientSecurity:
    case R::NoInstancePath:
    case R::FirmwareClassFailed:
        return L"Other Unknow Error";
    case R::QuerySecurityFailed:
    case R::NoLocator:
    case R::ConnectFailed:
    case R::SecurityFailed:
        return L"Can't connect to server";
    case R::NoFirmwareClass:
        return L"Not Support Qorv";
    case R::BadAddress:
        return L"Illegal IP-Address";
    case R::ConnectionLost:
        return L"Server is OFF Line";
    case R::AccessDenied:
        return L"Username&Password error or insufficient privileges";
    default:
        return nullptr;
    }
}

} // namespace login
