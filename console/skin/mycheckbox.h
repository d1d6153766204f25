#pragma once
// The image-drawn check box, also used as a radio choice. A native
// owner-drawn button for input; drawn by itself on WM_USER+100.

#include <windows.h>
#include <objidl.h> // before gdiplus.h, which needs it
#include <gdiplus.h>

#include <string>

#include "skin/skinnedcontrol.h"

class CMyCheckBox : public CSkinnedControl {
public:
    CMyCheckBox() noexcept;
    ~CMyCheckBox() noexcept;
    CMyCheckBox(const CMyCheckBox&) = delete;
    CMyCheckBox& operator=(const CMyCheckBox&) = delete;

    // Filled by the owner before Create; default to the console's shared
    // check-box images (162, 163, 191, 190).
    Gdiplus::Image* uncheckedImage = nullptr;
    Gdiplus::Image* checkedImage = nullptr;
    Gdiplus::Image* uncheckedHoverImage = nullptr;
    Gdiplus::Image* checkedHoverImage = nullptr;

    // Native style = style | BS_OWNERDRAW | WS_TABSTOP. A style with 0x4 or
    // 0x20000 makes a radio choice, which does not change its own state.
    // On a page the caption is 0xFF009FB9; in a dialog it is black.
    BOOL Create(const wchar_t* caption, DWORD style, const RECT& rect, HWND parent, UINT id, const skin::Look& look);

    // Sets the state and picks the image; no notification, no repaint request.
    // Any non-zero state shows as checked and is kept as given.
    void SetCheck(int checked) noexcept;
    int GetCheck() const noexcept { return checked_; }
    bool IsRadio() const noexcept { return radio_; }

    UINT Id() const noexcept { return id_; }
    const RECT& Rect() const noexcept { return rect_; }
    Gdiplus::Image* CurrentImage() const noexcept { return currentImage_; }

    void Draw(Gdiplus::Graphics& g) const;

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawOnSurface(Gdiplus::Graphics& g) override { Draw(g); }
    void AddLook(skin::LookKey& key) const override;
    void OnHoverChanged() override;
    // The image of the current state, with or without the pointer over it.
    void PickImage() noexcept;
    void ShowImage(bool pointerOver) noexcept;
    // Fills the image slots the owner left empty with the console's shared ones.
    void UseSharedImages() noexcept;
    // The native button has reported a click to the parent.
    void OnClicked();

    UINT id_ = 0;
    std::wstring caption_;
    RECT rect_ = {};
    bool onPage_ = false;
    bool radio_ = false;
    int checked_ = 0;
    Gdiplus::Image* currentImage_ = nullptr;
};
