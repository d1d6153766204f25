#include "settings/passwordkey.h"

#include <windows.h>

#include <qorv/unique_handle.h>
#include <qorv/wipe.h>

namespace settings {

bool IsUsablePasswordKey(const std::wstring& text) noexcept
{
    if (text.empty() || text.size() > kPasswordKeyMaxChars) return false;
    for (wchar_t c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

std::string ReadPasswordKey()
{
    std::string key;
    key.reserve(kPasswordKeyMaxChars); // no reallocation leaves a copy behind
    key = kDefaultPasswordKey;

    qorv::unique_hkey hkey;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPasswordKeyRegistryPath, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                        hkey.put()) != ERROR_SUCCESS)
        return key;

    // Room for the longest usable key, its terminator and one more unit, so
    // that a longer value is recognised as too long rather than cut.
    wchar_t buffer[kPasswordKeyMaxChars + 2] = {};
    DWORD type = 0;
    DWORD bytes = sizeof buffer - sizeof(wchar_t); // the last unit stays a terminator
    const LSTATUS status = ::RegQueryValueExW(hkey.get(), kPasswordKeyValueName, nullptr, &type,
                                              reinterpret_cast<BYTE*>(buffer), &bytes);
    if (status == ERROR_SUCCESS && type == REG_SZ) {
        // The stored data may or may not carry its terminator.
        std::wstring text(buffer, bytes / sizeof(wchar_t));
        while (!text.empty() && text.back() == L'\0') text.pop_back();
        if (IsUsablePasswordKey(text)) {
            qorv::wipe(key);
            key.assign(text.begin(), text.end()); // printable ASCII: one byte each
        }
        qorv::wipe(text);
    }
    qorv::wipe(buffer);
    return key;
}

} // namespace settings
