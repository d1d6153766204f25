// The Wake-on-LAN packet as pure functions: MAC text reading and packet form.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>

#include "rules/wakepacket.h"

using QORVSDK::BuildMagicPacket;
using QORVSDK::MacAddress;
using QORVSDK::ParseMacText;

namespace {

struct MacCase {
    const wchar_t* text;
    MacAddress expected;
};

const MacCase kMacCases[] = {
    {L"001A2B3C4D5E", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
    {L"001a2b3c4d5e", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
    {L"FFffFFffFFff", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    // Extra characters after the twelfth are not looked at.
    {L"0102030405067", {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}},
    // Malformed entries give the value of their leading hex digits, or 0.
    {L"0G1-ZZ\u00e9A  09", {0x00, 0x01, 0x00, 0x00, 0x00, 0x09}},
    {L"G1xxxxxxxxxx", {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    // A short text: entries past its end are 0.
    {L"0A0B0", {0x0A, 0x0B, 0x00, 0x00, 0x00, 0x00}},
    {L"", {0, 0, 0, 0, 0, 0}},
};

std::string Hex(const MacAddress& mac)
{
    char text[3 * 6 + 1] = {};
    for (size_t i = 0; i < mac.size(); ++i) std::snprintf(text + 3 * i, 4, "%02X ", mac[i]);
    return text;
}

// Places units at the very end of a readable page followed by an inaccessible
// one, so that any read past them faults.
class GuardedText {
public:
    explicit GuardedText(const std::wstring& units)
    {
        SYSTEM_INFO si{};
        ::GetSystemInfo(&si);
        page_ = si.dwPageSize;
        base_ = static_cast<char*>(::VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        ::VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
        text_ = reinterpret_cast<wchar_t*>(base_ + page_) - units.size();
        std::memcpy(text_, units.data(), units.size() * sizeof(wchar_t));
    }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;
    ~GuardedText() { ::VirtualFree(base_, 0, MEM_RELEASE); }
    const wchar_t* get() const { return text_; }

private:
    size_t page_ = 0;
    char* base_ = nullptr;
    wchar_t* text_ = nullptr;
};

} // namespace

TEST(SdkMacText, ReadsEntriesAndMalformedText)
{
    for (const MacCase& c : kMacCases) {
        SCOPED_TRACE(testing::Message() << "text \"" << std::wstring(c.text).c_str() << "\"");
        EXPECT_EQ(Hex(ParseMacText(c.text)), Hex(c.expected));
    }
    EXPECT_EQ(Hex(ParseMacText(nullptr)), Hex(MacAddress{}));
}

TEST(SdkMacText, NeverReadsPastTwelveUnitsOrATerminator)
{
    // Exactly 24 bytes without a terminator, then a page that faults when read.
    GuardedText full(L"001A2B3C4D5E");
    EXPECT_EQ(Hex(ParseMacText(full.get())), Hex({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}));

    // A short text: nothing after its terminator is read.
    GuardedText shortText(std::wstring(L"1A2", 3) + L'\0');
    EXPECT_EQ(Hex(ParseMacText(shortText.get())), Hex({0x1A, 0x02, 0, 0, 0, 0}));
    GuardedText terminatorOnly(std::wstring(1, L'\0'));
    EXPECT_EQ(Hex(ParseMacText(terminatorOnly.get())), Hex(MacAddress{}));
}

TEST(SdkMagicPacket, SixFFThenTheMacSixteenTimes)
{
    const MacAddress mac{0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    const QORVSDK::MagicPacket packet = BuildMagicPacket(mac);
    ASSERT_EQ(packet.size(), 102u);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(packet[i], 0xFF) << "byte " << i;
    for (size_t group = 0; group < 16; ++group) {
        for (size_t k = 0; k < 6; ++k) {
            EXPECT_EQ(packet[6 + 6 * group + k], mac[k]) << "group " << group << " byte " << k;
        }
    }
}
