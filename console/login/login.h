#pragma once
// The login panel: the first thing the operator sees. It covers the main
// window until a local or remote login succeeds, then tells the main window
// (WM_USER+103) and closes. Right after it is shown the main window runs its
// start-up login step, which logs in by itself when the stored options ask.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

#include <qorv/unique_handle.h>
#include "session/firmwaresession.h"
#include "skin/images.h"
#include "skin/mybutton.h"
#include "skin/mycheckbox.h"
#include "skin/myedit.h"
#include "ui/dialog.h"
#include "ui/thread.h"
#include "ui/tooltip.h"

class CLogin : public ui::CDialog {
public:
    static constexpr UINT kLocalId = 1000;
    static constexpr UINT kRemoteId = 1001;
    static constexpr UINT kMinimizeId = 1002;
    static constexpr UINT kCloseId = 1003;
    static constexpr UINT kClearId = 1004;
    static constexpr UINT kLoginId = 1005;
    static constexpr UINT kBackId = 1025;
    static constexpr UINT kRememberId = 1500;
    static constexpr UINT_PTR kAutoRemoteTimer = 101;
    static constexpr UINT_PTR kAutoLoginTimer = 102;
    static constexpr UINT_PTR kLocalDoneTimer = 200;

    explicit CLogin(session::FirmwareSession& session);
    ~CLogin() noexcept override;

    // Run once right after the panel is shown: logs in by itself when the
    // stored options ask for it.
    void StartupLoginStep();

    // The message box text for a result of Connect; null for results that
    // show nothing.
    static const wchar_t* FailureMessage(uint8_t code) noexcept;

    bool Busy() const noexcept { return busy_ != 0; }
    int AutoLogin() const noexcept { return autoLogin_; }
    CMyEDIT& IpField() noexcept { return ip_; }
    CMyEDIT& UserField() noexcept { return user_; }
    CMyEDIT& PasswordField() noexcept { return password_; }
    CMyCheckBox& RememberBox() noexcept { return remember_; }
    CMyButton& LoginButton() noexcept { return login_; }
    CMyButton& LocalButton() noexcept { return local_; }
    CMyButton& RemoteButton() noexcept { return remote_; }
    CMyButton& BackButton() noexcept { return back_; }

protected:
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    BOOL OnInitDialog() override;
    bool OnCommand(UINT id, UINT code, HWND control) override;
    void OnTimer(UINT_PTR id) override;
    void OnClose() override;
    void OnDestroy() override;
    // Enter and Escape never log in or close the panel.
    void OnOK() override {}
    void OnCancel() override {}

private:
    // What the connect worker connects with, copied on the window thread.
    struct Credentials {
        std::wstring host;
        std::wstring user;
        std::wstring password;
        int remember = 0;
        ~Credentials() noexcept;
    };

    void Paint();
    void LocalLogin();
    void ShowRemoteForm();
    void ShowChoosing();
    void PressLogin();
    void ShowFormControls(bool remote);
    HWND MainWindow() const noexcept { return ::GetParent(GetHwnd()); }
    void Repaint() const noexcept;
    void ConnectWorker() noexcept;

    CMyButton minimize_;
    CMyButton close_;
    CMyButton local_;
    CMyButton remote_;
    CMyButton back_;
    CMyEDIT ip_;
    CMyEDIT user_;
    CMyEDIT password_;
    CMyCheckBox remember_;
    CMyButton clear_;
    CMyButton login_;
    ui::CToolTip tooltip_;

    skin::Image background_;
    skin::Image localNormal_;
    skin::Image remoteNormal_;
    skin::Image localHover_;
    skin::Image remoteHover_;
    skin::Image form_;
    skin::Image buttonNormal_; // Clear and Login
    skin::Image buttonHover_;
    skin::Image backNormal_;
    skin::Image backHover_;

    session::FirmwareSession& session_;
    std::atomic<int32_t> busy_{0};
    int autoLogin_ = 0;
    qorv::unique_handle completion_; // "TimerExit"
    ui::CThread worker_; // the connect worker
    Credentials pending_;
};
