// Every program the product builds carries its application manifest as the
// loader reads it (resource 1 of type RT_MANIFEST): Windows 7 to 11 named as
// supported, run as invoker; the programs that show windows or message
// boxes ask for common controls 6 and are not DPI aware. The loader accepts
// each manifest, and the console's gives it common controls 6.

#include <gtest/gtest.h>

#include <windows.h>

#include <regex>
#include <set>
#include <string>

#include <qorv/unique_handle.h>

namespace {

struct Program {
    const wchar_t* file;
    bool windows;  // shows windows or message boxes
};

// Beside this test program in the build tree's bin folder: what ships, then
// the tools and benchmarks.
const Program kPrograms[] = {
    {L"VellQorv.exe", true},        {L"qorvctl.exe", false},     {L"QorvSample.exe", false},
    {L"listsensors.exe", false},    {L"listsensors_msvclib.exe", false},
    {L"boardprobe.exe", false},     {L"compose_bench.exe", true}, {L"dio_bench.exe", true},
    {L"soak.exe", true},            {L"scrape_bench.exe", false},
};

const std::set<std::string> kSupportedOs = {
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  // Windows 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  // Windows 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  // Windows 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // Windows 10 and 11
};

std::wstring BinPath(const wchar_t* file)
{
    wchar_t exe[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring dir(exe);
    return dir.substr(0, dir.find_last_of(L'\\') + 1) + file;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The manifest the loader reads for a program; empty when it has none.
std::string Manifest(const std::wstring& path)
{
    qorv::unique_hmodule module(
        ::LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    if (!module) return {};
    const HRSRC found = ::FindResourceW(module.get(), MAKEINTRESOURCEW(1), RT_MANIFEST);
    if (!found) return {};
    const void* data = ::LockResource(::LoadResource(module.get(), found));
    return data ? std::string(static_cast<const char*>(data), ::SizeofResource(module.get(), found)) : std::string();
}

std::set<std::string> Matches(const std::string& text, const std::regex& pattern)
{
    std::set<std::string> found;
    for (std::sregex_iterator i(text.begin(), text.end(), pattern), end; i != end; ++i) found.insert((*i)[1]);
    return found;
}

bool Has(const std::string& text, const char* pattern) { return std::regex_search(text, std::regex(pattern)); }

struct DeactivateContext {
    void operator()(HANDLE context) const noexcept { ::ReleaseActCtx(context); }
};
struct InvalidContext {
    static HANDLE value() noexcept { return INVALID_HANDLE_VALUE; }
};
using unique_actctx = qorv::unique_any<HANDLE, DeactivateContext, InvalidContext>;

// The activation context the loader makes from a program's manifest.
unique_actctx ContextOf(const std::wstring& path)
{
    ACTCTXW request = {};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = path.c_str();
    request.lpResourceName = MAKEINTRESOURCEW(1);
    return unique_actctx(::CreateActCtxW(&request));
}

// Where comctl32.dll comes from for a program with this context: common
// controls 6 is the side-by-side assembly's copy, in the WinSxS folder.
std::wstring CommonControlsPath(HANDLE context)
{
    ULONG_PTR cookie = 0;
    if (!::ActivateActCtx(context, &cookie)) return L"<not activated>";
    wchar_t path[MAX_PATH] = {};
    {
        qorv::unique_hmodule comctl(::LoadLibraryW(L"comctl32.dll"));
        if (comctl) ::GetModuleFileNameW(comctl.get(), path, MAX_PATH);
    }
    ::DeactivateActCtx(0, cookie);
    return ::CharLowerW(path);
}

TEST(Manifest, EveryProgramRunsAsInvokerOnWindows7To11)
{
    const std::regex supportedOs(R"re(<supportedOS\s+Id="(\{[0-9a-f-]+\})"\s*/>)re");
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(Narrow(p.file));
        const std::string manifest = Manifest(BinPath(p.file));
        ASSERT_FALSE(manifest.empty()) << "no RT_MANIFEST resource 1";
        EXPECT_EQ(kSupportedOs, Matches(manifest, supportedOs));
        EXPECT_TRUE(Has(manifest, R"re(<requestedExecutionLevel\s+level="asInvoker"\s+uiAccess="false"\s*/>)re"));
        EXPECT_EQ(1u, Matches(manifest, std::regex(R"re((<requestedExecutionLevel))re")).size());
    }
}

TEST(Manifest, ProgramsWithWindowsAskForCommonControls6AndAreNotDpiAware)
{
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(Narrow(p.file));
        const std::string manifest = Manifest(BinPath(p.file));
        ASSERT_FALSE(manifest.empty());
        EXPECT_EQ(p.windows, Has(manifest, R"re(name="Microsoft\.Windows\.Common-Controls"\s+version="6\.0\.0\.0")re"));
        EXPECT_EQ(p.windows, Has(manifest, R"re(<dpiAware\s[^>]*>false</dpiAware>)re"));
        EXPECT_EQ(p.windows, Has(manifest, R"re(<dpiAwareness\s[^>]*>unaware</dpiAwareness>)re"));
    }
}

TEST(Manifest, TheLoaderAcceptsEachAndTheConsoleGetsCommonControls6)
{
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(Narrow(p.file));
        const unique_actctx context = ContextOf(BinPath(p.file));
        ASSERT_TRUE(context) << "CreateActCtx refused the manifest: error " << ::GetLastError();
        const std::wstring comctl = CommonControlsPath(context.get());
        SCOPED_TRACE(Narrow(comctl));
        EXPECT_EQ(p.windows, comctl.find(L"\\winsxs\\amd64_microsoft.windows.common-controls_6595b64144ccf1df_6.0.") !=
                                 std::wstring::npos);
        EXPECT_NE(std::wstring::npos, comctl.find(L"\\comctl32.dll"));
    }
}

} // namespace
