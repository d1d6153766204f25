// qorvctl: the board from the command line, and its Prometheus exporter.

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

#include "commands.h"
#include "serve.h"
#include "text.h"

int wmain(int argc, wchar_t** argv)
{
    CLI::App app{"qorvctl: reads and drives the board's firmware through QorvSDK.dll, and serves its readings to Prometheus"};
    app.name("qorvctl");
    app.require_subcommand(1);
    int status = 0;
    qorvctl::AddBoardCommands(app, status);
    qorvctl::AddServeCommands(app, status);

    // CLI11 takes UTF-8 arguments, last first.
    std::vector<std::string> args;
    for (int i = argc - 1; i >= 1; --i) args.push_back(qorvctl::ToUtf8(argv[i]));
    try {
        app.parse(args);
    } catch (const CLI::ParseError& e) {
        return app.exit(e);
    }
    return status;
}
