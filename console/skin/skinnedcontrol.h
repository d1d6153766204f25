#pragma once
// What the three skinned controls share: a native child window, subclassed so
// that its messages reach the control, which paints nothing itself and draws
// into the console's current surface when asked with WM_USER+100.

#include <windows.h>
#include <objidl.h> // before gdiplus.h, which needs it
#include <gdiplus.h>

class CSkinnedControl {
public:
    CSkinnedControl(const CSkinnedControl&) = delete;
    CSkinnedControl& operator=(const CSkinnedControl&) = delete;

    HWND GetHwnd() const noexcept { return hwnd_; }
    void DestroyWindow() noexcept;

protected:
    CSkinnedControl() noexcept = default;
    // Derived controls destroy their window in their own destructors, while
    // their handlers still exist.
    virtual ~CSkinnedControl() noexcept;

    // Subclasses a freshly created native window; on failure destroys it.
    bool Attach(HWND hwnd) noexcept;
    // Starts tracking the pointer's leaving (WM_MOUSELEAVE).
    void TrackLeave() const noexcept;
    // The native window's own handling of a message.
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam) const noexcept;

    // Every message of the native window, after the drawing messages.
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Draws the control into the current surface.
    virtual void DrawOnSurface(Gdiplus::Graphics& g) = 0;

    HWND hwnd_ = nullptr;

private:
    static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR self) noexcept;
    LRESULT Dispatch(UINT message, WPARAM wParam, LPARAM lParam);
};
