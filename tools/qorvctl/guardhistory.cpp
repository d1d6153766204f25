/*
 * Writes and reads the guard's history, one JSON object per line, and counts from it how often the
 * board reset the machine. FormatRecord makes a line and ParseHistory reads lines back, passing
 * over those it cannot use. GuardResets pairs a stop of reloading with what follows it, so records
 * must stay in the order written; RecentResets and BootLoopTripped count its result within a time
 * window. KeptTail shortens the text at a line boundary.
 */
#include "guardhistory.h"

#include <nlohmann/json.hpp>

#include <iomanip>
#include <sstream>

namespace qorvctl::guard {

namespace {

// The entries ParseHistory recognises. A new Entry needs a place here and a name in EntryName, or
// its lines are skipped on reading.
constexpr Entry kEntries[] = {Entry::Start, Entry::Arm, Entry::NoArm, Entry::ReloadStopped,
                              Entry::Stop, Entry::StopIncomplete, Entry::Cleared};

} // namespace

std::string UtcText(int64_t unixMs)
{
    // Days from the civil calendar (proleptic Gregorian), without the C
    // library's time zone.
    int64_t seconds = unixMs / 1000;
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Counts from 1 March of year 0, so the leap day ends its year and months need no leap-year
    // case. For time 0, 719468 gives era 4 and day 135080 of it, hence year 1969, day 306, month
    // index 10: 1 January.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the year begun the March before, so the example's 1969
    // becomes 1970.
    if (m <= 2) ++y;
    std::ostringstream out;
    out << std::setfill('0') << std::setw(4) << y << '-' << std::setw(2) << m << '-' << std::setw(2) << d << 'T'
        << std::setw(2) << rest / 3600 << ':' << std::setw(2) << rest / 60 % 60 << ':' << std::setw(2) << rest % 60
        << '.' << std::setw(3) << (unixMs % 1000 + 1000) % 1000 << 'Z';
    return out.str();
}

const char* EntryName(Entry entry) noexcept
{
    switch (entry) {
    case Entry::Start: return "start";
    case Entry::Arm: return "arm";
    case Entry::NoArm: return "no_arm";
    case Entry::ReloadStopped: return "reload_stopped";
    case Entry::Stop: return "stop";
    case Entry::StopIncomplete: return "stop_incomplete";
    case Entry::Cleared: return "cleared";
    }
    return "";
}

// dump escapes a newline within the reason, so a record stays on one line, as ParseHistory needs.
// "time" is for people; only "ms" is read back.
std::string FormatRecord(const Record& record)
{
    nlohmann::ordered_json line;
    line["time"] = UtcText(record.unixMs);
    line["ms"] = record.unixMs;
    line["entry"] = EntryName(record.entry);
    line["reason"] = record.reason;
    // Invalid UTF-8 in a reason (a file name, say) is replaced, never thrown.
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::vector<Record> ParseHistory(const std::string& text)
{
    std::vector<Record> records;
    size_t begin = 0;
    while (begin < text.size()) {
        const size_t end = text.find('\n', begin);
        // A line without its end was cut by a power loss.
        if (end == std::string::npos) break;
        const std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        // With exceptions off, a broken line gives a discarded value and costs only itself.
        const auto j = nlohmann::json::parse(line, nullptr, false);
        if (j.is_discarded() || !j.is_object()) continue;
        const auto ms = j.find("ms");
        const auto entry = j.find("entry");
        if (ms == j.end() || !ms->is_number_integer() || entry == j.end() || !entry->is_string()) continue;
        Record r;
        r.unixMs = ms->get<int64_t>();
        bool known = false;
        for (const Entry e : kEntries)
            if (*entry == EntryName(e)) {
                r.entry = e;
                known = true;
            }
        if (!known) continue;
        const auto reason = j.find("reason");
        if (reason != j.end() && reason->is_string()) r.reason = reason->get<std::string>();
        records.push_back(std::move(r));
    }
    return records;
}

// Answers when each reset's reloading stopped, not when the machine came back. Stops at 1000 and
// 2000 followed by a start at 9000 give one reset, at 1000.
std::vector<int64_t> GuardResets(const std::vector<Record>& records)
{
    std::vector<int64_t> resets;
    bool pending = false;
    int64_t stoppedAt = 0;
    for (const Record& r : records) {
        switch (r.entry) {
        case Entry::ReloadStopped:
            if (!pending) stoppedAt = r.unixMs;
            pending = true;
            break;
        case Entry::Stop:
        case Entry::StopIncomplete:
            // The guard lived on to stop: whatever it stopped reloading for,
            // the board did not reset it.
            pending = false;
            break;
        case Entry::Start:
            if (pending) resets.push_back(stoppedAt);
            pending = false;
            break;
        case Entry::Cleared:
            // Forgets every earlier reset, so the boot-loop count begins anew.
            resets.clear();
            pending = false;
            break;
        default:
            break;
        }
    }
    // A history ending in a stop of reloading counts as a reset too, so the count is the same
    // before and after the next start is written.
    if (pending) resets.push_back(stoppedAt);
    return resets;
}

int RecentResets(const std::vector<Record>& records, int64_t nowMs, int64_t windowMs)
{
    int n = 0;
    // The window excludes its old edge and includes now: at 2000000 with a window of 1800000,
    // 200001 counts and 200000 does not. Times later than now are left out.
    for (const int64_t at : GuardResets(records))
        if (at > nowMs - windowMs && at <= nowMs) ++n;
    return n;
}

bool BootLoopTripped(const std::vector<Record>& records, int64_t nowMs, int resets, int64_t windowMs)
{
    return RecentResets(records, nowMs, windowMs) >= resets;
}

// Keeps at most half of maxBytes, leaving room to append before the limit is met again. With 16,
// three records of four letters and a newline each shrink to the last one: the cut falls inside
// the second, which is dropped whole.
std::string KeptTail(const std::string& text, uint64_t maxBytes)
{
    const size_t keep = static_cast<size_t>(maxBytes / 2);
    if (text.size() <= keep) return text;
    const size_t from = text.size() - keep;
    // The cut falls exactly between two lines, so the first kept line is complete. `from` is at
    // least 1 here, because the text is longer than `keep`.
    if (text[from - 1] == '\n') return text.substr(from);
    const size_t newline = text.find('\n', from);
    return newline == std::string::npos ? std::string() : text.substr(newline + 1);
}

} // namespace qorvctl::guard
