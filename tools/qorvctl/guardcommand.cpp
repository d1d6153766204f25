// qorvctl guard: the command line, the plain event log and Ctrl+C.

#include <windows.h>

#include <exception>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include <qorv/unique_handle.h>

#include "board.h"
#include "eventlog.h"
#include "exitstatus.h"
#include "guard.h"
#include "output.h"
#include "rules/wdt.h"
#include "text.h"

namespace qorvctl {

namespace guard {

// The same word goes into the log file's lines and the terminal's. A value outside the three cases
// falls through the switch and gives an empty word.
const char* SeverityName(Severity severity) noexcept
{
    switch (severity) {
    case Severity::Information: return "information";
    case Severity::Warning: return "warning";
    case Severity::Error: return "error";
    }
    return "";
}

// Built at the first call and kept for the process; initialising a static local is safe when
// several threads call at once. The loop takes every number from Started to OutputOff, both
// included, so the ids have to stay consecutive, and an id added after OutputOff is left out until
// the bound moves.
const std::vector<int>& EventIds()
{
    static const std::vector<int> ids = [] {
        std::vector<int> all;
        for (int id = EventId::Started; id <= EventId::OutputOff; ++id) all.push_back(id);
        return all;
    }();
    return ids;
}

namespace {

// Opens the file anew for each event and closes it again, so no handle is held between events: a
// log moved away or deleted in the meantime is created afresh by the next event.
class LogFile : public Reporter {
public:
    explicit LogFile(std::wstring path) : path_(std::move(path)) {}
    void Report(int id, Severity severity, const std::string& text) noexcept override
    {
        try {
            // One event a line: a text of several lines is joined.
            std::string oneLine = text;
            while (!oneLine.empty() && oneLine.back() == '\n') oneLine.pop_back();
            // Trailing newlines are already gone, so "a\nb\n" becomes "a; b" with no separator
            // left at the end. The search resumes at the replaced spot, which no longer holds a
            // newline, so the loop ends.
            for (size_t at = 0; (at = oneLine.find('\n', at)) != std::string::npos;) oneLine.replace(at, 1, "; ");
            const std::string line =
                UtcText(UnixNowMs()) + " " + SeverityName(severity) + " " + std::to_string(id) + " " + oneLine + "\r\n";
            // The line is built before the lock is taken; only the open and the write are
            // serialised. The lock covers this object alone, not another process that appends to
            // the same path.
            std::lock_guard<std::mutex> hold(lock_);
            // Append access without general write access puts every write at the file's current
            // end. Together with the shared write mode this lets `--clear-history` add its line
            // while a running guard logs to the same file.
            qorv::unique_file file(CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
            // OPEN_ALWAYS creates a missing file but not a missing directory; the open then fails
            // and the event is absent from this log.
            if (!file) return;
            DWORD written = 0;
            WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        } catch (...) {
            // Out of memory: the event is lost, the guard goes on.
        }
    }

private:
    std::wstring path_;
    std::mutex lock_;
};

// The foreground guard's console: every event also on stderr.
class Terminal : public Reporter {
public:
    // Unlike the log file, the text is printed with its inner newlines. The catch is needed
    // because the strings allocate, and an exception leaving a noexcept function would end the
    // process.
    void Report(int id, Severity severity, const std::string& text) noexcept override
    {
        try {
            WriteErr("qorvctl guard: " + std::string(SeverityName(severity)) + " " + std::to_string(id) + ": " + text + "\n");
        } catch (...) {
        }
    }
};

// The Application log, under the event source qorvctl; its message table
// holds a text for each of the guard's ids.
static_assert(EventId::Started == QORV_EVENT_GUARD_STARTED && EventId::Armed == QORV_EVENT_GUARD_ARMED &&
              EventId::CheckFailing == QORV_EVENT_GUARD_CHECK_FAILING &&
              EventId::CheckPassing == QORV_EVENT_GUARD_CHECK_PASSING &&
              EventId::ReloadsStopped == QORV_EVENT_GUARD_RELOADS_STOPPED &&
              EventId::CheckAlert == QORV_EVENT_GUARD_CHECK_ALERT && EventId::BootLoop == QORV_EVENT_GUARD_BOOT_LOOP &&
              EventId::HistoryCleared == QORV_EVENT_GUARD_HISTORY_CLEARED && EventId::Stopped == QORV_EVENT_GUARD_STOPPED &&
              EventId::StopIncomplete == QORV_EVENT_GUARD_STOP_INCOMPLETE &&
              EventId::FailSafeOn == QORV_EVENT_GUARD_FAILSAFE_ON && EventId::FailSafeOff == QORV_EVENT_GUARD_FAILSAFE_OFF &&
              EventId::FanChanged == QORV_EVENT_GUARD_FAN_CHANGED &&
              EventId::OutputChanged == QORV_EVENT_GUARD_OUTPUT_CHANGED &&
              EventId::BoardLost == QORV_EVENT_GUARD_BOARD_LOST && EventId::BoardBack == QORV_EVENT_GUARD_BOARD_BACK &&
              EventId::Refused == QORV_EVENT_GUARD_REFUSED && EventId::OutputOn == QORV_EVENT_GUARD_OUTPUT_ON &&
              EventId::OutputOff == QORV_EVENT_GUARD_OUTPUT_OFF,
              "the guard's event ids are the message table's");

class ApplicationLog : public Reporter {
public:
    void Report(int id, Severity severity, const std::string& text) noexcept override
    {
        try {
            // Whatever is neither Error nor Warning is logged as Information.
            const EventType type = severity == Severity::Error     ? EventType::Error
                                   : severity == Severity::Warning ? EventType::Warning
                                                                   : EventType::Information;
            std::string oneLine = text;
            while (!oneLine.empty() && oneLine.back() == '\n') oneLine.pop_back();
            // The id is passed on unchanged as the event's id, which is why the assertion above
            // ties each one to the message table. The text becomes the single insertion string,
            // with its inner newlines kept.
            ReportServiceEvent(type, static_cast<DWORD>(id), {FromUtf8(oneLine)});
        } catch (...) {
        }
    }
};

} // namespace

std::unique_ptr<Reporter> ApplicationLogReporter() { return std::make_unique<ApplicationLog>(); }

std::unique_ptr<Reporter> LogFileReporter(const std::wstring& path) { return std::make_unique<LogFile>(path); }

} // namespace guard

namespace {

struct GuardOptions {
    std::string config;
    bool check = false;
    bool clearHistory = false;
};

// Ctrl+C, Ctrl+Break and a closing console stop the guard.
HANDLE g_guardStop = nullptr;

// Windows calls this on a thread of its own, so it only sets the event and leaves the stopping to
// the thread inside RunGuard. TRUE for Ctrl+C and Ctrl+Break keeps the default handler from ending
// the process at once.
BOOL WINAPI OnGuardConsoleControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        if (g_guardStop) SetEvent(g_guardStop);
        return TRUE;
    // Other events, such as logoff and shutdown, go on to the next handler.
    default:
        return FALSE;
    }
}

// Starts no guard and writes no history. The plan is printed even when it is refused; each refusal
// then goes to stderr and a single one is enough for the Usage status.
int RunCheck(const guard::Config& config)
{
    // The plan is judged against the board's watchdog when it answers, else
    // against the largest count any board takes.
    Session session(Target{});
    std::optional<int32_t> maximum;
    bool read = false;
    // The maximum is asked for only once the session is open. `read` tells whether the board
    // answered, `maximum` whether there is a count to use; without a count the default stands in.
    if (session.Open() == QORVSDK_OK) read = ReadWdtMaximum(maximum) == QORVSDK_OK;
    const int32_t max = maximum.value_or(wdt::kDefaultMaximum);
    WriteOut(guard::PlanText(config, max));
    if (!read) WriteOut("(the board did not answer: judged against the default maximum " + std::to_string(max) + ")\n");
    const std::vector<std::string> refusals = guard::PlanRefusals(config, max);
    for (const std::string& r : refusals) WriteErr("qorvctl guard: refused: " + r + "\n");
    return refusals.empty() ? ExitStatus::Ok : ExitStatus::Usage;
}

// Clearing appends a Cleared record and does not delete the file. The board is not touched, so
// this also works beside a running guard.
int RunClear(const guard::Config& config)
{
    guard::HistoryFile history(FromUtf8(config.historyPath), config.historyMaxBytes);
    std::string why;
    // The history comes first: if it cannot be written, no event is reported, so neither log tells
    // of a clearing that did not take place.
    if (!history.Append({guard::UnixNowMs(), guard::Entry::Cleared, "cleared by an operator"}, why)) {
        WriteErr("qorvctl guard: cannot write the history " + config.historyPath + ": " + why + "\n");
        return ExitStatus::Internal;
    }
    // The elements of a braced list are const and a unique_ptr cannot be copied, hence the loop by
    // const reference.
    for (const auto& reporter : {guard::LogFileReporter(guard::EventLogPath(history.path())), guard::ApplicationLogReporter()})
        reporter->Report(guard::EventId::HistoryCleared, guard::Severity::Information, "cleared by an operator");
    WriteOut("cleared: the guard arms again at its next start, or now if it runs\n");
    return ExitStatus::Ok;
}

int RunForeground(const guard::Config& config)
{
    // Manual reset: once set, the event stays set, so a stop is seen by every later wait and not
    // just by the first.
    qorv::unique_handle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // Set before the handler is registered. On the way out the order is reversed: the handler is
    // removed, the pointer cleared, and only then does `stop` close its handle on return.
    g_guardStop = stop.get();
    SetConsoleCtrlHandler(OnGuardConsoleControl, TRUE);
    guard::Reporters reporters;
    reporters.Add(guard::LogFileReporter(guard::EventLogPath(FromUtf8(config.historyPath))));
    reporters.Add(guard::ApplicationLogReporter());
    reporters.Add(std::make_unique<guard::Terminal>());
    GuardStatus status;
    const int result = guard::RunGuard(config, reporters, stop.get(), status);
    SetConsoleCtrlHandler(OnGuardConsoleControl, FALSE);
    g_guardStop = nullptr;
    return result;
}

// The guard on the exporter's board thread: one connection for both.
class GuardCompanion : public BoardCompanion {
public:
    // The reporters are added before the loop is made. The loop is given this object's members by
    // reference, so it is built from `config_`, not from the parameter, which has been moved from.
    explicit GuardCompanion(guard::Config config) : config_(std::move(config))
    {
        reporters_.Add(guard::LogFileReporter(guard::EventLogPath(FromUtf8(config_.historyPath))));
        reporters_.Add(guard::ApplicationLogReporter());
        reporters_.Add(std::make_unique<guard::Terminal>());
        loop_ = guard::MakeGuard(config_, reporters_, status_);
    }

    // An exception must not leave this function, since it runs on the exporter's board thread. It
    // is reported as an event instead, and the loop stays in place to be stepped again.
    int64_t Step(Session& session) noexcept override
    {
        try {
            return loop_->Step(session);
        } catch (const std::exception& e) {
            Fail(e.what());
        } catch (...) {
            Fail("an exception of unknown type");
        }
        // After a failed pass the next one is asked for in 1000 ms, so a lasting failure is
        // reported once per pass.
        return 1000;
    }

    // The exit status the loop answers is dropped: the process's status belongs to the exporter.
    // An exception is swallowed so that the exporter's own stop goes on.
    void Finish(Session& session) override
    {
        try {
            loop_->Finish(session);
        } catch (...) {
        }
    }

    std::string Metrics() const override { return GuardMetrics(status_); }

private:
    void Fail(const char* why) noexcept
    {
        reporters_.Report(guard::EventId::StopIncomplete, guard::Severity::Error,
                          std::string("the guard failed: ") + why);
    }

    guard::Config config_;
    guard::Reporters reporters_;
    // Written by the board thread, read by scrapes: atomics and its own lock.
    mutable GuardStatus status_;
    // Declared last so that it is destroyed first, while the configuration, reporters and status
    // it was given still exist.
    std::unique_ptr<guard::GuardLoop> loop_;
};

} // namespace

// Each atomic is read on its own, so one scrape can mix values from before and after a pass. Only
// the list of checks is read under the lock.
std::string GuardMetrics(GuardStatus& status)
{
    std::string text;
    // Writes the HELP and TYPE lines that must precede a family's samples. With no checks, the
    // first family has these lines and no sample.
    auto family = [&](const char* name, const char* help, const char* type) {
        text += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    };
    family("qorv_guard_check_state", "The guard's check: 0 passing, 1 failing within its grace, 2 failed past its grace",
           "gauge");
    {
        std::lock_guard<std::mutex> hold(status.lock);
        for (const GuardStatus::CheckShown& c : status.checks) {
            std::string name;
            for (const char ch : c.name) {
                // Label values are quoted, so a quote or backslash in a check's name gets a
                // backslash before it: say "x" becomes say \"x\". A newline is written as a
                // backslash and an n, because a real one would end the sample's line.
                if (ch == '\\' || ch == '"') name += '\\';
                if (ch == '\n') {
                    name += "\\n";
                    continue;
                }
                name += ch;
            }
            text += "qorv_guard_check_state{check=\"" + name + "\"} " + std::to_string(c.state) + "\n";
        }
    }
    family("qorv_guard_fail_safe_active", "1 while the guard holds the fans at their fail-safe duty", "gauge");
    text += "qorv_guard_fail_safe_active " + std::string(status.failSafe ? "1" : "0") + "\n";
    family("qorv_guard_watchdog_armed", "1 while the guard has the watchdog armed and reloads it", "gauge");
    text += "qorv_guard_watchdog_armed " + std::string(status.armed ? "1" : "0") + "\n";
    family("qorv_guard_boot_loop_tripped", "1 while the boot-loop guard keeps the watchdog from being armed", "gauge");
    text += "qorv_guard_boot_loop_tripped " + std::string(status.bootLoop ? "1" : "0") + "\n";
    family("qorv_guard_resets", "Resets by the guard within the boot-loop window, as the history counts them", "gauge");
    text += "qorv_guard_resets " + std::to_string(status.resets.load()) + "\n";
    family("qorv_guard_reloads_total", "Watchdog reloads the guard sent", "counter");
    text += "qorv_guard_reloads_total " + std::to_string(status.reloads.load()) + "\n";
    return text;
}

// Null means the file was refused, and LoadGuardConfig has already printed the reason.
std::unique_ptr<BoardCompanion> GuardOnBoardThread(const std::string& configPath)
{
    std::optional<guard::Config> config = LoadGuardConfig(configPath, "qorvctl serve --guard");
    if (!config) return nullptr;
    return std::make_unique<GuardCompanion>(std::move(*config));
}

// `command` only prefixes the messages, so that `guard` and `serve --guard` each report under
// their own name.
std::optional<guard::Config> LoadGuardConfig(const std::string& path, const char* command)
{
    std::ifstream in(FromUtf8(path).c_str(), std::ios::binary);
    if (!in) {
        WriteErr(std::string(command) + ": cannot read " + path + "\n");
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file reaches ParseConfig as an empty text, and the parser decides on it as on any
    // other content.
    text << in.rdbuf();
    std::string why;
    std::optional<guard::Config> config = guard::ParseConfig(text.str(), why);
    if (!config) WriteErr(std::string(command) + ": " + path + ": " + why + "\n");
    return config;
}

void AddGuardCommand(CLI::App& app, int& status)
{
    int* const out = &status;
    // Parsing happens after this function has returned, and the options are written then. The
    // callback's copy of the pointer keeps them alive until that time.
    auto o = std::make_shared<GuardOptions>();
    CLI::App* command = app.add_subcommand(
        "guard", "keeps the machine safe unattended: arms the watchdog and reloads it while the checks pass, "
                 "fail-safe fans, alarm outputs (until Ctrl+C)");
    command->add_option("--config", o->config, "the guard's JSON configuration")->type_name("FILE")->required();
    command->add_flag("--check", o->check, "validate the file, print the plan and exit");
    command->add_flag("--clear-history", o->clearHistory, "clear the boot-loop guard so that the guard arms again");
    AddTestEventsOption(*command);
    // Runs as part of parsing the command line, so in the foreground case the parse does not
    // return until the guard has stopped. The exit status leaves through `out`.
    command->callback([o, out] {
        const std::optional<guard::Config> config = LoadGuardConfig(o->config, "qorvctl guard");
        if (!config) {
            *out = ExitStatus::Usage;
            return;
        }
        // With both flags given, `--check` wins and the history stays as it is.
        if (o->check) *out = RunCheck(*config);
        else if (o->clearHistory) *out = RunClear(*config);
        else *out = RunForeground(*config);
    });
}

} // namespace qorvctl
