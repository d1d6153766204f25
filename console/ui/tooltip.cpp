/*
 * Wraps one common-controls tooltip window. Create must succeed before AddTool can register
 * controls, while Activate and Destroy do nothing without a window.
 */
#include "ui/tooltip.h"

#include <commctrl.h>

namespace ui {

bool CToolTip::Create(HWND owner) noexcept
{
    // A second Create starts afresh: the old window goes together with its tools.
    Destroy();
    owner_ = owner;
    hwnd_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                              ::GetModuleHandleW(nullptr), nullptr);
    return hwnd_ != nullptr;
}

bool CToolTip::AddTool(HWND control, const wchar_t* text) noexcept
{
    if (!hwnd_ || !control) return false;
    TOOLINFOW info = {};
    info.cbSize = sizeof(info);
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = owner_;
    // With TTF_IDISHWND the id is the control's handle, so the tool covers the whole control and
    // needs no rectangle.
    info.uId = reinterpret_cast<UINT_PTR>(control);
    info.lpszText = const_cast<wchar_t*>(text);
    return ::SendMessageW(hwnd_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info)) != FALSE;
}

void CToolTip::Activate(bool active) noexcept
{
    if (hwnd_) ::SendMessageW(hwnd_, TTM_ACTIVATE, active ? TRUE : FALSE, 0);
}

void CToolTip::Destroy() noexcept
{
    if (hwnd_) {
        ::DestroyWindow(hwnd_);
        hwnd_ = nullptr;
    }
}

} // namespace ui
