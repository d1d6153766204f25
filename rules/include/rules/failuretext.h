#pragma once
// The texts an operator reads for a failed connection, by result code
// (WMIACCESS::Result in rules/records.h).

#include <cstdint>

namespace login {

// The login panel's message for a failed connect; nullptr for a code that
// has none (the panel then shows nothing).
const wchar_t* FailureText(uint8_t code) noexcept;

} // namespace login
