#pragma once
// The rules of the console's profile files (Set.ini and the logs) that need
// no system call: what a key or a value may hold once the profile writer has
// turned it into the file's 8-bit text, and how a decimal value reads back.
// The character questions are answered by the caller (the console's
// settings/profile.h asks the system), so the rules work on any code page
// they are given.

#include <string>
#include <string_view>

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

// The 8-bit text of a profile file with one entry written, laid out as the
// system's profile writer lays it out, every other byte left as it stands.
// An entry is the line "key=value" followed by CR LF. A line's key is its
// text up to the first '=' (the whole line where it has none), blanks at
// both ends ignored; keys and section names compare without regard to the
// case of ASCII letters. An entry whose key equals a line's key in the first
// section of that name replaces that line's value in place; any other entry
// becomes a new line after the section's last line that is not blank; a
// missing section is added at the end of the file. So a log line's key,
// which holds "=" (" => "), never equals an earlier line's key, and every
// reading entry adds a line. `key` and `value` hold no line break (the
// sanitiser above sees to it).
std::string WithEntry(std::string_view file, std::string_view section, std::string_view key,
                      std::string_view value);

// A decimal integer read as the C library does: blanks skipped, optional
// sign, digits up to the first other character; 0 when there are none.
long ParseDecimal(const std::wstring& text) noexcept;

} // namespace profile
