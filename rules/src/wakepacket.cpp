#include "rules/wakepacket.h"

#include <qorv/hexdigit.h>

namespace QORVSDK {

MacAddress ParseMacText(const wchar_t* text) noexcept
{
    MacAddress mac{};
    if (!text) return mac;
    bool ended = false;
    for (size_t entry = 0; entry < kMacBytes && !ended; ++entry) {
        unsigned value = 0;
        bool digits = true;
        for (size_t k = 0; k < 2; ++k) {
            const wchar_t c = text[2 * entry + k];
            if (c == L'\0') {
                ended = true;
                break;
            }
            const int digit = digits ? qorv::hex_digit(c) : -1;
            if (digit < 0) {
                digits = false;   // the entry's number ends here
                continue;
            }
            value = value * 16 + static_cast<unsigned>(digit);
        }
        mac[entry] = static_cast<uint8_t>(value);
    }
    return mac;
}

MagicPacket BuildMagicPacket(const MacAddress& mac) noexcept
{
    MagicPacket packet{};
    for (size_t i = 0; i < 6; ++i) packet[i] = 0xFF;
    for (size_t i = 6; i < kMagicPacketBytes; ++i) packet[i] = mac[(i - 6) % kMacBytes];
    return packet;
}

} // namespace QORVSDK
