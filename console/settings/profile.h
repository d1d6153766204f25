#pragma once
// Reading and writing the console's profile files: Set.ini through the
// platform's profile functions, the logs with the same layout.
//
// Keys and values that come from outside (sensor and fan names, user names,
// typed addresses) must not be able to add lines, sections or entries to a
// file, so everything written goes through SanitizeProfileText first.

#include <string>

#include "rules/profiletext.h"

namespace profile {

constexpr size_t kReadUnits = 260; // a value read back has at most 259 characters

// The rules of rules/profiletext.h in the system's ANSI code page, which
// the profile writer converts to.
std::wstring SanitizeProfileText(const std::wstring& text, Part part);

// One entry written by the platform's profile writer, sanitised. False when
// the writer failed (callers that ignore failures may).
bool WriteEntry(const wchar_t* path, const wchar_t* section, const std::wstring& key, const std::wstring& value);

// One log entry, sanitised, written into the file as WithEntry lays it out.
// The logs are written here rather than by the platform's profile writer:
// Wine's writer keeps a copy of each file it wrote and, once the file is
// more than about 2 seconds old, works on that copy, in which the line
// written last keeps its whole readings text as its key; steady readings
// then replaced that line at every round instead of adding one. It also
// writes earlier lines back without the blank before their first "=". Here
// the file is read at every entry and no other line changes. Only the bytes
// from the first that changes are written. False when the file could not
// be read or written; a missing file is created, a missing folder is not.
bool WriteLogEntry(const wchar_t* path, const wchar_t* section, const std::wstring& key, const std::wstring& value);

// The value of a key, at most 259 characters, blanks at both ends removed by
// the reader; empty when missing.
std::wstring ReadText(const wchar_t* path, const wchar_t* section, const wchar_t* key);

} // namespace profile
