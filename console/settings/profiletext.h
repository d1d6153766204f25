#pragma once
// The rules of the console's profile files (Set.ini and the logs) that need
// no system call: what a key or a value may hold once the profile writer has
// turned it into the file's 8-bit text, and how a decimal value reads back.
// The character questions are answered by the caller (settings/profile.h
// asks the system), so the rules work on any code page they are given.

#include <string>

namespace profile {

// LookupKey: a key that is read back by its name later (a fan's name in the
// SmartFan section). Log lines are keys that are never looked up, and keep
// their "=>" marks.
enum class Part { Key, Value, LookupKey };

// How the file's 8-bit code page sees one character.
struct CodePageView {
    // The single byte the writer puts in the file for `c` (its closest
    // match, so a full-width bracket becomes '['); '\0' when it takes more.
    char (*narrow)(wchar_t c) noexcept;
    // Whether the system's character types call `c` a blank.
    bool (*isSpace)(wchar_t c) noexcept;
};

// Control characters (below 0x20, and 0x7F) become '?'. A key loses its
// leading blanks (the writer drops them anyway: characters the system calls
// blanks, and those the file would show as a blank or a tab) and cannot start
// with what the 8-bit file would show as '[' (a section line) or ';' (a
// comment line); such a first character becomes '_'. A lookup key is a key
// that also has no character the file would show as '=' (the reader ends a
// key at its first '=', so the entry could never be found again); each
// becomes '_'. Sanitising twice gives the same text.
std::wstring SanitizeProfileText(const std::wstring& text, Part part, const CodePageView& codePage);

// A decimal integer read as the C library does: blanks skipped, optional
// sign, digits up to the first other character; 0 when there are none.
long ParseDecimal(const std::wstring& text) noexcept;

} // namespace profile
