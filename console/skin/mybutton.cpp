#include "skin/mybutton.h"

#include <commctrl.h>

#include "skin/images.h"
#include "skin/surface.h"
#include "ui/messages.h"

namespace {

// The native window only supplies input; its look comes from our surface.
// Any other type than owner-draw would paint itself on state changes.
DWORD NativeButtonStyle(DWORD style) noexcept
{
    // The type bits hold a number rather than separate flags, so the old type is cleared before
    // owner-draw is put in.
    return (style & ~static_cast<DWORD>(BS_TYPEMASK)) | BS_OWNERDRAW | WS_TABSTOP;
}

} // namespace

CMyButton::~CMyButton() noexcept
{
    DestroyWindow();
}

BOOL CMyButton::Create(const wchar_t* caption, DWORD style, const RECT& rect, HWND parent, UINT id,
                       const skin::Look& look)
{
    DestroyWindow();
    {
        std::lock_guard<std::mutex> lock(captionLock_);
        caption_ = caption ? caption : L"";
    }
    offsetX_ = static_cast<float>(look.captionX);
    offsetY_ = static_cast<float>(look.captionY);
    onPage_ = look.onPage;
    rect_ = rect;
    id_ = id;
    SetLook(false);

    HWND hwnd = ::CreateWindowExW(0, L"BUTTON", caption_.c_str(), NativeButtonStyle(style), rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, parent,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), ::GetModuleHandleW(nullptr),
                                  nullptr);
    if (!hwnd) return FALSE;
    if (!Attach(hwnd)) return FALSE;
    return TRUE;
}

void CMyButton::SetCaption(const wchar_t* caption)
{
    // Pages' workers change captions while the window thread draws.
    std::lock_guard<std::mutex> lock(captionLock_);
    caption_ = caption ? caption : L"";
}

// Copies the image pointer and the colour into the pair that Draw reads. A newly assigned
// normalImage or hoverImage therefore shows only after the next call, and the image must outlive
// its use here.
void CMyButton::SetLook(bool hover) noexcept
{
    currentImage_ = hover ? hoverImage : normalImage;
    currentColor_ = hover ? hoverColor : normalColor;
}

void CMyButton::SetRect(const RECT& rect) noexcept
{
    rect_ = rect;
    // FALSE moves the window without repainting it, so the caller has to see to the redraw.
    // Without a window the rectangle is still kept for Draw.
    if (hwnd_)
        ::MoveWindow(hwnd_, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, FALSE);
}

void CMyButton::Draw(Gdiplus::Graphics& g) const
{
    const int dx = onPage_ ? skin::kPageOriginX : 0;
    const int dy = onPage_ ? skin::kPageOriginY : 0;
    const int width = rect_.right - rect_.left;
    const int height = rect_.bottom - rect_.top;
    skin::DrawImageStretched(g, currentImage_, rect_.left + dx, rect_.top + dy, width, height);

    std::lock_guard<std::mutex> lock(captionLock_);
    if (caption_.empty()) return;
    // Outside page placement the caption's vertical offset is its absolute top.
    const Gdiplus::RectF box =
        onPage_ ? Gdiplus::RectF(static_cast<float>(rect_.left + dx) + offsetX_,
                                        static_cast<float>(rect_.top + dy) + offsetY_, static_cast<float>(width),
                                        static_cast<float>(height) - offsetY_)
                       : Gdiplus::RectF(static_cast<float>(rect_.left) + offsetX_, offsetY_,
                                        static_cast<float>(width), static_cast<float>(rect_.bottom) - offsetY_);
    Gdiplus::FontFamily family(fontFamily.c_str());
    Gdiplus::Font font(&family, fontSize, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    Gdiplus::SolidBrush brush{Gdiplus::Color(skin::SwapRedBlue(currentColor_))};
    // A caption is one line, centred on the button even where it is a little
    // wider than the button ("Smart Fan" on a page-bar button): the box grows
    // around its centre rather than cutting the caption.
    Gdiplus::StringFormat format(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip);
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    Gdiplus::RectF needed;
    g.MeasureString(caption_.c_str(), static_cast<INT>(caption_.size()), &font, Gdiplus::PointF(0.0f, 0.0f), &format,
                    &needed);
    Gdiplus::RectF layout = box;
    if (needed.Width > layout.Width) {
        layout.X -= (needed.Width - layout.Width) / 2.0f;
        layout.Width = needed.Width;
    }
    g.DrawString(caption_.c_str(), static_cast<INT>(caption_.size()), &font, layout, &format, &brush);
}

void CMyButton::AddLook(skin::LookKey& key) const
{
    key.Add(rect_);
    key.Add(currentImage_);
    key.Add(static_cast<uint64_t>(currentColor_));
    key.Add(fontFamily);
    key.Add(fontSize);
    key.Add(offsetX_);
    key.Add(offsetY_);
    key.Add(static_cast<uint64_t>(onPage_));
    std::lock_guard<std::mutex> lock(captionLock_);
    key.Add(caption_);
}

LRESULT CMyButton::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETCURSOR:
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    case WM_SETFOCUS:
        if (!Hover()) {
            SetHover(true);
            ShowHover();
        }
        break;
    case WM_KILLFOCUS:
        SetHover(false);
        ShowLeft();
        break;
    default:
        break;
    }
    return Default(message, wParam, lParam);
}

void CMyButton::OnHoverChanged()
{
    if (!Hover()) {
        ShowLeft();
        return;
    }
    ShowHover();
    ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
}

void CMyButton::ShowHover()
{
    SetLook(true);
    ui::RequestRepaint(hwnd_);
}

void CMyButton::ShowLeft()
{
    if (selected_) return; // the current page's button keeps its hover look
    SetLook(false);
    ui::RequestRepaint(hwnd_);
}
