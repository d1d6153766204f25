// The POWER page and the Wake-on-LAN dialog (its MAC texts are tested with the
// rules, tests/rules/): the neighbour table's failure texts and the program's
// name, then the page against a simulated remote machine (power
// requests under the firmware lock, a lost connection, the liveness check,
// no page in a local login) and the dialog's window (its look, tab order,
// focus moves and the local machine). Nothing here sends a wake packet; that
// is tried inside a network namespace by wake_dialog_capture.sh.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/vellqorvdlg.h"
#include "console_fixture.h"
#include "main_stand_in.h"
#include "message_box_catcher.h"
#include "pump_until.h"
#include "pages/powerpage.h"
#include "pages/wakedialog.h"
#include "pages/wakeonlan.h"
#include "probe_page.h"
#include "skin/surface.h"
#include "ui/layeredsurface.h"
#include "ui/messages.h"
#include "ui/wait.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);

// The executable's own path goes through wol::ApplicationName, so the name handed to
// MessageBoxCatcher follows whatever the test program is called.
std::wstring ThisProgramName()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return wol::ApplicationName(path);
}

// ---------------------------------------------------------------------------
// The rules.

TEST(WakeOnLanRules, TableFailuresAndTheApplicationName)
{
    EXPECT_STREQ(L"This function is not supported on the operating system in use on the local system.",
                 wol::TableFailureText(50));
    EXPECT_STREQ(L"unable to write to memory.", wol::TableFailureText(87));
    // A code without a text of its own gives a null pointer, not an empty string, so a caller has
    // to test the result before using it.
    EXPECT_EQ(nullptr, wol::TableFailureText(5));
    EXPECT_EQ(L"VellQorv", wol::ApplicationName(L"C:\\Program Files\\Qorv\\VellQorv.exe"));
    // Only the last extension is removed, so the dot in "my.console" stays, and the dot in the
    // folder name "a.b" has no effect.
    EXPECT_EQ(L"my.console", wol::ApplicationName(L"D:\\a.b\\my.console.exe"));
}

// ---------------------------------------------------------------------------
// The page.

bool IsTextBlue(uint32_t p)
{
    // The pixel is read as 0xAARRGGBB. The label colour 0xFF009FB9 has alpha FF, red 00, green 9F
    // and blue B9 and passes all four tests; the slack in each limit also admits some of the
    // blended pixels at the edges of smoothed letters.
    return (p >> 24) > 0x80 && ((p >> 16) & 0xFF) < 0x40 && ((p >> 8) & 0xFF) > 0x70 && (p & 0xFF) > 0x90;
}

class PowerPageTest : public BoardConsoleTest {
protected:
    // Parent window of the page under test; its lost counter shows how many lost-connection
    // reports have arrived.
    MainStandIn main;

    void SetUp() override
    {
        BoardConsoleTest::SetUp();
        Session().Access().SetRemote(true);
        ASSERT_EQ(0, Session().Connect(L"10.0.0.5", L"admin", L"s3cret"));
    }
    void TearDown() override
    {
        state::Shared().StatusText.Clear();
        Session().Access().SetRemote(false);
        BoardConsoleTest::TearDown();
    }

    std::unique_ptr<CPowerPage> Open(UINT livenessMs = CPowerPage::kLivenessPeriodMs)
    {
        auto page = MakePage<CPowerPage>(Session(), livenessMs);
        page->SetTitle(L"POWER");
        EXPECT_TRUE(page->CreatePage(main.hwnd));
        return page;
    }
    void Press(CMyButton& button) { ::SendMessageW(button.GetHwnd(), BM_CLICK, 0, 0); }
    std::wstring Machine() { return board->Read(L"machine 10.0.0.5"); }
    int CallsOf(const wchar_t* call)
    {
        std::wistringstream lines(Calls());
        std::wstring line;
        int n = 0;
        while (std::getline(lines, line)) n += line == call;
        return n;
    }
};

TEST_F(PowerPageTest, OfferedOnlyInARemoteLoginWithThreeButtonsAndTheirLabels)
{
    auto page = Open();
    EXPECT_EQ(0, page->PageProbe(8));
    Session().Access().SetRemote(false);
    EXPECT_EQ(1, page->PageProbe(8));
    Session().Access().SetRemote(true);

    const struct {
        CMyButton& button;
        UINT id;
        LONG left;
    } buttons[] = {{page->PowerOnButton(), CPowerPage::kPowerOnId, 20},
                   {page->PowerOffButton(), CPowerPage::kPowerOffId, 190},
                   {page->RebootButton(), CPowerPage::kRebootId, 360}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.id);
        EXPECT_EQ(b.id, b.button.Id());
        EXPECT_EQ(b.left, b.button.Rect().left);
        EXPECT_EQ(130, b.button.Rect().top);
        EXPECT_GT(b.button.Rect().right, b.button.Rect().left) << "sized from its image";
        EXPECT_EQ(L"", b.button.Caption());
    }
    EXPECT_EQ(CPowerPage::kLivenessPeriodMs, page->WorkTimerPeriod()) << "three minutes";

    page->Show(true);
    ui::LayeredSurface surface(567, 500);
    {
        Gdiplus::Graphics g(surface.Bitmap());
        g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        skin::SurfaceScope current(&g);
        ::SendMessageW(page->GetHwnd(), ui::WM_REPAINT, 0, 0);
    }
    EXPECT_TRUE(surface.SavePng((std::wstring(QORV_SHOTS_DIR) + L"/power_page.png").c_str()));
    // Each label in 0xFF009FB9 right of its point, and none left of "Power On".
    const RECT labels[] = {{69, 186, 160, 210}, {241, 186, 340, 210}, {419, 186, 490, 210}};
    for (const RECT& r : labels) {
        SCOPED_TRACE(r.left);
        int blue = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) blue += IsTextBlue(surface.Pixel(x, y));
        EXPECT_GT(blue, 40);
    }
    int stray = 0;
    for (int y = 186; y < 210; ++y)
        for (int x = 40; x < 66; ++x) stray += IsTextBlue(surface.Pixel(x, y));
    EXPECT_EQ(0, stray);
}

TEST_F(PowerPageTest, PowerOffTwiceSendsTwoShutdownsOneAfterTheOtherUnderTheFirmwareLock)
{
    auto page = Open();
    // The 300 ms delay holds each shutdown open at the machine long enough for an overlap with the
    // other to be seen.
    Script(L"reset\ndelay ExecMethod:shutdown 300");

    // While someone else holds the firmware lock, a press waits for it.
    HANDLE lock = ::OpenEventW(EVENT_ALL_ACCESS, FALSE, L"oUL_CIBGI");
    ASSERT_NE(nullptr, lock);
    // A successful wait takes the lock, and the SetEvent below gives it back. Until then the power
    // workers cannot get past their own wait.
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(lock, 5000));
    // The lock is held during both presses, so a wait in the click handler would block this
    // thread; the time limit shows that the waiting is done by the workers.
    const ULONGLONG pressed = ::GetTickCount64();
    Press(page->PowerOffButton());
    Press(page->PowerOffButton());
    EXPECT_LT(::GetTickCount64() - pressed, 200u) << "a press waits for nothing";
    // The pause gives both workers time to send something wrongly before the counters are read.
    ui::PumpFor(300);
    EXPECT_EQ(L"shutdowns=0 reboots=0 up", Machine()) << "no request without the lock";
    ::SetEvent(lock);
    ::CloseHandle(lock);

    long most = 0;
    EXPECT_TRUE(PumpUntil([&] {
        // The highest number of unanswered requests is sampled on each turn of the pump. Two
        // shutdowns sent side by side would raise it to 2.
        most = std::max(most, Count(L"waiting"));
        return page->PowerRequestsDone() == 2;
    }));
    EXPECT_EQ(L"shutdowns=2 reboots=0 up", Machine());
    EXPECT_EQ(2, CallsOf(L"shutdown@10.0.0.5"));
    EXPECT_EQ(1, most) << "the second request waits until the first is answered";
    // Both shutdowns went through the delay, so the maximum of 1 above does not come from calls
    // that were answered at once.
    EXPECT_EQ(2, Count(L"delayed"));
    EXPECT_EQ(0, main.lost.load());
}

// A double-click reaches the button as press, release, double-click, release;
// the button reports a click and then a double-click. Only the click acts: a
// second shutdown or restart would hit the remote machine again unasked.
TEST_F(PowerPageTest, ADoubleClickSendsOneRequest)
{
    const struct {
        const char* name;
        // A pointer to the accessor lets one loop run both buttons, each on a page opened for its
        // own round.
        CMyButton& (CPowerPage::*button)();
        const wchar_t* machine;
        const wchar_t* calls;
    } cases[] = {
        {"Power Off", &CPowerPage::PowerOffButton, L"shutdowns=1 reboots=0 up", L"shutdown@10.0.0.5\n"},
        {"Reboot", &CPowerPage::RebootButton, L"shutdowns=0 reboots=1 up", L"Reboot@10.0.0.5\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new page per round starts with no tasks and no finished requests, which the exact
        // counts below depend on.
        auto page = Open();
        Script(L"reset");
        // Every request started waits for the lock, so the workers can be counted.
        HANDLE lock = ::OpenEventW(EVENT_ALL_ACCESS, FALSE, L"oUL_CIBGI");
        ASSERT_NE(nullptr, lock);
        ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(lock, 5000));
        HWND button = ((*page).*c.button)().GetHwnd();
        const LPARAM inside = MAKELPARAM(5, 5);
        ::SendMessageW(button, WM_LBUTTONDOWN, MK_LBUTTON, inside);
        ::SendMessageW(button, WM_LBUTTONUP, 0, inside);
        ::SendMessageW(button, WM_LBUTTONDBLCLK, MK_LBUTTON, inside);
        ::SendMessageW(button, WM_LBUTTONUP, 0, inside);
        // Read while the lock is still held, so no worker can have finished and a second one would
        // still be counted.
        const size_t started = page->TaskCount();
        ::SetEvent(lock);
        ::CloseHandle(lock);
        EXPECT_EQ(1u, started) << "one power worker";
        // Waiting for the number started, not for 1, lets an unwanted second request finish too,
        // so that it would show up in the machine state and the call list.
        ASSERT_TRUE(PumpUntil([&] { return page->PowerRequestsDone() == started; }));
        EXPECT_EQ(c.machine, Machine());
        EXPECT_EQ(c.calls, Calls());
        EXPECT_EQ(0, main.lost.load());
    }
}

TEST_F(PowerPageTest, PowerOffThenRebootRunInTheOrderTheyObtainTheLock)
{
    auto page = Open();
    Script(L"reset");
    HANDLE lock = ::OpenEventW(EVENT_ALL_ACCESS, FALSE, L"oUL_CIBGI");
    ASSERT_NE(nullptr, lock);
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(lock, 5000));
    Press(page->PowerOffButton());
    // The shutdown worker waits for the lock before the restart one exists.
    ASSERT_TRUE(PumpUntil([&] { return page->TaskCount() == 1; }));
    // TaskCount shows that the worker exists, not that it has reached the lock. The pause gives it
    // time to get there before the restart worker is started.
    ui::PumpFor(100);
    Press(page->RebootButton());
    ui::PumpFor(100);
    ::SetEvent(lock);
    ::CloseHandle(lock);
    ASSERT_TRUE(PumpUntil([&] { return page->PowerRequestsDone() == 2; }));
    // Calls() lists the methods in the order they arrived, so this comparison checks the sequence,
    // and the next one just the totals.
    EXPECT_EQ(L"shutdown@10.0.0.5\nReboot@10.0.0.5\n", Calls());
    EXPECT_EQ(L"shutdowns=1 reboots=1 up", Machine());
}

TEST_F(PowerPageTest, RebootOnALostConnectionSendsNothingAndReportsTheLossOnce)
{
    auto page = Open();
    // A firmware call meets a vanished server: the connection is marked lost.
    Script(L"fault ExecMethod:GetValue 0x800706BA once");
    WMIACCESS::ValuePack pack = {};
    ASSERT_EQ(17, Session().Access().GetValue(16, pack));
    ASSERT_FALSE(Session().Access().IsConnected());
    Script(L"reset");
    const long traffic = Count(L"traffic");

    Press(page->RebootButton());
    ASSERT_TRUE(PumpUntil([&] { return page->PowerRequestsDone() == 1; }));
    EXPECT_EQ(1, main.lost.load());
    EXPECT_EQ(L"shutdowns=0 reboots=0 up", Machine());
    EXPECT_EQ(L"", Calls());
    EXPECT_EQ(traffic, Count(L"traffic")) << "nothing reaches the network";
    EXPECT_EQ(CPowerPage::kLivenessPeriodMs, page->WorkTimerPeriod()) << "the liveness timer keeps running";
}

TEST_F(PowerPageTest, TheLivenessCheckReportsAMachineThatStopsAnswering)
{
    auto page = Open(100);
    EXPECT_EQ(100u, page->WorkTimerPeriod());
    // The check takes no firmware lock: it runs while someone else holds it.
    HANDLE lock = ::OpenEventW(EVENT_ALL_ACCESS, FALSE, L"oUL_CIBGI");
    ASSERT_NE(nullptr, lock);
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(lock, 5000));
    const bool checked = PumpUntil([&] { return page->LivenessChecksDone() >= 3; });
    ::SetEvent(lock);
    ::CloseHandle(lock);
    ASSERT_TRUE(checked);
    EXPECT_EQ(0, main.lost.load()) << "a machine that answers is not reported";
    EXPECT_EQ(L"", Calls()) << "the check is a query, not a method";

    Script(L"machine 10.0.0.5 down");
    const unsigned before = page->LivenessChecksDone();
    // A check counts itself once its report has been delivered.
    ASSERT_TRUE(PumpUntil([&] { return main.lost.load() >= 1 && page->LivenessChecksDone() > before; }));
    EXPECT_GT(page->LivenessChecksDone(), before);
    EXPECT_TRUE(Session().Access().IsConnected()) << "the check itself leaves the connected flag alone";

    // Once the connection is marked lost, the checks report it without
    // asking, and the main window hears of the loss once.
    Script(L"machine 10.0.0.5 up");
    Session().LetLossReportGo(); // as the main window does with a report taken while connected
    Session().Access().MarkConnectionLost();
    const long traffic = Count(L"traffic");
    const int lost = main.lost.load();
    const unsigned checks = page->LivenessChecksDone();
    ASSERT_TRUE(PumpUntil([&] { return page->LivenessChecksDone() >= checks + 3; }));
    EXPECT_EQ(lost + 1, main.lost.load());
    EXPECT_EQ(L"Server is OFF Line", state::Shared().StatusText.Get());
    EXPECT_EQ(traffic, Count(L"traffic"));
}

TEST_F(PowerPageTest, ClosingThePageJoinsItsWorkers)
{
    auto page = Open(50);
    Script(L"delay ExecMethod:Reboot 500\ndelay ExecQuery 200");
    Press(page->RebootButton());
    // The page is closed only when a request is already waiting at the machine; closing it earlier
    // could miss the case being tested.
    ASSERT_TRUE(PumpUntil([&] { return Count(L"waiting") >= 1; }));
    page.reset(); // joins the running request and any liveness check
    // Nothing is pumped between the reset and this line, so a count of 0 means that destroying the
    // page itself waited for the workers.
    EXPECT_EQ(0, Count(L"waiting"));
    // The restart was completed, not abandoned, although the page was closed while it was running.
    EXPECT_EQ(L"shutdowns=0 reboots=1 up", Machine());
}

// In the real main window: the power page exists in remote logins only, and
// only then does its liveness check run.
TEST_F(PowerPageTest, ALocalLoginOffersNoPowerPageAndRunsNoLivenessCheck)
{
    for (bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote" : "local");
        Session().Access().SetRemote(remote);
        ASSERT_EQ(0, Session().Connect(remote ? L"10.0.0.5" : L"Local(127.0.0.1)", remote ? L"admin" : L"",
                                   remote ? L"s3cret" : L""));
        auto dlg = std::make_unique<CVellQorvDlg>(Session(), false);
        for (int i = 0; i < 10; ++i)
            if (i != 8) dlg->ReplacePage(i, MakePage<ProbePage>(Session(), i, 1));
        dlg->ReplacePage(8, MakePage<CPowerPage>(Session(), 50));
        ASSERT_TRUE(dlg->Create(nullptr));
        ::SendMessageW(dlg->GetHwnd(), ui::WM_LOGIN_COMPLETE, 0, 0);
        auto* page = static_cast<CPowerPage*>(dlg->Page(8));
        ui::PumpFor(400);
        EXPECT_EQ(remote, (dlg->OfferedMask() >> 8) & 1);
        EXPECT_EQ(remote, page->GetHwnd() != nullptr);
        if (remote)
            EXPECT_GE(page->LivenessChecksDone(), 3u);
        else
            EXPECT_EQ(0u, page->LivenessChecksDone());
        ::SendMessageW(dlg->GetHwnd(), WM_CLOSE, 0, 0);
        dlg.reset();
        Session().Access().Exit();
    }
}

// ---------------------------------------------------------------------------
// The dialog's window (no packet is sent here).

HWND FindWakeDialog()
{
    // The window callback is a lambda without captures, as EnumWindows takes a plain function
    // pointer, so the result travels through the LPARAM.
    struct Search {
        HWND found = nullptr;
    } search;
    ::EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
            DWORD pid = 0;
            ::GetWindowThreadProcessId(hwnd, &pid);
            wchar_t cls[16] = {};
            ::GetClassNameW(hwnd, cls, 16);
            // "#32770" is the system's class for dialogs and is shared by message boxes. The
            // process check leaves out other programs, and the presence of the first MAC field
            // tells the wake dialog from a message box.
            if (pid == ::GetCurrentProcessId() && ::IsWindowVisible(hwnd) && std::wstring(cls) == L"#32770" &&
                ::GetDlgItem(hwnd, CPowerOn::kFirstFieldId)) {
                reinterpret_cast<Search*>(param)->found = hwnd;
                // FALSE ends the enumeration at the first match.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring TextOf(HWND hwnd)
{
    // Room for 15 characters, while a MAC field holds two; longer text would be cut.
    wchar_t text[16] = {};
    ::GetWindowTextW(hwnd, text, 16);
    return text;
}

TEST_F(PowerPageTest, PowerOnForTheLocalMachineSaysSoAndLeavesTheFieldsEmpty)
{
    auto page = Open();
    state::Shared().storedHost.Set(L"127.0.0.1");
    MessageBoxCatcher catcher(ThisProgramName());
    std::vector<std::wstring> seen;
    std::atomic<bool> closed{false};
    std::thread operatorThread([&] {
        HWND dialog = nullptr;
        for (int i = 0; i < 500 && !dialog; ++i) {
            ::Sleep(20);
            if (!catcher.Texts().empty()) dialog = FindWakeDialog();
        }
        if (!dialog) return;
        for (UINT id = CPowerOn::kFirstFieldId; id < CPowerOn::kFirstFieldId + 6; ++id)
            seen.push_back(TextOf(::GetDlgItem(dialog, id)));
        ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        closed = true;
    });
    Press(page->PowerOnButton()); // modal: returns when the dialog has closed
    operatorThread.join();
    ASSERT_TRUE(closed.load()) << "the dialog did not open";
    EXPECT_EQ(std::vector<std::wstring>(6, L""), seen);
    ASSERT_EQ(1u, catcher.Texts().size());
    EXPECT_EQ(wol::kLocalHostText, catcher.Texts()[0]);
    EXPECT_EQ(nullptr, FindWakeDialog());
}

class WakeDialogTest : public ::testing::Test {
protected:
    // Declared before the dialog because members are built in this order and destroyed in reverse:
    // the catcher is in place before the dialog can show its note and outlives it.
    MessageBoxCatcher catcher{ThisProgramName()};
    CPowerOn dialog{L"127.0.0.1"};

    void SetUp() override
    {
        ASSERT_TRUE(dialog.Create(nullptr));
        ::ShowWindow(dialog.GetHwnd(), SW_SHOW);
        ASSERT_TRUE(PumpUntil([&] { return catcher.Texts().size() == 1; }));
    }
    HWND Item(int id) { return ::GetDlgItem(dialog.GetHwnd(), id); }
    void Type(HWND field, const wchar_t* text)
    {
        // Each character goes to the given field even if the focus has moved on meanwhile, so a
        // third character tests that field's limit and does not land in the next one.
        for (const wchar_t* c = text; *c; ++c) ::SendMessageW(field, WM_CHAR, *c, 1);
    }
};

TEST_F(WakeDialogTest, LightBlueRoundCornersNoCaptionAndDraggedByItsSurface)
{
    HWND hwnd = dialog.GetHwnd();
    EXPECT_EQ(0, ::GetWindowLongW(hwnd, GWL_STYLE) & WS_CAPTION);
    RECT r;
    ::GetWindowRect(hwnd, &r);
    // GetWindowRgn copies into a region that must already exist; it returns ERROR if the window
    // has no shape of its own.
    HRGN shape = ::CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(ERROR, ::GetWindowRgn(hwnd, shape));
    EXPECT_FALSE(::PtInRegion(shape, 1, 1)) << "the corner is cut";
    // Same row as the point above but 20 pixels in, so the cut is limited to the corner and does
    // not take the whole top edge.
    EXPECT_TRUE(::PtInRegion(shape, 20, 1));
    EXPECT_TRUE(::PtInRegion(shape, (r.right - r.left) / 2, (r.bottom - r.top) / 2));
    ::DeleteObject(shape);

    for (UINT message : {WM_CTLCOLORDLG, WM_CTLCOLOREDIT, WM_CTLCOLORSTATIC, WM_CTLCOLORBTN}) {
        SCOPED_TRACE(message);
        HDC dc = ::GetDC(hwnd);
        // The reply to a WM_CTLCOLOR message is the background brush; the handler also sets the
        // text mode on the device context passed in, which is checked next.
        const auto brush = reinterpret_cast<HBRUSH>(
            ::SendMessageW(hwnd, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(Item(IDC_MAC_1))));
        EXPECT_EQ(TRANSPARENT, ::GetBkMode(dc));
        ::ReleaseDC(hwnd, dc);
        LOGBRUSH lb = {};
        ASSERT_NE(0, ::GetObjectW(brush, sizeof(lb), &lb));
        EXPECT_EQ(RGB(173, 216, 230), lb.lbColor);
    }
    // WM_NCHITTEST takes screen coordinates, so the window rectangle is used as it is. The answer
    // HTCAPTION makes Windows drag the window from this point as if it had a title bar.
    const LPARAM centre = MAKELPARAM((r.left + r.right) / 2, r.top + 5);
    EXPECT_EQ(HTCAPTION, ::SendMessageW(hwnd, WM_NCHITTEST, 0, centre));
}

TEST_F(WakeDialogTest, TabOrderAndTheFocusMovesOnAfterTwoCharacters)
{
    HWND hwnd = dialog.GetHwnd();
    // "Power On", "Cancel", then the six fields, and round again.
    const int order[] = {IDC_POWER_ON, IDCANCEL, IDC_MAC_1, IDC_MAC_2, IDC_MAC_3, IDC_MAC_4, IDC_MAC_5, IDC_MAC_6,
                         IDC_POWER_ON};
    // Neighbouring entries are compared, so the loop stops one short of the end; the repeated
    // IDC_POWER_ON closes the circle.
    for (size_t i = 0; i + 1 < sizeof(order) / sizeof(order[0]); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(Item(order[i + 1]), ::GetNextDlgTabItem(hwnd, Item(order[i]), FALSE));
    }
    EXPECT_EQ(Item(IDC_POWER_ON), ::GetFocus()) << "the first control in tab order";

    ::SetWindowTextW(Item(IDC_MAC_2), L"cd");
    ::SetFocus(Item(IDC_MAC_1));
    Type(Item(IDC_MAC_1), L"a");
    EXPECT_EQ(Item(IDC_MAC_1), ::GetFocus()) << "one character stays";
    Type(Item(IDC_MAC_1), L"b");
    EXPECT_EQ(Item(IDC_MAC_2), ::GetFocus());
    DWORD start = 0, end = 0;
    ::SendMessageW(Item(IDC_MAC_2), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // The selection from 0 to 2 covers the whole "cd", so the next character typed replaces the
    // old text.
    EXPECT_EQ(0u, start);
    EXPECT_EQ(2u, end) << "its text selected";
    EXPECT_EQ(L"ab", dialog.Fields()[0]);

    // A third character does not fit; after the sixth field comes "Power On".
    ::SetFocus(Item(IDC_MAC_6));
    Type(Item(IDC_MAC_6), L"5e7");
    EXPECT_EQ(L"5e", TextOf(Item(IDC_MAC_6)));
    // The third character is refused, yet the focus has already moved on after the second.
    EXPECT_EQ(Item(IDC_POWER_ON), ::GetFocus());
    EXPECT_EQ(1u, catcher.Texts().size()) << "only the local-machine note";
}

TEST_F(WakeDialogTest, CancelCloses)
{
    ::SendMessageW(Item(IDCANCEL), BM_CLICK, 0, 0);
    // The click is sent, not posted, so the window is already gone here without any pumping.
    EXPECT_EQ(nullptr, dialog.GetHwnd());
    EXPECT_EQ(0u, dialog.PacketsSent());
}

} // namespace
