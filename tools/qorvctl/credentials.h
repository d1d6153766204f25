#pragma once
// Where a command finds its board: this machine, or a remote machine reached
// as the console's remote login does (IP address, user name, password). The
// password never comes from the command line: it is read from the
// environment variable the operator names, or typed at a prompt that does
// not echo.

#include <CLI/CLI.hpp>

#include <string>

#include "board.h"

namespace qorvctl {

// The options as parsed (UTF-8, as CLI11 hands them over).
struct TargetOptions {
    std::string host;         // --host IP; empty: this machine
    std::string user;         // --user USER
    std::string passwordEnv;  // --password-env NAME
};

// Adds --host, --user and --password-env to a command. CLI11 checks that
// --host is a dotted IPv4 address and that --user and --password-env come
// only with --host (and --user always with it). A --password option is
// refused without its value being repeated.
void AddTargetOptions(CLI::App& command, TargetOptions& options);

// How the password may be asked for when no environment variable is named.
enum class PasswordPrompt {
    Allowed,  // an interactive command: prompt on the console without echo
    Refused,  // e.g. a service: there is nobody to ask
};

// Why a target could not be completed.
enum class TargetError {
    None,
    PasswordEnvMissing,  // the named variable is not set
    NoPassword,          // no variable named and no prompt allowed, or the prompt was not answered
};

// Completes the target: host and user from the options, the password from
// the named variable or from the prompt (written to stderr). A local target
// needs no password. On failure `message` says why, without the password.
TargetError MakeTarget(const TargetOptions& options, PasswordPrompt prompt, Target& target, std::wstring& message);

// Reads one line from standard input without echoing it when standard input
// is a console (the console mode is restored afterwards); from a pipe it
// reads the line as it comes. False at the end of input.
bool ReadSecretLine(std::wstring& line);

// Reads one answer line (echoed) from standard input; false at end of input.
bool ReadAnswerLine(std::wstring& line);

} // namespace qorvctl
