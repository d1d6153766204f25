#include "service.h"

#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <qorv/unique_handle.h>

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
    SERVICE_STATUS_HANDLE handle = nullptr;
    std::mutex lock;
    MetricsServer* server = nullptr;  // while it serves
    bool stopAsked = false;
    DWORD checkPoint = 0;
    int exitStatus = ExitStatus::Ok;
};

RunningService g_service;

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

DWORD WINAPI ControlHandler(DWORD control, DWORD, void*, void*)
{
    switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN: {
        std::lock_guard<std::mutex> lock(g_service.lock);
        g_service.stopAsked = true;
        // A scrape in progress and the board's call in progress end first.
        ReportStatus(SERVICE_STOP_PENDING, static_cast<DWORD>(g_service.timeout.count()) + 5000);
        if (g_service.server) g_service.server->Stop();
        return NO_ERROR;
    }
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    default:
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI ServiceMain(DWORD, wchar_t**)
{
    g_service.handle = RegisterServiceCtrlHandlerExW(kServiceName, ControlHandler, nullptr);
    if (!g_service.handle) {
        g_service.exitStatus = ExitStatus::ServeFailed;
        return;
    }
    ReportStatus(SERVICE_START_PENDING, 10000);
    int failure = ExitStatus::Ok;
    {
        Exporter exporter(Target{}, g_service.timeout);
        MetricsServer server(exporter);
        std::string why;
        if (!server.Bind(g_service.listen, why)) {
            failure = ExitStatus::ServeFailed;
        } else {
            {
                std::lock_guard<std::mutex> lock(g_service.lock);
                g_service.server = &server;
                if (g_service.stopAsked) server.Stop();
                else ReportStatus(SERVICE_RUNNING);
            }
            if (!server.Run()) failure = ExitStatus::ServeFailed;
            std::lock_guard<std::mutex> lock(g_service.lock);
            g_service.server = nullptr;
        }
        ReportStatus(SERVICE_STOP_PENDING, static_cast<DWORD>(g_service.timeout.count()) + 5000);
    }  // the exporter's board thread ends here
    g_service.exitStatus = failure;
    ReportStatus(SERVICE_STOPPED, 0, failure);
}

} // namespace

std::wstring ServiceCommandLine(const std::wstring& program, const ListenAddress& listen,
                                std::chrono::milliseconds timeout)
{
    return L"\"" + program + L"\" service run --listen " + FromUtf8(listen.Text()) + L" --timeout " +
           SecondsText(timeout);
}

int InstallService(const ListenAddress& listen, std::chrono::milliseconds timeout)
{
    qorv::unique_schandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    if (!manager) return Refused(L"cannot open the service control manager", GetLastError());

    const std::wstring program = ProgramPath();
    if (program.empty()) return Refused(L"cannot find this program's path", GetLastError());
    const std::wstring commandLine = ServiceCommandLine(program, listen, timeout);
    qorv::unique_schandle service(CreateServiceW(manager.get(), kServiceName, kServiceDisplayName,
                                                 SERVICE_CHANGE_CONFIG, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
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

    WriteOut(ToUtf8(L"installed service " + std::wstring(kServiceName) + L" (starts with the system): " + commandLine +
                    L"\nstart it now with: sc start " + kServiceName + L"\n"));
    return ExitStatus::Ok;
}

int UninstallService()
{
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
    WriteOut(ToUtf8(L"uninstalled service " + std::wstring(kServiceName) + L"\n"));
    return ExitStatus::Ok;
}

int RunService(const ListenAddress& listen, std::chrono::milliseconds timeout)
{
    g_service.listen = listen;
    g_service.timeout = timeout;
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
