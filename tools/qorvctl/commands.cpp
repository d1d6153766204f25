#include "commands.h"

namespace qorvctl {

void AddBoardCommands(CLI::App& /*app*/, int& /*status*/) {}

} // namespace qorvctl
