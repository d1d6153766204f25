// The skinned push button: its native window, its look under the pointer and
// the focus, the selected flag, its caption's colour form and layout box.

#include <gtest/gtest.h>

#include "control_host.h"
#include "skin/images.h"
#include "skin/mybutton.h"

using namespace controls_test;

namespace {

// Checks the skinned button from outside: each test creates a CMyButton as a child of a shared
// host window, acts on it through window messages, focus or its own setters, and then examines the
// native window, the messages the host recorded or the pixels of the host's surface. The fixture
// resets the host and loads the two images before each test. Records are cleared just before the
// action under test, so that creation leaves no trace in the counts.
constexpr DWORD kVisibleChild = WS_CHILD | WS_VISIBLE;
constexpr RECT kBarButton = {100, 49, 149, 86};
constexpr uint32_t kStoredHover = 0xFF9F8923; // 0xAABBGGRR
// kStoredHover with red and blue exchanged: stored blue 9F, green 89, red 23 becomes red 23, green
// 89, blue 9F.
constexpr Gdiplus::ARGB kDrawnHover = 0xFF23899F;

class ButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, host_.hwnd());
        host_.Reset();
        normal_ = skin::LoadPng(skin::ImageId::TempTab);
        hover_ = skin::LoadPng(skin::ImageId::TempTabSelected);
        ASSERT_TRUE(normal_ && hover_);
    }

    void Make(CMyButton& button, const wchar_t* caption, const RECT& rect, const skin::Look& look,
              DWORD style = kVisibleChild, UINT id = 1007)
    {
        button.normalImage = normal_.get();
        button.hoverImage = hover_.get();
        button.normalColor = 0xFFFFFFFF;
        button.hoverColor = kStoredHover;
        ASSERT_TRUE(button.Create(caption, style, rect, host_.hwnd(), id, look));
    }

    // The host's surface as it should look with only `image` stretched over `rect`.
    static Picture Expected(Gdiplus::Image* image, const RECT& rect)
    {
        auto expected = BlankSurface();
        Gdiplus::Graphics g(expected.get());
        // Takes width and height, not right and bottom: kBarButton becomes 49 by 37 at (100, 49).
        skin::DrawImageStretched(g, image, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        return Snapshot(*expected);
    }

    ControlHost& host_ = ControlHost::Shared();
    skin::Image normal_;
    skin::Image hover_;
};

TEST_F(ButtonTest, NativeWindowIsAnOwnerDrawnTabStopThatPaintsNothing)
{
    // A radio bit in the given style must not turn the native type into another.
    for (DWORD style : {kVisibleChild, kVisibleChild | BS_RADIOBUTTON}) {
        SCOPED_TRACE(style);
        CMyButton button;
        Make(button, L"TEMP", kBarButton, skin::Look::InDialog().CaptionAt(0, 71), style, 1008);
        const auto native = static_cast<DWORD>(::GetWindowLongPtrW(button.GetHwnd(), GWL_STYLE));
        EXPECT_EQ(static_cast<DWORD>(BS_OWNERDRAW), native & BS_TYPEMASK);
        EXPECT_TRUE(native & WS_TABSTOP);
        EXPECT_EQ(1008, ::GetDlgCtrlID(button.GetHwnd()));

        // The console's window shows only its surface: the native button must
        // not ask its parent to draw it.
        host_.ClearRecords();
        ::InvalidateRect(button.GetHwnd(), nullptr, TRUE);
        ::UpdateWindow(button.GetHwnd());
        EXPECT_EQ(0, host_.drawItems());
    }
}

struct HoverCase {
    const char* name;
    bool byFocus;  // else by the pointer
    bool selected;
};
// GoogleTest finds this by argument type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const HoverCase& c, std::ostream* os) { *os << c.name; }

class ButtonHoverTest : public ButtonTest, public ::testing::WithParamInterface<HoverCase> {};

TEST_P(ButtonHoverTest, HoverLookComesAndGoesUnlessSelected)
{
    const HoverCase& c = GetParam();
    CMyButton button;
    Make(button, L"", kBarButton, skin::Look::InDialog());
    button.SetSelected(c.selected);
    ASSERT_EQ(normal_.get(), button.CurrentImage());

    host_.ClearRecords();
    if (c.byFocus)
        ::SetFocus(button.GetHwnd());
    else
        MovePointerOver(button.GetHwnd());
    EXPECT_TRUE(button.Hover());
    EXPECT_EQ(hover_.get(), button.CurrentImage());
    EXPECT_EQ(kStoredHover, button.CurrentColor());
    EXPECT_GE(host_.repaints(), 1) << "a change of look asks for a repaint";
    Picture shown = Snapshot(host_.surface());
    EXPECT_EQ(0, DifferingPixels(shown, Expected(hover_.get(), kBarButton), kBarButton));
    if (!c.byFocus) SaveShot(host_.surface(), {90, 40, 160, 95}, L"button_hover");

    if (c.byFocus)
        ::SetFocus(host_.hwnd());
    else
        ::SendMessageW(button.GetHwnd(), WM_MOUSELEAVE, 0, 0);
    host_.Repaint();
    EXPECT_FALSE(button.Hover());
    Gdiplus::Image* look = c.selected ? hover_.get() : normal_.get();
    EXPECT_EQ(look, button.CurrentImage());
    EXPECT_EQ(c.selected ? kStoredHover : 0xFFFFFFFFu, button.CurrentColor());
    shown = Snapshot(host_.surface());
    EXPECT_EQ(0, DifferingPixels(shown, Expected(look, kBarButton), kBarButton));
    if (!c.byFocus)
        SaveShot(host_.surface(), {90, 40, 160, 95},
                 c.selected ? L"button_selected_after_leave" : L"button_after_leave");
}

// The four cases cross pointer or focus with selected or not. Their names become part of the test
// names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(Looks, ButtonHoverTest,
                         ::testing::Values(HoverCase{"pointer", false, false},
                                           HoverCase{"pointerSelected", false, true},
                                           HoverCase{"focus", true, false}, HoverCase{"focusSelected", true, true}),
                         [](const ::testing::TestParamInfo<HoverCase>& info) { return std::string(info.param.name); });

struct CaptionCase {
    const char* name;
    skin::Look look;
    RECT box; // where the caption's layout box lands on the surface
};
void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }

class ButtonCaptionTest : public ButtonTest, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(ButtonCaptionTest, CaptionDrawnRedBlueExchangedCentredInItsBox)
{
    const CaptionCase& c = GetParam();
    CMyButton button;
    button.fontSize = 25.0f;
    button.normalColor = kStoredHover; // stored 0xAABBGGRR
    ASSERT_TRUE(button.Create(L"Wake", kVisibleChild, {200, 100, 400, 160}, host_.hwnd(), 1000, c.look));
    host_.Repaint();
    const Picture shown = Snapshot(host_.surface());
    SaveShot(host_.surface(), {190, 90, 430, 260},
             std::wstring(L"button_caption_") + (c.look.onPage ? L"page" : L"dialog"));

    EXPECT_GT(CountPixels(shown, c.box, kDrawnHover), 20) << "solid strokes in the exchanged colour";
    EXPECT_EQ(0, CountPixels(shown, Whole(shown), kStoredHover))
        << "nothing drawn in the stored form";
    const RECT ink = InkBounds(shown, Whole(shown), kDrawnHover);
    EXPECT_GE(ink.left, c.box.left);
    EXPECT_LE(ink.right, c.box.right);
    EXPECT_GE(ink.top, c.box.top);
    EXPECT_LE(ink.top, c.box.top + 12) << "the caption hangs from the top of its box";
    const int inkCentre = (ink.left + ink.right) / 2;
    EXPECT_NEAR((c.box.left + c.box.right) / 2, inkCentre, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Placements, ButtonCaptionTest,
    ::testing::Values(
        // Outside page placement the vertical offset is the caption's absolute top.
        CaptionCase{"dialog", skin::Look::InDialog().CaptionAt(0, 110), {200, 110, 400, 160}},
        // In page placement everything moves by the page origin (14, 86).
        CaptionCase{"page", skin::Look::OnPage().CaptionAt(0, 10), {214, 196, 414, 246}}),
    [](const ::testing::TestParamInfo<CaptionCase>& info) { return std::string(info.param.name); });

TEST_F(ButtonTest, ClickReachesTheParentAsTheNativeNotification)
{
    CMyButton button;
    Make(button, L"Login", {360, 326, 457, 353}, skin::Look::InDialog().CaptionAt(0, 328), kVisibleChild, 1005);
    host_.ClearRecords();
    ::SendMessageW(button.GetHwnd(), BM_CLICK, 0, 0);
    ::SendMessageW(button.GetHwnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    ::SendMessageW(button.GetHwnd(), WM_LBUTTONUP, 0, MAKELPARAM(10, 10));

    const auto commands = host_.NoticesOf(WM_COMMAND);
    ASSERT_EQ(2u, commands.size());
    for (const Notice& n : commands) {
        EXPECT_EQ(MAKEWPARAM(1005, BN_CLICKED), n.wParam);
        EXPECT_EQ(reinterpret_cast<LPARAM>(button.GetHwnd()), n.lParam);
    }
    EXPECT_TRUE(host_.NoticesOf(WM_USER + 104).empty());
}

TEST_F(ButtonTest, CaptionChangeShowsOnTheNextRepaint)
{
    CMyButton button;
    button.normalColor = 0xFFFFFFFF;
    ASSERT_TRUE(button.Create(L"Start", kVisibleChild, {200, 100, 400, 160}, host_.hwnd(), 1000,
                              skin::Look::InDialog().CaptionAt(0, 110)));
    host_.Repaint();
    const Picture before = Snapshot(host_.surface());
    button.SetCaption(L"Stop");
    EXPECT_EQ(L"Stop", button.Caption());
    host_.Repaint();
    const Picture after = Snapshot(host_.surface());
    EXPECT_GT(DifferingPixels(before, after, {200, 110, 400, 160}), 0);
}

} // namespace
