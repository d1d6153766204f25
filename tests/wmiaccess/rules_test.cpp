// The access layer's rules that need no WMI: how the firmware's answers are
// copied into the records whatever their counts, lengths and texts, and the
// remote address check, held against the platform's own address functions.

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include <qorv/com.h>
#include "ipv4_text.h"
#include "record_copy.h"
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

TEST(FirmwareAnswers, TheListKeepsTheCountsLowByteAndNoMoreThanTheArraysHold)
{
    const std::vector<int32_t> ids = {16, 17, 18};
    const std::wstring longName(300, L'n');
    const std::vector<std::wstring> names = {L"CPU", std::wstring(L"Fan\0hidden", 10), longName};
    const struct {
        int32_t idNum;
        uint8_t count;
    } cases[] = {{3, 3}, {2, 2}, {0, 0}, {10, 10}, {11, 10}, {256, 0}, {266, 10}, {-1, 10}, {0x103, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "IDNum " << c.idNum);
        ObjectIdList list;
        std::memset(&list, 0xAB, sizeof list);
        CopyObjectIdList(c.idNum, ids, names, list);
        ASSERT_EQ(c.count, list.count);
        for (int i = 0; i < kMaxObjects; ++i) {
            if (i >= c.count) {
                // Entries beyond the count are left as they were.
                EXPECT_EQ(0xABABABABu, static_cast<uint32_t>(list.id[i]));
                EXPECT_EQ(0xABABu, static_cast<uint16_t>(list.name[i][0]));
            } else if (i >= 3) {
                // The count reaches beyond what the arrays hold.
                EXPECT_EQ(0, list.id[i]);
                EXPECT_STREQ(L"", list.name[i]);
            }
        }
        if (c.count < 3) continue;
        EXPECT_EQ(18, list.id[2]);
        EXPECT_STREQ(L"CPU", list.name[0]);
        EXPECT_STREQ(L"Fan", list.name[1]); // up to the terminator the firmware sent
        EXPECT_EQ(longName.substr(0, kMaxNameChars), list.name[2]);
    }

    ObjectInfo info;
    std::memset(&info, 0xAB, sizeof info);
    CopyObjectInfo({10, 90, 5}, 3, info);
    const int32_t expected[kInfoElements] = {10, 90, 5, 0, 0, 0, 0};
    for (int i = 0; i < kInfoElements; ++i) EXPECT_EQ(expected[i], info.info[i]) << i;
    EXPECT_EQ(3, info.Status);
    CopyObjectInfo({1, 2, 3, 4, 5, 6, 7, 8, 9}, -1, info);
    EXPECT_EQ(7, info.info[6]);
    EXPECT_EQ(-1, info.Status);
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
