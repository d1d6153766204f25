#pragma once
// The image-drawn push button: a native owner-drawn button for input, drawn
// by itself into the console's current surface on WM_USER+100.

#include <windows.h>
#include <objidl.h> // before gdiplus.h, which needs it
#include <gdiplus.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "skin/skinnedcontrol.h"

class CMyButton : public CSkinnedControl {
public:
    CMyButton() noexcept = default;
    ~CMyButton() noexcept;
    CMyButton(const CMyButton&) = delete;
    CMyButton& operator=(const CMyButton&) = delete;

    // Filled by the owner before Create. Colours are 0xAABBGGRR (red and blue
    // exchanged against ARGB). The images belong to the owner.
    std::wstring fontFamily = L"Arial";
    float fontSize = 25.0f;
    uint32_t normalColor = 0xFFFFFFFF;
    uint32_t hoverColor = 0xFFFFFFFF;
    Gdiplus::Image* normalImage = nullptr;
    Gdiplus::Image* hoverImage = nullptr;

    // Native style = style | BS_OWNERDRAW | WS_TABSTOP. Answers the native result.
    BOOL Create(const wchar_t* caption, DWORD style, const RECT& rect, HWND parent, UINT id, const skin::Look& look);

    void SetCaption(const wchar_t* caption);
    const std::wstring& Caption() const noexcept { return caption_; }
    // The selected flag keeps the hover look when the pointer leaves or the focus goes.
    void SetSelected(bool selected) noexcept { selected_ = selected; }
    bool Selected() const noexcept { return selected_; }
    // Hover look (hover image and colour) or normal look; no repaint request.
    void SetLook(bool hover) noexcept;
    // Moves the button (its rectangle in the parent's coordinates).
    void SetRect(const RECT& rect) noexcept;

    UINT Id() const noexcept { return id_; }
    const RECT& Rect() const noexcept { return rect_; }
    Gdiplus::Image* CurrentImage() const noexcept { return currentImage_; }
    uint32_t CurrentColor() const noexcept { return currentColor_; }

    // Draws the button into `g` (what WM_USER+100 does with the current surface).
    void Draw(Gdiplus::Graphics& g) const;

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawOnSurface(Gdiplus::Graphics& g) override { Draw(g); }
    void AddLook(skin::LookKey& key) const override;
    void OnHoverChanged() override;
    // The hover look, or the normal one unless the button is selected.
    void ShowHover();
    void ShowLeft();

    UINT id_ = 0;
    std::wstring caption_;
    mutable std::mutex captionLock_; // workers change captions while the window thread draws
    float offsetX_ = 0.0f;
    float offsetY_ = 0.0f;
    bool onPage_ = false;
    RECT rect_ = {};
    bool selected_ = false;
    Gdiplus::Image* currentImage_ = nullptr;
    uint32_t currentColor_ = 0xFFFFFFFF;
};
