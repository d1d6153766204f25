#pragma once
// A text of the console that one thread writes while another draws it (the
// status line, the latest-event texts, the alarm texts). Every write and read
// copies the whole text under a short lock, so a reader never sees half of
// an old text and half of a new one.

#include <windows.h>

#include <string>

constexpr size_t kTextUnits = 260; // at most 259 characters and the terminator

class SharedText {
public:
    SharedText() noexcept = default;
    SharedText(const SharedText&) = delete;
    SharedText& operator=(const SharedText&) = delete;

    // Replaces the text, cut to 259 characters; null clears it.
    void Set(const wchar_t* text) noexcept;
    void Clear() noexcept { Set(L""); }
    // Writes the text only while the current one is empty; true when written.
    bool SetIfEmpty(const wchar_t* text) noexcept;
    // Copies the text out, terminated.
    void CopyTo(wchar_t (&out)[kTextUnits]) const noexcept;
    std::wstring Get() const;
    bool Empty() const noexcept;

private:
    void WriteLocked(const wchar_t* text) noexcept;

    mutable SRWLOCK lock_ = SRWLOCK_INIT;
    wchar_t text_[kTextUnits] = {};
};

// Copies `text` into a console text buffer, cut to fit; null clears it.
void SetConsoleText(wchar_t (&buffer)[kTextUnits], const wchar_t* text) noexcept;
