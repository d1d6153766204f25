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

} // namespace
