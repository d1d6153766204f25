#pragma once
// A lock made of an auto-reset event that is set while free (the console's
// firmware lock and the watchdog's reload lock): held for a scope, taken by an
// unbounded wait and released by setting the event.

#include <windows.h>

namespace qorv {

class event_lock_hold {
public:
    explicit event_lock_hold(HANDLE lock) noexcept : lock_(lock) { ::WaitForSingleObject(lock_, INFINITE); }
    ~event_lock_hold() noexcept { ::SetEvent(lock_); }
    event_lock_hold(const event_lock_hold&) = delete;
    event_lock_hold& operator=(const event_lock_hold&) = delete;

private:
    HANDLE lock_;
};

} // namespace qorv
