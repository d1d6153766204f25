#pragma once
// Waiting in a test on the window thread: messages keep being delivered, since
// the console's workers send theirs synchronously.

#include <windows.h>

#include "ui/wait.h"

// Pumps messages until `done` holds or `ms` pass; answers `done()`.
template <class Done>
bool PumpUntil(Done done, DWORD ms = 10000)
{
    const ULONGLONG deadline = ::GetTickCount64() + ms;
    while (!done() && ::GetTickCount64() < deadline) ui::PumpFor(5);
    return done();
}
