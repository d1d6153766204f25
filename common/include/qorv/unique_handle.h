#pragma once
// One owner for handle-like values: the close function and the invalid value
// are template parameters. reset() keeps the thread's last-error value, so an
// owner going out of scope never hides the error a caller is about to read.

#include <windows.h>
#include <winsock2.h>
#include <utility>

namespace qorv {

template <typename T, typename Close, T Invalid>
class unique_any {
public:
    unique_any() noexcept = default;
    explicit unique_any(T value) noexcept : value_(value) {}
    unique_any(unique_any&& other) noexcept : value_(other.release()) {}
    unique_any& operator=(unique_any&& other) noexcept
    {
        if (this != &other) reset(other.release());
        return *this;
    }
    unique_any(const unique_any&) = delete;
    unique_any& operator=(const unique_any&) = delete;
    ~unique_any() noexcept { reset(); }

    T get() const noexcept { return value_; }
    bool valid() const noexcept { return value_ != Invalid; }
    explicit operator bool() const noexcept { return valid(); }

    T release() noexcept { return std::exchange(value_, Invalid); }

    void reset(T value = Invalid) noexcept
    {
        T old = std::exchange(value_, value);
        if (old != Invalid) {
            const DWORD lastError = ::GetLastError();
            Close{}(old);
            ::SetLastError(lastError);
        }
    }

    // Address for an out-parameter; whatever was held is closed first.
    T* put() noexcept
    {
        reset();
        return &value_;
    }

private:
    T value_ = Invalid;
};

namespace detail {
struct close_handle { void operator()(HANDLE h) const noexcept { ::CloseHandle(h); } };
struct close_key { void operator()(HKEY h) const noexcept { ::RegCloseKey(h); } };
struct close_sc { void operator()(SC_HANDLE h) const noexcept { ::CloseServiceHandle(h); } };
struct free_library { void operator()(HMODULE h) const noexcept { ::FreeLibrary(h); } };
struct close_socket { void operator()(SOCKET s) const noexcept { ::closesocket(s); } };
struct delete_dc { void operator()(HDC h) const noexcept { ::DeleteDC(h); } };
struct delete_object { void operator()(HGDIOBJ h) const noexcept { ::DeleteObject(h); } };
} // namespace detail

// HANDLE has two invalid values: null (events, threads, mutexes) and -1 (files).
using unique_handle = unique_any<HANDLE, detail::close_handle, nullptr>;
using unique_file = unique_any<HANDLE, detail::close_handle, INVALID_HANDLE_VALUE>;
using unique_hkey = unique_any<HKEY, detail::close_key, nullptr>;
using unique_schandle = unique_any<SC_HANDLE, detail::close_sc, nullptr>;
using unique_hmodule = unique_any<HMODULE, detail::free_library, nullptr>;
using unique_socket = unique_any<SOCKET, detail::close_socket, INVALID_SOCKET>;
using unique_hdc = unique_any<HDC, detail::delete_dc, nullptr>;
using unique_hgdiobj = unique_any<HGDIOBJ, detail::delete_object, nullptr>;

} // namespace qorv
