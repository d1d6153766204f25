#pragma once
// The value of one hexadecimal digit, for the parsers of stored values and
// addresses.

namespace qorv {

// 0 to 15 for '0'-'9', 'a'-'f' and 'A'-'F'; -1 for anything else.
constexpr int hex_digit(wchar_t c) noexcept
{
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

} // namespace qorv
