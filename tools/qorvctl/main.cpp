// qorvctl: the board from the command line, and its Prometheus exporter.

#include <CLI/CLI.hpp>

#include <exception>
#include <string>
#include <vector>

#include "commands.h"
#include "exitstatus.h"
#include "guard.h"
#include "output.h"
#include "serve.h"
#include "text.h"

namespace {

// The command the parser had reached when it stopped: its usage line is the
// one that helps.
const CLI::App& Reached(const CLI::App& app)
{
    const CLI::App* current = &app;
    for (;;) {
        const std::vector<CLI::App*> chosen = current->get_subcommands();
        if (chosen.empty()) return *current;
        current = chosen.front();
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    CLI::App app{"qorvctl: reads and drives the board's firmware through QorvSDK.dll, and serves its readings to Prometheus"};
    app.name("qorvctl");
    app.require_subcommand(1);
    app.footer(qorvctl::ExitStatusTable());
    int status = 0;
    qorvctl::AddBoardCommands(app, status);
    qorvctl::AddServeCommands(app, status);
    qorvctl::AddGuardCommand(app, status);

    // CLI11 takes UTF-8 arguments, last first.
    std::vector<std::string> args;
    for (int i = argc - 1; i >= 1; --i) args.push_back(qorvctl::ToUtf8(argv[i]));
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        // --help is a parse "error" of status 0: CLI11 prints the help.
        if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success)) return app.exit(e);
        const CLI::App& reached = Reached(app);
        qorvctl::WriteErr("qorvctl: " + std::string(e.what()) + "\n" + qorvctl::UsageLine(reached) +
                          "\nRun with --help for more information.\n");
        return qorvctl::ExitStatus::Usage;
    } catch (const std::exception& e) {
        qorvctl::WriteErr("qorvctl: unexpected failure: " + std::string(e.what()) + "\n");
        return qorvctl::ExitStatus::Internal;
    }
    return status;
}
