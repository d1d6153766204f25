#pragma once
// How the firmware's answers are copied into the records, once they have
// been read out of their variants and arrays. Free of system calls, so that
// the rules can be fed any answer: the firmware decides the counts, the
// array lengths and the texts, and none of them is trusted.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rules/records.h"

namespace WMIACCESS {

// A decimal integer text (how WMI hands over 64-bit integers, signed and
// unsigned) as the low 32 bits of the number it spells: blanks, an optional
// sign and the digits up to the first other character, as the C library
// reads a number. False (and 0) for a null text or one without digits.
bool DecimalTextToInt32(const wchar_t* text, int32_t& out) noexcept;

// The entries GetObjectID keeps of the firmware's IDNum: its low byte, at
// most kMaxObjects.
uint8_t ListedCount(int32_t idNum) noexcept;

// Copies a name as the firmware sent it: up to its first terminator, at most
// kMaxNameChars characters, always terminated.
void CopyName(const std::wstring& text, wchar_t (&dest)[kNameUnits]) noexcept;

// GetObjectID's record from IDNum and the elements read of the ID and IDName
// arrays. An entry the count reaches but an array lacks gets 0 or an empty
// name; entries beyond the count are left as they are.
void CopyObjectIdList(int32_t idNum, const std::vector<int32_t>& ids, const std::vector<std::wstring>& names,
                      ObjectIdList& list) noexcept;

// GetObjectIDInfo's record from the elements read of the info array (0 for
// an element it lacks; elements beyond the seventh are not kept) and Status.
void CopyObjectInfo(const std::vector<int32_t>& elements, int32_t status, ObjectInfo& info) noexcept;

} // namespace WMIACCESS
