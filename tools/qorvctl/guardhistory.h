#pragma once
// The guard's history: one record per line, each a JSON object written and
// flushed in one go, so that a power cut leaves at most a torn last line,
// which reading skips. The rules here need no windows; the file itself is
// HistoryFile's.

#include <cstdint>
#include <string>
#include <vector>

namespace qorvctl::guard {

// What a record says happened.
enum class Entry {
    Start,          // the guard began
    Arm,            // it armed the watchdog
    NoArm,          // it did not arm (the boot-loop guard tripped)
    ReloadStopped,  // it stopped reloading: the board resets the machine
    Stop,           // it stopped cleanly
    StopIncomplete, // it stopped but could not disarm or restore everything
    Cleared,        // an operator cleared the boot-loop guard
};
const char* EntryName(Entry entry) noexcept;

struct Record {
    int64_t unixMs = 0;  // when, milliseconds since 1970 (UTC)
    Entry entry = Entry::Start;
    std::string reason;
};

// "2027-01-03T21:30:00.125Z".
std::string UtcText(int64_t unixMs);

// One line, ending in '\n'.
std::string FormatRecord(const Record& record);
// The whole records of a history's text: a line that is not one (a torn
// last line, a line of another kind) is skipped.
std::vector<Record> ParseHistory(const std::string& text);

// The resets the guard made, by their times: a stopped reload with no clean
// stop after it before the next start (or the history's end, at start-up).
// A Cleared record forgets those before it.
std::vector<int64_t> GuardResets(const std::vector<Record>& records);

// Whether the boot-loop guard trips at `nowMs`: `resets` or more resets
// within the last `windowMs`.
bool BootLoopTripped(const std::vector<Record>& records, int64_t nowMs, int resets, int64_t windowMs);
// The resets within the window, as the series and the plan count them.
int RecentResets(const std::vector<Record>& records, int64_t nowMs, int64_t windowMs);

// The tail of a history that a file bounded to `maxBytes` keeps when it is
// full: whole lines from the end, at most half of `maxBytes`, so that a
// rewrite is rare.
std::string KeptTail(const std::string& text, uint64_t maxBytes);

} // namespace qorvctl::guard
