#pragma once
// The page base. Every page of the console is a child dialog (IDD_PAGE)
// in the main window's page area, drawn into the main window's surface, with
// the firmware records, two events driving an optional worker, the firmware
// session (its connection, lock and loss report), a tooltip, and the
// operations the main window calls.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include <qorv/srwlock.h>
#include <qorv/unique_handle.h>
#include "session/firmwaresession.h"
#include "skin/images.h"
#include "skin/surface.h"
#include "state/sharedtext.h"
#include "ui/dialog.h"
#include "ui/taskqueue.h"
#include "ui/thread.h"
#include "ui/tooltip.h"
#include "rules/records.h"

// A page object exists only as a PageObject (see below), whose destructor
// joins the page's threads before any part of the page is destroyed.
class Cpage : public ui::CDialog {
public:
    static constexpr UINT_PTR kWorkTimer = 100;
    static constexpr int kImageSlots = 20;
    static constexpr int kMaxObjects = 10;
    // Image slot 0 is the page icon. PaintPage draws it and the title beside
    // it, on the main window's surface.
    static constexpr int kIconSlot = 0;
    static constexpr int kIconX = 42, kIconY = 115;
    static constexpr float kTitleX = 87.0f, kTitleY = 115.0f, kTitlePx = 25.0f;

    explicit Cpage(session::FirmwareSession& session);
    ~Cpage() noexcept override;

    // The operations the main window and the controls call.
    // Draws the page's own parts of the current layer (skin::CurrentLayer)
    // onto the current surface: its still parts, or what its polls change.
    // The page base draws the icon and the title, both still.
    virtual void PaintPage();
    // Adds everything the still parts PaintPage draws are drawn from to `key`
    // (see skin::LookKey); a page adds its own and calls the base.
    virtual void AddStillLook(skin::LookKey& key) const;
    virtual LRESULT OnCheckBox(UINT id, int checked);
    virtual LRESULT OnNotify105(UINT id);
    virtual void SaveSettings() {}
    virtual void LoadSettings() {}
    virtual int PageProbe(int /*index*/) { return 0; }
    virtual void Reconnected() {}

    void SetTitle(const wchar_t* title) noexcept { SetConsoleText(title_, title); }
    const wchar_t* Title() const noexcept { return title_; }

    // Creates the page's window as a hidden child of the main window.
    bool CreatePage(HWND mainWindow);
    // Asks the worker to end after the round it is in, if any.
    void SignalStop() noexcept;
    // Signals the stop event, lets no new thread or timer 100 start, and waits
    // until the worker and every short-lived thread of the page have ended,
    // delivering the messages they send meanwhile. Safe to call more than once.
    void StopThreads() noexcept;
    bool Stopping() const noexcept { return stopping_ != 0; }

    // Numbers of the page's "Timer%d" events (stop, work).
    int StopEventNumber() const noexcept { return stopNumber_; }
    int WorkEventNumber() const noexcept { return workNumber_; }
    bool WorkerRunning() const noexcept { return worker_.Running(); }
    // Short-lived threads started and not yet joined (those in turn included).
    size_t TaskCount() const noexcept { return tasks_.Size() + tasksInTurn_.Size(); }
    // Rounds of work the worker has finished (its repaint request included).
    unsigned RoundsDone() const noexcept { return roundsDone_; }
    // Rounds that ended in an exception (counted among RoundsDone too).
    unsigned FailedRounds() const noexcept { return failedRounds_; }
    // Every failed round of every page in the process.
    static unsigned FailedRoundsInProcess() noexcept;
    // The period of window timer 100 while it runs, else 0.
    UINT WorkTimerPeriod() const noexcept { return workTimerPeriod_; }

protected:
    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    void OnClose() override;
    void OnDestroy() override;

    // Draws the page's children after PaintPage: by default each visible
    // console window among them, asked in the platform's child order. A page
    // whose children do not overlap may draw them itself, which spares a
    // message per child on every repaint.
    virtual void PaintChildren();
    // Adds the look of the children PaintChildren draws; by default each
    // visible console window among them is asked, in the same order.
    virtual void AddChildrenLook();

    // Worker protocol: each work-event signal runs one DoRound on the worker
    // thread, then a repaint request while the page is visible.
    bool StartWorker();
    virtual void DoRound() {}
    // Whether a round ends with a repaint request while the page is visible.
    virtual bool RepaintAfterRound() const { return true; }
    // Window timer 100: by default one round of work per tick.
    virtual void OnWorkTimer();

    // Starts a short-lived thread owned by the page (joined at the latest by
    // StopThreads). Window thread only. False while stopping, or when the
    // thread could not be made.
    bool StartTask(std::function<void()> body);
    // Likewise, but the task runs only once every task started in turn before
    // it has ended (ui::CTaskQueue).
    bool StartTaskInTurn(std::function<void()> body);

    session::FirmwareSession& Session() const noexcept { return session_; }
    // Runs `call` while holding the console-wide firmware lock.
    uint8_t Locked(const std::function<uint8_t()>& call) { return session_.Locked(call); }
    // The page's report of a lost connection from its worker: timer 100
    // stopped, then the session's report (status line, the main window told).
    void ReportConnectionLost();
    // Start (or restart) and stop timer 100 from any thread: a timer belongs to
    // its window's thread, so another thread asks that one. Starting does
    // nothing once the page is stopping.
    void StartWorkTimer(UINT periodMs) noexcept;
    void StopWorkTimer() noexcept;

    HWND MainWindow() const noexcept { return mainWindow_; }
    Gdiplus::Image* ImageAt(int slot) const noexcept { return images_[slot].get(); }

    skin::Image images_[kImageSlots];
    std::atomic<uint32_t> abnormalMask_{0};
    std::atomic<uint32_t> alarmMask_{0};
    wchar_t title_[kTextUnits] = {};
    // The page's firmware objects: filled on the window thread (probe,
    // window initialisation) before any thread of the page reads them.
    WMIACCESS::ObjectIdList objects_ = {};

    // The records of the page's objects, which its worker and tasks write while
    // the window thread draws them: copied in and out whole under one lock.
    WMIACCESS::ValuePack ReadValue(int slot) const noexcept;
    void StoreValue(int slot, const WMIACCESS::ValuePack& value) noexcept;
    WMIACCESS::ObjectInfo ReadInfo(int slot) const noexcept;
    void StoreInfo(int slot, const WMIACCESS::ObjectInfo& info) noexcept;
    // The first `count` records of both kinds, copied together.
    void ReadRecords(int count, WMIACCESS::ValuePack* values, WMIACCESS::ObjectInfo* infos) const noexcept;
    // Changes a record in place under the lock (`change` must not block).
    template <class F>
    void UpdateValue(int slot, F&& change)
    {
        qorv::srw_exclusive hold(recordsLock_);
        change(values_[slot]);
    }
    template <class F>
    void UpdateInfo(int slot, F&& change)
    {
        qorv::srw_exclusive hold(recordsLock_);
        change(infos_[slot]);
    }

    ui::CToolTip tooltip_;
    qorv::unique_handle stopEvent_;
    qorv::unique_handle workEvent_;
    std::atomic<int32_t> exitFlag_{0};

private:
    // Implemented only by PageObject, so that no other page object can exist.
    virtual void Sealed() noexcept = 0;
    void WorkerLoop() noexcept;
    void SetWorkTimer(UINT periodMs) noexcept;
    void KillWorkTimer() noexcept;

    session::FirmwareSession& session_;
    mutable SRWLOCK recordsLock_ = SRWLOCK_INIT;
    WMIACCESS::ObjectInfo infos_[kMaxObjects] = {};
    WMIACCESS::ValuePack values_[kMaxObjects] = {};
    ui::CThread worker_;
    ui::CThreadGroup tasks_;
    ui::CTaskQueue tasksInTurn_;
    std::atomic<int32_t> stopping_{0};
    std::atomic<UINT> workTimerPeriod_{0};
    std::atomic<unsigned> roundsDone_{0};
    std::atomic<unsigned> failedRounds_{0};
    HWND mainWindow_ = nullptr;
    int stopNumber_ = -1;
    int workNumber_ = -1;
};

// A page as the console makes it. Its destructor runs first, while every part
// of the page exists: it joins the page's threads and destroys its window, so
// no worker runs a page's code, and no window message reaches it, once any of
// the page's own destructors has begun.
template <class P>
class PageObject final : public P {
public:
    using P::P;
    ~PageObject() noexcept override
    {
        this->StopThreads();
        this->DestroyWindow();
    }

private:
    void Sealed() noexcept override {}
};

template <class P, class... Args>
std::unique_ptr<P> MakePage(Args&&... args)
{
    return std::make_unique<PageObject<P>>(std::forward<Args>(args)...);
}
