#pragma once
// The exporter's answer to a scrape in Prometheus's text exposition format
// (version 0.0.4): one board reading, the failed-call counters and the
// scrape's own duration. Pure: no firmware call and no clock.

#include <cstdint>
#include <map>
#include <string>

#include "board.h"

namespace qorvctl {

// The exposition's content type.
constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// Failed firmware calls (and connection attempts) since the exporter
// started, by the library's result code.
using FailureCounts = std::map<int, uint64_t>;

// The text of a label value: backslash, double quote and line feed escaped.
std::string EscapeLabelValue(const std::string& value);

// One scrape's exposition. Sensors are labelled by id (written as qorvctl
// list writes it, "0x10") and name. `board` is the reading of this scrape, or null
// when the firmware did not answer (qorv_up 0): then only the exporter's own
// series follow. Temperatures are in degrees Celsius with the console's sign
// rule, fan speeds in revolutions per minute; a reading the firmware marks
// unreadable has no value series, only qorv_sensor_readable 0.
std::string FormatMetrics(const Snapshot* board, const FailureCounts& failures, double scrapeSeconds);

} // namespace qorvctl
