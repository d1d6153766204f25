// The login panel's flows: local and remote logins, the failure messages,
// the busy guard, the start-up login step and closing during a connection.

#include <gtest/gtest.h>

#include "login_flow.h"
#include "message_box_catcher.h"
#include "probe_page.h"
#include "settings/passwordcipher.h"
#include "ui/layeredsurface.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);

// The codes fall into four groups here: those sharing the general text, those sharing the
// connection text, those with a text of their own, and those that must give a null pointer because
// no message box is to be shown for them.
TEST(LoginMessages, EachResultHasItsText)
{
    const struct { uint8_t code; const wchar_t* text; } table[] = {
        {1, L"Other Unknow Error"}, {2, L"Other Unknow Error"}, {5, L"Other Unknow Error"},
        {19, L"Other Unknow Error"}, {7, L"Can't connect to server"}, {12, L"Can't connect to server"},
        {13, L"Can't connect to server"}, {14, L"Can't connect to server"}, {15, L"Not Support Qorv"},
        {16, L"Illegal IP-Address"}, {17, L"Server is OFF Line"},
        {18, L"Username&Password error or insufficient privileges"},
        {0, nullptr}, {3, nullptr}, {8, nullptr}, {20, nullptr}, {21, nullptr}, {255, nullptr},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.code);
        const wchar_t* text = CLogin::FailureMessage(row.code);
        // A null row asks for the absence of a text. An empty string would not do, since it would
        // still be something to show.
        if (row.text)
            EXPECT_STREQ(row.text, text);
        else
            EXPECT_EQ(nullptr, text);
    }
}

class LoginTest : public LoginFlowTest {
protected:
    void UseProbePages(std::vector<ProbePage*>* pages = nullptr)
    {
        dlg = std::make_unique<CVellQorvDlg>(Session(), true);
        for (int i = 0; i < kPageCount; ++i) {
            auto page = MakePage<ProbePage>(Session(), i, 0);
            if (pages) pages->push_back(page.get());
            dlg->ReplacePage(i, std::move(page));
        }
    }
};

TEST_F(LoginTest, LocalManagementLogsInAfterTimer200)
{
    std::vector<ProbePage*> pages;
    UseProbePages(&pages);
    Open();
    EXPECT_EQ(0, Panel().AutoLogin());
    Press(CLogin::kLocalId);
    EXPECT_TRUE(Session().Access().IsConnected()) << "the local connection is made on the window thread";
    EXPECT_FALSE(LoggedIn()) << "the main window hears of it at timer 200's tick";
    ASSERT_TRUE(PumpUntil([&] { return LoggedIn(); }));
    EXPECT_FALSE(Session().Access().IsRemote());
    EXPECT_EQ(0, pages[0]->loads) << "a login by hand does not load the settings";
    ASSERT_TRUE(PumpUntil([&] { return !PanelOpen(); }));
}

TEST_F(LoginTest, RemoteLoginStoresHostUserAndRemember)
{
    Open();
    Press(CLogin::kRemoteId);
    EXPECT_TRUE(Session().Access().IsRemote());
    EXPECT_TRUE(::IsWindowVisible(Panel().IpField().GetHwnd()));
    EXPECT_FALSE(::IsWindowVisible(Panel().LocalButton().GetHwnd()));
    FillForm(L"10.0.0.5", L"admin", L"s3cret");
    ::SendMessageW(Panel().RememberBox().GetHwnd(), BM_CLICK, 0, 0);
    EXPECT_EQ(1, Panel().RememberBox().GetCheck());
    Press(CLogin::kLoginId);
    EXPECT_STREQ(L"Logining", Panel().LoginButton().Caption().c_str());
    ASSERT_TRUE(PumpUntil([&] { return LoggedIn(); }));
    EXPECT_TRUE(Session().Access().IsRemote());
    EXPECT_EQ(L"10.0.0.5", Session().Access().Server());
    EXPECT_EQ(L"10.0.0.5 admin", Setting(settings::kConnectInfo1Key));
    EXPECT_EQ(L"1", Setting(settings::kConnectInfo3Key));
    EXPECT_EQ(L"", Setting(settings::kConnectInfo2Key)) << "only SETUP's Save stores the password";
    EXPECT_EQ(L"10.0.0.5", state::Shared().storedHost.Get());
    // The POWER page is offered in a remote login.
    EXPECT_TRUE(dlg->OfferedMask() & (1u << 8));
    ASSERT_TRUE(PumpUntil([&] { return !PanelOpen(); }));
}

TEST_F(LoginTest, RememberedLoginFillsTheFormNextTime)
{
    SetSetting(settings::kConnectInfo1Key, L"10.0.0.5 john smith");
    SetSetting(settings::kConnectInfo3Key, L"1");
    Open();
    Press(CLogin::kRemoteId);
    EXPECT_EQ(L"10.0.0.5", Panel().IpField().GetText());
    EXPECT_EQ(L"john smith", Panel().UserField().GetText());
    EXPECT_EQ(L"", Panel().PasswordField().GetText());
    EXPECT_EQ(1, Panel().RememberBox().GetCheck());
    // Not remembered: the form stays empty.
    Press(CLogin::kBackId);
    // Both fields still hold the first fill. They are emptied by hand so that a second fill,
    // unwanted now, would be seen.
    Panel().IpField().Clear();
    Panel().UserField().Clear();
    // The host and user stay in the settings; only the remember entry changes. The next press of
    // the remote button must therefore read the settings again and respect the 0.
    SetSetting(settings::kConnectInfo3Key, L"0");
    Press(CLogin::kRemoteId);
    EXPECT_EQ(L"", Panel().IpField().GetText());
    EXPECT_EQ(0, Panel().RememberBox().GetCheck());
}

// One row of the failure table. The script is given to the simulated board before the window
// opens. Host and password are used only when remote is set, so local rows leave them null.
struct FailureCase {
    const char* name;
    const wchar_t* script;
    bool remote;
    const wchar_t* host;
    const wchar_t* password;
    const wchar_t* message; // null: no message box
};

TEST_F(LoginTest, FailuresShowTheirMessageAndLeaveThePanelAsItWas)
{
    const FailureCase cases[] = {
        {"locator", L"fault CreateLocator 0x80004005 once", false, nullptr, nullptr, L"Can't connect to server"},
        {"no firmware class", L"fault GetObject:ZERK_ACPI 0x80041002 once", false, nullptr, nullptr, L"Not Support Qorv"},
        {"query", L"fault ExecQuery:ZERK_ACPI 0x80041017 once", false, nullptr, nullptr, L"Other Unknow Error"},
        {"short address", L"", true, L"10.0.0", L"s3cret", L"Illegal IP-Address"},
        {"part above 255", L"", true, L"10.0.0.256", L"s3cret", L"Illegal IP-Address"},
        {"wrong password", L"", true, L"10.0.0.5", L"wrong", L"Username&Password error or insufficient privileges"},
        {"server off line", L"fault ConnectServer:root\\wmi 0x800706BA once", true, L"10.0.0.5", L"s3cret",
         L"Server is OFF Line"},
        {"security", L"fault SetBlanket:root\\wmi 0x80004005 once", true, L"10.0.0.5", L"s3cret",
         L"Can't connect to server"},
        {"no message for 20", L"fault ConnectServer:root\\cimv2 0x80004005 once", true, L"10.0.0.5", L"s3cret",
         nullptr},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        dlg.reset();
        Script(L"reset\nobject 0 16 \"CPU\" value=45 info=0,90,5,1,0,0,0\n"
               L"remote 10.0.0.5 user=admin password=s3cret\n");
        if (*c.script) Script(c.script);
        Open();
        MessageBoxCatcher boxes;
        if (c.remote) {
            Press(CLogin::kRemoteId);
            FillForm(c.host, L"admin", c.password);
            PostPress(CLogin::kLoginId);
            ASSERT_TRUE(PumpUntil([&] { return Panel().LoginButton().Caption() == L"Login" && !Panel().Busy(); }));
        } else {
            PostPress(CLogin::kLocalId);
        }
        if (c.message) {
            ASSERT_TRUE(PumpUntil([&] { return !boxes.Texts().empty(); }));
        }
        ui::PumpFor(700);
        const auto texts = boxes.Texts();
        if (c.message) {
            ASSERT_EQ(1u, texts.size());
            EXPECT_EQ(c.message, texts[0]);
        } else {
            EXPECT_TRUE(texts.empty());
        }
        EXPECT_FALSE(LoggedIn());
        EXPECT_TRUE(PanelOpen());
        EXPECT_EQ(c.remote, Session().Access().IsRemote()) << "the mode stays as it was";
        if (c.remote) {
            EXPECT_EQ(c.host, Panel().IpField().GetText()) << "the fields keep their contents";
            EXPECT_EQ(L"", state::Shared().StatusText.Get());
        }
        ::SendMessageW(dlg->GetHwnd(), WM_CLOSE, 0, 0);
    }
}

TEST_F(LoginTest, LoginPressedTwiceConnectsOnceAndBackWaits)
{
    Open();
    Press(CLogin::kRemoteId);
    FillForm(L"10.0.0.5", L"admin", L"s3cret");
    const int before = locatorsMade;
    connectDelayMs = 800;
    Press(CLogin::kLoginId);
    Press(CLogin::kLoginId);
    EXPECT_TRUE(Panel().Busy());
    Press(CLogin::kBackId);
    EXPECT_TRUE(Session().Access().IsRemote()) << "back is ignored while busy";
    EXPECT_TRUE(::IsWindowVisible(Panel().IpField().GetHwnd()));
    ASSERT_TRUE(PumpUntil([&] { return LoggedIn(); }));
    EXPECT_EQ(before + 1, locatorsMade.load()) << "one connection only";
}

// IDOK and IDCANCEL are the commands a dialog gets for Enter and Esc. The form is filled with data
// that would log in, so an untouched locator count means that no attempt was made, and the panel
// still being open means that Esc did not close it.
TEST_F(LoginTest, EnterDoesNotLogIn)
{
    Open();
    Press(CLogin::kRemoteId);
    FillForm(L"10.0.0.5", L"admin", L"s3cret");
    ::SendMessageW(Panel().GetHwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ::SendMessageW(Panel().GetHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ui::PumpFor(300);
    EXPECT_EQ(0, locatorsMade.load());
    EXPECT_TRUE(PanelOpen());
}

TEST_F(LoginTest, StartUpWithAutoLocalLogsInAndLoadsSettings)
{
    SetSetting(settings::kValueKey, L"5"); // auto, local, recording
    std::vector<ProbePage*> pages;
    UseProbePages(&pages);
    Open();
    EXPECT_EQ(1, Panel().AutoLogin());
    EXPECT_EQ(1u, state::Shared().RecordHwmInfo.load());
    EXPECT_FALSE(Session().Access().IsRemote());
    ASSERT_TRUE(PumpUntil([&] { return LoggedIn(); }));
    EXPECT_EQ(1, pages[0]->loads) << "the login-complete message asks for the settings";
    EXPECT_EQ(1, pages[9]->loads);
}

// 3 is 1 for auto plus 2 for remote. With no host to connect to, the start-up step has to stop
// short of a connection but keep its auto-login flag.
TEST_F(LoginTest, StartUpWithAutoRemoteButNoStoredHostWaitsForTheOperator)
{
    SetSetting(settings::kValueKey, L"3");
    std::vector<ProbePage*> pages;
    UseProbePages(&pages);
    Open();
    EXPECT_EQ(1, Panel().AutoLogin());
    // Leaves time for a start-up login to begin. The locator count then shows that none was even
    // tried, which the missing login alone would not prove.
    ui::PumpFor(1300);
    EXPECT_FALSE(LoggedIn());
    EXPECT_EQ(0, locatorsMade.load());
    // A later login by hand still carries the auto-login flag and does not
    // store the connection.
    Press(CLogin::kRemoteId);
    FillForm(L"10.0.0.5", L"admin", L"s3cret");
    Press(CLogin::kLoginId);
    ASSERT_TRUE(PumpUntil([&] { return LoggedIn(); }));
    EXPECT_EQ(1, pages[0]->loads);
    EXPECT_EQ(L"", Setting(settings::kConnectInfo1Key));
}

TEST_F(LoginTest, StartUpWithAutoRemoteLogsInWithTheRestoredPassword)
{
    SetSetting(settings::kValueKey, L"3");
    SetSetting(settings::kConnectInfo1Key, L"10.0.0.5 admin "); // as SETUP's Save writes it
    ASSERT_TRUE(settings::WriteConnectInfo2(settings::Paths().settingsPath, L"s3cret"));
    Open();
    EXPECT_EQ(L"10.0.0.5", Panel().IpField().GetText());
    EXPECT_EQ(L"admin", Panel().UserField().GetText());
    EXPECT_EQ(L"s3cret", Panel().PasswordField().GetText());
    ASSERT_TRUE(PumpUntil([&] { return LoggedIn(); }));
    EXPECT_TRUE(Session().Access().IsRemote());
    EXPECT_EQ(L"admin", Session().Access().UserName());
    EXPECT_EQ(L"10.0.0.5 admin", Setting(settings::kConnectInfo1Key));
    EXPECT_EQ(L"0", Setting(settings::kConnectInfo3Key)) << "the box's state, as the form set it";
}

TEST_F(LoginTest, ClosingDuringAConnectionReportsNothing)
{
    Open();
    Press(CLogin::kRemoteId);
    FillForm(L"10.0.0.5", L"admin", L"wrong");
    connectDelayMs = 1000;
    MessageBoxCatcher boxes;
    Press(CLogin::kLoginId);
    ui::PumpFor(200);
    ASSERT_TRUE(Panel().Busy());
    Press(CLogin::kCloseId);
    EXPECT_EQ(1, state::Shared().closing.load());
    EXPECT_EQ(nullptr, dlg->GetHwnd()) << "the main window closed";
    EXPECT_FALSE(Panel().Busy()) << "the close waited for the worker";
    ui::PumpFor(500);
    EXPECT_TRUE(boxes.Texts().empty()) << "a late failure is not reported";
    dlg.reset(); // joins the worker
}

} // namespace

namespace {

// Counts the pixels that pass for the label colour. 0xFF1288A1 has red 18, green 136 and blue 161,
// which meets all three limits, and the margins also admit somewhat blended edge pixels. The right
// and bottom edges of the box are not included.
int CountBlue(const ui::LayeredSurface& s, RECT box)
{
    int n = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            const uint32_t p = s.Pixel(x, y);
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            if (b > 110 && g > 90 && r < 60) ++n;
        }
    return n;
}

class LoginPictureTest : public LoginFlowTest {
protected:
    // Draws the window into a surface for the pixel checks and also saves it as a picture next to
    // the test program, for viewing. A picture that cannot be saved fails the test but still
    // returns the surface.
    std::unique_ptr<ui::LayeredSurface> Composed(const wchar_t* name)
    {
        auto surface = std::make_unique<ui::LayeredSurface>(567, 500);
        {
            // The block ends the Graphics object before the picture is saved or a pixel is read,
            // so no drawing is still pending on the bitmap.
            Gdiplus::Graphics g(surface->Bitmap());
            dlg->Compose(g, surface->Height());
        }
        wchar_t exe[MAX_PATH];
        ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
        std::wstring path(exe);
        // Cuts the program's name but keeps the backslash, so that the folder name can be appended
        // directly.
        path.resize(path.find_last_of(L'\\') + 1);
        path += std::wstring(L"console_login_shots\\") + name + L".png";
        ::CreateDirectoryW(path.substr(0, path.find_last_of(L'\\')).c_str(), nullptr);
        EXPECT_TRUE(surface->SavePng(path.c_str()));
        return surface;
    }
};

// Average brightness of a box of the composed surface.
int Brightness(const ui::LayeredSurface& s, RECT box)
{
    long sum = 0, n = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x, ++n) {
            const uint32_t p = s.Pixel(x, y);
            sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
        }
    // The sum covers three colour channels per pixel, hence 3 * n. A pixel of 0xFF1288A1 adds 18 +
    // 136 + 161 = 315 and so counts as 105. The box must hold at least one pixel, or this divides
    // by zero.
    return static_cast<int>(sum / (3 * n));
}

TEST_F(LoginPictureTest, ThePanelDrawsBothOfItsStates)
{
    Open();
    auto choosing = Composed(L"login_choosing");
    // The panel's own background, not the main window's, with the two choices.
    EXPECT_TRUE(::IsWindowVisible(Panel().GetHwnd()));
    // The second box lies near the bottom edge, where the main window's own background shows. The
    // margin of 5 keeps a tiny difference from passing.
    EXPECT_GT(Brightness(*choosing, RECT{60, 140, 230, 320}), Brightness(*choosing, RECT{20, 470, 120, 490}) + 5);

    Press(CLogin::kRemoteId);
    FillForm(L"10.0.0.5", L"admin", L"s3cret");
    // The first picture is kept, so each label area can be compared with itself in the other
    // state. Only the extra 20 pixels count, whatever blue the background has there.
    auto form = Composed(L"login_remote_form");
    // Labels in 0xFF1288A1 at their points, drawn only in the remote form.
    for (const RECT& label : {RECT{84, 188, 170, 206}, RECT{84, 232, 170, 250}, RECT{84, 278, 170, 296},
                              RECT{224, 138, 420, 160}})
        EXPECT_GT(CountBlue(*form, label), CountBlue(*choosing, label) + 20) << label.left << "," << label.top;
}

} // namespace
