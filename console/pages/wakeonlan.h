#pragma once
// The Wake-on-LAN dialog's rules, free of windows: the MAC text taken from a
// row of the local IP-to-MAC table, the six byte fields filled from it, the
// reading of the six fields into a MAC address, and the dialog's texts.

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "wakepacket.h"

namespace wol {

constexpr size_t kFields = 6;
constexpr size_t kFieldChars = 2;
using FieldTexts = std::array<std::wstring, kFields>;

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

// The MAC text of a physical address: its first 6 bytes as two lower-case
// hexadecimal digits each (12 characters). An address shorter than 6 bytes
// is no Ethernet adapter's (an incomplete entry has none at all) and gives
// an empty text rather than a MAC made up of whatever follows it.
std::wstring MacTextFromPhysical(const BYTE (&address)[MAXLEN_PHYSADDR], DWORD length);

// The MAC text of the first row for `address` (IPv4, network byte order) in
// a MIB_IPNETTABLE of `bytes` bytes, or empty. Rows the buffer does not hold
// in full are not read, whatever the table's count says.
std::wstring FindMacText(const void* table, size_t bytes, DWORD address);

// The six field texts from a MAC text, two characters at a time (a field
// gets what is there, possibly nothing).
FieldTexts FieldsFromMacText(const std::wstring& mac);

// "Power On" needs text in every field.
bool AllFieldsFilled(const FieldTexts& fields) noexcept;

// One two-character piece read as a base-16 number the way the C library
// reads one (blanks skipped, optional sign, then the leading hexadecimal
// digits; 0 without any), kept to its low byte: "zz" gives 0, "-1" 0xFF.
uint8_t ParseHexPiece(const std::wstring& piece) noexcept;

// The MAC address typed into the fields: the six texts joined in field order,
// then cut into six pieces of up to two characters starting at 0, 2 .. 10.
// So a field of one digit shifts the following ones: 1, 23, 45, 67, 89, AB
// give 12 34 56 78 9A 0B.
QORVSDK::MacAddress ParseFields(const FieldTexts& fields);

// The console's application name: the program file's name without its
// extension (message boxes of the dialog carry it as their title).
std::wstring ApplicationName(const std::wstring& modulePath);

} // namespace wol
