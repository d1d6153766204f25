// The Wake-on-LAN dialog for real, run by wake_dialog_capture.sh inside a
// network namespace whose neighbour table and wire the script controls:
//   QORV_WAKE_HOST      a neighbour with a known MAC address
//   QORV_WAKE_MAC       its MAC text (12 lower-case hexadecimal digits)
//   QORV_WAKE_STRANGER  an address that is not in the table
// The script captures what goes on the wire: one datagram per "Power On"
// that found all fields filled (three in this program).

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "message_box_catcher.h"
#include "pump_until.h"
#include "pages/wakedialog.h"
#include "pages/wakeonlan.h"
#include "ui/wait.h"

namespace {

std::wstring Env(const char* name)
{
    const char* value = std::getenv(name);
    std::string text = value ? value : "";
    return std::wstring(text.begin(), text.end());
}

std::wstring ThisProgramName()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    return wol::ApplicationName(path);
}

class WakeDialogOnTheWire : public ::testing::Test {
protected:
    MessageBoxCatcher catcher{ThisProgramName()};
    const std::wstring host = Env("QORV_WAKE_HOST");
    const std::wstring mac = Env("QORV_WAKE_MAC");
    const std::wstring stranger = Env("QORV_WAKE_STRANGER");

    void SetUp() override
    {
        ASSERT_FALSE(host.empty());
        ASSERT_EQ(12u, mac.size());
        ASSERT_FALSE(stranger.empty());
    }
    static void Click(HWND button) { ::SendMessageW(button, BM_CLICK, 0, 0); }
};

TEST_F(WakeDialogOnTheWire, TheLookupFillsTheSixFieldsFromTheNeighbourTable)
{
    CPowerOn dialog(host);
    ASSERT_TRUE(dialog.Create(nullptr));
    EXPECT_EQ(mac, dialog.MacText());
    EXPECT_EQ(wol::FieldsFromMacText(mac), dialog.Fields());
    for (size_t k = 0; k < wol::kFields; ++k) {
        wchar_t text[8] = {};
        ::GetWindowTextW(dialog.Field(k), text, 8);
        EXPECT_EQ(mac.substr(2 * k, 2), text) << "field " << k + 1;
    }
    EXPECT_TRUE(catcher.Texts().empty()) << "nothing to tell the operator";
}

TEST_F(WakeDialogOnTheWire, AHostNotInTheTableLeavesTheFieldsEmpty)
{
    CPowerOn dialog(stranger);
    ASSERT_TRUE(dialog.Create(nullptr));
    EXPECT_EQ(L"", dialog.MacText());
    EXPECT_EQ(wol::FieldTexts{}, dialog.Fields());
    EXPECT_TRUE(catcher.Texts().empty());
}

TEST_F(WakeDialogOnTheWire, AnEmptyFieldShowsTheMessageAndSendsNothing)
{
    CPowerOn dialog(host);
    ASSERT_TRUE(dialog.Create(nullptr));
    ::SetWindowTextW(dialog.Field(3), L"");
    Click(::GetDlgItem(dialog.GetHwnd(), CPowerOn::kPowerOnId));
    ASSERT_TRUE(PumpUntil([&] { return !catcher.Texts().empty(); }, 5000));
    EXPECT_EQ(wol::kFillAllFields, catcher.Texts()[0]);
    EXPECT_EQ(0u, dialog.PacketsSent());
    EXPECT_FALSE(dialog.CloseTimerRunning()) << "the dialog stays open";
    ui::PumpFor(300);
    EXPECT_NE(nullptr, dialog.GetHwnd());
}

// Opened modally, as the POWER page opens it: "Power On" sends one packet and
// the dialog closes by itself 5 s later.
TEST_F(WakeDialogOnTheWire, PowerOnSendsOnePacketAndTheDialogClosesAfterFiveSeconds)
{
    CPowerOn dialog(host);
    std::atomic<ULONGLONG> pressedAt{0};
    std::thread operatorThread([&] {
        HWND hwnd = nullptr;
        for (int i = 0; i < 500 && !hwnd; ++i) {
            ::Sleep(20);
            hwnd = dialog.GetHwnd();
            if (hwnd && !::IsWindowVisible(hwnd)) hwnd = nullptr;
        }
        if (!hwnd) return;
        pressedAt = ::GetTickCount64();
        ::PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(CPowerOn::kPowerOnId, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(hwnd, CPowerOn::kPowerOnId)));
    });
    const INT_PTR result = dialog.DoModal(nullptr);
    const ULONGLONG closedAt = ::GetTickCount64();
    operatorThread.join();
    ASSERT_NE(0u, pressedAt.load()) << "the dialog did not show";
    EXPECT_EQ(IDOK, result) << "closed as confirmed";
    EXPECT_EQ(1u, dialog.PacketsSent());
    EXPECT_GE(closedAt - pressedAt, 4900u);
    EXPECT_LT(closedAt - pressedAt, 8000u);
    EXPECT_TRUE(catcher.Texts().empty());
}

// A second press within the 5 s sends again and restarts them.
TEST_F(WakeDialogOnTheWire, AnotherPressSendsAgainAndRestartsTheFiveSeconds)
{
    CPowerOn dialog(host);
    ASSERT_TRUE(dialog.Create(nullptr));
    HWND button = ::GetDlgItem(dialog.GetHwnd(), CPowerOn::kPowerOnId);
    Click(button);
    EXPECT_TRUE(dialog.CloseTimerRunning());
    ui::PumpFor(2500);
    Click(button);
    const ULONGLONG second = ::GetTickCount64();
    EXPECT_EQ(2u, dialog.PacketsSent());
    ui::PumpFor(3500);
    EXPECT_NE(nullptr, dialog.GetHwnd()) << "6 s after the first press, 3.5 s after the second";
    ASSERT_TRUE(PumpUntil([&] { return dialog.GetHwnd() == nullptr; }, 4000));
    EXPECT_GE(::GetTickCount64() - second, 4900u);
}

} // namespace
