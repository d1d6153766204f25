/*
 * Turns a connect result into fixed text through a plain switch; the literals are static, so
 * callers free nothing, and 0, the success result, falls to the default's nullptr.
 */
#include "login/failuretext.h"

namespace login {

const wchar_t* FailureText(uint8_t code) noexcept
{
    switch (code) {
    case 1:
    case 2:
    case 5:
    case 19:
        return L"Other Unknow Error";
    case 7:
    case 12:
    case 13:
    case 14:
        return L"Can't connect to server";
    case 15:
        return L"Not Support Qorv";
    case 16:
        return L"Illegal IP-Address";
    case 17:
        return L"Server is OFF Line";
    case 18:
        return L"Username&Password error or insufficient privileges";
    default:
        return nullptr;
    }
}

} // namespace login
