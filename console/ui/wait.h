#pragma once
// Waiting on the window thread. Workers send their messages to our windows
// synchronously, so a window thread that waits for a worker must keep
// delivering sent messages or both threads stop for good.

#include <windows.h>

namespace ui {

// Waits until `handle` is signalled or `timeoutMs` passes, delivering the
// messages other threads send to this thread's windows meanwhile. Posted
// messages stay queued. Answers WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitDeliveringSent(HANDLE handle, DWORD timeoutMs = INFINITE) noexcept;

// Runs the message loop for `ms` milliseconds.
void PumpFor(DWORD ms) noexcept;

} // namespace ui
