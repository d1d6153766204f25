/*
 * Holds the table through which the library reaches the operating system: callers go through Os(),
 * and ReplaceOsApi swaps the whole table.
 */
#include "os_api.h"

namespace qorv::driverlib {
namespace {

#if defined(_MSC_VER)
#pragma warning(push)
#pragma warning(disable : 4996) // GetVersionExA is what the platform check asks
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
const OsApi kRealOs = {
    ::GetVersionExA,
    ::GetModuleHandleA,
    ::GetProcAddress,
    ::CreateFileA,
    ::DeviceIoControl,
    ::CloseHandle,
    ::RegOpenKeyExA,
    ::RegQueryValueExA,
    ::RegCloseKey,
    ::OpenSCManagerA,
    ::OpenServiceA,
    ::StartServiceA,
    ::CloseServiceHandle,
    ::MessageBoxA,
    ::OutputDebugStringA,
};
#if defined(_MSC_VER)
#pragma warning(pop)
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// A separate copy, so a replacement leaves kRealOs intact for RealOs().
OsApi g_os = kRealOs;

} // namespace

const OsApi& Os() noexcept { return g_os; }

const OsApi& RealOs() noexcept { return kRealOs; }

// There is no lock, so swap only while no other thread is using the table.
OsApi ReplaceOsApi(const OsApi& api) noexcept
{
    OsApi previous = g_os;
    g_os = api;
    return previous;
}

} // namespace qorv::driverlib
