#pragma once
// What the benchmarks share: the console's settings and logs in a folder of
// their own, a simulated board inside the program behind the console's
// connection, and the main window after a local login with one page shown.

#include <windows.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "app/pagebar.h"
#include "app/vellqorvdlg.h"
#include "board_model.h"
#include "session/firmwaresession.h"
#include "settings/datapaths.h"
#include "state/sharedstate.h"
#include "ui/messages.h"
#include "ui/wait.h"
#include "wbem_sim.h"

namespace bench {

// <program's folder>\<name>\, made if missing; Set.ini and the logs go there.
inline std::wstring UseWorkFolder(const wchar_t* name)
{
    wchar_t exe[MAX_PATH];
    ::GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring dir(exe);
    dir.resize(dir.find_last_of(L'\\') + 1);
    dir += name;
    dir += L'\\';
    ::CreateDirectoryW(dir.c_str(), nullptr);
    SetConsoleText(settings::Paths().programDir, dir.c_str());
    SetConsoleText(settings::Paths().dataDir, dir.c_str());
    SetConsoleText(settings::Paths().settingsPath, (dir + L"Set.ini").c_str());
    return dir;
}

// The login the console makes: the local machine, or a remote one by address
// with a user and password the board's script lets in.
struct ConsoleLogin {
    bool remote = false;
    const wchar_t* server = L"Local(127.0.0.1)";
    const wchar_t* user = L"";
    const wchar_t* password = L"";
    // Runs before the main window is created (it may replace pages).
    std::function<void(CVellQorvDlg&, session::FirmwareSession&)> beforeCreate;
};

// Runs `measure(dlg)` with the console logged in (`login`) to a board made
// from `script`, page `page` shown; answers its status, or 1 (with a line
// printed) when that cannot be set up. The connection is closed again
// afterwards. `prepare(board)` runs before the console makes its first call.
template <class Prepare, class Measure>
int WithConsoleLoggedIn(const ConsoleLogin& login, const wchar_t* script, int page,
                        std::shared_ptr<boardsim::BoardModel>& board, Prepare prepare, Measure measure)
{
    board = std::make_shared<boardsim::BoardModel>();
    std::wstring error;
    if (!board->Script(script, &error)) {
        std::printf("board script: %ls\n", error.c_str());
        return 1;
    }
    prepare(*board);
    auto model = board;
    session::FirmwareSession session(
        [model](IWbemLocator** locator) { return boardsim::CreateLocator(model, locator); });
    state::Shared().StatusText.Clear();
    session.Access().SetRemote(login.remote);
    int status = 1;
    if (session.Connect(login.server, login.user, login.password) != 0) {
        std::printf("could not connect to the simulated board\n");
    } else {
        CVellQorvDlg dlg(session, false);
        if (login.beforeCreate) login.beforeCreate(dlg, session);
        if (!dlg.Create(nullptr)) {
            std::printf("main window not created\n");
        } else {
            HWND main = dlg.GetHwnd();
            ::ShowWindow(main, SW_SHOWNOACTIVATE);
            ui::PumpFor(50);
            ::SendMessageW(main, ui::WM_LOGIN_COMPLETE, 0, 0);
            ::SendMessageW(main, WM_COMMAND, MAKEWPARAM(kPageTable[page].commandId, BN_CLICKED), 0);
            ui::PumpFor(100);
            status = measure(dlg);
            ::SendMessageW(main, WM_CLOSE, 0, 0);
        }
    }
    session.Exit();
    session.Access().SetRemote(false);
    return status;
}

// The same after a local login.
template <class Prepare, class Measure>
int WithConsoleOnBoard(const wchar_t* script, int page, std::shared_ptr<boardsim::BoardModel>& board,
                       Prepare prepare, Measure measure)
{
    return WithConsoleLoggedIn(ConsoleLogin{}, script, page, board, prepare, measure);
}

template <class Measure>
int WithConsoleOnBoard(const wchar_t* script, int page, std::shared_ptr<boardsim::BoardModel>& board,
                       Measure measure)
{
    return WithConsoleOnBoard(script, page, board, [](boardsim::BoardModel&) {}, measure);
}

} // namespace bench
