#pragma once
// The console's process-wide parts for one test program: GDI+, the shared
// images, a settings and log folder of the test's own under the build tree,
// and a firmware session wired to a simulated board of the test's own.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include <qorv/com.h>
#include "board_model.h"
#include "session/firmwaresession.h"
#include "settings/datapaths.h"
#include "skin/images.h"
#include "skin/sharedimages.h"
#include "state/sharedstate.h"
#include "test_folder.h"
#include "wbem_sim.h"

class ConsoleEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        gdiplus_ = std::make_unique<skin::GdiplusSession>();
        ASSERT_TRUE(gdiplus_->ok());
        skin::LoadSharedImages();
    }
    void TearDown() override
    {
        skin::ReleaseSharedImages();
        gdiplus_.reset();
    }

private:
    std::unique_ptr<skin::GdiplusSession> gdiplus_;
};

// Each test gets a fresh board behind a firmware session of its own, and an
// empty folder for Set.ini and the logs (`folder`, ending with a backslash).
class BoardConsoleTest : public ::testing::Test {
protected:
    qorv::com_init com_;
    std::shared_ptr<boardsim::BoardModel> board = std::make_shared<boardsim::BoardModel>();
    std::atomic<int> locatorsMade{0};
    std::atomic<int> connectDelayMs{0};
    std::wstring folder;

    void SetUp() override
    {
        auto model = board;
        session_ = std::make_unique<session::FirmwareSession>([this, model](IWbemLocator** locator) {
            ++locatorsMade;
            if (connectDelayMs) ::Sleep(connectDelayMs);
            return boardsim::CreateLocator(model, locator);
        });
        state::Shared().StatusText.Clear();
        state::Shared().AlarmState = 0;
        state::Shared().RecordHwmInfo = 0;
        state::Shared().closing = 0;
        Script(L"object 0 16 \"CPU\" value=45 info=0,90,5,1,0,0,0\n"
               L"object 1 32 \"CPU FAN\" value=2400 info=0,6000,600,1,0,0,0\n"
               L"remote 10.0.0.5 user=admin password=s3cret\n");
        MakeFolder();
    }
    void TearDown() override
    {
        session_.reset();
    }

    session::FirmwareSession& Session() noexcept { return *session_; }

    // <test program's folder>\work\<test name>\, emptied.
    void MakeFolder()
    {
        folder = testfolder::Fresh(L"work");
        SetConsoleText(settings::Paths().programDir, folder.c_str());
        SetConsoleText(settings::Paths().dataDir, folder.c_str());
        SetConsoleText(settings::Paths().settingsPath, (folder + L"Set.ini").c_str());
    }

    void Script(const std::wstring& text)
    {
        std::wstring error;
        ASSERT_TRUE(board->Script(text, &error)) << std::string(error.begin(), error.end());
    }
    std::wstring Calls() { return board->Read(L"calls"); }
    long Count(const wchar_t* key) { return std::stol(board->Read(key)); }

private:
    std::unique_ptr<session::FirmwareSession> session_;
};
