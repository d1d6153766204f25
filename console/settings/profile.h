#pragma once
// Reading and writing the console's profile files (Set.ini and the logs)
// through the platform's profile functions.
//
// Keys and values that come from outside (sensor and fan names, user names,
// typed addresses) must not be able to add lines, sections or entries to a
// file, so everything written goes through SanitizeProfileText first.

#include <string>

#include "settings/profiletext.h"

namespace profile {

constexpr size_t kReadUnits = 260; // a value read back has at most 259 characters

// The rules of settings/profiletext.h in the system's ANSI code page, which
// the profile writer converts to.
std::wstring SanitizeProfileText(const std::wstring& text, Part part);

// One entry written by the platform's profile writer, sanitised. False when
// the writer failed (callers that ignore failures may).
bool WriteEntry(const wchar_t* path, const wchar_t* section, const std::wstring& key, const std::wstring& value);

// Makes the next WriteEntry to `path` read the file as it is on disk, through
// the writer's own cache flush. Wine's writer keeps a copy of each file it
// wrote and, once the file is more than about 2 seconds old, works on that
// copy instead of reading the file again. The copy keeps a line's key whole,
// while the file read again ends a key at its first "=". A log line's key
// holds "=" (" => "), so against the copy the next identical readings can
// replace the last line instead of adding one: at a 5-second poll, one line
// an hour instead of one per round.
void ForgetCachedFile(const wchar_t* path);

// The value of a key, at most 259 characters, blanks at both ends removed by
// the reader; empty when missing.
std::wstring ReadText(const wchar_t* path, const wchar_t* section, const wchar_t* key);

} // namespace profile
