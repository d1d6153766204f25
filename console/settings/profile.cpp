#include "settings/profile.h"

#include <windows.h>

#include <cwchar>

namespace profile {

std::wstring SanitizeProfileText(const std::wstring& text, Part part)
{
    std::wstring out = text;
    for (wchar_t& c : out)
        if (c < 0x20 || c == 0x7F) c = L'?';
    if (part == Part::Key && !out.empty() && (out[0] == L'[' || out[0] == L';')) out[0] = L'_';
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
