#pragma once
// The console's firmware session: the one connection of the access layer, the
// console-wide firmware lock, and the one report of a lost connection.
//
// The application makes the session once, before any window or thread
// exists, and hands it to the main window, the login panel and the pages; it
// lives until every thread that uses it has been joined.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>

#include <qorv/unique_handle.h>
#include "rules/records.h"
#include "wmiaccess/wmimethod.h"

namespace session {

class FirmwareSession {
public:
    // The lock's name: every page of every console process, and anything else
    // that opens the name, waits for the same event.
    static constexpr wchar_t kFirmwareLockName[] = L"oUL_CIBGI";
    static constexpr wchar_t kOffLineText[] = L"Server is OFF Line";

    // factory: how the access layer makes its WMI locator (tests hand in a
    // simulated board). The access layer writes its progress into the
    // console's status line.
    explicit FirmwareSession(WMIACCESS::LocatorFactory factory = WMIACCESS::DefaultLocatorFactory);
    // Releases the connection (the access layer's Exit); COM must still be up.
    ~FirmwareSession() noexcept;
    FirmwareSession(const FirmwareSession&) = delete;
    FirmwareSession& operator=(const FirmwareSession&) = delete;

    // The access layer, for the firmware and power calls and the flags.
    WMIACCESS::CWmiMethod& Access() noexcept { return access_; }
    const WMIACCESS::CWmiMethod& Access() const noexcept { return access_; }

    // Opens the connection (an empty server text reconnects with the kept
    // credentials). A connection made ends the loss reported before it, so
    // the next loss is reported again.
    [[nodiscard]] uint8_t Connect(const wchar_t* server, const wchar_t* user, const wchar_t* password);
    void Exit() noexcept;

    // Whether a call's result means the connection is gone (8 or 17).
    static constexpr bool IsLost(uint8_t result) noexcept { return WMIACCESS::IsLostResult(result); }

    // Runs `call` while holding the console-wide firmware lock.
    uint8_t Locked(const std::function<uint8_t()>& call);
    // Whether the calling thread is inside Locked: what a watcher of the
    // firmware calls (the soak run) tells a locked call from another by.
    static bool HoldsFirmwareLock() noexcept;

    // The one report of a lost connection, from any thread: the status line
    // reads "Server is OFF Line", and `mainWindow` hears WM_USER+108 once for
    // the loss, however many pages and threads report it, until the
    // connection is made again or the main window lets the report go. With no
    // main window only the status line is written.
    void ReportLost(HWND mainWindow) noexcept;
    // The main window took the report without reconnecting (it found the
    // connection up): the next report is sent again.
    void LetLossReportGo() noexcept { lossReported_ = false; }
    // Whether a report is out and not yet ended; how many were sent.
    bool LossReported() const noexcept { return lossReported_; }
    unsigned LossReportsSent() const noexcept { return lossReportsSent_; }

private:
    WMIACCESS::CWmiMethod access_;
    qorv::unique_handle firmwareLock_;
    std::atomic<bool> lossReported_{false};
    std::atomic<unsigned> lossReportsSent_{0};
};

} // namespace session
