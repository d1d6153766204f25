#include "app/reconnect.h"

#include "state/sharedstate.h"
#include "ui/messages.h"

void CReconnect::OnConnectionLost()
{
    if (reconnecting_) return;
    if (session_.Access().IsConnected()) {
        // Nothing to reconnect; the next loss is reported again.
        session_.LetLossReportGo();
        return;
    }
    reconnecting_ = 1;
    ::SetTimer(window_, kTimer, kPeriodMs, nullptr);
}

void CReconnect::OnTimer(bool closing)
{
    if (attempt_ || closing) return;
    // The previous worker has cleared its flag and is at most returning;
    // Start joins it first.
    attempt_ = 1;
    if (!worker_.Start([this] { Attempt(); })) attempt_ = 0;
}

void CReconnect::StopTimer() noexcept
{
    if (window_) ::KillTimer(window_, kTimer);
}

void CReconnect::Stop() noexcept
{
    StopTimer();
    worker_.Join();
}

void CReconnect::Attempt() noexcept
{
    state::SharedState& shared = state::Shared();
    shared.StatusText.Set(L"Connecting to the server...");
    ::SendMessageW(window_, ui::WM_REPAINT, 0, 0);
    if (session_.Connect(L"", L"", L"") == WMIACCESS::Result::Ok) {
        shared.StatusText.Clear();
        ::SendMessageW(window_, kStopTimerMessage, 0, 0);
        reconnecting_ = 0;
        // A report that came in while this attempt was finishing was not
        // acted on: the next one is sent again.
        session_.LetLossReportGo();
        ::SendMessageW(window_, ui::WM_REPAINT, 0, 0);
        ::SendMessageW(window_, ui::WM_CONNECTION_BACK, 0, 0);
    }
    attempt_ = 0;
}
