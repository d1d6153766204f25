#pragma once
// The rules of the sensor list (the temperature and fan pages) that need no
// window: the reading text, the limit checks, and the page's Set.ini value.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/records.h"

namespace sensorlist {

// A page shows at most this many rows; a firmware listing more shows none.
constexpr int kMaxRows = 5;

enum class ReadingRule {
    Temperature, // up to 128 as it is; above, -(128 - v mod 128): 200 reads -56
    Plain,       // Value1 as a signed decimal
};

// A temperature's Value1 by the sign rule: up to 128 as it is, above that
// -(128 - v mod 128).
int64_t SignedTemperature(int32_t value1) noexcept;

// "ER" while the firmware reports the object unreadable (status non-zero),
// else Value1 by the rule.
std::wstring ReadingText(const WMIACCESS::ValuePack& value, ReadingRule rule);

// The limits of an object: info[1] high, info[2] low, info[3] the limit check
// (0: never reported abnormal). Readings and limits compare unsigned.
bool OutsideLimits(int32_t reading, int32_t high, int32_t low) noexcept;
// The poll's rule: the limit check is on and the reading is outside.
bool IsAbnormal(const WMIACCESS::ValuePack& value, const WMIACCESS::ObjectInfo& info) noexcept;

// The objects a page shows: the firmware's count, or 0 when it lists more
// than a page has rows for.
int RowCount(uint8_t listed) noexcept;

// One row's settings as Set.ini keeps them.
struct RowSettings {
    std::wstring high; // the high-limit field's text
    std::wstring low;  // the low-limit field's text
    long alert = 0;    // the Alert box's state
};

// "%s %s %d " per row, concatenated, the final blank removed.
std::wstring FormatSettings(const std::vector<RowSettings>& rows);

// What a stored value sets, row by row. Each token is the text up to the next
// blank; a token that is missing (no blank left, or a blank first) takes the
// whole rest of the text instead, when there is any, and ends the reading.
// Rows and fields the text does not reach stay unset; tokens beyond the last
// row are ignored.
struct LoadedRow {
    std::optional<std::wstring> high;
    std::optional<std::wstring> low;
    std::optional<long> alert;
};
std::vector<LoadedRow> ParseSettings(const std::wstring& text, int rows);

} // namespace sensorlist
