#pragma once
// What qorvctl's services (the exporter's QorvExporter, the guard's QorvGuard)
// share in their dealings with the service control manager: the status they
// report, the stop control, the dispatcher, and their install and uninstall.

#include <windows.h>

#include <functional>
#include <string>

namespace qorvctl {

class Exporter;
class MetricsServer;
struct ListenAddress;

// How a refusal names the system's error: with the system's message and its
// number, or by its number alone.
enum class ErrorText { Message, Number };

// A service as the manager knows it, and how its commands speak of it.
struct HostedService {
    const wchar_t* name;
    const wchar_t* displayName;
    const wchar_t* uninstallCommand;  // what removes it, to install it anew
    ErrorText errors;
};

// Says on stderr that `what` failed with the system's `error`, and answers
// the exit status 6. Access denied adds that it needs an administrator.
int Refused(const HostedService& service, const std::wstring& what, DWORD error);

// The full path of this program; empty when it cannot be found.
std::wstring ProgramPath();

// The status the running service reports to the manager, under the handle
// its control handler was registered with.
class ServiceStatus {
public:
    bool Register(const wchar_t* name, LPHANDLER_FUNCTION_EX handler) noexcept;
    // Pending states count their check point up; a failure is reported as
    // the service-specific exit code.
    void Report(DWORD state, DWORD waitHintMs = 0, int failure = 0) noexcept;

private:
    SERVICE_STATUS_HANDLE handle_ = nullptr;
    DWORD checkPoint_ = 0;
};

// The body of a service's main once its handler is registered: reports the
// start pending, then runs `serve`, which answers the exit status and why it
// is not 0. An exception it throws ends it with exit status 1, the unexpected
// failure as why. Answers the exit status.
int ServeReporting(ServiceStatus& status, int (*serve)(std::string&), std::string& why) noexcept;

// Protects the service's server with the web configuration file `path`,
// whose later problems `say` reports. False, and why, when the file is wrong:
// the service then does not start, for nothing listens unprotected.
bool UseServiceWebConfig(MetricsServer& server, const std::string& path, std::function<void(const std::string&)> say,
                         std::string& why);

// What serving the exporter ended with once its server returned (`listened`,
// whether it listened to the end): 1 when its board thread failed, 6 when
// listening failed, else 0; and why, when not 0.
int ServingEnded(const Exporter& exporter, bool listened, const ListenAddress& listen, std::string& why);

// A control handler's answer: `stop` runs for the stop and the shutdown
// controls; interrogate is answered, anything else is not implemented.
DWORD HandleControl(DWORD control, const std::function<void()>& stop);

// Runs the service's main through the manager's dispatcher until the service
// stops, then answers `exitStatus` as the service left it. Started other than
// by the manager it says so, with `fromConsole` (what to use instead), and
// answers 6.
int DispatchService(const HostedService& service, LPSERVICE_MAIN_FUNCTIONW main, const char* fromConsole,
                    const int& exitStatus);

// Creates the service (automatic start) with its command line and
// description, then registers the event source for `program`; a service
// whose events would have no texts is removed again. Answers the exit status.
int CreateHostedService(SC_HANDLE manager, const HostedService& service, const std::wstring& program,
                        const std::wstring& commandLine, const std::wstring& description);

// Stops the service if it runs, waits for it to stop, removes it, and the
// event source unless another service still reports under it. Answers the
// exit status.
int RemoveHostedService(const HostedService& service);

} // namespace qorvctl
