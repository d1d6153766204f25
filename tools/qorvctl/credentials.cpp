/*
 * Completes the target a command talks to and reads single lines from standard input, be it a
 * console or a pipe. MakeTarget returns early for a local target; otherwise a named environment
 * variable decides the password, and the prompt is used only when none is named and the caller
 * allows it. Both public readers go through ReadLine, which picks the console or the byte-wise
 * path and differs between them only in the echo.
 */
#include "credentials.h"

#include <windows.h>

#include <vector>

#include <qorv/wipe.h>

#include "output.h"
#include "text.h"

namespace qorvctl {

namespace {

// Restores the console's input mode however the prompt ends.
class ConsoleModeRestorer {
public:
    // `mode` is the mode to go back to; the constructor itself changes nothing.
    ConsoleModeRestorer(HANDLE console, DWORD mode) noexcept : console_(console), mode_(mode) {}
    ~ConsoleModeRestorer() { SetConsoleMode(console_, mode_); }
    ConsoleModeRestorer(const ConsoleModeRestorer&) = delete;
    ConsoleModeRestorer& operator=(const ConsoleModeRestorer&) = delete;

private:
    HANDLE console_;
    DWORD mode_;
};

// One line from a console: ReadConsoleW with line input, echo as asked.
bool ReadConsoleLine(HANDLE console, DWORD mode, bool echo, std::wstring& line)
{
    // Line input makes the read wait for Enter, and processed input leaves Backspace and Ctrl+C to
    // the system. The console's other mode bits stay as they were.
    DWORD lineMode = (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    lineMode = echo ? (lineMode | ENABLE_ECHO_INPUT) : (lineMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    // Constructed before the mode changes, so each way out from here on puts the old mode back.
    ConsoleModeRestorer restore(console, mode);
    if (!SetConsoleMode(console, lineMode)) return false;

    std::vector<wchar_t> buffer(1024);
    bool ended = false;
    bool gotAny = false;
    // A line longer than the buffer arrives in several reads, so the loop goes on until it sees
    // the newline. If a read fails midway, what has been collected still counts as the answer.
    while (!ended) {
        DWORD read = 0;
        if (!ReadConsoleW(console, buffer.data(), static_cast<DWORD>(buffer.size()), &read, nullptr) || read == 0) break;
        gotAny = true;
        for (DWORD i = 0; i < read; ++i) {
            const wchar_t c = buffer[i];
            if (c == L'\n') { ended = true; break; }
            if (c != L'\r') line.push_back(c);
        }
    }
    // The typed characters passed through this buffer, so its full size is wiped, not just the
    // part the last read filled.
    qorv::wipe(buffer.data(), buffer.size() * sizeof(wchar_t));
    return gotAny;
}

// One line from a pipe or file, a byte at a time so that nothing after the
// line is consumed (the next prompt reads it).
bool ReadPipeLine(HANDLE input, std::wstring& line)
{
    std::string bytes;
    bool gotAny = false;
    for (;;) {
        char c = 0;
        DWORD read = 0;
        // A closed pipe shows up as a failed read, the end of a file as a successful read of 0
        // bytes. A last line without a newline is still returned, because gotAny is already set.
        if (!ReadFile(input, &c, 1, &read, nullptr) || read == 0) break;
        gotAny = true;
        if (c == '\n') break;
        if (c != '\r') bytes.push_back(c);
    }
    // Converted only once the line is complete, since one UTF-8 character can span several of the
    // single-byte reads.
    line = FromUtf8(bytes);
    qorv::wipe(bytes);
    return gotAny;
}

bool ReadLine(bool echo, std::wstring& line)
{
    line.clear();
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input == nullptr || input == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    // GetConsoleMode fails on a pipe or file, which is how the two kinds of input are told apart.
    const bool console = GetConsoleMode(input, &mode) != FALSE;
    const bool read = console ? ReadConsoleLine(input, mode, echo, line) : ReadPipeLine(input, line);
    // Nothing echoed the Enter key: end the prompt's line.
    if (!echo || !console) WriteErr(L"\n");
    return read;
}

} // namespace

bool ReadSecretLine(std::wstring& line) { return ReadLine(false, line); }

bool ReadAnswerLine(std::wstring& line) { return ReadLine(true, line); }

// CLI11 keeps references to the fields of `options` and fills them while parsing, so `options`
// must outlive the parser's use of them.
void AddTargetOptions(CLI::App& command, TargetOptions& options)
{
    CLI::Option* host = command.add_option("--host", options.host,
        "the remote machine's IPv4 address; without it, this machine")->check(CLI::ValidIPV4);
    CLI::Option* user = command.add_option("--user", options.user, "the user name on the remote machine")
        ->needs(host);
    // needs() binds in one direction only; this second call makes --host without --user an error
    // too.
    host->needs(user);
    command.add_option("--password-env", options.passwordEnv,
        "the environment variable that holds the password; without it, a prompt that does not echo")
        ->needs(host);
    // A password on the command line would stay in the shell's history and
    // in the process list. The option exists only to refuse it, without
    // repeating the value in the error.
    static std::string refused;
    command.add_option("--password", refused, "refused: use --password-env or the prompt")
        ->type_name("")
        ->check(CLI::Validator(
            [](std::string&) {
                return std::string("qorvctl takes no password on the command line; name its environment "
                                   "variable with --password-env, or type it at the prompt");
            },
            ""));
}

TargetError MakeTarget(const TargetOptions& options, PasswordPrompt prompt, Target& target, std::wstring& message)
{
    // Done ahead of every return, so a reused target does not keep its former password when it
    // turns local or the call fails.
    qorv::wipe(target.password);
    target.host = FromUtf8(options.host);
    target.user = FromUtf8(options.user);
    message.clear();
    if (!target.Remote()) return TargetError::None;

    if (!options.passwordEnv.empty()) {
        const std::wstring name = FromUtf8(options.passwordEnv);
        // A length of 0 is ambiguous, so the last error decides whether the variable is missing.
        // Clearing it first keeps a stale code from an earlier call out of that test.
        SetLastError(ERROR_SUCCESS);
        const DWORD units = GetEnvironmentVariableW(name.c_str(), nullptr, 0);
        if (units == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
            message = L"The environment variable " + name + L" is not set";
            return TargetError::PasswordEnvMissing;
        }
        // `units` counts the terminating null and `copied` does not: "abc" gives 4 and then 3, and
        // the resize cuts the null off. A variable that is set but empty yields an empty password
        // and no error.
        std::wstring value(units, L'\0');
        const DWORD copied = units ? GetEnvironmentVariableW(name.c_str(), value.data(), units) : 0;
        value.resize(copied);
        target.password = std::move(value);
        return TargetError::None;
    }

    if (prompt == PasswordPrompt::Refused) {
        message = L"No password: name its environment variable with --password-env";
        return TargetError::NoPassword;
    }
    WriteErr(L"Password for " + target.user + L" on " + target.host + L": ");
    // Pressing Enter alone counts as an answer and gives an empty password; only the end of input
    // or a failed read is reported as none given.
    if (!ReadSecretLine(target.password)) {
        message = L"No password was given";
        return TargetError::NoPassword;
    }
    return TargetError::None;
}

} // namespace qorvctl
