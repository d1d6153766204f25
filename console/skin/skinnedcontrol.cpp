#include "skin/skinnedcontrol.h"

#include <commctrl.h>

#include "skin/surface.h"
#include "ui/consolewindows.h"
#include "ui/messages.h"

namespace {
constexpr UINT_PTR kSubclassId = 1;
}

CSkinnedControl::~CSkinnedControl() noexcept
{
    DestroyWindow();
}

void CSkinnedControl::DestroyWindow() noexcept
{
    if (HWND hwnd = hwnd_) {
        ::DestroyWindow(hwnd);
        hwnd_ = nullptr;
    }
    hover_ = false;
    tracking_ = false;
}

bool CSkinnedControl::Attach(HWND hwnd) noexcept
{
    if (!hwnd) return false;
    if (!::SetWindowSubclass(hwnd, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this))) {
        ::DestroyWindow(hwnd);
        return false;
    }
    // Marks the window as one of ours for the repaint broadcast.
    ui::AddConsoleWindow(hwnd, this);
    hwnd_ = hwnd;
    return true;
}

void CSkinnedControl::TrackLeave() const noexcept
{
    TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, hwnd_, 0};
    ::TrackMouseEvent(&track);
}

LRESULT CSkinnedControl::Default(UINT message, WPARAM wParam, LPARAM lParam) const noexcept
{
    return ::DefSubclassProc(hwnd_, message, wParam, lParam);
}

void CSkinnedControl::OnRepaintRequest()
{
    if (hwnd_) DispatchSafely(ui::WM_REPAINT, 0, 0);
}

void CSkinnedControl::OnLookRequest()
{
    if (hwnd_) DispatchSafely(ui::WM_ADD_LOOK, 0, 0);
}

LRESULT CSkinnedControl::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case ui::WM_REPAINT:
        if (::IsWindowVisible(hwnd_) && (Live() ? skin::DrawsLive() : skin::DrawsStill()))
            if (Gdiplus::Graphics* g = skin::CurrentSurface()) DrawOnSurface(*g);
        return 0;
    case ui::WM_ADD_LOOK:
        if (skin::LookKey* key = skin::CurrentLook()) {
            key->Add(hwnd_);
            key->Add(static_cast<uint64_t>(Live()));
            if (!Live()) AddLook(*key);
        }
        return 0;
    case WM_PAINT: {
        // The console's window shows only its composed surface.
        PAINTSTRUCT ps;
        ::BeginPaint(hwnd_, &ps);
        ::EndPaint(hwnd_, &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_WINDOWPOSCHANGED:
        if (!(reinterpret_cast<const WINDOWPOS*>(lParam)->flags & SWP_NOZORDER)) ui::ConsoleChildOrderChanged();
        return OnMessage(message, wParam, lParam);
    case WM_MOUSEMOVE:
        if (!tracking_) {
            TrackLeave();
            tracking_ = true;
            hover_ = true;
            OnHoverChanged();
        }
        return OnMessage(message, wParam, lParam);
    case WM_MOUSELEAVE:
        tracking_ = false;
        hover_ = false;
        OnHoverChanged();
        return OnMessage(message, wParam, lParam);
    default:
        return OnMessage(message, wParam, lParam);
    }
}

LRESULT CALLBACK CSkinnedControl::SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                               UINT_PTR /*id*/, DWORD_PTR self) noexcept
{
    auto* control = reinterpret_cast<CSkinnedControl*>(self);
    if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(hwnd, SubclassProc, kSubclassId);
        ui::RemoveConsoleWindow(hwnd);
        if (control->hwnd_ == hwnd) {
            control->hwnd_ = nullptr;
            control->hover_ = false;
            control->tracking_ = false;
        }
        return ::DefSubclassProc(hwnd, message, wParam, lParam);
    }
    if (control->hwnd_ != hwnd) return ::DefSubclassProc(hwnd, message, wParam, lParam);
    return control->DispatchSafely(message, wParam, lParam);
}

LRESULT CSkinnedControl::DispatchSafely(UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
    try {
        return Dispatch(message, wParam, lParam);
    } catch (...) {
        // Nothing may unwind through the window procedure.
        return 0;
    }
}
