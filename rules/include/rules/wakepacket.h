#pragma once
// The Wake-on-LAN magic packet: six 0xFF bytes, then the MAC address 16 times.

#include <array>
#include <cstddef>
#include <cstdint>

namespace QORVSDK {

constexpr size_t kMacBytes = 6;
constexpr size_t kMacTextUnits = 2 * kMacBytes;   // 24 bytes of UTF-16
constexpr size_t kMagicPacketBytes = 6 + 16 * kMacBytes;
constexpr uint16_t kWakePort = 40000;

using MacAddress = std::array<uint8_t, kMacBytes>;
using MagicPacket = std::array<uint8_t, kMagicPacketBytes>;

// Reads six two-digit hexadecimal entries, first byte first. Never reads more
// than the 12 units of the text, nor past a terminator. An entry gives the
// value of its leading hexadecimal digits; with none (or past the end of a
// shorter text) it gives 0. A null text gives all zeros.
MacAddress ParseMacText(const wchar_t* text) noexcept;

MagicPacket BuildMagicPacket(const MacAddress& mac) noexcept;

} // namespace QORVSDK
