#include "settings/profile.h"

#include <windows.h>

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

bool IsSystemBlank(wchar_t c) noexcept
{
    WORD type = 0;
    return ::GetStringTypeW(CT_CTYPE1, &c, 1, &type) && (type & (C1_SPACE | C1_BLANK));
}

constexpr CodePageView kAnsiCodePage = {InCodePage, IsSystemBlank};

} // namespace

std::wstring SanitizeProfileText(const std::wstring& text, Part part)
{
    return SanitizeProfileText(text, part, kAnsiCodePage);
}

bool WriteEntry(const wchar_t* path, const wchar_t* section, const std::wstring& key, const std::wstring& value)
{
    const std::wstring k = SanitizeProfileText(key, Part::Key);
    const std::wstring v = SanitizeProfileText(value, Part::Value);
    return ::WritePrivateProfileStringW(section, k.c_str(), v.c_str(), path) != FALSE;
}

void ForgetCachedFile(const wchar_t* path)
{
    // Section, key and value all null: the writer drops what it holds of the
    // file (it answers FALSE, which says nothing here).
    ::WritePrivateProfileStringW(nullptr, nullptr, nullptr, path);
}

std::wstring ReadText(const wchar_t* path, const wchar_t* section, const wchar_t* key)
{
    wchar_t buffer[kReadUnits] = {};
    ::GetPrivateProfileStringW(section, key, L"", buffer, kReadUnits, path);
    return buffer;
}

} // namespace profile
