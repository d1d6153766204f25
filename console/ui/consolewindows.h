#pragma once
// The console's own windows: each dialog of the window layer and each skinned
// control is registered while its window exists. Our message numbers mean
// other things to standard controls (to an IP-address control, WM_USER+100
// clears the address), so only our own windows are sent them.
//
// Asking the platform for a window's children or properties is a round trip
// to its window server; a repaint walks every visible window, so the walk
// keeps what it learnt until a console window is made, destroyed or moved in
// the child order.

#include <windows.h>

namespace ui {

// What a console window does when asked to draw itself (WM_USER+100) or to
// add its look (WM_APP+10): the walks below call it directly, sparing the
// platform's delivery of a message, which for a subclassed control includes a
// property lookup.
class ConsoleWindow {
public:
    virtual void OnRepaintRequest() = 0;
    virtual void OnLookRequest() = 0;

protected:
    ~ConsoleWindow() = default;
};

void AddConsoleWindow(HWND hwnd, ConsoleWindow* window);
void RemoveConsoleWindow(HWND hwnd) noexcept;
ConsoleWindow* FindConsoleWindow(HWND hwnd) noexcept;
// A console window has moved in its parent's child order (WM_WINDOWPOSCHANGED
// without SWP_NOZORDER).
void ConsoleChildOrderChanged() noexcept;

// Asks each visible console window among `parent`'s direct children, in the
// platform's child order, to draw itself into the current surface
// (WM_USER+100), or to add its look to the key being gathered (WM_APP+10).
void RepaintVisibleChildren(HWND parent);
void AddVisibleChildrenLook(HWND parent);

} // namespace ui
