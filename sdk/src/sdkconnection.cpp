#include "sdkconnection.h"

#include <cwchar>

namespace QORVSDK {

using namespace WMIACCESS;

CSdkConnection::CSdkConnection(LocatorFactory factory) : wmi_(std::move(factory)) {}

uint8_t CSdkConnection::WmiInit(const wchar_t* server, const wchar_t* user, const wchar_t* password,
                                bool remote)
{
    // Whatever happens below, the objects of an earlier open are about to be
    // replaced or left half-replaced: the calls wait for a complete open.
    held_ = false;

    const std::wstring serverText = server ? server : L"";
    if (serverText.empty()) {
        // No reconnect with kept credentials here: an empty server text just
        // drops the old connection's objects and opens again.
        wmi_.ForgetConnection();
    } else if (remote && !IsCanonicalIPv4(serverText)) {
        return Result::BadAddress;
    }

    if (!user) user = L"";
    if (!password) password = L"";
    if (remote && (std::wcslen(user) > kMaxUserChars || std::wcslen(password) > kMaxPasswordChars)) {
        // The authentication identity's buffers hold no more; the access
        // layer's Connect answers such credentials the same way.
        return Result::AccessDenied;
    }

    // The interfaces live in the multithreaded apartment; a thread that already
    // runs a single-threaded apartment is accepted as it is.
    const HRESULT init = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_SPEED_OVER_MEMORY);
    if (FAILED(init) && init != RPC_E_CHANGED_MODE) return Result::ComInitFailed;

    // Everything an earlier open left is released before the new one starts,
    // so that a local open keeps no root\cimv2 services of an earlier remote one.
    wmi_.Exit();
    if (remote) {
        if (!wmi_.SetCredentials(user, password)) return Result::AccessDenied;
    } else {
        (void)wmi_.SetCredentials(L"", L"");
    }
    wmi_.SetRemote(remote);

    const uint8_t code = wmi_.Open(serverText);
    if (code == Result::NoLocator && SUCCEEDED(init)) ::CoUninitialize();
    held_ = code == Result::Ok;
    return code;
}

void CSdkConnection::WmiExit() noexcept
{
    held_ = false;
    wmi_.Exit();
    // Overwrites the kept user name and password.
    (void)wmi_.SetCredentials(L"", L"");
}

uint8_t CSdkConnection::GetObjectID(int32_t kind, ObjectIdList& list)
{
    return Held() ? wmi_.GetObjectID(kind, list) : Result::NotConnected;
}

uint8_t CSdkConnection::GetObjectIDInfo(int32_t id, ObjectInfo& info)
{
    return Held() ? wmi_.GetObjectIDInfo(id, info) : Result::NotConnected;
}

uint8_t CSdkConnection::GetValue(int32_t id, ValuePack& pack)
{
    return Held() ? wmi_.GetValue(id, pack) : Result::NotConnected;
}

uint8_t CSdkConnection::SetValue(ValuePack& pack)
{
    return Held() ? wmi_.SetValue(pack) : Result::NotConnected;
}

uint8_t CSdkConnection::SetWDT(ValuePack& pack)
{
    return Held() ? wmi_.SetWDT(pack) : Result::NotConnected;
}

uint8_t CSdkConnection::SetDIO(int32_t inData, ValuePack& pack)
{
    return Held() ? wmi_.SetDIO(inData, pack) : Result::NotConnected;
}

uint8_t CSdkConnection::Beep()
{
    return Held() ? wmi_.BIOSBEEP() : Result::NotConnected;
}

uint8_t CSdkConnection::HeartPackage()
{
    if (!Held() || !wmi_.IsConnected() || !wmi_.HasSystemServices()) return Result::NotConnected;
    return wmi_.HeartPackage();
}

uint8_t CSdkConnection::PowerOffRestart(int32_t mode)
{
    if (!Held() || !wmi_.HasSystemServices()) return Result::NotConnected;
    const wchar_t* method = mode == 0 ? L"shutdown" : mode == 1 ? L"Reboot" : L"";
    return wmi_.ExecSystemMethod(method);
}

} // namespace QORVSDK
