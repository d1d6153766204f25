/*
 * Checks the arithmetic behind the page buttons and the vendor test for the processor page,
 * without opening a window. One 32-bit mask, with bit n standing for page n, goes into
 * LayoutPageBar and LowestOffered, and the resulting slots are compared with fixed pixel
 * positions. The page table is checked against literal resource numbers, so a shifted entry shows
 * up here. The vendor test gets its registers packed from plain text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/pagebar.h"
#include "pages/cpupage.h"

namespace {

struct BarCase {
    const char* name;
    uint32_t offered;
    int page;
    LONG left, right;
};

TEST(PageBar, ButtonsSitRightToLeftFromTheEdge)
{
    const BarCase cases[] = {
        {"temp fan power: power", (1u << 0) | (1u << 1) | (1u << 8), 8, 490, 539},
        {"temp fan power: fan", (1u << 0) | (1u << 1) | (1u << 8), 1, 439, 488},
        {"temp fan power: temp", (1u << 0) | (1u << 1) | (1u << 8), 0, 389, 438},
        // Every page but Voltage: nine buttons, odd pages one pixel further apart.
        {"all but voltage: cpu", 0x3FBu, 9, 489, 538},
        {"all but voltage: power", 0x3FBu, 8, 439, 488},
        {"all but voltage: setup", 0x3FBu, 7, 388, 437},
        {"all but voltage: wdt", 0x3FBu, 3, 186, 235},
        {"all but voltage: temp", 0x3FBu, 0, 85, 134},
        {"only setup", 1u << 7, 7, 489, 538},
    };
    // Buttons are placed from the right, 50 pixels apart, and an odd page moves itself and
    // everything left of it one more pixel. With 0x3FB, page 3 has six buttons to its right and
    // four odd pages up to and including itself: 490 - 300 - 4 = 186.
    for (const BarCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bar = LayoutPageBar(c.offered);
        ASSERT_TRUE(bar[c.page].present);
        EXPECT_EQ(c.left, bar[c.page].rect.left);
        EXPECT_EQ(c.right, bar[c.page].rect.right);
        EXPECT_EQ(49, bar[c.page].rect.top);
        EXPECT_EQ(86, bar[c.page].rect.bottom);
    }
}

TEST(PageBar, OnlyOfferedPagesGetAButton)
{
    const auto none = LayoutPageBar(0);
    for (const auto& slot : none) EXPECT_FALSE(slot.present);
    const auto some = LayoutPageBar((1u << 0) | (1u << 8));
    for (int i = 0; i < kPageCount; ++i) EXPECT_EQ(i == 0 || i == 8, some[i].present) << i;
    EXPECT_EQ(-1, LowestOffered(0));
    EXPECT_EQ(3, LowestOffered((1u << 3) | (1u << 9)));
}

TEST(PageBar, CommandIdsAndImagesBelongToTheirPages)
{
    // The resource numbers as the skin has them: normal, selected.
    const struct {
        UINT command;
        unsigned normal, selected;
    } pages[kPageCount] = {{1007, 143, 144}, {1008, 145, 146}, {1009, 147, 148}, {1010, 149, 150},
                           {1011, 151, 152}, {1012, 153, 154}, {1013, 155, 156}, {1014, 157, 158},
                           {1026, 199, 200}, {2000, 204, 205}};
    for (int i = 0; i < kPageCount; ++i) {
        SCOPED_TRACE(i);
        // The ids run from 1007 to 1014 and then jump to 1026 and 2000, so the index cannot come
        // from a subtraction alone.
        EXPECT_EQ(i, PageIndexOfCommand(pages[i].command));
        EXPECT_EQ(pages[i].normal, static_cast<unsigned>(kPageTable[i].normalImage));
        EXPECT_EQ(pages[i].selected, static_cast<unsigned>(kPageTable[i].hoverImage));
    }
    // 1015 directly follows the consecutive ids and must not be taken for page 8.
    EXPECT_EQ(-1, PageIndexOfCommand(1015));
    EXPECT_EQ(-1, PageIndexOfCommand(1002));
}

TEST(CpuProbe, OnlyAnIntelVendorTextCounts)
{
    // CPUID leaf 0 gives the vendor text in EBX, EDX, ECX.
    const auto regs = [](const char (&text)[13], uint32_t out[3]) {
        std::memcpy(&out[0], text, 4);
        std::memcpy(&out[1], text + 4, 4);
        std::memcpy(&out[2], text + 8, 4);
    };
    // The "xxxxxxxIntel" row is accepted, so the first seven characters do not matter;
    // "GenuineIntex" fails on its last one.
    const struct { const char text[13]; bool intel; } table[] = {
        {"GenuineIntel", true}, {"AuthenticAMD", false}, {"CentaurHauls", false}, {"xxxxxxxIntel", true},
        {"GenuineIntex", false},
    };
    for (const auto& row : table) {
        uint32_t r[3];
        regs(row.text, r);
        EXPECT_EQ(row.intel, IsIntelVendor(r[0], r[1], r[2])) << row.text;
    }
}

} // namespace
