/*
 * Turns the serve and service command lines into settings and runs, installs or removes the
 * exporter with them. Each command fills option storage of its own while parsing; its callback
 * then calls the matching function and stores the exit status through the caller's pointer.
 * Serving on the console goes in a fixed order: target, optional guard, exporter, server, web
 * configuration, bind, then a run that blocks until something stops it. Windows calls the console
 * control handler on another thread, so it reaches the running server through a global pointer
 * kept under a mutex.
 */
#include "serve.h"

#include <windows.h>

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "credentials.h"
#include "eventlog.h"
#include "exitstatus.h"
#include "exporter.h"
#include "guard.h"
#include "guardservice.h"
#include "metricsserver.h"
#include "output.h"
#include "service.h"
#include "text.h"
#include "websettings.h"

namespace qorvctl {

namespace {

constexpr double kDefaultTimeoutSeconds = 2.0;

struct ServeOptions {
    std::string listen = kDefaultListen;
    double timeout = kDefaultTimeoutSeconds;
    TargetOptions target;
    TestFault testFault = TestFault::None;
    std::string webConfig;  // --web.config.file
    std::string guardConfig;  // the guard beside the exporter, on its board thread
    std::vector<std::string> testEnvironment;  // tests only: NAME=VALUE for the guard's service process
};

CLI::Validator ListenText()
{
    // CLI11 takes an empty string as accepted and any other as the error to show. The parsed
    // address is dropped here and the option keeps its text, which is why ListenOf parses it
    // again.
    return CLI::Validator(
        [](std::string& text) {
            ListenAddress address;
            std::string why;
            return ParseListenAddress(text, address, why) ? std::string() : why;
        },
        "HOST:PORT");
}

void AddExporterOptions(CLI::App& command, ServeOptions& o)
{
    command.add_option("--listen", o.listen, "where to serve /metrics; loopback unless told otherwise")
        ->type_name("HOST:PORT")
        ->check(ListenText())
        ->capture_default_str();
    command.add_option("--timeout", o.timeout, "the longest a scrape waits for the board's firmware")
        ->type_name("SECONDS")
        ->check(CLI::Range(0.1, 60.0))
        ->capture_default_str();
    command.add_option("--web.config.file", o.webConfig,
                       "TLS and passwords, in the web configuration format of Prometheus's exporters; "
                       "read again for every new connection")
        ->type_name("FILE");
}

// For the tests of what follows a failure only; left out of the help.
void AddTestFaultOption(CLI::App& command, ServeOptions& o)
{
    const std::map<std::string, TestFault> faults = {{"start", TestFault::Start}, {"board", TestFault::BoardThread}};
    // The transformer turns the words start and board into the enum's values. The empty group name
    // is what hides the option from CLI11's help.
    command.add_option("--test-fault", o.testFault)->transform(CLI::CheckedTransformer(faults))->group("");
}

ListenAddress ListenOf(const ServeOptions& o)
{
    ListenAddress address;
    std::string why;
    ParseListenAddress(o.listen, address, why);  // checked while parsing
    return address;
}

std::chrono::milliseconds TimeoutOf(const ServeOptions& o)
{
    // Rounds to the nearest millisecond: 2.0 gives 2000 and 0.1 gives 100. Truncating could lose a
    // millisecond when the product lands just under a whole number.
    return std::chrono::milliseconds(std::lround(o.timeout * 1000.0));
}

// Ctrl+C, Ctrl+Break and closing the console end `serve` cleanly.
std::mutex g_stopLock;
// Not owned. Set only while a StopOnConsoleControl exists, and read or written only under
// g_stopLock.
MetricsServer* g_serving = nullptr;

BOOL WINAPI OnConsoleControl(DWORD control)
{
    switch (control) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT: {
        // Held across Stop(): the destructor of StopOnConsoleControl needs the same lock, so the
        // server cannot be destroyed while this thread is still calling it.
        std::lock_guard<std::mutex> lock(g_stopLock);
        if (g_serving) g_serving->Stop();
        // TRUE tells Windows the event is handled, so its default handler does not end the process
        // on Ctrl+C and RunServe can return normally.
        return TRUE;
    }
    default:
        // Other events, such as logoff and shutdown, pass on to the next handler.
        return FALSE;
    }
}

// Ties the console handler to one server for a scope. There is a single global pointer, so only
// one of these may exist at a time.
class StopOnConsoleControl {
public:
    explicit StopOnConsoleControl(MetricsServer& server)
    {
        {
            // The pointer is set before the handler is registered, so the first event already
            // finds the server. The inner scope releases the lock before the call to Windows.
            std::lock_guard<std::mutex> lock(g_stopLock);
            g_serving = &server;
        }
        SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    }
    ~StopOnConsoleControl()
    {
        // Unregistering comes first, so no new event starts here. A handler call already under way
        // either finishes Stop() before the lock is taken below, or finds the null pointer and
        // does nothing.
        SetConsoleCtrlHandler(OnConsoleControl, FALSE);
        std::lock_guard<std::mutex> lock(g_stopLock);
        g_serving = nullptr;
    }
    // A copy's destructor would unhook the handler while the original still relied on it.
    StopOnConsoleControl(const StopOnConsoleControl&) = delete;
    StopOnConsoleControl& operator=(const StopOnConsoleControl&) = delete;
};

// Declaration order matters here: locals are destroyed in reverse, so the console hook goes before
// the server, the server before the exporter it refers to, and the exporter before the guard it
// holds a plain pointer to.
int RunServe(const ServeOptions& o)
{
    Target target;
    std::wstring why;
    if (MakeTarget(o.target, PasswordPrompt::Allowed, target, why) != TargetError::None) {
        WriteErr(L"qorvctl serve: " + why + L"\n");
        return ExitStatus::NoPassword;
    }
    // Worded now because the target is moved into the exporter further down and must not be read
    // after that.
    const std::wstring board = target.Remote() ? L"the board of " + target.host : L"this machine's board";
    const ListenAddress listen = ListenOf(o);

    if (o.testFault == TestFault::Start) throw std::runtime_error("the fault asked for at start-up");
    std::unique_ptr<BoardCompanion> guard;
    // A guard is made only when a configuration is named; failing to make one ends the command.
    // Without a configuration the exporter receives a null pointer.
    if (!o.guardConfig.empty() && !(guard = GuardOnBoardThread(o.guardConfig))) return ExitStatus::Usage;
    Exporter exporter(std::move(target), TimeoutOf(o), guard.get());
    if (o.testFault == TestFault::BoardThread) exporter.ThrowInRound(2);
    MetricsServer server(exporter);
    std::string reason;
    std::shared_ptr<WebConfigSource> webConfig;
    if (!o.webConfig.empty()) {
        // A wrong file stops the start: nothing listens unprotected.
        if (!(webConfig = WebConfigSource::Open(o.webConfig, reason))) {
            WriteErr("qorvctl serve: bad web configuration: " + reason + "\n");
            return ExitStatus::ServeFailed;
        }
        server.UseWebConfig(webConfig, [](const std::string& why) { WriteErr("qorvctl serve: " + why + "\n"); });
    }
    // Comes after the web configuration is in place, and before the address is printed, so the
    // printed line means the bind succeeded.
    if (!server.Bind(listen, reason)) {
        WriteErr("qorvctl serve: " + reason + "\n");
        return ExitStatus::ServeFailed;
    }
    std::string unused;
    // Only picks the scheme to print.
    const bool tls = webConfig && webConfig->Current(unused)->Tls();
    WriteOut(ToUtf8(L"qorvctl serve: " + board + L" at ") + (tls ? "https://" : "http://") + listen.Text() +
             "/metrics (Ctrl+C ends)\n");
    StopOnConsoleControl stopOnCtrlC(server);
    const bool listened = server.Run();
    // A dead board thread ends serving: Prometheus then sees the exporter
    // down rather than a board forever answering qorv_up 0.
    const std::string failure = exporter.Failure();
    // Looked at before `listened`, so when both went wrong the board's failure is the one
    // reported.
    if (!failure.empty()) {
        WriteErr("qorvctl serve: stopped: " + failure + "\n");
        return ExitStatus::Internal;
    }
    if (!listened) {
        WriteErr("qorvctl serve: listening on " + listen.Text() + " failed\n");
        return ExitStatus::ServeFailed;
    }
    return ExitStatus::Ok;
}

} // namespace

void AddServeCommands(CLI::App& app, int& status)
{
    // Callbacks run while the command line is parsed, after this function has returned. The
    // caller's status variable must therefore live until parsing is done.
    int* const out = &status;
    {
        // CLI11 keeps references to these fields and writes to them during parsing. The callback's
        // copy of the shared pointer keeps them alive until then.
        auto o = std::make_shared<ServeOptions>();
        CLI::App* serve = app.add_subcommand(
            "serve", "serves the board's readings to Prometheus at http://HOST:PORT/metrics until Ctrl+C; "
                     "read-only, nothing a request sends reaches the board");
        AddExporterOptions(*serve, *o);
        AddTargetOptions(*serve, o->target);
        AddTestFaultOption(*serve, *o);
        serve->add_option("--guard", o->guardConfig, "also run qorvctl guard with this configuration, sharing the board")
            ->type_name("FILE");
        AddTestEventsOption(*serve);
        serve->callback([o, out] { *out = RunServe(*o); });
    }
    {
        CLI::App* service = app.add_subcommand(
            "service", "the exporter as a Windows service that starts with the system (this machine's board)");
        // Plain `service` is refused: exactly one of install, uninstall and run must follow.
        service->require_subcommand(1);

        auto installOptions = std::make_shared<ServeOptions>();
        CLI::App* install = service->add_subcommand("install", "registers the service QorvExporter (automatic start)");
        AddExporterOptions(*install, *installOptions);
        AddTestEventsOption(*install);
        install->add_option("--guard", installOptions->guardConfig,
                            "registers QorvGuard instead: qorvctl guard with this configuration, and with --listen "
                            "the exporter too, in one process")
            ->type_name("FILE");
        install->add_option("--test-env", installOptions->testEnvironment)->group("");
        install->callback([installOptions, out, install] {
            const ServeOptions& o = *installOptions;
            if (!o.guardConfig.empty())
                *out = InstallGuardService(o.guardConfig,
                                           install->count("--listen") ? std::optional<ListenAddress>(ListenOf(o))
                                                                      : std::nullopt,
                                           TimeoutOf(o), o.webConfig, o.testEnvironment);
            else
                *out = InstallService(ListenOf(o), TimeoutOf(o), o.webConfig);
        });

        auto uninstallGuard = std::make_shared<bool>(false);
        CLI::App* uninstall = service->add_subcommand("uninstall", "stops the service and removes it");
        uninstall->add_flag("--guard", *uninstallGuard, "the service QorvGuard");
        uninstall->callback([out, uninstallGuard] { *out = *uninstallGuard ? UninstallGuardService() : UninstallService(); });

        auto runOptions = std::make_shared<ServeOptions>();
        CLI::App* run = service->add_subcommand("run", "the service's own entry; the service control manager starts it");
        AddExporterOptions(*run, *runOptions);
        AddTestFaultOption(*run, *runOptions);
        AddTestEventsOption(*run);
        run->add_option("--guard", runOptions->guardConfig)->type_name("FILE");
        run->add_option("--test-env", runOptions->testEnvironment)->group("");
        run->callback([runOptions, out, run] {
            const ServeOptions& o = *runOptions;
            for (const std::string& variable : o.testEnvironment) {
                // Splits at the first equals sign: A=b=c sets A to b=c. An entry without one is
                // skipped. This happens before the service starts, so its code sees the variables.
                const size_t equals = variable.find('=');
                if (equals != std::string::npos)
                    SetEnvironmentVariableW(FromUtf8(variable.substr(0, equals)).c_str(),
                                            FromUtf8(variable.substr(equals + 1)).c_str());
            }
            if (!o.guardConfig.empty())
                *out = RunGuardService(o.guardConfig,
                                       run->count("--listen") ? std::optional<ListenAddress>(ListenOf(o)) : std::nullopt,
                                       TimeoutOf(o), o.webConfig);
            else
                *out = RunService(ListenOf(o), TimeoutOf(o), o.testFault, o.webConfig);
        });
    }
}

} // namespace qorvctl
