#pragma once
// The console's own window messages. All of them carry integers only.

#include <windows.h>

namespace ui {

constexpr UINT WM_REPAINT = WM_USER + 100;        // compose and present / draw yourself
constexpr UINT WM_LOGIN_COMPLETE = WM_USER + 103; // wParam: also load every page's settings
constexpr UINT WM_CHECKBOX_CLICK = WM_USER + 104; // wParam: control id, lParam: checked 0/1
constexpr UINT WM_EDIT_CHANGED = WM_USER + 105;   // wParam: control id
constexpr UINT WM_SAVE_ALL = WM_USER + 106;
constexpr UINT WM_LOAD_ALL = WM_USER + 107;
constexpr UINT WM_CONNECTION_LOST = WM_USER + 108;
constexpr UINT WM_CONNECTION_BACK = WM_USER + 109;
// Add what your still drawing reads to the look being gathered (skin::CurrentLook).
constexpr UINT WM_ADD_LOOK = WM_APP + 10;

// Asks the console's top-level window (the root of `from`) to repaint itself.
// Sent, not posted: the caller sees the new state drawn when this returns.
inline void RequestRepaint(HWND from)
{
    if (HWND root = ::GetAncestor(from, GA_ROOT)) ::SendMessageW(root, WM_REPAINT, 0, 0);
}

} // namespace ui
