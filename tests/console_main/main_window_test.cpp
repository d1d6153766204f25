// The main window driven as the login panel and the pages drive it: the
// login-complete message, page switching, composition, the loss-and-reconnect
// machinery and closing with busy page workers.

#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <intrin.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "app/vellqorvdlg.h"
#include "page_drawing.h"
#include "pages/cpupage.h"
#include "pages/diopage.h"
#include "pages/sensorlistpage.h"
#include "console_fixture.h"
#include "probe_page.h"
#include "recorded_cpu.h"
#include "pump_until.h"
#include "skin/surface.h"
#include "ui/layeredsurface.h"
#include "ui/messages.h"
#include "ui/wait.h"

namespace {

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);

// A page offered only when the board lists objects of its index's type.
class BoardProbePage : public Cpage {
public:
    using Cpage::Cpage;
    int PageProbe(int index) override
    {
        return Session().Access().GetObjectID(index, objects_) == 0 && objects_.count != 0 ? 0 : -1;
    }
};

// A page whose worker sends a synchronous repaint request after every round,
// driven as fast as the test can signal it.
class BusyPage : public Cpage {
public:
    using Cpage::Cpage;
    std::atomic<int> rounds{0};

protected:
    BOOL OnInitDialog() override
    {
        Cpage::OnInitDialog();
        StartWorker();
        ::SetTimer(GetHwnd(), kWorkTimer, 1, nullptr);
        return TRUE;
    }
    void DoRound() override { ++rounds; }
};

uint32_t Mask(std::initializer_list<int> pages)
{
    uint32_t m = 0;
    for (int p : pages) m |= 1u << p;
    return m;
}

class MainWindowTest : public BoardConsoleTest {
protected:
    std::vector<int> reconnected;
    std::unique_ptr<CVellQorvDlg> dlg;

    // A main window whose pages answer their probes as `offered` says.
    void MakeWindow(uint32_t offered)
    {
        dlg = std::make_unique<CVellQorvDlg>(Session(), false);
        for (int i = 0; i < kPageCount; ++i)
            dlg->ReplacePage(i, MakePage<ProbePage>(Session(), i, (offered >> i) & 1 ? 0 : 1, &reconnected));
        Open();
    }
    void Open()
    {
        ASSERT_TRUE(dlg->Create(nullptr));
        ::ShowWindow(dlg->GetHwnd(), SW_SHOWNOACTIVATE);
        ui::PumpFor(50);
    }
    void LogIn(WPARAM loadSettings = 0)
    {
        ::SendMessageW(dlg->GetHwnd(), ui::WM_LOGIN_COMPLETE, loadSettings, 0);
    }
    ProbePage* Probe(int i) { return static_cast<ProbePage*>(dlg->Page(i)); }
    void TearDown() override
    {
        if (dlg && dlg->GetHwnd()) ::SendMessageW(dlg->GetHwnd(), WM_CLOSE, 0, 0);
        dlg.reset();
        BoardConsoleTest::TearDown();
    }
    void Shot(ui::LayeredSurface& surface, const wchar_t* name)
    {
        std::wstring path = std::wstring(QORV_SHOTS_DIR) + L"/" + name + L".png";
        EXPECT_TRUE(surface.SavePng(path.c_str()));
    }
    // Composes the window as a repaint does, into a surface the test keeps.
    std::unique_ptr<ui::LayeredSurface> Composed()
    {
        auto surface = std::make_unique<ui::LayeredSurface>(567, 500);
        Gdiplus::Graphics g(surface->Bitmap());
        dlg->Compose(g, surface->Height());
        return surface;
    }
};

std::string ReadFile(const std::wstring& path)
{
    std::string text;
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got) text.append(buffer, got);
    ::CloseHandle(file);
    return text;
}

bool IsVisible(Cpage* page)
{
    return page->GetHwnd() && (::GetWindowLongPtrW(page->GetHwnd(), GWL_STYLE) & WS_VISIBLE);
}

RECT WindowRectInParent(HWND child)
{
    RECT r;
    ::GetWindowRect(child, &r);
    ::MapWindowPoints(nullptr, ::GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TEST_F(MainWindowTest, LoginBuildsTheBarFromTheOfferedPages)
{
    MakeWindow(Mask({0, 1, 8}));
    LogIn();
    EXPECT_EQ(Mask({0, 1, 8}), dlg->OfferedMask());
    for (int i = 0; i < kPageCount; ++i) EXPECT_EQ(i, Probe(i)->probedWith) << "page " << i << " asked with its index";

    const struct { int page; LONG left, right; } expected[] = {{8, 490, 539}, {1, 439, 488}, {0, 389, 438}};
    for (const auto& e : expected) {
        CMyButton* button = dlg->PageButton(e.page);
        ASSERT_NE(nullptr, button) << e.page;
        const RECT r = WindowRectInParent(button->GetHwnd());
        EXPECT_EQ(e.left, r.left) << e.page;
        EXPECT_EQ(e.right, r.right) << e.page;
        EXPECT_EQ(49, r.top);
        EXPECT_EQ(86, r.bottom);
        EXPECT_TRUE(::IsWindowVisible(button->GetHwnd()));
        // Page windows sit at (14, 86), 543 by 359.
        const RECT p = WindowRectInParent(dlg->Page(e.page)->GetHwnd());
        EXPECT_EQ((RECT{14, 86, 14 + 543, 86 + 359}).left, p.left);
        EXPECT_EQ(86, p.top);
        EXPECT_EQ(543, p.right - p.left);
        EXPECT_EQ(359, p.bottom - p.top);
    }
    for (int i : {2, 3, 4, 5, 6, 7, 9}) {
        EXPECT_EQ(nullptr, dlg->PageButton(i)) << i;
        EXPECT_EQ(nullptr, dlg->Page(i)->GetHwnd()) << "no window for page " << i;
    }
    // The lowest offered page is shown and its button selected with the hover look.
    EXPECT_TRUE(IsVisible(dlg->Page(0)));
    EXPECT_FALSE(IsVisible(dlg->Page(1)));
    EXPECT_TRUE(dlg->PageButton(0)->Selected());
    EXPECT_EQ(dlg->PageButton(0)->hoverImage, dlg->PageButton(0)->CurrentImage());
    EXPECT_EQ(0xFF9F8923u, dlg->PageButton(0)->CurrentColor());
    EXPECT_FALSE(dlg->PageButton(1)->Selected());
    EXPECT_STREQ(L"Temperature Sensors", dlg->Page(0)->Title());
    EXPECT_STREQ(L"POWER", dlg->Page(8)->Title());
    // The window buttons, each as large as its normal image.
    const RECT minimize = WindowRectInParent(dlg->MinimizeButton().GetHwnd());
    const RECT close = WindowRectInParent(dlg->CloseButton().GetHwnd());
    EXPECT_EQ(480, minimize.left);
    EXPECT_EQ(5, minimize.top);
    EXPECT_EQ(21, minimize.right - minimize.left);
    EXPECT_EQ(510, close.left);
    EXPECT_EQ(23, close.right - close.left);
    EXPECT_TRUE(::IsWindowVisible(close.left ? dlg->CloseButton().GetHwnd() : nullptr));
    // Settings are loaded only when the login asks for it.
    EXPECT_EQ(0, Probe(0)->loads);
    // The login line, with the connection's (here empty) user name.
    EXPECT_NE(std::string::npos, ReadFile(folder + L"Login.log").find("=User  Login\r\n"));
}

TEST_F(MainWindowTest, TheWindowIsBorderlessAndAsLargeAsItsBackground)
{
    MakeWindow(0);
    RECT window, client;
    ::GetWindowRect(dlg->GetHwnd(), &window);
    ::GetClientRect(dlg->GetHwnd(), &client);
    EXPECT_EQ(567, window.right - window.left);
    EXPECT_EQ(500, window.bottom - window.top);
    // Children sit where the surface draws them: client and window coincide.
    POINT origin = {0, 0};
    ::ClientToScreen(dlg->GetHwnd(), &origin);
    EXPECT_EQ(window.left, origin.x);
    EXPECT_EQ(window.top, origin.y);
    EXPECT_EQ(567, client.right);
    EXPECT_EQ(500, client.bottom);
    wchar_t title[64] = {};
    ::GetWindowTextW(dlg->GetHwnd(), title, 64);
    EXPECT_STREQ(L"Qorv V1.30", title);
}

TEST_F(MainWindowTest, ALoginWithNoPageOfferedLeavesAnEmptyBar)
{
    MakeWindow(0);
    LogIn(1);
    EXPECT_EQ(0u, dlg->OfferedMask());
    for (int i = 0; i < kPageCount; ++i) {
        EXPECT_EQ(nullptr, dlg->PageButton(i));
        EXPECT_EQ(nullptr, dlg->Page(i)->GetHwnd());
        EXPECT_EQ(0, Probe(i)->loads);
    }
}

TEST_F(MainWindowTest, TheConsolesOwnPagesOfferAllButVoltage)
{
    // The smart fan page needs a controllable fan on the board.
    Script(L"object 5 48 \"CPU Smart FAN\" value=0x46321E14 value2=0x64503C28\n");
    Session().Access().SetRemote(false);
    ASSERT_EQ(0, Session().Connect(L"Local(127.0.0.1)", L"", L""));
    dlg = std::make_unique<CVellQorvDlg>(Session(), false);
    Open();
    LogIn();
    // Not connected remotely: no POWER page; CPU depends on the processor.
    EXPECT_EQ(0x0FBu, dlg->OfferedMask() & 0x1FFu);
    EXPECT_EQ(nullptr, dlg->PageButton(2));
    EXPECT_EQ(nullptr, dlg->Page(2)->GetHwnd());
    EXPECT_STREQ(L"Watch Dog Timer(WDT)", dlg->Page(3)->Title());
    EXPECT_STREQ(L"", dlg->Page(9)->Title());
}

TEST_F(MainWindowTest, PagesAreCreatedInTheirFixedOrder)
{
    dlg = std::make_unique<CVellQorvDlg>(Session(), false);
    // Watchdog, temperature, fan, voltage, power, DIO, smart fan, SETUP, Event List, CPU.
    const int order[kPageCount] = {3, 0, 1, 2, 8, 4, 5, 7, 6, 9};
    const int base = dlg->Page(3)->StopEventNumber();
    for (int k = 0; k < kPageCount; ++k) {
        EXPECT_EQ(base + 2 * k, dlg->Page(order[k])->StopEventNumber()) << order[k];
        EXPECT_EQ(base + 2 * k + 1, dlg->Page(order[k])->WorkEventNumber()) << order[k];
    }
}

TEST_F(MainWindowTest, ProbesAskTheBoard)
{
    Script(L"clear objects\nobject 1 32 \"CPU FAN\" value=2400 info=0,6000,600,1,0,0,0\n");
    Session().Access().SetRemote(false);
    ASSERT_EQ(0, Session().Connect(L"Local(127.0.0.1)", L"", L""));
    dlg = std::make_unique<CVellQorvDlg>(Session(), false);
    for (int i : {0, 1}) dlg->ReplacePage(i, MakePage<BoardProbePage>(Session()));
    Open();
    LogIn();
    EXPECT_FALSE(dlg->OfferedMask() & 1u) << "no temperature sensors on this board";
    EXPECT_TRUE(dlg->OfferedMask() & 2u) << "one fan";
    const std::wstring calls = Calls();
    EXPECT_NE(std::wstring::npos, calls.find(L"GetObjectID")) << std::string(calls.begin(), calls.end());
}

TEST_F(MainWindowTest, PressingAPageButtonSwitchesPages)
{
    MakeWindow(Mask({0, 1, 8}));
    LogIn();
    ::SendMessageW(dlg->GetHwnd(), WM_COMMAND, MAKEWPARAM(1026, BN_CLICKED), 0);
    EXPECT_TRUE(IsVisible(dlg->Page(8)));
    EXPECT_FALSE(IsVisible(dlg->Page(0)));
    EXPECT_FALSE(IsVisible(dlg->Page(1)));
    EXPECT_TRUE(dlg->PageButton(8)->Selected());
    EXPECT_FALSE(dlg->PageButton(0)->Selected());
    EXPECT_EQ(dlg->PageButton(0)->normalImage, dlg->PageButton(0)->CurrentImage());
    EXPECT_EQ(0xFFFFFFFFu, dlg->PageButton(0)->CurrentColor());
    // The visible page's own button keeps it visible and selected.
    ::SendMessageW(dlg->GetHwnd(), WM_COMMAND, MAKEWPARAM(1026, BN_CLICKED), 0);
    EXPECT_TRUE(IsVisible(dlg->Page(8)));
    EXPECT_TRUE(dlg->PageButton(8)->Selected());
}

TEST_F(MainWindowTest, SaveAndLoadReachEveryPageWithAWindow)
{
    MakeWindow(Mask({1, 6}));
    LogIn(1);
    EXPECT_EQ(1, Probe(1)->loads) << "the login asked for the settings";
    ::SendMessageW(dlg->GetHwnd(), ui::WM_SAVE_ALL, 0, 0);
    ::SendMessageW(dlg->GetHwnd(), ui::WM_LOAD_ALL, 0, 0);
    for (int i = 0; i < kPageCount; ++i) {
        const bool offered = i == 1 || i == 6;
        EXPECT_EQ(offered ? 1 : 0, Probe(i)->saves) << i;
        EXPECT_EQ(offered ? 2 : 0, Probe(i)->loads) << i;
    }
}

// Two pictures of the window's size, pixel by pixel.
long PixelsThatDiffer(const ui::LayeredSurface& a, const ui::LayeredSurface& b)
{
    long differ = 0;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x) differ += a.Pixel(x, y) != b.Pixel(x, y);
    return differ;
}

// Pixels of the composed surface, premultiplied ARGB.
bool IsWhitish(uint32_t p)
{
    return ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) > 200;
}
bool IsVersionBlue(uint32_t p)
{
    // 0xFF1288A1 and its antialiased mixes over the dark background.
    const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    return b > 110 && g > 90 && r < 60;
}

TEST_F(MainWindowTest, CompositionDrawsTitleStatusAndVersionWhereTheyBelong)
{
    Session().Access().SetRemote(false);
    ASSERT_EQ(0, Session().Connect(L"Local(127.0.0.1)", L"", L""));
    MakeWindow(0);
    auto before = Composed();
    Shot(*before, L"before_login");
    // Before login the version is large at (320, 442).
    EXPECT_GT(CountIn(*before, RECT{320, 442, 380, 465}, IsVersionBlue), 40);
    EXPECT_EQ(0, CountIn(*before, RECT{190, 459, 250, 480}, IsVersionBlue));

    MakeWindow(Mask({0, 1, 8}));
    LogIn();
    state::Shared().StatusText.Set(L"Server is OFF Line");
    auto after = Composed();
    Shot(*after, L"after_login");
    EXPECT_STREQ(L"Local(127.0.0.1)", dlg->ServerText());
    // Server text at (24, 4), status line at (140, 4), both white.
    EXPECT_GT(CountIn(*after, RECT{24, 4, 120, 24}, IsWhitish), 40);
    EXPECT_GT(CountIn(*after, RECT{140, 4, 300, 24}, IsWhitish), 60);
    // After login the version is small at (190, 459).
    EXPECT_GT(CountIn(*after, RECT{190, 459, 240, 478}, IsVersionBlue), 30);
    EXPECT_EQ(0, CountIn(*after, RECT{330, 442, 380, 458}, IsVersionBlue));
    // The visible page's title at (87, 115) in 0xFF009FB9.
    EXPECT_GT(CountIn(*after, RECT{87, 115, 300, 140},
                      [](uint32_t p) { return ((p >> 8) & 0xFF) > 120 && (p & 0xFF) > 140 && ((p >> 16) & 0xFF) < 40; }),
              100);
    // Fully opaque wherever the background is.
    EXPECT_EQ(0xFFu, after->Pixel(283, 250) >> 24);
    state::Shared().StatusText.Clear();
}

// A repaint starts from a kept copy of the background, onto a kept surface;
// what it shows must be what a full draw from nothing gives, every time,
// whatever the repaint before it left on the surface.
TEST_F(MainWindowTest, RepaintsFromTheKeptBackgroundMatchAFullDrawPixelForPixel)
{
    Session().Access().SetRemote(false);
    ASSERT_EQ(0, Session().Connect(L"Local(127.0.0.1)", L"", L""));
    MakeWindow(Mask({0, 1, 8}));
    LogIn();
    const wchar_t* const statuses[] = {L"Server is OFF Line", L"", L"Connecting to the server..."};
    for (const wchar_t* status : statuses) {
        SCOPED_TRACE(::testing::Message() << "status \"" << std::string(status, status + ::wcslen(status)) << "\"");
        state::Shared().StatusText.Set(status);
        const unsigned before = dlg->PresentCount();
        dlg->ComposeAndPresent();
        ASSERT_EQ(before + 1, dlg->PresentCount());
        const ui::LayeredSurface* shown = dlg->LastPicture();
        ASSERT_NE(nullptr, shown);
        auto drawn = Composed();
        ASSERT_EQ(drawn->Width(), shown->Width());
        ASSERT_EQ(drawn->Height(), shown->Height());
        EXPECT_EQ(0, PixelsThatDiffer(*drawn, *shown));
    }
    state::Shared().StatusText.Clear();
}

// The console's own pages, each shown in turn after a local login and after a
// remote one (the POWER page is offered only there): the kept picture carries
// the shown page's unchanging part, which must not change what the window
// shows.
TEST_F(MainWindowTest, EveryPageShowsThePictureAFullDrawGives)
{
    Script(L"object 5 48 \"CPU Smart FAN\" value=0x46321E14 value2=0x64503C28\n"
           L"dio 8 8 in=0x05 out=0x02\n");
    // The CPU page is offered on an Intel processor only; elsewhere it shows a recorded one.
    int vendor[4] = {};
    __cpuid(vendor, 0);
    const bool intel = IsIntelVendor(static_cast<uint32_t>(vendor[1]), static_cast<uint32_t>(vendor[3]),
                                     static_cast<uint32_t>(vendor[2]));
    uint32_t shownPages = 0;
    for (const bool remote : {false, true}) {
        SCOPED_TRACE(remote ? "remote login" : "local login");
        Session().Access().SetRemote(remote);
        ASSERT_EQ(0, remote ? Session().Connect(L"10.0.0.5", L"admin", L"s3cret")
                            : Session().Connect(L"Local(127.0.0.1)", L"", L""));
        dlg = std::make_unique<CVellQorvDlg>(Session(), false);
        if (!intel) dlg->ReplacePage(kPageCpu, MakePage<CCpuPage>(Session(), recordedcpu::IntelDesktop()));
        Open();
        LogIn();
        for (int i = 0; i < kPageCount; ++i) {
            if (!(dlg->OfferedMask() & (1u << i))) continue;
            SCOPED_TRACE(::testing::Message() << "page " << i);
            ::SendMessageW(dlg->GetHwnd(), WM_COMMAND, MAKEWPARAM(kPageTable[i].commandId, BN_CLICKED), 0);
            dlg->ComposeAndPresent();
            const ui::LayeredSurface* shown = dlg->LastPicture();
            ASSERT_NE(nullptr, shown);
            auto drawn = Composed();
            EXPECT_EQ(0, PixelsThatDiffer(*drawn, *shown));
            shownPages |= 1u << i;
        }
        ::SendMessageW(dlg->GetHwnd(), WM_CLOSE, 0, 0);
        dlg.reset();
        Session().Exit();
    }
    Session().Access().SetRemote(false);
    // Every page but Voltage, which is never offered.
    uint32_t expected = 0;
    for (int i : {kPageTemp, kPageFan, kPageWdt, kPageDio, kPageSmartFan, kPageEvent, kPageSetup, kPagePower, kPageCpu})
        expected |= 1u << i;
    EXPECT_EQ(expected, shownPages) << std::hex << shownPages;
}

// The kept picture of the still layer is drawn again exactly when what it
// shows has changed: a poll that changes only readings, lamps or the status
// line reuses it, anything else draws it anew. Either way the window shows
// what a full draw from nothing gives.
TEST_F(MainWindowTest, TheKeptPictureIsDrawnAgainOnlyWhenItsStillPartChanged)
{
    Script(L"object 0 16 \"CPU\" value=45 info=0,90,5,1,0,0,0\n"
           L"object 0 17 \"Board\" value=40 info=0,75,5,1,0,0,0\n"
           L"object 1 32 \"CPU FAN\" value=2400 info=0,6000,600,1,0,0,0\n"
           L"dio 8 8 in=0x05 out=0x02\n");
    Session().Access().SetRemote(false);
    ASSERT_EQ(0, Session().Connect(L"Local(127.0.0.1)", L"", L""));
    dlg = std::make_unique<CVellQorvDlg>(Session(), false);
    Open();
    LogIn();
    auto* temperature = dynamic_cast<CSensorListPage*>(dlg->Page(kPageTemp));
    ASSERT_NE(nullptr, temperature);
    ASSERT_EQ(2, temperature->Rows());
    Cpage* dio = dlg->Page(kPageDio);
    ASSERT_NE(nullptr, dio);
    auto click = [&](int page) {
        ::SendMessageW(dlg->GetHwnd(), WM_COMMAND, MAKEWPARAM(kPageTable[page].commandId, BN_CLICKED), 0);
    };
    click(kPageTemp);
    struct Step {
        const char* what;
        std::function<void()> act;
        bool redrawn;
    };
    const Step steps[] = {
        {"a poll with a new reading", [&] {
             ASSERT_TRUE(board->Command(L"value 0x11 52"));
             ASSERT_TRUE(RunPageRound(*temperature));
         }, false},
        {"the status line set", [&] {
             state::Shared().StatusText.Set(L"Server is OFF Line");
             dlg->ComposeAndPresent();
         }, false},
        {"an Alert box checked on a row within its limits", [&] {
             ::SendMessageW(temperature->AlertBox(1).GetHwnd(), BM_CLICK, 0, 0);
         }, true},
        {"a poll that takes that row above its high limit: its name turns red", [&] {
             ASSERT_TRUE(board->Command(L"value 0x11 80"));
             ASSERT_TRUE(RunPageRound(*temperature));
             ASSERT_TRUE(temperature->RowAlerted(1));
         }, true},
        // Setting a field asks for no repaint; the next one, a poll's, finds it.
        {"a limit set in a field, then a poll", [&] {
             temperature->HighEdit(0).SetText(L"95");
             ASSERT_TRUE(RunPageRound(*temperature));
         }, true},
        {"the pointer over another page's button", [&] {
             dlg->PageButton(kPageFan)->SetLook(true);
             dlg->ComposeAndPresent();
         }, true},
        {"the DIO page shown", [&] { click(kPageDio); }, true},
        {"a poll with an input pin changed", [&] {
             const unsigned shown = dlg->PresentCount();
             const uint32_t pins = static_cast<CDioPage*>(dio)->PinState();
             ASSERT_TRUE(board->Command(L"dio 8 8 in=0x04 out=0x02"));
             // The page's own repaint after the poll that saw the change.
             ASSERT_TRUE(PumpUntil([&] {
                 return static_cast<CDioPage*>(dio)->PinState() != pins && dlg->PresentCount() != shown;
             }));
         }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        dlg->ComposeAndPresent();
        const unsigned before = dlg->StillPictures();
        step.act();
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(step.redrawn, dlg->StillPictures() != before) << dlg->StillPictures() - before;
        const ui::LayeredSurface* shown = dlg->LastPicture();
        ASSERT_NE(nullptr, shown);
        auto drawn = Composed();
        EXPECT_EQ(0, PixelsThatDiffer(*drawn, *shown));
    }
    state::Shared().StatusText.Clear();
}

TEST_F(MainWindowTest, AMissingImageDrawsNothing)
{
    MakeWindow(Mask({0}));
    LogIn();
    auto plain = Composed();
    // Slot 0 of page 0 gets image 147 (the Voltage page's button), which the skin does not have.
    struct IconPage : ProbePage {
        using ProbePage::ProbePage;
        void UseMissingIcon() { images_[0] = skin::LoadPng(skin::ImageId::VoltageTab); }
        bool HasIcon() const { return images_[0] != nullptr; }
    };
    auto page = MakePage<IconPage>(Session(), 0, 0, nullptr);
    page->UseMissingIcon();
    EXPECT_FALSE(page->HasIcon());
    dlg = std::make_unique<CVellQorvDlg>(Session(), false);
    dlg->ReplacePage(0, std::move(page));
    for (int i = 1; i < kPageCount; ++i) dlg->ReplacePage(i, MakePage<ProbePage>(Session(), i, 1, nullptr));
    Open();
    LogIn();
    auto missing = Composed();
    // The icon area (42, 115) looks as it does with no icon at all.
    for (int y = 115; y < 145; ++y)
        for (int x = 42; x < 86; ++x) ASSERT_EQ(plain->Pixel(x, y), missing->Pixel(x, y)) << x << "," << y;
}

bool IsTitleColour(uint32_t p)
{
    // 0xFF009FB9 and its antialiased mixes.
    return ((p >> 8) & 0xFF) > 120 && (p & 0xFF) > 140 && ((p >> 16) & 0xFF) < 40;
}

// The address an IP-address control holds, 0 while any field is blank.
DWORD AddressIn(HWND control)
{
    DWORD address = 0;
    return ::SendMessageW(control, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address)) == 4 ? address : 0;
}

TEST_F(MainWindowTest, CompositionLeavesStandardControlsAloneAndStillDrawsOurOwn)
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_INTERNET_CLASSES};
    ASSERT_TRUE(::InitCommonControlsEx(&controls));
    MakeWindow(Mask({0, 1}));
    LogIn();
    ASSERT_TRUE(IsVisible(dlg->Page(0)));
    // To an IP-address control our repaint request is IPM_CLEARADDRESS; one
    // sits on the main window, one on the visible page.
    struct Field {
        HWND parent;
        DWORD address;
        HWND control;
    } fields[] = {{dlg->GetHwnd(), static_cast<DWORD>(MAKEIPADDRESS(10, 0, 0, 5)), nullptr},
                  {dlg->Page(0)->GetHwnd(), static_cast<DWORD>(MAKEIPADDRESS(192, 168, 7, 21)), nullptr}};
    for (Field& f : fields) {
        f.control = ::CreateWindowExW(0, WC_IPADDRESSW, L"", WS_CHILD | WS_VISIBLE, 200, 300, 150, 22, f.parent,
                                      nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, f.control);
        ::SendMessageW(f.control, IPM_SETADDRESS, 0, static_cast<LPARAM>(f.address));
        ASSERT_EQ(f.address, AddressIn(f.control));
    }

    auto drawn = Composed();
    Shot(*drawn, L"address_controls");
    ::SendMessageW(dlg->GetHwnd(), ui::WM_REPAINT, 0, 0); // and once as a worker asks for it
    for (const Field& f : fields) EXPECT_EQ(f.address, AddressIn(f.control)) << std::hex << f.address;

    // The page (a dialog of ours) drew its title at (87, 115) in 0xFF009FB9 ...
    EXPECT_GT(CountIn(*drawn, RECT{87, 115, 300, 140}, IsTitleColour), 100);
    // ... and the close button (a skinned control) drew itself: without it
    // its place looks different.
    const RECT close = WindowRectInParent(dlg->CloseButton().GetHwnd());
    ::ShowWindow(dlg->CloseButton().GetHwnd(), SW_HIDE);
    auto withoutClose = Composed();
    int differing = 0;
    for (int y = close.top; y < close.bottom; ++y)
        for (int x = close.left; x < close.right; ++x)
            if (drawn->Pixel(x, y) != withoutClose->Pixel(x, y)) ++differing;
    EXPECT_GT(differing, 50);
}

TEST_F(MainWindowTest, ConnectionLossIsIgnoredWhileConnectedOrReconnecting)
{
    Session().Access().SetRemote(false);
    ASSERT_EQ(0, Session().Connect(L"Local(127.0.0.1)", L"", L""));
    MakeWindow(Mask({0, 1}));
    LogIn();
    ::SendMessageW(dlg->GetHwnd(), ui::WM_CONNECTION_LOST, 0, 0);
    EXPECT_FALSE(dlg->Reconnecting()) << "the connection is still up";
    ui::PumpFor(700);
    EXPECT_FALSE(dlg->ReconnectAttemptRunning());
    EXPECT_TRUE(reconnected.empty());
}

TEST_F(MainWindowTest, ALostConnectionIsReopenedAndEveryOfferedPageHearsOfIt)
{
    Session().Access().SetRemote(false);
    ASSERT_EQ(0, Session().Connect(L"Local(127.0.0.1)", L"", L""));
    MakeWindow(Mask({0, 1, 6, 8}));
    LogIn();

    Script(L"server down");
    WMIACCESS::ValuePack pack = {};
    ASSERT_EQ(17, Session().Access().GetValue(16, pack));
    ASSERT_FALSE(Session().Access().IsConnected());
    ::SendMessageW(dlg->GetHwnd(), ui::WM_CONNECTION_LOST, 0, 0);
    EXPECT_TRUE(dlg->Reconnecting());
    // A second report while reconnecting changes nothing.
    ::SendMessageW(dlg->GetHwnd(), ui::WM_CONNECTION_LOST, 0, 0);
    EXPECT_TRUE(dlg->Reconnecting());

    ui::PumpFor(1600);
    EXPECT_TRUE(dlg->Reconnecting()) << "the server is still down";
    EXPECT_TRUE(reconnected.empty());

    Script(L"server up");
    const ULONGLONG deadline = ::GetTickCount64() + 10000;
    while (dlg->Reconnecting() && ::GetTickCount64() < deadline) ui::PumpFor(50);
    ui::PumpFor(100);
    ASSERT_FALSE(dlg->Reconnecting());
    EXPECT_TRUE(Session().Access().IsConnected());
    EXPECT_EQ(L"", state::Shared().StatusText.Get());
    EXPECT_EQ((std::vector<int>{8, 6, 1, 0}), reconnected) << "from page 9 down to page 0, offered pages only";
}

// Pages on several threads meet the same loss at once, twice: each loss is
// reported to the main window once, and the second is reopened as the first.
TEST_F(MainWindowTest, EachLossSeenByManyThreadsIsReportedOnceAndReopened)
{
    Session().Access().SetRemote(false);
    ASSERT_EQ(0, Session().Connect(L"Local(127.0.0.1)", L"", L""));
    MakeWindow(Mask({0, 1}));
    LogIn();
    HWND main = dlg->GetHwnd();

    for (unsigned loss = 1; loss <= 2; ++loss) {
        SCOPED_TRACE(loss);
        Session().Access().MarkConnectionLost();
        HANDLE go = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atomic<int> done{0};
        std::vector<std::thread> pages;
        for (int i = 0; i < 6; ++i)
            pages.emplace_back([&] {
                ::WaitForSingleObject(go, INFINITE);
                Session().ReportLost(main);
                ++done;
            });
        ::SetEvent(go);
        // The reports are sent: the window thread keeps delivering them.
        ASSERT_TRUE(PumpUntil([&] { return done == 6; }));
        for (std::thread& t : pages) t.join();
        ::CloseHandle(go);
        EXPECT_EQ(loss, Session().LossReportsSent());
        ASSERT_TRUE(PumpUntil([&] { return !dlg->Reconnecting() && !dlg->ReconnectAttemptRunning(); }));
        EXPECT_TRUE(Session().Access().IsConnected());
        EXPECT_FALSE(Session().LossReported()) << "the next loss is reported again";
    }
    EXPECT_EQ((std::vector<int>{1, 0, 1, 0}), reconnected);
}

// A report the main window takes while the connection is up (a liveness check
// of a machine that stopped answering) is let go: the next one is sent too.
TEST_F(MainWindowTest, AReportTakenWhileConnectedIsLetGo)
{
    Session().Access().SetRemote(false);
    ASSERT_EQ(0, Session().Connect(L"Local(127.0.0.1)", L"", L""));
    MakeWindow(Mask({0}));
    LogIn();
    Session().ReportLost(dlg->GetHwnd());
    Session().ReportLost(dlg->GetHwnd());
    EXPECT_EQ(2u, Session().LossReportsSent());
    EXPECT_FALSE(dlg->Reconnecting());
    EXPECT_FALSE(Session().LossReported());
}

DWORD ThreadCount()
{
    DWORD n = 0;
    HANDLE snap = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    THREADENTRY32 e = {sizeof(e)};
    if (::Thread32First(snap, &e)) {
        do {
            if (e.th32OwnerProcessID == ::GetCurrentProcessId()) ++n;
        } while (::Thread32Next(snap, &e));
    }
    ::CloseHandle(snap);
    return n;
}

TEST_F(MainWindowTest, ClosingWhileWorkersSendRepaintsEndsEveryWorker)
{
    const DWORD threadsBefore = ThreadCount();
    // Wine takes about 2 s to destroy a top-level window without a window
    // manager, which bounds how many rounds fit in the test's time.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        dlg = std::make_unique<CVellQorvDlg>(Session(), false);
        std::vector<BusyPage*> busy;
        for (int i = 0; i < kPageCount; ++i) {
            auto page = MakePage<BusyPage>(Session());
            busy.push_back(page.get());
            dlg->ReplacePage(i, std::move(page));
        }
        Open();
        LogIn();
        // Every page visible, so every round of every worker asks for a repaint.
        for (int i = 0; i < kPageCount; ++i) dlg->Page(i)->Show(true);
        // The kicker holds handles of its own to the pages' work events, so
        // it can go on signalling while the pages close theirs.
        std::vector<qorv::unique_handle> work;
        for (int i = 0; i < kPageCount; ++i) {
            wchar_t name[32];
            std::swprintf(name, 32, L"Timer%d", dlg->Page(i)->WorkEventNumber());
            work.emplace_back(::OpenEventW(EVENT_MODIFY_STATE, FALSE, name));
            ASSERT_TRUE(work.back());
        }
        std::atomic<bool> stop{false};
        std::thread kicker([&] {
            while (!stop)
                for (auto& e : work) ::SetEvent(e.get());
        });
        // Not pumping: every worker is soon blocked in its repaint request,
        // waiting for this thread, when the close arrives.
        ::Sleep(60);
        int rounds = 0;
        for (BusyPage* p : busy) rounds += p->rounds;
        ::SendMessageW(dlg->GetHwnd(), WM_CLOSE, 0, 0);
        stop = true;
        kicker.join();
        EXPECT_GT(rounds, 0);
        EXPECT_EQ(nullptr, dlg->GetHwnd());
        dlg.reset();
    }
    ui::PumpFor(100);
    EXPECT_LE(ThreadCount(), threadsBefore + 1) << "no worker thread outlives its page";
}

// An offered page whose worker runs a round whenever its work event is
// signalled and which lets the test start short-lived threads; it counts the
// reconnect notices it gets once the console is closing.
class ClosingPage : public Cpage {
public:
    ClosingPage(session::FirmwareSession& session, std::atomic<int>* reconnectsWhileClosing)
        : Cpage(session), reconnectsWhileClosing_(reconnectsWhileClosing)
    {
    }
    int PageProbe(int) override { return 0; }
    void Reconnected() override
    {
        if (state::Shared().closing) ++*reconnectsWhileClosing_;
    }
    // A short-lived thread that asks `main` to repaint every few milliseconds
    // until the page stops, then reports a lost and a restored connection, as
    // a setting or liveness thread does whose call fails late.
    bool StartLateReporter(HWND main)
    {
        return StartTask([this, main] {
            while (!Stopping()) {
                ::SendMessageW(main, ui::WM_REPAINT, 0, 0);
                ::Sleep(5);
            }
            ::SendMessageW(main, ui::WM_CONNECTION_LOST, 0, 0);
            ::Sleep(2);
            ::SendMessageW(main, ui::WM_CONNECTION_BACK, 0, 0);
            ::Sleep(2);
            ::SendMessageW(main, ui::WM_CONNECTION_LOST, 0, 0);
        });
    }

protected:
    BOOL OnInitDialog() override
    {
        Cpage::OnInitDialog();
        StartWorker();
        return TRUE;
    }
    void DoRound() override {}

private:
    std::atomic<int>* reconnectsWhileClosing_;
};

TEST_F(MainWindowTest, ClosingWithEveryKindOfThreadBusyLeavesNoThreadAndReachesNoPage)
{
    Session().Access().SetRemote(false);
    ASSERT_EQ(0, Session().Connect(L"Local(127.0.0.1)", L"", L""));
    const DWORD threadsBefore = ThreadCount();
    struct Case {
        bool closeButton;     // state::Shared().closing set first, as the close button does
        DWORD connectDelayMs; // 0: no reconnect attempt under way at the close
    };
    // The longest Connect outlasts the rest of the close (about 2 s).
    const Case cases[] = {{true, 0}, {false, 0}, {true, 150}, {false, 150}, {true, 3000}, {false, 3000}};
    for (int round = 0; round < 12; ++round) {
        const Case& c = cases[round % std::size(cases)];
        SCOPED_TRACE(testing::Message() << "round " << round << (c.closeButton ? " close button" : " WM_CLOSE")
                                        << " connect delay " << c.connectDelayMs);
        connectDelayMs = 0;
        Session().Access().MarkConnectionLost();
        // Static: the pages hold its address until they are gone, even when an
        // assertion ends the test and the fixture closes the window.
        static std::atomic<int> reconnectsWhileClosing;
        reconnectsWhileClosing = 0;
        dlg = std::make_unique<CVellQorvDlg>(Session(), false);
        std::vector<ClosingPage*> pages;
        for (int i = 0; i < kPageCount; ++i) {
            auto page = MakePage<ClosingPage>(Session(), &reconnectsWhileClosing);
            pages.push_back(page.get());
            dlg->ReplacePage(i, std::move(page));
        }
        Open();
        LogIn();
        HWND main = dlg->GetHwnd();
        // Every page visible, so every round of every worker asks for a repaint.
        for (ClosingPage* page : pages) page->Show(true);

        if (c.connectDelayMs) {
            // The loss starts timer 103; its tick starts an attempt whose
            // Connect is kept busy until after the close has begun.
            connectDelayMs = static_cast<int>(c.connectDelayMs);
            ::SendMessageW(main, ui::WM_CONNECTION_LOST, 0, 0);
            ASSERT_TRUE(dlg->Reconnecting());
            const ULONGLONG deadline = ::GetTickCount64() + 3000;
            while (!dlg->ReconnectAttemptRunning() && ::GetTickCount64() < deadline) ui::PumpFor(5);
            ASSERT_TRUE(dlg->ReconnectAttemptRunning());
        } else {
            ASSERT_FALSE(dlg->Reconnecting());
        }

        std::vector<qorv::unique_handle> work;
        for (ClosingPage* page : pages) {
            wchar_t name[32];
            std::swprintf(name, 32, L"Timer%d", page->WorkEventNumber());
            work.emplace_back(::OpenEventW(EVENT_MODIFY_STATE, FALSE, name));
            ASSERT_TRUE(work.back());
        }
        for (ClosingPage* page : pages) ASSERT_TRUE(page->StartLateReporter(main));
        std::atomic<bool> stop{false};
        std::thread kicker([&] {
            while (!stop && !state::Shared().closing) {
                for (auto& e : work) ::SetEvent(e.get());
                ::Sleep(1);
            }
        });
        // Once the close has begun, another thread keeps reporting losses and
        // restored connections, posted and sent.
        std::thread reporter([&] {
            while (!stop && !state::Shared().closing) ::Sleep(1);
            while (!stop) {
                DWORD_PTR unused = 0;
                ::PostMessageW(main, ui::WM_CONNECTION_LOST, 0, 0);
                ::SendMessageTimeoutW(main, ui::WM_CONNECTION_BACK, 0, 0, SMTO_NORMAL, 1000, &unused);
                ::PostMessageW(main, ui::WM_CONNECTION_BACK, 0, 0);
                ::SendMessageTimeoutW(main, ui::WM_CONNECTION_LOST, 0, 0, SMTO_NORMAL, 1000, &unused);
                ::Sleep(5);
            }
        });
        // Not pumping: workers and tasks are soon blocked in their messages
        // to the main window, waiting for this thread, when the close arrives.
        ::Sleep(40);
        if (c.closeButton) state::Shared().closing = 1;
        ::SendMessageW(main, WM_CLOSE, 0, 0);
        stop = true;
        kicker.join();
        reporter.join();
        ui::PumpFor(20); // what was posted meets a window that is gone

        EXPECT_EQ(nullptr, dlg->GetHwnd());
        EXPECT_FALSE(::IsWindow(main));
        EXPECT_EQ(0, reconnectsWhileClosing.load()) << "no page heard of a reconnect once closing";
        EXPECT_FALSE(dlg->ReconnectAttemptRunning()) << "the close waited for the attempt";
        if (!c.connectDelayMs) {
            EXPECT_FALSE(dlg->Reconnecting()) << "no loss reported during the close armed timer 103";
        }
        for (int i = 0; i < kPageCount; ++i) EXPECT_EQ(nullptr, dlg->Page(i)) << i;
        dlg.reset();
    }
    connectDelayMs = 0;
    ui::PumpFor(100);
    EXPECT_LE(ThreadCount(), threadsBefore + 1) << "no page, task or reconnect thread outlives the close";
}

} // namespace
