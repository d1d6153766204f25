#pragma once
// A Set.ini of the test's own, in a folder beside the test program (inside
// the build tree) that is emptied before the test starts, so each run begins
// empty.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "test_folder.h"

class SettingsFolderTest : public testing::Test {
protected:
    void SetUp() override
    {
        path_ = testfolder::Fresh(L"console_settings_tmp") + L"Set.ini";
        ASSERT_EQ(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(path_.c_str()));
    }

    const wchar_t* path() const { return path_.c_str(); }

    // A file's bytes; empty when it cannot be read.
    static std::string Bytes(const wchar_t* file) { return testfolder::Bytes(file); }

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
