#pragma once
// Records in which the firmware's answers travel, and the result codes of the
// WMI access layer. The records are the SDK's own (QorvSDK.h): the access
// layer fills them, QorvSDK.dll's exports hand them to their callers as they
// are, and the rules read the same types in the console and in qorvctl.

#include <cstddef>
#include <cstdint>

#include "QorvSDK.h"

namespace WMIACCESS {

constexpr int kMaxObjects = QORVSDK_MAX_OBJECTS;
constexpr int kNameUnits = QORVSDK_NAME_UNITS;
constexpr int kMaxNameChars = 254; // and a terminator, as QorvSDK.h says
constexpr int kInfoElements = QORVSDK_INFO_ELEMENTS;

// Filled by GetObjectID. Bytes 1 to 3 are padding that no call writes.
using ObjectIdList = ::ObjectIdList;
// Filled by GetObjectIDInfo: info elements 0 to 6, then Status.
using ObjectInfo = ::ObjectInfo;
// Exchanged with GetValue, SetValue, SetWDT and SetDIO.
using ValuePack = ::ValuePack;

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

// Whether a call's result means the connection is gone: refused because it is
// marked lost, or lost during the call.
constexpr bool IsLostResult(uint8_t result) noexcept
{
    return result == Result::NotConnected || result == Result::ConnectionLost;
}

// HRESULTs that mean the server went away.
constexpr long kRpcServerUnavailable = static_cast<long>(0x800706BA);
constexpr long kRpcCallFailed = static_cast<long>(0x800706BE);

inline bool IsConnectionLoss(long hr) noexcept
{
    return hr == kRpcServerUnavailable || hr == kRpcCallFailed;
}

} // namespace WMIACCESS
