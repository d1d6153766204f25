/*
 * Installs, removes and runs the guard as a Windows service. Installation checks the web
 * configuration, the guard's configuration and its plan before it asks the service control manager
 * for anything, and registers a command line that leads back to RunGuardService. That entry fills
 * g_guard and passes GuardServiceMain to the dispatcher; Guard then runs either the guard alone or
 * the exporter with the guard as its companion. Stop requests come in through ControlHandler,
 * which reaches the running part through g_guard under its lock.
 */
#include "guardservice.h"

#include <windows.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include <qorv/unique_handle.h>

#include "eventlog.h"
#include "exitstatus.h"
#include "exporter.h"
#include "guard.h"
#include "output.h"
#include "rules/wdt.h"
#include "service.h"
#include "servicehost.h"
#include "text.h"
#include "websettings.h"

namespace qorvctl {

namespace {

const HostedService kGuardService = {kGuardServiceName, kGuardServiceDisplayName,
                                     L"qorvctl service uninstall --guard", ErrorText::Number};

int Refuse(const std::wstring& what, DWORD error) { return Refused(kGuardService, what, error); }

// ---- The running service -------------------------------------------------------

struct RunningGuard {
    std::string config;
    std::optional<ListenAddress> listen;
    std::chrono::milliseconds timeout{};
    std::string webConfig;             // the exporter's, with listen
    ServiceStatus status;
    // Guards stop, server and stopAsked, and orders the RUNNING report against a stop's
    // STOP_PENDING.
    std::mutex lock;
    // Borrowed from Guard, which clears it under the lock once RunGuard returns, before the handle
    // closes.
    HANDLE stop = nullptr;             // the guard alone waits on it
    MetricsServer* server = nullptr;   // the guard with the exporter
    // Remembers a stop that comes before stop or server is set; Guard tests it when it sets
    // either.
    bool stopAsked = false;
    int exitStatus = ExitStatus::Ok;
};

RunningGuard g_guard;

void ReportStatus(DWORD state, DWORD waitHintMs = 0, int failure = ExitStatus::Ok)
{
    g_guard.status.Report(state, waitHintMs, failure);
}

// The guard's stop disarms, restores and releases, trying a lost board
// again for a while: the manager is told to wait for that.
constexpr DWORD kStopHintMs = 20000;

// May run while Guard is still starting: with neither pointer set, the flag alone carries the
// request.
DWORD WINAPI ControlHandler(DWORD control, DWORD, void*, void*)
{
    return HandleControl(control, [] {
        std::lock_guard<std::mutex> hold(g_guard.lock);
        g_guard.stopAsked = true;
        // Reported under the same lock as the flag, so Guard cannot report RUNNING after it, and
        // before the signal, so the wait hint precedes the winding down.
        ReportStatus(SERVICE_STOP_PENDING, kStopHintMs);
        if (g_guard.stop) SetEvent(g_guard.stop);
        if (g_guard.server) g_guard.server->Stop();
    });
}

int Guard(std::string& why)
{
    // With the exporter this load serves only as an early check: GuardOnBoardThread is given the
    // path, not this result.
    const std::optional<guard::Config> config = LoadGuardConfig(g_guard.config, "qorvctl service run");
    if (!config) {
        why = "the configuration " + g_guard.config + " is refused";
        return ExitStatus::Usage;
    }
    if (!g_guard.listen) {
        // Manual reset: once signalled the event stays so, and a stop set before RunGuard first
        // waits is not lost.
        qorv::unique_handle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        guard::Reporters reporters;
        reporters.Add(guard::LogFileReporter(guard::EventLogPath(FromUtf8(config->historyPath))));
        reporters.Add(guard::ApplicationLogReporter());
        GuardStatus status;
        {
            std::lock_guard<std::mutex> hold(g_guard.lock);
            g_guard.stop = stop.get();
            // A stop that came during start-up signals the new event at once, and RUNNING is then
            // never reported.
            if (g_guard.stopAsked) SetEvent(stop.get());
            else ReportStatus(SERVICE_RUNNING);
        }
        const int result = guard::RunGuard(*config, reporters, stop.get(), status);
        std::lock_guard<std::mutex> hold(g_guard.lock);
        g_guard.stop = nullptr;
        if (result != ExitStatus::Ok) why = "the guard ended with status " + std::to_string(result) + " (see its event log)";
        return result;
    }
    // With the exporter: the guard on its board thread.
    std::unique_ptr<BoardCompanion> companion = GuardOnBoardThread(g_guard.config);
    if (!companion) {
        why = "the configuration " + g_guard.config + " is refused";
        return ExitStatus::Usage;
    }
    // The order of these locals matters: the server goes first and detaches its failure callback
    // from the exporter, then the exporter goes, and last the companion it points to.
    Exporter exporter(Target{}, g_guard.timeout, companion.get());
    MetricsServer server(exporter);
    // A message that cannot be written must not end the serving, so exceptions stop here.
    const auto say = [](const std::string& problem) {
        try {
            WriteErr("qorvctl service run: " + problem + "\n");
        } catch (...) {
        }
    };
    // The web configuration and the port are both settled before RUNNING is reported, so neither
    // failure can follow that report.
    if (!g_guard.webConfig.empty() && !UseServiceWebConfig(server, g_guard.webConfig, say, why))
        return ExitStatus::ServeFailed;
    if (!server.Bind(*g_guard.listen, why)) return ExitStatus::ServeFailed;
    bool listened = false;
    {
        {
            std::lock_guard<std::mutex> hold(g_guard.lock);
            g_guard.server = &server;
            // Stop works before Run too: it sets the flag that Run's loop tests first, so Run
            // comes back without accepting a client.
            if (g_guard.stopAsked) server.Stop();
            else ReportStatus(SERVICE_RUNNING);
        }
        listened = server.Run();
        std::lock_guard<std::mutex> hold(g_guard.lock);
        g_guard.server = nullptr;
    }
    // Serving can also end without a stop request, for example when the board thread fails, so the
    // pending state is reported here as well.
    ReportStatus(SERVICE_STOP_PENDING, kStopHintMs);
    return ServingEnded(exporter, listened, *g_guard.listen, why);
}

void WINAPI GuardServiceMain(DWORD, wchar_t**)
{
    // Without a registered handler there is no status handle to report through; only the exit
    // status can tell of the failure.
    if (!g_guard.status.Register(kGuardServiceName, ControlHandler)) {
        g_guard.exitStatus = ExitStatus::ServeFailed;
        return;
    }
    std::string why;
    const int failure = ServeReporting(g_guard.status, Guard, why);
    // Stored before STOPPED is reported, because the dispatcher may return on the main thread as
    // soon as the service has stopped.
    g_guard.exitStatus = failure;
    if (failure != ExitStatus::Ok) {
        // A failed write must not keep STOPPED below from being reported.
        try {
            WriteErr("qorvctl service run: " + why + "\n");
        } catch (...) {
        }
    }
    ReportStatus(SERVICE_STOPPED, 0, failure);
}

} // namespace

std::wstring GuardServiceCommandLine(const std::wstring& program, const std::wstring& config,
                                     const std::optional<ListenAddress>& listen, std::chrono::milliseconds timeout,
                                     const std::wstring& webConfig)
{
    // The quotes keep a path with spaces a single argument.
    std::wstring line = L"\"" + program + L"\" service run --guard \"" + config + L"\"";
    if (listen) {
        char seconds[32];
        // Milliseconds survive the change to seconds: 2500 ms becomes "2.500".
        std::snprintf(seconds, sizeof seconds, "%.3f", std::chrono::duration<double>(timeout).count());
        line += L" --listen " + FromUtf8(listen->Text()) + L" --timeout " + FromUtf8(seconds);
        if (!webConfig.empty()) line += L" --web.config.file \"" + webConfig + L"\"";
    }
    return line;
}

int InstallGuardService(const std::string& config, const std::optional<ListenAddress>& listen,
                        std::chrono::milliseconds timeout, const std::string& webConfigFile,
                        const std::vector<std::string>& testEnvironment)
{
    if (const int refused = RequireAdministratorRights(L"service install")) return refused;
    // The web configuration protects the exporter, which runs only with --listen.
    std::wstring webConfig;
    if (!webConfigFile.empty()) {
        if (!listen) {
            WriteErr("qorvctl service install: --web.config.file protects the exporter; with --guard it needs --listen\n");
            return ExitStatus::Usage;
        }
        wchar_t fullWeb[MAX_PATH * 2] = {};
        if (!GetFullPathNameW(FromUtf8(webConfigFile).c_str(), MAX_PATH * 2, fullWeb, nullptr))
            return Refuse(L"cannot find " + FromUtf8(webConfigFile), GetLastError());
        webConfig = fullWeb;
        std::string why;
        // Opened only to be checked; the result is dropped, and the command line carries the path
        // alone.
        if (!WebConfigSource::Open(ToUtf8(webConfig), why)) {
            WriteErr("qorvctl service install: bad web configuration: " + why + "\n");
            return ExitStatus::ServeFailed;
        }
    }
    // The service starts in the system folder: it is given the file's full path.
    wchar_t full[MAX_PATH * 2] = {};
    if (!GetFullPathNameW(FromUtf8(config).c_str(), MAX_PATH * 2, full, nullptr))
        return Refuse(L"cannot find " + FromUtf8(config), GetLastError());
    // Checked by its full path, so that the file judged here is the one the service will load.
    const std::optional<guard::Config> checked = LoadGuardConfig(ToUtf8(full), "qorvctl service install");
    if (!checked) return ExitStatus::Usage;
    // The plan too, against this board's watchdog (or the default maximum
    // when it does not answer now), as --check judges it.
    {
        // The block ends this session before the service is created.
        Session session(Target{});
        std::optional<int32_t> maximum;
        if (session.Open() == QORVSDK_OK && ReadWdtMaximum(maximum) != QORVSDK_OK) maximum.reset();
        const std::vector<std::string> refusals = guard::PlanRefusals(*checked, maximum.value_or(wdt::kDefaultMaximum));
        // Every refusal is written before returning, so one attempt shows the operator all of
        // them.
        for (const std::string& r : refusals) WriteErr("qorvctl service install: refused: " + r + "\n");
        if (!refusals.empty()) return ExitStatus::Usage;
    }

    qorv::unique_schandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    if (!manager) return Refuse(L"cannot open the service control manager", GetLastError());
    const std::wstring program = ProgramPath();
    std::wstring commandLine = GuardServiceCommandLine(program, full, listen, timeout, webConfig);
    const std::wstring eventRecord = EventRecordFile();
    if (!eventRecord.empty()) commandLine += L" --test-events \"" + eventRecord + L"\"";
    for (const std::string& variable : testEnvironment) commandLine += L" --test-env \"" + FromUtf8(variable) + L"\"";
    const std::wstring description = L"Arms the board's watchdog and reloads it while the guard's checks pass; "
                                     L"fail-safe fans and alarm outputs (qorvctl guard --config " +
                                     std::wstring(full) + L").";
    if (const int failed = CreateHostedService(manager.get(), kGuardService, program, commandLine, description))
        return failed;
    WriteOut(ToUtf8(L"installed service QorvGuard (starts with the system): " + commandLine +
                    L"\nstart it now with: sc start QorvGuard\n"));
    return ExitStatus::Ok;
}

int UninstallGuardService() { return RemoveHostedService(kGuardService); }

int RunGuardService(const std::string& config, const std::optional<ListenAddress>& listen,
                    std::chrono::milliseconds timeout, const std::string& webConfig)
{
    // These are set before dispatching because the service's own thread reads them without the
    // lock.
    g_guard.config = config;
    g_guard.webConfig = webConfig;
    g_guard.listen = listen;
    g_guard.timeout = timeout;
    return DispatchService(kGuardService, GuardServiceMain,
                           "to guard from a console, use: qorvctl guard --config FILE", g_guard.exitStatus);
}

} // namespace qorvctl
