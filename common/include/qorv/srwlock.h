#pragma once
// Scoped holds of a slim reader/writer lock: short waits around data that
// threads copy in and out, never held across a call that may block.

#include <windows.h>

namespace qorv {

class srw_exclusive {
public:
    explicit srw_exclusive(SRWLOCK& lock) noexcept : lock_(lock) { ::AcquireSRWLockExclusive(&lock_); }
    ~srw_exclusive() noexcept { ::ReleaseSRWLockExclusive(&lock_); }
    srw_exclusive(const srw_exclusive&) = delete;
    srw_exclusive& operator=(const srw_exclusive&) = delete;

private:
    SRWLOCK& lock_;
};

class srw_shared {
public:
    explicit srw_shared(SRWLOCK& lock) noexcept : lock_(lock) { ::AcquireSRWLockShared(&lock_); }
    ~srw_shared() noexcept { ::ReleaseSRWLockShared(&lock_); }
    srw_shared(const srw_shared&) = delete;
    srw_shared& operator=(const srw_shared&) = delete;

private:
    SRWLOCK& lock_;
};

} // namespace qorv
