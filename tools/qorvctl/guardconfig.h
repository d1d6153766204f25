#pragma once
// The guard's configuration and its plan, free of windows: the JSON file as
// an operator writes it (times with units, "5s", "2m"), refused with the
// place of the first thing wrong; and the checks that a plan can keep a
// healthy machine alive, refused with the figures when it cannot.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qorvctl::guard {

using Ms = std::chrono::milliseconds;

// "250ms", "5s", "2m", "1h": a whole number and one unit. Nothing for any
// other text, or a time beyond a day's multiple that overflows.
std::optional<Ms> ParseDuration(const std::string& text);
// The shortest of those texts for a time: "1500ms", "5s", "2m".
std::string DurationText(Ms time);

// What every check has: how often it runs and how long it may fail before
// the guard acts.
struct Timing {
    Ms interval{1000};
    Ms grace{10000};
};

enum class CheckKind { Board, Sensor, Process, Heartbeat, Port };
const char* CheckKindName(CheckKind kind) noexcept;

struct Check {
    CheckKind kind = CheckKind::Board;
    Timing timing;
    std::string sensor;   // Sensor: a name, or an id as "0x10" or "16"
    std::string process;  // Process: an image name, "app.exe"
    std::string path;     // Heartbeat: the file an application touches
    int port = 0;         // Port: on 127.0.0.1
    Ms maxAge{5000};      // Sensor, Heartbeat: the oldest a reading or touch may be
    Ms timeout{500};      // Port: the longest a connection may take

    // "board", "sensor CPU Temperature", "process app.exe", ...
    std::string Name() const;
};

enum class Action { Reset, Alert };

// Conditions an output pin may show.
enum class Condition { SensorOutOfLimits, BoardLost, FailSafe, WatchdogNotArmed, BootLoop, CheckFailed };
const char* ConditionName(Condition condition) noexcept;

struct Alarm {
    int pin = 0;  // output pin, 1-based
    Condition when = Condition::BoardLost;
    Ms onDelay{0};
    Ms offDelay{0};
};

struct FailSafe {
    std::vector<std::string> sensors;  // temperatures, by name or id
    std::vector<std::string> fans;     // smart fans, by name or id
    int duty = 100;
    Ms stale{10000};      // unreadable or unread this long
    std::optional<int> critical;  // degrees Celsius, as the sign rule reads them
    Ms healthy{60000};    // healthy this long before the fans are restored
};

struct Config {
    // The watchdog: the count and unit an arm sends, clamped to the board's
    // maximum as the Watchdog page clamps; the reload period.
    int64_t count = 0;
    bool minutes = false;
    Ms reloadEvery{0};
    bool keepArmed = false;
    Action action = Action::Reset;
    std::vector<Check> checks;
    std::string historyPath;
    uint64_t historyMaxBytes = 1 << 20;
    int bootLoopResets = 3;
    Ms bootLoopWindow{std::chrono::minutes(30)};
    std::optional<FailSafe> failSafe;
    std::vector<Alarm> alarms;
    Ms tick{0};  // the loop's step: a tenth of the shortest time above, 10 ms to 1 s
};

// Reads the file's text. On a fault answers nothing and `why`: the place in
// the file (a JSON pointer such as /checks/sensors/0/max_age, or the line and
// column of a syntax error) and what is wrong.
std::optional<Config> ParseConfig(const std::string& text, std::string& why);

// The count an arm sends on a board whose maximum is `maximum`, as the
// Watchdog page clamps it, and that count in milliseconds.
int32_t ArmedCount(const Config& config, int32_t maximum) noexcept;
Ms CountTime(int32_t count, bool minutes) noexcept;

// The reasons a plan cannot keep a healthy machine alive on a board whose
// watchdog maximum is `maximum`, each with its figures; empty for a plan
// that can.
std::vector<std::string> PlanRefusals(const Config& config, int32_t maximum);

// What --check prints: every check, the watchdog's arm and reload, the
// action, the history and the boot-loop guard, fail-safe and the outputs.
std::string PlanText(const Config& config, int32_t maximum);

} // namespace qorvctl::guard
