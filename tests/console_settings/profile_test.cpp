// Keys and values from outside (sensor and fan names, user names) written to
// a profile file stay one entry on one line of their own section.

#include "settings/profile.h"
#include "settings_folder.h"

namespace {

class ProfileTest : public SettingsFolderTest {};

TEST_F(ProfileTest, HostileKeysAndValuesStayOneEntry)
{
    const struct { const char* name; const wchar_t* key; const wchar_t* value; } cases[] = {
        {"line ends in the key", L"CPU\r\n[Evil]\r\nx", L"1"},
        {"section-looking key", L"[Evil]", L"2"},
        {"blank before the bracket", L"  [Evil]", L"3"},
        {"full-width bracket", L"\uFF3BEvil]", L"4"},
        {"comment-looking key", L";Evil", L"5"},
        {"line ends in the value", L"Fan", L"6\r\n[Evil]\r\nk=v"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(profile::WriteEntry(path(), L"FAN", c.key, c.value));
    }
    const std::vector<std::string> lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ("[FAN]", lines[0]);
    // The three bracket keys all become "_Evil]": one entry, written three times.
    EXPECT_EQ(5u, lines.size()) << "a section line and one line per distinct key";
    for (size_t i = 1; i < lines.size(); ++i) {
        EXPECT_NE('[', lines[i][0]) << lines[i];
        EXPECT_NE(';', lines[i][0]) << lines[i];
        EXPECT_NE(std::string::npos, lines[i].find('=')) << lines[i];
    }
    // Each entry reads back under its sanitised key.
    EXPECT_EQ(L"6??[Evil]??k=v", profile::ReadText(path(), L"FAN", L"Fan"));
    EXPECT_EQ(L"4", profile::ReadText(path(), L"FAN", L"_Evil]"));
    EXPECT_EQ(L"5", profile::ReadText(path(), L"FAN", L"_Evil"));
}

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

// For keys without "=", the log writer and the platform's writer give the
// same bytes, and the platform's reader reads the log writer's entries.
TEST_F(ProfileTest, TheLogWriterWritesThePlatformsLayout)
{
    const struct { const wchar_t* section; const wchar_t* key; const wchar_t* value; } entries[] = {
        {L"Event", L"14:03:22 Sun,Dec 13,2026", L"User a Login"}, {L"Event", L"14:03:23 Sun,Dec 13,2026", L"User b Login"},
        {L"FAN", L"Fan", L"2400"},     {L"Event", L"14:03:22 Sun,Dec 13,2026", L"User c Login"},
        {L"Event", L"14:03:24 Sun,Dec 13,2026", L"User  Login"}, {L"FAN", L"Geh\u00E4use", L"1"},
    };
    const std::wstring platform = std::wstring(path()) + L".platform";
    ::DeleteFileW(platform.c_str());
    for (const auto& e : entries) {
        ASSERT_TRUE(profile::WriteEntry(platform.c_str(), e.section, e.key, e.value));
        ASSERT_TRUE(profile::WriteLogEntry(path(), e.section, e.key, e.value));
    }
    EXPECT_EQ(Bytes(platform.c_str()), Bytes(path()));
    EXPECT_EQ(L"User c Login", profile::ReadText(path(), L"Event", L"14:03:22 Sun,Dec 13,2026"));
    EXPECT_EQ(L"1", profile::ReadText(path(), L"FAN", L"Geh\u00E4use"));
}

TEST(ProfileDecimal, ReadsAsTheCLibraryDoes)
{
    const struct { const wchar_t* text; long value; } cases[] = {
        {L"14", 14}, {L"  7", 7}, {L"-3", -3}, {L"+5x", 5}, {L"12abc", 12}, {L"", 0}, {L"abc", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, profile::ParseDecimal(c.text)) << std::wstring(c.text).size();
}

} // namespace
