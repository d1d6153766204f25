// The Smart Fan(C) page against a simulated board (its packing, mode and
// Set.ini rules are tested with the rules, tests/rules/): what Set sends
// and in which order, the setting threads under the firmware lock, a lost
// connection, loading settings, the fan list, and closing mid-setting.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "console_fixture.h"
#include "main_stand_in.h"
#include "page_drawing.h"
#include "rules/smartfan.h"
#include "pages/smartfanpage.h"
#include "settings/profile.h"
#include "skin/surface.h"
#include "ui/layeredsurface.h"
#include "ui/messages.h"
#include "ui/wait.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);

using WMIACCESS::ValuePack;

// Used only for trace and failure messages; characters outside ASCII are cut down to one byte.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// Packs four bytes with b0 lowest: Bytes(10, 44, 30, 40) is 0x281E2C0A. b3 is made unsigned before
// the shift, because 128 or more shifted by 24 does not fit a signed int.
int32_t Bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return static_cast<int32_t>(b0 | (b1 << 8) | (b2 << 16) | (static_cast<uint32_t>(b3) << 24));
}

// ---- The page against a simulated board ----

// Packed status words: offered modes in bits 3 and 4, duty in bits 16 to 23.
constexpr int32_t kBothModes = 0;
// A fan with this status shows the Manual box alone, whatever its bit 2 says.
constexpr int32_t kManualOnly = 1 << 3;
// 16 in decimal, so it is "10" in the hexadecimal of a stored setting.
constexpr int32_t kAutoOnly = 2 << 3;

// Each channel may be 12 off, so red 0x12 accepts 0x06 to 0x1E. The smaller value is taken from
// the larger because an unsigned difference the other way would wrap to a huge number.
// Half-covered edge pixels are left out by asking for full alpha.
bool IsLabelColour(uint32_t p)
{
    // 0xFF1288A1 where the text is solid.
    auto within = [](uint32_t a, uint32_t b) { return (a > b ? a - b : b - a) <= 12; };
    return (p >> 24) == 0xFF && within((p >> 16) & 0xFF, 0x12) && within((p >> 8) & 0xFF, 0x88) && within(p & 0xFF, 0xA1);
}


class SmartFanPageTest : public BoardConsoleTest {
protected:
    MainStandIn main;

    void SetUp() override
    {
        BoardConsoleTest::SetUp();
        Session().Access().SetRemote(false);
        ASSERT_EQ(0, Session().Connect(L"Local(127.0.0.1)", L"", L""));
    }
    void TearDown() override
    {
        state::Shared().StatusText.Clear();
        BoardConsoleTest::TearDown();
    }

    // Replaces the board's controllable fans.
    void Fans(const std::wstring& lines) { Script(L"clear objects\n" + lines); }

    std::unique_ptr<CSmartFanPage> Open()
    {
        auto page = MakePage<CSmartFanPage>(Session());
        page->SetTitle(L"Smart Fan(C)");
        EXPECT_EQ(0, page->PageProbe(CSmartFanPage::kObjectType));
        EXPECT_TRUE(page->CreatePage(main.hwnd));
        board->Command(L"reset"); // what the tests look at starts after the page's first readings
        return page;
    }

    // Returns once the press is handled, not once the fan is set: the setting runs on its own
    // thread. Use WaitSettled before looking at the result.
    void Press(CSmartFanPage& page) { ::SendMessageW(page.SetButton().GetHwnd(), BM_CLICK, 0, 0); }
    void Click(CMyCheckBox& box) { ::SendMessageW(box.GetHwnd(), BM_CLICK, 0, 0); }
    // Fills the first texts.size() fields and leaves the rest. No change notice is sent, so the
    // texts take effect only when Set packs them.
    void Type(CSmartFanPage& page, const std::vector<std::wstring>& texts)
    {
        for (size_t k = 0; k < texts.size(); ++k) page.Field(static_cast<int>(k)).SetText(texts[k].c_str());
    }

    // Waits, delivering messages, until every setting pressed has finished.
    void WaitSettled(CSmartFanPage& page)
    {
        // Well above the 1.5 seconds by which some tests delay a single SetValue, even with three
        // of them in a row.
        const ULONGLONG deadline = ::GetTickCount64() + 15000;
        while (page.SettingsInFlight() != 0 && ::GetTickCount64() < deadline) ui::PumpFor(5);
        // A failed ASSERT here leaves only this helper; the calling test goes on with its next
        // line.
        ASSERT_EQ(0, page.SettingsInFlight()) << "a setting did not end";
    }
    // Like WaitSettled for any condition: it keeps delivering messages, so a condition that
    // depends on the page's own messages can come true.
    void WaitFor(const std::function<bool()>& done)
    {
        const ULONGLONG deadline = ::GetTickCount64() + 10000;
        while (!done() && ::GetTickCount64() < deadline) ui::PumpFor(5);
        ASSERT_TRUE(done());
    }

    // A press of the left button at page point (x, y). The page also starts
    // moving the main window; the button-up waiting in the queue ends that.
    void PressAt(CSmartFanPage& page, int x, int y)
    {
        ::PostMessageW(main.hwnd, WM_LBUTTONUP, 0, 0);
        ::SendMessageW(page.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
        // Lets the posted button-up and what follows from it be handled before the caller looks at
        // the page.
        ui::PumpFor(10);
    }

    // Shown by the page (the page itself may be hidden).
    bool Visible(HWND hwnd) { return (::GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0; }

    std::unique_ptr<ui::LayeredSurface> Render(CSmartFanPage& page, const wchar_t* name)
    {
        return RenderPage(page, name);
    }

    // The line the board records for a SetValue. The numbers are signed decimals, so a packed
    // value with its top bit set appears negative here.
    static std::wstring SetLine(int32_t id, int32_t v1, int32_t v2)
    {
        return L"SetValue InPack.Id=" + std::to_wstring(id) + L" InPack.Value1=" + std::to_wstring(v1) +
               L" InPack.Value2=" + std::to_wstring(v2) + L"\n";
    }
    // The ID is the fan's own, without the Manual bit, also when it follows a Manual setting.
    static std::wstring GetLine(int32_t id) { return L"GetValue ID=" + std::to_wstring(id) + L"\n"; }
};

TEST_F(SmartFanPageTest, InitialisationReadsEachFanAndShowsItsOfferedMode)
{
    // The first fan offers only Manual, though its bit 2 says Auto.
    Fans(L"object 5 80 \"CPU FAN\" value=0x04030201 value2=0x08070605 status=" + std::to_wstring(kManualOnly | (255 << 16)) +
         L"\nobject 5 96 \"SYS FAN\" value=1 value2=2 status=0\n");
    auto page = MakePage<CSmartFanPage>(Session());
    ASSERT_EQ(0, page->PageProbe(5));
    ASSERT_TRUE(page->CreatePage(main.hwnd));
    EXPECT_EQ(L"GetObjectID ID=5\nGetValue ID=80\nGetValue ID=96\n", Calls()) << "the probe, then one reading per fan";
    ASSERT_EQ(2, page->Fans());
    EXPECT_EQ(std::wstring(L"SYS FAN"), page->FanName(1));

    EXPECT_FALSE(Visible(page->AutoBox().GetHwnd()));
    EXPECT_TRUE(Visible(page->ManualBox().GetHwnd()));
    EXPECT_EQ(1, page->ManualBox().GetCheck());
    EXPECT_EQ(0, page->AutoBox().GetCheck());
    EXPECT_TRUE(page->RecordOf(0).status & smartfan::kManualBit) << "treated as Manual";
    EXPECT_EQ(smartfan::LabelSet::Manual, page->LabelsShown());
    EXPECT_EQ(L"100", page->Field(0).GetText()) << "duty 255 shows 100";
    for (int k = 1; k < 8; ++k) EXPECT_FALSE(Visible(page->Field(k).GetHwnd())) << k;
    EXPECT_FALSE(page->UserMode());
    EXPECT_EQ(L"Set", page->SetButton().Caption());
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(Visible(page->FanButton(i).GetHwnd())) << "the list starts closed";

    // The page never polls: no timer, no worker.
    EXPECT_EQ(0u, page->WorkTimerPeriod());
    EXPECT_FALSE(page->WorkerRunning());
    page->Reconnected();
    EXPECT_EQ(0u, page->WorkTimerPeriod());

    // A board with no controllable fan: not offered; a failed listing answers its code.
    Script(L"clear objects");
    EXPECT_EQ(-1, MakePage<CSmartFanPage>(Session())->PageProbe(5));
    Script(L"fault ExecMethod:GetObjectID 0x80041001 once");
    EXPECT_EQ(WMIACCESS::Result::MethodFailed, MakePage<CSmartFanPage>(Session())->PageProbe(5));
}

TEST_F(SmartFanPageTest, SetSendsWhatWasTypedAndReadsTheFanBack)
{
    // The lowest byte is the first field: 0x28201810 reads as 16, 24, 32, 40 and 0x64503C28 as 40,
    // 60, 80, 100. That is why field 0 shows 16 and field 7 shows 100 below.
    Fans(L"object 5 80 \"CPU FAN\" value=0x28201810 value2=0x64503C28 status=" + std::to_wstring(kBothModes | (128 << 16)) +
         L"\n");
    auto page = Open();
    page->Show(true);
    ASSERT_EQ(1, page->AutoBox().GetCheck());
    EXPECT_EQ(L"16", page->Field(0).GetText());
    EXPECT_EQ(L"100", page->Field(7).GetText());

    // Auto: the curve from the fields, a typed 300 is 44 in its own byte.
    Type(*page, {L"20", L"300", L"50", L"60", L"10", L"20", L"", L"99999"});
    Press(*page);
    // The caption changes during the press itself, before any message is pumped, and goes back
    // only when the setting has ended.
    EXPECT_EQ(L"Setting", page->SetButton().Caption());
    WaitSettled(*page);
    EXPECT_EQ(L"Set", page->SetButton().Caption());

    // Manual, chosen by the operator: ID bit 2, the duty byte, Value2 as it stood.
    Click(page->ManualBox());
    EXPECT_TRUE(page->UserMode());
    // The duty comes from the status read back after the first setting, which still holds 128.
    EXPECT_EQ(L"51", page->Field(0).GetText()) << "(128 * 100 >> 8) + 1";
    Type(*page, {L"300"});
    Press(*page);
    WaitSettled(*page);

    const int32_t curve1 = Bytes(20, 44, 50, 60);
    // The emptied seventh field packs as 0, and 99999 is 0x1869F, whose low byte is 0x9F.
    const int32_t curve2 = Bytes(10, 20, 0, 0x9F);
    // The Manual set goes to 84, which is 80 with bit 2, but both readings ask for 80. Its Value2
    // is curve2, the value read back after the Auto setting and not the one the page opened with.
    EXPECT_EQ(SetLine(80, curve1, curve2) + GetLine(80) + SetLine(84, 44, curve2) + GetLine(80), Calls())
        << "exactly the SetValue inputs, in order, each read back by the fan's own ID";
    // This board takes a Manual duty for no fan of its own and keeps the
    // curve: the record shows what the firmware reports, not what was sent.
    const ValuePack r = page->RecordOf(0);
    EXPECT_EQ(84, r.ID) << "the ID of the last setting";
    // Had the page kept what it sent, Value1 would be 44.
    EXPECT_EQ(curve1, r.Value1);
    EXPECT_EQ(curve2, r.Value2);
    EXPECT_EQ(128 << 16, r.status);
    EXPECT_EQ(L"Set", page->SetButton().Caption());
    EXPECT_GT(main.repaints.load(), 0);
}

TEST_F(SmartFanPageTest, QuickPressesRunOneAfterTheOtherWithWhatEachPressPacked)
{
    // The second fan follows the linear rule, so its Value2 must be sent as 0 whatever its last
    // four fields hold.
    Fans(L"object 5 80 \"CPU FAN\" value=0 value2=0 status=0\n"
         L"object 5 96 \"SYS FAN\" value=0 value2=0 status=" + std::to_wstring(smartfan::kLinearBit) + L"\n");
    auto page = Open();
    // A slow SetValue gives overlapping calls time to show up in the "waiting" count below.
    Script(L"delay ExecMethod:SetValue 1500");

    // Three presses while someone else holds the console-wide firmware lock:
    // nothing is sent until it is free, then all three go in press order.
    HANDLE lock = ::OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, L"oUL_CIBGI");
    ASSERT_NE(nullptr, lock);
    // Waiting on the event takes the lock and SetEvent further down gives it back. No ASSERT
    // stands between the two, as leaving early would keep the lock from every later call.
    ASSERT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(lock, 5000));
    Type(*page, {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8"});
    Press(*page);
    // Typed before the first setting could be sent. If the fields were read when the thread runs
    // and not at the press, the first SetValue would carry the nines too.
    Type(*page, {L"9", L"9", L"9", L"9", L"9", L"9", L"9", L"9"});
    Press(*page);
    // Another fan chosen and set before the first two have run.
    PressAt(*page, 420, 90);
    ::SendMessageW(page->FanButton(1).GetHwnd(), BM_CLICK, 0, 0);
    // Kept in variables and compared after the lock has been released.
    const int current = page->CurrentFan();
    const smartfan::LabelSet labels = page->LabelsShown();
    Type(*page, {L"11", L"12", L"13", L"14"});
    Press(*page);
    // Time for the three threads to reach the lock, so that an empty call record means they are
    // held and not merely slow to start.
    ui::PumpFor(300);
    const std::wstring whileHeld = Calls();
    const int inFlight = page->SettingsInFlight();
    ::SetEvent(lock);
    ::CloseHandle(lock);
    EXPECT_EQ(L"", whileHeld);
    // A setting counts as in flight from its press, also while it waits for the lock.
    EXPECT_EQ(3, inFlight);
    EXPECT_EQ(1, current);
    EXPECT_EQ(smartfan::LabelSet::Linear, labels);

    long most = 0;
    while (page->SettingsInFlight() != 0) {
        // "waiting" is the number of calls held in the board's delay at this moment; the largest
        // value seen tells whether two ever overlapped.
        most = std::max(most, Count(L"waiting"));
        EXPECT_EQ(L"Setting", page->SetButton().Caption()) << "while any setting runs";
        ui::PumpFor(20);
    }
    EXPECT_EQ(1, most) << "one call at a time under the firmware lock";
    EXPECT_EQ(3, Count(L"delayed"));
    EXPECT_EQ(L"Set", page->SetButton().Caption());
    // Each set is followed by its own reading before the next set starts, so a set and its
    // read-back are not split by another press.
    EXPECT_EQ(SetLine(80, Bytes(1, 2, 3, 4), Bytes(5, 6, 7, 8)) + GetLine(80) +
                  SetLine(80, Bytes(9, 9, 9, 9), Bytes(9, 9, 9, 9)) + GetLine(80) +
                  SetLine(96, Bytes(11, 12, 13, 14), 0) + GetLine(96),
              Calls());
    // Each thread wrote its reading into its own fan.
    EXPECT_EQ(Bytes(9, 9, 9, 9), page->RecordOf(0).Value1);
    // The second fan was the current one at the last press only, and the earlier threads left its
    // record alone.
    EXPECT_EQ(Bytes(11, 12, 13, 14), page->RecordOf(1).Value1);
    EXPECT_EQ(0, page->RecordOf(1).Value2);
}

TEST_F(SmartFanPageTest, ALostConnectionKeepsSettingAndIsReportedOnce)
{
    Fans(L"object 5 80 \"CPU FAN\" value=0 value2=0 status=0\n");
    auto page = Open();
    Script(L"fault ExecMethod:SetValue 0x800706BA once");
    Type(*page, {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8"});
    Press(*page);
    WaitSettled(*page);
    EXPECT_EQ(L"Setting", page->SetButton().Caption());
    EXPECT_EQ(L"Server is OFF Line", state::Shared().StatusText.Get());
    EXPECT_EQ(1, main.lost.load());
    EXPECT_EQ(L"", Calls()) << "the set never reached the firmware, and nothing was read";

    // A press while the connection is gone (8) reports it likewise; the main
    // window has heard of this loss already.
    state::Shared().StatusText.Clear();
    Press(*page);
    WaitSettled(*page);
    EXPECT_EQ(L"Setting", page->SetButton().Caption());
    EXPECT_EQ(L"Server is OFF Line", state::Shared().StatusText.Get());
    EXPECT_EQ(1, main.lost.load());
    EXPECT_EQ(L"", Calls());

    // Once the connection is back, the next setting ends with "Set".
    ASSERT_EQ(0, Session().Connect(L"", L"", L""));
    Press(*page);
    WaitSettled(*page);
    EXPECT_EQ(L"Set", page->SetButton().Caption());
    EXPECT_EQ(1, main.lost.load());
    EXPECT_EQ(SetLine(80, Bytes(1, 2, 3, 4), Bytes(5, 6, 7, 8)) + GetLine(80), Calls());
}

TEST_F(SmartFanPageTest, LoadSettingsFillsTheRecordsAndWritesOnlyTheCurrentFan)
{
    Fans(L"object 5 80 \"CPU FAN\" value=0x01010101 value2=0x02020202 status=0\n"
         L"object 5 96 \"SYS FAN\" value=7 value2=8 status=0\n"
         L"object 5 112 \"AUX FAN\" value=0x0A0B0C0D value2=5 status=" + std::to_wstring(kAutoOnly) + L"\n");
    auto page = Open();
    const wchar_t* ini = settings::Paths().settingsPath;
    // The current fan's stored status says: the linear rule, Auto.
    ASSERT_TRUE(profile::WriteEntry(ini, L"SmartFan", L"CPU FAN", L"4030201 8070605 2"));
    ASSERT_TRUE(profile::WriteEntry(ini, L"SmartFan", L"SYS FAN", L"a b c d " + std::wstring(300, L'f')));
    // AUX FAN has no key.
    Script(L"delay ExecMethod:SetValue 1000");
    page->LoadSettings();
    // Until the fan is read back, the page shows the loaded record.
    EXPECT_EQ(smartfan::LabelSet::Linear, page->LabelsShown());
    for (int k = 0; k < 4; ++k) EXPECT_EQ(std::to_wstring(k + 1), page->Field(k).GetText());
    for (int k = 4; k < 8; ++k) EXPECT_FALSE(Visible(page->Field(k).GetHwnd())) << k;
    EXPECT_EQ(L"Setting", page->SetButton().Caption());
    WaitSettled(*page);

    EXPECT_EQ(SetLine(80, 0x04030201, 0) + GetLine(80), Calls()) << "only the current fan, the linear rule's Value2 0";
    const ValuePack sys = page->RecordOf(1);
    EXPECT_EQ(0xA, sys.Value1) << "a long value is read as far as the reader gives it";
    EXPECT_EQ(0xB, sys.Value2);
    EXPECT_EQ(0xC, sys.status);
    const ValuePack aux = page->RecordOf(2);
    EXPECT_EQ(0x0A0B0C0D, aux.Value1) << "a fan without a key keeps the firmware's values";
    EXPECT_EQ(kAutoOnly, aux.status);
    EXPECT_EQ(L"Set", page->SetButton().Caption());

    // Saved back as read: the current fan's record as the firmware now reports it.
    page->SaveSettings();
    EXPECT_EQ(L"4030201 0 0", profile::ReadText(ini, L"SmartFan", L"CPU FAN"));
    EXPECT_EQ(L"a b c", profile::ReadText(ini, L"SmartFan", L"SYS FAN"));
    EXPECT_EQ(L"a0b0c0d 5 10", profile::ReadText(ini, L"SmartFan", L"AUX FAN"));
}

// A stored status may name the mode the fan does not offer (bit 2 is the
// firmware's, as saved for a fan that was not the current one). The load
// shows and sends the one mode the fan offers, as choosing the fan does.
TEST_F(SmartFanPageTest, LoadingAFanThatOffersOneModeSendsThatMode)
{
    const struct {
        const char* name;
        int32_t firmwareStatus;
        const wchar_t* stored;
        bool manual;
        std::wstring sent;
    } cases[] = {
        // Manual only, bit 2 clear, duty 128: the duty field shows 51.
        {"Manual only", kManualOnly | (255 << 16), L"11 22 800008", true, SetLine(84, 51, 0x22)},
        // Auto only, bit 2 set: the curve from the stored values.
        {"Auto only", kAutoOnly, L"4030201 8070605 14", false, SetLine(80, 0x04030201, 0x08070605)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fans(L"object 5 80 \"CPU FAN\" value=0 value2=0 status=" + std::to_wstring(c.firmwareStatus) + L"\n");
        auto page = Open();
        ASSERT_TRUE(profile::WriteEntry(settings::Paths().settingsPath, L"SmartFan", L"CPU FAN", c.stored));
        page->LoadSettings();
        EXPECT_EQ(c.manual, Visible(page->ManualBox().GetHwnd()));
        EXPECT_EQ(!c.manual, Visible(page->AutoBox().GetHwnd()));
        EXPECT_EQ(c.manual ? 1 : 0, page->ManualBox().GetCheck());
        EXPECT_EQ(c.manual ? 0 : 1, page->AutoBox().GetCheck());
        EXPECT_EQ(c.manual ? smartfan::LabelSet::Manual : smartfan::LabelSet::Curve, page->LabelsShown());
        WaitSettled(*page);
        EXPECT_EQ(c.sent + GetLine(80), Calls());
    }
}

TEST_F(SmartFanPageTest, FanNamesAreKeysThatReadBack)
{
    const std::wstring names[] = {L"A=B", L"[Evil]", L"line\nbreak", L"Full\xFF1Dwidth", L"  Pad  "};
    Script(L"clear objects");
    for (int i = 0; i < 5; ++i) {
        std::wstring error;
        ASSERT_TRUE(board->Command(L"object 5 " + std::to_wstring(80 + 16 * i) + L" \"" + names[i] + L"\" value=" +
                                       std::to_wstring(i + 1) + L" value2=" + std::to_wstring(10 * (i + 1)) + L" status=0",
                                   &error))
            << Narrow(error);
    }
    auto page = Open();
    ASSERT_EQ(5, page->Fans());
    page->SaveSettings();
    EXPECT_EQ(L"1 a 0", profile::ReadText(settings::Paths().settingsPath, L"SmartFan", L"A_B"));
    // Change every record, then load what was saved.
    Script(L"value 80 0 0 0\nvalue 96 0 0 0\nvalue 112 0 0 0\nvalue 128 0 0 0\nvalue 144 0 0 0");
    auto fresh = Open();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(0, fresh->RecordOf(i).Value1);
    fresh->LoadSettings();
    WaitSettled(*fresh);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(Narrow(names[i]));
        EXPECT_EQ(i + 1, fresh->RecordOf(i).Value1);
        EXPECT_EQ(10 * (i + 1), fresh->RecordOf(i).Value2);
    }
}

TEST_F(SmartFanPageTest, TheHeaderOpensTheListOfAtMostFiveFans)
{
    Script(L"clear objects");
    for (int i = 0; i < 6; ++i)
        Script(L"object 5 " + std::to_wstring(80 + i) + L" \"FAN" + std::to_wstring(i) + L"\" value=" +
               std::to_wstring(i) + L" status=" + std::to_wstring(i == 2 ? kManualOnly : kBothModes));
    auto page = Open();
    page->Show(true);
    ASSERT_EQ(5, page->Fans()) << "five slots for six fans";
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        HWND button = page->FanButton(i).GetHwnd();
        ASSERT_NE(nullptr, button);
        // The buttons' IDs run on from kFirstFanId without gaps, in the order of the fans.
        EXPECT_EQ(static_cast<int>(CSmartFanPage::kFirstFanId) + i, ::GetDlgCtrlID(button));
        EXPECT_EQ(L"FAN" + std::to_wstring(i), page->FanButton(i).Caption());
        EXPECT_EQ(25, page->FanButton(i).Rect().bottom - page->FanButton(i).Rect().top);
        // The first button starts at 112, right under the header (88 + 24). They are 25 high at a
        // distance of 24, so neighbours share one line of pixels.
        EXPECT_EQ(88 + 24 * (i + 1), page->FanButton(i).Rect().top);
    }

    // The header image at (418,88), 92 x 24, is the switch; around it is not.
    const struct { int x, y; bool open; } presses[] = {
        {418, 88, true}, {509, 111, false}, {417, 90, false}, {510, 90, false}, {450, 112, false}, {460, 100, true},
    };
    // The cases build on each other, as a press on the header toggles the list. (509, 111) is the
    // last pixel inside and closes it; 417, 510 and y 112 are just outside and leave it closed.
    // The last press leaves it open for the choice below.
    for (const auto& p : presses) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        PressAt(*page, p.x, p.y);
        EXPECT_EQ(p.open, page->ListOpen());
        for (int i = 0; i < 5; ++i) EXPECT_EQ(p.open, Visible(page->FanButton(i).GetHwnd())) << i;
    }

    // Choosing the third fan closes the list and shows its mode: it offers
    // only Manual, whatever its bit 2 said.
    ::SendMessageW(page->FanButton(2).GetHwnd(), BM_CLICK, 0, 0);
    EXPECT_EQ(2, page->CurrentFan());
    // The choice itself closes the list; no second press on the header is needed.
    EXPECT_FALSE(page->ListOpen());
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(Visible(page->FanButton(i).GetHwnd())) << i;
    EXPECT_EQ(1, page->ManualBox().GetCheck());
    EXPECT_FALSE(Visible(page->AutoBox().GetHwnd()));
    Type(*page, {L"70"});
    Press(*page);
    WaitSettled(*page);
    // 82 | 4 is 86, the fan's ID with the Manual bit, and the reading asks for 82. Value2 is 0, as
    // the board was given none.
    EXPECT_EQ(SetLine(82 | 4, 70, 0) + GetLine(82), Calls()) << "set as Manual";

    // A fan that offers both modes shows both boxes again.
    PressAt(*page, 420, 90);
    ::SendMessageW(page->FanButton(3).GetHwnd(), BM_CLICK, 0, 0);
    EXPECT_EQ(3, page->CurrentFan());
    EXPECT_TRUE(Visible(page->AutoBox().GetHwnd()));
    EXPECT_TRUE(Visible(page->ManualBox().GetHwnd()));
    EXPECT_EQ(1, page->AutoBox().GetCheck());
    // The fields follow the chosen fan: FAN3 has the value 3, so its lowest byte is 3.
    EXPECT_EQ(L"3", page->Field(0).GetText());
}

TEST_F(SmartFanPageTest, ModeBoxesSwitchAtOnceOrGoBackToTheFirmware)
{
    // Both modes are offered and bit 2 is clear, so the page opens in Auto. The duty is 64.
    Fans(L"object 5 80 \"CPU FAN\" value=0x04030201 value2=0x08070605 status=" + std::to_wstring(64 << 16) + L"\n");
    auto page = Open();
    page->Field(0).SetText(L"99");
    Click(page->AutoBox()); // the checked one: back to the fan's values
    EXPECT_FALSE(page->UserMode());
    EXPECT_EQ(1, page->AutoBox().GetCheck()) << "a radio choice keeps its state";
    // The typed 99 is dropped for the lowest byte of the fan's record.
    EXPECT_EQ(L"1", page->Field(0).GetText());

    Click(page->ManualBox()); // the unchecked one: the operator's choice
    EXPECT_TRUE(page->UserMode());
    EXPECT_EQ(1, page->ManualBox().GetCheck());
    EXPECT_EQ(0, page->AutoBox().GetCheck());
    EXPECT_EQ(smartfan::LabelSet::Manual, page->LabelsShown());
    // 6400 >> 8 is 25, and 1 more is 26.
    EXPECT_EQ(L"26", page->Field(0).GetText()) << "(64 * 100 >> 8) + 1";
    for (int k = 1; k < 8; ++k) EXPECT_FALSE(Visible(page->Field(k).GetHwnd())) << k;

    Click(page->AutoBox());
    // Auto is unchecked by now, so this click is a choice and not a return to the fan's values.
    // The fields still fill from the record, as nothing has been sent.
    EXPECT_TRUE(page->UserMode());
    EXPECT_EQ(smartfan::LabelSet::Curve, page->LabelsShown());
    EXPECT_EQ(L"1", page->Field(0).GetText());
    for (int k = 1; k < 8; ++k) EXPECT_TRUE(Visible(page->Field(k).GetHwnd())) << k;
    EXPECT_EQ(L"", Calls()) << "the boxes send nothing";
}

TEST_F(SmartFanPageTest, ClosingMidSettingWaitsForTheThread)
{
    Fans(L"object 5 80 \"CPU FAN\" value=0 value2=0 status=0\n");
    auto page = Open();
    Script(L"delay ExecMethod:SetValue 1500");
    Type(*page, {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8"});
    Press(*page);
    // Closing must happen while the call is held on the board. Closing right after the press could
    // come before the thread has reached it.
    WaitFor([&] { return Count(L"waiting") == 1; });
    EXPECT_EQ(1u, page->TaskCount());
    // Destroying the page blocks until its setting thread has ended; a thread left running would
    // write into a page that no longer exists.
    page.reset();
    EXPECT_EQ(0, Count(L"waiting")) << "the page went only after its thread";
    // The read-back is there too, so the thread ran its whole course and was not cut off after the
    // set.
    EXPECT_EQ(SetLine(80, Bytes(1, 2, 3, 4), Bytes(5, 6, 7, 8)) + GetLine(80), Calls()) << "and the thread finished";
}

TEST_F(SmartFanPageTest, DrawsLabelsForTheModeShown)
{
    Fans(L"object 5 80 \"CPU FAN\" value=0x04030201 value2=0x08070605 status=0\n");
    auto page = Open();
    page->Show(true);
    // Page coordinates of the places where labels are expected: the upper row is used in both
    // modes, the lower one only by the curve.
    const RECT topLabels{75, 155, 140, 172};
    const RECT dutyLabels{75, 206, 140, 219};
    const RECT fanName{432, 174, 500, 192};

    auto curve = Render(*page, L"smartfan_curve");
    EXPECT_GT(CountIn(*curve, topLabels, IsLabelColour), 20) << "1st Temp";
    EXPECT_GT(CountIn(*curve, dutyLabels, IsLabelColour), 20) << "1st Duty";
    EXPECT_GT(CountIn(*curve, fanName, IsLabelColour), 20) << "the current fan's name on the header";

    Click(page->ManualBox());
    auto manual = Render(*page, L"smartfan_manual");
    EXPECT_GT(CountIn(*manual, topLabels, IsLabelColour), 20) << "Duty(0~100)";
    // The same box held more than 20 label pixels in the curve picture, so the 0 shows that the
    // row was really taken away.
    EXPECT_EQ(0, CountIn(*manual, dutyLabels, IsLabelColour)) << "no duty row in Manual";
}

} // namespace
