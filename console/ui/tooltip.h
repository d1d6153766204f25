#pragma once
// A tooltip window for the controls of one dialog. The tools subclass their
// controls, so the dialog does not have to relay mouse messages.

#include <windows.h>

namespace ui {

class CToolTip {
public:
    CToolTip() noexcept = default;
    ~CToolTip() noexcept { Destroy(); }
    CToolTip(const CToolTip&) = delete;
    CToolTip& operator=(const CToolTip&) = delete;

    bool Create(HWND owner) noexcept;
    bool AddTool(HWND control, const wchar_t* text) noexcept;
    void Activate(bool active) noexcept;
    void Destroy() noexcept;
    HWND GetHwnd() const noexcept { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
    HWND owner_ = nullptr;
};

} // namespace ui
