#include "settings/profile.h"

#include <windows.h>

#include <qorv/unique_handle.h>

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

// The text as the 8-bit file holds it: each character by its closest match.
std::string InFileCodePage(const std::wstring& text)
{
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int needed = ::WideCharToMultiByte(CP_ACP, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return {};
    std::string bytes(static_cast<size_t>(needed), '\0');
    ::WideCharToMultiByte(CP_ACP, 0, text.data(), size, bytes.data(), needed, nullptr, nullptr);
    return bytes;
}

// An hour's readings at the fastest poll come to well under a megabyte; a
// file far beyond that is not ours to rewrite.
constexpr LONGLONG kLargestLogFile = 64LL * 1024 * 1024;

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

bool WriteLogEntry(const wchar_t* path, const wchar_t* section, const std::wstring& key, const std::wstring& value)
{
    const std::string k = InFileCodePage(SanitizeProfileText(key, Part::Key));
    const std::string v = InFileCodePage(SanitizeProfileText(value, Part::Value));
    const std::string s = InFileCodePage(section);

    qorv::unique_file file(::CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(file.get(), &size) || size.QuadPart > kLargestLogFile) return false;
    std::string old(static_cast<size_t>(size.QuadPart), '\0');
    DWORD got = 0;
    if (!old.empty() && (!::ReadFile(file.get(), old.data(), static_cast<DWORD>(old.size()), &got, nullptr) ||
                         got != old.size()))
        return false;

    const std::string updated = WithEntry(old, s, k, v);
    size_t from = 0;
    while (from < old.size() && from < updated.size() && old[from] == updated[from]) ++from;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(from);
    DWORD put = 0;
    const DWORD length = static_cast<DWORD>(updated.size() - from);
    return ::SetFilePointerEx(file.get(), at, nullptr, FILE_BEGIN) &&
           ::WriteFile(file.get(), updated.data() + from, length, &put, nullptr) && put == length &&
           ::SetEndOfFile(file.get());
}

std::wstring ReadText(const wchar_t* path, const wchar_t* section, const wchar_t* key)
{
    wchar_t buffer[kReadUnits] = {};
    ::GetPrivateProfileStringW(section, key, L"", buffer, kReadUnits, path);
    return buffer;
}

} // namespace profile
