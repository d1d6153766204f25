// What the three skinned controls share from their base: the hover flag
// follows the pointer, each change asks once for a repaint, and a control
// made again starts with the pointer elsewhere.

#include <gtest/gtest.h>

#include <functional>

#include "control_host.h"
#include "skin/mybutton.h"
#include "skin/mycheckbox.h"
#include "skin/myedit.h"

using namespace controls_test;

namespace {

constexpr DWORD kVisibleChild = WS_CHILD | WS_VISIBLE;
constexpr RECT kRect = {100, 100, 181, 126};

// One of each, owned by the test.
struct Controls {
    CMyButton button;
    CMyCheckBox checkBox;
    CMyEDIT edit;
};

struct Kind {
    const char* name;
    // Makes (or makes again) the control's window in the host; answers the control.
    std::function<CSkinnedControl&(Controls&, HWND)> make;
};

const Kind kKinds[] = {
    {"button",
     [](Controls& c, HWND parent) -> CSkinnedControl& {
         EXPECT_TRUE(c.button.Create(L"Set", kVisibleChild, kRect, parent, 1500, skin::Look::InDialog()));
         return c.button;
     }},
    {"checkBox",
     [](Controls& c, HWND parent) -> CSkinnedControl& {
         EXPECT_TRUE(c.checkBox.Create(L"Auto", kVisibleChild, kRect, parent, 1501, skin::Look::OnPage()));
         return c.checkBox;
     }},
    {"edit",
     [](Controls& c, HWND parent) -> CSkinnedControl& {
         EXPECT_TRUE(c.edit.Create(kVisibleChild, kRect, parent, 1502, skin::Look::OnPage()));
         return c.edit;
     }},
};

TEST(SkinnedControlHoverTest, TheFlagFollowsThePointerAndEachChangeAsksOnceForARepaint)
{
    ControlHost& host = ControlHost::Shared();
    ASSERT_NE(nullptr, host.hwnd());
    for (const Kind& kind : kKinds) {
        SCOPED_TRACE(kind.name);
        host.Reset();
        Controls controls;
        CSkinnedControl* control = &kind.make(controls, host.hwnd());
        HWND hwnd = control->GetHwnd();
        ASSERT_NE(nullptr, hwnd);
        EXPECT_FALSE(control->Hover());

        host.ClearRecords();
        MovePointerOver(hwnd);
        EXPECT_TRUE(control->Hover());
        EXPECT_EQ(1, host.repaints()) << "the first move";
        ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(3, 4));
        ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(5, 6));
        EXPECT_TRUE(control->Hover());
        EXPECT_EQ(1, host.repaints()) << "later moves change nothing while the leaving is tracked";

        ::SendMessageW(hwnd, WM_MOUSELEAVE, 0, 0);
        EXPECT_FALSE(control->Hover());
        EXPECT_EQ(2, host.repaints());
        MovePointerOver(hwnd);
        EXPECT_TRUE(control->Hover()) << "after leaving, the next move is a first move again";
        EXPECT_EQ(3, host.repaints());

        // Made again while the pointer was over it: the new window starts
        // with the pointer elsewhere, and its first move counts.
        control = &kind.make(controls, host.hwnd());
        EXPECT_FALSE(control->Hover());
        host.ClearRecords();
        MovePointerOver(control->GetHwnd());
        EXPECT_TRUE(control->Hover());
        EXPECT_EQ(1, host.repaints());
        ::SendMessageW(control->GetHwnd(), WM_MOUSELEAVE, 0, 0);
    }
}

} // namespace
