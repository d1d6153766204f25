#pragma once
// A folder of the test's own beside the test program (inside the build tree),
// emptied before the test starts, and reading back the files written there.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include <qorv/unique_handle.h>

namespace testfolder {

// Calls `f` with the name of every file (not folder) in `dir`.
template <typename F>
void ForEachFile(const std::wstring& dir, F&& f)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = ::FindFirstFileW((dir + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) f(std::wstring(found.cFileName));
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
}

// <program folder>\<area>\<Suite.Test>\ , empty, ending with a backslash.
// A parameterised test's '/' becomes '_', so each case has a folder.
inline std::wstring Fresh(const wchar_t* area)
{
    wchar_t module[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    EXPECT_TRUE(n > 0 && n < MAX_PATH);
    std::wstring dir(module, n);
    dir.resize(dir.find_last_of(L'\\') + 1);
    dir += area;
    dir += L"\\";
    ::CreateDirectoryW(dir.c_str(), nullptr);
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char& c : name)
        if (c == '/') c = '_';
    dir += std::wstring(name.begin(), name.end()) + L"\\";
    ::CreateDirectoryW(dir.c_str(), nullptr);
    ForEachFile(dir, [&](const std::wstring& file) { ::DeleteFileW((dir + file).c_str()); });
    return dir;
}

// Names of the files in `dir`, sorted.
inline std::vector<std::wstring> Files(const std::wstring& dir)
{
    std::vector<std::wstring> names;
    ForEachFile(dir, [&](const std::wstring& file) { names.push_back(file); });
    std::sort(names.begin(), names.end());
    return names;
}

// The file's bytes as they are on disk; empty when it cannot be read.
inline std::string Bytes(const std::wstring& path)
{
    std::string bytes;
    const qorv::unique_file file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                               nullptr, OPEN_EXISTING, 0, nullptr));
    char buffer[4096];
    DWORD got = 0;
    while (file && ::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    return bytes;
}

// The file's lines split at CR LF (the line ends the log files use).
inline std::vector<std::string> Lines(const std::wstring& path)
{
    std::vector<std::string> lines;
    const std::string bytes = Bytes(path);
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

} // namespace testfolder
