#include "session/firmwaresession.h"

#include <utility>

#include <qorv/event_lock.h>

#include "state/sharedstate.h"
#include "ui/messages.h"

namespace session {

namespace {
// How deep the calling thread is inside Locked (a call holding the lock may
// not take it again; this only answers HoldsFirmwareLock).
thread_local int t_firmwareLockDepth = 0;
} // namespace

FirmwareSession::FirmwareSession(WMIACCESS::LocatorFactory factory) : access_(std::move(factory))
{
    access_.SetStatusLine([](const wchar_t* text) { state::Shared().StatusText.Set(text); });
    // Whoever creates it first leaves it free.
    firmwareLock_.reset(::CreateEventW(nullptr, FALSE, TRUE, kFirmwareLockName));
}

FirmwareSession::~FirmwareSession() noexcept
{
    access_.Exit();
}

uint8_t FirmwareSession::Connect(const wchar_t* server, const wchar_t* user, const wchar_t* password)
{
    const uint8_t result = access_.Connect(server, user, password);
    if (result == WMIACCESS::Result::Ok) lossReported_ = false;
    return result;
}

void FirmwareSession::Exit() noexcept
{
    access_.Exit();
}

uint8_t FirmwareSession::Locked(const std::function<uint8_t()>& call)
{
    qorv::event_lock_hold hold(firmwareLock_.get());
    struct Depth {
        Depth() noexcept { ++t_firmwareLockDepth; }
        ~Depth() noexcept { --t_firmwareLockDepth; }
    } depth;
    return call();
}

bool FirmwareSession::HoldsFirmwareLock() noexcept
{
    return t_firmwareLockDepth > 0;
}

void FirmwareSession::ReportLost(HWND mainWindow) noexcept
{
    state::Shared().StatusText.Set(kOffLineText);
    if (!mainWindow || lossReported_.exchange(true)) return;
    ++lossReportsSent_;
    // Sent, as every page's report always was: the main window has started
    // its reconnect (or let the report go) when this returns.
    ::SendMessageW(mainWindow, ui::WM_CONNECTION_LOST, 0, 0);
}

} // namespace session
