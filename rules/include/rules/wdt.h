#pragma once
// The watchdog page's rules, free of windows: what an arm call sends for a
// typed count, what a reload sends and how often, what the firmware's answer
// to the probe means, the page's Set.ini value and the texts it draws.

#include <cstdint>
#include <optional>
#include <string>

namespace wdt {

// Operations carried in the ID field of SetWDT.
constexpr int32_t kArmOperation = 0;          // Value1 count (0 disarms), Value2 unit
constexpr int32_t kReloadOperation = 1;       // Value1 the count as typed
constexpr int32_t kReadMaximumOperation = 2;  // the status answers the maximum

constexpr int32_t kSeconds = 0;
constexpr int32_t kMinutes = 1;

constexpr int32_t kDefaultMaximum = 255;
constexpr int32_t kNoWatchdog = -1;            // the probe's status on a board without one
constexpr uint32_t kReloadMsPerCount = 100;    // the reload period is the count × 100 ms
// The longest period a window timer takes (USER_TIMER_MAXIMUM; the page
// checks that they agree).
constexpr unsigned int kLongestTimerPeriodMs = 0x7FFFFFFF;

// The edit field's text read as a decimal integer the way the C library reads
// one (blanks skipped, optional sign, digits up to the first other character,
// 0 when there are none), except that it does not wrap: a count far beyond
// 32 bits stays far beyond them, so that it is clamped rather than wrapped
// into some other count.
int64_t ParseTypedCount(const std::wstring& text) noexcept;

// The count an arm call sends: a typed count that is negative or above the
// maximum becomes the maximum. A maximum below 0 is treated as 0.
int32_t ArmCount(int64_t typed, int32_t maximum) noexcept;

// The count a reload sends and its period is made of: the count as typed,
// while it is a 32-bit count (0 and up); a typed count outside that range
// has no such meaning, so the count an arm call sends for it stands in.
int32_t ReloadCount(int64_t typed, int32_t maximum) noexcept;

// The period of the reload timer: ReloadCount × 100 ms, capped at the
// longest period a window timer takes. The unit plays no part: 30 seconds
// and 30 minutes both reload every 3 s.
unsigned int ReloadPeriodMs(int64_t typed, int32_t maximum) noexcept;

// What the probe makes of the status of a read-maximum call that succeeded.
struct ProbeAnswer {
    int offered;      // 0 offered, -1 not offered
    int32_t maximum;  // the page's maximum from now on
};
// -1: no watchdog, the page is not offered. 0: the maximum stays. Any other
// count is the new maximum; a status below -1 is no count at all and leaves
// the maximum as it was.
ProbeAnswer ProbeResult(int32_t status, int32_t currentMaximum) noexcept;

// The page's Set.ini value (section "WDT", key "Value"): "%d %d %d %d".
struct Settings {
    int32_t count = 0;     // the count as typed, 0 for an empty field
    bool bySecond = true;  // "By Second" checked, else "By Minute"
    bool reload = false;   // "Reload Timer" checked
    bool running = false;  // the watchdog was armed
};
std::wstring FormatSettings(const Settings& settings);
// Reads the first four blank-separated tokens; each must be a whole decimal
// 32-bit integer (optional sign). A flag is set when its number is not 0.
// Tokens after the fourth are ignored. An empty value, fewer than four
// tokens, or a token that is not such a number gives nothing, since a value
// read only in part could arm the watchdog with a count nobody saved.
std::optional<Settings> ParseSettings(const std::wstring& text);

// "WDT(0~%d)" with the maximum.
std::wstring MaximumLabel(int32_t maximum);

// The page's own failures; each has its text.
enum class Failure { None, Stop, Start, Reload };
const wchar_t* FailureText(Failure failure) noexcept; // "" for None
// The drawn status: the failure's text while one is shown, else whether the
// watchdog runs.
const wchar_t* StatusText(Failure failure, bool running) noexcept;

} // namespace wdt
