#pragma once
// A main window with its login panel, built the way the application builds
// it, for the tests of the login flows and of the SETUP page.

#include <memory>
#include <string>

#include "app/vellqorvdlg.h"
#include "console_fixture.h"
#include "login/login.h"
#include "settings/profile.h"
#include "settings/storedrecord.h"
#include "ui/messages.h"
#include "ui/wait.h"

class LoginFlowTest : public BoardConsoleTest {
protected:
    std::unique_ptr<CVellQorvDlg> dlg;

    // Creates the main window; the panel runs its start-up step at once.
    void Open()
    {
        if (!dlg) dlg = std::make_unique<CVellQorvDlg>(Session(), true);
        ASSERT_TRUE(dlg->Create(nullptr));
        ::ShowWindow(dlg->GetHwnd(), SW_SHOWNOACTIVATE);
    }
    void TearDown() override
    {
        if (dlg && dlg->GetHwnd()) ::SendMessageW(dlg->GetHwnd(), WM_CLOSE, 0, 0);
        dlg.reset();
        BoardConsoleTest::TearDown();
    }
    CLogin& Panel() { return *dlg->LoginPanel(); }
    bool PanelOpen() { return dlg->LoginPanel() && dlg->LoginPanel()->GetHwnd(); }
    void Press(UINT id) { ::SendMessageW(Panel().GetHwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Presses "Login" as the operator does: posted, so a message box shown
    // meanwhile does not hold the test.
    void PostPress(UINT id) { ::PostMessageW(Panel().GetHwnd(), WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    // Pumps until `done` or the time-out; answers whether `done` came true.
    template <typename Done>
    bool PumpUntil(Done done, DWORD timeoutMs = 8000)
    {
        const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
        while (!done()) {
            if (::GetTickCount64() > deadline) return false;
            ui::PumpFor(20);
        }
        return true;
    }
    bool LoggedIn() { return dlg->OfferedMask() != 0; }

    std::wstring Setting(const wchar_t* key)
    {
        return profile::ReadText(settings::Paths().settingsPath, settings::kSetupSection, key);
    }
    void SetSetting(const wchar_t* key, const std::wstring& value)
    {
        ASSERT_TRUE(profile::WriteEntry(settings::Paths().settingsPath, settings::kSetupSection, key, value));
    }
    std::string SettingsFile()
    {
        std::string text;
        HANDLE file = ::CreateFileW(settings::Paths().settingsPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return text;
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(file, buffer, sizeof(buffer), &got, nullptr) && got) text.append(buffer, got);
        ::CloseHandle(file);
        return text;
    }

    // Fills the remote form as typed text.
    void FillForm(const wchar_t* host, const wchar_t* user, const wchar_t* password)
    {
        Panel().IpField().SetText(host);
        Panel().UserField().SetText(user);
        Panel().PasswordField().SetText(password);
    }
};
