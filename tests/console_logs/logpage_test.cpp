// The Event List page drawn onto a surface like the main window's: the
// latest-event texts in red from (40, 180) downwards, 30 pixels apart, the
// empty ones left out, then the page's icon and title. The drawings are saved
// as PNGs beside the test program.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pages/logpage.h"
#include "session/firmwaresession.h"
#include "skin/images.h"
#include "skin/surface.h"
#include "state/sharedstate.h"
#include "test_folder.h"
#include "ui/layeredsurface.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kTextTop = 180;
constexpr int kSpacing = 30;

const wchar_t kTempText[] = L"Temperature Abnormal 14:03:22 Sun,Dec 13,2026";
const wchar_t kFanText[] = L"FanSpeed Abnormal 14:05:10 Sun,Dec 13,2026";
const wchar_t kWdtText[] = L"WTD Start Work AT 14:00:00 Sun,Dec 13,2026";

uint8_t A(uint32_t p) { return p >> 24; }
uint8_t R(uint32_t p) { return (p >> 16) & 0xFF; }
uint8_t G(uint32_t p) { return (p >> 8) & 0xFF; }
uint8_t B(uint32_t p) { return p & 0xFF; }

bool IsRed(uint32_t p) { return A(p) >= 200 && R(p) >= 200 && G(p) <= 60 && B(p) <= 60; }
bool IsTitleColour(uint32_t p) { return A(p) >= 200 && R(p) <= 60 && G(p) >= 110 && B(p) >= 130; }

class LogPageTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gdiplus_.ok());
        shots_ = testfolder::Fresh(L"console_logs_shots");
        ClearTexts();
        page_.SetTitle(L"Event List");
    }
    void TearDown() override { ClearTexts(); }

    static void ClearTexts()
    {
        state::SharedState& c = state::Shared();
        c.TempAlarmText.Set(L"");
        c.FanAlarmText.Set(L"");
        c.WdtStartText.Set(L"");
    }

    // The page painted onto a transparent surface, saved as <name>.png.
    std::unique_ptr<ui::LayeredSurface> Render(Cpage& page, const std::wstring& name)
    {
        auto surface = std::make_unique<ui::LayeredSurface>(kWidth, kHeight);
        EXPECT_TRUE(surface->ok());
        {
            Gdiplus::Graphics g(surface->Bitmap());
            skin::SurfaceScope current(&g);
            page.PaintPage();
        }
        EXPECT_TRUE(surface->SavePng((shots_ + name + L".png").c_str()));
        return surface;
    }

    // Red pixels per row, and the leftmost red column (kWidth when none), below the icon.
    static std::vector<int> RedRows(const ui::LayeredSurface& s, int& leftmost)
    {
        std::vector<int> rows(kHeight, 0);
        leftmost = kWidth;
        for (int y = 160; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (IsRed(s.Pixel(x, y))) {
                    ++rows[y];
                    if (x < leftmost) leftmost = x;
                }
        return rows;
    }

    static int Count(const std::vector<int>& rows, int from, int to)
    {
        int n = 0;
        for (int y = from; y < to; ++y) n += rows[y];
        return n;
    }

    // The pixels of the 30 rows starting at y: one drawn line of text.
    static std::vector<uint32_t> Band(const ui::LayeredSurface& s, int y)
    {
        std::vector<uint32_t> pixels;
        for (int row = y; row < y + kSpacing; ++row)
            for (int x = 0; x < kWidth; ++x) pixels.push_back(s.Pixel(x, row));
        return pixels;
    }

    static void ExpectIconAndTitle(const ui::LayeredSurface& s)
    {
        int icon = 0, title = 0;
        for (int y = 115; y < 149; ++y)
            for (int x = 42; x < 82; ++x) icon += A(s.Pixel(x, y)) == 0xFF;
        for (int y = 115; y < 150; ++y)
            for (int x = 87; x < 320; ++x) title += IsTitleColour(s.Pixel(x, y));
        EXPECT_EQ(40 * 34, icon) << "the page icon (40 x 34, opaque) at (42, 115)";
        EXPECT_GT(title, 100) << "the title at (87, 115)";
    }

    skin::GdiplusSession gdiplus_;
    std::wstring shots_;
    // The page reads nothing from the firmware; its session never connects.
    session::FirmwareSession session_;
    PageObject<CLogPage> page_{session_};
};

TEST_F(LogPageTest, TextsThatAreSetAreDrawnInRedFromTheTopDown)
{
    page_.LoadImages();
    struct Case {
        const wchar_t* name;
        const wchar_t* temp;
        const wchar_t* fan;
        const wchar_t* wdt;
    } const cases[] = {
        {L"none", L"", L"", L""},
        {L"wdt", L"", L"", kWdtText},
        {L"temp", kTempText, L"", L""},
        {L"temp_fan", kTempText, kFanText, L""},
        {L"fan_wdt", L"", kFanText, kWdtText},
        {L"all", kTempText, kFanText, kWdtText},
    };
    std::vector<std::unique_ptr<ui::LayeredSurface>> drawn;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        state::SharedState& console = state::Shared();
        console.TempAlarmText.Set(c.temp);
        console.FanAlarmText.Set(c.fan);
        console.WdtStartText.Set(c.wdt);
        drawn.push_back(Render(page_, std::wstring(L"event_list_") + c.name));
        const ui::LayeredSurface& s = *drawn.back();

        const int lines = (*c.temp != 0) + (*c.fan != 0) + (*c.wdt != 0);
        int leftmost = 0;
        const std::vector<int> rows = RedRows(s, leftmost);
        EXPECT_EQ(0, Count(rows, 160, kTextTop)) << "red above the first line";
        for (int line = 0; line < lines; ++line) {
            SCOPED_TRACE(line);
            const int top = kTextTop + kSpacing * line;
            EXPECT_GT(Count(rows, top, top + kSpacing), 200) << "a line of red text at y " << top;
            // 15 points is 20 pixels at the surface's 96 dpi: the red of a
            // line reaches deeper than a 15-pixel font would.
            int first = -1, last = -1;
            for (int y = top; y < top + kSpacing; ++y)
                if (rows[y]) {
                    if (first < 0) first = y;
                    last = y;
                }
            EXPECT_GE(last - first + 1, 16) << "line height of red rows";
        }
        EXPECT_EQ(0, Count(rows, kTextTop + kSpacing * lines, kHeight)) << "red below the last line";
        if (lines > 0) {
            EXPECT_GE(leftmost, 40);
            EXPECT_LT(leftmost, 46);
        }
        ExpectIconAndTitle(s);
        if (lines == 0) {
            // Nothing but the icon and the title: the rest stays transparent.
            for (int y = 160; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) ASSERT_EQ(0u, s.Pixel(x, y)) << x << "," << y;
        }
    }

    // Order: a text moves up when those before it are empty, drawn the same.
    const ui::LayeredSurface& wdt = *drawn[1];
    const ui::LayeredSurface& temp = *drawn[2];
    const ui::LayeredSurface& fanWdt = *drawn[4];
    const ui::LayeredSurface& all = *drawn[5];
    EXPECT_TRUE(Band(all, kTextTop) == Band(temp, kTextTop)) << "temperature text first";
    EXPECT_TRUE(Band(all, kTextTop + kSpacing) == Band(fanWdt, kTextTop)) << "fan text second";
    EXPECT_TRUE(Band(all, kTextTop + 2 * kSpacing) == Band(wdt, kTextTop)) << "watchdog text last";
    EXPECT_TRUE(Band(fanWdt, kTextTop + kSpacing) == Band(wdt, kTextTop));
    EXPECT_FALSE(Band(all, kTextTop) == Band(wdt, kTextTop)) << "the texts differ, so the bands must";
}

TEST_F(LogPageTest, TheWindowLoadsTheIcon)
{
    HWND parent = ::CreateWindowExW(0, L"STATIC", L"parent", WS_POPUP, 0, 0, 700, 500, nullptr, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(nullptr, parent);
    state::Shared().WdtStartText.Set(kWdtText);
    {
        PageObject<CLogPage> page{session_};
        page.SetTitle(L"Event List");
        ASSERT_TRUE(page.CreatePage(parent));
        ASSERT_NE(nullptr, page.GetHwnd());
        EXPECT_EQ(0, page.PageProbe(6)) << "always offered";
        auto s = Render(page, L"event_list_window");
        ExpectIconAndTitle(*s);
        int leftmost = 0;
        EXPECT_GT(Count(RedRows(*s, leftmost), kTextTop, kTextTop + kSpacing), 200);

        // The repaint message of the page base paints the page too.
        ui::LayeredSurface viaMessage(kWidth, kHeight);
        {
            Gdiplus::Graphics g(viaMessage.Bitmap());
            skin::SurfaceScope current(&g);
            ::SendMessageW(page.GetHwnd(), WM_USER + 100, 0, 0);
        }
        EXPECT_TRUE(Band(viaMessage, kTextTop) == Band(*s, kTextTop));
        page.DestroyWindow();
    }
    ::DestroyWindow(parent);
}

TEST_F(LogPageTest, WithoutACurrentSurfaceNothingIsDrawn)
{
    page_.LoadImages();
    state::Shared().TempAlarmText.Set(kTempText);
    ASSERT_EQ(nullptr, skin::CurrentSurface());
    page_.PaintPage(); // must neither draw anywhere nor fail
    // And the page still draws once a surface is current again.
    auto s = Render(page_, L"event_list_after_no_surface");
    int leftmost = 0;
    EXPECT_GT(Count(RedRows(*s, leftmost), kTextTop, kTextTop + kSpacing), 200);
}

// For the eye: the page over the console's background, as the main window
// shows it (page origin at (14, 86)).
TEST_F(LogPageTest, PictureOverTheBackground)
{
    page_.LoadImages();
    skin::Image background = skin::LoadPng(skin::ImageId::MainBackground);
    ASSERT_TRUE(background);
    state::SharedState& console = state::Shared();
    console.TempAlarmText.Set(kTempText);
    console.FanAlarmText.Set(kFanText);
    console.WdtStartText.Set(kWdtText);
    ui::LayeredSurface surface(skin::Width(background.get()), skin::Height(background.get()));
    ASSERT_TRUE(surface.ok());
    {
        Gdiplus::Graphics g(surface.Bitmap());
        skin::DrawImage(g, background.get(), 0, 0);
        skin::SurfaceScope current(&g);
        page_.PaintPage();
    }
    ASSERT_TRUE(surface.SavePng((shots_ + L"event_list_on_background.png").c_str()));
    int red = 0;
    for (int y = kTextTop; y < kTextTop + 3 * kSpacing; ++y)
        for (int x = 40; x < surface.Width(); ++x) red += IsRed(surface.Pixel(x, y));
    EXPECT_GT(red, 600);
}

} // namespace
