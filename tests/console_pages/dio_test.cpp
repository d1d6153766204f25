// The DIO page against a simulated board (its rules, the DIO words, are
// tested with the rules, tests/rules/): the 50 ms poll under the
// firmware lock, repaints only on a change, clicks and loads reaching the
// board, failed writes, a lost connection, and the lamps as drawn.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "main_stand_in.h"
#include "page_drawing.h"
#include "pump_until.h"
#include "rules/dio.h"
#include "pages/diopage.h"
#include "settings/profile.h"
#include "skin/surface.h"
#include "ui/layeredsurface.h"
#include "ui/consolewindows.h"
#include "ui/messages.h"
#include "ui/wait.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);

// ---------------------------------------------------------------------------
// The page against a simulated board.

bool IsLampGreen(uint32_t p)
{
    const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return (p >> 24) > 0x80 && g > 0x90 && g > r + 0x40 && g > b + 0x20;
}

bool IsTextBlue(uint32_t p)
{
    return (p >> 24) > 0x80 && ((p >> 16) & 0xFF) < 0x40 && ((p >> 8) & 0xFF) > 0x70 && (p & 0xFF) > 0x90;
}


std::wstring SetDioCall(uint32_t inData)
{
    return L"SetDIO InData=" + std::to_wstring(static_cast<int32_t>(inData));
}

class DioPageTest : public BoardConsoleTest {
protected:
    MainStandIn main;

    void SetUp() override
    {
        BoardConsoleTest::SetUp();
        Session().Access().SetRemote(false);
        ASSERT_EQ(0, Session().Connect(L"Local(127.0.0.1)", L"", L""));
        Script(L"dio 8 8 in=0x4 out=0x5\nreset");
    }
    void TearDown() override
    {
        state::Shared().StatusText.Clear();
        BoardConsoleTest::TearDown();
    }

    // Probed and created as the main window does it.
    std::unique_ptr<CDioPage> Open()
    {
        auto page = MakePage<CDioPage>(Session());
        EXPECT_EQ(0, page->PageProbe(4));
        EXPECT_TRUE(page->CreatePage(main.hwnd));
        return page;
    }
    // Timer 100 only ticks while this thread pumps; tests that count calls
    // stop it and run the rounds themselves.
    static void StopPolling(CDioPage& page)
    {
        ::KillTimer(page.GetHwnd(), Cpage::kWorkTimer);
        // A tick already taken still runs its round.
        ui::PumpFor(100);
    }

    static void SignalWork(Cpage& page) { ASSERT_TRUE(SignalPageWork(page)); }
    static bool WaitRounds(Cpage& page, unsigned before, DWORD ms = 10000)
    {
        const ULONGLONG deadline = ::GetTickCount64() + ms;
        while (page.RoundsDone() == before && ::GetTickCount64() < deadline) ui::PumpFor(5);
        return page.RoundsDone() != before;
    }
    // One round of the worker, as a tick of timer 100 starts it.
    void RunRound(Cpage& page)
    {
        const unsigned before = page.RoundsDone();
        SignalWork(page);
        ASSERT_TRUE(WaitRounds(page, before)) << "the round did not end";
    }

    std::vector<std::wstring> DioCalls()
    {
        std::wistringstream lines(Calls());
        std::vector<std::wstring> calls;
        std::wstring line;
        while (std::getline(lines, line))
            if (line.rfind(L"SetDIO", 0) == 0) calls.push_back(line);
        return calls;
    }

    static void Click(CMyCheckBox& box) { ::SendMessageW(box.GetHwnd(), BM_CLICK, 0, 0); }

    std::unique_ptr<ui::LayeredSurface> Render(CDioPage& page, const wchar_t* name)
    {
        return RenderPage(page, name);
    }
};

TEST_F(DioPageTest, ProbeOffersThePageAndTheCountsMakeTheBoxes)
{
    const struct {
        const wchar_t* script;
        int offered;
        int inputs, outputs;
    } cases[] = {
        {L"dio 8 8", 0, 8, 8},
        {L"dio 20 8", 0, 20, 4},
        {L"dio 0 3", 0, 0, 3},
        {L"dio 30 8", 0, 24, 0},
        {L"dio 127 127 in=0x1ffffff out=0x1ffffff", 0, 24, 0},
        {L"dio none", -1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.script, c.script + std::wcslen(c.script)));
        Script(c.script);
        auto page = MakePage<CDioPage>(Session());
        ASSERT_EQ(c.offered, page->PageProbe(4));
        if (c.offered != 0) continue;
        ASSERT_TRUE(page->CreatePage(main.hwnd));
        EXPECT_EQ(c.inputs, page->Counts().inputs);
        EXPECT_EQ(c.outputs, page->Counts().outputs);
        EXPECT_EQ(CDioPage::kPollPeriodMs, page->WorkTimerPeriod());
        const int boxes = c.inputs + c.outputs;
        for (int k = 0; k < dio::kPinSlots; ++k) {
            SCOPED_TRACE(k);
            CMyCheckBox& box = page->PinBox(k);
            if (k >= boxes) {
                EXPECT_EQ(nullptr, box.GetHwnd());
                continue;
            }
            ASSERT_NE(nullptr, box.GetHwnd());
            EXPECT_EQ(CDioPage::kFirstPinId + k, static_cast<UINT>(::GetDlgCtrlID(box.GetHwnd())));
            const bool input = k < c.inputs;
            EXPECT_EQ(input, box.IsRadio());
            const dio::PinPlace place = input ? dio::PlaceOf(dio::Row::Inputs, k, c.inputs, 22, 22)
                                              : dio::PlaceOf(dio::Row::Outputs, k - c.inputs, c.outputs, 22, 22);
            EXPECT_EQ(place.box.x, box.Rect().left);
            EXPECT_EQ(place.box.y, box.Rect().top);
            EXPECT_EQ(22, box.Rect().right - box.Rect().left);
        }
    }
}

TEST_F(DioPageTest, TheBoardSeesExactlyTheReadsClicksAndLoadInOrder)
{
    auto page = Open();
    StopPolling(*page);
    const uint32_t start = page->PinState();
    EXPECT_EQ(0x10000504u, start) << "(Value2 << 8) | Value1";
    EXPECT_EQ(1, page->InputBox(2).GetCheck());
    EXPECT_EQ(1, page->OutputBox(0).GetCheck());
    EXPECT_EQ(0, page->OutputBox(1).GetCheck());
    EXPECT_EQ(1, page->OutputBox(2).GetCheck());

    // Output pin 2 on: the box toggles itself, the write carries the outputs.
    const int repaints = main.repaints;
    Click(page->OutputBox(1));
    EXPECT_EQ(1, page->OutputBox(1).GetCheck());
    EXPECT_EQ(start | 0x200u, page->PinState());
    EXPECT_EQ(L"in=4 out=7", board->Read(L"dio"));
    EXPECT_GT(main.repaints.load(), repaints);
    EXPECT_EQ(0u, main.lastRepaintWParam.load()) << "a click's repaint is the plain one";

    // An input box keeps its state; the write repeats the outputs as they are.
    Click(page->InputBox(0));
    EXPECT_EQ(0, page->InputBox(0).GetCheck());
    EXPECT_EQ(start | 0x200u, page->PinState());

    // A load sets the output boxes and writes, the state word stays.
    profile::WriteEntry(settings::Paths().settingsPath, L"DIO", L"Value", L"100003");
    page->LoadSettings();
    EXPECT_EQ(1, page->OutputBox(0).GetCheck());
    EXPECT_EQ(1, page->OutputBox(1).GetCheck());
    EXPECT_EQ(0, page->OutputBox(2).GetCheck());
    EXPECT_EQ(start | 0x200u, page->PinState()) << "the next reading brings the pins back";
    EXPECT_EQ(L"in=4 out=3", board->Read(L"dio"));
    RunRound(*page);
    EXPECT_EQ(0x10000304u, page->PinState());

    const std::vector<std::wstring> expected = {
        SetDioCall(0),                                      // the probe
        SetDioCall(0),                                      // the first reading
        SetDioCall(((start | 0x200u) >> 8) | 0x01000000u),  // output 2 on
        SetDioCall(0x01100007u),                            // the input click: unchanged
        SetDioCall(0x01100003u),                            // the load
        SetDioCall(0),                                      // the round
    };
    EXPECT_EQ(expected, DioCalls());
}

TEST_F(DioPageTest, AChangedPinIsDrawnWithinTwoPollsAndOnlyAChangeAsksForARepaint)
{
    auto page = Open();
    page->Show(true);
    // The first visible round shows the state; from then on the timer's polls
    // find nothing new.
    ASSERT_TRUE(PumpUntil([&] { return main.repaints > 0; }));
    EXPECT_EQ(CDioPage::kPinsChanged, main.lastRepaintWParam.load());
    const int repaints = main.repaints;
    const unsigned rounds = page->RoundsDone();
    ui::PumpFor(400);
    EXPECT_GE(page->RoundsDone(), rounds + 2) << "the 50 ms poll runs";
    EXPECT_EQ(repaints, main.repaints.load()) << "no change, no repaint";

    // Input pin 1 and output pin 2 go high on the board.
    Script(L"dio 8 8 in=0x5 out=0x7");
    const unsigned before = page->RoundsDone();
    ASSERT_TRUE(PumpUntil([&] { return page->InputBox(0).GetCheck() == 1; }));
    EXPECT_LE(page->RoundsDone(), before + 2) << "seen by the first or second poll";
    ASSERT_TRUE(PumpUntil([&] { return main.repaints > repaints; }));
    EXPECT_EQ(CDioPage::kPinsChanged, main.lastRepaintWParam.load());
    EXPECT_EQ(1, page->OutputBox(1).GetCheck());
    ui::PumpFor(200);
    EXPECT_EQ(repaints + 1, main.repaints.load()) << "one request per change";

    // A hidden page follows the pins without asking for repaints.
    page->Show(false);
    StopPolling(*page);
    Script(L"dio 8 8 in=0x0 out=0x0");
    RunRound(*page);
    EXPECT_EQ(0, page->InputBox(0).GetCheck());
    EXPECT_EQ(repaints + 1, main.repaints.load());
}

TEST_F(DioPageTest, AFailedWriteLeavesTheStateAndTheNextPollRestoresTheBox)
{
    auto page = Open();
    StopPolling(*page);
    const uint32_t start = page->PinState();
    Script(L"fault ExecMethod:SetDIO 0x80004005 once");
    Click(page->OutputBox(1));
    EXPECT_EQ(1, page->OutputBox(1).GetCheck()) << "the box has changed itself";
    EXPECT_EQ(start, page->PinState());
    EXPECT_EQ(L"in=4 out=5", board->Read(L"dio"));
    EXPECT_EQ(0, main.lost.load()) << "a failed write is no lost connection";

    RunRound(*page);
    EXPECT_EQ(0, page->OutputBox(1).GetCheck()) << "the pin's real level";
    EXPECT_EQ(start, page->PinState());
}

// A load sets the output boxes itself; when its write does not reach the pins,
// the polls that follow put every box back to its pin, so that a click then
// switches from the level the lamp shows.
TEST_F(DioPageTest, ALoadWhoseWriteFailsIsCorrectedByTheNextPolls)
{
    const struct {
        const char* name;
        const wchar_t* fault; // nullptr: the connection is marked lost instead
    } cases[] = {
        {"refused", L"fault ExecMethod:SetDIO 0x80004005 once"},
        {"not connected", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Script(L"dio 8 8 in=0x4 out=0x5\nreset");
        auto page = Open();
        StopPolling(*page);
        const uint32_t start = page->PinState();
        // Outputs 1 and 2 high, 3 low: the pins have 1 and 3 high.
        profile::WriteEntry(settings::Paths().settingsPath, L"DIO", L"Value", L"100003");
        if (c.fault)
            Script(c.fault);
        else
            Session().Access().MarkConnectionLost();
        page->LoadSettings();
        EXPECT_EQ(1, page->OutputBox(1).GetCheck()) << "the loaded level, for now";
        EXPECT_EQ(L"in=4 out=5", board->Read(L"dio")) << "the write did not reach the pins";
        if (!c.fault) {
            ASSERT_EQ(0, Session().Connect(L"", L"", L""));
        }

        RunRound(*page);
        RunRound(*page);
        EXPECT_EQ(start, page->PinState());
        for (int k = 0; k < 16; ++k)
            EXPECT_EQ(static_cast<int>((start >> k) & 1u), page->PinBox(k).GetCheck()) << "box " << k;

        // Output 2 is low on the board and on its lamp: the click switches it on.
        Click(page->OutputBox(1));
        EXPECT_EQ(SetDioCall(((start | 0x200u) >> 8) | 0x01000000u), DioCalls().back());
        EXPECT_EQ(L"in=4 out=7", board->Read(L"dio"));
        EXPECT_EQ(1, page->OutputBox(1).GetCheck());
    }
}

TEST_F(DioPageTest, ALostConnectionIsReportedOnceAndPollingResumesOnReconnect)
{
    auto page = Open();
    ASSERT_EQ(CDioPage::kPollPeriodMs, page->WorkTimerPeriod());
    const uint32_t start = page->PinState();
    Script(L"fault ExecMethod:SetDIO 0x800706BA once");
    ASSERT_TRUE(PumpUntil([&] { return main.lost > 0; }));
    ui::PumpFor(300);
    EXPECT_EQ(1, main.lost.load()) << "one report of the loss";
    EXPECT_EQ(0u, page->WorkTimerPeriod()) << "timer 100 stopped";
    EXPECT_EQ(L"Server is OFF Line", state::Shared().StatusText.Get());
    EXPECT_EQ(start, page->PinState()) << "the pins keep their last reading";
    EXPECT_EQ(1, page->InputBox(2).GetCheck());

    Script(L"dio 8 8 in=0x1 out=0x0");
    ASSERT_EQ(0, Session().Connect(L"", L"", L""));
    page->Reconnected();
    EXPECT_EQ(CDioPage::kPollPeriodMs, page->WorkTimerPeriod());
    ASSERT_TRUE(PumpUntil([&] { return page->InputBox(0).GetCheck() == 1; }));
    EXPECT_EQ(L"", state::Shared().StatusText.Get()) << "a good reading clears the status line";
    EXPECT_EQ(0, page->InputBox(2).GetCheck());

    // A second loss after the reconnect is reported again.
    Script(L"fault ExecMethod:SetDIO 0x800706BA once");
    ASSERT_TRUE(PumpUntil([&] { return main.lost > 1; }));
    ui::PumpFor(200);
    EXPECT_EQ(2, main.lost.load());
}

TEST_F(DioPageTest, APollWaitsForTheFirmwareLock)
{
    auto page = Open();
    StopPolling(*page);
    HANDLE lock = ::OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, L"oUL_CIBGI");
    ASSERT_NE(nullptr, lock);
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(lock, 5000)) << "the lock is free between calls";
    const size_t calls = DioCalls().size();
    const unsigned before = page->RoundsDone();
    SignalWork(*page);
    ui::PumpFor(300);
    EXPECT_EQ(calls, DioCalls().size()) << "no call while another holds the lock";
    EXPECT_EQ(before, page->RoundsDone());

    ::SetEvent(lock);
    EXPECT_TRUE(WaitRounds(*page, before));
    EXPECT_EQ(calls + 1, DioCalls().size());
    // The round gave the lock back.
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(lock, 5000));
    ::SetEvent(lock);
    ::CloseHandle(lock);
}

TEST_F(DioPageTest, SettingsSaveTheOutputsAndBadValuesWriteNothingHarmful)
{
    auto page = Open();
    StopPolling(*page);
    const wchar_t* ini = settings::Paths().settingsPath;
    page->SaveSettings();
    EXPECT_EQ(L"100005", profile::ReadText(ini, L"DIO", L"Value")) << "outputs 1 and 3, bit 3 of the 8 inputs";

    const struct {
        const wchar_t* value; // nullptr: no key at all
        bool writes;
        uint32_t inData;
        uint32_t outputs; // the output boxes afterwards
    } cases[] = {
        {nullptr, false, 0, 0x5},
        {L"", false, 0, 0x5},
        {L"ff00000000", false, 0, 0x5},   // beyond 32 bits
        {L"3", true, 0x01000003, 0x3},
        {L"12zz", true, 0x01000012, 0x12},
        {L"zz", true, 0x01000000, 0x0},   // nothing parses: 0, as the file asks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? std::string(c.value, c.value + std::wcslen(c.value)) : "missing");
        ::WritePrivateProfileStringW(L"DIO", nullptr, nullptr, ini);
        if (c.value) profile::WriteEntry(ini, L"DIO", L"Value", c.value);
        for (int j = 0; j < 8; ++j) page->OutputBox(j).SetCheck((0x5 >> j) & 1);
        const std::vector<std::wstring> before = DioCalls();
        page->LoadSettings();
        const std::vector<std::wstring> after = DioCalls();
        ASSERT_EQ(before.size() + (c.writes ? 1 : 0), after.size());
        if (c.writes) {
            EXPECT_EQ(SetDioCall(c.inData), after.back());
        }
        for (int j = 0; j < 8; ++j) EXPECT_EQ(static_cast<int>((c.outputs >> j) & 1), page->OutputBox(j).GetCheck()) << j;
    }

    // A value longer than the reader's 259 characters.
    profile::WriteEntry(ini, L"DIO", L"Value", std::wstring(300, L'1'));
    const size_t calls = DioCalls().size();
    page->LoadSettings();
    EXPECT_EQ(calls, DioCalls().size());
}

TEST_F(DioPageTest, HighPinsLightLamp178)
{
    Script(L"dio 8 8 in=0x4 out=0x2");
    auto page = Open();
    StopPolling(*page);
    page->SetTitle(L"DIO");
    page->Show(true);
    auto s = Render(*page, L"dio_8_8");
    const auto lamp = [](dio::Row row, int k, int pins) {
        const dio::PinPlace p = dio::PlaceOf(row, k, pins, 22, 22);
        return RECT{p.lampX, p.lampY, p.lampX + 19, p.lampY + 19};
    };
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const int inGreen = CountIn(*s, lamp(dio::Row::Inputs, k, 8), IsLampGreen);
        const int outGreen = CountIn(*s, lamp(dio::Row::Outputs, k, 8), IsLampGreen);
        // Input pin 3 and output pin 2 are high: lamp 178; the others 177.
        if (k == 2) {
            EXPECT_GT(inGreen, 20);
        } else {
            EXPECT_EQ(0, inGreen);
        }
        if (k == 1) {
            EXPECT_GT(outGreen, 20);
        } else {
            EXPECT_EQ(0, outGreen);
        }
        const dio::PinPlace p = dio::PlaceOf(dio::Row::Inputs, k, 8, 22, 22);
        EXPECT_GT(CountIn(*s, RECT{p.number.x, p.number.y, p.number.x + p.number.width, p.number.y + 22}, IsTextBlue),
                  10)
            << "the pin number";
    }
    EXPECT_GT(CountIn(*s, RECT{85, 102, 180, 125}, IsTextBlue), 50) << "\"Input Pin\"";
    EXPECT_GT(CountIn(*s, RECT{85, 266, 190, 289}, IsTextBlue), 50) << "\"Output Pin\"";

    // A change of pins changes the lamps on the next drawing.
    Script(L"dio 8 8 in=0x0 out=0x2");
    RunRound(*page);
    auto after = Render(*page, L"dio_8_8_changed");
    EXPECT_EQ(0, CountIn(*after, lamp(dio::Row::Inputs, 2, 8), IsLampGreen));
    EXPECT_GT(CountIn(*after, lamp(dio::Row::Outputs, 1, 8), IsLampGreen), 20);
}

// The page draws its boxes itself rather than asking each window; the picture
// must be the one the page base's way of asking every visible child gives.
TEST_F(DioPageTest, DrawingTheBoxesDirectlyGivesThePictureOfAskingEachBox)
{
    Script(L"dio 8 8 in=0x5 out=0x82");
    auto page = Open();
    StopPolling(*page);
    page->Show(true);
    auto direct = Render(*page, L"dio_direct");
    ui::LayeredSurface asked(567, 500);
    {
        Gdiplus::Graphics g(asked.Bitmap());
        g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        skin::SurfaceScope current(&g);
        page->PaintPage();
        ui::RepaintVisibleChildren(page->GetHwnd());
    }
    long differ = 0, drawn = 0;
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 567; ++x) {
            differ += direct->Pixel(x, y) != asked.Pixel(x, y);
            drawn += asked.Pixel(x, y) != 0;
        }
    EXPECT_EQ(0, differ);
    EXPECT_GT(drawn, 10000) << "the page drew next to nothing";
    // A hidden box is left out both ways.
    ::ShowWindow(page->OutputBox(1).GetHwnd(), SW_HIDE);
    auto withoutBox = Render(*page, L"dio_direct_hidden_box");
    long changed = 0;
    for (int y = 0; y < 500; ++y)
        for (int x = 0; x < 567; ++x) changed += withoutBox->Pixel(x, y) != direct->Pixel(x, y);
    EXPECT_GT(changed, 50);
}

TEST_F(DioPageTest, MoreInputsThanSlotsFillTheRowAndWriteOnlyTheOutputsAsRead)
{
    Script(L"dio 30 8 in=0x1ffffff out=0x81");
    auto page = Open();
    StopPolling(*page);
    ASSERT_EQ(24, page->Counts().inputs);
    ASSERT_EQ(0, page->Counts().outputs);
    EXPECT_NE(nullptr, page->PinBox(23).GetHwnd());
    page->Show(true);
    auto s = Render(*page, L"dio_30_inputs");
    const dio::PinPlace last = dio::PlaceOf(dio::Row::Inputs, 23, 24, 22, 22);
    EXPECT_GT(CountIn(*s, RECT{last.lampX, last.lampY, last.lampX + 19, last.lampY + 19}, IsLampGreen), 20);
    Click(page->InputBox(5));
    EXPECT_EQ(SetDioCall(0x01000081u), DioCalls().back());
    EXPECT_EQ(L"in=33554431 out=129", board->Read(L"dio")) << "the outputs as they were";
}

} // namespace
