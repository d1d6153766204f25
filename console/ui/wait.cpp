/*
 * Waits for a handle or a deadline while messages keep flowing to the calling thread's windows.
 * Both public functions share Wait: WaitDeliveringSent lets in sent messages only, PumpFor has no
 * handle and dispatches everything until its time is up.
 */
#include "ui/wait.h"

namespace ui {

namespace {

DWORD Remaining(ULONGLONG deadline, DWORD timeoutMs) noexcept
{
    if (timeoutMs == INFINITE) return INFINITE;
    const ULONGLONG now = ::GetTickCount64();
    // With a deadline of 10050, a tick of 10020 leaves 30 ms; a tick of 10060 gives 0 where the
    // unsigned subtraction would wrap.
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

DWORD Wait(HANDLE handle, DWORD timeoutMs, bool allMessages) noexcept
{
    // For INFINITE this sum is meaningless, but Remaining answers before looking at it.
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    const DWORD wakeMask = allMessages ? QS_ALLINPUT : QS_SENDMESSAGE;
    for (;;) {
        const DWORD count = handle ? 1 : 0;
        const DWORD r = ::MsgWaitForMultipleObjectsEx(count, handle ? &handle : nullptr,
                                                      Remaining(deadline, timeoutMs), wakeMask, MWMO_INPUTAVAILABLE);
        // Without a handle the same value means that a message has arrived, hence the extra test.
        if (handle && r == WAIT_OBJECT_0) return WAIT_OBJECT_0;
        if (r == WAIT_TIMEOUT) return WAIT_TIMEOUT;
        if (r == WAIT_FAILED) return WAIT_FAILED;
        MSG msg;
        if (allMessages) {
            // A queue that never runs dry (fast timers) must not hold us past the deadline.
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    ::PostQuitMessage(static_cast<int>(msg.wParam));
                    // The quit message is posted again for the outer loop, and the wait ends
                    // early.
                    return WAIT_TIMEOUT;
                }
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
                if (Remaining(deadline, timeoutMs) == 0) break;
            }
        } else {
            // Delivers the pending sent messages only; nothing is removed.
            ::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
        // A handle signalled just as time runs out still counts as signalled.
        if (Remaining(deadline, timeoutMs) == 0) return handle && ::WaitForSingleObject(handle, 0) == WAIT_OBJECT_0
                                                          ? WAIT_OBJECT_0
                                                          : WAIT_TIMEOUT;
    }
}

} // namespace

DWORD WaitDeliveringSent(HANDLE handle, DWORD timeoutMs) noexcept
{
    return Wait(handle, timeoutMs, false);
}

void PumpFor(DWORD ms) noexcept
{
    Wait(nullptr, ms, true);
}

} // namespace ui
