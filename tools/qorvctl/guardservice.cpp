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
#include "text.h"
#include "websettings.h"

namespace qorvctl {

namespace {

constexpr DWORD kStopWaitMs = 30000;

std::wstring Program()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return L"";
        if (n < path.size()) return std::wstring(path.data(), n);
        path.resize(path.size() * 2);
    }
}

int Refuse(const std::wstring& what, DWORD error)
{
    WriteErr(L"qorvctl service: " + what + L" (error " + std::to_wstring(error) + L")" +
             (error == ERROR_ACCESS_DENIED ? L"; run it as an administrator" : L"") + L"\n");
    return ExitStatus::ServeFailed;
}

// ---- The running service -------------------------------------------------------

struct RunningGuard {
    std::string config;
    std::optional<ListenAddress> listen;
    std::chrono::milliseconds timeout{};
    std::string webConfig;             // the exporter's, with listen
    SERVICE_STATUS_HANDLE handle = nullptr;
    std::mutex lock;
    HANDLE stop = nullptr;             // the guard alone waits on it
    MetricsServer* server = nullptr;   // the guard with the exporter
    bool stopAsked = false;
    DWORD checkPoint = 0;
    int exitStatus = ExitStatus::Ok;
};

RunningGuard g_guard;

void ReportStatus(DWORD state, DWORD waitHintMs = 0, int failure = ExitStatus::Ok)
{
    SERVICE_STATUS status = {};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    if (failure != ExitStatus::Ok) {
        status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
        status.dwServiceSpecificExitCode = static_cast<DWORD>(failure);
    }
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
    status.dwCheckPoint = pending ? ++g_guard.checkPoint : 0;
    status.dwWaitHint = waitHintMs;
    SetServiceStatus(g_guard.handle, &status);
}

// The guard's stop disarms, restores and releases, trying a lost board
// again for a while: the manager is told to wait for that.
constexpr DWORD kStopHintMs = 20000;

DWORD WINAPI ControlHandler(DWORD control, DWORD, void*, void*)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN: {
        std::lock_guard<std::mutex> hold(g_guard.lock);
        g_guard.stopAsked = true;
        ReportStatus(SERVICE_STOP_PENDING, kStopHintMs);
        if (g_guard.stop) SetEvent(g_guard.stop);
        if (g_guard.server) g_guard.server->Stop();
        return NO_ERROR;
    }
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

int Guard(std::string& why)
{
    const std::optional<guard::Config> config = LoadGuardConfig(g_guard.config, "qorvctl service run");
    if (!config) {
        why = "the configuration " + g_guard.config + " is refused";
        return ExitStatus::Usage;
    }
    if (!g_guard.listen) {
        qorv::unique_handle stop(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        guard::Reporters reporters;
        reporters.Add(guard::LogFileReporter(guard::EventLogPath(FromUtf8(config->historyPath))));
        reporters.Add(guard::ApplicationLogReporter());
        GuardStatus status;
        {
            std::lock_guard<std::mutex> hold(g_guard.lock);
            g_guard.stop = stop.get();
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
    Exporter exporter(Target{}, g_guard.timeout, companion.get());
    MetricsServer server(exporter);
    if (!g_guard.webConfig.empty()) {
        // A wrong file stops the start: nothing listens unprotected.
        std::shared_ptr<WebConfigSource> webConfig = WebConfigSource::Open(g_guard.webConfig, why);
        if (!webConfig) {
            why = "bad web configuration: " + why;
            return ExitStatus::ServeFailed;
        }
        server.UseWebConfig(std::move(webConfig), [](const std::string& problem) {
            try {
                WriteErr("qorvctl service run: " + problem + "\n");
            } catch (...) {
            }
        });
    }
    if (!server.Bind(*g_guard.listen, why)) return ExitStatus::ServeFailed;
    bool listened = false;
    {
        {
            std::lock_guard<std::mutex> hold(g_guard.lock);
            g_guard.server = &server;
            if (g_guard.stopAsked) server.Stop();
            else ReportStatus(SERVICE_RUNNING);
        }
        listened = server.Run();
        std::lock_guard<std::mutex> hold(g_guard.lock);
        g_guard.server = nullptr;
    }
    ReportStatus(SERVICE_STOP_PENDING, kStopHintMs);
    why = exporter.Failure();
    if (!why.empty()) return ExitStatus::Internal;
    if (!listened) {
        why = "listening on " + g_guard.listen->Text() + " failed";
        return ExitStatus::ServeFailed;
    }
    return ExitStatus::Ok;
}

void WINAPI GuardServiceMain(DWORD, wchar_t**)
{
    g_guard.handle = RegisterServiceCtrlHandlerExW(kGuardServiceName, ControlHandler, nullptr);
    if (!g_guard.handle) {
        g_guard.exitStatus = ExitStatus::ServeFailed;
        return;
    }
    ReportStatus(SERVICE_START_PENDING, 10000);
    int failure = ExitStatus::Internal;
    std::string why;
    try {
        failure = Guard(why);
    } catch (const std::exception& e) {
        why = std::string("unexpected failure: ") + e.what();
    } catch (...) {
        why = "unexpected failure: an exception of unknown type";
    }
    g_guard.exitStatus = failure;
    if (failure != ExitStatus::Ok) {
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
    std::wstring line = L"\"" + program + L"\" service run --guard \"" + config + L"\"";
    if (listen) {
        char seconds[32];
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
        if (!WebConfigSource::Open(ToUtf8(webConfig), why)) {
            WriteErr("qorvctl service install: bad web configuration: " + why + "\n");
            return ExitStatus::ServeFailed;
        }
    }
    // The service starts in the system folder: it is given the file's full path.
    wchar_t full[MAX_PATH * 2] = {};
    if (!GetFullPathNameW(FromUtf8(config).c_str(), MAX_PATH * 2, full, nullptr))
        return Refuse(L"cannot find " + FromUtf8(config), GetLastError());
    const std::optional<guard::Config> checked = LoadGuardConfig(ToUtf8(full), "qorvctl service install");
    if (!checked) return ExitStatus::Usage;
    // The plan too, against this board's watchdog (or the default maximum
    // when it does not answer now), as --check judges it.
    {
        Session session(Target{});
        std::optional<int32_t> maximum;
        if (session.Open() == QORVSDK_OK && ReadWdtMaximum(maximum) != QORVSDK_OK) maximum.reset();
        const std::vector<std::string> refusals = guard::PlanRefusals(*checked, maximum.value_or(wdt::kDefaultMaximum));
        for (const std::string& r : refusals) WriteErr("qorvctl service install: refused: " + r + "\n");
        if (!refusals.empty()) return ExitStatus::Usage;
    }

    qorv::unique_schandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    if (!manager) return Refuse(L"cannot open the service control manager", GetLastError());
    const std::wstring program = Program();
    std::wstring commandLine = GuardServiceCommandLine(program, full, listen, timeout, webConfig);
    const std::wstring eventRecord = EventRecordFile();
    if (!eventRecord.empty()) commandLine += L" --test-events \"" + eventRecord + L"\"";
    for (const std::string& variable : testEnvironment) commandLine += L" --test-env \"" + FromUtf8(variable) + L"\"";
    qorv::unique_schandle service(CreateServiceW(manager.get(), kGuardServiceName, kGuardServiceDisplayName,
                                                 SERVICE_CHANGE_CONFIG | DELETE, SERVICE_WIN32_OWN_PROCESS,
                                                 SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, commandLine.c_str(), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr));
    if (!service) {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_EXISTS) {
            WriteErr(L"qorvctl service: the service QorvGuard is installed already; to change it: "
                     L"qorvctl service uninstall --guard, then install again\n");
            return ExitStatus::ServeFailed;
        }
        return Refuse(L"cannot install the service", error);
    }
    std::wstring description = L"Arms the board's watchdog and reloads it while the guard's checks pass; fail-safe "
                               L"fans and alarm outputs (qorvctl guard --config " + std::wstring(full) + L").";
    SERVICE_DESCRIPTIONW text = {description.data()};
    ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &text);
    if (const DWORD error = InstallEventSource(program)) {
        DeleteService(service.get());
        return Refuse(L"cannot register the event source qorvctl", error);
    }
    WriteOut(ToUtf8(L"installed service QorvGuard (starts with the system): " + commandLine +
                    L"\nstart it now with: sc start QorvGuard\n"));
    return ExitStatus::Ok;
}

int UninstallGuardService()
{
    if (const int refused = RequireAdministratorRights(L"service uninstall")) return refused;
    qorv::unique_schandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return Refuse(L"cannot open the service control manager", GetLastError());
    qorv::unique_schandle service(
        OpenServiceW(manager.get(), kGuardServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!service) {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_DOES_NOT_EXIST) {
            WriteErr("qorvctl service: the service QorvGuard is not installed\n");
            return ExitStatus::ServeFailed;
        }
        return Refuse(L"cannot open the service", error);
    }
    SERVICE_STATUS status = {};
    if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
        const ULONGLONG until = GetTickCount64() + kStopWaitMs;
        while (status.dwCurrentState != SERVICE_STOPPED && GetTickCount64() < until) {
            Sleep(100);
            if (!QueryServiceStatus(service.get(), &status)) break;
        }
        if (status.dwCurrentState != SERVICE_STOPPED)
            WriteErr("qorvctl service: the service did not stop in time; it is removed once it stops\n");
    }
    if (!DeleteService(service.get())) return Refuse(L"cannot remove the service", GetLastError());
    service.reset();
    if (const DWORD error = UninstallEventSourceUnlessUsed(manager.get()))
        WriteErr("qorvctl service: the event source qorvctl stays registered (error " + std::to_string(error) + ")\n");
    WriteOut("uninstalled service QorvGuard\n");
    return ExitStatus::Ok;
}

int RunGuardService(const std::string& config, const std::optional<ListenAddress>& listen,
                    std::chrono::milliseconds timeout, const std::string& webConfig)
{
    g_guard.config = config;
    g_guard.webConfig = webConfig;
    g_guard.listen = listen;
    g_guard.timeout = timeout;
    wchar_t name[64];
    wcscpy_s(name, kGuardServiceName);
    const SERVICE_TABLE_ENTRYW table[] = {{name, GuardServiceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherW(table)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
            WriteErr("qorvctl service run: only the service control manager starts this; "
                     "to guard from a console, use: qorvctl guard --config FILE\n");
            return ExitStatus::ServeFailed;
        }
        return Refuse(L"cannot reach the service control manager", error);
    }
    return g_guard.exitStatus;
}

} // namespace qorvctl
