#pragma once
// What the three skinned controls share: a native child window, subclassed so
// that its messages reach the control, which paints nothing itself and draws
// into the console's current surface when asked with WM_USER+100.

#include <windows.h>
#include <objidl.h> // before gdiplus.h, which needs it
#include <gdiplus.h>

#include "skin/surface.h"
#include "ui/consolewindows.h"

namespace skin {

// How a skinned control is laid out, given when it is made. A page's control
// adds the page's origin on the main window's surface to everything it draws;
// the main window's and the login dialog's controls draw at their rectangle.
// A button's caption box starts at the caption offset (see CMyButton::Draw).
struct Look {
    bool onPage = false;
    int captionX = 0;
    int captionY = 0;

    static constexpr Look OnPage() noexcept { return Look{true, 0, 0}; }
    static constexpr Look InDialog() noexcept { return Look{false, 0, 0}; }
    constexpr Look CaptionAt(int x, int y) const noexcept { return Look{onPage, x, y}; }
};

} // namespace skin

class CSkinnedControl : public ui::ConsoleWindow {
public:
    CSkinnedControl(const CSkinnedControl&) = delete;
    CSkinnedControl& operator=(const CSkinnedControl&) = delete;

    HWND GetHwnd() const noexcept { return hwnd_; }
    // Also forgets the pointer: a new window starts with it elsewhere.
    void DestroyWindow() noexcept;
    // The hover flag: set by the pointer's first move over the control and
    // cleared when it leaves (a button's focus sets and clears it too).
    bool Hover() const noexcept { return hover_; }
    // As if sent WM_USER+100 or WM_APP+10.
    void OnRepaintRequest() override;
    void OnLookRequest() override;
    // A live control is drawn on every repaint, in the live layer (see
    // skin::Layer); a still one is part of the main window's kept picture.
    // Its owner makes a control live when a poll changes it.
    void SetLive(bool live) noexcept { live_ = live; }
    virtual bool Live() const noexcept { return live_; }

protected:
    CSkinnedControl() noexcept = default;
    // Derived controls destroy their window in their own destructors, while
    // their handlers still exist.
    virtual ~CSkinnedControl() noexcept;

    // Subclasses a freshly created native window; on failure destroys it.
    bool Attach(HWND hwnd) noexcept;
    // The native window's own handling of a message.
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) const noexcept;

    void SetHover(bool hover) noexcept { hover_ = hover; }
    // The pointer has come over the control (first move) or left it; Hover()
    // already tells which. Runs before OnMessage sees the message.
    virtual void OnHoverChanged() {}

    // Every message of the native window, after the drawing messages.
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Draws the control into the current surface.
    virtual void DrawOnSurface(Gdiplus::Graphics& g) = 0;
    // Adds everything DrawOnSurface reads to `key` (a still control only).
    virtual void AddLook(skin::LookKey& key) const = 0;

    HWND hwnd_ = nullptr;

private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self) noexcept;
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
    // Dispatch, with nothing let through to unwind the caller.
    LRESULT DispatchSafely(UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    // Starts tracking the pointer's leaving (WM_MOUSELEAVE).
    void TrackLeave() const noexcept;

    bool hover_ = false;
    bool tracking_ = false; // a WM_MOUSELEAVE is asked for
    bool live_ = false;
};
