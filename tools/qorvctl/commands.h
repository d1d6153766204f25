#pragma once
// The reading, control and remote commands of qorvctl.

#include <CLI/CLI.hpp>

#include <string>

namespace qorvctl {

// Adds the commands to the program's parser. The command that runs stores
// the program's exit status in `status`.
void AddBoardCommands(CLI::App& app, int& status);

// "Usage: qorvctl fan [OPTIONS] ID SUBCOMMAND" for a command or subcommand.
std::string UsageLine(const CLI::App& command);

// Reports a bad argument on stderr with the command's usage line; answers
// the usage exit status.
int UsageError(const CLI::App& command, const std::string& why);

} // namespace qorvctl
