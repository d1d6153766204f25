#pragma once
// Reading and writing the console's profile files (Set.ini and the logs)
// through the platform's profile functions.
//
// Keys and values that come from outside (sensor and fan names, user names,
// typed addresses) must not be able to add lines, sections or entries to a
// file, so everything written goes through SanitizeProfileText first.

#include <string>

namespace profile {

constexpr size_t kReadUnits = 260; // a value read back has at most 259 characters

// LookupKey: a key that is read back by its name later (a fan's name in the
// SmartFan section). Log lines are keys that are never looked up, and keep
// their "=>" marks.
enum class Part { Key, Value, LookupKey };

// Control characters (below 0x20, and 0x7F) become '?'. A key loses its
// leading blanks (the writer drops them anyway) and cannot start with what the
// 8-bit file would show as '[' (a section line) or ';' (a comment line); such
// a first character becomes '_'. A lookup key is a key that also has no
// character the file would show as '=' (the reader ends a key at its first
// '=', so the entry could never be found again); each becomes '_'. Sanitising
// twice gives the same text.
std::wstring SanitizeProfileText(const std::wstring& text, Part part);

// One entry written by the platform's profile writer, sanitised. False when
// the writer failed (callers that ignore failures may).
bool WriteEntry(const wchar_t* path, const wchar_t* section, const std::wstring& key, const std::wstring& value);

// The value of a key, at most 259 characters, blanks at both ends removed by
// the reader; empty when missing.
std::wstring ReadText(const wchar_t* path, const wchar_t* section, const wchar_t* key);

// A decimal integer read as the C library does: blanks skipped, optional
// sign, digits up to the first other character; 0 when there are none.
long ParseDecimal(const std::wstring& text) noexcept;

} // namespace profile
