#pragma once
// Where the guard's events go. Every event has an id (100 to 199, the
// guard's range of the product's event messages) and a text; the guard
// hands each to a Reporter: the plain log beside the history, and the
// Windows Event Log where the service's event source is registered.

#include <memory>
#include <string>
#include <vector>

namespace qorvctl::guard {

enum class Severity { Information, Warning, Error };
const char* SeverityName(Severity severity) noexcept;

namespace EventId {
constexpr int Started = 100;          // the guard began, with its plan
constexpr int Armed = 101;            // the watchdog was armed
constexpr int CheckFailing = 102;     // a check failed; its grace runs
constexpr int CheckPassing = 103;     // a failed check passes again
constexpr int ReloadsStopped = 104;   // a check failed past its grace: no more reloads, the board resets the machine
constexpr int CheckAlert = 105;       // a check failed past its grace, "action": "alert"
constexpr int BootLoop = 106;         // the boot-loop guard tripped: not armed
constexpr int HistoryCleared = 107;   // an operator cleared the boot-loop guard
constexpr int Stopped = 108;          // the guard stopped cleanly
constexpr int StopIncomplete = 109;   // it stopped without disarming or restoring everything
constexpr int FailSafeOn = 110;       // fail-safe: the fans set to Manual
constexpr int FailSafeOff = 111;      // fail-safe over: the fans restored
constexpr int FanChanged = 112;       // a fan changed by someone else while fail-safe was on: left as it is
constexpr int OutputChanged = 113;    // an output the guard owns switched by someone else: set back
constexpr int BoardLost = 114;        // the board stopped answering
constexpr int BoardBack = 115;        // the board answers again
constexpr int Refused = 116;          // the configuration or the plan was refused
constexpr int OutputOn = 117;         // an alarm output switched on
constexpr int OutputOff = 118;        // an alarm output switched off
} // namespace EventId

// Every id above, in order: the message file has a message for each.
const std::vector<int>& EventIds();

class Reporter {
public:
    virtual ~Reporter() = default;
    virtual void Report(int id, Severity severity, const std::string& text) noexcept = 0;
};

// Appends "<UTC time> <severity> <id> <text>" lines to a file, each written
// whole.
std::unique_ptr<Reporter> LogFileReporter(const std::wstring& path);

// Reports each event to the Application log under the event source qorvctl.
std::unique_ptr<Reporter> ApplicationLogReporter();

// Hands every event to each of several reporters.
class Reporters : public Reporter {
public:
    void Add(std::unique_ptr<Reporter> reporter) { all_.push_back(std::move(reporter)); }
    void Report(int id, Severity severity, const std::string& text) noexcept override
    {
        for (auto& r : all_) r->Report(id, severity, text);
    }

private:
    std::vector<std::unique_ptr<Reporter>> all_;
};

} // namespace qorvctl::guard
