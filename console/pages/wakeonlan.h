#pragma once
// The Wake-on-LAN dialog's texts and what it takes from the system: the
// neighbour table's layout held against the MAC texts' rules
// (rules/mactext.h), the lookup's failures and the dialog's texts.

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstddef>
#include <string>

#include "rules/mactext.h"

namespace wol {

// The table the MAC texts are read from is the IP helper's.
static_assert(MAXLEN_PHYSADDR == kPhysicalAddressBytes, "MIB_IPNETROW layout");
static_assert(offsetof(MIB_IPNETTABLE, table) == kTableHeaderBytes, "MIB_IPNETTABLE layout");
static_assert(sizeof(MIB_IPNETROW) == kTableRowBytes, "MIB_IPNETROW layout");
static_assert(offsetof(MIB_IPNETROW, dwPhysAddrLen) == kRowLengthOffset, "MIB_IPNETROW layout");
static_assert(offsetof(MIB_IPNETROW, bPhysAddr) == kRowPhysicalOffset, "MIB_IPNETROW layout");
static_assert(offsetof(MIB_IPNETROW, dwAddr) == kRowAddressOffset, "MIB_IPNETROW layout");

// The host the console runs on; its MAC address is not in its own neighbour table.
constexpr wchar_t kLocalHost[] = L"127.0.0.1";
constexpr wchar_t kLocalHostText[] =
    L"No MAC address can be found for the local machine (127.0.0.1). "
    L"Type the MAC address of the machine to wake into the six fields.";
constexpr wchar_t kUnableToLink[] = L"Unable to link to module";
constexpr wchar_t kNotSupported[] =
    L"This function is not supported on the operating system in use on the local system.";
constexpr wchar_t kNoMemory[] = L"unable to write to memory.";
constexpr wchar_t kFillAllFields[] = L"You should fill in all fields";

// Results of GetIpNetTable the lookup tells apart.
constexpr DWORD kTableNotSupported = 50;  // ERROR_NOT_SUPPORTED
constexpr DWORD kTableBadMemory = 87;     // ERROR_INVALID_PARAMETER
constexpr DWORD kTableTooSmall = 122;     // ERROR_INSUFFICIENT_BUFFER
constexpr DWORD kTableEmpty = 232;        // ERROR_NO_DATA

// The fixed message for a failed table request (50 or 87), else null: the
// caller then shows the system's own text for the error.
const wchar_t* TableFailureText(DWORD result) noexcept;

// The console's application name: the program file's name without its
// extension (message boxes of the dialog carry it as their title).
std::wstring ApplicationName(const std::wstring& modulePath);

} // namespace wol
