#pragma once
// The text of a reading log line, made from the firmware's object names and
// readings. Free of system calls: the names come from outside the console,
// and the rule is fed any records.

#include <string>

#include "rules/records.h"

namespace eventlog {

// True when the object's limit check is on (info[3] != 0) and its reading
// (Value1) is above the upper limit (info[1]) or below the lower limit
// (info[2]). Readings and limits compare as unsigned 32-bit values.
bool IsOutOfLimits(const WMIACCESS::ValuePack& value, const WMIACCESS::ObjectInfo& info) noexcept;

// The key of a reading log line: "%s => %d " per object in list order (name,
// raw Value1 as a signed decimal), with "**" directly after each object that
// IsOutOfLimits. Uses the first objects.count entries (at most 10) of the
// list and of both arrays.
std::wstring ReadingsText(const WMIACCESS::ObjectIdList& objects, const WMIACCESS::ValuePack values[],
                          const WMIACCESS::ObjectInfo infos[]);

} // namespace eventlog
