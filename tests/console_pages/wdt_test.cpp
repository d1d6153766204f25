// The watchdog page against a simulated board (its counts and setting texts
// are tested with the rules, tests/rules/): what each SetWDT call sends, arm and disarm with their
// captions and inputs, the reload timer, the probe's maximum, Set.ini, lost
// connections and their re-arm, calls that overlap, and closing mid-call.

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "main_stand_in.h"
#include "page_drawing.h"
#include "rules/wdt.h"
#include "pages/wdtpage.h"
#include "settings/profile.h"
#include "skin/surface.h"
#include "ui/layeredsurface.h"
#include "ui/messages.h"
#include "ui/wait.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);

// Takes each wide character by itself, which keeps ASCII text intact. The results go into trace
// and failure messages and are not compared with anything.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// ---------------------------------------------------------------------------
// The page against a simulated board.

std::wstring Arm(int count, int unit)
{
    // This is the row the board records for both directions: a stop is the same call with count 0
    // and unit 0, so the tests write it as Arm(0, 0). Unit 0 is seconds and unit 1 is minutes.
    return L"SetWDT Pack.ID=0 Pack.Value1=" + std::to_wstring(count) + L" Pack.Value2=" + std::to_wstring(unit);
}

// A reload differs from an arm by Pack.ID 1. Its count is the unclamped one: with a maximum of 100
// and 300 typed, the arm sends 100 and the reload sends 300.
std::wstring Reload(int count, int unit)
{
    return L"SetWDT Pack.ID=1 Pack.Value1=" + std::to_wstring(count) + L" Pack.Value2=" + std::to_wstring(unit);
}

// Reads the pixel with alpha in the top byte, then red, green and blue. It wants a mostly opaque
// pixel with little red and strong green and blue: 0xFF0080C0 passes, while black fails on green
// and white fails on red.
bool IsTextBlue(uint32_t p)
{
    return (p >> 24) > 0x80 && ((p >> 16) & 0xFF) < 0x40 && ((p >> 8) & 0xFF) > 0x70 && (p & 0xFF) > 0x90;
}


// The snapshot covers the threads of the whole system whatever process id is passed, so the owner
// has to be compared for each entry. If the snapshot fails the set is empty.
std::set<DWORD> ThreadsOfThisProcess()
{
    std::set<DWORD> ids;
    HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snap == INVALID_HANDLE_VALUE) return ids;
    THREADENTRY32 t = {};
    // Thread32First fails unless dwSize holds the size of the structure, and the loop would then
    // not run at all.
    t.dwSize = sizeof(t);
    for (BOOL more = ::Thread32First(snap, &t); more; more = ::Thread32Next(snap, &t))
        if (t.th32OwnerProcessID == ::GetCurrentProcessId()) ids.insert(t.th32ThreadID);
    ::CloseHandle(snap);
    return ids;
}

class WdtPageTest : public BoardConsoleTest {
protected:
    // The page's parent window. As a fixture member it outlives the pages, which are locals of the
    // test bodies, so a page that closes still has a parent to notify.
    MainStandIn main;

    void SetUp() override
    {
        BoardConsoleTest::SetUp();
        state::Shared().WdtStartText.Clear();
        Session().Access().SetRemote(false);
        ASSERT_EQ(0, Session().Connect(L"Local(127.0.0.1)", L"", L""));
        Script(L"reset");
    }
    void TearDown() override
    {
        state::Shared().StatusText.Clear();
        state::Shared().WdtStartText.Clear();
        BoardConsoleTest::TearDown();
    }

    std::unique_ptr<CWdtPage> Open()
    {
        auto page = MakePage<CWdtPage>(Session());
        page->UseEventLog(CEventLog(folder, [] {
            SYSTEMTIME t = {};
            t.wYear = 2026;
            t.wMonth = 12;
            t.wDay = 14;
            t.wHour = 10;
            return t;
        }));
        page->SetTitle(L"Watch Dog Timer(WDT)");
        EXPECT_TRUE(page->CreatePage(main.hwnd));
        return page;
    }

    // The SetWDT lines of the board's record, in order.
    std::vector<std::wstring> WdtCalls()
    {
        std::wistringstream lines(Calls());
        std::vector<std::wstring> calls;
        std::wstring line;
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test. A call that a fault stops before it reaches the board leaves no SetWDT
        // row, and the tests rely on that to tell attempts from calls that arrived.
        while (std::getline(lines, line))
            if (line.rfind(L"SetWDT", 0) == 0) calls.push_back(line);
        return calls;
    }

    // Messages are pumped between the tries rather than slept through, because the page's window
    // belongs to this thread and would otherwise handle nothing while the test waits. The
    // condition is tried before the clock, so one that already holds returns true without any
    // pumping.
    bool WaitUntil(const std::function<bool()>& done, DWORD ms = 10000)
    {
        const ULONGLONG deadline = ::GetTickCount64() + ms;
        while (!done()) {
            if (::GetTickCount64() > deadline) return false;
            ui::PumpFor(5);
        }
        return true;
    }

    // A count typed by the operator: the field's text, then its change notice.
    void Type(CWdtPage& page, const wchar_t* text)
    {
        page.CountEdit().SetText(text);
        ::SendMessageW(page.GetHwnd(), ui::WM_EDIT_CHANGED, CWdtPage::kCountEditId, 0);
    }

    // The button pressed; the start/stop worker's last act is its repaint request.
    void PressAndWait(CWdtPage& page)
    {
        // The count is read before the press: a fast worker could ask for its repaint before a
        // later reading, and the wait would then run to its limit. The assertion leaves only this
        // helper, so the test goes on and its own checks still run.
        const int before = main.repaints;
        Press(page);
        ASSERT_TRUE(WaitUntil([&] { return main.repaints > before; })) << "the start/stop worker did not end";
    }
    // Returns as soon as the page has handled the command, with the start or stop still going on
    // in its worker. The tests of overlapping calls and of closing mid-call need that moment; the
    // others use PressAndWait.
    void Press(CWdtPage& page)
    {
        ::SendMessageW(page.GetHwnd(), WM_COMMAND, MAKEWPARAM(CWdtPage::kStartStopId, BN_CLICKED),
                       reinterpret_cast<LPARAM>(page.StartStopButton().GetHwnd()));
    }

    void Click(CMyCheckBox& box) { ::SendMessageW(box.GetHwnd(), BM_CLICK, 0, 0); }

    void SignalWork(Cpage& page) { ASSERT_TRUE(SignalPageWork(page)); }

    // One reload, as a tick of timer 100 starts it.
    void RunRound(Cpage& page)
    {
        // The counter is read before the signal for the same reason as in PressAndWait. The round
        // is signalled directly, so it runs whether or not Reload Timer is checked, and a test can
        // ask for exactly one reload.
        const unsigned before = page.RoundsDone();
        SignalWork(page);
        ASSERT_TRUE(WaitUntil([&] { return page.RoundsDone() != before; })) << "the round did not end";
    }

    bool Enabled(HWND hwnd) { return ::IsWindowEnabled(hwnd) != FALSE; }
    // The unit boxes and the count field, which only a stopped watchdog lets change.
    bool InputsEnabled(CWdtPage& page)
    {
        // A mixed state returns false, which alone would satisfy a test that expects disabled
        // inputs. The check below therefore reports it as a failure of its own.
        const bool s = Enabled(page.BySecondBox().GetHwnd());
        const bool m = Enabled(page.ByMinuteBox().GetHwnd());
        const bool e = Enabled(page.CountEdit().GetHwnd());
        EXPECT_TRUE(s == m && m == e) << "the three inputs change together";
        return s && m && e;
    }

    std::unique_ptr<ui::LayeredSurface> Render(Cpage& page, const wchar_t* name)
    {
        return RenderPage(page, name);
    }
};

TEST_F(WdtPageTest, StartReloadAndStopSendExactlyTheirRowsAndMoveTheControls)
{
    auto page = Open();
    EXPECT_EQ(L"Start", page->StartStopButton().Caption());
    EXPECT_EQ(1, page->BySecondBox().GetCheck());
    EXPECT_EQ(0, page->ByMinuteBox().GetCheck());
    EXPECT_EQ(L"WDT is Stopped", page->Status());
    EXPECT_TRUE(InputsEnabled(*page));

    Type(*page, L"30");
    PressAndWait(*page);
    EXPECT_EQ(std::vector<std::wstring>{Arm(30, 0)}, WdtCalls());
    EXPECT_EQ(L"armed count=30 unit=0 reloads=0", board->Read(L"wdt"));
    EXPECT_TRUE(page->Running());
    EXPECT_EQ(L"Stop", page->StartStopButton().Caption());
    EXPECT_EQ(L"WDT is Running", page->Status());
    EXPECT_EQ(L"WTD Start Work AT 10:00:00 Mon,Dec 14,2026", state::Shared().WdtStartText.Get());
    EXPECT_FALSE(InputsEnabled(*page));
    EXPECT_TRUE(Enabled(page->ReloadBox().GetHwnd())) << "Reload Timer stays enabled";
    EXPECT_TRUE(Enabled(page->StartStopButton().GetHwnd())) << "and so does the button";
    EXPECT_EQ(0u, page->WorkTimerPeriod()) << "no reload timer while Reload Timer is unchecked";

    RunRound(*page);
    RunRound(*page);
    EXPECT_EQ((std::vector<std::wstring>{Arm(30, 0), Reload(30, 0), Reload(30, 0)}), WdtCalls());
    EXPECT_EQ(L"armed count=30 unit=0 reloads=2", board->Read(L"wdt"));
    EXPECT_EQ(0, main.lost.load());

    PressAndWait(*page);
    EXPECT_EQ((std::vector<std::wstring>{Arm(30, 0), Reload(30, 0), Reload(30, 0), Arm(0, 0)}), WdtCalls());
    EXPECT_EQ(L"disarmed count=0 unit=0 reloads=2", board->Read(L"wdt"));
    EXPECT_FALSE(page->Running());
    EXPECT_EQ(L"Start", page->StartStopButton().Caption());
    EXPECT_EQ(L"WDT is Stopped", page->Status());
    EXPECT_TRUE(InputsEnabled(*page));
    EXPECT_EQ(L"", state::Shared().StatusText.Get());
}

TEST_F(WdtPageTest, TypedCountsAreClampedForTheArmAndTimeTheReloads)
{
    auto page = Open();
    Click(page->ReloadBox());
    ASSERT_EQ(1, page->ReloadBox().GetCheck());
    const struct {
        const wchar_t* typed;
        bool minutes;
        int sent;       // Value1 of the arm call
        int reloaded;   // Value1 of a reload
        UINT periodMs;  // 0: the page stays stopped
    } cases[] = {
        {L"300", false, 255, 300, 30000},
        {L"30", true, 30, 30, 3000},
        {L"30", false, 30, 30, 3000},
        {L"0", true, 0, 0, 0},
        {L"", false, 0, 0, 0},
        {L"-1", false, 255, 255, 25500},
        {L"99999999999", true, 255, 255, 25500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.typed) + (c.minutes ? " minutes" : " seconds"));
        Script(L"reset");
        state::Shared().WdtStartText.Clear();
        Click(c.minutes ? page->ByMinuteBox() : page->BySecondBox());
        Type(*page, c.typed);
        PressAndWait(*page);
        const int unit = c.minutes ? 1 : 0;
        EXPECT_EQ(std::vector<std::wstring>{Arm(c.sent, unit)}, WdtCalls());
        if (c.periodMs == 0) {
            // The call has disarmed the watchdog, nothing else changes.
            EXPECT_FALSE(page->Running());
            EXPECT_EQ(L"Start", page->StartStopButton().Caption());
            EXPECT_TRUE(InputsEnabled(*page));
            EXPECT_EQ(0u, page->WorkTimerPeriod());
            EXPECT_EQ(L"", state::Shared().WdtStartText.Get());
            continue;
        }
        EXPECT_TRUE(page->Running());
        EXPECT_EQ(c.periodMs, page->WorkTimerPeriod());
        // Unchecking stops the reloads at once; checking again restarts them.
        Click(page->ReloadBox());
        EXPECT_EQ(0u, page->WorkTimerPeriod());
        Click(page->ReloadBox());
        EXPECT_EQ(c.periodMs, page->WorkTimerPeriod());
        Click(page->ReloadBox());
        RunRound(*page);
        EXPECT_EQ((std::vector<std::wstring>{Arm(c.sent, unit), Reload(c.reloaded, unit)}), WdtCalls());
        PressAndWait(*page);
        EXPECT_FALSE(page->Running());
        Click(page->ReloadBox());
    }
}

TEST_F(WdtPageTest, UnitBoxesActAsRadioChoices)
{
    auto page = Open();
    const int repaints = main.repaints;
    Click(page->BySecondBox());
    EXPECT_EQ(1, page->BySecondBox().GetCheck()) << "pressing the checked choice keeps it checked";
    EXPECT_EQ(0, page->ByMinuteBox().GetCheck());
    Click(page->ByMinuteBox());
    EXPECT_EQ(0, page->BySecondBox().GetCheck());
    EXPECT_EQ(1, page->ByMinuteBox().GetCheck());
    Click(page->ByMinuteBox());
    EXPECT_EQ(1, page->ByMinuteBox().GetCheck());
    // At least three more and not exactly three, since the page may ask for other repaints while
    // it handles a click.
    EXPECT_GE(main.repaints.load(), repaints + 3) << "each click asks for a repaint";
}

TEST_F(WdtPageTest, TheProbeReadsTheMaximumWithoutAWindow)
{
    const struct {
        const wchar_t* script;
        int answer;
        int32_t maximum;
        bool reached = true; // the call got to the firmware
    } cases[] = {
        {L"wdt -1", -1, 255},
        {L"wdt 0", 0, 255},
        {L"wdt 100", 0, 100},
        {L"wdt -7", 0, 255},
        {L"fault ExecMethod:SetWDT 0x80041001 once", 0, 255, false}, // a failed call keeps the maximum
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Narrow(c.script));
        Script(L"reset\nwdt 255");
        Script(c.script);
        auto page = MakePage<CWdtPage>(Session());
        EXPECT_EQ(c.answer, page->PageProbe(3));
        EXPECT_EQ(c.maximum, page->Maximum());
        EXPECT_EQ(L"WDT(0~" + std::to_wstring(c.maximum) + L")", page->Label());
        const std::vector<std::wstring> probe{L"SetWDT Pack.ID=2 Pack.Value1=0 Pack.Value2=0"};
        EXPECT_EQ(c.reached ? probe : std::vector<std::wstring>{}, WdtCalls());
    }
}

TEST_F(WdtPageTest, TheProbedMaximumClampsTheCount)
{
    Script(L"wdt 100");
    auto page = Open();
    ASSERT_EQ(0, page->PageProbe(3));
    // Drops the probe's own row with Pack.ID 2, so that only the arm and the reload are compared.
    // The page keeps the maximum of 100 it has just read.
    Script(L"reset");
    Type(*page, L"300");
    PressAndWait(*page);
    RunRound(*page);
    EXPECT_EQ((std::vector<std::wstring>{Arm(100, 0), Reload(300, 0)}), WdtCalls());
}

TEST_F(WdtPageTest, AConnectionLostInAReloadStopsTheTimerAndReconnectedArmsAgain)
{
    auto page = Open();
    Click(page->ReloadBox());
    Click(page->ByMinuteBox());
    Type(*page, L"30");
    PressAndWait(*page);
    ASSERT_TRUE(page->Running());
    ASSERT_EQ(3000u, page->WorkTimerPeriod());

    // As the temperature page sees it: the server goes away under a call.
    Script(L"fault ExecMethod:SetWDT 0x800706BA once");
    const int repaints = main.repaints;
    RunRound(*page);
    EXPECT_EQ(wdt::Failure::Reload, page->Failure());
    EXPECT_EQ(L"Reload WTD Fail.", page->Status());
    EXPECT_EQ(L"Server is OFF Line", state::Shared().StatusText.Get());
    EXPECT_EQ(0u, page->WorkTimerPeriod()) << "timer 100 stopped";
    EXPECT_EQ(1, main.lost.load()) << "the main window hears of the loss";
    EXPECT_GT(main.repaints.load(), repaints);
    EXPECT_TRUE(page->Running()) << "still running, so that the reconnect arms it again";
    EXPECT_EQ(L"Stop", page->StartStopButton().Caption());
    EXPECT_EQ(std::vector<std::wstring>{Arm(30, 1)}, WdtCalls()) << "the failed reload never reached the board";

    ASSERT_EQ(0, Session().Connect(L"", L"", L""));
    const int before = main.repaints;
    page->Reconnected();
    ASSERT_TRUE(WaitUntil([&] { return main.repaints > before; }));
    EXPECT_EQ((std::vector<std::wstring>{Arm(30, 1), Arm(30, 1)}), WdtCalls()) << "armed again, count and unit";
    EXPECT_EQ(wdt::Failure::None, page->Failure());
    EXPECT_EQ(L"WDT is Running", page->Status());
    EXPECT_TRUE(page->Running());
    EXPECT_EQ(3000u, page->WorkTimerPeriod()) << "reloading again";
    EXPECT_EQ(1, main.lost.load());
}

TEST_F(WdtPageTest, AReArmCutShortByTheNextLossIsTriedAgainAtTheNextReconnect)
{
    auto page = Open();
    Click(page->ReloadBox());
    Type(*page, L"30");
    PressAndWait(*page);
    ASSERT_TRUE(page->Running());
    Script(L"fault ExecMethod:SetWDT 0x800706BA once");
    RunRound(*page);
    ASSERT_EQ(1, main.lost.load());

    // The connection comes back and goes again under the re-arm: the board's
    // watchdog still counts, and nothing reloads it.
    ASSERT_EQ(0, Session().Connect(L"", L"", L""));
    Script(L"fault ExecMethod:SetWDT 0x800706BE once");
    page->Reconnected();
    ASSERT_TRUE(WaitUntil([&] { return main.lost.load() == 2; }));
    EXPECT_EQ(L"Start WTD Fail.", page->Status());
    EXPECT_FALSE(page->Running());

    ASSERT_EQ(0, Session().Connect(L"", L"", L""));
    const int before = main.repaints;
    page->Reconnected();
    ASSERT_TRUE(WaitUntil([&] { return main.repaints > before && page->Running(); }));
    EXPECT_EQ((std::vector<std::wstring>{Arm(30, 0), Arm(30, 0)}), WdtCalls()) << "armed again at the second reconnect";
    EXPECT_EQ(3000u, page->WorkTimerPeriod()) << "reloading again";

    // Once an arm got through, a reconnect of a page the operator stopped arms nothing.
    PressAndWait(*page);
    ASSERT_FALSE(page->Running());
    page->Reconnected();
    ui::PumpFor(100);
    EXPECT_EQ(3u, WdtCalls().size()) << "two arms and the stop";
}

// The operator stops the watchdog while the connection is gone. The reconnect
// carries out that stop; arming the watchdog again would undo the operator's
// request. A reload lost before the stop had left a re-arm pending: the later
// request wins. A disarm cut short by the next loss is tried at the next
// reconnect, as a re-arm is.
TEST_F(WdtPageTest, AStopThatFailedIsCarriedOutAtTheReconnect)
{
    auto page = Open();
    Click(page->ReloadBox());
    Type(*page, L"30");
    PressAndWait(*page);
    ASSERT_TRUE(page->Running());
    Script(L"fault ExecMethod:SetWDT 0x800706BA once");
    RunRound(*page);
    ASSERT_EQ(1, main.lost.load());

    // Not connected (8): the stop sends nothing and fails; the main window
    // has heard of this loss already.
    PressAndWait(*page);
    EXPECT_EQ(L"Stop WTD Fail.", page->Status());
    EXPECT_TRUE(page->Running());
    EXPECT_EQ(1, main.lost.load());

    // Back, and gone again under the disarm.
    ASSERT_EQ(0, Session().Connect(L"", L"", L""));
    Script(L"fault ExecMethod:SetWDT 0x800706BE once");
    const int repaints = main.repaints;
    page->Reconnected();
    // The worker's last act is its repaint request.
    ASSERT_TRUE(WaitUntil([&] { return main.repaints > repaints; })) << "the reconnect's worker did not end";
    EXPECT_EQ(2, main.lost.load());
    EXPECT_EQ(L"Stop WTD Fail.", page->Status());
    EXPECT_EQ(L"Stop", page->StartStopButton().Caption());
    EXPECT_EQ(L"armed count=30 unit=0 reloads=0", board->Read(L"wdt"));

    ASSERT_EQ(0, Session().Connect(L"", L"", L""));
    const int before = main.repaints;
    page->Reconnected();
    ASSERT_TRUE(WaitUntil([&] { return main.repaints > before; })) << "the reconnect's worker did not end";
    EXPECT_EQ(L"disarmed count=0 unit=0 reloads=0", board->Read(L"wdt"));
    EXPECT_FALSE(page->Running());
    EXPECT_EQ((std::vector<std::wstring>{Arm(30, 0), Arm(0, 0)}), WdtCalls());
    EXPECT_EQ(L"WDT is Stopped", page->Status());
    EXPECT_EQ(L"Start", page->StartStopButton().Caption());
    EXPECT_TRUE(InputsEnabled(*page));
    EXPECT_EQ(0u, page->WorkTimerPeriod()) << "no reloads";
    EXPECT_EQ(2, main.lost.load());

    // Done: a further reconnect sends nothing.
    page->Reconnected();
    ui::PumpFor(100);
    EXPECT_EQ(2u, WdtCalls().size());
}

TEST_F(WdtPageTest, FailedArmAndDisarmShowTheirTextUntilACallGetsThrough)
{
    auto page = Open();
    Type(*page, L"30");
    Script(L"fault ExecMethod:SetWDT 0x800706BE once");
    PressAndWait(*page);
    EXPECT_EQ(L"Start WTD Fail.", page->Status());
    EXPECT_FALSE(page->Running());
    EXPECT_EQ(L"Start", page->StartStopButton().Caption());
    EXPECT_TRUE(InputsEnabled(*page));
    EXPECT_EQ(L"Server is OFF Line", state::Shared().StatusText.Get());
    EXPECT_EQ(1, main.lost.load());
    EXPECT_EQ(L"", state::Shared().WdtStartText.Get());

    // Not running: a reconnect arms nothing.
    ASSERT_EQ(0, Session().Connect(L"", L"", L""));
    page->Reconnected();
    ui::PumpFor(100);
    EXPECT_TRUE(WdtCalls().empty());

    // A start that gets through clears the stale failure.
    PressAndWait(*page);
    EXPECT_TRUE(page->Running());
    EXPECT_EQ(L"WDT is Running", page->Status());

    Script(L"fault ExecMethod:SetWDT 0x800706BA once");
    PressAndWait(*page);
    EXPECT_EQ(L"Stop WTD Fail.", page->Status());
    EXPECT_TRUE(page->Running());
    EXPECT_EQ(L"Stop", page->StartStopButton().Caption());
    EXPECT_FALSE(InputsEnabled(*page));
    EXPECT_EQ(2, main.lost.load());

    // Not connected (8) counts as a failure too, and sends nothing; the main
    // window has heard of this loss already.
    PressAndWait(*page);
    EXPECT_EQ(L"Stop WTD Fail.", page->Status());
    EXPECT_EQ(2, main.lost.load());

    ASSERT_EQ(0, Session().Connect(L"", L"", L""));
    PressAndWait(*page);
    EXPECT_FALSE(page->Running());
    EXPECT_EQ(L"WDT is Stopped", page->Status());
    EXPECT_EQ((std::vector<std::wstring>{Arm(30, 0), Arm(0, 0)}), WdtCalls());
}

TEST_F(WdtPageTest, SettingsSaveAndALoadThatRunsArms)
{
    auto page = Open();
    const wchar_t* ini = settings::Paths().settingsPath;
    page->SaveSettings();
    EXPECT_EQ(L"0 1 0 0", profile::ReadText(ini, L"WDT", L"Value")) << "an empty field saves 0";

    profile::WriteEntry(ini, L"WDT", L"Value", L"30 0 1 1");
    const int before = main.repaints;
    page->LoadSettings();
    EXPECT_EQ(L"30", page->CountEdit().GetText());
    EXPECT_EQ(0, page->BySecondBox().GetCheck());
    EXPECT_EQ(1, page->ByMinuteBox().GetCheck());
    EXPECT_EQ(1, page->ReloadBox().GetCheck());
    ASSERT_TRUE(WaitUntil([&] { return page->Running(); }));
    ASSERT_TRUE(WaitUntil([&] { return main.repaints > before + 1; }));
    EXPECT_EQ(std::vector<std::wstring>{Arm(30, 1)}, WdtCalls()) << "30 minutes";
    EXPECT_EQ(3000u, page->WorkTimerPeriod()) << "reloaded every 3 s";
    page->SaveSettings();
    EXPECT_EQ(L"30 0 1 1", profile::ReadText(ini, L"WDT", L"Value"));

    // Loading a running state again leaves the running watchdog alone.
    page->LoadSettings();
    ui::PumpFor(200);
    EXPECT_TRUE(page->Running());
    EXPECT_EQ(std::vector<std::wstring>{Arm(30, 1)}, WdtCalls());
}

TEST_F(WdtPageTest, AMissingOrMalformedValueChangesNothing)
{
    auto page = Open();
    Type(*page, L"45");
    const wchar_t* ini = settings::Paths().settingsPath;
    const wchar_t* values[] = {L"", L"abc", L"30 0 1", L"30 x 1 1", L"99999999999 0 1 1", L"1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9"};
    for (const wchar_t* value : values) {
        SCOPED_TRACE(Narrow(value));
        profile::WriteEntry(ini, L"WDT", L"Value", value);
        page->LoadSettings();
        ui::PumpFor(50);
        const bool extraTokens = value[0] == L'1';
        if (extraTokens) {
            // The first four tokens are read: count 1, seconds, reload on, running.
            ASSERT_TRUE(WaitUntil([&] { return page->Running(); }));
            EXPECT_EQ(std::vector<std::wstring>{Arm(1, 0)}, WdtCalls());
            continue;
        }
        EXPECT_EQ(L"45", page->CountEdit().GetText());
        EXPECT_EQ(1, page->BySecondBox().GetCheck());
        EXPECT_EQ(0, page->ReloadBox().GetCheck());
        EXPECT_FALSE(page->Running());
        EXPECT_TRUE(WdtCalls().empty());
    }
}

TEST_F(WdtPageTest, ADelayedArmWhileReloadsRunSendsEachCallsOwnValues)
{
    auto page = Open();
    Click(page->ByMinuteBox());
    Type(*page, L"30");
    // Every SetWDT waits before its in-parameters are made, so the arm is
    // still to build its package while the reload builds its own.
    Script(L"delay GetMethod:SetWDT 400");
    const int before = main.repaints;
    Press(*page);
    // The reload is started only once the arm is known to be waiting. Without this the two calls
    // might run one after the other and the test would show nothing about their overlap.
    ASSERT_TRUE(WaitUntil([&] { return Count(L"waiting") == 1; }));
    RunRound(*page); // the reload overlaps the arm
    ASSERT_TRUE(WaitUntil([&] { return main.repaints > before && page->Running(); }));
    RunRound(*page); // after the arm
    Script(L"delay clear");

    std::vector<std::wstring> calls = WdtCalls();
    // Ends the test before calls[0] to calls[2] are read when a row is missing.
    ASSERT_EQ(3u, calls.size());
    // Either call may arrive first, so both orders pass. What must not appear is a mixture, such
    // as an arm with unit 0 or a reload with unit 1 at this stage, which two calls sharing one
    // package could produce.
    const std::vector<std::wstring> firstTwo{calls[0], calls[1]};
    // A reload sends the unit of the last arm that got through: none yet, then minutes.
    EXPECT_TRUE(firstTwo == (std::vector<std::wstring>{Arm(30, 1), Reload(30, 0)}) ||
                firstTwo == (std::vector<std::wstring>{Reload(30, 0), Arm(30, 1)}))
        << Narrow(Calls());
    EXPECT_EQ(Reload(30, 1), calls[2]);
    EXPECT_EQ(L"armed count=30 unit=1 reloads=2", board->Read(L"wdt"));
}

TEST_F(WdtPageTest, ADelayedReloadWhileAStopRunsSendsEachCallsOwnValues)
{
    auto page = Open();
    Click(page->ByMinuteBox());
    Type(*page, L"30");
    PressAndWait(*page);
    ASSERT_TRUE(page->Running());
    // Drops the row of the start and delays only what follows, so that the record holds just the
    // reload and the stop.
    Script(L"reset\ndelay GetMethod:SetWDT 400");
    // RunRound cannot be used here, as it would wait for the reload to end before the stop is
    // pressed. Its steps are spelled out instead, with the press in between.
    const unsigned rounds = page->RoundsDone();
    SignalWork(*page);
    ASSERT_TRUE(WaitUntil([&] { return Count(L"waiting") == 1; }));
    PressAndWait(*page); // the stop overlaps the reload
    ASSERT_TRUE(WaitUntil([&] { return page->RoundsDone() != rounds; }));
    Script(L"delay clear");

    const std::vector<std::wstring> calls = WdtCalls();
    EXPECT_TRUE(calls == (std::vector<std::wstring>{Reload(30, 1), Arm(0, 0)}) ||
                calls == (std::vector<std::wstring>{Arm(0, 0), Reload(30, 1)}))
        << Narrow(Calls());
    EXPECT_FALSE(page->Running());
    EXPECT_EQ(L"Start", page->StartStopButton().Caption());
}

TEST_F(WdtPageTest, ClosingThePageWhileAStartWaitsLeavesNoThread)
{
    auto page = Open();
    Type(*page, L"30");
    Script(L"delay GetMethod:SetWDT 1500");
    // Taken after the page is open and before the press, so that the difference below holds the
    // threads begun by the start and not those the page already had.
    const std::set<DWORD> before = ThreadsOfThisProcess();
    Press(*page);
    ASSERT_TRUE(WaitUntil([&] { return Count(L"waiting") == 1; }));
    // The caption has a third state while the call is under way, between "Start" and "Stop".
    EXPECT_EQ(L"Starting", page->StartStopButton().Caption());
    std::set<DWORD> started;
    for (DWORD id : ThreadsOfThisProcess())
        if (!before.count(id)) started.insert(id);
    EXPECT_FALSE(started.empty()) << "the start worker runs";

    // Destroying the page has to wait for the worker, since the worker still uses it. The checks
    // that follow pump nothing: the call must have reached the board, and the threads must be
    // gone, by the time this returns.
    page.reset();
    EXPECT_EQ(0, Count(L"waiting")) << "the page waited for its worker's call";
    EXPECT_EQ(std::vector<std::wstring>{Arm(30, 0)}, WdtCalls());
    for (DWORD id : ThreadsOfThisProcess()) EXPECT_EQ(0u, started.count(id)) << "thread " << id << " still runs";
    Script(L"delay clear");
}

TEST_F(WdtPageTest, DrawsTheLabelAndTheStatus)
{
    Script(L"wdt 100");
    auto page = Open();
    ASSERT_EQ(0, page->PageProbe(3));
    page->Show(true);
    // Text boxes on the main window's surface.
    const RECT label{64, 190, 184, 212};
    const RECT status{364, 186, 534, 208};
    auto stopped = Render(*page, L"wdt_stopped");
    // More than 40 matching pixels are taken as drawn text. The check shows that something in the
    // text colour is there, not what it says.
    EXPECT_GT(CountIn(*stopped, label, IsTextBlue), 40) << "WDT(0~100)";
    EXPECT_GT(CountIn(*stopped, status, IsTextBlue), 40) << "WDT is Stopped";

    Type(*page, L"30");
    PressAndWait(*page);
    auto running = Render(*page, L"wdt_running");
    // Both statuses are drawn in the same blue and could have a similar number of blue pixels, so
    // the two pictures are compared pixel by pixel within the status box.
    int changed = 0;
    for (int y = status.top; y < status.bottom; ++y)
        for (int x = status.left; x < status.right; ++x) changed += stopped->Pixel(x, y) != running->Pixel(x, y);
    EXPECT_GT(changed, 40) << "WDT is Running";
    // The label does not depend on the running state, so its count of blue pixels must stay
    // exactly the same between the two pictures.
    EXPECT_EQ(CountIn(*stopped, label, IsTextBlue), CountIn(*running, label, IsTextBlue));
}

} // namespace
