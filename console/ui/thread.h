#pragma once
// One owner for each thread the console starts. The thread runs in the
// multithreaded apartment (firmware calls are made from there); whoever owns
// it joins it, at the latest in the owner's destructor, so no thread outlives
// the object whose members it uses. Joining keeps delivering the messages
// other threads send to this thread's windows, because workers send theirs
// synchronously and would otherwise wait for us while we wait for them.

#include <windows.h>

#include <functional>
#include <list>

#include <qorv/unique_handle.h>

namespace ui {

class CThread {
public:
    CThread() noexcept = default;
    ~CThread() noexcept { Join(); }
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // Runs `body` on a new thread. A thread started earlier is joined first.
    // False when the thread could not be created (nothing runs then).
    bool Start(std::function<void()> body);
    // Waits until the thread has ended, delivering sent messages meanwhile.
    // Safe when no thread was started, and more than once.
    void Join() noexcept;
    // True while a started thread has not yet ended.
    bool Running() const noexcept;
    bool Started() const noexcept { return handle_.valid(); }
    HANDLE Handle() const noexcept { return handle_.get(); }

private:
    static DWORD WINAPI Main(void* body) noexcept;

    qorv::unique_handle handle_;
};

// Short-lived threads of one owner (a page's setting, power or liveness
// workers). Each runs freely; the ones that have ended are joined when the
// next one starts, and JoinAll waits for the rest. Used from the owner's
// thread only.
class CThreadGroup {
public:
    CThreadGroup() = default;
    ~CThreadGroup() noexcept { JoinAll(); }
    CThreadGroup(const CThreadGroup&) = delete;
    CThreadGroup& operator=(const CThreadGroup&) = delete;

    bool Start(std::function<void()> body);
    void JoinAll() noexcept;
    // Threads started and not yet joined (ended or not).
    size_t Size() const noexcept { return threads_.size(); }
    // Threads still running.
    size_t Running() const noexcept;

private:
    void ReapEnded() noexcept;

    std::list<CThread> threads_;
};

} // namespace ui
