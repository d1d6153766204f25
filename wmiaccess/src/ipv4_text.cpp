/*
 * Checks the text in one pass, without building the address: each of four rounds takes a dot,
 * except the first, and a number.
 */
#include "ipv4_text.h"

#include <cstring>

namespace WMIACCESS {

bool IsCanonicalIPv4Text(const char* ansi) noexcept
{
    if (!ansi) return false;
    static constexpr char kBroadcast[] = "255.255.255.255";
    if (std::strcmp(ansi, kBroadcast) == 0) return false;
    const char* at = ansi;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *at++ != '.') return false;
        if (*at < '0' || *at > '9') return false;
        // A number written with a leading zero formats back without it.
        if (*at == '0') {
            ++at;
            continue;
        }
        int value = 0;
        int digits = 0;
        for (; *at >= '0' && *at <= '9'; ++at) {
            if (++digits > 3) return false;
            value = value * 10 + (*at - '0');
        }
        if (value > 255) return false;
    }
    return *at == '\0';
}

} // namespace WMIACCESS
