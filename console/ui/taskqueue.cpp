#include "ui/taskqueue.h"

#include <utility>

namespace ui {

bool CTaskQueue::Post(std::function<void()> task)
{
    if (stopped_) return false;
    const uint64_t ticket = nextTicket_;
    // A ticket is spent only by a thread that exists, so no task ever waits
    // for one that was never started.
    if (!threads_.Start([this, ticket, task = std::move(task)] { RunInTurn(ticket, task); })) return false;
    ++nextTicket_;
    return true;
}

void CTaskQueue::Stop() noexcept
{
    stopped_ = true;
    // The tasks may be sending us messages right now; the joins deliver them.
    threads_.JoinAll();
}

void CTaskQueue::RunInTurn(uint64_t ticket, const std::function<void()>& task) noexcept
{
    {
        std::unique_lock<std::mutex> hold(turnLock_);
        turnChanged_.wait(hold, [&] { return nowServing_ == ticket; });
    }
    try {
        task();
    } catch (...) {
        // The turn passes on all the same; nothing may unwind out of a thread.
    }
    {
        std::lock_guard<std::mutex> hold(turnLock_);
        ++nowServing_;
    }
    turnChanged_.notify_all();
}

} // namespace ui
