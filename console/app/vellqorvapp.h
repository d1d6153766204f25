#pragma once
// The application: prepares the process (sockets, common controls, the
// instance mutex, GDI+ and the shared images, the settings path, COM), runs
// the main window modally and releases everything at exit.

#include <windows.h>

#include <memory>

#include <qorv/unique_handle.h>
#include "session/firmwaresession.h"
#include "skin/images.h"

class CVellQorvApp {
public:
    CVellQorvApp() = default;
    ~CVellQorvApp() noexcept;
    CVellQorvApp(const CVellQorvApp&) = delete;
    CVellQorvApp& operator=(const CVellQorvApp&) = delete;

    // Start-up, the modal run of the main window, exit. Answers the exit code.
    int Run();

private:
    bool InitInstance();
    void ExitInstance() noexcept;

    bool socketsUp_ = false;
    qorv::unique_handle instanceMutex_;
    std::unique_ptr<skin::GdiplusSession> gdiplus_;
    bool comUp_ = false;
    // Made once at start-up, before any window or thread exists.
    std::unique_ptr<session::FirmwareSession> session_;
};
