#include "app/vellqorvapp.h"

#include <winsock2.h>
#include <commctrl.h>
#include <objbase.h>

#include "app/vellqorvdlg.h"
#include "settings/datapaths.h"
#include "skin/sharedimages.h"
#include "state/sharedstate.h"

CVellQorvApp::~CVellQorvApp() noexcept
{
    ExitInstance();
}

int CVellQorvApp::Run()
{
    if (!InitInstance()) {
        ExitInstance();
        return 1;
    }
    {
        CVellQorvDlg dialog(*session_);
        dialog.DoModal(nullptr);
    }
    ExitInstance();
    return 0;
}

bool CVellQorvApp::InitInstance()
{
    WSADATA wsa;
    socketsUp_ = ::WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    if (!socketsUp_) ::MessageBoxW(nullptr, L"Failed to Initialize Sockets", L"Qorv", MB_OK | MB_ICONERROR);

    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);

    // Created, not owned; held until the process ends.
    instanceMutex_.reset(::CreateMutexW(nullptr, FALSE, L"{8D35666C-21D6-4111-832F-81F1CAA1E70C}"));

    gdiplus_ = std::make_unique<skin::GdiplusSession>();
    skin::LoadSharedImages();

    state::Shared().StatusText.Clear();
    settings::InitProgramPaths();
    settings::ReportDataFolder();

    comUp_ = SUCCEEDED(::CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_SPEED_OVER_MEMORY));
    if (!comUp_) return false;
    session_ = std::make_unique<session::FirmwareSession>();
    return true;
}

void CVellQorvApp::ExitInstance() noexcept
{
    skin::ReleaseSharedImages();
    gdiplus_.reset();
    // The connection's interfaces go before COM does.
    session_.reset();
    if (comUp_) {
        ::CoUninitialize();
        comUp_ = false;
    }
    if (socketsUp_) {
        ::WSACleanup();
        socketsUp_ = false;
    }
}
