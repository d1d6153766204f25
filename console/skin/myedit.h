#pragma once
// The image-drawn edit field: a native edit window for focus and keys; the
// text is kept here and drawn by the field itself on WM_USER+100.

#include <windows.h>
#include <objidl.h> // before gdiplus.h, which needs it
#include <gdiplus.h>

#include <functional>
#include <string>

#include "skin/skinnedcontrol.h"

// What a field `width` pixels wide shows of `text`: while the text is wider,
// its first character goes; once it fits one more goes, so the end of a long
// text stays in view. `measure` gives a text's drawn width.
std::wstring VisibleEditText(const std::wstring& text, float width,
                             const std::function<float(const std::wstring&)>& measure);

class CMyEDIT : public CSkinnedControl {
public:
    static constexpr DWORD kDigitsOnlyStyle = 0x2000;
    static constexpr DWORD kDecimalStyle = 0x40000;
    static constexpr UINT_PTR kCaretTimer = 100;

    CMyEDIT() noexcept = default;
    ~CMyEDIT() noexcept;
    CMyEDIT(const CMyEDIT&) = delete;
    CMyEDIT& operator=(const CMyEDIT&) = delete;

    // Filled by the owner before Create.
    std::wstring fontFamily = L"Arial";
    float fontSize = 20.0f;
    Gdiplus::Image* backgroundImage = nullptr;

    // The style gains WS_TABSTOP; 0x2000 and 0x40000 are taken out of the
    // native style and set the digits-only and decimal modes. ES_PASSWORD
    // (0x20) is the password style.
    BOOL Create(DWORD style, const RECT& rect, HWND parent, UINT id, const skin::Look& look);

    // The real text in password style, else the shown text.
    std::wstring GetText() const;
    void SetText(const wchar_t* text);
    // Wipes both texts (a password field's copy of the password included).
    void Clear() noexcept;

    const std::wstring& ShownText() const noexcept { return shown_; }
    bool IsPassword() const noexcept { return password_; }
    bool Editing() const noexcept { return editing_; }
    UINT Id() const noexcept { return id_; }
    const RECT& Rect() const noexcept { return rect_; }

    // Draws the field; a caret tick pending while editing draws or hides the caret.
    void Draw(Gdiplus::Graphics& g);

private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DrawOnSurface(Gdiplus::Graphics& g) override { Draw(g); }
    // While editing the field is live: its caret blinks.
    bool Live() const noexcept override { return editing_ || CSkinnedControl::Live(); }
    void AddLook(skin::LookKey& key) const override;
    void OnHoverChanged() override;
    // A typed character: the filters, the password copy, the change notice.
    void OnChar(WPARAM code, LPARAM flags);
    bool Accepts(wchar_t c) const noexcept;
    // Caret timer on and a repaint asked for.
    void StartEditing();

    UINT id_ = 0;
    RECT rect_ = {};
    bool onPage_ = false;
    bool password_ = false;
    bool digitsOnly_ = false;
    bool decimal_ = false;
    bool editing_ = false;
    bool caretOn_ = true;
    bool caretTick_ = false;
    std::wstring shown_;
    std::wstring real_;
};
