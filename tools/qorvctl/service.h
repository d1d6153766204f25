#pragma once
// The exporter as a Windows service: registered with the service control
// manager to start with the system, and run by it as
// `qorvctl service run --listen ...`. The service serves this machine's board.

#include <chrono>
#include <string>

#include "metricsserver.h"

namespace qorvctl {

// The service's name in the service control manager (sc start QorvExporter).
constexpr const wchar_t* kServiceName = L"QorvExporter";
constexpr const wchar_t* kServiceDisplayName = L"Qorv board exporter for Prometheus";

// The command line the service control manager starts: the program's own
// path, quoted, then `service run` with the exporter's settings.
std::wstring ServiceCommandLine(const std::wstring& program, const ListenAddress& listen,
                                std::chrono::milliseconds timeout);

// Whether this process runs with administrator rights: its token holds the
// Administrators group enabled. An administrator's program that was not run
// as administrator (elevated) holds it for deny only, and has not.
bool HasAdministratorRights() noexcept;

// For the commands that change the machine's services: without
// administrator rights, says that `command` needs them and answers the exit
// status 6; with them, answers 0.
int RequireAdministratorRights(const std::wstring& command);

// Registers the service (automatic start) with the given settings, and the
// event source it reports under; prints what it did. Answers the exit
// status; refused, it registers nothing.
int InstallService(const ListenAddress& listen, std::chrono::milliseconds timeout);

// Stops the service if it runs, then removes it, and the event source unless
// another service still reports under it. Answers the exit status.
int UninstallService();

// Faults that only tests ask for, through the hidden option --test-fault of
// `serve` and `service run`: an exception thrown during start-up, or by the
// board thread in the first round a scrape asks for, to show that either
// stops the exporter with exit status 1 and says why.
enum class TestFault { None, Start, BoardThread };

// The service's own entry, for the service control manager: serves until the
// manager stops the service. Started any other way it says so and fails.
//
// A service that stops by itself reports SERVICE_STOPPED with the Win32 exit
// code ERROR_SERVICE_SPECIFIC_ERROR and qorvctl's exit status as its
// service-specific code: 6 when the address cannot be listened on, 1 after
// an unexpected failure (an exception, or the board thread's end). It says
// why on stderr and in its log, %ProgramData%\Qorv\QorvExporter.log, where
// it also notes each start and stop. It reports its start, its stop and
// its failures to the Application log too, under the event source qorvctl
// (eventlog.h).
int RunService(const ListenAddress& listen, std::chrono::milliseconds timeout, TestFault testFault);

} // namespace qorvctl
