#include "settings/profile.h"

#include <windows.h>

#include <cwchar>

namespace profile {

namespace {

// The byte the 8-bit file shows for `c` (the writer converts with the closest
// match, so a full-width bracket becomes '['); 0 when it takes more than one.
char InCodePage(wchar_t c) noexcept
{
    char bytes[8] = {};
    const int n = ::WideCharToMultiByte(CP_ACP, 0, &c, 1, bytes, sizeof(bytes), nullptr, nullptr);
    return n == 1 ? bytes[0] : '\0';
}

// A character the profile writer drops from the start of a key, or that the
// file would show as a blank.
bool IsLeadingBlank(wchar_t c) noexcept
{
    WORD type = 0;
    if (::GetStringTypeW(CT_CTYPE1, &c, 1, &type) && (type & (C1_SPACE | C1_BLANK))) return true;
    const char b = InCodePage(c);
    return b == ' ' || b == '\t';
}

} // namespace

std::wstring SanitizeProfileText(const std::wstring& text, Part part)
{
    std::wstring out = text;
    for (wchar_t& c : out)
        if (c < 0x20 || c == 0x7F) c = L'?';
    if (part == Part::LookupKey) {
        for (wchar_t& c : out)
            if (c == L'=' || InCodePage(c) == '=') c = L'_';
    }
    if (part == Part::Key || part == Part::LookupKey) {
        // The key's line must not read as a section or a comment once the
        // writer has dropped its leading blanks and converted it to 8 bits.
        size_t start = 0;
        while (start < out.size() && IsLeadingBlank(out[start])) ++start;
        out.erase(0, start);
        if (!out.empty()) {
            const char first = InCodePage(out[0]);
            if (first == '[' || first == ';') out[0] = L'_';
        }
    }
    return out;
}

bool WriteEntry(const wchar_t* path, const wchar_t* section, const std::wstring& key, const std::wstring& value)
{
    const std::wstring k = SanitizeProfileText(key, Part::Key);
    const std::wstring v = SanitizeProfileText(value, Part::Value);
    return ::WritePrivateProfileStringW(section, k.c_str(), v.c_str(), path) != FALSE;
}

std::wstring ReadText(const wchar_t* path, const wchar_t* section, const wchar_t* key)
{
    wchar_t buffer[kReadUnits] = {};
    ::GetPrivateProfileStringW(section, key, L"", buffer, kReadUnits, path);
    return buffer;
}

long ParseDecimal(const std::wstring& text) noexcept
{
    return std::wcstol(text.c_str(), nullptr, 10);
}

} // namespace profile
