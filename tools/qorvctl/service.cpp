#include "service.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include <qorv/unique_handle.h>

#include "eventlog.h"
#include "exitstatus.h"
#include "exporter.h"
#include "output.h"
#include "servicehost.h"
#include "text.h"
#include "websettings.h"

namespace qorvctl {

namespace {

const HostedService kExporterService = {kServiceName, kServiceDisplayName, L"qorvctl service uninstall",
                                        ErrorText::Message};

int Refused(const wchar_t* what, DWORD error) { return qorvctl::Refused(kExporterService, what, error); }

// Whole milliseconds survive the three decimals: 2500 ms becomes 2.500.
std::wstring SecondsText(std::chrono::milliseconds timeout)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", std::chrono::duration<double>(timeout).count());
    return FromUtf8(text);
}

// ---- The running service -------------------------------------------------------

// What the service's threads share: the manager's status handle and the
// server the stop control ends.
struct RunningService {
    ListenAddress listen;
    std::chrono::milliseconds timeout{};
    TestFault testFault = TestFault::None;
    std::string webConfig;
    ServiceStatus status;
    std::mutex lock;
    MetricsServer* server = nullptr;  // while it serves
    bool stopAsked = false;
    int exitStatus = ExitStatus::Ok;
};

// Global because the dispatcher and the control handler are given no context pointer of their own.
RunningService g_service;

// A service has no terminal: what it says on stderr reaches only whoever
// started it by hand, so it also keeps a log where an operator who finds it
// stopped reads why. Nothing here may fail the service.
std::wstring ServiceLogPath()
{
    wchar_t* folder = nullptr;
    std::wstring path;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder)) && folder)
        path = std::wstring(folder) + L"\\Qorv";
    // The shell's buffer is the caller's to free even when the call failed; a null pointer is
    // allowed.
    CoTaskMemFree(folder);
    if (path.empty()) return path;
    CreateDirectoryW(path.c_str(), nullptr);  // there already, or made now
    return path + L"\\" + kServiceName + L".log";
}

void Say(const std::string& line, bool onStderr) noexcept
{
    try {
        if (onStderr) WriteErr("qorvctl service run: " + line + "\n");
        const std::wstring path = ServiceLogPath();
        if (path.empty()) return;
        // Append access puts each line at the end of the file, which is created on first use. It
        // is opened and closed for each line, and the sharing flags let others read or write it
        // meanwhile.
        qorv::unique_file log(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!log) return;
        const std::string text = StampNow() + " " + line + "\r\n";
        DWORD written = 0;
        WriteFile(log.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    } catch (...) {
        // Out of memory: the service's status still tells the manager.
    }
}
void Log(const std::string& line) noexcept { Say(line, false); }
void LogAndTell(const std::string& line) noexcept { Say(line, true); }

void ReportStatus(DWORD state, DWORD waitHintMs = 0, int failure = ExitStatus::Ok)
{
    g_service.status.Report(state, waitHintMs, failure);
}

// The board call in progress may use up the whole timeout, so the hint adds 5 seconds to it: a
// timeout of 10000 ms gives 15000.
DWORD StopWaitHint() { return static_cast<DWORD>(g_service.timeout.count()) + 5000; }

DWORD WINAPI ControlHandler(DWORD control, DWORD, void*, void*)
{
    return HandleControl(control, [] {
        std::lock_guard<std::mutex> lock(g_service.lock);
        g_service.stopAsked = true;
        // A scrape in progress and the board's call in progress end first.
        ReportStatus(SERVICE_STOP_PENDING, StopWaitHint());
        if (g_service.server) g_service.server->Stop();
    });
}

// The server the stop control ends, for as long as it exists: on every way
// out, an exception's included.
class StopControlReaches {
public:
    // Publishing the server, testing the flag and reporting SERVICE_RUNNING happen under one lock.
    // A stop therefore comes either before, and is seen in the flag, or after, and finds the
    // pointer; SERVICE_RUNNING can never overwrite its SERVICE_STOP_PENDING.
    explicit StopControlReaches(MetricsServer& server)
    {
        std::lock_guard<std::mutex> lock(g_service.lock);
        g_service.server = &server;
        if (g_service.stopAsked) server.Stop();
        else ReportStatus(SERVICE_RUNNING);
    }
    ~StopControlReaches()
    {
        std::lock_guard<std::mutex> lock(g_service.lock);
        g_service.server = nullptr;
    }
    StopControlReaches(const StopControlReaches&) = delete;
    StopControlReaches& operator=(const StopControlReaches&) = delete;
};

// Serves until the stop control, or until serving fails. Answers the exit
// status and, when it is not 0, why.
int Serve(std::string& why)
{
    if (g_service.testFault == TestFault::Start) throw std::runtime_error("the fault asked for at start-up");
    Exporter exporter(Target{}, g_service.timeout);
    if (g_service.testFault == TestFault::BoardThread) exporter.ThrowInRound(2);
    MetricsServer server(exporter);
    if (!g_service.webConfig.empty() &&
        !UseServiceWebConfig(server, g_service.webConfig, [](const std::string& problem) { LogAndTell(problem); }, why))
        return ExitStatus::ServeFailed;
    if (!server.Bind(g_service.listen, why)) return ExitStatus::ServeFailed;
    const std::string url = "http://" + g_service.listen.Text() + "/metrics";
    Log("started: serving this machine's board at " + url);
    ReportServiceEvent(EventType::Information, QORV_EVENT_EXPORTER_STARTED, {FromUtf8(url)});
    bool listened = false;
    {
        StopControlReaches stoppable(server);
        listened = server.Run();
    }
    // The exporter's board thread ends as this returns, after the call in
    // progress.
    ReportStatus(SERVICE_STOP_PENDING, StopWaitHint());
    return ServingEnded(exporter, listened, g_service.listen, why);
}

void LogStop(int failure, const char* why) noexcept
{
    try {
        if (failure == ExitStatus::Ok) {
            Log("stopped");
            ReportServiceEvent(EventType::Information, QORV_EVENT_EXPORTER_STOPPED, {});
            return;
        }
        LogAndTell("stopped with service-specific exit code " + std::to_string(failure) + ": " + std::string(why));
        const DWORD event =
            failure == ExitStatus::ServeFailed ? QORV_EVENT_EXPORTER_CANNOT_LISTEN : QORV_EVENT_EXPORTER_FAILED;
        ReportServiceEvent(EventType::Error, event, {FromUtf8(why), std::to_wstring(failure)});
    } catch (...) {
    }
}

// The service's thread, run by the service control manager's dispatcher.
// Nothing leaves it: whatever ends the service, the manager learns that it
// stopped, and with what exit code.
void WINAPI ServiceMain(DWORD, wchar_t**)
{
    if (!g_service.status.Register(kServiceName, ControlHandler)) {
        // Without the handle no status reaches the manager.
        g_service.exitStatus = ExitStatus::ServeFailed;
        LogStop(ExitStatus::ServeFailed, "cannot register with the service control manager");
        return;
    }
    std::string why;
    const int failure = ServeReporting(g_service.status, Serve, why);
    g_service.exitStatus = failure;
    LogStop(failure, why.c_str());
    ReportStatus(SERVICE_STOPPED, 0, failure);
}

} // namespace

std::wstring ServiceCommandLine(const std::wstring& program, const ListenAddress& listen,
                                std::chrono::milliseconds timeout, const std::wstring& webConfig)
{
    std::wstring line = L"\"" + program + L"\" service run --listen " + FromUtf8(listen.Text()) + L" --timeout " +
                        SecondsText(timeout);
    if (!webConfig.empty()) line += L" --web.config.file \"" + webConfig + L"\"";
    return line;
}

bool HasAdministratorRights() noexcept
{
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size)) return false;
    BOOL member = FALSE;
    // The thread's token, or the process's when it impersonates no one.
    return CheckTokenMembership(nullptr, administrators, &member) && member;
}

int RequireAdministratorRights(const std::wstring& command)
{
    if (HasAdministratorRights()) return ExitStatus::Ok;
    WriteErr(L"qorvctl " + command +
             L": administrator rights are needed; run it from a command prompt opened with \"Run as administrator\"\n");
    return ExitStatus::ServeFailed;
}

int InstallService(const ListenAddress& listen, std::chrono::milliseconds timeout, const std::string& webConfigFile)
{
    if (const int refused = RequireAdministratorRights(L"service install")) return refused;
    // The service starts in another folder, so the file is named in full,
    // and checked now rather than at the service's first start.
    std::wstring webConfig;
    bool tls = false;
    if (!webConfigFile.empty()) {
        const std::wstring given = FromUtf8(webConfigFile);
        std::vector<wchar_t> full(MAX_PATH * 4);
        const DWORD n = GetFullPathNameW(given.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        webConfig = n && n < full.size() ? std::wstring(full.data(), n) : given;
        std::string why;
        const std::shared_ptr<WebConfigSource> source = WebConfigSource::Open(ToUtf8(webConfig), why);
        if (!source) {
            WriteErr("qorvctl service: bad web configuration: " + why + "\n");
            return ExitStatus::ServeFailed;
        }
        tls = source->Current(why)->Tls() != nullptr;
    }

    qorv::unique_schandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    if (!manager) return Refused(L"cannot open the service control manager", GetLastError());

    const std::wstring program = ProgramPath();
    if (program.empty()) return Refused(L"cannot find this program's path", GetLastError());
    std::wstring commandLine = ServiceCommandLine(program, listen, timeout, webConfig);
    const std::wstring eventRecord = EventRecordFile();
    if (!eventRecord.empty()) commandLine += L" --test-events \"" + eventRecord + L"\"";
    const std::wstring description = L"Serves this machine's board readings to Prometheus at " +
                                     std::wstring(tls ? L"https://" : L"http://") + FromUtf8(listen.Text()) +
                                     L"/metrics (qorvctl serve).";
    if (const int failed = CreateHostedService(manager.get(), kExporterService, program, commandLine, description))
        return failed;

    WriteOut(ToUtf8(L"installed service " + std::wstring(kServiceName) + L" (starts with the system): " + commandLine +
                    L"\nits starts, stops and failures go to the Application event log, source " + kEventSource +
                    L"\nstart it now with: sc start " + kServiceName + L"\n"));
    return ExitStatus::Ok;
}

int UninstallService() { return RemoveHostedService(kExporterService); }

int RunService(const ListenAddress& listen, std::chrono::milliseconds timeout, TestFault testFault,
               const std::string& webConfig)
{
    g_service.webConfig = webConfig;
    g_service.listen = listen;
    g_service.timeout = timeout;
    g_service.testFault = testFault;
    return DispatchService(kExporterService, ServiceMain, "to serve from a console, use: qorvctl serve",
                           g_service.exitStatus);
}

} // namespace qorvctl
