// The sensor list's rules on their own: the reading text, the limit checks
// and the Set.ini value.

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "rules/sensorlist.h"

namespace {

using sensorlist::ReadingRule;

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

WMIACCESS::ValuePack Reading(uint32_t value1, int32_t status = 0)
{
    return WMIACCESS::ValuePack{0x10, static_cast<int32_t>(value1), 0, status};
}

WMIACCESS::ObjectInfo Limits(int32_t high, int32_t low, int32_t check)
{
    return WMIACCESS::ObjectInfo{{0, high, low, check, 0, 0, 0}, 0};
}

TEST(SensorReadingText, TemperatureAndPlainRules)
{
    const struct {
        uint32_t value;
        int32_t status;
        const wchar_t* temperature;
        const wchar_t* plain;
    } cases[] = {
        {0, 0, L"0", L"0"},
        {45, 0, L"45", L"45"},
        {128, 0, L"128", L"128"},
        {129, 0, L"-127", L"129"},
        {200, 0, L"-56", L"200"},
        {255, 0, L"-1", L"255"},
        {256, 0, L"-128", L"256"},
        {300, 0, L"-84", L"300"},
        {0xFFFFFFFFu, 0, L"-1", L"-1"},
        {0x80000000u, 0, L"-128", L"-2147483648"},
        {45, 1, L"ER", L"ER"},
        {200, -1, L"ER", L"ER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(c.temperature, sensorlist::ReadingText(Reading(c.value, c.status), ReadingRule::Temperature));
        EXPECT_EQ(c.plain, sensorlist::ReadingText(Reading(c.value, c.status), ReadingRule::Plain));
    }
}

TEST(SensorLimits, ComparisonsAreUnsignedAndTheCheckWordDecides)
{
    const struct {
        uint32_t value;
        int32_t high, low, check;
        bool outside; // without the check word
        bool abnormal;
    } cases[] = {
        {45, 90, 5, 1, false, false},
        {91, 90, 5, 1, true, true},
        {90, 90, 5, 1, false, false},
        {5, 90, 5, 1, false, false},
        {4, 90, 5, 1, true, true},
        {251, 80, 0, 1, true, true},        // shown as -5, still above 80
        {251, 80, 0, 0, true, false},       // limit check off: never abnormal
        {0, 1000, 0, 7, false, false},
        {0, 6000, 1000, 1, true, true},     // a stopped fan below its low limit
        {1, 0, 0, 1, true, true},           // an emptied high limit reads 0
        {0, 0, 0, 1, false, false},
        {0xFFFFFFFFu, 90, 5, 1, true, true},
        {45, -5, 5, 1, false, false},       // "-5" as a high limit is 0xFFFFFFFB
        {45, 90, -5, 1, true, true},        // and as a low limit
        {45, INT_MAX, 0, 1, false, false},  // "99999999999" is cut to the largest value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " high " << c.high << " low " << c.low << " check " << c.check);
        EXPECT_EQ(c.outside, sensorlist::OutsideLimits(static_cast<int32_t>(c.value), c.high, c.low));
        EXPECT_EQ(c.abnormal, sensorlist::IsAbnormal(Reading(c.value), Limits(c.high, c.low, c.check)));
    }
}

TEST(SensorRows, MoreThanFiveObjectsShowNoRows)
{
    const int expected[11] = {0, 1, 2, 3, 4, 5, 0, 0, 0, 0, 0};
    for (uint8_t listed = 0; listed <= 10; ++listed) EXPECT_EQ(expected[listed], sensorlist::RowCount(listed));
    EXPECT_EQ(0, sensorlist::RowCount(255));
}

TEST(SensorSettings, FormatJoinsRowsWithoutTheFinalBlank)
{
    EXPECT_EQ(L"80 10 1 75 5 0", sensorlist::FormatSettings({{L"80", L"10", 1}, {L"75", L"5", 0}}));
    EXPECT_EQ(L"6000 600 2", sensorlist::FormatSettings({{L"6000", L"600", 2}}));
    EXPECT_EQ(L"  0", sensorlist::FormatSettings({{L"", L"", 0}})) << "empty fields stay empty";
    EXPECT_EQ(L"", sensorlist::FormatSettings({}));
}

// One expected row: "-" = not set.
struct Row {
    const wchar_t* high;
    const wchar_t* low;
    long alert; // -1 = not set
};

TEST(SensorSettings, ParsingFollowsTheTokens)
{
    const struct {
        const wchar_t* text;
        int rows;
        std::vector<Row> expected;
    } cases[] = {
        {L"80 10 1 75 5 0", 2, {{L"80", L"10", 1}, {L"75", L"5", 0}}},
        // Fewer tokens than rows: the rest stays as it is.
        {L"80 10 1", 2, {{L"80", L"10", 1}}},
        {L"80 10", 2, {{L"80", L"10", -1}}},
        {L"80", 2, {{L"80", L"-", -1}}},
        // Extra tokens are ignored.
        {L"80 10 1 75 5 0 99 98 1", 2, {{L"80", L"10", 1}, {L"75", L"5", 0}}},
        {L"80 10 1 75 5 0", 1, {{L"80", L"10", 1}}},
        // A missing token takes the whole rest and ends the reading.
        {L" 80 10 1", 1, {{L" 80 10 1", L"-", -1}}},
        {L"80  10 1", 1, {{L"80", L" 10 1", -1}}},
        {L"80 10  1", 2, {{L"80", L"10", 1}}},
        {L"6000 600 2", 1, {{L"6000", L"600", 2}}},
        {L"1 2 x", 1, {{L"1", L"2", 0}}},
        {L"", 3, {}},
        {L"80 10 1", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        const auto loaded = sensorlist::ParseSettings(c.text, c.rows);
        ASSERT_EQ(c.expected.size(), loaded.size());
        for (size_t i = 0; i < loaded.size(); ++i) {
            const Row& e = c.expected[i];
            SCOPED_TRACE(i);
            EXPECT_EQ(e.high, loaded[i].high.value_or(L"-"));
            EXPECT_EQ(e.low, loaded[i].low.value_or(L"-"));
            EXPECT_EQ(e.alert, loaded[i].alert.value_or(-1));
        }
    }
}

TEST(SensorSettings, WhatIsSavedLoadsBackTheSame)
{
    const std::vector<sensorlist::RowSettings> rows = {
        {L"90", L"5", 1}, {L"70", L"0", 0}, {L"75", L"12", 2}, {L"4294967295", L"-5", 1}, {L"1", L"1", 0}};
    const auto loaded = sensorlist::ParseSettings(sensorlist::FormatSettings(rows), 5);
    ASSERT_EQ(rows.size(), loaded.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].high, loaded[i].high.value_or(L"?"));
        EXPECT_EQ(rows[i].low, loaded[i].low.value_or(L"?"));
        EXPECT_EQ(rows[i].alert, loaded[i].alert.value_or(-1));
    }
}

} // namespace
