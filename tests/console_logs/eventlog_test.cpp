// The event log files: time stamps, file names, the bytes the platform's
// profile writer leaves in the files, and the latest-event texts. The
// readings text itself is tested with the rules (tests/rules/).

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "logs/eventlog.h"
#include "readings_records.h"
#include "settings/datapaths.h"
#include "state/sharedstate.h"
#include "test_folder.h"

namespace {

using readingsfixture::Records;

// Checks the event logs from the pure text rules up to the bytes on disk. Made-up times go through
// Fixed or ScriptedClock into a CEventLog, whose writes land in a fresh folder and are read back
// as bytes, lines or file names. A reading line has the readings text as its key and the stamp as
// its value, a login line the other way round, and the tests pin down which repeated entries add a
// line and which replace one. The last test works on the console's shared texts, which outlive a
// test and are therefore cleared.
SYSTEMTIME At(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    return t; // wDayOfWeek left 0 on purpose: the stamp works it out itself
}

CEventLog::Clock Fixed(SYSTEMTIME t)
{
    // The time is captured by value, so the clock stands still: entries written through it share
    // one stamp.
    return [t] { return t; };
}

// Hands out the given times in turn (the last one again when they run out)
// and counts how often it was asked.
struct ScriptedClock {
    // Needs at least one entry, since the last one is what a call beyond the end returns.
    std::vector<SYSTEMTIME> times;
    // Shared, so that the test can read the count here while the log holds its own copy of the
    // clock.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    CEventLog::Clock Get() const
    {
        // Copies go into the lambda, so the clock does not depend on this object staying alive.
        auto list = times;
        auto counter = calls;
        return [list, counter] {
            // fetch_add returns the count before the call. With three times, calls get n = 0, 1, 2
            // and so each time in turn; a fourth gets n = 3 and the entry at index 2 again.
            const int n = counter->fetch_add(1);
            return list[static_cast<size_t>(n) < list.size() ? n : list.size() - 1];
        };
    }
};

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end()); // ASCII texts only
}

// A new log file is 8-bit text: no byte-order mark, no UTF-16 zero bytes.
void ExpectEightBitText(const std::string& bytes)
{
    // An empty file would pass the three checks below, so it has to fail here.
    ASSERT_FALSE(bytes.empty());
    EXPECT_NE(0, bytes.compare(0, 3, "\xEF\xBB\xBF")) << "UTF-8 byte-order mark";
    EXPECT_NE(0, bytes.compare(0, 2, "\xFF\xFE")) << "UTF-16 byte-order mark";
    EXPECT_EQ(std::string::npos, bytes.find('\0')) << "UTF-16 text";
}

// ---------------------------------------------------------------------------
// Pure rules

TEST(TimeStamp, EveryDayAndMonthInEnglishAbbreviations)
{
    // The cases cover all seven weekdays and all twelve months, a leap day, and the day after
    // February in the leap year 2000. With wDayOfWeek left 0, which means Sunday, a stamp that
    // trusted the field would get only the Sunday case right.
    struct Case {
        SYSTEMTIME time;
        const wchar_t* stamp;
    } const cases[] = {
        {At(2026, 12, 13, 14, 3, 22), L"14:03:22 Sun,Dec 13,2026"},
        {At(2026, 1, 1, 0, 0, 0), L"00:00:00 Thu,Jan 01,2026"},
        {At(2024, 2, 29, 23, 59, 59), L"23:59:59 Thu,Feb 29,2024"},
        {At(2000, 3, 1, 9, 5, 7), L"09:05:07 Wed,Mar 01,2000"},
        {At(1999, 12, 31, 23, 59, 59), L"23:59:59 Fri,Dec 31,1999"},
        {At(2027, 4, 5, 1, 2, 3), L"01:02:03 Mon,Apr 05,2027"},
        {At(2025, 5, 17, 12, 0, 0), L"12:00:00 Sat,May 17,2025"},
        {At(2025, 6, 10, 8, 30, 0), L"08:30:00 Tue,Jun 10,2025"},
        {At(2025, 7, 23, 18, 45, 9), L"18:45:09 Wed,Jul 23,2025"},
        {At(2025, 8, 1, 6, 7, 8), L"06:07:08 Fri,Aug 01,2025"},
        {At(2025, 9, 30, 10, 11, 12), L"10:11:12 Tue,Sep 30,2025"},
        {At(2025, 10, 3, 13, 14, 15), L"13:14:15 Fri,Oct 03,2025"},
        {At(2025, 11, 27, 16, 17, 18), L"16:17:18 Thu,Nov 27,2025"},
        {At(1601, 1, 1, 0, 0, 0), L"00:00:00 Mon,Jan 01,1601"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.stamp));
        EXPECT_EQ(c.stamp, eventlog::FormatTimeStamp(c.time));
    }
}

TEST(TimeStamp, WeekdayAgreesWithThePlatformsClock)
{
    static const wchar_t* const days[] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    const std::wstring stamp = eventlog::FormatTimeStamp(now);
    // 8 for the time, a blank, 3 for the weekday, a comma, 3 for the month, a blank, 2 for the
    // day, a comma and 4 for the year make 24.
    ASSERT_EQ(24u, stamp.size()) << Narrow(stamp);
    // The weekday starts at 9, behind "hh:mm:ss ". GetLocalTime fills in wDayOfWeek, so the
    // expected name does not come from the code under test.
    EXPECT_EQ(days[now.wDayOfWeek], stamp.substr(9, 3)) << Narrow(stamp);
}

TEST(TimeStamp, TheLocaleDoesNotChangeTheNames)
{
    // With a null name setlocale only reports the current locale. The result is copied, as a later
    // call may overwrite the runtime's buffer.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    // The locale's name differs between C runtimes, so two spellings are tried before giving up.
    if (!std::setlocale(LC_ALL, "German_Germany.1252") && !std::setlocale(LC_ALL, "de-DE"))
        GTEST_SKIP() << "no German locale in this C runtime";
    // The thread's locale is separate from the C runtime's; both are switched, since either could
    // supply day and month names.
    const LCID previousThread = ::GetThreadLocale();
    ::SetThreadLocale(MAKELCID(MAKELANGID(LANG_GERMAN, SUBLANG_GERMAN), SORT_DEFAULT));
    // Names taken from the German locale would show here, as December is shortened to "Dez" there.
    const std::wstring stamp = eventlog::FormatTimeStamp(At(2026, 12, 13, 14, 3, 22));
    ::SetThreadLocale(previousThread);
    // Both locales are back before the check, so its outcome does not affect the tests that
    // follow.
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(L"14:03:22 Sun,Dec 13,2026", stamp);
}

TEST(LogFileNames, OneReadingLogPerHourAndOneLoginLog)
{
    // Minutes and seconds do not enter the name: 14:03:22 and 14:59:59 share a file, and 15:00:04
    // opens the next. Month, day and hour keep two digits, as in "01_02_2027 00".
    struct Case {
        SYSTEMTIME time;
        const wchar_t* name;
    } const cases[] = {
        {At(2026, 12, 13, 14, 3, 22), L"C:\\Prog\\Log_12_13_2026 14.log"},
        {At(2026, 12, 13, 14, 59, 59), L"C:\\Prog\\Log_12_13_2026 14.log"},
        {At(2026, 12, 13, 15, 0, 4), L"C:\\Prog\\Log_12_13_2026 15.log"},
        {At(2027, 1, 2, 0, 0, 0), L"C:\\Prog\\Log_01_02_2027 00.log"},
        {At(2026, 12, 31, 23, 59, 59), L"C:\\Prog\\Log_12_31_2026 23.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.name));
        // The folder comes with its closing backslash; the name is put directly behind it.
        EXPECT_EQ(c.name, eventlog::ReadingLogFileName(L"C:\\Prog\\", c.time));
    }
    EXPECT_EQ(L"C:\\Prog\\Login.log", eventlog::LoginLogFileName(L"C:\\Prog\\"));
}

TEST(LogFileNames, PathsLongerThan259CharactersAreNotFormed)
{
    const SYSTEMTIME t = At(2026, 12, 13, 14, 3, 22);
    // 21 characters here and 9 for the login log, so the folders below are 238, 239, 250 and 251
    // long. At 239 the reading log would need 260 and is refused, while the login log takes 248
    // and still fits.
    const size_t readingName = std::wcslen(L"Log_12_13_2026 14.log");
    const size_t loginName = std::wcslen(L"Login.log");
    struct Case {
        size_t folderLength;
        bool readingFits;
        bool loginFits;
    } const cases[] = {
        {259 - readingName, true, true},
        {260 - readingName, false, true},
        {259 - loginName, false, true},
        {260 - loginName, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folderLength);
        // Three characters for the drive, folderLength - 4 letters and the closing backslash add
        // up to folderLength.
        const std::wstring folder = L"C:\\" + std::wstring(c.folderLength - 4, L'f') + L"\\";
        ASSERT_EQ(c.folderLength, folder.size());
        const std::wstring reading = eventlog::ReadingLogFileName(folder, t);
        const std::wstring login = eventlog::LoginLogFileName(folder);
        // An empty name is how both functions report a path that does not fit.
        EXPECT_EQ(c.readingFits, !reading.empty());
        if (!reading.empty()) {
            // Only the 238 case gets here: 238 + 21 is exactly the longest path allowed.
            EXPECT_EQ(259u, reading.size());
        }
        EXPECT_EQ(c.loginFits, !login.empty());
    }
}

TEST(SafeLogKey, AKeyCannotStartASectionOrCommentLine)
{
    // In a profile file a line starting with '[' opens a section and one starting with ';' is a
    // comment, even behind blanks. Blanks before such a mark are dropped and the mark becomes '_',
    // so " [Evil]" turns into "_Evil]". The wide blank U+3000 and the no-break space count as
    // blanks too. A bracket further in, as in "x [y]", is harmless and stays, as does a trailing
    // blank.
    struct Case {
        const wchar_t* key;
        const wchar_t* safe;
    } const cases[] = {
        {L"CPU => 45 SYS => 91 **", L"CPU => 45 SYS => 91 **"},
        {L"A => 2400 B => 300 ", L"A => 2400 B => 300 "},
        {L"[Evil] => 1 ", L"_Evil] => 1 "},
        {L" [Evil] => 1 ", L"_Evil] => 1 "},
        {L"   ;Evil => 1 ", L"_Evil => 1 "},
        {L"\u3000[Evil] => 1 ", L"_Evil] => 1 "},
        {L"\u00A0[Evil] => 1 ", L"_Evil] => 1 "},
        {L"x [y] => 1 ", L"x [y] => 1 "},
        // Control characters become '?', so they neither end the line nor count as blanks.
        {L"\r\n[Evil] => 1 ", L"??[Evil] => 1 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.key)));
        EXPECT_EQ(c.safe, eventlog::SafeLogKey(c.key));
    }
}

// ---------------------------------------------------------------------------
// The files

class LogFileTest : public testing::Test {
protected:
    void SetUp() override { folder_ = testfolder::Fresh(L"console_logs_tmp"); }

    std::wstring File(const wchar_t* name) const { return folder_ + name; }
    std::string Bytes(const wchar_t* name) const { return testfolder::Bytes(File(name)); }
    std::vector<std::string> Lines(const wchar_t* name) const { return testfolder::Lines(File(name)); }

    // Ends in a backslash, as file names are appended to it directly. A test may point it to a
    // fresh folder midway.
    std::wstring folder_;
};

TEST_F(LogFileTest, LoginLinesOfDifferentTimesAllGoToSectionEvent)
{
    // Each login uses a log object of its own, so the lines can only come together through the
    // file.
    EXPECT_TRUE(CEventLog(folder_, Fixed(At(2026, 12, 13, 14, 3, 22))).WriteLogin(L"admin"));
    const std::string first = Bytes(L"Login.log");
    EXPECT_EQ("[Event]\r\n"
              "14:03:22 Sun,Dec 13,2026=User admin Login\r\n",
              first);
    ExpectEightBitText(first);

    // A local login has no user name.
    EXPECT_TRUE(CEventLog(folder_, Fixed(At(2026, 12, 14, 8, 0, 1))).WriteLogin(L""));
    EXPECT_TRUE(CEventLog(folder_, Fixed(At(2027, 1, 2, 23, 59, 59))).WriteLogin(L"ops"));
    // The empty user name leaves its two neighbouring blanks, "User  Login".
    EXPECT_EQ("[Event]\r\n"
              "14:03:22 Sun,Dec 13,2026=User admin Login\r\n"
              "08:00:01 Mon,Dec 14,2026=User  Login\r\n"
              "23:59:59 Sat,Jan 02,2027=User ops Login\r\n",
              Bytes(L"Login.log"));
    // Three days, one file: the login log is not split by the hour.
    EXPECT_EQ(std::vector<std::wstring>{L"Login.log"}, testfolder::Files(folder_));
}

TEST_F(LogFileTest, ALoginInTheSameSecondReplacesThatLineInPlace)
{
    const SYSTEMTIME first = At(2026, 12, 13, 14, 3, 22);
    EXPECT_TRUE(CEventLog(folder_, Fixed(first)).WriteLogin(L"a"));
    EXPECT_TRUE(CEventLog(folder_, Fixed(At(2026, 12, 13, 14, 5, 0))).WriteLogin(L"b"));
    // The stamp is the key of a login line, so the same second finds the line of "a" again. Its
    // value changes and its place, ahead of the 14:05:00 line, does not.
    EXPECT_TRUE(CEventLog(folder_, Fixed(first)).WriteLogin(L"c"));
    EXPECT_EQ("[Event]\r\n"
              "14:03:22 Sun,Dec 13,2026=User c Login\r\n"
              "14:05:00 Sun,Dec 13,2026=User b Login\r\n",
              Bytes(L"Login.log"));
}

TEST_F(LogFileTest, ReadingLinesOfBothPagesInTheHoursFile)
{
    // SYS at 91 is above its limit of 80, and CPU Fan at 300 is below its limit of 1000. Both
    // stand last in their text, which therefore ends in "**".
    const Records temps{{L"CPU", 45, 80, 10, 1}, {L"SYS", 91, 80, 10, 1}};
    const Records fans{{L"Geh\u00E4use", 2400, 5000, 1000, 1}, {L"CPU Fan", 300, 5000, 1000, 1}};
    // One time for each of the three writes below.
    ScriptedClock clock{{At(2026, 12, 13, 14, 3, 22), At(2026, 12, 13, 14, 3, 27), At(2026, 12, 13, 14, 3, 30)}};
    CEventLog log(folder_, clock.Get());
    EXPECT_TRUE(log.WriteReadings(L"TEMP", temps.Text()));
    EXPECT_EQ("[TEMP]\r\n"
              "CPU => 45 SYS => 91 **=14:03:22 Sun,Dec 13,2026\r\n",
              Bytes(L"Log_12_13_2026 14.log"));

    // The same text again five seconds later must add a line beside the first.
    EXPECT_TRUE(log.WriteReadings(L"TEMP", temps.Text()));
    EXPECT_TRUE(log.WriteReadings(L"FAN", fans.Text()));
    // Earlier lines stay as they were written.
    const std::string bytes = Bytes(L"Log_12_13_2026 14.log");
    // The umlaut is the single byte E4, as in Windows-1252. The new section follows the existing
    // one and leaves its lines untouched.
    EXPECT_EQ("[TEMP]\r\n"
              "CPU => 45 SYS => 91 **=14:03:22 Sun,Dec 13,2026\r\n"
              "CPU => 45 SYS => 91 **=14:03:27 Sun,Dec 13,2026\r\n"
              "[FAN]\r\n"
              "Geh\xE4use => 2400 CPU Fan => 300 **=14:03:30 Sun,Dec 13,2026\r\n",
              bytes);
    ExpectEightBitText(bytes);
    // A single reading also ties the file name to the stamp: both belong to the same hour.
    EXPECT_EQ(3, clock.calls->load()) << "one clock reading per entry";
    EXPECT_EQ(std::vector<std::wstring>{L"Log_12_13_2026 14.log"}, testfolder::Files(folder_));
}

TEST_F(LogFileTest, IdenticalReadingsInOneHourAddTwoLines)
{
    // Equal texts are equal keys, and setting a key in a profile file normally replaces its line.
    // A reading log has to add a line instead, or a steady board would leave one entry per hour.
    const Records fans{{L"A", 2400, 5000, 1000, 1}, {L"B", 300, 5000, 1000, 1}};
    ScriptedClock clock{{At(2026, 12, 13, 14, 0, 0), At(2026, 12, 13, 14, 0, 5)}};
    CEventLog log(folder_, clock.Get());
    EXPECT_TRUE(log.WriteReadings(L"FAN", fans.Text()));
    EXPECT_TRUE(log.WriteReadings(L"FAN", fans.Text()));
    EXPECT_EQ("[FAN]\r\n"
              "A => 2400 B => 300 **=14:00:00 Sun,Dec 13,2026\r\n"
              "A => 2400 B => 300 **=14:00:05 Sun,Dec 13,2026\r\n",
              Bytes(L"Log_12_13_2026 14.log"));
}

// The scripted clock above writes its entries a moment apart. Wine's profile
// writer, which the logs once went through, reads the file again only while
// it was written in the last 2 seconds or so; after that it works on a copy
// it kept, in which the line
// written last still has the whole readings text as its key, so identical
// readings would match that line and replace it. Three rounds of entries
// written 2.5 s apart on the real clock, as a steady board gives them every
// 5 s: one line each, in every file. One wait serves all the files.
TEST_F(LogFileTest, EntriesSecondsApartOnTheRealClockEachAddALine)
{
    constexpr int kRounds = 3;
    constexpr ULONGLONG kGap = 25'000'000; // 2.5 s in 100 ns units
    // Readings whose last object is out of its limits: the text ends in "**".
    // (The copy compares keys without trailing blanks on one side only, so
    // a text ending in a blank never matched.)
    const std::wstring temps = Records{{L"CPU", 45, 80, 10, 1}, {L"SYS", 91, 80, 10, 1}}.Text();
    const std::wstring fans = Records{{L"CPU Fan", 2400, 5000, 1000, 1}, {L"SYS Fan", 300, 5000, 1000, 1}}.Text();
    ASSERT_EQ(L"CPU => 45 SYS => 91 **", temps);
    ASSERT_EQ(L"CPU Fan => 2400 SYS Fan => 300 **", fans);

    // Until every file in the folder was last written kGap ago or more.
    auto waitUntilFilesAreOld = [this] {
        // Bounds the wait in case the file system's times do not follow the system clock.
        const ULONGLONG deadline = ::GetTickCount64() + 10'000;
        for (;;) {
            FILETIME nowTime;
            ::GetSystemTimeAsFileTime(&nowTime);
            // FILETIME comes in two 32-bit halves; joined, they can be compared and added to as
            // one number.
            const ULONGLONG now = (ULONGLONG(nowTime.dwHighDateTime) << 32) | nowTime.dwLowDateTime;
            ULONGLONG newest = 0;
            for (const std::wstring& name : testfolder::Files(folder_)) {
                WIN32_FILE_ATTRIBUTE_DATA data{};
                ASSERT_TRUE(::GetFileAttributesExW(File(name.c_str()).c_str(), GetFileExInfoStandard, &data));
                const FILETIME& t = data.ftLastWriteTime;
                // The youngest file decides, so that no file in the folder is still recent when
                // the wait ends.
                newest = std::max(newest, (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime);
            }
            // Without any files newest stays 0 and there is nothing to wait for.
            if (newest + kGap <= now) return;
            ASSERT_LT(::GetTickCount64(), deadline) << "the files' times do not age with the clock";
            ::Sleep(50);
        }
    };

    // The two pages poll on timers of their own, so either may have written
    // the hour's file last before a pause: the order alternates, and each
    // section is once the one written last.
    CEventLog log(folder_); // the local time, as the pages have it
    for (int round = 0; round < kRounds; ++round) {
        if (round > 0) {
            // A failed ASSERT inside the lambda leaves only the lambda; this wrapper makes it end
            // the test as well.
            ASSERT_NO_FATAL_FAILURE(waitUntilFilesAreOld());
        }
        // Rounds 0 and 2 write TEMP first, round 1 FAN first. The login entry goes to a file of
        // its own and does not disturb that order.
        const bool tempFirst = round % 2 == 0;
        EXPECT_TRUE(log.WriteReadings(tempFirst ? L"TEMP" : L"FAN", tempFirst ? temps : fans));
        EXPECT_TRUE(log.WriteReadings(tempFirst ? L"FAN" : L"TEMP", tempFirst ? fans : temps));
        EXPECT_TRUE(log.WriteLogin(L"ops"));
    }

    // Each entry line is "<key>=<stamp>": the time stamps are the text after the
    // last "=", the key the text before it. An hour may end between two
    // rounds: all reading logs count.
    std::map<std::string, std::vector<std::string>> stamps; // section -> time stamps
    for (const std::wstring& name : testfolder::Files(folder_)) {
        std::string section;
        // Begun anew for each file: a heading may appear once per file, and again in another when
        // the hour changes during the test.
        std::set<std::string> sections;
        for (const std::string& line : Lines(name.c_str())) {
            if (!line.empty() && line[0] == '[') {
                section = line;
                EXPECT_TRUE(sections.insert(section).second) << "section twice in " << Narrow(name);
                continue;
            }
            // The search runs from the end because the key itself holds "=" in each "=>". Searched
            // from the front, "CPU => 45 ..." would be cut after "CPU ".
            const size_t equals = line.rfind('=');
            ASSERT_NE(std::string::npos, equals) << line;
            const std::string key = line.substr(0, equals);
            if (section == "[TEMP]") {
                EXPECT_EQ(Narrow(temps), key) << line;
            } else if (section == "[FAN]") {
                EXPECT_EQ(Narrow(fans), key) << line;
            } else if (section == "[Event]") {
                EXPECT_EQ("User ops Login", line.substr(equals + 1)) << line;
            } else {
                ADD_FAILURE() << "line outside the log's sections: " << line;
            }
            // Login lines carry the stamp in front of the "=", reading lines behind it.
            stamps[section].push_back(section == "[Event]" ? line.substr(0, equals) : line.substr(equals + 1));
        }
    }
    for (const char* section : {"[TEMP]", "[FAN]", "[Event]"}) {
        SCOPED_TRACE(section);
        // The lookup creates an empty list for a section that was not found, so a missing section
        // fails the count below.
        const std::vector<std::string>& seen = stamps[section];
        EXPECT_EQ(static_cast<size_t>(kRounds), seen.size()) << "one line per round";
        // A set drops duplicates, so equal sizes mean that all stamps differ. The rounds are at
        // least 2.5 s apart, enough to change the second.
        EXPECT_EQ(seen.size(), std::set<std::string>(seen.begin(), seen.end()).size()) << "a stamp twice";
    }
}

TEST_F(LogFileTest, EachHourHasItsOwnFile)
{
    // The second pair crosses day, month and year as well as the hour.
    struct Case {
        SYSTEMTIME first, second;
        const wchar_t* firstFile;
        const wchar_t* secondFile;
    } const cases[] = {
        {At(2026, 12, 13, 14, 59, 59), At(2026, 12, 13, 15, 0, 4), L"Log_12_13_2026 14.log",
         L"Log_12_13_2026 15.log"},
        {At(2026, 12, 31, 23, 59, 59), At(2027, 1, 1, 0, 0, 1), L"Log_12_31_2026 23.log",
         L"Log_01_01_2027 00.log"},
    };
    const Records temps{{L"CPU", 45, 80, 10, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.firstFile));
        // A fresh folder for each case, so the listing below holds the two files of this case
        // alone.
        folder_ = testfolder::Fresh(L"console_logs_tmp");
        ScriptedClock clock{{c.first, c.second}};
        CEventLog log(folder_, clock.Get());
        EXPECT_TRUE(log.WriteReadings(L"TEMP", temps.Text()));
        EXPECT_TRUE(log.WriteReadings(L"TEMP", temps.Text()));
        // If the name and the stamp were read separately, the first entry would take its name from
        // 14:59:59 and its stamp from 15:00:04, and land in the wrong hour's file.
        EXPECT_EQ(2, clock.calls->load());
        std::vector<std::wstring> expected{c.firstFile, c.secondFile};
        // Time order is not name order: "Log_01_01_2027 00.log" sorts ahead of "Log_12_31_2026
        // 23.log".
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, testfolder::Files(folder_));
        // Each file holds the one entry stamped within its hour.
        for (const auto& [file, time] : {std::pair{c.firstFile, c.first}, std::pair{c.secondFile, c.second}}) {
            // 45 is within its limits, so the text ends in a blank instead of "**", and the blank
            // stays in front of the "=".
            EXPECT_EQ((std::vector<std::string>{"[TEMP]", "CPU => 45 =" + Narrow(eventlog::FormatTimeStamp(time))}),
                      Lines(file));
        }
    }
}

TEST_F(LogFileTest, HostileNamesCannotAddSectionsOrLines)
{
    // Written unchanged, these would begin a line with a bracket or a semicolon, or break the line
    // in two.
    const wchar_t* const names[] = {
        L"\r\n[Evil]\r\nx=y", L"[Evil]", L" [Evil]", L"\u3000[Evil]", L"\u00A0[Evil]",
        L"\uFF3BEvil]", // a full-width bracket: the 8-bit file may show it as '['
        L";Evil", L"  ;Evil", L"x\r\n[Evil]",
    };
    WORD hour = 0;
    for (const wchar_t* name : names) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(name)));
        // One hour, so one file, per name.
        const SYSTEMTIME t1 = At(2026, 12, 13, hour, 0, 0), t2 = At(2026, 12, 13, hour, 0, 5),
                         t3 = At(2026, 12, 13, hour, 0, 9);
        ScriptedClock clock{{t1, t2, t3}};
        CEventLog log(folder_, clock.Get());
        // The hostile name comes first, because the first object's name is what the line begins
        // with.
        const Records temps{{name, 45, 80, 10, 1}, {L"SYS", 50, 80, 10, 1}};
        EXPECT_TRUE(log.WriteReadings(L"TEMP", temps.Text()));
        EXPECT_TRUE(log.WriteReadings(L"TEMP", temps.Text()));
        // Another section afterwards, so the writer reads the lines above back.
        EXPECT_TRUE(log.WriteReadings(L"FAN", L"Fan => 2400 "));

        // An empty folder yields the bare file name, which Lines then looks up in folder_.
        const std::vector<std::string> lines = Lines(eventlog::ReadingLogFileName(L"", t1).c_str());
        // Two headings and three entries. A name that broke out of its line would raise the count,
        // and one turned into a heading would shift the places checked below.
        ASSERT_EQ(5u, lines.size());
        EXPECT_EQ("[TEMP]", lines[0]);
        EXPECT_EQ("[FAN]", lines[3]);
        for (size_t i : {1u, 2u, 4u}) {
            EXPECT_NE('[', lines[i][0]) << lines[i];
            EXPECT_NE(';', lines[i][0]) << lines[i];
        }
        const std::string stamp1 = "=" + Narrow(eventlog::FormatTimeStamp(t1));
        const std::string stamp2 = "=" + Narrow(eventlog::FormatTimeStamp(t2));
        // The line must still end in its whole stamp, so nothing was cut off behind the name.
        EXPECT_EQ(stamp1, lines[1].substr(lines[1].size() - stamp1.size()));
        EXPECT_EQ(stamp2, lines[2].substr(lines[2].size() - stamp2.size()));
        ++hour;
    }
    // Each CR and LF becomes one '?', which keeps the whole name on one line. The "=" inside the
    // name is left as it is.
    EXPECT_EQ("??[Evil]??x=y => 45 SYS => 50 =00:00:00 Sun,Dec 13,2026",
              Lines(L"Log_12_13_2026 00.log").at(1));

    // Here the name sits behind the stamp, so a bracket cannot begin the line, but a line break in
    // the name still could start a new one. The second login then adds to the file that holds it.
    EXPECT_TRUE(CEventLog(folder_, Fixed(At(2026, 12, 13, 14, 3, 22))).WriteLogin(L"\r\n[Evil]\r\nx=y"));
    EXPECT_TRUE(CEventLog(folder_, Fixed(At(2026, 12, 13, 14, 3, 23))).WriteLogin(L"ops"));
    EXPECT_EQ((std::vector<std::string>{"[Event]", "14:03:22 Sun,Dec 13,2026=User ??[Evil]??x=y Login",
                                        "14:03:23 Sun,Dec 13,2026=User ops Login"}),
              Lines(L"Login.log"));
}

TEST_F(LogFileTest, TwoWritersAtOnceKeepEveryLineWhole)
{
    constexpr int kEntries = 150;
    // All 300 entries share this stamp, so the counter in the text is what tells the lines of a
    // section apart.
    const SYSTEMTIME t = At(2026, 12, 13, 14, 0, 0);
    const std::string stamp = Narrow(eventlog::FormatTimeStamp(t));
    // Captures by reference; folder_, t and stamp outlive both threads because they are joined in
    // this test.
    auto writer = [&](const wchar_t* section, const wchar_t* name) {
        CEventLog log(folder_, Fixed(t)); // an object of its own, as each page has
        for (int i = 0; i < kEntries; ++i)
            EXPECT_TRUE(log.WriteReadings(section, std::wstring(name) + L" => " + std::to_wstring(i) + L" SYS => 50 "));
    };
    std::thread temp(writer, L"TEMP", L"CPU");
    std::thread fan(writer, L"FAN", L"Fan");
    // Both writers must be done before the file is read, or lines could still be missing.
    temp.join();
    fan.join();

    // Every line: "<name> => i SYS => 50 =<stamp>", as written.
    std::set<int> seen[2];
    // Counts the headings. The writers take turns in any order, yet each must find its existing
    // section and extend it.
    int sectionLines[2] = {0, 0};
    // No section yet. The assertion below keeps -1 from being used as an index into seen.
    int current = -1;
    for (const std::string& line : Lines(L"Log_12_13_2026 14.log")) {
        if (line == "[TEMP]" || line == "[FAN]") {
            const int s = line == "[TEMP]" ? 0 : 1;
            ++sectionLines[s];
            current = s;
            continue;
        }
        ASSERT_NE(-1, current) << line;
        const std::string name = current == 0 ? "CPU" : "Fan";
        std::string rest;
        // rfind with position 0 matches at the very start only. From "CPU => 7 SYS => 50 =..." the
        // name and the four characters of " => " are skipped, leaving "7 SYS => 50 =...".
        if (line.rfind(name + " => ", 0) == 0) rest = line.substr(name.size() + 4);
        else FAIL() << "torn or foreign line: " << line;
        const size_t space = rest.find(' ');
        ASSERT_NE(std::string::npos, space) << line;
        // Everything behind the number is compared as a whole, so a line with a piece missing or
        // mixed in fails.
        ASSERT_EQ(" SYS => 50 =" + stamp, rest.substr(space)) << line;
        const int i = std::stoi(rest.substr(0, space));
        EXPECT_TRUE(seen[current].insert(i).second) << "twice: " << line;
    }
    EXPECT_EQ(1, sectionLines[0]);
    EXPECT_EQ(1, sectionLines[1]);
    for (const std::set<int>& s : seen) {
        // 150 different whole numbers, the smallest 0 and the largest 149, can only be the full
        // run: no entry was lost.
        ASSERT_EQ(static_cast<size_t>(kEntries), s.size());
        EXPECT_EQ(0, *s.begin());
        EXPECT_EQ(kEntries - 1, *s.rbegin());
    }
}

TEST_F(LogFileTest, AFailedWriteChangesNothing)
{
    const std::wstring missing = folder_ + L"missing\\";
    CEventLog nowhere(missing, Fixed(At(2026, 12, 13, 14, 3, 22)));
    EXPECT_FALSE(nowhere.WriteLogin(L"admin"));
    EXPECT_FALSE(nowhere.WriteReadings(L"TEMP", L"CPU => 45 "));
    // The failed writes must not have created the folder either.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(missing.c_str()));

    // A folder whose log paths would not fit: nothing is written, not even
    // to a path cut short.
    const std::wstring deep = folder_ + std::wstring(250 - folder_.size(), L'd') + L"\\";
    ASSERT_TRUE(::CreateDirectoryW(deep.c_str(), nullptr) || ::GetLastError() == ERROR_ALREADY_EXISTS);
    CEventLog tooLong(deep, Fixed(At(2026, 12, 13, 14, 3, 22)));
    EXPECT_FALSE(tooLong.WriteLogin(L"admin"));
    EXPECT_FALSE(tooLong.WriteReadings(L"TEMP", L"CPU => 45 "));
    EXPECT_TRUE(testfolder::Files(deep).empty());
    // A path cut short could have put a file here, beside the deep folder. Files does not list
    // that folder itself, or this would fail.
    EXPECT_TRUE(testfolder::Files(folder_).empty());
}

TEST_F(LogFileTest, TheDataFolderIsTheDefault)
{
    settings::DataPaths& console = settings::Paths();
    // A copy, because the shared text is overwritten on the next line.
    const std::wstring previous = console.dataDir;
    SetConsoleText(console.dataDir, folder_.c_str());
    // An empty folder makes the log use dataDir, so the line has to turn up in folder_.
    const bool written = CEventLog({}, Fixed(At(2026, 12, 13, 14, 3, 22))).WriteLogin(L"admin");
    // Restored before the checks, as other tests use the same paths.
    SetConsoleText(console.dataDir, previous.c_str());
    EXPECT_TRUE(written);
    EXPECT_EQ((std::vector<std::string>{"[Event]", "14:03:22 Sun,Dec 13,2026=User admin Login"}),
              Lines(L"Login.log"));
}

// ---------------------------------------------------------------------------
// Latest-event texts

TEST(LatestEvents, AlarmTextsKeepTheFirstEventAndTheWatchdogTheLast)
{
    state::SharedState& console = state::Shared();
    // Pairs each note function with the shared text it fills and with what that text holds after
    // one and two notes.
    struct Case {
        void (*note)(const std::wstring&) noexcept;
        SharedText* text;
        const wchar_t* first;
        const wchar_t* afterSecond;
    } const cases[] = {
        {eventlog::NoteTempAlarm, &console.TempAlarmText, L"Temperature Abnormal 14:03:22 Sun,Dec 13,2026",
         L"Temperature Abnormal 14:03:22 Sun,Dec 13,2026"},
        {eventlog::NoteFanAlarm, &console.FanAlarmText, L"FanSpeed Abnormal 14:03:22 Sun,Dec 13,2026",
         L"FanSpeed Abnormal 14:03:22 Sun,Dec 13,2026"},
        {eventlog::NoteWdtStart, &console.WdtStartText, L"WTD Start Work AT 14:03:22 Sun,Dec 13,2026",
         L"WTD Start Work AT 15:10:00 Sun,Dec 13,2026"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Narrow(c.first));
        // An alarm note keeps a text that is already there, so a leftover from elsewhere would
        // make the first note fail to show.
        c.text->Clear();
        c.note(L"14:03:22 Sun,Dec 13,2026");
        EXPECT_EQ(c.first, c.text->Get());
        c.note(L"15:10:00 Sun,Dec 13,2026");
        EXPECT_EQ(c.afterSecond, c.text->Get());
        c.text->Clear();
    }

    eventlog::NoteTempAlarm(L"14:03:22 Sun,Dec 13,2026");
    // Clearing makes room again: the 16:00:00 alarm below counts as a first event and is kept.
    eventlog::ClearTempAlarm();
    EXPECT_EQ(L"", console.TempAlarmText.Get());
    eventlog::NoteTempAlarm(L"16:00:00 Sun,Dec 13,2026");
    EXPECT_EQ(L"Temperature Abnormal 16:00:00 Sun,Dec 13,2026", console.TempAlarmText.Get());
    console.TempAlarmText.Clear();

    // A text cut to its buffer stays terminated.
    eventlog::NoteWdtStart(std::wstring(400, L'9'));
    // kTextUnits includes the terminator, so one character less remains of the 400 digits and the
    // words before them.
    EXPECT_EQ(kTextUnits - 1, console.WdtStartText.Get().size());
    console.WdtStartText.Clear();
}

} // namespace
