#pragma once
// A code page for the profile text rules to be fed with, standing in for the
// system's ANSI code page: ASCII as it is, the Latin-1 range as its byte,
// full-width forms as their ASCII twins (the closest match, as the system's
// writer converts them: a full-width '[' becomes '['), a few blanks as ' ',
// the CJK ideographs as characters of more than one byte, and the rest as '?'.

#include "rules/profiletext.h"

namespace fuzz {

inline char NarrowModel(wchar_t c) noexcept
{
    if (c < 0x100) return static_cast<char>(c);
    if (c >= 0xFF01 && c <= 0xFF5E) return static_cast<char>(c - 0xFEE0);
    if (c == 0x3000 || (c >= 0x2000 && c <= 0x200A)) return ' ';
    if (c >= 0x4E00 && c <= 0x9FFF) return '\0';
    return '?';
}

inline bool IsSpaceModel(wchar_t c) noexcept
{
    return c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

constexpr profile::CodePageView kCodePageModel = {NarrowModel, IsSpaceModel};

} // namespace fuzz
