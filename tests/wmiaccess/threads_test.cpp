// Calls made without a lock (probes, window set-up, the liveness check) while
// another thread loses the connection and opens it again. The simulated
// board keeps a released object's memory for a while and answers any later
// call on it with kCalledAfterRelease, so a stale pointer shows up here as a
// count instead of as luck; slow calls on the objects a reconnect replaces
// keep the callers inside them while that happens.

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "board_fixture.h"

using namespace WMIACCESS;
using qorv::com_ptr;
using qorv::unique_bstr;

TEST_F(BoardTest, SimulatedObjectsRefuseCallsAfterTheirFinalRelease)
{
    const long liveBefore = boardsim::LiveObjects();
    const long staleBefore = boardsim::CallsAfterRelease();
    com_ptr<IWbemLocator> locator;
    ASSERT_EQ(S_OK, boardsim::CreateLocator(board, locator.put()));
    const unique_bstr ns(L"ROOT\\WMI");
    com_ptr<IWbemServices> services;
    ASSERT_EQ(S_OK, locator->ConnectServer(ns.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.put()));
    const unique_bstr className(L"ZERK_ACPI");
    com_ptr<IWbemClassObject> cls;
    ASSERT_EQ(S_OK, services->GetObject(className.get(), 0, nullptr, cls.put(), nullptr));

    // Raw pointers kept past the last Release, as a racing caller would.
    IWbemClassObject* const staleClass = cls.detach();
    IWbemServices* const staleServices = services.detach();
    IWbemLocator* const staleLocator = locator.detach();
    const struct {
        const char* what;
        IUnknown* object;
        std::function<HRESULT()> call;
    } cases[] = {
        {"class object", staleClass,
         [&] {
             IWbemClassObject* in = nullptr;
             return staleClass->GetMethod(L"GetValue", 0, &in, nullptr);
         }},
        {"services", staleServices,
         [&] {
             const unique_bstr path(L"ZERK_ACPI.InstanceName=\"x\"");
             const unique_bstr method(L"GetValue");
             return staleServices->ExecMethod(path.get(), method.get(), 0, nullptr, nullptr, nullptr, nullptr);
         }},
        {"locator", staleLocator,
         [&] {
             IWbemServices* again = nullptr;
             return staleLocator->ConnectServer(ns.get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, &again);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(0u, c.object->Release());
        const long stale = boardsim::CallsAfterRelease();
        EXPECT_EQ(boardsim::kCalledAfterRelease, c.call());
        EXPECT_EQ(0u, c.object->AddRef());
        EXPECT_EQ(stale + 2, boardsim::CallsAfterRelease());
    }
    EXPECT_EQ(staleBefore + 6, boardsim::CallsAfterRelease());
    // A released class object let go of its method definitions too.
    EXPECT_EQ(liveBefore, boardsim::LiveObjects());
}

TEST_F(BoardTest, UnlockedCallsSurviveReconnectsFromAnotherThread)
{
    constexpr int kRounds = 100;
    const long liveBefore = boardsim::LiveObjects();
    Script(L"delay GetMethod 5\n"
           L"delay ExecQuery:Win32_OperatingSystem 5");

    // How the reconnecting thread comes to reopen: after the loss was marked
    // (the calls then stop at the flag), or at once (the flag still up).
    const struct {
        const char* what;
        bool markFirst;
    } losses[] = {{"loss marked first", true}, {"reopened while marked connected", false}};
    // Waits until the caller is inside a slow call it began once the board's
    // "delayed" count had passed `since`, so on the objects this thread is
    // about to replace; bounded, because the caller may be stopped at the flag.
    auto waitForSlowCallAfter = [this](long since) {
        const ULONGLONG deadline = ::GetTickCount64() + 100;
        while ((Count(L"delayed") == since || Count(L"waiting") == 0) && ::GetTickCount64() < deadline)
            std::this_thread::yield();
    };

    for (const bool remote : {false, true}) {
        for (const auto& loss : losses) {
            SCOPED_TRACE(std::string(remote ? "remote, " : "local, ") + loss.what);
            const long staleBefore = boardsim::CallsAfterRelease();
            ASSERT_EQ(Result::Ok, remote ? ConnectRemote() : ConnectLocal());
            const long held = boardsim::LiveObjects();

            std::atomic<bool> stop{false};
            std::atomic<long> answered{0};
            std::atomic<long> unexpected{0};
            std::atomic<int> firstUnexpected{-1};
            std::thread caller([&] {
                qorv::com_init com;
                ObjectIdList list{};
                ObjectInfo info{};
                ValuePack pack{};
                while (!stop) {
                    const uint8_t codes[] = {wmi.GetObjectID(0, list), wmi.GetValue(16, pack),
                                             wmi.GetObjectIDInfo(16, info), wmi.HeartPackage()};
                    for (const uint8_t code : codes) {
                        if (code == Result::Ok) {
                            ++answered;
                        } else if (code != Result::NotConnected && code != Result::ConnectionLost) {
                            ++unexpected;
                            int none = -1;
                            firstUnexpected.compare_exchange_strong(none, code);
                        }
                    }
                }
            });

            int failedReopens = 0;
            long opened = Count(L"delayed");
            for (int round = 0; round < kRounds; ++round) {
                // The failed reopen gives up the locator, firmware services and class.
                waitForSlowCallAfter(opened);
                Script(L"server down");
                if (loss.markFirst) wmi.MarkConnectionLost();
                if (wmi.Connect(L"", L"", L"") != Result::ConnectionLost) ++failedReopens;
                Script(L"server up");
                // The good one replaces the system services and both paths too.
                if (remote) waitForSlowCallAfter(Count(L"delayed"));
                if (wmi.Connect(L"", L"", L"") != Result::Ok) ++failedReopens;
                opened = Count(L"delayed");
            }
            stop = true;
            caller.join();

            EXPECT_EQ(0, failedReopens);
            EXPECT_EQ(staleBefore, boardsim::CallsAfterRelease()) << "calls reached objects already released";
            EXPECT_EQ(0, unexpected) << "first unexpected code " << firstUnexpected.load();
            EXPECT_GT(answered, 0);

            // A call still running when the server went down may have marked
            // the reopened connection lost; one more reopen settles it.
            ASSERT_EQ(Result::Ok, wmi.Connect(L"", L"", L""));
            ValuePack pack{};
            EXPECT_EQ(Result::Ok, wmi.GetValue(16, pack));
            EXPECT_EQ(45, pack.Value1);
            EXPECT_EQ(held, boardsim::LiveObjects());
            wmi.Exit();
            EXPECT_EQ(liveBefore, boardsim::LiveObjects());
        }
    }
}
