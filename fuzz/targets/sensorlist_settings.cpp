// The temperature and fan pages' Set.ini value: "high low alert" per row,
// read token by token (sensorlist::ParseSettings). Input: one byte for the
// number of rows the page has, then the value's text.

#include <string>
#include <vector>

#include "fuzz_input.h"
#include "rules/sensorlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    // The pages ask for at most kMaxRows rows; other counts must be safe too.
    const int rows = static_cast<int>(in.Byte() % 16) - 2;
    const std::wstring text = in.Rest();

    const std::vector<sensorlist::LoadedRow> loaded = sensorlist::ParseSettings(text, rows);
    FUZZ_CHECK(loaded.size() <= static_cast<size_t>(rows < 0 ? 0 : rows));
    for (const sensorlist::LoadedRow& row : loaded) {
        // A field is set only when the ones before it are.
        FUZZ_CHECK(!row.low || row.high);
        FUZZ_CHECK(!row.alert || row.low);
        FUZZ_CHECK(!row.high || row.high->size() <= text.size());
    }

    // What the page saves from whole rows of blank-free fields loads back the same.
    std::vector<sensorlist::RowSettings> saved;
    for (const sensorlist::LoadedRow& row : loaded) {
        if (!row.high || !row.low || !row.alert) break;
        if (row.high->empty() || row.low->empty()) break;
        if (row.high->find(L' ') != std::wstring::npos || row.low->find(L' ') != std::wstring::npos) break;
        saved.push_back({*row.high, *row.low, *row.alert});
    }
    const std::wstring again = sensorlist::FormatSettings(saved);
    const std::vector<sensorlist::LoadedRow> back = sensorlist::ParseSettings(again, static_cast<int>(saved.size()));
    FUZZ_CHECK(back.size() == saved.size());
    for (size_t i = 0; i < saved.size(); ++i) {
        FUZZ_CHECK(back[i].high && *back[i].high == saved[i].high);
        FUZZ_CHECK(back[i].low && *back[i].low == saved[i].low);
        FUZZ_CHECK(back[i].alert && *back[i].alert == saved[i].alert);
    }
    return 0;
}
