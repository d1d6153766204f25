#pragma once
// Keeps a GDI object selected into a device context for the guard's lifetime
// and selects back what was there before, so the DC and the object can each
// be deleted afterwards (neither may be while the object is selected).
// Restoring keeps the thread's last-error value, as the owners do.

#include <windows.h>

#include <utility>

namespace qorv {

class select_object {
public:
    select_object() noexcept = default;
    select_object(HDC dc, HGDIOBJ object) noexcept
    {
        if (!dc || !object) return;
        const HGDIOBJ previous = ::SelectObject(dc, object);
        // Null, or HGDI_ERROR for a region: nothing was selected.
        if (previous && previous != HGDI_ERROR) {
            dc_ = dc;
            previous_ = previous;
        }
    }
    select_object(select_object&& other) noexcept
        : dc_(std::exchange(other.dc_, nullptr)), previous_(std::exchange(other.previous_, nullptr)) {}
    select_object& operator=(select_object&& other) noexcept
    {
        if (this != &other) {
            restore();
            dc_ = std::exchange(other.dc_, nullptr);
            previous_ = std::exchange(other.previous_, nullptr);
        }
        return *this;
    }
    select_object(const select_object&) = delete;
    select_object& operator=(const select_object&) = delete;
    ~select_object() noexcept { restore(); }

    // Whether the object was selected (and so is restored later).
    bool selected() const noexcept { return dc_ != nullptr; }
    explicit operator bool() const noexcept { return selected(); }

    // Selects the previous object back now; the guard then holds nothing.
    void restore() noexcept
    {
        if (!dc_) return;
        const DWORD lastError = ::GetLastError();
        ::SelectObject(std::exchange(dc_, nullptr), std::exchange(previous_, nullptr));
        ::SetLastError(lastError);
    }

private:
    HDC dc_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

} // namespace qorv
