/*
 * Holds what this program's Windows services have in common: creating and removing them, handing
 * the process to the service control manager, and reporting state and failures. A HostedService
 * value supplies the names and error wording that differ between services. In a running service,
 * DispatchService blocks while the manager runs the service's main function; that function
 * registers a ServiceStatus, serves through ServeReporting and reports the stop. Registration has
 * to succeed before any state is reported, since the reports go through the handle it yields.
 */
#include "servicehost.h"

#include <exception>
#include <memory>
#include <vector>

#include <qorv/unique_handle.h>

#include "eventlog.h"
#include "exitstatus.h"
#include "exporter.h"
#include "metricsserver.h"
#include "output.h"
#include "service.h"
#include "text.h"
#include "websettings.h"

namespace qorvctl {

namespace {

// How long uninstall waits for a running service to stop.
constexpr DWORD kStopWaitMs = 30000;

// Answers the system's text and the number, for example "Access is denied. (error 5)" on an
// English system. When the system has no text, the number stands alone.
std::wstring SystemMessage(DWORD error)
{
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the function stores a pointer to memory of its own, hence the cast of
    // the pointer's address and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1
    // alone, as no arguments are supplied for them.
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n && text ? std::wstring(text, n) : L"";
    if (text) LocalFree(text);
    // System messages usually end in a line break, which would put the error number on a line of
    // its own.
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    return message + L" (error " + std::to_wstring(error) + L")";
}

// The system's error after what failed.
std::wstring ErrorDetail(const HostedService& service, DWORD error)
{
    if (service.errors == ErrorText::Message) return L": " + SystemMessage(error);
    return L" (error " + std::to_wstring(error) + L")";
}

// Building the text can itself run out of memory. That is swallowed to keep the noexcept promise,
// and `why` then keeps what it held.
void Unexpected(std::string& why, const char* what) noexcept
{
    try {
        why = std::string("unexpected failure: ") + what;
    } catch (...) {
    }
}

} // namespace

// Takes the error as an argument because later calls can overwrite GetLastError. The answer is the
// same status each time, so a caller can write `return Refused(...)`.
int Refused(const HostedService& service, const std::wstring& what, DWORD error)
{
    std::wstring hint;
    if (error == ERROR_ACCESS_DENIED) hint = L"; run it as an administrator";
    WriteErr(L"qorvctl service: " + what + ErrorDetail(service, error) + hint + L"\n");
    return ExitStatus::ServeFailed;
}

std::wstring ProgramPath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return L"";
        // A path that does not fit makes the call answer the full buffer size, so only a smaller
        // count means a complete path. Otherwise the buffer doubles: 260, 520, 1040 characters and
        // so on.
        if (n < path.size()) return std::wstring(path.data(), n);
        path.resize(path.size() * 2);
    }
}

bool ServiceStatus::Register(const wchar_t* name, LPHANDLER_FUNCTION_EX handler) noexcept
{
    handle_ = RegisterServiceCtrlHandlerExW(name, handler, nullptr);
    return handle_ != nullptr;
}

void ServiceStatus::Report(DWORD state, DWORD waitHintMs, int failure) noexcept
{
    SERVICE_STATUS status = {};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    // Stop and shutdown are accepted only while running; in the pending states the manager is told
    // to send neither.
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    // The manager reads the service's own code only when the Win32 code is
    // ERROR_SERVICE_SPECIFIC_ERROR, so the two are set together. On success both stay 0.
    if (failure != ExitStatus::Ok) {
        status.dwWin32ExitCode = ERROR_SERVICE_SPECIFIC_ERROR;
        status.dwServiceSpecificExitCode = static_cast<DWORD>(failure);
    }
    const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
    // A rising check point shows the manager that a slow start or stop is progressing. The counter
    // runs on across states: start pending reports 1, running 0, and the next stop pending 2.
    status.dwCheckPoint = pending ? ++checkPoint_ : 0;
    status.dwWaitHint = waitHintMs;
    SetServiceStatus(handle_, &status);
}

// Tells the manager of the start, then runs `serve` and lets no exception out. A normal return
// passes its status through; an exception becomes ExitStatus::Internal with its text in `why`.
// Reporting SERVICE_STOPPED is left to the caller.
int ServeReporting(ServiceStatus& status, int (*serve)(std::string&), std::string& why) noexcept
{
    status.Report(SERVICE_START_PENDING, 10000);
    try {
        return serve(why);
    } catch (const std::exception& e) {
        Unexpected(why, e.what());
    } catch (...) {
        Unexpected(why, "an exception of unknown type");
    }
    return ExitStatus::Internal;
}

bool UseServiceWebConfig(MetricsServer& server, const std::string& path, std::function<void(const std::string&)> say,
                         std::string& why)
{
    std::shared_ptr<WebConfigSource> webConfig = WebConfigSource::Open(path, why);
    // On failure the server is left untouched and `why` gains a prefix, so the caller can report
    // it as it stands.
    if (!webConfig) {
        why = "bad web configuration: " + why;
        return false;
    }
    server.UseWebConfig(std::move(webConfig), std::move(say));
    return true;
}

int ServingEnded(const Exporter& exporter, bool listened, const ListenAddress& listen, std::string& why)
{
    why = exporter.Failure();
    // The board's failure outranks a failed listener. `why` is overwritten in either case, and is
    // empty when the answer is Ok.
    if (!why.empty()) return ExitStatus::Internal;
    if (!listened) {
        why = "listening on " + listen.Text() + " failed";
        return ExitStatus::ServeFailed;
    }
    return ExitStatus::Ok;
}

// `stop` runs on the thread that delivers controls, so it should only ask for the stop and return.
DWORD HandleControl(DWORD control, const std::function<void()>& stop)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
        stop();
        return NO_ERROR;
    // The manager expects NO_ERROR here even when there is nothing new to report.
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

// `exitStatus` is a reference because `main` sets it while the dispatcher blocks; a copy taken at
// the call would still hold the earlier value.
int DispatchService(const HostedService& service, LPSERVICE_MAIN_FUNCTIONW main, const char* fromConsole,
                    const int& exitStatus)
{
    // The service table wants a writable string, so the name is copied. It must fit in 63
    // characters and the terminator.
    wchar_t name[64];
    wcscpy_s(name, service.name);
    const SERVICE_TABLE_ENTRYW table[] = {{name, main}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherW(table)) {
        const DWORD error = GetLastError();
        // This error means the process was not started by the manager, typically because someone
        // typed the command at a console.
        if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
            WriteErr(std::string("qorvctl service run: only the service control manager starts this; ") +
                     fromConsole + "\n");
            return ExitStatus::ServeFailed;
        }
        return Refused(service, L"cannot reach the service control manager", error);
    }
    return exitStatus;
}

int CreateHostedService(SC_HANDLE manager, const HostedService& service, const std::wstring& program,
                        const std::wstring& commandLine, const std::wstring& description)
{
    // The handle asks for just what follows: changing the configuration to set the description,
    // and DELETE to undo the installation.
    qorv::unique_schandle created(CreateServiceW(manager, service.name, service.displayName,
                                                 SERVICE_CHANGE_CONFIG | DELETE, SERVICE_WIN32_OWN_PROCESS,
                                                 SERVICE_AUTO_START, SERVICE_ERROR_NORMAL, commandLine.c_str(), nullptr,
                                                 nullptr, nullptr, nullptr, nullptr));
    if (!created) {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_EXISTS) {
            WriteErr(L"qorvctl service: the service " + std::wstring(service.name) +
                     L" is installed already; to change it: " + service.uninstallCommand + L", then install again\n");
            return ExitStatus::ServeFailed;
        }
        return Refused(service, L"cannot install the service", error);
    }
    std::wstring describes = description;
    SERVICE_DESCRIPTIONW text = {describes.data()};
    ChangeServiceConfig2W(created.get(), SERVICE_CONFIG_DESCRIPTION, &text);
    if (const DWORD error = InstallEventSource(program)) {
        // Without its event source the new service is taken out again, so a refused install leaves
        // no service behind.
        DeleteService(created.get());
        return Refused(service, L"cannot register the event source " + std::wstring(kEventSource), error);
    }
    return ExitStatus::Ok;
}

int RemoveHostedService(const HostedService& hosted)
{
    if (const int refused = RequireAdministratorRights(L"service uninstall")) return refused;
    qorv::unique_schandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) return Refused(hosted, L"cannot open the service control manager", GetLastError());
    qorv::unique_schandle service(
        OpenServiceW(manager.get(), hosted.name, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!service) {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_DOES_NOT_EXIST) {
            WriteErr(L"qorvctl service: the service " + std::wstring(hosted.name) + L" is not installed\n");
            return ExitStatus::ServeFailed;
        }
        return Refused(hosted, L"cannot open the service", error);
    }

    SERVICE_STATUS status = {};
    // The stop request fails when the service is not running, for one, and removal then goes
    // straight on. Otherwise the state is polled every 100 ms for up to 30 seconds.
    if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
        const ULONGLONG until = GetTickCount64() + kStopWaitMs;
        while (status.dwCurrentState != SERVICE_STOPPED && GetTickCount64() < until) {
            Sleep(100);
            if (!QueryServiceStatus(service.get(), &status)) break;
        }
        if (status.dwCurrentState != SERVICE_STOPPED)
            WriteErr(L"qorvctl service: the service did not stop in time; it is removed once it stops\n");
    }
    if (!DeleteService(service.get())) return Refused(hosted, L"cannot remove the service", GetLastError());
    // A service marked for deletion goes away only once its handles are closed, so this one is
    // closed before checking whether the event source is still in use.
    service.reset();
    // A leftover event source is only a warning: the service itself is already removed, so the
    // command still succeeds.
    if (const DWORD error = UninstallEventSourceUnlessUsed(manager.get()))
        WriteErr(L"qorvctl service: the event source " + std::wstring(kEventSource) + L" stays registered" +
                 ErrorDetail(hosted, error) + L"\n");
    WriteOut(ToUtf8(L"uninstalled service " + std::wstring(hosted.name) + L"\n"));
    return ExitStatus::Ok;
}

} // namespace qorvctl
