#pragma once
// The password key: the console setting that the stored password in Set.ini
// is enciphered under.
//
// Administrators may set their own key as the REG_SZ value "PasswordKey" of
// HKEY_LOCAL_MACHINE\SOFTWARE\VellQorv; the console reads it each time it
// enciphers or restores a password, so a change needs no rebuild and no
// restart. A record written under one key reads back only under the same
// key, so changing the key means saving the connection again.

#include <string>

namespace settings {

// Used whenever the registry holds no usable key.
constexpr char kDefaultPasswordKey[] = "Kq7!mZ2&wR9^tB4~pL6@hN3+s";
constexpr size_t kPasswordKeyMaxChars = 32; // one AES-256 key

constexpr wchar_t kPasswordKeyRegistryPath[] = L"SOFTWARE\\VellQorv"; // under HKEY_LOCAL_MACHINE
constexpr wchar_t kPasswordKeyValueName[] = L"PasswordKey";

// A usable key is 1 to 32 printable ASCII characters (blank to '~').
bool IsUsablePasswordKey(const std::wstring& text) noexcept;

// The registry's key text when it is a usable REG_SZ value, else the default.
// The caller wipes the returned text when done with it (qorv::wipe).
std::string ReadPasswordKey();

} // namespace settings
