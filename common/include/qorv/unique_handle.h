#pragma once
// One owner for handle-like values: the close function and the invalid value
// are template parameters. reset() keeps the thread's last-error value, so an
// owner going out of scope never hides the error a caller is about to read.

#include <windows.h>
#include <winsock2.h>
#include <utility>

namespace qorv {

// Invalid is a type whose static value() gives the invalid value (a pointer
// such as INVALID_HANDLE_VALUE cannot be a template argument itself).
template <typename T, typename Close, typename Invalid>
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
    bool valid() const noexcept { return value_ != Invalid::value(); }
    explicit operator bool() const noexcept { return valid(); }

    T release() noexcept { return std::exchange(value_, Invalid::value()); }

    void reset(T value = Invalid::value()) noexcept
    {
        T old = std::exchange(value_, value);
        if (old != Invalid::value()) {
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
    T value_ = Invalid::value();
};

namespace detail {
struct close_handle { void operator()(HANDLE h) const noexcept { ::CloseHandle(h); } };
struct close_key { void operator()(HKEY h) const noexcept { ::RegCloseKey(h); } };
struct close_sc { void operator()(SC_HANDLE h) const noexcept { ::CloseServiceHandle(h); } };
struct free_library { void operator()(HMODULE h) const noexcept { ::FreeLibrary(h); } };
struct close_socket { void operator()(SOCKET s) const noexcept { ::closesocket(s); } };
struct delete_dc { void operator()(HDC h) const noexcept { ::DeleteDC(h); } };
struct delete_object { void operator()(HGDIOBJ h) const noexcept { ::DeleteObject(h); } };
struct destroy_icon { void operator()(HICON h) const noexcept { ::DestroyIcon(h); } };
struct global_free { void operator()(HGLOBAL h) const noexcept { ::GlobalFree(h); } };
template <typename T>
struct null_value { static T value() noexcept { return nullptr; } };
struct invalid_handle_value { static HANDLE value() noexcept { return INVALID_HANDLE_VALUE; } };
struct invalid_socket_value { static SOCKET value() noexcept { return INVALID_SOCKET; } };
} // namespace detail

// HANDLE has two invalid values: null (events, threads, mutexes) and -1 (files).
using unique_handle = unique_any<HANDLE, detail::close_handle, detail::null_value<HANDLE>>;
using unique_file = unique_any<HANDLE, detail::close_handle, detail::invalid_handle_value>;
using unique_hkey = unique_any<HKEY, detail::close_key, detail::null_value<HKEY>>;
using unique_schandle = unique_any<SC_HANDLE, detail::close_sc, detail::null_value<SC_HANDLE>>;
using unique_hmodule = unique_any<HMODULE, detail::free_library, detail::null_value<HMODULE>>;
using unique_socket = unique_any<SOCKET, detail::close_socket, detail::invalid_socket_value>;
using unique_hdc = unique_any<HDC, detail::delete_dc, detail::null_value<HDC>>;
using unique_hgdiobj = unique_any<HGDIOBJ, detail::delete_object, detail::null_value<HGDIOBJ>>;
using unique_hicon = unique_any<HICON, detail::destroy_icon, detail::null_value<HICON>>;
// Global memory (GlobalAlloc), such as the block a stream on global memory reads.
using unique_hglobal = unique_any<HGLOBAL, detail::global_free, detail::null_value<HGLOBAL>>;

} // namespace qorv
