#include "output.h"

#include <algorithm>
#include <cstdio>
#include <cwctype>

#include "text.h"

namespace qorvctl {

namespace {

// A firmware name could hold control characters; on a terminal they would
// move the cursor or change colours, so the table shows them as '?'.
std::wstring Printable(const std::wstring& text)
{
    // One character replaces one, so the length stays the same and the padding computed from it
    // fits.
    std::wstring out = text;
    for (wchar_t& c : out)
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) c = L'?';
    return out;
}

// Columns of text, left-aligned, or right-aligned for numbers; two blanks
// between columns, no blanks after the last.
class Table {
public:
    // The headings become row 0, so they count towards the widths and fix the number of columns.
    // rightAligned needs an entry for each heading, and no row may be longer than the headings,
    // because Text() indexes both vectors by the row's cell number.
    Table(std::vector<std::wstring> headings, std::vector<bool> rightAligned)
        : right_(std::move(rightAligned))
    {
        rows_.push_back(std::move(headings));
    }
    void Add(std::vector<std::wstring> row) { rows_.push_back(std::move(row)); }

    std::string Text() const
    {
        // Two passes: the widest cell of each column must be known before the first line is
        // padded. An ID column holding "ID" and "0x10" gets width 4, so its heading is followed by
        // two blanks of padding.
        std::vector<size_t> widths(rows_.front().size(), 0);
        for (const auto& row : rows_)
            for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], Printable(row[c]).size());
        std::wstring out;
        for (const auto& row : rows_) {
            std::wstring line;
            for (size_t c = 0; c < row.size(); ++c) {
                const std::wstring cell = Printable(row[c]);
                const std::wstring pad(widths[c] - cell.size(), L' ');
                if (c > 0) line += L"  ";
                // Blanks go before a right-aligned cell: under HIGH, "75" becomes two blanks and
                // "75", so the digits line up.
                line += right_[c] ? pad + cell : cell + pad;
            }
            while (!line.empty() && line.back() == L' ') line.pop_back();
            out += line + L"\n";
        }
        // Converted last, since the padding counts wide characters and UTF-8 bytes would give
        // other widths.
        return ToUtf8(out);
    }

private:
    std::vector<std::vector<std::wstring>> rows_;
    std::vector<bool> right_;
};

std::wstring Wide(const std::string& text) { return FromUtf8(text); }

// Quotes a field only when it holds a comma, a quote or a line break, or starts or ends with a
// blank; quotes inside are doubled, so 5" fan becomes "5"" fan". An empty field stays bare, and is
// tested for first because front() and back() need at least one character.
std::string CsvField(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos && (text.empty() || (text.front() != ' ' && text.back() != ' ')))
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Takes the same text in both encodings and uses one. A process without a console may have no
// standard handle at all, which counts as a failed write.
bool Write(DWORD which, const std::wstring& wide, const std::string& utf8)
{
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    DWORD written = 0;
    // GetConsoleMode succeeds only on a console, which tells it from a pipe or a file.
    if (GetConsoleMode(handle, &mode))
        return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) != FALSE;
    return WriteFile(handle, utf8.data(), static_cast<DWORD>(utf8.size()), &written, nullptr) != FALSE;
}

} // namespace

// An unknown kind still gets a word, so callers never receive null.
const char* KindName(int kind) noexcept
{
    switch (kind) {
    case QORVSDK_KIND_TEMPERATURE: return "temperature";
    case QORVSDK_KIND_FAN: return "fan";
    case QORVSDK_KIND_SMART_FAN: return "smartfan";
    default: return "object";
    }
}

const char* UnitOf(int kind) noexcept
{
    switch (kind) {
    case QORVSDK_KIND_TEMPERATURE: return "C";
    case QORVSDK_KIND_FAN: return "RPM";
    default: return "";
    }
}

std::string IdText(int32_t id)
{
    // At least two digits: 5 gives "0x05", 16 gives "0x10". A negative id prints as its unsigned
    // value, -1 as "0xffffffff", which still fits the buffer.
    char text[16];
    std::snprintf(text, sizeof text, "0x%02x", static_cast<unsigned>(id));
    return text;
}

std::string FormatStamp(const SYSTEMTIME& local, int offsetMinutes)
{
    // The sign is taken off before the division. An offset of -30 minutes has 0 whole hours, so
    // only the separate sign makes it "-00:30"; -210 gives "-03:30".
    const char sign = offsetMinutes < 0 ? '-' : '+';
    const int offset = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u%c%02d:%02d", local.wYear, local.wMonth,
                  local.wDay, local.wHour, local.wMinute, local.wSecond, sign, offset / 60, offset % 60);
    return text;
}

std::string StampNow()
{
    // The offset is what this moment's local time differs from UTC by, so it
    // follows daylight saving time as the clock does.
    FILETIME utc = {};
    FILETIME local = {};
    GetSystemTimeAsFileTime(&utc);
    FileTimeToLocalFileTime(&utc, &local);
    // The two 32-bit halves are joined before subtracting, so that a borrow between them is not
    // lost.
    auto ticks = [](const FILETIME& t) {
        return static_cast<int64_t>((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime);
    };
    // A tick is 100 nanoseconds.
    constexpr int64_t kTicksPerMinute = 600000000;
    const int64_t difference = ticks(local) - ticks(utc);
    // Rounds to the nearest minute: division cuts towards zero, so half a minute is first added
    // away from zero. Two hours are 72000000000 ticks; with 300000000 added the quotient is 120.5,
    // cut to 120.
    const int offsetMinutes = static_cast<int>((difference + (difference < 0 ? -kTicksPerMinute : kTicksPerMinute) / 2) /
                                               kTicksPerMinute);
    SYSTEMTIME time = {};
    // The same local value the offset came from, so time and offset belong to one moment.
    FileTimeToSystemTime(&local, &time);
    return FormatStamp(time, offsetMinutes);
}

std::string ListingTable(const BoardListing& listing)
{
    Table table({L"KIND", L"ID", L"NAME", L"HIGH", L"LOW", L"CHECK"}, {false, false, false, true, true, false});
    for (const ListedObject& o : listing.objects) {
        const bool limits = o.hasLimits;
        // An object without limits shows "-" in the last three columns, which keeps six cells in
        // the row.
        table.Add({Wide(KindName(o.kind)), Wide(IdText(o.object.id)), o.object.name,
                   limits ? std::to_wstring(o.high) : L"-", limits ? std::to_wstring(o.low) : L"-",
                   limits ? (o.limitCheck != 0 ? L"on" : L"off") : L"-"});
    }
    std::string out = table.Text();
    if (listing.dio) {
        out += "Digital I/O: " + std::to_string(listing.dio->inputs) + " inputs, " +
               std::to_string(listing.dio->outputs) + " outputs\n";
    } else {
        out += "Digital I/O: none\n";
    }
    out += listing.wdtMaximum ? "Watchdog maximum: " + std::to_string(*listing.wdtMaximum) + "\n"
                              : std::string("Watchdog: none\n");
    return out;
}

nlohmann::ordered_json ListingJson(const BoardListing& listing)
{
    nlohmann::ordered_json objects = nlohmann::ordered_json::array();
    for (const ListedObject& o : listing.objects) {
        nlohmann::ordered_json item = {{"kind", KindName(o.kind)}, {"id", IdText(o.object.id)}, {"name", ToUtf8(o.object.name)}};
        if (o.hasLimits) {
            item["high"] = o.high;
            item["low"] = o.low;
            item["limit_check"] = o.limitCheck != 0;
        }
        objects.push_back(std::move(item));
    }
    nlohmann::ordered_json out = {{"objects", std::move(objects)}};
    out["dio"] = listing.dio ? nlohmann::ordered_json{{"inputs", listing.dio->inputs}, {"outputs", listing.dio->outputs}}
                             : nlohmann::ordered_json(nullptr);
    out["watchdog_maximum"] = listing.wdtMaximum ? nlohmann::ordered_json(*listing.wdtMaximum) : nlohmann::ordered_json(nullptr);
    return out;
}

// The order decides: without a value there is nothing to judge, so "unreadable" comes first. "not
// checked" is reached only by a readable value that OutOfLimits() does not report, when the limits
// could not be read or their check is off.
const char* StateText(const Reading& reading) noexcept
{
    if (reading.valueResult != QORVSDK_OK || !reading.Readable()) return "unreadable";
    if (reading.OutOfLimits()) return "OUT OF LIMITS";
    if (reading.infoResult != QORVSDK_OK || reading.limitCheck == 0) return "not checked";
    return "ok";
}

std::string ReadingsTable(const std::vector<Reading>& readings)
{
    Table table({L"KIND", L"ID", L"NAME", L"VALUE", L"UNIT", L"HIGH", L"LOW", L"STATE"},
                {false, false, false, true, false, true, true, false});
    for (const Reading& r : readings) {
        table.Add({Wide(KindName(r.kind)), Wide(IdText(r.object.id)), r.object.name, r.Text(), Wide(UnitOf(r.kind)),
                   std::to_wstring(r.high), std::to_wstring(r.low), Wide(StateText(r))});
    }
    return table.Text();
}

std::string ReadingsCsvHeader()
{
    // The order must match the fields ReadingsCsv joins. The header stands apart from the rows, so
    // several rounds can follow one header.
    return "time,kind,id,name,value,unit,high,low,limit_check,readable,out_of_limits\n";
}

std::string ReadingsCsv(const std::vector<Reading>& readings, const std::string& stamp)
{
    std::string out;
    for (const Reading& r : readings) {
        // The value column takes Text() whatever this says; a script must look at the readable
        // column before using the value.
        const bool readable = r.valueResult == QORVSDK_OK && r.Readable();
        out += CsvField(stamp) + "," + KindName(r.kind) + "," + IdText(r.object.id) + "," +
               CsvField(ToUtf8(r.object.name)) + "," + ToUtf8(r.Text()) + "," + UnitOf(r.kind) + "," +
               std::to_string(r.high) + "," + std::to_string(r.low) + "," + (r.limitCheck != 0 ? "1" : "0") + "," +
               (readable ? "1" : "0") + "," + (r.OutOfLimits() ? "1" : "0") + "\n";
    }
    return out;
}

nlohmann::ordered_json ReadingsJson(const std::vector<Reading>& readings, const std::string& stamp)
{
    nlohmann::ordered_json sensors = nlohmann::ordered_json::array();
    for (const Reading& r : readings) {
        const bool readable = r.valueResult == QORVSDK_OK && r.Readable();
        sensors.push_back({{"kind", KindName(r.kind)},
                           {"id", IdText(r.object.id)},
                           {"name", ToUtf8(r.object.name)},
                           {"value", readable ? nlohmann::ordered_json(r.Value()) : nlohmann::ordered_json(nullptr)},
                           {"text", ToUtf8(r.Text())},
                           {"unit", UnitOf(r.kind)},
                           {"high", r.high},
                           {"low", r.low},
                           {"limit_check", r.limitCheck != 0},
                           {"readable", readable},
                           {"out_of_limits", r.OutOfLimits()}});
    }
    return {{"time", stamp}, {"sensors", std::move(sensors)}};
}

std::string WatchHeader(const std::vector<Reading>& readings)
{
    // The stamp is always "YYYY-MM-DDThh:mm:ss+hh:mm".
    std::wstring line = L"TIME" + std::wstring(21, L' ');
    for (const Reading& r : readings) line += L"  " + Printable(r.object.name) + L"(" + Wide(UnitOf(r.kind)) + L")";
    return ToUtf8(line) + "\n";
}

std::string WatchLine(const std::vector<Reading>& readings, const std::string& stamp)
{
    std::string line = stamp;
    for (const Reading& r : readings) {
        // Each value under the start of its column heading.
        const std::string heading = ToUtf8(Printable(r.object.name)) + "(" + UnitOf(r.kind) + ")";
        // The star goes on before the padding and uses up one of its blanks: under "CPU(C)", six
        // wide, "45" gets four blanks and "45*" three. A cell wider than its heading is not cut
        // and pushes the rest of the line to the right.
        std::string cell = ToUtf8(r.Text()) + (r.OutOfLimits() ? "*" : "");
        // Counted in wide characters, as the header line is laid out; in UTF-8 a letter such as ü
        // would count as two.
        const size_t width = FromUtf8(heading).size();
        if (cell.size() < width) cell += std::string(width - cell.size(), ' ');
        line += "  " + cell;
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + "\n";
}

bool WriteOut(const std::string& utf8) { return Write(STD_OUTPUT_HANDLE, FromUtf8(utf8), utf8); }
// The result is dropped: a failed write to standard error goes unreported.
void WriteErr(const std::string& utf8) { Write(STD_ERROR_HANDLE, FromUtf8(utf8), utf8); }
void WriteErr(const std::wstring& text) { Write(STD_ERROR_HANDLE, text, ToUtf8(text)); }

} // namespace qorvctl
