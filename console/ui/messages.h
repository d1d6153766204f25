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

// Asks the console's top-level window (the root of `from`) to repaint itself.
// Sent, not posted: the caller sees the new state drawn when this returns.
inline void RequestRepaint(HWND from)
{
    if (HWND root = ::GetAncestor(from, GA_ROOT)) ::SendMessageW(root, WM_REPAINT, 0, 0);
}

// The console's own windows carry one of these properties: a dialog of the
// window layer (the object it belongs to) or a skinned control (marked).
constexpr wchar_t kDialogProperty[] = L"VellQorv.CDialog";
constexpr wchar_t kControlProperty[] = L"VellQorv.Control";

// Whether `hwnd` is one of the console's own windows. Our message numbers
// mean other things to standard controls (to an IP-address control,
// WM_USER+100 clears the address), so only our own windows are sent them.
inline bool IsConsoleWindow(HWND hwnd) noexcept
{
    return ::GetPropW(hwnd, kDialogProperty) != nullptr || ::GetPropW(hwnd, kControlProperty) != nullptr;
}

// Asks each visible direct child of `parent` that is one of the console's own
// windows, in the platform's child order, to draw itself into the current surface.
inline void RepaintVisibleChildren(HWND parent)
{
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::IsWindowVisible(child) && IsConsoleWindow(child)) ::SendMessageW(child, WM_REPAINT, 0, 0);
}

} // namespace ui
