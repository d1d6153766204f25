// The temperature and fan pages against a simulated board: rows, the 5-second
// poll under the firmware lock, abnormal readings in red, AlarmState and the
// beeper, the alarm texts, the hourly log, Set.ini, and a lost connection.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "main_stand_in.h"
#include "page_drawing.h"
#include "pages/beeppage.h"
#include "pages/fanpage.h"
#include "pages/temppage.h"
#include "settings/profile.h"
#include "skin/surface.h"
#include "ui/layeredsurface.h"
#include "ui/messages.h"
#include "ui/wait.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);

// Each wide character is cut to one byte, so this suits only ASCII text: trace labels and the test
// paths handed to ifstream.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Pixels are read as 0xAARRGGBB. The loose limits also accept softened glyph edges, as long as
// they are more than half opaque.
bool IsRed(uint32_t p)
{
    return (p >> 24) > 0x80 && ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x50 && (p & 0xFF) < 0x50;
}

// The text colour 0xFF009FB9 passes with red 0x00, green 0x9F and blue 0xB9. A red pixel fails on
// its red byte, so no pixel counts for both this test and IsRed.
bool IsTextBlue(uint32_t p)
{
    return (p >> 24) > 0x80 && ((p >> 16) & 0xFF) < 0x40 && ((p >> 8) & 0xFF) > 0x70 && (p & 0xFF) > 0x90;
}


// The name and reading boxes of a row on the main window's surface.
RECT NameBox(int row) { return RECT{100, 188 + 52 * row, 205, 208 + 52 * row}; }
// Rows are 52 pixels apart, so row 1 covers y 240 to 260. The gap between x 205 and 210 keeps the
// name's pixels out of the reading's count.
RECT ReadingBox(int row) { return RECT{210, 188 + 52 * row, 315, 208 + 52 * row}; }

// Fixture for both sensor pages. Pages are locals of the test bodies, so they are destroyed before
// the window and clock members they use.
class SensorPageTest : public BoardConsoleTest {
protected:
    MainStandIn main;
    // The page's clock reads these while a round runs on its worker, hence the atomics. A test
    // moves time by assigning to them.
    std::atomic<int> hour{10};
    std::atomic<int> minute{0};

    void SetUp() override
    {
        BoardConsoleTest::SetUp();
        // The alarm texts are shared by the whole process and keep the time of the first alarm, so
        // text left by an earlier test would spoil the exact comparisons.
        state::Shared().TempAlarmText.Clear();
        state::Shared().FanAlarmText.Clear();
        Session().Access().SetRemote(false);
        // A fatal failure here makes the framework skip the test body, so no test runs against a
        // console that is not connected.
        ASSERT_EQ(0, Session().Connect(L"Local(127.0.0.1)", L"", L""));
    }
    void TearDown() override
    {
        // Alarm bits and the recording switch outlive a test too. Left set, they would show up as
        // alarms or log lines in the next one.
        state::Shared().AlarmState = 0;
        state::Shared().RecordHwmInfo = 0;
        state::Shared().StatusText.Clear();
        BoardConsoleTest::TearDown();
    }

    SYSTEMTIME Now() const
    {
        // Seconds stay 0, and so does wDayOfWeek, which would mean Sunday. The "Mon" in the
        // expected texts therefore has to be worked out from the date.
        SYSTEMTIME t = {};
        t.wYear = 2026;
        t.wMonth = 12;
        t.wDay = 14;
        t.wHour = static_cast<WORD>(hour.load());
        t.wMinute = static_cast<WORD>(minute.load());
        return t;
    }

    template <class P>
    std::unique_ptr<P> Open(const wchar_t* title)
    {
        auto page = MakePage<P>(Session());
        // The log and its clock go in before CreatePage, because creating a page already takes
        // readings. The lambda holds the fixture's this, so the page must not outlive the fixture.
        page->UseEventLog(CEventLog(folder, [this] { return Now(); }));
        page->SetTitle(title);
        // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(page->CreatePage(main.hwnd));
        return page;
    }

    // One round of the page's worker, as a tick of timer 100 starts it.
    void RunRound(Cpage& page) { ASSERT_TRUE(RunPageRound(page)); }

    // Counts the lines of the board's call log that begin with the method name. rfind with
    // position 0 matches only at the start, and each comparison adds 0 or 1.
    int CallsOf(const wchar_t* method)
    {
        std::wistringstream lines(Calls());
        std::wstring line;
        int n = 0;
        while (std::getline(lines, line)) n += line.rfind(method, 0) == 0;
        return n;
    }

    std::unique_ptr<ui::LayeredSurface> Render(Cpage& page, const wchar_t* name)
    {
        return RenderPage(page, name);
    }

    // SendMessage returns only after the click has been handled, so a test can check masks and
    // shared state on the next line.
    void Click(CMyCheckBox& box) { ::SendMessageW(box.GetHwnd(), BM_CLICK, 0, 0); }

    // A limit typed by the operator: the field's text, then its change notice.
    void TypeLimit(CSensorListPage& page, CMyEDIT& field, const wchar_t* text)
    {
        // The notice is sent by hand after the text is in place, because the page evaluates the
        // limits while handling it.
        field.SetText(text);
        ::SendMessageW(page.GetHwnd(), ui::WM_EDIT_CHANGED, field.Id(), 0);
    }

    std::string ReadAll(const std::wstring& path)
    {
        // Binary mode leaves the line ends as written. A file that cannot be opened gives an empty
        // string, not an error.
        std::ifstream in(Narrow(path), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Drops the '\r' of each line and skips blank lines, so blank lines are not checked. A missing
    // file gives an empty vector, which is why callers assert the size before indexing.
    std::vector<std::string> Lines(const std::wstring& path)
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadAll(path));
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) lines.push_back(line);
        }
        return lines;
    }

    // Must agree with the date in Now(). The name carries the hour but not the minute, so rounds
    // at 10:00 and 10:01 land in the same file.
    std::wstring LogFile() const { return folder + L"Log_12_14_2026 " + std::to_wstring(hour.load()) + L".log"; }
};

// In info, the second and third numbers are the high and low limits. SYS at 200 is inside 5 to 250
// as a raw value but is shown as 200 - 256 = -56, which separates the limit rule from the display
// rule.
constexpr wchar_t kTwoSensors[] = L"clear objects\n"
                                  L"object 0 16 \"CPU\" value=45 info=0,90,5,1,0,0,0\n"
                                  L"object 0 17 \"SYS\" value=200 info=0,250,5,1,0,0,0\n";

TEST_F(SensorPageTest, RowsShowNamesReadingsAndLimitsAndPollingStarts)
{
    Script(kTwoSensors);
    auto page = Open<CTempPage>(L"Temperature Sensors");
    EXPECT_EQ(0, page->PageProbe(0));
    ASSERT_EQ(2, page->Rows());
    EXPECT_EQ(L"90", page->HighEdit(0).GetText());
    EXPECT_EQ(L"5", page->LowEdit(0).GetText());
    EXPECT_EQ(L"250", page->HighEdit(1).GetText());
    EXPECT_EQ(L"45", page->ReadingTextOf(0));
    EXPECT_EQ(L"-56", page->ReadingTextOf(1)) << "200 shown by the temperature rule";
    EXPECT_EQ(CSensorListPage::kPollPeriodMs, page->WorkTimerPeriod());
    EXPECT_EQ(2, CallsOf(L"GetValue")) << "the temperature page reads each sensor once at start";
    // Were the shown -56 compared with the low limit 5, SYS would be abnormal here. The raw 200 is
    // compared, so no bit is set.
    EXPECT_EQ(0u, page->AbnormalMask());

    page->Show(true);
    auto s = Render(*page, L"temperature_rows");
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_GT(CountIn(*s, NameBox(row), IsTextBlue), 30) << "the name in 0xFF009FB9";
        EXPECT_GT(CountIn(*s, ReadingBox(row), IsTextBlue), 20);
        EXPECT_EQ(0, CountIn(*s, NameBox(row), IsRed));
    }
    EXPECT_GT(CountIn(*s, RECT{202, 145, 260, 160}, IsTextBlue), 20) << "the Value(C) heading";
    EXPECT_EQ(0, CountIn(*s, NameBox(2), IsTextBlue)) << "no third row";
}

TEST_F(SensorPageTest, AnAlertedAbnormalSensorIsRedRaisesItsBitAndBeeps)
{
    Script(L"clear objects\n"
           L"object 0 16 \"CPU\" value=45 info=0,90,5,1,0,0,0\n"
           L"object 0 17 \"SYS\" value=60 info=0,80,5,1,0,0,0\n");
    auto page = Open<CTempPage>(L"Temperature Sensors");
    // The beep timer belongs to this page, so it has to stay alive until the beeps have been
    // counted.
    auto setup = MakePage<CBeepPage>(Session());
    ASSERT_TRUE(setup->CreatePage(main.hwnd));
    Click(setup->BeepSwitch());
    ASSERT_TRUE(setup->BeepTimerRunning());
    page->Show(true);
    Click(page->AlertBox(0));
    Click(page->AlertBox(1));
    // One bit per row: rows 0 and 1 give 1 + 2 = 3. AbnormalMask uses the same layout.
    ASSERT_EQ(3u, page->AlarmMask());

    // The raw 251 is shown as -5, and is above 80: the comparison is unsigned.
    Script(L"value 17 251");
    RunRound(*page);
    EXPECT_EQ(2u, page->AbnormalMask());
    EXPECT_EQ(1u, state::Shared().AlarmState & 1u);
    EXPECT_EQ(L"-5", page->ReadingTextOf(1));
    EXPECT_EQ(L"Temperature Abnormal 10:00:00 Mon,Dec 14,2026", state::Shared().TempAlarmText.Get());
    auto red = Render(*page, L"temperature_alert");
    EXPECT_GT(CountIn(*red, NameBox(1), IsRed), 30) << "the name of the abnormal sensor in red";
    EXPECT_GT(CountIn(*red, ReadingBox(1), IsRed), 15) << "and its reading";
    EXPECT_EQ(0, CountIn(*red, NameBox(0), IsRed)) << "the normal sensor stays blue";

    // The beeper hears the alarm within its one-second period.
    const ULONGLONG deadline = ::GetTickCount64() + 5000;
    while (Count(L"beeps") == 0 && ::GetTickCount64() < deadline) ui::PumpFor(50);
    EXPECT_GT(Count(L"beeps"), 0);

    // Later abnormal readings keep the time of the first one.
    minute = 30;
    RunRound(*page);
    EXPECT_EQ(L"Temperature Abnormal 10:00:00 Mon,Dec 14,2026", state::Shared().TempAlarmText.Get());

    // Unchecking the box clears this page's bit only.
    state::Shared().AlarmState |= 2u;
    Click(page->AlertBox(1));
    EXPECT_EQ(2u, state::Shared().AlarmState.load()) << "the fan page's bit stays";
    EXPECT_EQ(2u, page->AbnormalMask()) << "still abnormal, only no longer alerted";
    // Red needs both conditions: the reading is still abnormal, but without the alert the name is
    // drawn as normal.
    EXPECT_EQ(0, CountIn(*Render(*page, L"temperature_unchecked"), NameBox(1), IsRed));
}

// Both fans read 0 against a low limit of 1000. They differ only in the fourth info number, the
// limit check, which is 1 for CPU FAN and 0 for SYS FAN.
TEST_F(SensorPageTest, AStoppedFanBelowItsLowLimitIsAbnormalOnlyWithItsLimitCheck)
{
    Script(L"clear objects\n"
           L"object 1 32 \"CPU FAN\" value=0 info=0,6000,1000,1,0,0,0\n"
           L"object 1 33 \"SYS FAN\" value=0 info=0,6000,1000,0,0,0,0\n");
    auto page = Open<CFanPage>(L"FAN");
    ASSERT_EQ(2, page->Rows());
    EXPECT_EQ(4, CallsOf(L"GetValue")) << "one poll before the limits are read, then the first readings";
    EXPECT_EQ(L"", state::Shared().FanAlarmText.Get()) << "the first poll knows no limits yet";
    // The first look does not consult the limit check.
    EXPECT_EQ(3u, page->AbnormalMask());

    Click(page->AlertBox(0));
    Click(page->AlertBox(1));
    RunRound(*page);
    EXPECT_EQ(1u, page->AbnormalMask()) << "the poll consults it";
    EXPECT_EQ(2u, state::Shared().AlarmState & 2u);
    EXPECT_EQ(0u, state::Shared().AlarmState & 1u) << "the temperature page's bit is not the fan page's";
    EXPECT_EQ(L"FanSpeed Abnormal 10:00:00 Mon,Dec 14,2026", state::Shared().FanAlarmText.Get());
    page->Show(true);
    auto s = Render(*page, L"fan_alert");
    EXPECT_GT(CountIn(*s, NameBox(0), IsRed), 30);
    EXPECT_EQ(0, CountIn(*s, NameBox(1), IsRed));

    // Edits of either limit never make the unchecked fan abnormal.
    TypeLimit(*page, page->LowEdit(1), L"2000");
    // With low at 2000 and the reading at 0, row 1 would count as too low if its limit check were
    // ignored. The emptied high limit becomes 0, which 0 does not exceed.
    TypeLimit(*page, page->HighEdit(1), L"");
    EXPECT_EQ(1u, page->AbnormalMask());
    minute = 5;
    RunRound(*page);
    EXPECT_EQ(1u, page->AbnormalMask());
    EXPECT_EQ(L"FanSpeed Abnormal 10:00:00 Mon,Dec 14,2026", state::Shared().FanAlarmText.Get()) << "set once";
}

TEST_F(SensorPageTest, LimitEditsAreReadAsDecimalsAndEvaluatedAtOnce)
{
    Script(L"clear objects\nobject 0 16 \"CPU\" value=45 info=0,90,5,1,0,0,0\n");
    auto page = Open<CTempPage>(L"Temperature Sensors");
    Click(page->AlertBox(0));
    const int repaints = main.repaints;
    const struct {
        const wchar_t* high;
        const wchar_t* low;
        bool abnormal;
    } cases[] = {
        {L"", L"5", true},            // an emptied limit is 0: 45 is above it
        {L"44", L"5", true},
        {L"45", L"5", false},
        {L"-5", L"5", false},         // 0xFFFFFFFB: nothing is above it
        {L"90", L"-5", true},         // and everything is below it
        {L"99999999999", L"0", false},
        {L"90", L"46", true},
        {L"90", L"abc", false},       // no digits: 0
    };
    // Both comparisons are strict, so 45 against a high limit of 45 is normal. Each edit is
    // evaluated by itself, the high one still with the previous case's low limit, so the masks are
    // checked only after both. The overflowing 99999999999 only has to end up above 45; its exact
    // result is not pinned.
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(std::wstring(c.high) + L" / " + c.low));
        TypeLimit(*page, page->HighEdit(0), c.high);
        TypeLimit(*page, page->LowEdit(0), c.low);
        EXPECT_EQ(c.abnormal ? 1u : 0u, page->AbnormalMask());
        EXPECT_EQ(c.abnormal ? 1u : 0u, state::Shared().AlarmState & 1u);
    }
    EXPECT_EQ(repaints, main.repaints.load()) << "a limit edit asks for no repaint";
    // The one call is the reading taken when the page was created.
    EXPECT_EQ(1, CallsOf(L"GetValue")) << "and reads nothing";
}

TEST_F(SensorPageTest, EveryPollAddsALogLineWithRawValuesAndMarks)
{
    Script(kTwoSensors);
    Script(L"value 17 200\nobject 0 18 \"HOT\" value=95 info=0,90,5,1,0,0,0\n");
    auto page = Open<CTempPage>(L"Temperature Sensors");
    ASSERT_EQ(3, page->Rows());
    // Switched on after the page is open, so the readings at creation leave no line and the count
    // below is one header plus two rounds.
    state::Shared().RecordHwmInfo = 1;
    RunRound(*page);
    minute = 1;
    RunRound(*page);
    const auto lines = Lines(LogFile());
    ASSERT_EQ(3u, lines.size()) << ReadAll(LogFile());
    EXPECT_EQ("[TEMP]", lines[0]);
    // Raw values, "**" after the sensor out of its limits; earlier lines stay
    // as they were written.
    EXPECT_EQ("CPU => 45 SYS => 200 HOT => 95 **=10:00:00 Mon,Dec 14,2026", lines[1]);
    EXPECT_EQ("CPU => 45 SYS => 200 HOT => 95 **=10:01:00 Mon,Dec 14,2026", lines[2]);

    // Recording off: nothing more is written.
    state::Shared().RecordHwmInfo = 0;
    RunRound(*page);
    EXPECT_EQ(3u, Lines(LogFile()).size());
}

TEST_F(SensorPageTest, HostileSensorNamesNeitherBreakNorAddLines)
{
    Script(L"clear objects");
    const std::wstring names[] = {L"[Evil]", L"A=B;C", L"line\nbreak\r[X]", std::wstring(300, L'x'),
                                  L"Temp\x00E9rature \x6E29\x5EA6"};
    // The value 1200 lies between 600 and 6000, so no "**" marks mix with what the names do to the
    // line.
    for (size_t i = 0; i < 5; ++i) {
        std::wstring error;
        ASSERT_TRUE(board->Command(L"object 1 " + std::to_wstring(40 + i) + L" \"" + names[i] +
                                       L"\" value=1200 info=0,6000,600,1,0,0,0",
                                   &error))
            << Narrow(error);
    }
    auto page = Open<CFanPage>(L"FAN");
    ASSERT_EQ(5, page->Rows());
    state::Shared().RecordHwmInfo = 1;
    RunRound(*page);
    RunRound(*page);
    const auto lines = Lines(LogFile());
    // The first poll ran at start, before recording was on.
    ASSERT_EQ(3u, lines.size()) << ReadAll(LogFile());
    EXPECT_EQ("[FAN]", lines[0]);
    for (size_t i = 1; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        // "[Evil]" is the first sensor, so an unchanged name would start the line like a section
        // header.
        EXPECT_NE('[', lines[i][0]);
        EXPECT_EQ(std::string::npos, lines[i].find('\n'));
        EXPECT_NE(std::string::npos, lines[i].find("=10:00:00 Mon,Dec 14,2026"));
        // The search begins after the '=' of "A=B;C", so it does not fix how that character itself
        // is written.
        EXPECT_NE(std::string::npos, lines[i].find("B;C => 1200"));
    }
    page->Show(true);
    Render(*page, L"fan_hostile_names");
}

TEST_F(SensorPageTest, SettingsSaveAndLoadAsTheFileKeepsThem)
{
    Script(kTwoSensors);
    auto temp = Open<CTempPage>(L"Temperature Sensors");
    // Without "clear objects" the temperature sensors stay on the board, and the fans are in place
    // before the fan page lists them.
    Script(L"object 1 32 \"CPU FAN\" value=2400 info=0,6000,600,1,0,0,0\n"
           L"object 1 33 \"SYS FAN\" value=1800 info=0,5000,500,1,0,0,0\n");
    auto fan = Open<CFanPage>(L"FAN");
    const wchar_t* ini = settings::Paths().settingsPath;

    Click(temp->AlertBox(0));
    temp->SaveSettings();
    // Three tokens per row: high limit, low limit, alert.
    EXPECT_EQ(L"90 5 1 250 5 0", profile::ReadText(ini, L"TEMP", L"Value"));

    // A value with fewer tokens than rows leaves the rest as it is.
    profile::WriteEntry(ini, L"TEMP", L"Value", L"70 3");
    temp->LoadSettings();
    EXPECT_EQ(L"70", temp->HighEdit(0).GetText());
    EXPECT_EQ(L"3", temp->LowEdit(0).GetText());
    EXPECT_EQ(1, temp->AlertBox(0).GetCheck());
    EXPECT_EQ(L"250", temp->HighEdit(1).GetText());

    // Extra tokens are ignored; an Alert of 2 checks the box.
    for (CSensorListPage* page : {static_cast<CSensorListPage*>(temp.get()), static_cast<CSensorListPage*>(fan.get())})
        profile::WriteEntry(ini, page == temp.get() ? L"TEMP" : L"FAN", L"Value", L"75 6 2 65 4 2 99 98 1");
    temp->LoadSettings();
    fan->LoadSettings();
    EXPECT_EQ(3u, temp->AlarmMask());
    EXPECT_EQ(3u, fan->AlarmMask());
    temp->SaveSettings();
    fan->SaveSettings();
    EXPECT_EQ(L"75 6 1 65 4 1", profile::ReadText(ini, L"TEMP", L"Value")) << "the temperature page saves 0 or 1";
    EXPECT_EQ(L"75 6 2 65 4 2", profile::ReadText(ini, L"FAN", L"Value")) << "the fan page saves the box's state";

    // Loaded limits count from the next poll on: 200 is above the loaded 65.
    EXPECT_EQ(0u, temp->AbnormalMask());
    RunRound(*temp);
    EXPECT_EQ(2u, temp->AbnormalMask());
}

TEST_F(SensorPageTest, SixToTenSensorsAreOfferedButShowNoRowsAndNeverPoll)
{
    Script(L"clear objects");
    for (int i = 0; i < 6; ++i)
        Script(L"object 0 " + std::to_wstring(20 + i) + L" \"S" + std::to_wstring(i) + L"\" value=40 info=0,90,5,1,0,0,0");
    auto page = Open<CTempPage>(L"Temperature Sensors");
    EXPECT_EQ(0, page->PageProbe(0)) << "offered";
    EXPECT_EQ(0, page->Rows());
    EXPECT_EQ(0u, page->WorkTimerPeriod());
    page->Reconnected();
    EXPECT_EQ(0u, page->WorkTimerPeriod()) << "a reconnect starts no polling either";
    // Even a round started by hand must read nothing, so the idle page does not depend on its
    // timer alone.
    RunRound(*page);
    EXPECT_EQ(0, CallsOf(L"GetValue"));
    EXPECT_EQ(nullptr, page->HighEdit(0).GetHwnd()) << "no controls";
}

TEST_F(SensorPageTest, AConnectionLostMidPollStopsPollingUntilReconnected)
{
    Script(kTwoSensors);
    auto page = Open<CTempPage>(L"Temperature Sensors");
    ASSERT_EQ(5000u, page->WorkTimerPeriod());
    // The new values would betray any row updated during the failed round. The fault fires once,
    // so the second sensor would answer if the round went on.
    Script(L"value 16 50\nvalue 17 60\nfault ExecMethod:GetValue 0x800706BA once");
    const int before = CallsOf(L"GetValue");
    RunRound(*page);
    EXPECT_EQ(L"Server is OFF Line", state::Shared().StatusText.Get());
    EXPECT_EQ(1, main.lost.load()) << "one report of the loss";
    EXPECT_EQ(0u, page->WorkTimerPeriod()) << "timer 100 stopped";
    // The failed call never reached the firmware; the second sensor would have.
    EXPECT_EQ(before, CallsOf(L"GetValue")) << "the rest of the round is not read";
    EXPECT_EQ(L"45", page->ReadingTextOf(0)) << "the rows keep their readings";
    EXPECT_EQ(L"-56", page->ReadingTextOf(1));

    ASSERT_EQ(0, Session().Connect(L"", L"", L""));
    // Comes after Connect, since it restarts the timer and the next round needs a live connection.
    page->Reconnected();
    EXPECT_EQ(5000u, page->WorkTimerPeriod());
    RunRound(*page);
    EXPECT_EQ(L"", state::Shared().StatusText.Get()) << "a good reading clears the status line";
    EXPECT_EQ(L"50", page->ReadingTextOf(0));
    EXPECT_EQ(L"60", page->ReadingTextOf(1));
    EXPECT_EQ(1, main.lost.load());
}

TEST_F(SensorPageTest, OneReadingPerSensorPerRoundAndRepaintsOnlyWhileVisible)
{
    Script(kTwoSensors);
    auto page = Open<CTempPage>(L"Temperature Sensors");
    const int before = CallsOf(L"GetValue");
    for (int i = 0; i < 3; ++i) RunRound(*page);
    // Three rounds of two sensors make 6 calls.
    EXPECT_EQ(before + 6, CallsOf(L"GetValue"));
    EXPECT_EQ(0, main.repaints.load()) << "a hidden page asks for no repaint";
    page->Show(true);
    for (int i = 0; i < 3; ++i) RunRound(*page);
    // One repaint per round, not one per sensor, which would give 6.
    EXPECT_EQ(3, main.repaints.load());
    EXPECT_EQ(before + 12, CallsOf(L"GetValue"));
}

} // namespace
