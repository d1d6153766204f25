// The guard's history file (qorvctl::guard), which a power cut may tear and
// anyone may edit: reading any text keeps its whole records only, each of
// which writes back as one line that reads as the same record; the resets
// counted within a window are the reset times that fall in it, whatever the
// times; and the tail kept of a full file is whole lines from its end,
// within the bound.
// Input: the clock's time and the window (8 bytes each, low first, within
// what the guard meets: up to 2^50 and 2^52 ms), the file's bound (4 bytes),
// then the file's text.

#include <string>

#include "fuzz_input.h"
#include "guardhistory.h"

namespace {

int64_t Wide(fuzz::Input& input)
{
    const uint64_t low = input.Word();
    return static_cast<int64_t>(low | (static_cast<uint64_t>(input.Word()) << 32));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qorvctl::guard;
    fuzz::Input input(data, size);
    const int64_t now = Wide(input) & ((int64_t{1} << 50) - 1);
    const int64_t window = Wide(input) & ((int64_t{1} << 52) - 1);
    const uint32_t bound = input.Word();
    const std::string text = input.RestBytes();

    const std::vector<Record> records = ParseHistory(text);
    for (const Record& r : records) {
        const std::string line = FormatRecord(r);
        FUZZ_CHECK(!line.empty() && line.back() == '\n' && line.find('\n') == line.size() - 1);
        const std::vector<Record> back = ParseHistory(line);
        FUZZ_CHECK(back.size() == 1 && back[0].unixMs == r.unixMs && back[0].entry == r.entry);
        FUZZ_CHECK(FormatRecord(back[0]) == line);
    }

    // A record's time may be anything: the difference is taken unsigned.
    int inWindow = 0;
    for (const int64_t at : GuardResets(records))
        if (at <= now && static_cast<uint64_t>(now) - static_cast<uint64_t>(at) < static_cast<uint64_t>(window)) ++inWindow;
    FUZZ_CHECK(RecentResets(records, now, window) == inWindow);
    FUZZ_CHECK(BootLoopTripped(records, now, inWindow, window) && !BootLoopTripped(records, now, inWindow + 1, window));

    const std::string kept = KeptTail(text, bound);
    FUZZ_CHECK(kept.size() <= text.size());
    FUZZ_CHECK(text.compare(text.size() - kept.size(), kept.size(), kept) == 0);
    if (text.size() > bound / 2) {
        FUZZ_CHECK(kept.size() <= bound / 2);
        FUZZ_CHECK(kept.empty() || text[text.size() - kept.size() - 1] == '\n');
    } else {
        FUZZ_CHECK(kept == text);
    }
    return 0;
}
