// The SDK's wake export reads the caller's MAC text: six two-digit
// hexadecimal entries in at most 12 units, or fewer before a terminator
// (QORVSDK::ParseMacText). Input: the text's units. The text is given in a
// buffer of exactly its size (12 units without a terminator, or the units and
// a terminator), so a unit read past it is a sanitizer report.

#include <algorithm>
#include <memory>
#include <string>

#include "fuzz_input.h"
#include "rules/wakepacket.h"

namespace {

int HexDigit(wchar_t c)
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// The rule, written out plainly: the text ends at 12 units or its first
// terminator; entry k is the value of the leading digits of units 2k and 2k+1.
QORVSDK::MacAddress Expected(const std::wstring& units)
{
    const std::wstring text = units.substr(0, units.find(L'\0'));
    QORVSDK::MacAddress mac{};
    for (size_t entry = 0; entry < QORVSDK::kMacBytes; ++entry) {
        unsigned value = 0;
        for (size_t k = 2 * entry; k < 2 * entry + 2 && k < text.size() && HexDigit(text[k]) >= 0; ++k)
            value = value * 16 + static_cast<unsigned>(HexDigit(text[k]));
        mac[entry] = static_cast<uint8_t>(value);
    }
    return mac;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring units = fuzz::Utf16(data, size).substr(0, QORVSDK::kMacTextUnits);
    const size_t length = units.size() < QORVSDK::kMacTextUnits ? units.size() + 1 : units.size();
    std::unique_ptr<wchar_t[]> text(new wchar_t[length]());
    std::copy(units.begin(), units.end(), text.get());

    const QORVSDK::MacAddress mac = QORVSDK::ParseMacText(text.get());
    FUZZ_CHECK(mac == Expected(units));

    const QORVSDK::MagicPacket packet = QORVSDK::BuildMagicPacket(mac);
    for (size_t i = 0; i < 6; ++i) FUZZ_CHECK(packet[i] == 0xFF);
    for (size_t i = 6; i < packet.size(); ++i) FUZZ_CHECK(packet[i] == mac[(i - 6) % QORVSDK::kMacBytes]);
    return 0;
}
