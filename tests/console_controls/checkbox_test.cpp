// The skinned check box and radio choice: what a click does to its state and
// what the parent hears, which image it shows, and where its caption goes.

#include <gtest/gtest.h>

#include <functional>

#include "control_host.h"
#include "skin/images.h"
#include "skin/mycheckbox.h"
#include "skin/sharedimages.h"

using namespace controls_test;

namespace {

constexpr DWORD kVisibleChild = WS_CHILD | WS_VISIBLE;
constexpr UINT kId = 1500;

class CheckBoxTest : public ::testing::Test {
protected:
    // The host is shared by the whole program, so a test starts by removing children left behind,
    // returning the focus to the host and clearing the records. If the host window is missing, the
    // fatal assertion keeps the test body from running.
    void SetUp() override
    {
        ASSERT_NE(nullptr, host_.hwnd());
        host_.Reset();
    }

    static Gdiplus::Image* Unchecked() { return skin::SharedImages().checkUnchecked.get(); }
    static Gdiplus::Image* Checked() { return skin::SharedImages().checkChecked.get(); }
    static Gdiplus::Image* UncheckedHover() { return skin::SharedImages().checkUncheckedHover.get(); }
    static Gdiplus::Image* CheckedHover() { return skin::SharedImages().checkCheckedHover.get(); }

    ControlHost& host_ = ControlHost::Shared();
};

// `initial` goes in through SetCheck, and `after` is expected twice: from GetCheck() and in the
// lParam of the parent's notice.
struct ClickCase {
    const char* name;
    DWORD style;
    int initial;
    int after;
};
// GoogleTest finds this overload by argument type and prints the case's name in failures instead
// of the raw bytes of the struct.
void PrintTo(const ClickCase& c, std::ostream* os) { *os << c.name; }

class CheckBoxClickTest : public CheckBoxTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(CheckBoxClickTest, ClickSetsStateAndTellsTheParent)
{
    const ClickCase& c = GetParam();
    CMyCheckBox box;
    ASSERT_TRUE(box.Create(L"Remember", c.style, {80, 326, 190, 350}, host_.hwnd(), kId, skin::Look::InDialog()));
    box.SetCheck(c.initial);
    host_.ClearRecords();

    ::SendMessageW(box.GetHwnd(), BM_CLICK, 0, 0);

    EXPECT_EQ(c.after, box.GetCheck());
    const auto clicks = host_.NoticesOf(WM_USER + 104);
    ASSERT_EQ(1u, clicks.size()) << "sent, so it has arrived when the click returns";
    EXPECT_EQ(kId, clicks[0].wParam);
    EXPECT_EQ(c.after, clicks[0].lParam);
}

// In plainChecks the state goes from 0 to 1 and the notice carries 1. In radioBit4StaysUnchecked
// it stays 0, yet the parent still gets one notice, carrying 0, so it can act on the choice. The
// names become part of the test names, which is why they hold no spaces.
INSTANTIATE_TEST_SUITE_P(
    Styles, CheckBoxClickTest,
    ::testing::Values(ClickCase{"plainChecks", kVisibleChild, 0, 1}, ClickCase{"plainUnchecks", kVisibleChild, 1, 0},
                      // Radio choices keep their state; the parent sets the group.
                      ClickCase{"radioBit4StaysUnchecked", kVisibleChild | 0x4, 0, 0},
                      ClickCase{"radioBit4StaysChecked", kVisibleChild | 0x4, 1, 1},
                      ClickCase{"radioGroupBitStaysUnchecked", kVisibleChild | 0x20000, 0, 0}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

// `input` gets the box's window and plays one whole gesture. `clicks` then decides both
// expectations: state 1 with one notice, or state 0 with none.
struct InputCase {
    const char* name;
    std::function<void(HWND)> input;
    bool clicks;
};
void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }

class CheckBoxInputTest : public CheckBoxTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(CheckBoxInputTest, OnlyACompletedPressIsAClick)
{
    const InputCase& c = GetParam();
    CMyCheckBox box;
    ASSERT_TRUE(box.Create(L"Auto Setting", kVisibleChild, {100, 100, 224, 124}, host_.hwnd(), kId, skin::Look::OnPage()));
    host_.ClearRecords();

    c.input(box.GetHwnd());

    EXPECT_EQ(c.clicks ? 1 : 0, box.GetCheck());
    EXPECT_EQ(c.clicks ? 1u : 0u, host_.NoticesOf(WM_USER + 104).size());
}

// Coordinates are relative to the box, which is 124 px wide here, so a releaseX of 300 lies well
// outside it. The release is still sent to the box itself, as Windows does for a window that holds
// the mouse capture.
void Press(HWND box, int x, int releaseX)
{
    ::SendMessageW(box, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 5));
    ::SendMessageW(box, WM_LBUTTONUP, 0, MAKELPARAM(releaseX, 5));
}

// Both lParam values carry a repeat count of 1 and the same scan code. The key-up value also sets
// the top two bits, with which Windows marks a key that was down and is now being released.
void Space(HWND box)
{
    ::SendMessageW(box, WM_KEYDOWN, VK_SPACE, 0x00390001);
    ::SendMessageW(box, WM_KEYUP, VK_SPACE, 0xC0390001);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CheckBoxInputTest,
    ::testing::Values(InputCase{"mouseInside", [](HWND h) { Press(h, 5, 5); }, true},
                      InputCase{"releasedOutside", [](HWND h) { Press(h, 5, 300); }, false},
                      InputCase{"releaseWithoutPress", [](HWND h) {
                                    ::SendMessageW(h, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
                                }, false},
                      InputCase{"spaceKey", Space, true}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return std::string(info.param.name); });

TEST_F(CheckBoxTest, ImageFollowsStatePointerAndFocus)
{
    CMyCheckBox box;
    ASSERT_TRUE(box.Create(L"", kVisibleChild, {100, 100, 124, 124}, host_.hwnd(), kId, skin::Look::OnPage()));
    EXPECT_EQ(Unchecked(), box.CurrentImage());

    struct Step {
        const char* what;
        std::function<void()> action;
        Gdiplus::Image* image;
        bool repaint;
    };
    const HWND hwnd = box.GetHwnd();
    const Step steps[] = {
        {"pointer over", [&] { MovePointerOver(hwnd); }, UncheckedHover(), true},
        {"checked by its page", [&] { box.SetCheck(1); }, CheckedHover(), false},
        {"pointer gone", [&] { ::SendMessageW(hwnd, WM_MOUSELEAVE, 0, 0); }, Checked(), true},
        {"focus", [&] { ::SetFocus(hwnd); }, CheckedHover(), true},
        {"focus gone", [&] { ::SetFocus(host_.hwnd()); }, Checked(), false},
        {"unchecked by its page", [&] { box.SetCheck(0); }, Unchecked(), false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        host_.ClearRecords();
        step.action();
        EXPECT_EQ(step.image, box.CurrentImage());
        EXPECT_EQ(step.repaint, host_.repaints() > 0);
        EXPECT_TRUE(host_.NoticesOf(WM_USER + 104).empty());
    }
}

struct CaptionCase {
    const char* name;
    skin::Look look;
    int dx, dy; // the page origin when in page placement
    Gdiplus::ARGB color;
};
void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }

class CheckBoxCaptionTest : public CheckBoxTest, public ::testing::WithParamInterface<CaptionCase> {};

TEST_P(CheckBoxCaptionTest, ImageAtTopLeftCaptionCentredRightOfIt)
{
    const CaptionCase& c = GetParam();
    const RECT rect = {100, 200, 224, 224}; // image 24 wide + 100 for the caption
    CMyCheckBox box;
    ASSERT_TRUE(box.Create(L"Remember", kVisibleChild, rect, host_.hwnd(), kId, c.look));
    box.SetCheck(1);
    host_.Repaint();
    const Picture shown = Snapshot(host_.surface());
    SaveShot(host_.surface(), {90, 190, 260, 320},
             std::wstring(L"checkbox_caption_") + (c.look.onPage ? L"page" : L"dialog"));

    const int x = rect.left + c.dx;
    const int y = rect.top + c.dy;
    auto expected = BlankSurface();
    {
        Gdiplus::Graphics g(expected.get());
        skin::DrawImage(g, Checked(), x, y);
    }
    const RECT imageArea = {x, y, x + 24, y + 24};
    EXPECT_EQ(0, DifferingPixels(shown, Snapshot(*expected), imageArea));

    const RECT captionBox = {x + 24, y, rect.right + c.dx, rect.bottom + c.dy};
    EXPECT_GT(CountPixels(shown, captionBox, c.color), 5);
    const RECT ink = InkBounds(shown, Whole(shown), c.color);
    EXPECT_GE(ink.left, captionBox.left);
    EXPECT_LE(ink.right, captionBox.right);
    EXPECT_GE(ink.top, captionBox.top);
    EXPECT_LE(ink.bottom, captionBox.bottom);
    EXPECT_NEAR((captionBox.left + captionBox.right) / 2, (ink.left + ink.right) / 2, 2);
    EXPECT_NEAR((captionBox.top + captionBox.bottom) / 2, (ink.top + ink.bottom) / 2, 3);
}

INSTANTIATE_TEST_SUITE_P(Placements, CheckBoxCaptionTest,
                         ::testing::Values(CaptionCase{"page", skin::Look::OnPage(), 14, 86, 0xFF009FB9},
                                           CaptionCase{"dialog", skin::Look::InDialog(), 0, 0, 0xFF000000}),
                         [](const ::testing::TestParamInfo<CaptionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(CheckBoxTest, AllFourLooks)
{
    // One picture of every state for a person to look at.
    CMyCheckBox boxes[4];
    const wchar_t* captions[4] = {L"Unchecked", L"Checked", L"Pointer", L"Checked+pointer"};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(boxes[i].Create(captions[i], kVisibleChild, {20, 20 + 30 * i, 184, 44 + 30 * i}, host_.hwnd(),
                                    kId + i, skin::Look::InDialog()));
        boxes[i].SetCheck(i % 2);
    }
    MovePointerOver(boxes[2].GetHwnd());
    MovePointerOver(boxes[3].GetHwnd());
    host_.Repaint();
    EXPECT_EQ(UncheckedHover(), boxes[2].CurrentImage());
    EXPECT_EQ(CheckedHover(), boxes[3].CurrentImage());
    EXPECT_TRUE(SaveShot(host_.surface(), {10, 10, 200, 150}, L"checkbox_looks"));
}

} // namespace
