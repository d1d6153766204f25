#pragma once
// qorvctl serve (the Prometheus exporter) and qorvctl service (the exporter
// as a Windows service).

#include <CLI/CLI.hpp>

namespace qorvctl {

// Adds the commands to the program's parser. The command that runs stores
// the program's exit status in `status`.
void AddServeCommands(CLI::App& app, int& status);

} // namespace qorvctl
