#pragma once
// Tasks that must reach the firmware in the order they were asked for (the
// smart fan page's settings: the fan must end with the values of the last
// press). Each task runs on a thread of its own, as a short-lived thread of
// its owner, and waits there for the tasks posted before it to end: the
// window thread never waits for a task's turn, and a task still sees what
// was true when it was posted. The firmware lock alone would not do, since
// it lets waiting threads in in any order.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "ui/thread.h"

namespace ui {

class CTaskQueue {
public:
    CTaskQueue() = default;
    ~CTaskQueue() noexcept { Stop(); }
    CTaskQueue(const CTaskQueue&) = delete;
    CTaskQueue& operator=(const CTaskQueue&) = delete;

    // Starts `task` on a new thread; it runs once every task posted before it
    // has ended (a task that throws has ended too). False once stopped, or
    // when the thread could not be made; the task never runs then.
    bool Post(std::function<void()> task);
    // Accepts no more tasks and waits until every accepted one has run to its
    // end, in turn, delivering the messages they send meanwhile. Once it has
    // returned nothing of the queue runs. Safe to call more than once.
    void Stop() noexcept;
    bool Stopped() const noexcept { return stopped_; }
    // Threads started and not yet joined (running, waiting or ended).
    size_t Size() const noexcept { return threads_.Size(); }

private:
    void RunInTurn(uint64_t ticket, const std::function<void()>& task) noexcept;

    std::mutex turnLock_;
    std::condition_variable turnChanged_;
    uint64_t nowServing_ = 0; // under turnLock_
    // The owner's thread only (Post and Stop are called from there).
    uint64_t nextTicket_ = 0;
    bool stopped_ = false;
    // Last, so that the threads are joined before the rest goes.
    CThreadGroup threads_;
};

} // namespace ui
