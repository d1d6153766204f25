/*
 * Runs callables on threads that their owner joins. Start puts the body on the heap and passes its
 * address to Main, which runs it with COM initialised and then deletes it. handle_ stays set from
 * a successful Start until Join, whether the thread still runs or not. CThreadGroup holds such
 * threads in a list, which never moves its elements, as CThread can be neither copied nor moved.
 */
#include "ui/thread.h"

#include <memory>

#include <qorv/com.h>

#include "ui/wait.h"

namespace ui {

bool CThread::Start(std::function<void()> body)
{
    Join();
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    handle_.reset(::CreateThread(nullptr, 0, Main, owned.get(), 0, nullptr));
    if (!handle_) return false;
    // Given up only after creation succeeded; on failure the unique_ptr still frees the body.
    owned.release(); // the thread deletes it
    return true;
}

void CThread::Join() noexcept
{
    if (!handle_) return;
    if (::GetThreadId(handle_.get()) == ::GetCurrentThreadId()) {
        // A thread cannot wait for itself; its handle is all that is left.
        handle_.reset();
        return;
    }
    ui::WaitDeliveringSent(handle_.get());
    handle_.reset();
}

bool CThread::Running() const noexcept
{
    return handle_ && ::WaitForSingleObject(handle_.get(), 0) == WAIT_TIMEOUT;
}

DWORD WINAPI CThread::Main(void* body) noexcept
{
    std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(body));
    qorv::com_init com;
    try {
        (*run)();
    } catch (...) {
        // Nothing may unwind out of a thread.
    }
    return 0;
}

bool CThreadGroup::Start(std::function<void()> body)
{
    ReapEnded();
    try {
        threads_.emplace_back();
    } catch (...) {
        return false;
    }
    if (threads_.back().Start(std::move(body))) return true;
    // Removes the entry whose thread never started, so Size does not count it.
    threads_.pop_back();
    return false;
}

void CThreadGroup::JoinAll() noexcept
{
    for (CThread& thread : threads_) thread.Join();
    threads_.clear();
}

size_t CThreadGroup::Running() const noexcept
{
    size_t n = 0;
    for (const CThread& thread : threads_)
        if (thread.Running()) ++n;
    return n;
}

void CThreadGroup::ReapEnded() noexcept
{
    // Erasing an entry runs its destructor, whose Join returns promptly because the thread has
    // ended.
    threads_.remove_if([](const CThread& thread) { return !thread.Running(); });
}

} // namespace ui
