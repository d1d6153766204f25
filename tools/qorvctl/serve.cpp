#include "serve.h"

namespace qorvctl {

void AddServeCommands(CLI::App& /*app*/, int& /*status*/) {}

} // namespace qorvctl
