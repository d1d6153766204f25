// unelevated.exe PROGRAM [ARGS...]: runs PROGRAM as an administrator's
// program that was not run as administrator runs: with the Administrators
// group in its token for deny only. Under Wine every program holds the group,
// so the tests show through this how qorvctl refuses without the rights.
// Standard handles pass through; its exit status is PROGRAM's (127 when it
// could not be started).

#include <windows.h>

#include <cstdio>
#include <string>

#include <qorv/unique_handle.h>

namespace {

// The argument quoted as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    return quoted + L"\"";
}

int Fail(const char* what)
{
    std::fprintf(stderr, "unelevated: %s failed (error %lu)\n", what, GetLastError());
    return 127;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: unelevated PROGRAM [ARGS...]\n");
        return 127;
    }
    qorv::unique_handle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ALL_ACCESS, token.put())) return Fail("OpenProcessToken");
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof administrators;
    if (!CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size))
        return Fail("CreateWellKnownSid");
    SID_AND_ATTRIBUTES denyOnly = {administrators, 0};
    qorv::unique_handle restricted;
    if (!CreateRestrictedToken(token.get(), 0, 1, &denyOnly, 0, nullptr, 0, nullptr, restricted.put()))
        return Fail("CreateRestrictedToken");

    std::wstring commandLine;
    for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? L" " : L"") + Quoted(argv[i]);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started = {};
    if (!CreateProcessAsUserW(restricted.get(), nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              nullptr, &startup, &started))
        return Fail("CreateProcessAsUserW");
    qorv::unique_handle process(started.hProcess);
    qorv::unique_handle thread(started.hThread);
    WaitForSingleObject(process.get(), INFINITE);
    DWORD status = 127;
    GetExitCodeProcess(process.get(), &status);
    return static_cast<int>(status);
}
