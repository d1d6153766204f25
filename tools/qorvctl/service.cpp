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
#include "text.h"

namespace qorvctl {

namespace {

// How long uninstall waits for a running service to stop.
constexpr DWORD kStopWaitMs = 30000;

std::wstring SystemMessage(DWORD error)
{
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n && text ? std::wstring(text, n) : L"";
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message + L" (error " + std::to_wstring(error) + L")";
}

int Refused(const wchar_t* what, DWORD error)
{
    std::wstring hint;
    if (error == ERROR_ACCESS_DENIED) hint = L"; run it as an administrator";
    WriteErr(L"qorvctl service: " + std::wstring(what) + L": " + SystemMessage(error) + hint + L"\n");
    return ExitStatus::ServeFailed;
}

std::wstring ProgramPath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return L"";
        if (n < path.size()) return std::wstring(path.data(), n);
        path.resize(path.size() * 2);
    }
}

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
    SERVICE_STATUS_HANDLE handle = nullptr;
    std::mutex lock;
    MetricsServer* server = nullptr;  // while it serves
    bool stopAsked = false;
    DWORD checkPoint = 0;
    int exitStatus = ExitStatus::Ok;
};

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
    SERVICE_STATUS status = {};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    if (failure != ExitStatus::Ok) {
        status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
        status.dwServiceSpecificExitCode = static_cast<DWORD>(failure);
    }
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
    status.dwCheckPoint = pending ? ++g_service.checkPoint : 0;
    status.dwWaitHint = waitHintMs;
    SetServiceStatus(g_service.handle, &status);
}

DWORD StopWaitHint() { return static_cast<DWORD>(g_service.timeout.count()) + 5000; }

DWORD WINAPI ControlHandler(DWORD control, DWORD, void*, void*)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN: {
        std::lock_guard<std::mutex> lock(g_service.lock);
        g_service.stopAsked = true;
        // A scrape in progress and the board's call in progress end first.
        ReportStatus(SERVICE_STOP_PENDING, StopWaitHint());
        if (g_service.server) g_service.server->Stop();
        return NO_ERROR;
    }
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// The server the stop control ends, for as long as it exists: on every way
// out, an exception's included.
class StopControlReaches {
public:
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
    why = exporter.Failure();
    if (!why.empty()) return ExitStatus::Internal;
    if (!listened) {
        why = "listening on " + g_service.listen.Text() + " failed";
        return ExitStatus::ServeFailed;
    }
    return ExitStatus::Ok;
}

void Unexpected(std::string& why, const char* what) noexcept
{
    try {
        why = std::string("unexpected failure: ") + what;
    } catch (...) {
    }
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
    g_service.handle = RegisterServiceCtrlHandlerExW(kServiceName, ControlHandler, nullptr);
    if (!g_service.handle) {
        // Without the handle no status reaches the manager.
        g_service.exitStatus = ExitStatus::ServeFailed;
        LogStop(ExitStatus::ServeFailed, "cannot register with the service control manager");
        return;
    }
    ReportStatus(SERVICE_START_PENDING, 10000);
    int failure = ExitStatus::Internal;
    std::string why;
    try {
        failure = Serve(why);
    } catch (const std::exception& e) {
        failure = ExitStatus::Internal;
        Unexpected(why, e.what());
    } catch (...) {
        failure = ExitStatus::Internal;
        Unexpected(why, "an exception of unknown type");
    }
    g_service.exitStatus = failure;
    LogStop(failure, why.c_str());
    ReportStatus(SERVICE_STOPPED, 0, failure);
}

} // namespace

std::wstring ServiceCommandLine(const std::wstring& program, const ListenAddress& listen,
                                std::chrono::milliseconds timeout)
{
    return L"\"" + program + L"\" service run --listen " + FromUtf8(listen.Text()) + L" --timeout " +
           SecondsText(timeout);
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

int InstallService(const ListenAddress& listen, std::chrono::milliseconds timeout)
{
    if (const int refused = RequireAdministratorRights(L"service install")) return refused;
    qorv::unique_schandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    if (!manager) return Refused(L"cannot open the service control manager", GetLastError());

    const std::wstring program = ProgramPath();
    if (program.empty()) return Refused(L"cannot find this program's path", GetLastError());
    std::wstring commandLine = ServiceCommandLine(program, listen, timeout);
    const std::wstring eventRecord = EventRecordFile();
    if (!eventRecord.empty()) commandLine += L" --test-events \"" + eventRecord + L"\"";
    qorv::unique_schandle service(CreateServiceW(manager.get(), kServiceName, kServiceDisplayName,
                                                 SERVICE_CHANGE_CONFIG | DELETE, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                                 SERVICE_ERROR_NORMAL, commandLine.c_str(), nullptr, nullptr, nullptr,
                                                 nullptr, nullptr));
    if (!service) {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_EXISTS) {
            WriteErr(L"qorvctl service: the service " + std::wstring(kServiceName) +
                     L" is installed already; to change it: qorvctl service uninstall, then install again\n");
            return ExitStatus::ServeFailed;
        }
        return Refused(L"cannot install the service", error);
    }
    std::wstring description = L"Serves this machine's board readings to Prometheus at http://" +
                               FromUtf8(listen.Text()) + L"/metrics (qorvctl serve).";
    SERVICE_DESCRIPTIONW text = {description.data()};
    ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &text);
    // A service whose events would have no texts is not installed.
    if (const DWORD error = InstallEventSource(program)) {
        DeleteService(service.get());
        return Refused(L"cannot register the event source qorvctl", error);
    }

    WriteOut(ToUtf8(L"installed service " + std::wstring(kServiceName) + L" (starts with the system): " + commandLine +
                    L"\nstart it now with: sc start " + kServiceName + L"\n"));
    return ExitStatus::Ok;
}

int UninstallService()
{
    if (const int refused = RequireAdministratorRights(L"service uninstall")) return refused;
    qorv::unique_schandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return Refused(L"cannot open the service control manager", GetLastError());
    qorv::unique_schandle service(
        OpenServiceW(manager.get(), kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!service) {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_DOES_NOT_EXIST) {
            WriteErr(L"qorvctl service: the service " + std::wstring(kServiceName) + L" is not installed\n");
            return ExitStatus::ServeFailed;
        }
        return Refused(L"cannot open the service", error);
    }

    SERVICE_STATUS status = {};
    if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
        const ULONGLONG until = GetTickCount64() + kStopWaitMs;
        while (status.dwCurrentState != SERVICE_STOPPED && GetTickCount64() < until) {
            Sleep(100);
            if (!QueryServiceStatus(service.get(), &status)) break;
        }
        if (status.dwCurrentState != SERVICE_STOPPED)
            WriteErr(L"qorvctl service: the service did not stop in time; it is removed once it stops\n");
    }
    if (!DeleteService(service.get())) return Refused(L"cannot remove the service", GetLastError());
    service.reset();
    if (const DWORD error = UninstallEventSourceUnlessUsed(manager.get()))
        WriteErr(L"qorvctl service: the event source qorvctl stays registered: " + SystemMessage(error) + L"\n");
    WriteOut(ToUtf8(L"uninstalled service " + std::wstring(kServiceName) + L"\n"));
    return ExitStatus::Ok;
}

int RunService(const ListenAddress& listen, std::chrono::milliseconds timeout, TestFault testFault)
{
    g_service.listen = listen;
    g_service.timeout = timeout;
    g_service.testFault = testFault;
    wchar_t name[64];
    wcscpy_s(name, kServiceName);
    const SERVICE_TABLE_ENTRYW table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherW(table)) {
        const DWORD error = GetLastError();
        if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
            WriteErr("qorvctl service run: only the service control manager starts this; "
                     "to serve from a console, use: qorvctl serve\n");
            return ExitStatus::ServeFailed;
        }
        return Refused(L"cannot reach the service control manager", error);
    }
    return g_service.exitStatus;
}

} // namespace qorvctl
