// How the firmware's answers are copied into the records, whatever counts,
// array lengths and names the firmware sends.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rules/record_copy.h"

using namespace WMIACCESS;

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
