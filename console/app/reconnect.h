#pragma once
// The main window's reconnect: after a page reports a lost connection
// (WM_USER+108) it tries Connect with the kept credentials every 500 ms
// (timer 103), one attempt at a time on a worker, until one succeeds; then
// it clears the status line and tells the main window (WM_USER+109).

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "session/firmwaresession.h"
#include "ui/thread.h"

class CReconnect {
public:
    static constexpr UINT_PTR kTimer = 103;
    static constexpr UINT kPeriodMs = 500;
    // The attempt worker asks the window's thread to stop timer 103.
    static constexpr UINT kStopTimerMessage = WM_APP + 2;

    explicit CReconnect(session::FirmwareSession& session) noexcept : session_(session) {}
    ~CReconnect() noexcept { Stop(); }
    CReconnect(const CReconnect&) = delete;
    CReconnect& operator=(const CReconnect&) = delete;

    // The window whose thread owns timer 103 and hears the attempt's messages.
    void Attach(HWND window) noexcept { window_ = window; }

    // A page reported the loss: starts the timer unless the connection is up
    // (the report is let go) or a reconnect is under way.
    void OnConnectionLost();
    // Timer 103: starts an attempt unless one runs or `closing`.
    void OnTimer(bool closing);
    // kStopTimerMessage, on the window's thread.
    void StopTimer() noexcept;
    // Stops the timer and waits for the attempt under way, delivering the
    // messages it sends meanwhile.
    void Stop() noexcept;

    bool Reconnecting() const noexcept { return reconnecting_ != 0; }
    bool AttemptRunning() const noexcept { return attempt_ != 0; }

private:
    void Attempt() noexcept;

    session::FirmwareSession& session_;
    HWND window_ = nullptr;
    std::atomic<int32_t> reconnecting_{0};
    std::atomic<int32_t> attempt_{0};
    ui::CThread worker_;
};
