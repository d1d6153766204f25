#include "skin/mycheckbox.h"

#include <commctrl.h>
#include <windowsx.h>

#include "skin/images.h"
#include "skin/sharedimages.h"
#include "skin/surface.h"
#include "ui/messages.h"

namespace {

constexpr DWORD kRadioStyles = 0x4 | 0x20000;
constexpr Gdiplus::ARGB kPageCaptionColor = 0xFF009FB9;
constexpr Gdiplus::ARGB kDialogCaptionColor = 0xFF000000;

// Only the owner-draw type keeps the native window from painting itself.
DWORD NativeButtonStyle(DWORD style) noexcept
{
    // The type bits are replaced, not added to: 0x50000004 becomes 0x5001000B, so the native
    // button no longer sees a radio type.
    return (style & ~static_cast<DWORD>(BS_TYPEMASK)) | BS_OWNERDRAW | WS_TABSTOP;
}

// The native button is about to report a click when it holds the capture in
// its pushed state and is released over itself (or by the space key).
bool AboutToClick(HWND hwnd) noexcept
{
    // Ask this before the native handling of the release, which gives up the capture and clears
    // the pushed state.
    return ::GetCapture() == hwnd && (::SendMessageW(hwnd, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
}

} // namespace

CMyCheckBox::CMyCheckBox() noexcept
{
    UseSharedImages();
}

CMyCheckBox::~CMyCheckBox() noexcept
{
    DestroyWindow();
}

void CMyCheckBox::UseSharedImages() noexcept
{
    const skin::SharedImageSet& shared = skin::SharedImages();
    if (!uncheckedImage) uncheckedImage = shared.checkUnchecked.get();
    if (!checkedImage) checkedImage = shared.checkChecked.get();
    if (!uncheckedHoverImage) uncheckedHoverImage = shared.checkUncheckedHover.get();
    if (!checkedHoverImage) checkedHoverImage = shared.checkCheckedHover.get();
}

BOOL CMyCheckBox::Create(const wchar_t* caption, DWORD style, const RECT& rect, HWND parent, UINT id,
                         const skin::Look& look)
{
    DestroyWindow();
    // A box made before the shared images were loaded still gets them.
    UseSharedImages();
    caption_ = caption ? caption : L"";
    rect_ = rect;
    id_ = id;
    onPage_ = look.onPage;
    radio_ = (style & kRadioStyles) != 0;
    PickImage();

    HWND hwnd = ::CreateWindowExW(0, L"BUTTON", caption_.c_str(), NativeButtonStyle(style), rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, parent,
                                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), ::GetModuleHandleW(nullptr),
                                  nullptr);
    if (!hwnd) return FALSE;
    if (!Attach(hwnd)) return FALSE;
    return TRUE;
}

void CMyCheckBox::SetCheck(int checked) noexcept
{
    // Kept as given: a page that loads a state of 2 saves 2 back. A click
    // makes it 0 or 1.
    checked_ = checked;
    PickImage();
}

void CMyCheckBox::PickImage() noexcept
{
    ShowImage(Hover());
}

void CMyCheckBox::ShowImage(bool pointerOver) noexcept
{
    if (checked_)
        currentImage_ = pointerOver ? checkedHoverImage : checkedImage;
    else
        currentImage_ = pointerOver ? uncheckedHoverImage : uncheckedImage;
}

// Runs after the native handling, during which the parent may have destroyed the window, hence the
// test of hwnd_. A check box reports its new state (0 becomes 1, 2 becomes 0), a radio choice its
// unchanged one.
void CMyCheckBox::OnClicked()
{
    // A radio choice is set by its parent, which knows the whole group.
    if (!radio_) SetCheck(checked_ ? 0 : 1);
    if (hwnd_) ::SendMessageW(::GetParent(hwnd_), ui::WM_CHECKBOX_CLICK, id_, checked_);
}

void CMyCheckBox::Draw(Gdiplus::Graphics& g) const
{
    const int dx = onPage_ ? skin::kPageOriginX : 0;
    const int dy = onPage_ ? skin::kPageOriginY : 0;
    const int x = rect_.left + dx;
    const int y = rect_.top + dy;
    skin::DrawImage(g, currentImage_, x, y);
    if (caption_.empty()) return;

    const int captionLeft = x + skin::Width(currentImage_);
    const int captionWidth = rect_.right + dx - captionLeft;
    if (captionWidth <= 0) return;
    const Gdiplus::RectF box(static_cast<float>(captionLeft), static_cast<float>(y), static_cast<float>(captionWidth),
                             static_cast<float>(rect_.bottom - rect_.top));
    Gdiplus::FontFamily family(L"Arial");
    Gdiplus::Font font(&family, 14.0f, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    Gdiplus::SolidBrush brush{Gdiplus::Color(onPage_ ? kPageCaptionColor : kDialogCaptionColor)};
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentCenter);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    g.DrawString(caption_.c_str(), static_cast<INT>(caption_.size()), &font, box, &format, &brush);
}

void CMyCheckBox::AddLook(skin::LookKey& key) const
{
    key.Add(rect_);
    key.Add(currentImage_);
    key.Add(static_cast<uint64_t>(onPage_));
    key.Add(caption_);
}

void CMyCheckBox::OnHoverChanged()
{
    PickImage();
    ui::RequestRepaint(hwnd_);
    if (Hover()) ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
}

LRESULT CMyCheckBox::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETCURSOR:
        ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
        return TRUE;
    case WM_SETFOCUS:
        ShowImage(true);
        ui::RequestRepaint(hwnd_);
        break;
    case WM_KILLFOCUS:
        ShowImage(false);
        break;
    case WM_LBUTTONUP: {
        RECT client;
        ::GetClientRect(hwnd_, &client);
        const POINT pt = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const bool click = AboutToClick(hwnd_) && ::PtInRect(&client, pt);
        const LRESULT result = Default(message, wParam, lParam);
        if (click) OnClicked();
        return result;
    }
    case WM_KEYUP:
        if (wParam == VK_SPACE) {
            const bool click = AboutToClick(hwnd_);
            const LRESULT result = Default(message, wParam, lParam);
            if (click) OnClicked();
            return result;
        }
        break;
    default:
        break;
    }
    return Default(message, wParam, lParam);
}
