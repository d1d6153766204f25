// The in-order task queue on its own: each task on a thread of its own, one
// at a time in the order posted, a throwing task passing its turn on, and
// Stop waiting for every accepted task while delivering what they send.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <vector>

#include <qorv/unique_handle.h>

#include "ui/taskqueue.h"
#include "ui/wait.h"

namespace {

// Lets the tasks go however a test ends, so that no task waits for ever.
struct OpenOnExit {
    HANDLE event;
    ~OpenOnExit() { ::SetEvent(event); }
};

TEST(TaskQueueTest, TasksRunOneAtATimeInPostOrderEachOnItsOwnThread)
{
    constexpr int kTasks = 16;
    constexpr int kThrows = 5;
    qorv::unique_handle gate(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(gate);
    std::mutex lock;
    std::vector<int> order;
    std::set<DWORD> threads;
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    ui::CTaskQueue queue;
    OpenOnExit openOnExit{gate.get()};

    for (int k = 0; k < kTasks; ++k) {
        ASSERT_TRUE(queue.Post([&, k] {
            // Every thread exists and waits at the gate before any may pass:
            // only the queue's turns keep them in order.
            ::WaitForSingleObject(gate.get(), INFINITE);
            const int now = ++running;
            most = std::max(most.load(), now);
            {
                std::lock_guard<std::mutex> hold(lock);
                order.push_back(k);
                threads.insert(::GetCurrentThreadId());
            }
            ::SwitchToThread(); // room for another task to slip in, were it allowed to
            --running;
            if (k == kThrows) throw std::runtime_error("a task that fails");
        }));
    }
    EXPECT_EQ(static_cast<size_t>(kTasks), queue.Size());
    EXPECT_TRUE(order.empty());
    ::SetEvent(gate.get());
    queue.Stop();

    std::vector<int> expected(kTasks);
    for (int k = 0; k < kTasks; ++k) expected[k] = k;
    EXPECT_EQ(expected, order) << "in post order, the ones after the throwing task included";
    EXPECT_EQ(1, most.load()) << "one task at a time";
    EXPECT_EQ(static_cast<size_t>(kTasks), threads.size()) << "a thread per task";
    EXPECT_EQ(0u, threads.count(::GetCurrentThreadId())) << "none on the owner's thread";
    EXPECT_EQ(0u, queue.Size());
}

// A window of the test's thread that counts what the tasks send it.
class Receiver {
public:
    Receiver()
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QorvTaskQueueReceiver";
        ::RegisterClassW(&wc);
        hwnd = ::CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    }
    ~Receiver() { ::DestroyWindow(hwnd); }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    HWND hwnd = nullptr;
    static inline std::atomic<int> received{0};

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_APP) {
            ++received;
            return 1;
        }
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    }
};

TEST(TaskQueueTest, StopRunsEveryAcceptedTaskDeliveringWhatTheySendThenNothingRuns)
{
    constexpr int kTasks = 4;
    Receiver receiver;
    ASSERT_NE(nullptr, receiver.hwnd);
    Receiver::received = 0;
    qorv::unique_handle gate(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(gate);
    std::atomic<int> delivered{0};
    std::atomic<int> finished{0};
    ui::CTaskQueue queue;
    OpenOnExit openOnExit{gate.get()};

    for (int k = 0; k < kTasks; ++k) {
        ASSERT_TRUE(queue.Post([&] {
            ::WaitForSingleObject(gate.get(), INFINITE);
            // Answered only while this thread delivers sent messages, which
            // it does nowhere but inside Stop: a timeout means Stop did not.
            DWORD_PTR answer = 0;
            if (::SendMessageTimeoutW(receiver.hwnd, WM_APP, 0, 0, SMTO_NORMAL, 5000, &answer) && answer == 1)
                ++delivered;
            ++finished;
        }));
    }
    // Every task is still waiting when Stop begins: the first at the gate,
    // the others for their turn.
    ::SetEvent(gate.get());
    queue.Stop();
    EXPECT_EQ(kTasks, finished.load()) << "Stop returned only after every accepted task had ended";
    EXPECT_EQ(kTasks, delivered.load());
    EXPECT_EQ(kTasks, Receiver::received.load());
    EXPECT_TRUE(queue.Stopped());
    EXPECT_EQ(0u, queue.Size());

    std::atomic<bool> ran{false};
    EXPECT_FALSE(queue.Post([&] { ran = true; })) << "no task is accepted after Stop";
    EXPECT_EQ(0u, queue.Size());
    queue.Stop(); // again: nothing to wait for
    ui::PumpFor(100);
    EXPECT_FALSE(ran.load());
}

} // namespace
