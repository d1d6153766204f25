// The MAC texts of the Wake-on-LAN dialog: the text taken from a row of the
// neighbour table (held against the system's own table layout), the six
// fields filled from it, and the fields read back into a MAC address.

#include <gtest/gtest.h>

#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "rules/mactext.h"

namespace {

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

TEST(WakeOnLanRules, FieldsAreJoinedThenCutIntoPairs)
{
    struct Case {
        wol::FieldTexts fields;
        QORVSDK::MacAddress mac;
    };
    const Case cases[] = {
        {{L"00", L"1a", L"2b", L"3c", L"4d", L"5e"}, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
        // One short field shifts every later pair; the last piece is what is left.
        {{L"1", L"23", L"45", L"67", L"89", L"AB"}, {0x12, 0x34, 0x56, 0x78, 0x9A, 0x0B}},
        // Not hexadecimal, a sign, single characters: "zz-11ffFF 7".
        {{L"zz", L"-1", L"1", L"ff", L"FF", L" 7"}, {0x00, 0xFF, 0x1F, 0xFF, 0x0F, 0x07}},
        // Six single characters leave the last three pieces empty.
        {{L"a", L"b", L"c", L"d", L"e", L"f"}, {0xAB, 0xCD, 0xEF, 0x00, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.fields[0] + L"|" + c.fields[1] + L"|" + c.fields[2] + L"|" + c.fields[3] + L"|" +
                            c.fields[4] + L"|" + c.fields[5]));
        EXPECT_EQ(c.mac, wol::ParseFields(c.fields));
    }
}

TEST(WakeOnLanRules, APieceIsReadAsTheCLibraryReadsHexadecimal)
{
    const std::pair<const wchar_t*, int> cases[] = {
        {L"zz", 0x00}, {L"-1", 0xFF}, {L"1", 0x01}, {L"", 0x00},  {L" f", 0x0F}, {L"-", 0x00},
        {L"+A", 0x0A}, {L"0x", 0x00}, {L"fG", 0x0F}, {L"-f", 0xF1}, {L"\t9", 0x09}, {L"FF", 0xFF},
    };
    for (const auto& [piece, value] : cases) {
        SCOPED_TRACE(Narrow(piece));
        EXPECT_EQ(value, wol::ParseHexPiece(piece));
    }
}

TEST(WakeOnLanRules, FieldsAreFilledTwoCharactersAtATime)
{
    const wol::FieldTexts full = wol::FieldsFromMacText(L"001a2b3c4d5e");
    EXPECT_EQ((wol::FieldTexts{L"00", L"1a", L"2b", L"3c", L"4d", L"5e"}), full);
    EXPECT_TRUE(wol::AllFieldsFilled(full));

    const wol::FieldTexts part = wol::FieldsFromMacText(L"abc");
    EXPECT_EQ((wol::FieldTexts{L"ab", L"c", L"", L"", L"", L""}), part);
    EXPECT_FALSE(wol::AllFieldsFilled(part));
    EXPECT_EQ(wol::FieldTexts{}, wol::FieldsFromMacText(L""));
    EXPECT_EQ(full, wol::FieldsFromMacText(L"001a2b3c4d5e77")) << "only twelve characters are used";

    wol::FieldTexts oneEmpty = full;
    oneEmpty[5].clear();
    EXPECT_FALSE(wol::AllFieldsFilled(oneEmpty));
}

TEST(WakeOnLanRules, MacTextTakesSixBytesOfAFullPhysicalAddress)
{
    const BYTE address[MAXLEN_PHYSADDR] = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E, 0x77, 0x88};
    for (DWORD length = 0; length <= MAXLEN_PHYSADDR; ++length) {
        SCOPED_TRACE(length);
        EXPECT_EQ(length < 6 ? L"" : L"001a2b3c4d5e", wol::MacTextFromPhysical(address, length));
    }
}

// A neighbour table in a buffer that ends right before an inaccessible page,
// so that a read past the rows the buffer holds faults.
class GuardedTable {
public:
    explicit GuardedTable(size_t bytes) : bytes_(bytes)
    {
        SYSTEM_INFO info;
        ::GetSystemInfo(&info);
        page_ = info.dwPageSize;
        base_ = static_cast<BYTE*>(::VirtualAlloc(nullptr, 2 * page_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        DWORD old = 0;
        ::VirtualProtect(base_ + page_, page_, PAGE_NOACCESS, &old);
    }
    ~GuardedTable() { ::VirtualFree(base_, 0, MEM_RELEASE); }
    GuardedTable(const GuardedTable&) = delete;
    GuardedTable& operator=(const GuardedTable&) = delete;

    MIB_IPNETTABLE* Table() { return reinterpret_cast<MIB_IPNETTABLE*>(base_ + page_ - bytes_); }
    size_t Bytes() const { return bytes_; }

private:
    size_t bytes_;
    size_t page_ = 0;
    BYTE* base_ = nullptr;
};

MIB_IPNETROW Row(const char* ip, std::vector<BYTE> physical, DWORD length)
{
    MIB_IPNETROW row = {};
    row.dwAddr = ::inet_addr(ip);
    std::memcpy(row.bPhysAddr, physical.data(), physical.size() < MAXLEN_PHYSADDR ? physical.size() : MAXLEN_PHYSADDR);
    row.dwPhysAddrLen = length;
    row.dwType = MIB_IPNET_TYPE_DYNAMIC;
    return row;
}

TEST(WakeOnLanRules, TheFirstFullRowOfTheHostGivesItsMacAndNoRowOutsideTheBufferIsRead)
{
    const std::vector<MIB_IPNETROW> rows = {
        Row("10.0.0.1", {0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}, 6),
        Row("10.0.0.7", {0x01, 0x02, 0x03, 0x04}, 4),                  // incomplete entry
        Row("10.0.0.7", {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}, 6),
        Row("10.0.0.7", {0x11, 0x11, 0x11, 0x11, 0x11, 0x11}, 6),      // a later one
        Row("10.0.0.9", {0x09, 0x09, 0x09}, 0),                        // no address at all
    };
    const size_t header = offsetof(MIB_IPNETTABLE, table);
    GuardedTable all(header + rows.size() * sizeof(MIB_IPNETROW));
    all.Table()->dwNumEntries = static_cast<DWORD>(rows.size());
    std::memcpy(all.Table()->table, rows.data(), rows.size() * sizeof(MIB_IPNETROW));

    EXPECT_EQ(L"001a2b3c4d5e", wol::FindMacText(all.Table(), all.Bytes(), ::inet_addr("10.0.0.7")));
    EXPECT_EQ(L"aabbccddeeff", wol::FindMacText(all.Table(), all.Bytes(), ::inet_addr("10.0.0.1")));
    EXPECT_EQ(L"", wol::FindMacText(all.Table(), all.Bytes(), ::inet_addr("10.0.0.9")))
        << "a row without a full physical address gives no MAC";
    EXPECT_EQ(L"", wol::FindMacText(all.Table(), all.Bytes(), ::inet_addr("10.0.0.2")));

    // A count larger than the buffer: only the two rows it holds are read.
    GuardedTable cut(header + 2 * sizeof(MIB_IPNETROW));
    cut.Table()->dwNumEntries = 1000;
    std::memcpy(cut.Table()->table, rows.data(), 2 * sizeof(MIB_IPNETROW));
    EXPECT_EQ(L"", wol::FindMacText(cut.Table(), cut.Bytes(), ::inet_addr("10.0.0.7")));
    EXPECT_EQ(L"aabbccddeeff", wol::FindMacText(cut.Table(), cut.Bytes(), ::inet_addr("10.0.0.1")));

    GuardedTable headerOnly(2);
    EXPECT_EQ(L"", wol::FindMacText(headerOnly.Table(), headerOnly.Bytes(), ::inet_addr("10.0.0.1")));
    EXPECT_EQ(L"", wol::FindMacText(nullptr, 0, ::inet_addr("10.0.0.1")));
}

} // namespace
