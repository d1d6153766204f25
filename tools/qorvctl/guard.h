#pragma once
// qorvctl guard: unattended protection. One thread owns QorvSDK.dll's
// connection and runs the checks; it arms the board's watchdog and reloads
// it while every check passes; a check failed past its grace is written to
// the history, reported, and then no reload follows, so the board resets
// the machine. Beside it: fail-safe fans, alarm outputs, the boot-loop guard.

#include <windows.h>

#include <CLI/CLI.hpp>

#include <atomic>
#include <cstdint>
#include <string>

#include "guardconfig.h"
#include "guardhistory.h"
#include "guardreport.h"

namespace qorvctl {

// What the guard shows, for the qorv_guard_* series of an exporter in the
// same process and for tests.
struct GuardStatus {
    std::atomic<bool> armed{false};
    std::atomic<bool> failSafe{false};
    std::atomic<int> resets{0};
    std::atomic<uint64_t> reloads{0};
};

namespace guard {

// The history file: appends a record as one write, flushed to the disk
// before it returns; a file grown past its bound is replaced by its tail
// first (written whole to a file beside it, then moved over it).
class HistoryFile {
public:
    HistoryFile(std::wstring path, uint64_t maxBytes) : path_(std::move(path)), maxBytes_(maxBytes) {}
    bool Append(const Record& record, std::string& why);
    std::string Text() const;
    const std::wstring& path() const noexcept { return path_; }

private:
    std::wstring path_;
    uint64_t maxBytes_;
};

// The plain event log beside the history: "<history's name>-events.log".
std::wstring EventLogPath(const std::wstring& historyPath);

int64_t UnixNowMs();

// Runs the guard on the calling thread until `stop` is set. Answers the exit
// status: 0 after a stop, 2 for a plan the board cannot carry out, 5 for a
// board without a watchdog.
int RunGuard(const Config& config, Reporter& reporter, HANDLE stop, GuardStatus& status);

} // namespace guard

// Adds `qorvctl guard` to the program's parser.
void AddGuardCommand(CLI::App& app, int& status);

// Reads and checks a configuration file for a command: prints why on stderr
// and answers nothing when it is refused.
std::optional<guard::Config> LoadGuardConfig(const std::string& path, const char* command);

} // namespace qorvctl
