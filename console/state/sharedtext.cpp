#include "state/sharedtext.h"

#include <cwchar>

namespace {

class ExclusiveLock {
public:
    explicit ExclusiveLock(SRWLOCK& lock) noexcept : lock_(lock) { ::AcquireSRWLockExclusive(&lock_); }
    ~ExclusiveLock() noexcept { ::ReleaseSRWLockExclusive(&lock_); }
    ExclusiveLock(const ExclusiveLock&) = delete;
    ExclusiveLock& operator=(const ExclusiveLock&) = delete;

private:
    SRWLOCK& lock_;
};

class SharedLock {
public:
    explicit SharedLock(SRWLOCK& lock) noexcept : lock_(lock) { ::AcquireSRWLockShared(&lock_); }
    ~SharedLock() noexcept { ::ReleaseSRWLockShared(&lock_); }
    SharedLock(const SharedLock&) = delete;
    SharedLock& operator=(const SharedLock&) = delete;

private:
    SRWLOCK& lock_;
};

} // namespace

void SharedText::WriteLocked(const wchar_t* text) noexcept
{
    size_t n = 0;
    if (text)
        for (; n + 1 < kTextUnits && text[n]; ++n) text_[n] = text[n];
    text_[n] = L'\0';
}

void SharedText::Set(const wchar_t* text) noexcept
{
    ExclusiveLock hold(lock_);
    WriteLocked(text);
}

bool SharedText::SetIfEmpty(const wchar_t* text) noexcept
{
    ExclusiveLock hold(lock_);
    if (text_[0] != L'\0') return false;
    WriteLocked(text);
    return true;
}

void SharedText::CopyTo(wchar_t (&out)[kTextUnits]) const noexcept
{
    SharedLock hold(lock_);
    std::wmemcpy(out, text_, kTextUnits);
}

std::wstring SharedText::Get() const
{
    wchar_t copy[kTextUnits];
    CopyTo(copy);
    return copy;
}

bool SharedText::Empty() const noexcept
{
    SharedLock hold(lock_);
    return text_[0] == L'\0';
}
