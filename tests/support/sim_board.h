#pragma once
// The simulated board's DLL, loaded by a test that reaches the board the way
// a program does (through COM, in the prefix where boardsim.dll serves the
// WMI locator): the same DLL, loaded here too, shares that board, so the test
// scripts it and reads what it was asked through the DLL's exports.

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace testsupport {

// An export of a loaded module, as the type the caller names.
template <typename T>
T Resolve(HMODULE module, const char* name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

class SimBoardDll {
public:
    // Loads boardsim.dll beside the test. It is never freed: the board keeps
    // its state for the life of the process, whoever else loaded it.
    testing::AssertionResult Load()
    {
        const HMODULE module = ::LoadLibraryW(L"boardsim.dll");
        if (!module) return testing::AssertionFailure() << "boardsim.dll not found beside the test";
        command_ = Resolve<int (*)(const char*)>(module, "BoardSim_Command");
        read_ = Resolve<int (*)(const char*, char*, int)>(module, "BoardSim_Read");
        if (!command_ || !read_) return testing::AssertionFailure() << "boardsim.dll lacks its script exports";
        return testing::AssertionSuccess();
    }

    // Runs one line of the board script.
    testing::AssertionResult Command(const std::string& line)
    {
        if (command_(line.c_str()) == 0) return testing::AssertionSuccess();
        return testing::AssertionFailure() << "board script line: " << line;
    }

    // An observation (see the README's keys); "<too long>" when it does not
    // fit in 1 MiB. A key that drains the board's record drains it even then.
    std::string Read(const char* key)
    {
        buffer_.resize(1 << 20);
        return read_(key, buffer_.data(), static_cast<int>(buffer_.size())) >= 0 ? buffer_.data() : "<too long>";
    }
    long Count(const char* key) { return std::stol(Read(key)); }

private:
    int (*command_)(const char*) = nullptr;
    int (*read_)(const char*, char*, int) = nullptr;
    std::vector<char> buffer_;
};

} // namespace testsupport
