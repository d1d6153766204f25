#include "settings/profiletext.h"

#include <cwchar>

namespace profile {

namespace {

bool IsLeadingBlank(wchar_t c, const CodePageView& codePage) noexcept
{
    if (codePage.isSpace(c)) return true;
    const char b = codePage.narrow(c);
    return b == ' ' || b == '\t';
}

} // namespace

std::wstring SanitizeProfileText(const std::wstring& text, Part part, const CodePageView& codePage)
{
    std::wstring out = text;
    // This runs before the blanks are stripped, so a leading tab becomes '?' and stays: "\tFan"
    // turns into "?Fan", not "Fan".
    for (wchar_t& c : out)
        if (c < 0x20 || c == 0x7F) c = L'?';
    if (part == Part::LookupKey) {
        for (wchar_t& c : out)
            if (c == L'=' || codePage.narrow(c) == '=') c = L'_';
    }
    if (part == Part::Key || part == Part::LookupKey) {
        // The key's line must not read as a section or a comment once the
        // writer has dropped its leading blanks and converted it to 8 bits.
        size_t start = 0;
        while (start < out.size() && IsLeadingBlank(out[start], codePage)) ++start;
        out.erase(0, start);
        // Tested only now that the blanks are gone, so "  [x" becomes "_x"; a key of blanks alone
        // is empty by here.
        if (!out.empty()) {
            const char first = codePage.narrow(out[0]);
            if (first == '[' || first == ';') out[0] = L'_';
        }
    }
    return out;
}

long ParseDecimal(const std::wstring& text) noexcept
{
    // A number too large for long comes back as the nearest limit of long, not as 0.
    return std::wcstol(text.c_str(), nullptr, 10);
}

} // namespace profile
