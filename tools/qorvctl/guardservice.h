#pragma once
// qorvctl guard as the Windows service QorvGuard, started with the system:
// the service control manager runs `qorvctl service run --guard FILE`, and
// with --listen the exporter too, in the same process on the same board
// thread.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "metricsserver.h"

namespace qorvctl {

constexpr const wchar_t* kGuardServiceName = L"QorvGuard";
constexpr const wchar_t* kGuardServiceDisplayName = L"Qorv guard: watchdog, fail-safe fans and alarm outputs";

// `"PROGRAM" service run --guard "CONFIG" [--listen HOST:PORT --timeout SECONDS
// [--web.config.file "FILE"]]`.
std::wstring GuardServiceCommandLine(const std::wstring& program, const std::wstring& config,
                                     const std::optional<ListenAddress>& listen, std::chrono::milliseconds timeout,
                                     const std::wstring& webConfig = L"");

// Registers QorvGuard (automatic start) for the configuration file, which it
// checks first (status 2 when it is refused), and the event source. With
// --listen the exporter runs in the same process, protected by the web
// configuration file when one is given (checked first: status 6 when it is
// wrong; status 2 when given without --listen). Answers the exit status.
// `testEnvironment` (NAME=VALUE, the hidden option --test-env) is set in the
// service's process: tests name the simulated board's log there.
int InstallGuardService(const std::string& config, const std::optional<ListenAddress>& listen,
                        std::chrono::milliseconds timeout, const std::string& webConfig,
                        const std::vector<std::string>& testEnvironment);

// Stops QorvGuard if it runs (the guard disarms as on Ctrl+C), then removes it.
int UninstallGuardService();

// The service's own entry. A stop disarms the watchdog (unless keep_armed),
// restores the fans and releases the outputs before the service reports
// itself stopped. Exit codes as the exporter's service: 2 for a refused
// configuration or plan, 6 for an address that cannot be listened on, 1
// after an unexpected failure.
int RunGuardService(const std::string& config, const std::optional<ListenAddress>& listen,
                    std::chrono::milliseconds timeout, const std::string& webConfig);

} // namespace qorvctl
