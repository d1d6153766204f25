// The access layer's rules that need no WMI: the firmware's decimal texts as
// the variants hand them over, and the remote address check, held against the
// platform's own address functions. How the answers are copied into the
// records is tested with the rules (tests/rules/).

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include <qorv/com.h>
#include "ipv4_text.h"
#include "rules/record_copy.h"
#include "variant_read.h"

using namespace WMIACCESS;

TEST(FirmwareAnswers, DecimalTextsGiveTheLowBitsOfTheNumberTheySpell)
{
    const struct {
        const wchar_t* text;
        bool read;
        uint32_t low;
    } cases[] = {
        {L"45", true, 45},
        {L"-1", true, 0xFFFFFFFFu},
        {L" +7z", true, 7},
        {L"4294967301", true, 5},
        {L"-9223372036854775808", true, 0},
        // Unsigned 64-bit values above the signed range: they used to be cut
        // to the signed maximum, whose low bits are all ones.
        {L"9223372036854775808", true, 0},
        {L"18446744069414584320", true, 0},
        {L"18446744073709551615", true, 0xFFFFFFFFu},
        // The fuzzer's input: beyond 64 bits, still the low bits of the number.
        {L"38446744073709551615", true, 0x13CFFFFFu},
        {L"", false, 0},
        {L"-", false, 0},
        {L"x1", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << std::string(c.text, c.text + wcslen(c.text)) << "\"");
        int32_t value = 123;
        EXPECT_EQ(c.read, DecimalTextToInt32(c.text, value));
        EXPECT_EQ(c.low, static_cast<uint32_t>(value));

        // As WMI hands over a 64-bit integer: a text variant.
        qorv::unique_variant v;
        v.vt = VT_BSTR;
        v.bstrVal = ::SysAllocString(c.text);
        value = 123;
        EXPECT_EQ(c.read, VariantToInt32(v, value));
        EXPECT_EQ(c.low, static_cast<uint32_t>(value));
    }
    int32_t value = 1;
    EXPECT_FALSE(DecimalTextToInt32(nullptr, value));
    EXPECT_EQ(0, value);
}

// The check stands for parsing with inet_addr and formatting back with
// inet_ntoa; both answer alike for every kind of text.
TEST(RemoteAddressCheck, AgreesWithThePlatformsParserAndFormatter)
{
    const char* const texts[] = {
        "192.168.1.10", "10.0.0.5", "0.0.0.0", "1.2.3.4", "255.255.255.254", "255.255.255.255",
        "10.0.0.05", "192.168.001.010", "00.1.2.3", "010.0.0.1", "256.1.1.1", "1.2.3.1000", "10.0.0",
        "10.0", "10", "", "10.0.0.5 ", " 10.0.0.5", "10.0.0.5.", ".10.0.0.5", "10..0.5", "10.0.0.5.6",
        "0x0a.0.0.1", "0x7f000001", "2130706433", "1.2.3.+4", "1.2.3.-4", "boardhost", "1.2.3.4a",
        "4294967295", "1.16777215", "9999999999.0.0.1",
    };
    WSADATA data;
    ASSERT_EQ(0, ::WSAStartup(MAKEWORD(2, 2), &data));
    for (const char* text : texts) {
        SCOPED_TRACE(testing::Message() << "\"" << text << "\"");
        const unsigned long address = ::inet_addr(text);
        bool platform = false;
        if (address != INADDR_NONE) {
            in_addr in{};
            in.s_addr = address;
            const char* back = ::inet_ntoa(in);
            platform = back && std::strcmp(back, text) == 0;
        }
        EXPECT_EQ(platform, IsCanonicalIPv4Text(text));
    }
    ::WSACleanup();
    EXPECT_FALSE(IsCanonicalIPv4Text(nullptr));
}
