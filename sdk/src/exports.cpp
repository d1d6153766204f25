// QorvSDK.dll's exports: plain functions over the library's one connection,
// and the Wake-on-LAN broadcast. No exception leaves an export.

#define QORVSDK_BUILDING
#include "QorvSDK.h"

#include <winsock2.h>
#include <windows.h>

#include <qorv/unique_handle.h>

#include "sdkconnection.h"
#include "rules/wakepacket.h"

namespace {

using QORVSDK::CSdkConnection;
namespace R = WMIACCESS::Result;

static_assert(QORVSDK_NOT_CONNECTED == R::NotConnected && QORVSDK_CONNECTION_LOST == R::ConnectionLost &&
                  QORVSDK_COM_INIT_FAILED == R::ComInitFailed && QORVSDK_POWER_METHOD_FAILED == R::PowerMethodFailed,
              "result codes");

// Process-wide state. It is never destroyed: at process end the COM objects
// it might still hold belong to servers that may already be gone, so only
// WmiExit releases them.
CSdkConnection& Sdk()
{
    static CSdkConnection* const connection = new CSdkConnection();
    return *connection;
}

// Runs an export's body; an exception becomes the given code.
template <typename F>
int Guarded(int onException, F&& body) noexcept
{
    try {
        return static_cast<int>(body());
    } catch (...) {
        return onException;
    }
}


int SendWakePacket(const QORVSDK::MagicPacket& packet) noexcept
{
    WSADATA data{};
    const int started = ::WSAStartup(MAKEWORD(1, 1), &data);
    if (started != 0) return started;
    if (data.wVersion == MAKEWORD(1, 1)) {
        // Not bound to a port of its own: the system picks one.
        const qorv::unique_socket sock(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
        if (sock) {
            const BOOL on = TRUE;
            ::setsockopt(sock.get(), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = ::htons(QORVSDK::kWakePort);
            to.sin_addr.s_addr = INADDR_BROADCAST;
            // A failed send is not reported.
            ::sendto(sock.get(), reinterpret_cast<const char*>(packet.data()), static_cast<int>(packet.size()), 0,
                     reinterpret_cast<const sockaddr*>(&to), sizeof to);
        }
    }
    return ::WSACleanup();
}

} // namespace

extern "C" {

int QORVSDK_CALL WmiInit(const wchar_t* server, const wchar_t* user, const wchar_t* password, int remote)
{
    return Guarded(R::ConnectFailed, [&] { return Sdk().WmiInit(server, user, password, remote != 0); });
}

void QORVSDK_CALL WmiExit(void)
{
    try {
        Sdk().WmiExit();
    } catch (...) {
        // Only the first use can throw (out of memory): then nothing is held.
    }
}

int QORVSDK_CALL GetObjectIDWMI(int kind, ObjectIdList* list)
{
    return Guarded(R::MethodFailed, [&] { return Sdk().GetObjectID(kind, *list); });
}

int QORVSDK_CALL GetObjectIDInfoWMI(int id, ObjectInfo* info)
{
    return Guarded(R::MethodFailed, [&] { return Sdk().GetObjectIDInfo(id, *info); });
}

int QORVSDK_CALL GetValueWMI(int id, ValuePack* pack)
{
    return Guarded(R::MethodFailed, [&] { return Sdk().GetValue(id, *pack); });
}

int QORVSDK_CALL SetValueWMI(ValuePack* pack)
{
    return Guarded(R::MethodFailed, [&] { return Sdk().SetValue(*pack); });
}

int QORVSDK_CALL SetWTDWMI(ValuePack* pack)
{
    return Guarded(R::MethodFailed, [&] { return Sdk().SetWDT(*pack); });
}

int QORVSDK_CALL SetDIOWMI(int inData, ValuePack* pack)
{
    return Guarded(R::MethodFailed, [&] { return Sdk().SetDIO(inData, *pack); });
}

int QORVSDK_CALL BeepWMI(void)
{
    return Guarded(R::MethodFailed, [&] { return Sdk().Beep(); });
}

int QORVSDK_CALL Remote_heart_package_SrvCimv2WMI(void)
{
    return Guarded(R::QueryFailed, [&] { return Sdk().HeartPackage(); });
}

int QORVSDK_CALL Remote_PowerOff_RestartWMI(int mode)
{
    return Guarded(R::PowerMethodFailed, [&] { return Sdk().PowerOffRestart(mode); });
}

int QORVSDK_CALL Remote_PowerOn(const wchar_t* mac)
{
    return SendWakePacket(QORVSDK::BuildMagicPacket(QORVSDK::ParseMacText(mac)));
}

} // extern "C"
