// The watchdog's counts and setting texts: what an arm call sends for a typed
// count, what a reload sends and how often, the probe's answer, the Set.ini
// value and the drawn texts.

#include <gtest/gtest.h>

#include <windows.h>

#include <climits>
#include <cstdint>
#include <string>

#include "rules/wdt.h"

namespace {

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

TEST(WdtRules, TypedCountsGiveTheArmCountTheReloadCountAndItsPeriod)
{
    const struct {
        const wchar_t* typed;
        int32_t maximum;
        int32_t armed;
        int32_t reloaded;
        UINT periodMs;
    } cases[] = {
        {L"30", 255, 30, 30, 3000},
        {L"300", 255, 255, 300, 30000},      // sent as the maximum; the period keeps 300
        {L"255", 255, 255, 255, 25500},
        {L"0", 255, 0, 0, 0},
        {L"", 255, 0, 0, 0},                 // an empty field is 0
        {L"abc", 255, 0, 0, 0},
        {L"-1", 255, 255, 255, 25500},       // negative: the maximum, for the period too
        {L"99999999999", 255, 255, 255, 25500}, // beyond 32 bits: never wrapped
        {L"4294967326", 255, 255, 255, 25500},  // 2^32 + 30 would wrap to 30
        {L"2147483647", 255, 255, 2147483647, USER_TIMER_MAXIMUM}, // the period is capped
        {L"21474837", 100, 100, 21474837, USER_TIMER_MAXIMUM},
        {L"21474836", 100, 100, 21474836, 2147483600u},
        {L" 12abc", 255, 12, 12, 1200},      // read as the C library reads a decimal
        {L"300", 100, 100, 300, 30000},
        {L"5", -3, 0, 5, 500},               // a maximum below 0 lets no count through
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.typed) + " max " + std::to_string(c.maximum));
        const int64_t typed = wdt::ParseTypedCount(c.typed);
        EXPECT_EQ(c.armed, wdt::ArmCount(typed, c.maximum));
        EXPECT_EQ(c.reloaded, wdt::ReloadCount(typed, c.maximum));
        EXPECT_EQ(c.periodMs, wdt::ReloadPeriodMs(typed, c.maximum));
    }
}

TEST(WdtRules, TheProbeStatusDecidesOfferAndMaximum)
{
    const struct {
        int32_t status;
        int offered;
        int32_t maximum;
    } cases[] = {
        {-1, -1, 255}, // no watchdog
        {0, 0, 255},   // keep the current maximum
        {100, 0, 100},
        {1000, 0, 1000},
        {-7, 0, 255},  // no count at all: keep the maximum, never clamp to a negative one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        const wdt::ProbeAnswer a = wdt::ProbeResult(c.status, 255);
        EXPECT_EQ(c.offered, a.offered);
        EXPECT_EQ(c.maximum, a.maximum);
    }
}

TEST(WdtRules, SettingsAreFourDecimalsAndOnlyWholeValuesAreRead)
{
    EXPECT_EQ(L"30 0 1 1", wdt::FormatSettings({30, false, true, true}));
    EXPECT_EQ(L"0 1 0 0", wdt::FormatSettings({0, true, false, false}));

    const struct {
        const wchar_t* text;
        bool read;
        wdt::Settings s;
    } cases[] = {
        {L"30 0 1 1", true, {30, false, true, true}},
        {L"0 1 0 0", true, {0, true, false, false}},
        {L"30  2\t0   1", true, {30, true, false, true}}, // any non-zero flag is set; blanks between
        {L"30 0 1 1 77 x", true, {30, false, true, true}}, // tokens after the fourth are ignored
        {L"-5 1 0 0", true, {-5, true, false, false}},
        {L"", false, {}},
        {L"abc", false, {}},
        {L"30 0 1", false, {}},              // too few: nothing is half applied
        {L"30 x 1 1", false, {}},
        {L"30x 0 1 1", false, {}},
        {L"30.5 0 1 1", false, {}},
        {L"99999999999 0 1 1", false, {}},   // not a 32-bit number
        {L"- 0 1 1", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.text));
        const auto s = wdt::ParseSettings(c.text);
        ASSERT_EQ(c.read, s.has_value());
        if (!s) continue;
        EXPECT_EQ(c.s.count, s->count);
        EXPECT_EQ(c.s.bySecond, s->bySecond);
        EXPECT_EQ(c.s.reload, s->reload);
        EXPECT_EQ(c.s.running, s->running);
    }
    EXPECT_FALSE(wdt::ParseSettings(std::wstring(259, L'9')).has_value());
}

TEST(WdtRules, DrawnTexts)
{
    EXPECT_EQ(L"WDT(0~255)", wdt::MaximumLabel(255));
    EXPECT_EQ(L"WDT(0~100)", wdt::MaximumLabel(100));
    EXPECT_STREQ(L"WDT is Stopped", wdt::StatusText(wdt::Failure::None, false));
    EXPECT_STREQ(L"WDT is Running", wdt::StatusText(wdt::Failure::None, true));
    EXPECT_STREQ(L"Stop WTD Fail.", wdt::StatusText(wdt::Failure::Stop, true));
    EXPECT_STREQ(L"Start WTD Fail.", wdt::StatusText(wdt::Failure::Start, false));
    EXPECT_STREQ(L"Reload WTD Fail.", wdt::StatusText(wdt::Failure::Reload, true));
}

} // namespace
