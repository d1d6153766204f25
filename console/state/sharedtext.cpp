#include "state/sharedtext.h"

#include <cwchar>

#include <qorv/srwlock.h>

void SharedText::WriteLocked(const wchar_t* text) noexcept
{
    SetConsoleText(text_, text);
}

void SharedText::Set(const wchar_t* text) noexcept
{
    qorv::srw_exclusive hold(lock_);
    WriteLocked(text);
}

bool SharedText::SetIfEmpty(const wchar_t* text) noexcept
{
    // One exclusive hold covers test and write, so only one of two racing callers succeeds.
    qorv::srw_exclusive hold(lock_);
    if (text_[0] != L'\0') return false;
    WriteLocked(text);
    return true;
}

void SharedText::CopyTo(wchar_t (&out)[kTextUnits]) const noexcept
{
    qorv::srw_shared hold(lock_);
    std::wmemcpy(out, text_, kTextUnits);
}

std::wstring SharedText::Get() const
{
    wchar_t copy[kTextUnits];
    CopyTo(copy);
    return copy;
}

bool SharedText::Empty() const noexcept
{
    qorv::srw_shared hold(lock_);
    return text_[0] == L'\0';
}

void SetConsoleText(wchar_t (&buffer)[kTextUnits], const wchar_t* text) noexcept
{
    size_t n = 0;
    if (text)
        for (; n + 1 < kTextUnits && text[n]; ++n) buffer[n] = text[n];
    buffer[n] = L'\0';
}
