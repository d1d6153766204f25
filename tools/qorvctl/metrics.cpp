/*
 * Renders one scrape as Prometheus text: whether the board was read, its sensors, pins and
 * watchdog, the scrape's duration and the failure counters. FormatMetrics builds a single string
 * through a Writer and hands it to Board when there is a snapshot; without one, only the up,
 * duration and failure families appear. Label sets are prepared once per sensor and reused by each
 * family that lists it. A family's header comes directly before its samples, as the format wants
 * them grouped.
 */
#include "metrics.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "output.h"
#include "text.h"

namespace qorvctl {

namespace {

// The pin words carry levels in bits 0 to 24; the bits above hold the count.
constexpr int kLevelBits = 25;

// The texts are written out as they stand, without escaping, so a help text must not contain a
// line break or a backslash.
struct Family {
    const char* name;
    const char* type;
    const char* help;
};

constexpr Family kUp = {"qorv_up", "gauge",
                        "1 when the board was read for this scrape (every firmware call went through), else 0."};
constexpr Family kTemperature = {"qorv_temperature_celsius", "gauge",
                                 "Temperature sensor reading in degrees Celsius."};
constexpr Family kTemperatureHigh = {"qorv_temperature_high_limit_celsius", "gauge",
                                     "Temperature sensor's upper limit in degrees Celsius, as the firmware sets it."};
constexpr Family kTemperatureLow = {"qorv_temperature_low_limit_celsius", "gauge",
                                    "Temperature sensor's lower limit in degrees Celsius, as the firmware sets it."};
constexpr Family kFan = {"qorv_fan_speed_rpm", "gauge", "Fan speed in revolutions per minute."};
constexpr Family kFanHigh = {"qorv_fan_high_limit_rpm", "gauge",
                             "Fan's upper speed limit in revolutions per minute, as the firmware sets it."};
constexpr Family kFanLow = {"qorv_fan_low_limit_rpm", "gauge",
                            "Fan's lower speed limit in revolutions per minute, as the firmware sets it."};
constexpr Family kReadable = {"qorv_sensor_readable", "gauge",
                              "1 when the firmware gave the sensor's reading, 0 when it reported it unreadable."};
constexpr Family kOutOfLimits = {"qorv_sensor_out_of_limits", "gauge",
                                 "1 when the sensor's limit check is on and its reading lies outside its limits."};
constexpr Family kDioInput = {"qorv_dio_input_level", "gauge", "Level of a digital input pin (0 or 1)."};
constexpr Family kDioOutput = {"qorv_dio_output_level", "gauge", "Level of a digital output pin (0 or 1)."};
constexpr Family kWatchdogMax = {"qorv_watchdog_maximum", "gauge",
                                 "The hardware watchdog's largest count (in its seconds or minutes), "
                                 "as the firmware reports it."};
constexpr Family kDuration = {"qorv_scrape_duration_seconds", "gauge",
                              "Time this scrape took, reading the board included, in seconds."};
constexpr Family kFailures = {"qorv_firmware_call_failures_total", "counter",
                              "Failed firmware calls and connection attempts since the exporter started, "
                              "by the library's result code."};

// Appends to a string it does not own, which must outlive it. Callers write a family's header
// once, then all its samples, before they start the next family.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    void Header(const Family& f)
    {
        out_ += "# HELP ";
        out_ += f.name;
        out_ += ' ';
        out_ += f.help;
        out_ += "\n# TYPE ";
        out_ += f.name;
        out_ += ' ';
        out_ += f.type;
        out_ += '\n';
    }

    // name{labels} value; `labels` is empty or a whole, escaped label set.
    void Sample(const Family& f, std::string_view labels, std::string_view value)
    {
        out_ += f.name;
        out_ += labels;
        out_ += ' ';
        out_ += value;
        out_ += '\n';
    }

private:
    std::string& out_;
};

const char* KindLabel(int kind) { return kind == QORVSDK_KIND_TEMPERATURE ? "temperature" : "fan"; }

// A sensor with its label sets, written once per scrape:
// {id="0x10",name="CPU"} and {kind="temperature",id="0x10",name="CPU"}.
struct Labelled {
    // Borrowed from the snapshot's vectors, so a Labelled is valid only while the snapshot exists
    // and those vectors stay unchanged.
    const Reading* reading;
    std::string labels;
    std::string kindLabels;
};

std::vector<Labelled> Label(std::initializer_list<const std::vector<Reading>*> kinds)
{
    std::vector<Labelled> out;
    for (const auto* kind : kinds) {
        for (const Reading& r : *kind) {
            // The shared tail of both label sets: it carries the closing brace but no opening one,
            // which each set adds in front. Only the name is escaped, since it is free text from
            // the firmware.
            const std::string idName =
                "id=\"" + IdText(r.object.id) + "\",name=\"" + EscapeLabelValue(ToUtf8(r.object.name)) + "\"}";
            out.push_back({&r, "{" + idName, std::string("{kind=\"") + KindLabel(r.kind) + "\"," + idName});
        }
    }
    return out;
}

// Limits compare unsigned, as the console compares them.
std::string Unsigned(int32_t value) { return std::to_string(static_cast<uint32_t>(value)); }

// Limits come from a different call than the reading, so a sensor may have limit series and no
// value series, or the reverse.
bool HasLimits(const Reading& r) noexcept { return r.infoResult == QORVSDK_OK; }

// One family over the sensors that have its series.
template <class Has, class Value>
void SensorFamily(Writer& w, const Family& f, const std::vector<Labelled>& sensors, Has has, Value value,
                  bool withKind = false)
{
    // A family that no sensor has is left out entirely, rather than announced by a header with no
    // samples.
    const bool any = std::any_of(sensors.begin(), sensors.end(), [&](const Labelled& l) { return has(*l.reading); });
    if (!any) return;
    w.Header(f);
    for (const Labelled& l : sensors)
        if (has(*l.reading)) w.Sample(f, withKind ? l.kindLabels : l.labels, value(*l.reading));
}

void SensorKind(Writer& w, const std::vector<Labelled>& sensors, const Family& value, const Family& high,
                const Family& low)
{
    // An unreadable sensor gets no value sample, so a graph shows a gap instead of a false 0; the
    // readable family reports the state.
    SensorFamily(w, value, sensors, [](const Reading& r) { return r.Readable(); },
                 [](const Reading& r) { return std::to_string(r.Value()); });
    SensorFamily(w, high, sensors, HasLimits, [](const Reading& r) { return Unsigned(r.high); });
    SensorFamily(w, low, sensors, HasLimits, [](const Reading& r) { return Unsigned(r.low); });
}

// `level` is the member function that reads one pin, so inputs and outputs share this loop. Pins
// are numbered from 1, both in the label and in the call.
void Pins(Writer& w, const Family& f, int count, int (DioReading::*level)(int) const noexcept, const DioReading& dio)
{
    // The reported count is capped at the bits that carry levels: 40 pins would give samples for 1
    // to 25, and a count of 0 or less writes nothing, not even the header.
    const int pins = std::min(count, kLevelBits);
    if (pins <= 0) return;
    w.Header(f);
    for (int pin = 1; pin <= pins; ++pin)
        w.Sample(f, "{pin=\"" + std::to_string(pin) + "\"}", (dio.*level)(pin) ? "1" : "0");
}

void Board(Writer& w, const Snapshot& s)
{
    const std::vector<Labelled> temperatures = Label({&s.temperatures});
    const std::vector<Labelled> fans = Label({&s.fans});
    SensorKind(w, temperatures, kTemperature, kTemperatureHigh, kTemperatureLow);
    SensorKind(w, fans, kFan, kFanHigh, kFanLow);

    // An unreadable sensor (a failed call or the firmware's own status) is
    // never out of limits, as on the console's pages.
    const std::vector<Labelled> sensors = Label({&s.temperatures, &s.fans});
    // These two families mix temperatures and fans, so they use the label set with `kind`; without
    // it, a sensor and a fan with the same id and name would yield the same series twice.
    SensorFamily(w, kReadable, sensors, [](const Reading&) { return true; },
                 [](const Reading& r) { return r.Readable() ? "1" : "0"; }, true);
    SensorFamily(w, kOutOfLimits, sensors, HasLimits, [](const Reading& r) { return r.OutOfLimits() ? "1" : "0"; },
                 true);

    if (s.dio.present) {
        Pins(w, kDioInput, s.dio.inputs, &DioReading::InputLevel, s.dio);
        Pins(w, kDioOutput, s.dio.outputs, &DioReading::OutputLevel, s.dio);
    }
    // Tests for presence, not for the number: a maximum of 0 that was reported is still written.
    if (s.wdtMaximum) {
        w.Header(kWatchdogMax);
        w.Sample(kWatchdogMax, "", std::to_string(*s.wdtMaximum));
    }
}

} // namespace

// Escapes the three characters that would end or break a quoted label value: CPU "A" becomes CPU
// \"A\". Going byte by byte is fine for UTF-8, whose multi-byte characters contain no ASCII bytes.
std::string EscapeLabelValue(const std::string& value)
{
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        default: out += c;
        }
    }
    return out;
}

// A null `board` means that it was not read for this scrape: qorv_up is 0 and no board series
// follow, so old readings are not passed off as current.
std::string FormatMetrics(const Snapshot* board, const FailureCounts& failures, double scrapeSeconds)
{
    std::string out;
    // Room for a board with every object the firmware can list.
    out.reserve(16384);
    Writer w(out);
    w.Header(kUp);
    w.Sample(kUp, "", board ? "1" : "0");
    if (board) Board(w, *board);

    char seconds[32];
    // Six decimals give microseconds: 0.0123456 is written as 0.012346.
    std::snprintf(seconds, sizeof seconds, "%.6f", scrapeSeconds);
    w.Header(kDuration);
    w.Sample(kDuration, "", seconds);

    // Written even when nothing has failed yet, so the family is announced from the first scrape;
    // a code gets its series once it has an entry in the counts.
    w.Header(kFailures);
    for (const auto& [code, count] : failures)
        w.Sample(kFailures, "{code=\"" + std::to_string(code) + "\"}", std::to_string(count));
    return out;
}

} // namespace qorvctl
