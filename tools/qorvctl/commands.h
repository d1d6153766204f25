#pragma once
// The reading, control and remote commands of qorvctl.

#include <CLI/CLI.hpp>

namespace qorvctl {

// Adds the commands to the program's parser. The command that runs stores
// the program's exit status in `status`.
void AddBoardCommands(CLI::App& app, int& status);

} // namespace qorvctl
