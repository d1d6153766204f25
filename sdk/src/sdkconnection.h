#pragma once
// The library's one connection: the access layer's CWmiMethod opened the way
// a calling program expects (COM on the caller's thread, no reconnect with
// kept credentials), plus the power calls' checks.

#include <cstdint>

#include <wmiaccess/wmimethod.h>

namespace QORVSDK {

class CSdkConnection {
public:
    explicit CSdkConnection(WMIACCESS::LocatorFactory factory = WMIACCESS::DefaultLocatorFactory);
    CSdkConnection(const CSdkConnection&) = delete;
    CSdkConnection& operator=(const CSdkConnection&) = delete;

    // Opens (or replaces) the connection; 0, 10 or a connection code.
    [[nodiscard]] uint8_t WmiInit(const wchar_t* server, const wchar_t* user, const wchar_t* password,
                                  bool remote);
    // Releases every object and wipes the kept credentials; COM stays initialised.
    void WmiExit() noexcept;

    // The firmware calls, answering 8 while no connection objects are held.
    [[nodiscard]] uint8_t GetObjectID(int32_t kind, WMIACCESS::ObjectIdList& list);
    [[nodiscard]] uint8_t GetObjectIDInfo(int32_t id, WMIACCESS::ObjectInfo& info);
    [[nodiscard]] uint8_t GetValue(int32_t id, WMIACCESS::ValuePack& pack);
    [[nodiscard]] uint8_t SetValue(WMIACCESS::ValuePack& pack);
    [[nodiscard]] uint8_t SetWDT(WMIACCESS::ValuePack& pack);
    [[nodiscard]] uint8_t SetDIO(int32_t inData, WMIACCESS::ValuePack& pack);
    [[nodiscard]] uint8_t Beep();

    // Liveness of the remote machine: 8 when not connected, else 0, 1 or 17
    // (8 as well without root\cimv2 services).
    [[nodiscard]] uint8_t HeartPackage();
    // Shut-down (0) or restart (1) without the connected-flag and mode checks:
    // another mode runs a method without a name, which fails with 24.
    // 8 without root\cimv2 services.
    [[nodiscard]] uint8_t PowerOffRestart(int32_t mode);

private:
    bool Held() const noexcept { return held_; }

    WMIACCESS::CWmiMethod wmi_;
    // True from a successful WmiInit to the next WmiInit or WmiExit: the
    // firmware calls need the objects that only a complete open leaves behind.
    bool held_ = false;
};

} // namespace QORVSDK
