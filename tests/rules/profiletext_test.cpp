// The profile text without the system: how one entry is laid out in a
// profile file's text, and how a decimal value reads back.

#include <gtest/gtest.h>

#include <string>

#include "rules/profiletext.h"

namespace {

// The log writer lays entries out as the platform's profile writer does; only
// a key holding "=" (a readings text) differs, by design: it never equals an
// earlier line's key, and earlier lines keep their text.
TEST(ProfileLayout, OneEntryWrittenIntoTheText)
{
    const struct {
        const char* name;
        const char* file;
        const char* section;
        const char* key;
        const char* value;
        const char* expected;
    } cases[] = {
        {"new file", "", "TEMP", "CPU => 45 ", "14:00:00", "[TEMP]\r\nCPU => 45 =14:00:00\r\n"},
        {"same readings again: a new line", "[TEMP]\r\nCPU => 45 =14:00:00\r\n", "TEMP", "CPU => 45 ", "14:00:05",
         "[TEMP]\r\nCPU => 45 =14:00:00\r\nCPU => 45 =14:00:05\r\n"},
        {"new section at the end", "[TEMP]\r\nA => 1 =t1\r\n", "FAN", "F => 2 ", "t2",
         "[TEMP]\r\nA => 1 =t1\r\n[FAN]\r\nF => 2 =t2\r\n"},
        {"into a section that is not the last", "[TEMP]\r\nA => 1 =t1\r\n[FAN]\r\nF => 2 =t2\r\n", "TEMP", "A => 3 ",
         "t3", "[TEMP]\r\nA => 1 =t1\r\nA => 3 =t3\r\n[FAN]\r\nF => 2 =t2\r\n"},
        {"same key: the value replaced in place", "[Event]\r\n14:03:22 Sun=User a Login\r\nx=y\r\n", "Event",
         "14:03:22 Sun", "User b Login", "[Event]\r\n14:03:22 Sun=User b Login\r\nx=y\r\n"},
        {"keys and sections compare without case and outer blanks", "[event]\r\n  Key  =old\r\n", "Event", "KEY",
         "new", "[event]\r\n  Key  =new\r\n"},
        {"a line without '=' is a key", "[S]\r\nflag\r\n", "S", "flag", "1", "[S]\r\nflag=1\r\n"},
        {"after the section's last line, before blank lines", "[A]\r\na=1\r\n\r\n[B]\r\nb=2\r\n", "A", "c", "3",
         "[A]\r\na=1\r\nc=3\r\n\r\n[B]\r\nb=2\r\n"},
        {"last line without its line end", "[A]\r\na=1", "A", "b", "2", "[A]\r\na=1\r\nb=2\r\n"},
        {"a section named twice: the first", "[A]\r\na=1\r\n[B]\r\n[A]\r\n", "A", "b", "2",
         "[A]\r\na=1\r\nb=2\r\n[B]\r\n[A]\r\n"},
        {"a key elsewhere is not this section's", "[B]\r\nk=1\r\n[A]\r\n", "A", "k", "2", "[B]\r\nk=1\r\n[A]\r\nk=2\r\n"},
        {"line feeds alone are kept", "[A]\na=1\n", "A", "b", "2", "[A]\na=1\nb=2\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, profile::WithEntry(c.file, c.section, c.key, c.value));
    }
}

TEST(ProfileDecimal, ReadsAsTheCLibraryDoes)
{
    const struct { const wchar_t* text; long value; } cases[] = {
        {L"14", 14}, {L"  7", 7}, {L"-3", -3}, {L"+5x", 5}, {L"12abc", 12}, {L"", 0}, {L"abc", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, profile::ParseDecimal(c.text)) << std::wstring(c.text).size();
}

} // namespace
