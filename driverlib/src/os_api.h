#pragma once
// The operating-system calls of the library, gathered in one table so that
// the test programs (which link the library statically) can stand in for a
// platform feature the test machine lacks. Qorv.dll never replaces it.

#include <windows.h>

#include <utility>

namespace qorv::driverlib {

using GetSystemFirmwareTableFn = UINT(WINAPI*)(DWORD provider, DWORD tableId, PVOID buffer, DWORD size);

struct OsApi {
    BOOL(WINAPI* GetVersionExA)(LPOSVERSIONINFOA info);
    HMODULE(WINAPI* GetModuleHandleA)(LPCSTR name);
    FARPROC(WINAPI* GetProcAddress)(HMODULE module, LPCSTR name);
    HANDLE(WINAPI* CreateFileA)(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                                DWORD disposition, DWORD flags, HANDLE templateFile);
    BOOL(WINAPI* DeviceIoControl)(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                                  LPDWORD returned, LPOVERLAPPED overlapped);
    BOOL(WINAPI* CloseHandle)(HANDLE handle);
    LSTATUS(WINAPI* RegOpenKeyExA)(HKEY parent, LPCSTR subKey, DWORD options, REGSAM access, PHKEY key);
    LSTATUS(WINAPI* RegQueryValueExA)(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                      LPDWORD size);
    LSTATUS(WINAPI* RegCloseKey)(HKEY key);
    SC_HANDLE(WINAPI* OpenSCManagerA)(LPCSTR machine, LPCSTR database, DWORD access);
    SC_HANDLE(WINAPI* OpenServiceA)(SC_HANDLE manager, LPCSTR name, DWORD access);
    BOOL(WINAPI* StartServiceA)(SC_HANDLE service, DWORD argc, LPCSTR* argv);
    BOOL(WINAPI* CloseServiceHandle)(SC_HANDLE handle);
    int(WINAPI* MessageBoxA)(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
    void(WINAPI* OutputDebugStringA)(LPCSTR text);
};

// The table in force for this process.
const OsApi& Os() noexcept;

// The real operating-system functions.
const OsApi& RealOs() noexcept;

// Puts a new table in force and returns the previous one. Test programs only.
OsApi ReplaceOsApi(const OsApi& api) noexcept;

// Owner of a registry key or service-manager handle (null = none), released
// through the table so that a replaced table sees every close. The release
// keeps the thread's last error, like the project's other owners.
template <typename T, typename Release>
class os_owner {
public:
    os_owner() noexcept = default;
    explicit os_owner(T value) noexcept : value_(value) {}
    os_owner(const os_owner&) = delete;
    os_owner& operator=(const os_owner&) = delete;
    ~os_owner() noexcept { reset(); }

    T get() const noexcept { return value_; }
    explicit operator bool() const noexcept { return value_ != nullptr; }
    void reset() noexcept
    {
        if (T old = std::exchange(value_, nullptr)) {
            const DWORD lastError = ::GetLastError();
            Release{}(old);
            ::SetLastError(lastError);
        }
    }
    T* put() noexcept
    {
        reset();
        return &value_;
    }

private:
    T value_ = nullptr;
};

namespace detail {
struct os_close_key { void operator()(HKEY key) const noexcept { Os().RegCloseKey(key); } };
struct os_close_sc { void operator()(SC_HANDLE handle) const noexcept { Os().CloseServiceHandle(handle); } };
} // namespace detail

using os_hkey = os_owner<HKEY, detail::os_close_key>;
using os_schandle = os_owner<SC_HANDLE, detail::os_close_sc>;

} // namespace qorv::driverlib
