#pragma once
// Reading firmware values out of WMI variants. The firmware decides the
// element types; every integer is taken as its low 32 bits.

#include <windows.h>
#include <oleauto.h>
#include <cstdint>
#include <string>

namespace WMIACCESS {

// Low 32 bits of an integer-like variant (64-bit integers arrive as decimal
// text); false (and 0) for anything else.
bool VariantToInt32(const VARIANT& v, int32_t& out) noexcept;

// Number of elements of a one-dimensional array variant, 0 if it is none.
long ArrayLength(const VARIANT& v) noexcept;

// Element i of an integer array variant as its low 32 bits (0 if unreadable).
int32_t ArrayInt32(const VARIANT& v, long index) noexcept;

// Element i of a string array variant, all of it as the firmware sent it
// (terminators inside included); empty if unreadable.
std::wstring ArrayString(const VARIANT& v, long index);

} // namespace WMIACCESS
