/*
 * Picks the lookup's fixed failure messages and derives the message box title.
 */
#include "pages/wakeonlan.h"

namespace wol {

const wchar_t* TableFailureText(DWORD result) noexcept
{
    if (result == kTableNotSupported) return kNotSupported;
    if (result == kTableBadMemory) return kNoMemory;
    return nullptr;
}

std::wstring ApplicationName(const std::wstring& modulePath)
{
    // The folder goes first, so that a dot in its name cannot count: "C:\a.b\console.exe" gives
    // "console".
    const size_t slash = modulePath.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? modulePath : modulePath.substr(slash + 1);
    const size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos) name.resize(dot);
    return name;
}

} // namespace wol
