#include "skin/myedit.h"

#include <commctrl.h>

#include <qorv/wipe.h>

#include "skin/images.h"
#include "skin/surface.h"
#include "ui/messages.h"

namespace {

constexpr UINT kCaretPeriodMs = 500;
constexpr wchar_t kBackspace = 8;

// Appends without leaving a copy of the old contents in freed memory.
void AppendSecret(std::wstring& text, wchar_t c)
{
    if (text.size() == text.capacity()) {
        std::wstring bigger;
        bigger.reserve(text.capacity() * 2 + 16);
        bigger.append(text);
        qorv::wipe(text);
        text.swap(bigger);
    }
    text.push_back(c);
}

void RemoveLastSecret(std::wstring& text) noexcept
{
    if (text.empty()) return;
    qorv::wipe(&text.back(), sizeof(wchar_t));
    text.pop_back();
}

bool IsDigit(wchar_t c) noexcept
{
    return c >= L'0' && c <= L'9';
}

} // namespace

std::wstring VisibleEditText(const std::wstring& text, float width,
                             const std::function<float(const std::wstring&)>& measure)
{
    size_t first = 0;
    bool trimmed = false;
    while (first < text.size() && measure(text.substr(first)) > width) {
        ++first;
        trimmed = true;
    }
    // One more goes once it fits, so that the last character never touches the edge.
    if (trimmed && first < text.size()) ++first;
    return text.substr(first);
}

CMyEDIT::~CMyEDIT() noexcept
{
    qorv::wipe(real_);
    DestroyWindow();
}

BOOL CMyEDIT::Create(DWORD style, const RECT& rect, HWND parent, UINT id, const skin::Look& look)
{
    DestroyWindow();
    rect_ = rect;
    id_ = id;
    onPage_ = look.onPage;
    digitsOnly_ = (style & kDigitsOnlyStyle) != 0;
    decimal_ = (style & kDecimalStyle) != 0;
    password_ = (style & ES_PASSWORD) != 0;
    editing_ = false;
    caretOn_ = true;
    caretTick_ = false;

    // The two filter bits mean other things to the native window (number-only
    // edit, sizing border); the filters are ours.
    const DWORD nativeStyle = (style | WS_TABSTOP) & ~(kDigitsOnlyStyle | kDecimalStyle);
    HWND hwnd = ::CreateWindowExW(0, L"EDIT", L"", nativeStyle, rect.left, rect.top, rect.right - rect.left,
                                  rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                                  ::GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) return FALSE;
    if (!Attach(hwnd)) return FALSE;
    return TRUE;
}

std::wstring CMyEDIT::GetText() const
{
    return password_ ? real_ : shown_;
}

void CMyEDIT::SetText(const wchar_t* text)
{
    const std::wstring value = text ? text : L"";
    if (password_) {
        qorv::wipe(real_);
        for (wchar_t c : value) AppendSecret(real_, c);
        shown_.assign(value.size(), L'*');
    } else {
        shown_ = value;
    }
}

void CMyEDIT::Clear() noexcept
{
    qorv::wipe(real_);
    qorv::wipe(shown_);
}

bool CMyEDIT::Accepts(wchar_t c) const noexcept
{
    if (decimal_) return IsDigit(c) || c == L'.';
    if (digitsOnly_) return IsDigit(c);
    // Control characters have no place in any of the console's fields.
    return c >= 0x20 && c != 0x7F;
}

void CMyEDIT::OnChar(WPARAM code, LPARAM flags)
{
    // Only characters of pressed keys, in the range the fields deal with.
    if (code >= 255 || (flags & 0x80000000) != 0) return;
    const auto c = static_cast<wchar_t>(code);
    bool changed = false;
    if (c == kBackspace) {
        changed = !shown_.empty() || !real_.empty();
        RemoveLastSecret(real_);
        if (!shown_.empty()) shown_.pop_back();
    } else if (Accepts(c)) {
        if (password_) {
            AppendSecret(real_, c);
            shown_.push_back(L'*');
        } else {
            shown_.push_back(c);
        }
        changed = true;
    }
    if (changed && hwnd_) ::SendMessageW(::GetParent(hwnd_), ui::WM_EDIT_CHANGED, id_, 0);
    if (hwnd_) ui::RequestRepaint(hwnd_);
}

void CMyEDIT::Draw(Gdiplus::Graphics& g)
{
    const int x = rect_.left + (onPage_ ? skin::kPageOriginX : 0);
    const int y = rect_.top + (onPage_ ? skin::kPageOriginY : 0);
    const int w = rect_.right - rect_.left;
    const int h = rect_.bottom - rect_.top;
    skin::DrawImageStretched(g, backgroundImage, x, y, w, h);

    Gdiplus::FontFamily family(fontFamily.c_str());
    Gdiplus::Font font(&family, fontSize, Gdiplus::FontStyleRegular, Gdiplus::UnitPixel);
    Gdiplus::StringFormat format;
    format.SetAlignment(Gdiplus::StringAlignmentNear);
    format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    format.SetFormatFlags(Gdiplus::StringFormatFlagsLineLimit);
    const auto measure = [&](const std::wstring& text) -> float {
        if (text.empty()) return 0.0f;
        Gdiplus::RectF bounds;
        g.MeasureString(text.c_str(), static_cast<INT>(text.size()), &font, Gdiplus::PointF(0.0f, 0.0f), &format,
                        &bounds);
        return bounds.Width;
    };

    const std::wstring visible = VisibleEditText(shown_, static_cast<float>(w), measure);
    // The stars of a password sit lower to look centred.
    const float textTop = static_cast<float>(y + (password_ ? 10 : 0));
    Gdiplus::SolidBrush black{Gdiplus::Color(0xFF000000)};
    if (!visible.empty()) {
        const Gdiplus::RectF box(static_cast<float>(x + 10), textTop, static_cast<float>(w), static_cast<float>(h));
        g.DrawString(visible.c_str(), static_cast<INT>(visible.size()), &font, box, &format, &black);
    }

    // The caret blinks with the caret timer: on for one tick, off for the next.
    if (caretTick_ && editing_) {
        caretTick_ = false;
        if (caretOn_) {
            const float caretX = static_cast<float>(x + 10) + (visible.empty() ? 4.0f : measure(visible));
            const int top = password_ ? y + 8 : y + 3;
            const int bottom = password_ ? y + h - 3 : y + h - 8;
            Gdiplus::Pen pen(Gdiplus::Color(0xFF000000), 1.0f);
            g.DrawLine(&pen, caretX, static_cast<float>(top), caretX, static_cast<float>(bottom));
        }
        caretOn_ = !caretOn_;
    }
}

void CMyEDIT::AddLook(skin::LookKey& key) const
{
    key.Add(rect_);
    key.Add(backgroundImage);
    key.Add(fontFamily);
    key.Add(fontSize);
    key.Add(static_cast<uint64_t>(password_));
    key.Add(static_cast<uint64_t>(onPage_));
    key.Add(shown_);
}

void CMyEDIT::StartEditing()
{
    ::SetTimer(hwnd_, kCaretTimer, kCaretPeriodMs, nullptr);
    ui::RequestRepaint(hwnd_);
}

void CMyEDIT::OnHoverChanged()
{
    // The field looks the same either way, but asks for a repaint while not editing.
    if (!editing_) ui::RequestRepaint(hwnd_);
}

LRESULT CMyEDIT::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_LBUTTONDOWN:
        if (!editing_) {
            editing_ = Hover();
            StartEditing();
        }
        break;
    case WM_SETFOCUS: {
        const LRESULT result = Default(message, wParam, lParam);
        // The native caret would blink into the window; ours is drawn on the surface.
        ::DestroyCaret();
        if (!editing_) {
            editing_ = true;
            StartEditing();
        }
        return result;
    }
    case WM_KILLFOCUS:
        editing_ = false;
        ::KillTimer(hwnd_, kCaretTimer);
        break;
    case WM_TIMER:
        if (wParam != kCaretTimer) break;
        if (editing_) {
            caretTick_ = true;
            ui::RequestRepaint(hwnd_);
        } else {
            ::KillTimer(hwnd_, kCaretTimer);
        }
        return 0;
    case WM_CHAR:
        // The text lives here; the native window's own text stays empty.
        OnChar(wParam, lParam);
        return 0;
    case WM_CONTEXTMENU:
    case WM_PASTE:
        // The native text is invisible and unused: its menu and paste would do nothing the operator sees.
        return 0;
    default:
        break;
    }
    return Default(message, wParam, lParam);
}
