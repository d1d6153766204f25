#pragma once
// The MAC texts of the Wake-on-LAN dialog, free of system calls: the text
// taken from a row of the local IP-to-MAC table, the six byte fields filled
// from it, and the reading of the six fields into a MAC address.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "rules/wakepacket.h"

namespace wol {

constexpr size_t kFields = 6;
constexpr size_t kFieldChars = 2;
using FieldTexts = std::array<std::wstring, kFields>;

// The IP-to-MAC table as the system's IP helper fills a buffer with it
// (MIB_IPNETTABLE): a 32-bit row count, then rows of 24 bytes, each with the
// length of its physical address at byte 4, eight bytes of physical address
// at byte 8 and the IPv4 address (network byte order) at byte 16. The 32-bit
// fields are in the machine's own byte order. The console's
// pages/wakeonlan.h checks these against the system's declarations.
constexpr size_t kPhysicalAddressBytes = 8;
constexpr size_t kTableHeaderBytes = 4;
constexpr size_t kTableRowBytes = 24;
constexpr size_t kRowLengthOffset = 4;
constexpr size_t kRowPhysicalOffset = 8;
constexpr size_t kRowAddressOffset = 16;

// The MAC text of a physical address: its first 6 bytes as two lower-case
// hexadecimal digits each (12 characters). An address shorter than 6 bytes
// is no Ethernet adapter's (an incomplete entry has none at all) and gives
// an empty text rather than a MAC made up of whatever follows it.
std::wstring MacTextFromPhysical(const uint8_t (&address)[kPhysicalAddressBytes], uint32_t length);

// The MAC text of the first row for `address` (IPv4, network byte order) in
// a table of `bytes` bytes, or empty. Rows the buffer does not hold in full
// are not read, whatever the table's count says.
std::wstring FindMacText(const void* table, size_t bytes, uint32_t address);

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

} // namespace wol
