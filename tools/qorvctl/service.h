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

// Registers the service (automatic start) with the given settings; prints
// what it did. Answers the exit status.
int InstallService(const ListenAddress& listen, std::chrono::milliseconds timeout);

// Stops the service if it runs, then removes it. Answers the exit status.
int UninstallService();

// The service's own entry, for the service control manager: serves until the
// manager stops the service. Started any other way it says so and fails.
int RunService(const ListenAddress& listen, std::chrono::milliseconds timeout);

} // namespace qorvctl
