#pragma once
// The stored connection record: how the console last logged in, kept in
// section "SETUP" of Set.ini so that the login panel can fill in its remote
// form and log in by itself at start-up.
//
//   Value         the SETUP page's option bits, decimal
//   ConnectInfo1  host, one blank, user name
//   ConnectInfo2  the password, enciphered (settings/passwordcipher.h)
//   ConnectInfo3  the login panel's "Remember" box, decimal (0 or 1)
//
// Everything goes through the profile functions, so a value read back has
// at most 259 characters and no blanks at either end, and nothing written
// can add lines or sections to the file.

#include <optional>
#include <string>

#include "settings/recordtext.h"

namespace settings {

constexpr wchar_t kSetupSection[] = L"SETUP";

constexpr wchar_t kValueKey[] = L"Value";
constexpr wchar_t kConnectInfo1Key[] = L"ConnectInfo1";
constexpr wchar_t kConnectInfo2Key[] = L"ConnectInfo2";
constexpr wchar_t kConnectInfo3Key[] = L"ConnectInfo3";

// Bits of Value. Other bits are never written and are ignored when read.
constexpr long kOptionAutoLogin = 1; // "Auto Setting": log in by itself and load every page
constexpr long kOptionRemote = 2;    // the automatic login is a remote one
constexpr long kOptionRecord = 4;    // "RecordInfo": log every poll
constexpr long kOptionBeep = 8;      // the beeper alarm is on

// Value as a decimal number; none when the key is missing or empty (no
// automatic login, nothing to load).
std::optional<long> ReadValue(const wchar_t* path);
bool WriteValue(const wchar_t* path, long bits);

// ConnectInfo1's split and forms: settings/recordtext.h.

// The stored text; empty when no remote login is stored.
std::wstring ReadConnectInfo1(const wchar_t* path);
bool WriteConnectInfo1(const wchar_t* path, const std::wstring& text);

// The stored password, restored; empty when missing or empty. Under the
// console's password key, or under the given key text.
std::wstring ReadConnectInfo2(const wchar_t* path);
std::wstring ReadConnectInfo2(const wchar_t* path, const std::string& keyText);
bool WriteConnectInfo2(const wchar_t* path, const std::wstring& password);
bool WriteConnectInfo2(const wchar_t* path, const std::wstring& password, const std::string& keyText);

// The "Remember" state; 0 when missing. Any non-zero value means checked.
long ReadConnectInfo3(const wchar_t* path);
bool WriteConnectInfo3(const wchar_t* path, long remember);

} // namespace settings
