// The page base on its own: the worker protocol, the firmware lock, the
// report of a lost connection, timer 100 and short-lived threads driven from
// other threads, and what a page that overrides nothing does.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

#include "console_fixture.h"
#include "main_stand_in.h"
#include "page/page.h"
#include "page_drawing.h"
#include "skin/surface.h"
#include "ui/layeredsurface.h"
#include "ui/messages.h"
#include "ui/thread.h"
#include "ui/wait.h"

namespace {

// A polling page: each round checks that it holds the console's firmware
// lock, and the test can make a round report a lost connection.
class PollingPage : public Cpage {
public:
    using Cpage::Cpage;
    std::atomic<int> rounds{0};
    std::atomic<int> lockHeldInRound{0};
    std::atomic<bool> loseConnection{false};
    std::atomic<bool> inRound{false};
    HANDLE roundGate = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);

protected:
    BOOL OnInitDialog() override
    {
        Cpage::OnInitDialog();
        StartWorker();
        ::SetTimer(GetHwnd(), kWorkTimer, 50, nullptr);
        return TRUE;
    }
    void DoRound() override
    {
        inRound = true;
        ::WaitForSingleObject(roundGate, INFINITE);
        const uint8_t result = Locked([this] {
            // Another opener of the named lock finds it taken.
            HANDLE lock = ::OpenEventW(SYNCHRONIZE, FALSE, L"oUL_CIBGI");
            if (lock && ::WaitForSingleObject(lock, 0) == WAIT_TIMEOUT) ++lockHeldInRound;
            if (lock) ::CloseHandle(lock);
            return static_cast<uint8_t>(loseConnection ? 17 : 0);
        });
        ++rounds;
        inRound = false;
        if (Session().IsLost(result)) ReportConnectionLost();
    }
};

class PageBaseTest : public BoardConsoleTest {
protected:
    MainStandIn main;
};

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new ConsoleEnvironment);

TEST_F(PageBaseTest, TimerTicksDriveRoundsUnderTheFirmwareLockAndRepaintWhileVisible)
{
    PageObject<PollingPage> page{Session()};
    ASSERT_TRUE(page.CreatePage(main.hwnd));
    ui::PumpFor(400);
    EXPECT_GE(page.rounds.load(), 3);
    EXPECT_EQ(page.rounds.load(), page.lockHeldInRound.load()) << "every round held the lock";
    EXPECT_EQ(0, main.repaints.load()) << "a hidden page asks for no repaint";
    // The lock is free again between rounds.
    HANDLE lock = ::OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, L"oUL_CIBGI");
    ASSERT_TRUE(lock);
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(lock, 2000));
    ::SetEvent(lock);
    ::CloseHandle(lock);

    page.Show(true);
    ui::PumpFor(400);
    EXPECT_GE(main.repaints.load(), 3);
}

TEST_F(PageBaseTest, ALostConnectionStopsTheTimerAndTellsTheMainWindow)
{
    PageObject<PollingPage> page{Session()};
    ASSERT_TRUE(page.CreatePage(main.hwnd));
    page.loseConnection = true;
    ui::PumpFor(300);
    EXPECT_EQ(1, main.lost.load()) << "reported once: timer 100 stopped after the first loss";
    EXPECT_EQ(1, page.rounds.load());
    EXPECT_EQ(L"Server is OFF Line", state::Shared().StatusText.Get());
    state::Shared().StatusText.Clear();
}

// A page whose every other round throws; its worker is driven by the test.
class ThrowingPage : public Cpage {
public:
    using Cpage::Cpage;
    using Cpage::StartWorker;
    std::atomic<int> started{0};

protected:
    void DoRound() override
    {
        if (++started % 2 == 0) throw std::runtime_error("round failed");
    }
};

TEST_F(PageBaseTest, ARoundThatThrowsIsCountedAndTheWorkerGoesOn)
{
    PageObject<ThrowingPage> page{Session()};
    ASSERT_TRUE(page.CreatePage(main.hwnd));
    ASSERT_TRUE(page.StartWorker());
    const unsigned inProcess = Cpage::FailedRoundsInProcess();
    for (int round = 0; round < 6; ++round) ASSERT_TRUE(RunPageRound(page));
    EXPECT_EQ(3u, page.FailedRounds());
    EXPECT_EQ(inProcess + 3, Cpage::FailedRoundsInProcess());
    EXPECT_TRUE(page.WorkerRunning());
}

TEST_F(PageBaseTest, ClosingThePageEndsItsWorkerAfterTheRoundItIsIn)
{
    PageObject<PollingPage> page{Session()};
    ASSERT_TRUE(page.CreatePage(main.hwnd));
    ::ResetEvent(page.roundGate);
    ASSERT_TRUE([&] {
        for (int i = 0; i < 100 && !page.inRound; ++i) ui::PumpFor(10);
        return page.inRound.load();
    }());
    ::SendMessageW(page.GetHwnd(), WM_CLOSE, 0, 0);
    EXPECT_EQ(nullptr, page.GetHwnd());
    EXPECT_TRUE(page.WorkerRunning()) << "still in its round";
    ::SetEvent(page.roundGate);
    page.StopThreads();
    EXPECT_FALSE(page.WorkerRunning());
    EXPECT_EQ(1, page.rounds.load()) << "finished the round it was in and started no other";
}

// A page whose timer 100 and short-lived threads the test drives; it counts
// the ticks and notes the thread they arrive on.
class DrivenPage : public Cpage {
public:
    using Cpage::Cpage;
    using Cpage::StartTask;
    using Cpage::StartTaskInTurn;
    using Cpage::StartWorkTimer;
    using Cpage::StopWorkTimer;
    std::atomic<int> ticks{0};
    std::atomic<DWORD> tickThread{0};

protected:
    void OnWorkTimer() override
    {
        ++ticks;
        tickThread = ::GetCurrentThreadId();
    }
};

// Runs `body` on a thread of its own and waits for it, delivering what it
// sends to this thread's windows meanwhile.
void OnAnotherThread(std::function<void()> body)
{
    ui::CThread thread;
    ASSERT_TRUE(thread.Start(std::move(body)));
    thread.Join();
}

TEST_F(PageBaseTest, OtherThreadsStartAndStopTimer100OnThePagesOwnThread)
{
    PageObject<DrivenPage> page{Session()};
    ASSERT_TRUE(page.CreatePage(main.hwnd));
    ui::PumpFor(100);
    ASSERT_EQ(0, page.ticks.load()) << "no timer until one is asked for";
    ASSERT_EQ(0u, page.WorkTimerPeriod());

    UINT periodSeenByWorker = 0;
    OnAnotherThread([&] {
        page.StartWorkTimer(20);
        periodSeenByWorker = page.WorkTimerPeriod();
    });
    EXPECT_EQ(20u, periodSeenByWorker) << "running once the call returns";
    ui::PumpFor(300);
    EXPECT_GE(page.ticks.load(), 5);
    EXPECT_EQ(::GetCurrentThreadId(), page.tickThread.load()) << "ticks arrive on the window's thread";
    OnAnotherThread([&] { page.StartWorkTimer(60); });
    EXPECT_EQ(60u, page.WorkTimerPeriod()) << "restarted with the new period";

    OnAnotherThread([&] { page.StopWorkTimer(); });
    EXPECT_EQ(0u, page.WorkTimerPeriod());
    ui::PumpFor(50);
    const int ticksWhenStopped = page.ticks.load();
    ui::PumpFor(250);
    EXPECT_EQ(ticksWhenStopped, page.ticks.load()) << "stopped from the worker";

    // Once the page is stopping no thread starts the timer, not even its own.
    page.StopThreads();
    OnAnotherThread([&] { page.StartWorkTimer(20); });
    page.StartWorkTimer(20);
    EXPECT_EQ(0u, page.WorkTimerPeriod());
    ui::PumpFor(250);
    EXPECT_EQ(ticksWhenStopped, page.ticks.load());
}

TEST_F(PageBaseTest, StopThreadsWaitsForRunningTasksDeliveringWhatTheySendThenRefusesNewOnes)
{
    // Declared before the page: the tasks use them until the page joins them.
    qorv::unique_handle release(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ASSERT_TRUE(release);
    constexpr int kTasks = 3;
    std::atomic<int> blocked{0};
    std::atomic<int> delivered{0};
    std::atomic<int> finished{0};
    PageObject<DrivenPage> page{Session()};
    // Should an assertion end the test early, the tasks are let go first.
    struct ReleaseOnExit {
        HANDLE event;
        ~ReleaseOnExit() { ::SetEvent(event); }
    } releaseOnExit{release.get()};
    ASSERT_TRUE(page.CreatePage(main.hwnd));
    for (int k = 0; k < kTasks; ++k) {
        ASSERT_TRUE(page.StartTask([&] {
            ::SendMessageW(main.hwnd, ui::WM_REPAINT, 0, 0);
            ++blocked;
            ::WaitForSingleObject(release.get(), INFINITE);
            // Sent while the page's thread waits in StopThreads; a timeout
            // here means the join stopped delivering.
            DWORD_PTR unused = 0;
            if (::SendMessageTimeoutW(main.hwnd, ui::WM_CONNECTION_LOST, 0, 0, SMTO_NORMAL, 5000, &unused))
                ++delivered;
            ::Sleep(20);
            ++finished;
        }));
    }
    // A task in turn is one of the page's threads too.
    std::atomic<int> inTurnFinished{0};
    ASSERT_TRUE(page.StartTaskInTurn([&] {
        ::WaitForSingleObject(release.get(), INFINITE);
        ++inTurnFinished;
    }));
    EXPECT_EQ(static_cast<size_t>(kTasks + 1), page.TaskCount());
    for (int i = 0; i < 300 && blocked < kTasks; ++i) ui::PumpFor(10);
    ASSERT_EQ(kTasks, blocked.load());
    EXPECT_EQ(kTasks, main.repaints.load());

    std::thread releaser([&] {
        ::Sleep(200);
        ::SetEvent(release.get());
    });
    const ULONGLONG started = ::GetTickCount64();
    page.StopThreads();
    const ULONGLONG took = ::GetTickCount64() - started;
    releaser.join();
    EXPECT_EQ(kTasks, finished.load()) << "every task ran to its end before StopThreads returned";
    EXPECT_EQ(1, inTurnFinished.load());
    EXPECT_EQ(kTasks, delivered.load());
    EXPECT_EQ(kTasks, main.lost.load());
    EXPECT_GE(took, 150u);
    EXPECT_EQ(0u, page.TaskCount());

    std::atomic<bool> ran{false};
    EXPECT_FALSE(page.StartTask([&] { ran = true; }));
    EXPECT_FALSE(page.StartTaskInTurn([&] { ran = true; }));
    EXPECT_EQ(0u, page.TaskCount());
    ui::PumpFor(100);
    EXPECT_FALSE(ran.load());
}

TEST_F(PageBaseTest, APageThatOverridesNothingIsOfferedAndDrawsItsTitle)
{
    PageObject<Cpage> page{Session()};
    EXPECT_EQ(0, page.PageProbe(4));
    page.SaveSettings();
    page.LoadSettings();
    page.Reconnected();
    page.SetTitle(L"Event List");
    ASSERT_TRUE(page.CreatePage(main.hwnd));
    // Enter and Escape change nothing: the page stays.
    ::SendMessageW(page.GetHwnd(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    ::SendMessageW(page.GetHwnd(), WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    EXPECT_NE(nullptr, page.GetHwnd());

    ui::LayeredSurface surface(567, 500);
    {
        Gdiplus::Graphics g(surface.Bitmap());
        page.PaintPage(); // no current surface: nothing, no failure
        skin::SurfaceScope current(&g);
        ::SendMessageW(page.GetHwnd(), ui::WM_REPAINT, 0, 0);
    }
    int title = 0;
    for (int y = 115; y < 145; ++y)
        for (int x = 87; x < 230; ++x) {
            const uint32_t p = surface.Pixel(x, y);
            if ((p >> 24) > 0x80 && (p & 0xFF) > 0x80 && ((p >> 16) & 0xFF) < 0x40) ++title;
        }
    EXPECT_GT(title, 100) << "the title in 0xFF009FB9 at (87, 115)";
    EXPECT_EQ(0u, surface.Pixel(20, 20)) << "nothing drawn outside";
}

} // namespace
