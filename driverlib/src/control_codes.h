/*
 * Builds the driver's request numbers at compile time; device_requests.cpp passes them to
 * DeviceIoControl through its Send helper.
 */
#pragma once
// The driver's control codes: device type 0x8820, buffered transfers; the
// hardware-monitor and main-port codes allow any access, the watchdog and
// second-port codes need write access.

#include <windows.h>

namespace qorv::driverlib {

// Follows the Windows CTL_CODE layout: device type from bit 16, access from bit 14, function from
// bit 2, transfer method in the low two bits. For function 0x810 with write access, 0x88200000 |
// 0x8000 | 0x2040 gives 0x8820A040.
constexpr DWORD ControlCode(DWORD function, DWORD access) noexcept
{
    return (0x8820u << 16) | (access << 14) | (function << 2) | 0u /* METHOD_BUFFERED */;
}

constexpr DWORD kAnyAccess = 0;
// Codes with this access need a handle opened for writing, which OpenDevice requests through
// GENERIC_WRITE.
constexpr DWORD kWriteAccess = 2;

constexpr DWORD kHwmGetData = ControlCode(0x800, kAnyAccess);
constexpr DWORD kHwmFanControl = ControlCode(0x801, kAnyAccess);
constexpr DWORD kHwmDbgGetReg = ControlCode(0x804, kAnyAccess);
constexpr DWORD kHwmDbgSetReg = ControlCode(0x805, kAnyAccess);
constexpr DWORD kDioGetConfig = ControlCode(0x809, kAnyAccess);
constexpr DWORD kDioGetInput = ControlCode(0x80A, kAnyAccess);
constexpr DWORD kDioSetOutput = ControlCode(0x80B, kAnyAccess);
constexpr DWORD kDioGetOutput = ControlCode(0x80C, kAnyAccess);
constexpr DWORD kWdtSetTimeout = ControlCode(0x810, kWriteAccess);
constexpr DWORD kWdtStart = ControlCode(0x811, kWriteAccess);
constexpr DWORD kWdtStartFlagClear = ControlCode(0x812, kWriteAccess);
constexpr DWORD kWdtRestart = ControlCode(0x813, kWriteAccess);
constexpr DWORD kWdtGetTimeoutOption = ControlCode(0x814, kWriteAccess);
constexpr DWORD kDioGetCdInput = ControlCode(0x815, kWriteAccess);
constexpr DWORD kDioSetCdOutput = ControlCode(0x816, kWriteAccess);
constexpr DWORD kDioGetCdConfig = ControlCode(0x817, kWriteAccess);
constexpr DWORD kDioSetSpecificSetting = ControlCode(0x818, kWriteAccess);
constexpr DWORD kDioSetCdOutputEx = ControlCode(0x819, kWriteAccess);

// These checks pin one any-access code and two write-access codes, so a changed shift or access
// value stops the build.
static_assert(kHwmGetData == 0x88202000u, "hardware-monitor reading code");
static_assert(kWdtSetTimeout == 0x8820A040u, "watchdog timeout code");
static_assert(kDioSetCdOutputEx == 0x8820A064u, "second-port single-output code");

} // namespace qorv::driverlib
