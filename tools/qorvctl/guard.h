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
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "board.h"
#include "exporter.h"

#include "guardconfig.h"
#include "guardhistory.h"
#include "guardreport.h"

namespace qorvctl {

// What the guard shows, for the qorv_guard_* series of an exporter in the
// same process and for tests.
struct GuardStatus {
    std::atomic<bool> armed{false};     // armed by the guard and reloaded
    std::atomic<bool> failSafe{false};
    std::atomic<bool> bootLoop{false};  // the boot-loop guard tripped
    std::atomic<int> resets{0};         // resets by the guard within the boot-loop window
    std::atomic<uint64_t> reloads{0};
    struct CheckShown {
        std::string name;
        int state = 0;  // 0 passing, 1 failing within its grace, 2 failed past it
    };
    std::mutex lock;
    std::vector<CheckShown> checks;  // under `lock`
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

// The guard, a step at a time on the thread that owns the library's
// connection: its own (RunGuard), or the exporter's board thread when both
// run in one process.
class GuardLoop {
public:
    virtual ~GuardLoop() = default;
    // One pass: waits for the board and judges the plan at first, then runs
    // what is due. Answers the milliseconds until the next pass.
    virtual int64_t Step(Session& session) = 0;
    // Ended by itself: a plan the board cannot carry out, a board without a
    // watchdog. Status() then answers the exit status.
    virtual bool Ended() const = 0;
    virtual int Status() const = 0;
    // At a stop: disarms (unless keep_armed), restores the fans, releases
    // the outputs, and writes the history. Answers the exit status.
    virtual int Finish(Session& session) = 0;
};
std::unique_ptr<GuardLoop> MakeGuard(const Config& config, Reporter& reporter, GuardStatus& status);

// Windows Sockets for the port checks, for as long as it lives.
class SocketsStarted {
public:
    SocketsStarted() noexcept;
    ~SocketsStarted();
    SocketsStarted(const SocketsStarted&) = delete;
    SocketsStarted& operator=(const SocketsStarted&) = delete;

private:
    bool started_ = false;
};

// Runs the guard on the calling thread until `stop` is set. Answers the exit
// status: 0 after a stop, 2 for a plan the board cannot carry out, 5 for a
// board without a watchdog.
int RunGuard(const Config& config, Reporter& reporter, HANDLE stop, GuardStatus& status);

} // namespace guard

// The qorv_guard_* series of an exporter in the same process.
std::string GuardMetrics(GuardStatus& status);

// The guard of a configuration file, to run on an exporter's board thread;
// nothing (and why on stderr) for a file that is refused.
std::unique_ptr<BoardCompanion> GuardOnBoardThread(const std::string& configPath);

// Adds `qorvctl guard` to the program's parser.
void AddGuardCommand(CLI::App& app, int& status);

// Reads and checks a configuration file for a command: prints why on stderr
// and answers nothing when it is refused.
std::optional<guard::Config> LoadGuardConfig(const std::string& path, const char* command);

} // namespace qorvctl
