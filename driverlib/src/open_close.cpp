// Opening and closing the device, and the exports that answer from the
// configuration alone.

#include <cstdio>

#include "Qorv.h"
#include "configuration.h"
#include "os_api.h"

using namespace qorv::driverlib;

namespace {

constexpr char kDevicePath[] = "\\\\.\\QorvDev";
constexpr char kServiceName[] = "QORV";

// Returns INVALID_HANDLE_VALUE on failure, not null, so callers must compare against that value.
HANDLE OpenDevice() noexcept
{
    return Os().CreateFileA(kDevicePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                            nullptr);
}

// Asks the service control manager to start the driver. Success means the
// service could be opened; whether it then starts shows in the next open.
bool StartDriverService() noexcept
{
    os_schandle manager(Os().OpenSCManagerA(nullptr, SERVICES_ACTIVE_DATABASEA, SC_MANAGER_CREATE_SERVICE));
    if (!manager) {
        Os().OutputDebugStringA("Open SCM failed");
        return false;
    }
    os_schandle service(Os().OpenServiceA(manager.get(), kServiceName, SERVICE_START));
    // An open service handle does not depend on the manager handle, so the manager can be closed
    // before the start.
    manager.reset();
    if (!service)
        return false;
    Os().StartServiceA(service.get(), 0, nullptr);
    return true;
}

bool RefuseInvalidHandle(HANDLE device) noexcept
{
    if (device != INVALID_HANDLE_VALUE)
        return false;
    SetLastError(ERROR_INVALID_HANDLE);
    return true;
}

} // namespace

extern "C" {

// The configuration is loaded before the device is opened, so a failed load returns ERROR_CANTOPEN
// without touching the device. If the first open fails, the service is started and the open is
// tried once more; the result of that second try is final.
HANDLE QORV_Open(void)
{
    if (!LoadConfiguration(CurrentConfiguration())) {
        SetLastError(ERROR_CANTOPEN);
        return INVALID_HANDLE_VALUE;
    }
    const HANDLE device = OpenDevice();
    if (device != INVALID_HANDLE_VALUE)
        return device;

    // The message box holds up the calling thread until it is dismissed, and the second open
    // follows regardless.
    if (!StartDriverService())
        Os().MessageBoxA(nullptr, "can't start driver by scm", "Inform", MB_OK);
    return OpenDevice();
}

BOOL QORV_Close(HANDLE device)
{
    if (RefuseInvalidHandle(device))
        return FALSE;
    return Os().CloseHandle(device);
}

BOOL HWM_GetItemNodes(HANDLE device, WORD kind, SHORT* count)
{
    if (RefuseInvalidHandle(device))
        return FALSE;
    if (kind > HWM_ITEM_TEMPERATURE || !count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *count = CountOfKind(CurrentConfiguration(), kind);
    return TRUE;
}

// On entry size holds the buffer's capacity in bytes; after the registry query it holds the size
// the query reported, also when the query failed. With a buffer that is too small, that is the
// size needed.
BOOL HWM_GetItemDesc(HANDLE device, WORD kind, WORD index, WORD* size, char* buffer)
{
    // The order must match CountOfKind, since kind indexes both: kind 1 with index 2 reads
    // "VIN2Title".
    static const char* const kTitlePatterns[] = {"FAN%1dTitle", "VIN%1dTitle", "TMP%1dTitle"};

    if (RefuseInvalidHandle(device))
        return FALSE;
    if (kind > HWM_ITEM_TEMPERATURE || !size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (static_cast<int>(index) >= CountOfKind(CurrentConfiguration(), kind)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Counts are SHORT, so index is at most 32766; "FAN32766Title" takes 14 bytes with its
    // terminator and fits.
    char name[16];
    std::snprintf(name, sizeof(name), kTitlePatterns[kind], static_cast<int>(index));

    os_hkey key;
    if (Os().RegOpenKeyExA(HKEY_LOCAL_MACHINE, kConfigKeyPath, 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
        SetLastError(ERROR_CANTOPEN);
        return FALSE;
    }
    // The registry call works on a DWORD size, so the caller's WORD is widened here and narrowed
    // again afterwards.
    DWORD bytes = *size;
    const LSTATUS status =
        Os().RegQueryValueExA(key.get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &bytes);
    *size = static_cast<WORD>(bytes);
    key.reset();
    // Registry functions return their error instead of setting the last error, so it is passed on
    // by hand.
    if (status != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(status));
        return FALSE;
    }
    return TRUE;
}

} // extern "C"
