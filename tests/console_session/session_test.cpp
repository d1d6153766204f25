// The firmware session: which results mean a lost connection, one report to
// the main window per loss however many threads meet it, and the lock every
// locked call holds.

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "console_fixture.h"
#include "main_stand_in.h"
#include "pump_until.h"
#include "session/firmwaresession.h"
#include "state/sharedstate.h"

namespace {

using session::FirmwareSession;

TEST(FirmwareSessionRules, OnlyNotConnectedAndConnectionLostMeanTheConnectionIsGone)
{
    for (int code = 0; code <= 0xFF; ++code) {
        SCOPED_TRACE(code);
        const bool lost = code == WMIACCESS::Result::NotConnected || code == WMIACCESS::Result::ConnectionLost;
        EXPECT_EQ(lost, FirmwareSession::IsLost(static_cast<uint8_t>(code)));
    }
    // The operating-system side's own "server gone" (21) is not the firmware's loss.
    EXPECT_FALSE(FirmwareSession::IsLost(WMIACCESS::Result::SystemUnavailable));
}

class FirmwareSessionTest : public BoardConsoleTest {
protected:
    MainStandIn main;

    // `threads` threads report at the same moment; the window thread keeps
    // delivering the reports they send meanwhile.
    void ReportFromThreads(int threads, HWND window)
    {
        HANDLE go = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
        std::atomic<int> done{0};
        std::vector<std::thread> reporters;
        for (int i = 0; i < threads; ++i)
            reporters.emplace_back([&] {
                ::WaitForSingleObject(go, INFINITE);
                Session().ReportLost(window);
                ++done;
            });
        ::SetEvent(go);
        EXPECT_TRUE(PumpUntil([&] { return done == threads; }));
        for (std::thread& t : reporters) t.join();
        ::CloseHandle(go);
    }
};

TEST_F(FirmwareSessionTest, ALossMetByManyThreadsIsReportedOnceUntilTheConnectionIsMadeAgain)
{
    Session().Access().SetRemote(false);
    ASSERT_EQ(0, Session().Connect(L"Local(127.0.0.1)", L"", L""));
    Script(L"fault ExecMethod:GetValue 0x800706BA once");
    WMIACCESS::ValuePack pack = {};
    ASSERT_TRUE(FirmwareSession::IsLost(Session().Access().GetValue(16, pack)));

    ReportFromThreads(8, main.hwnd);
    EXPECT_EQ(1, main.lost.load());
    EXPECT_EQ(L"Server is OFF Line", state::Shared().StatusText.Get());
    EXPECT_TRUE(Session().LossReported());
    // Later reports of the same loss (a page's next round) send nothing.
    Session().ReportLost(main.hwnd);
    EXPECT_EQ(1, main.lost.load());

    // A failed reconnect does not end the loss; a made one does.
    Script(L"server down");
    EXPECT_NE(0, Session().Connect(L"", L"", L""));
    Session().ReportLost(main.hwnd);
    EXPECT_EQ(1, main.lost.load());
    Script(L"server up");
    ASSERT_EQ(0, Session().Connect(L"", L"", L""));
    EXPECT_FALSE(Session().LossReported());
    ReportFromThreads(4, main.hwnd);
    EXPECT_EQ(2, main.lost.load()) << "the next loss is reported again";
    EXPECT_EQ(2u, Session().LossReportsSent());

    // A report let go by the main window is sent again.
    Session().LetLossReportGo();
    Session().ReportLost(main.hwnd);
    EXPECT_EQ(3, main.lost.load());
}

TEST_F(FirmwareSessionTest, WithoutAMainWindowOnlyTheStatusLineIsWritten)
{
    Session().ReportLost(nullptr);
    EXPECT_EQ(L"Server is OFF Line", state::Shared().StatusText.Get());
    EXPECT_FALSE(Session().LossReported()) << "a window that comes later still hears of the loss";
    Session().ReportLost(main.hwnd);
    EXPECT_EQ(1, main.lost.load());
}

TEST_F(FirmwareSessionTest, LockedCallsHoldTheNamedLockOneAtATime)
{
    EXPECT_FALSE(FirmwareSession::HoldsFirmwareLock());
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::atomic<int> heldByOther{0};
    std::vector<std::thread> callers;
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] {
            for (int round = 0; round < 20; ++round)
                static_cast<void>(Session().Locked([&] {
                    const int now = ++inside;
                    if (now > most) most = now;
                    // Another opener of the name finds it taken.
                    HANDLE lock = ::OpenEventW(SYNCHRONIZE, FALSE, FirmwareSession::kFirmwareLockName);
                    if (lock && ::WaitForSingleObject(lock, 0) == WAIT_TIMEOUT) ++heldByOther;
                    if (lock) ::CloseHandle(lock);
                    if (!FirmwareSession::HoldsFirmwareLock()) heldByOther = -1000;
                    ::Sleep(1);
                    --inside;
                    return WMIACCESS::Result::Ok;
                }));
        });
    for (std::thread& t : callers) t.join();
    EXPECT_EQ(1, most.load());
    EXPECT_EQ(80, heldByOther.load());
    EXPECT_FALSE(FirmwareSession::HoldsFirmwareLock());
    // Free again afterwards.
    HANDLE lock = ::OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, FirmwareSession::kFirmwareLockName);
    ASSERT_NE(nullptr, lock);
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(lock, 0));
    ::SetEvent(lock);
    ::CloseHandle(lock);
}

} // namespace
