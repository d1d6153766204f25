// The readings text of a log line: the objects' names and raw readings, and
// the marks of those out of their limits.

#include <gtest/gtest.h>

#include <string>

#include "readings_records.h"

namespace {

using readingsfixture::Records;

TEST(ReadingsText, NamesRawValuesAndMarksForObjectsOutOfTheirLimits)
{
    struct Case {
        const char* what;
        Records records;
        const wchar_t* text;
    } const cases[] = {
        {"fan B too slow, its check on",
         Records{{L"A", 2400, 5000, 1000, 1}, {L"B", 300, 5000, 1000, 1}}, L"A => 2400 B => 300 **"},
        {"fan B too slow, its check off",
         Records{{L"A", 2400, 5000, 1000, 1}, {L"B", 300, 5000, 1000, 0}}, L"A => 2400 B => 300 "},
        {"second sensor too hot", Records{{L"CPU", 45, 80, 10, 1}, {L"SYS", 91, 80, 10, 1}},
         L"CPU => 45 SYS => 91 **"},
        {"the mark follows its own object", Records{{L"CPU", 91, 80, 10, 5}, {L"SYS", 45, 80, 10, 1}},
         L"CPU => 91 **SYS => 45 "},
        {"readings on their limits are normal", Records{{L"T", 80, 80, 10, 1}, {L"U", 10, 80, 10, 1}},
         L"T => 80 U => 10 "},
        {"raw values, not the display rule", Records{{L"CPU", 200, 80, 10, 1}}, L"CPU => 200 **"},
        // Signed, -5 lies between -10 and 80; unsigned it is far above 80.
        {"unsigned: negative reading", Records{{L"CPU", -5, 80, -10, 1}}, L"CPU => -5 **"},
        // Signed, 100 is above -1; unsigned, -1 is the largest limit there is.
        {"unsigned: negative upper limit", Records{{L"CPU", 100, -1, 0, 1}}, L"CPU => 100 "},
        {"names with blanks", Records{{L"CPU Fan", 2400, 5000, 1000, 1}}, L"CPU Fan => 2400 "},
        {"no objects", Records{}, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.text, c.records.Text());
    }
}

TEST(ReadingsText, StaysInsideTheRecords)
{
    Records records{{L"A", 1, 0, 0, 0}};
    records.objects.count = 200; // what a firmware may claim; the records hold 10
    for (int i = 0; i < WMIACCESS::kMaxObjects; ++i) {
        records.objects.name[i][0] = static_cast<wchar_t>(L'A' + i);
        records.objects.name[i][1] = L'\0';
        records.values[i].Value1 = i;
    }
    EXPECT_EQ(L"A => 0 B => 1 C => 2 D => 3 E => 4 F => 5 G => 6 H => 7 I => 8 J => 9 ", records.Text());

    // A name that fills its slot without a terminator ends with its slot.
    Records full{{L"x", 7, 0, 0, 0}, {L"next", 8, 0, 0, 0}};
    for (wchar_t& c : full.objects.name[0]) c = L'N';
    full.objects.count = 1;
    EXPECT_EQ(std::wstring(WMIACCESS::kNameUnits, L'N') + L" => 7 ", full.Text());
}

} // namespace
