#include "page/page.h"

#include <cstdio>

#include <qorv/com.h>

#include "res/resource.h"
#include "skin/surface.h"
#include "ui/consolewindows.h"
#include "ui/messages.h"
#include "ui/wait.h"

namespace {

// Other threads ask the page's own thread to start (wParam: the period) or
// stop timer 100.
constexpr UINT kStartWorkTimer = WM_APP + 49;
constexpr UINT kStopWorkTimer = WM_APP + 50;

bool OnWindowThread(HWND hwnd) noexcept
{
    return ::GetWindowThreadProcessId(hwnd, nullptr) == ::GetCurrentThreadId();
}

// Failed rounds of every page, for the soak run's report.
std::atomic<unsigned> g_failedRounds{0};

// The page events are named in creation order: Timer0 and Timer1 for the
// first page created, Timer2 and Timer3 for the next, and so on.
std::atomic<int> g_eventCounter{0};

HANDLE CreateNumberedEvent(int& number)
{
    number = g_eventCounter.fetch_add(1);
    wchar_t name[32];
    std::swprintf(name, 32, L"Timer%d", number);
    return ::CreateEventW(nullptr, FALSE, FALSE, name);
}

} // namespace

Cpage::Cpage(session::FirmwareSession& session) : ui::CDialog(IDD_PAGE), session_(session)
{
    stopEvent_.reset(CreateNumberedEvent(stopNumber_));
    workEvent_.reset(CreateNumberedEvent(workNumber_));
}

Cpage::~Cpage() noexcept
{
    // PageObject has joined every thread already; this finds nothing to wait for.
    StopThreads();
    DestroyWindow();
}

bool Cpage::CreatePage(HWND mainWindow)
{
    mainWindow_ = mainWindow;
    return Create(mainWindow);
}

void Cpage::SignalStop() noexcept
{
    if (stopEvent_) ::SetEvent(stopEvent_.get());
}

void Cpage::StopThreads() noexcept
{
    stopping_ = 1;
    SignalStop();
    // The threads may be sending us messages right now; the joins deliver them.
    worker_.Join();
    tasks_.JoinAll();
    tasksInTurn_.Stop();
}

bool Cpage::StartTask(std::function<void()> body)
{
    if (stopping_) return false;
    return tasks_.Start(std::move(body));
}

bool Cpage::StartTaskInTurn(std::function<void()> body)
{
    if (stopping_) return false;
    return tasksInTurn_.Post(std::move(body));
}

void Cpage::PaintPage()
{
    Gdiplus::Graphics* g = skin::CurrentSurface();
    if (!g || !skin::DrawsStill()) return;
    skin::DrawImage(*g, ImageAt(kIconSlot), kIconX, kIconY);
    skin::DrawTextAt(*g, title_, L"Arial", kTitlePx, Gdiplus::FontStyleBold, 0xFF009FB9, kTitleX, kTitleY);
}

void Cpage::AddStillLook(skin::LookKey& key) const
{
    key.Add(ImageAt(kIconSlot));
    key.AddText(title_, kTextUnits);
}

void Cpage::PaintChildren()
{
    ui::RepaintVisibleChildren(GetHwnd());
}

void Cpage::AddChildrenLook()
{
    ui::AddVisibleChildrenLook(GetHwnd());
}

LRESULT Cpage::OnCheckBox(UINT /*id*/, int /*checked*/)
{
    if (mainWindow_) ::SendMessageW(mainWindow_, ui::WM_REPAINT, 0, 0);
    return 0;
}

LRESULT Cpage::OnNotify105(UINT /*id*/)
{
    return 0;
}

BOOL Cpage::OnInitDialog()
{
    tooltip_.Create(GetHwnd());
    return TRUE;
}

void Cpage::OnClose()
{
    SignalStop();
    DestroyWindow();
}

void Cpage::OnDestroy()
{
    workTimerPeriod_ = 0; // the window's timers go with it
    tooltip_.Destroy();
}

INT_PTR Cpage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case ui::WM_REPAINT:
        PaintPage();
        PaintChildren();
        result = 0;
        return TRUE;
    case ui::WM_ADD_LOOK:
        if (skin::LookKey* key = skin::CurrentLook()) {
            key->Add(GetHwnd());
            AddStillLook(*key);
        }
        AddChildrenLook();
        result = 0;
        return TRUE;
    case ui::WM_CHECKBOX_CLICK:
        result = OnCheckBox(static_cast<UINT>(wParam), static_cast<int>(lParam));
        return TRUE;
    case ui::WM_EDIT_CHANGED:
        result = OnNotify105(static_cast<UINT>(wParam));
        return TRUE;
    case WM_TIMER:
        if (wParam == kWorkTimer) {
            OnWorkTimer();
            return TRUE;
        }
        OnTimer(wParam);
        return TRUE;
    case kStartWorkTimer:
        SetWorkTimer(static_cast<UINT>(wParam));
        return TRUE;
    case kStopWorkTimer:
        KillWorkTimer();
        return TRUE;
    case WM_LBUTTONDOWN:
        if (mainWindow_) DragWindow(mainWindow_);
        return TRUE;
    default:
        return ui::CDialog::OnMessage(message, wParam, lParam, result);
    }
}

bool Cpage::StartWorker()
{
    if (worker_.Started() || stopping_) return false;
    exitFlag_ = 0;
    return worker_.Start([this] { WorkerLoop(); });
}

void Cpage::WorkerLoop() noexcept
{
    const HANDLE events[2] = {stopEvent_.get(), workEvent_.get()};
    while (!exitFlag_) {
        const DWORD r = ::WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (r == WAIT_OBJECT_0) {
            exitFlag_ = 1;
        } else if (r == WAIT_OBJECT_0 + 1) {
            try {
                DoRound();
            } catch (...) {
                // The round is cut short and the worker keeps serving; the
                // failure is counted where the soak run and tests see it.
                ++failedRounds_;
                ++g_failedRounds;
            }
            HWND page = GetHwnd();
            if (RepaintAfterRound() && page && ::IsWindowVisible(page) && mainWindow_)
                ::SendMessageW(mainWindow_, ui::WM_REPAINT, 0, 0);
            ++roundsDone_;
        } else {
            break;
        }
    }
}

unsigned Cpage::FailedRoundsInProcess() noexcept
{
    return g_failedRounds;
}

WMIACCESS::ValuePack Cpage::ReadValue(int slot) const noexcept
{
    qorv::srw_shared hold(recordsLock_);
    return values_[slot];
}

void Cpage::StoreValue(int slot, const WMIACCESS::ValuePack& value) noexcept
{
    qorv::srw_exclusive hold(recordsLock_);
    values_[slot] = value;
}

WMIACCESS::ObjectInfo Cpage::ReadInfo(int slot) const noexcept
{
    qorv::srw_shared hold(recordsLock_);
    return infos_[slot];
}

void Cpage::StoreInfo(int slot, const WMIACCESS::ObjectInfo& info) noexcept
{
    qorv::srw_exclusive hold(recordsLock_);
    infos_[slot] = info;
}

void Cpage::ReadRecords(int count, WMIACCESS::ValuePack* values, WMIACCESS::ObjectInfo* infos) const noexcept
{
    qorv::srw_shared hold(recordsLock_);
    for (int slot = 0; slot < count && slot < kMaxObjects; ++slot) {
        values[slot] = values_[slot];
        infos[slot] = infos_[slot];
    }
}

void Cpage::OnWorkTimer()
{
    ::SetEvent(workEvent_.get());
}

void Cpage::SetWorkTimer(UINT periodMs) noexcept
{
    HWND page = GetHwnd();
    if (!page || stopping_) return;
    if (::SetTimer(page, kWorkTimer, periodMs, nullptr)) workTimerPeriod_ = periodMs;
}

void Cpage::KillWorkTimer() noexcept
{
    if (HWND page = GetHwnd()) ::KillTimer(page, kWorkTimer);
    workTimerPeriod_ = 0;
}

void Cpage::StartWorkTimer(UINT periodMs) noexcept
{
    HWND page = GetHwnd();
    if (!page || stopping_) return;
    if (OnWindowThread(page))
        SetWorkTimer(periodMs);
    else
        ::SendMessageW(page, kStartWorkTimer, periodMs, 0);
}

void Cpage::StopWorkTimer() noexcept
{
    HWND page = GetHwnd();
    if (!page) return;
    if (OnWindowThread(page))
        KillWorkTimer();
    else
        ::SendMessageW(page, kStopWorkTimer, 0, 0);
}

void Cpage::ReportConnectionLost()
{
    StopWorkTimer();
    session_.ReportLost(mainWindow_);
}
