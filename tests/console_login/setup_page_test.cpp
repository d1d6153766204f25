// The SETUP page in a logged-in console: what Save writes, what Load changes,
// and the beeper that sounds once a second while an alert is active.

#include <gtest/gtest.h>

#include "login_flow.h"
#include "pages/beeppage.h"
#include "settings/passwordcipher.h"

namespace {

// Drives the SETUP page inside a logged-in dialog by window messages: clicks on its boxes, its
// Save and Load buttons, and the save-all and load-all messages sent to the dialog. The results
// are read from the settings file, the shared state and the count of beeps. Each fixture test logs
// in first, since the page is reached through dlg. The shared alarm state outlives a test, so the
// tests that raise it put it back to 0.
class SetupPageTest : public LoginFlowTest {
protected:
    // The cast is unchecked, so index 7 must stay the place of the CBeepPage, and dlg must be
    // open.
    CBeepPage& SetupPage() { return *static_cast<CBeepPage*>(dlg->Page(7)); }
    // SendMessageW returns once the click is handled, so a check may follow directly. A second
    // click undoes the first.
    void Click(CMyCheckBox& box) { ::SendMessageW(box.GetHwnd(), BM_CLICK, 0, 0); }

    void LogInLocally()
    {
        Open();
        Press(CLogin::kLocalId);
        ASSERT_TRUE(PumpUntil([&] { return LoggedIn(); }));
    }
    void LogInRemotely()
    {
        Open();
        Press(CLogin::kRemoteId);
        FillForm(L"10.0.0.5", L"admin", L"s3cret");
        Press(CLogin::kLoginId);
        ASSERT_TRUE(PumpUntil([&] { return LoggedIn(); }));
    }
    long Beeps() { return Count(L"beeps"); }
};

TEST(SetupOptionBits, AreTheSumOfTheSwitches)
{
    // The first switch weighs 1 (15 - 14), the fourth 8 (9 - 1), and the middle two share the
    // remaining 6.
    EXPECT_EQ(0, CBeepPage::OptionBits(false, false, false, false));
    EXPECT_EQ(14, CBeepPage::OptionBits(false, true, true, true));
    EXPECT_EQ(15, CBeepPage::OptionBits(true, true, true, true));
    EXPECT_EQ(9, CBeepPage::OptionBits(true, false, false, true));
}

TEST_F(SetupPageTest, RemoteSaveStoresTheOptionsAndTheConnection)
{
    LogInRemotely();
    ASSERT_TRUE(SetupPage().GetHwnd());
    Click(SetupPage().BeepSwitch());
    Click(SetupPage().RecordInfo());
    EXPECT_EQ(1u, state::Shared().RecordHwmInfo.load()) << "the box switches recording at once";
    ::SendMessageW(SetupPage().GetHwnd(), WM_COMMAND, MAKEWPARAM(CBeepPage::kSaveId, BN_CLICKED), 0);
    // Beep 8, recording 4 and the remote login 2 make 14; the auto box, worth 1, was not clicked.
    EXPECT_EQ(L"14", Setting(settings::kValueKey));
    const std::string file = SettingsFile();
    // Written as "server user " (the profile writer may drop the last blank).
    EXPECT_EQ(L"10.0.0.5 admin", Setting(settings::kConnectInfo1Key));
    const std::wstring stored = Setting(settings::kConnectInfo2Key);
    EXPECT_EQ(32u, stored.size());
    EXPECT_EQ(settings::EncipherPassword(L"s3cret"), stored);
    EXPECT_EQ(std::string::npos, file.find("s3cret")) << "the password is never stored in the clear";
}

TEST_F(SetupPageTest, LocalSaveLeavesTheStoredRemoteConnectionAlone)
{
    // Seeded so that a local save which wrote or cleared the connection would show.
    SetSetting(settings::kConnectInfo1Key, L"10.0.0.5 admin");
    SetSetting(settings::kConnectInfo2Key, L"00112233445566778899aabbccddeeff");
    LogInLocally();
    Click(SetupPage().AutoSetting());
    ::SendMessageW(dlg->GetHwnd(), ui::WM_SAVE_ALL, 0, 0);
    EXPECT_EQ(L"1", Setting(settings::kValueKey)) << "auto, local";
    EXPECT_EQ(L"10.0.0.5 admin", Setting(settings::kConnectInfo1Key));
    EXPECT_EQ(L"00112233445566778899aabbccddeeff", Setting(settings::kConnectInfo2Key));
}

TEST_F(SetupPageTest, LoadSetsTheBoxesButNeverTurnsTheBeepOff)
{
    LogInLocally();
    Click(SetupPage().BeepSwitch());
    ASSERT_EQ(1, SetupPage().BeepSwitch().GetCheck());
    SetSetting(settings::kValueKey, L"5"); // auto and recording, beep bit clear
    ::SendMessageW(SetupPage().GetHwnd(), WM_COMMAND, MAKEWPARAM(CBeepPage::kLoadId, BN_CLICKED), 0);
    // 5 is 1 + 4, without the 8: loading can switch the beep on, but a clear bit leaves it as it
    // is.
    EXPECT_EQ(1, SetupPage().BeepSwitch().GetCheck());
    EXPECT_TRUE(SetupPage().BeepTimerRunning());
    EXPECT_EQ(1, SetupPage().AutoSetting().GetCheck());
    EXPECT_EQ(1, SetupPage().RecordInfo().GetCheck());
    EXPECT_EQ(0u, state::Shared().RecordHwmInfo.load()) << "loading checks the box but does not start recording";

    // A Value with the beep bit turns the switch on and starts its timer.
    Click(SetupPage().BeepSwitch());
    ASSERT_FALSE(SetupPage().BeepTimerRunning());
    SetSetting(settings::kValueKey, L"8");
    ::SendMessageW(dlg->GetHwnd(), ui::WM_LOAD_ALL, 0, 0);
    EXPECT_EQ(1, SetupPage().BeepSwitch().GetCheck());
    EXPECT_TRUE(SetupPage().BeepTimerRunning());
    // 8 lacks the auto bit, and this box, unlike the beep switch, is cleared by a load.
    EXPECT_EQ(0, SetupPage().AutoSetting().GetCheck());

    // No Value at all: nothing changes.
    ::WritePrivateProfileStringW(settings::kSetupSection, settings::kValueKey, nullptr, settings::Paths().settingsPath);
    ::SendMessageW(dlg->GetHwnd(), ui::WM_LOAD_ALL, 0, 0);
    // A null string deletes the key, so the load finds no Value.
    EXPECT_EQ(1, SetupPage().BeepSwitch().GetCheck());
}

TEST_F(SetupPageTest, TheBeeperSoundsOnceASecondWhileAnAlertIsActive)
{
    LogInLocally();
    Click(SetupPage().BeepSwitch());
    const long start = Beeps();
    // Long enough for two ticks, so the silence is not just a timer that has yet to fire.
    ui::PumpFor(2300);
    EXPECT_EQ(start, Beeps()) << "no alert, no beep";

    state::Shared().AlarmState = 1;
    ui::PumpFor(3300);
    const long during = Beeps() - start;
    // 3.3 s hold about three ticks; one more or less allows for where the timer stood.
    EXPECT_GE(during, 2);
    EXPECT_LE(during, 4);

    state::Shared().AlarmState = 0;
    // Lets a beep already on its way be counted before the new baseline is taken.
    ui::PumpFor(300);
    const long after = Beeps();
    ui::PumpFor(2300);
    EXPECT_EQ(after, Beeps()) << "the beeping stops with the alert, the switch still on";
    EXPECT_EQ(1, SetupPage().BeepSwitch().GetCheck());

    state::Shared().AlarmState = 2;
    Click(SetupPage().BeepSwitch());
    const long off = Beeps();
    ui::PumpFor(2300);
    EXPECT_EQ(off, Beeps()) << "the switch off stops the beeper";
    state::Shared().AlarmState = 0;
}

TEST_F(SetupPageTest, ALostConnectionSuspendsTheBeeperUntilReconnected)
{
    LogInLocally();
    Click(SetupPage().BeepSwitch());
    state::Shared().AlarmState = 1;
    ASSERT_TRUE(PumpUntil([&] { return Beeps() >= 1; }, 3000));

    Script(L"server down");
    ASSERT_TRUE(PumpUntil([&] { return !SetupPage().BeepTimerRunning(); }, 4000));
    EXPECT_TRUE(dlg->Reconnecting()) << "the page reported the loss to the main window";
    // The box keeps the user's choice while the timer stands still; the two are separate states.
    EXPECT_EQ(1, SetupPage().BeepSwitch().GetCheck());
    const long suspended = Beeps();
    // The alert is still active, so the silence comes from the suspension.
    ui::PumpFor(2200);
    EXPECT_EQ(suspended, Beeps());

    Script(L"server up");
    ASSERT_TRUE(PumpUntil([&] { return !dlg->Reconnecting(); }, 8000));
    EXPECT_TRUE(PumpUntil([&] { return SetupPage().BeepTimerRunning(); }, 2000))
        << "Reconnected started the timer again";
    ASSERT_TRUE(PumpUntil([&] { return Beeps() > suspended; }, 3000));
    state::Shared().AlarmState = 0;
}

} // namespace
