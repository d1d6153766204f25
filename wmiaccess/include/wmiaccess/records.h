#pragma once
// Records in which the firmware's answers travel, and the result codes of the
// WMI access layer. The byte layouts are part of the SDK's interface.

#include <cstddef>
#include <cstdint>

namespace WMIACCESS {

constexpr int kMaxObjects = 10;
constexpr int kNameUnits = 260;
constexpr int kMaxNameChars = 254;
constexpr int kInfoElements = 7;

// Filled by GetObjectID. Bytes 1 to 3 are padding that no call writes.
struct ObjectIdList {
    uint8_t count;
    int32_t id[kMaxObjects];
    wchar_t name[kMaxObjects][kNameUnits];
};

// Filled by GetObjectIDInfo: info elements 0 to 6, then Status.
struct ObjectInfo {
    int32_t info[kInfoElements];
    int32_t Status;
};

// Exchanged with GetValue, SetValue, SetWDT and SetDIO.
struct ValuePack {
    int32_t ID;
    int32_t Value1;
    int32_t Value2;
    int32_t status;
};

// The byte layouts are the SDK's on Windows, where a name unit is UTF-16.
// The rules that copy and read these records are also built natively for
// fuzzing, where wchar_t is wider; there the unit counts stay the same.
#ifdef _WIN32
static_assert(sizeof(wchar_t) == 2, "names are UTF-16");
static_assert(offsetof(ObjectIdList, count) == 0, "ObjectIdList layout");
static_assert(offsetof(ObjectIdList, id) == 4, "ObjectIdList layout");
static_assert(offsetof(ObjectIdList, name) == 44, "ObjectIdList layout");
static_assert(sizeof(ObjectIdList) == 5244, "ObjectIdList layout");
#endif
static_assert(sizeof(ObjectInfo) == 32, "ObjectInfo layout");
static_assert(offsetof(ValuePack, status) == 12 && sizeof(ValuePack) == 16, "ValuePack layout");

// Result codes (unsigned 8-bit). Connection stages, firmware calls and the
// operating-system power calls share one numbering.
namespace Result {
constexpr uint8_t Ok = 0;
constexpr uint8_t QueryFailed = 1;              // ExecQuery or its first Next
constexpr uint8_t NoClientSecurity = 2;         // enumerator's IClientSecurity
constexpr uint8_t NoMethodDefinition = 3;       // GetMethod
constexpr uint8_t CreateFailed = 4;             // SpawnInstance
constexpr uint8_t NoInstancePath = 5;           // __PATH of the found instance
constexpr uint8_t MethodFailed = 6;             // ExecMethod failed or no out-parameters
constexpr uint8_t QuerySecurityFailed = 7;      // enumerator's proxy blanket
constexpr uint8_t NotConnected = 8;
constexpr uint8_t NoPackageClass = 9;           // SetValuePackage class
constexpr uint8_t ComInitFailed = 10;           // SDK only
constexpr uint8_t NoLocator = 12;
constexpr uint8_t ConnectFailed = 13;
constexpr uint8_t SecurityFailed = 14;
constexpr uint8_t NoFirmwareClass = 15;         // ZERK_ACPI is not published
constexpr uint8_t BadAddress = 16;              // remote server text is not dotted IPv4
constexpr uint8_t ConnectionLost = 17;
constexpr uint8_t AccessDenied = 18;
constexpr uint8_t FirmwareClassFailed = 19;
constexpr uint8_t SystemConnectFailed = 20;
constexpr uint8_t SystemUnavailable = 21;
constexpr uint8_t SystemAccessDenied = 22;
constexpr uint8_t SystemSecurityFailed = 23;
constexpr uint8_t PowerMethodFailed = 24;
constexpr uint8_t BadPowerMode = 25;
} // namespace Result

// HRESULTs that mean the server went away.
constexpr long kRpcServerUnavailable = static_cast<long>(0x800706BA);
constexpr long kRpcCallFailed = static_cast<long>(0x800706BE);

inline bool IsConnectionLoss(long hr) noexcept
{
    return hr == kRpcServerUnavailable || hr == kRpcCallFailed;
}

} // namespace WMIACCESS
