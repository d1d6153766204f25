#pragma once
// Operating-system stand-ins for the library's calls. Wine answers no
// firmware-table query, so the tests that open the device supply one; every
// other call goes to the real system and is only counted.

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "os_api.h"

namespace qorvtest {

struct TestOsState {
    // Platform as the library is to see it.
    bool firmwareFunctionPresent = true;
    UINT firmwareSize = 64;
    bool overrideVersion = false;
    DWORD major = 0;
    DWORD minor = 0;

    // What the library did.
    int firmwareCalls = 0;
    DWORD firmwareProvider = 0;
    DWORD firmwareTable = 0;
    DWORD firmwareBufferSize = 0;
    int createFileCalls = 0;
    int registryOpens = 0;
    int messageBoxes = 0;
    std::string messageText;
    std::string messageCaption;
    UINT messageType = 0;
    HWND messageOwner = nullptr;
};

// Puts the stand-ins in force for its lifetime, with a fresh state.
class ScopedTestOs {
public:
    ScopedTestOs();
    ~ScopedTestOs();
    ScopedTestOs(const ScopedTestOs&) = delete;
    ScopedTestOs& operator=(const ScopedTestOs&) = delete;

    TestOsState& state();

private:
    qorv::driverlib::OsApi previous_;
};

// Answers every message box captioned "Inform" with OK while it lives, as a
// user would, and counts them.
class InformBoxDismisser {
public:
    InformBoxDismisser();
    ~InformBoxDismisser();
    InformBoxDismisser(const InformBoxDismisser&) = delete;
    InformBoxDismisser& operator=(const InformBoxDismisser&) = delete;

    int dismissed() const { return dismissed_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> dismissed_{0};
    std::thread thread_;
};

} // namespace qorvtest
