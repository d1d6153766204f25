#pragma once
// What qorvctl prints: the board's objects (list) and readings (read) as a
// table for people, CSV for spreadsheets and scripts, JSON for programs; and
// the writing of text to the terminal, a pipe or a file.

#include <nlohmann/json.hpp>

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "board.h"

namespace qorvctl {

enum class Format { Table, Csv, Json };

// "temperature", "fan", "smartfan".
const char* KindName(int kind) noexcept;
// "C" for temperatures, "RPM" for fans, "" otherwise.
const char* UnitOf(int kind) noexcept;
// "0x10": how the firmware's identifiers are written, and how `fan` takes them.
std::string IdText(int32_t id);

// ISO 8601 local time with its offset from UTC: "2024-05-01T12:00:01+02:00".
std::string FormatStamp(const SYSTEMTIME& local, int offsetMinutes);
// The stamp of this moment.
std::string StampNow();

// One object as `list` shows it. Smart fans have no limits.
struct ListedObject {
    int kind = QORVSDK_KIND_TEMPERATURE;
    Object object;
    bool hasLimits = false;
    int32_t high = 0;
    int32_t low = 0;
    int32_t limitCheck = 0;
};
struct BoardListing {
    std::vector<ListedObject> objects;
    std::optional<DioReading> dio;        // nothing: the board has no digital I/O
    std::optional<int32_t> wdtMaximum;    // nothing: the board has no watchdog
};
std::string ListingTable(const BoardListing& listing);
nlohmann::ordered_json ListingJson(const BoardListing& listing);

// The state of a reading in words: "ok", "OUT OF LIMITS", "unreadable",
// "not checked" (the firmware's limit check is off).
const char* StateText(const Reading& reading) noexcept;

// One round of readings.
std::string ReadingsTable(const std::vector<Reading>& readings);
std::string ReadingsCsvHeader();
// A row per reading, each with the round's stamp.
std::string ReadingsCsv(const std::vector<Reading>& readings, const std::string& stamp);
nlohmann::ordered_json ReadingsJson(const std::vector<Reading>& readings, const std::string& stamp);

// --watch as a table: a header naming the columns, then one line per round:
// the stamp and each reading's text, "*" after a value out of limits.
std::string WatchHeader(const std::vector<Reading>& readings);
std::string WatchLine(const std::vector<Reading>& readings, const std::string& stamp);

// Text to standard output or standard error: UTF-16 to a console, UTF-8 to
// a pipe or a file. WriteOut answers false when the text could not be
// written (the reader of the pipe has gone).
bool WriteOut(const std::string& utf8);
void WriteErr(const std::string& utf8);
void WriteErr(const std::wstring& text);

} // namespace qorvctl
