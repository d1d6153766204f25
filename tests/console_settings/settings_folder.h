#pragma once
// A Set.ini of the test's own, in a folder beside the test program (inside
// the build tree), removed before the test starts so each run begins empty.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include <qorv/unique_handle.h>

class SettingsFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        wchar_t module[MAX_PATH] = {};
        const DWORD n = ::GetModuleFileNameW(nullptr, module, MAX_PATH);
        ASSERT_TRUE(n > 0 && n < MAX_PATH);
        std::wstring dir(module, n);
        dir.resize(dir.find_last_of(L'\\') + 1);
        dir += L"console_settings_tmp\\";
        ::CreateDirectoryW(dir.c_str(), nullptr);
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = std::string(info->test_suite_name()) + "." + info->name();
        dir += std::wstring(name.begin(), name.end()) + L"\\";
        ::CreateDirectoryW(dir.c_str(), nullptr);
        path_ = dir + L"Set.ini";
        ::DeleteFileW(path_.c_str());
        ASSERT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(path_.c_str()));
    }

    const wchar_t* path() const { return path_.c_str(); }

    // A file's bytes; empty when it cannot be read.
    static std::string Bytes(const wchar_t* file)
    {
        std::string text;
        qorv::unique_file handle(
            ::CreateFileW(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        char buffer[4096];
        DWORD got = 0;
        while (handle && ::ReadFile(handle.get(), buffer, sizeof buffer, &got, nullptr) && got > 0)
            text.append(buffer, got);
        return text;
    }

    // The file's lines, without line ends, trailing blanks (which one
    // platform's writer keeps and another drops) and empty lines.
    std::vector<std::string> Lines() const
    {
        const std::string text = Bytes(path_.c_str());
        std::vector<std::string> lines;
        std::string line;
        const auto endLine = [&] {
            while (!line.empty() && line.back() == ' ') line.pop_back();
            if (!line.empty()) lines.push_back(line);
            line.clear();
        };
        for (char c : text) {
            if (c == '\r' || c == '\n')
                endLine();
            else
                line.push_back(c);
        }
        endLine();
        return lines;
    }

private:
    std::wstring path_;
};
