#pragma once
// The simulated QorvDev driver as the tests see it: its service "QORV" and
// its private control request.

#include <windows.h>

#include <string>

#include "qorvsim.h"

namespace qorvtest {

constexpr LONG kStatusIoDeviceError = static_cast<LONG>(0xC0000185); // becomes ERROR_IO_DEVICE

// qorvdrv.sys beside the running test program, as a Windows path.
std::string DriverImagePath();

// Creates service "QORV" (kernel driver, demand start) for the image, or
// points an existing one at it. 0 or the Windows error.
DWORD InstallDriverService();
// Starts it when it is not running. 0 or the Windows error.
DWORD StartDriverService();
// Stops it and waits until the driver has unloaded. 0 or the Windows error.
DWORD StopDriverService();
// Stops and deletes it. 0 or the Windows error.
DWORD RemoveDriverService();

bool DeviceExists();

// A handle of its own on \\.\QorvDev for the private request.
class SimDevice {
public:
    SimDevice();
    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool Reset();
    bool SetModel(const QORVSIM_MODEL& model);
    bool FailNext(LONG status);
    QORVSIM_MODEL Model();
    QORVSIM_LAST Last();

private:
    bool Control(unsigned int operation, LONG status, const QORVSIM_MODEL* model, QORVSIM_REPLY& reply);

    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// HKEY_LOCAL_MACHINE\SOFTWARE\ZERK\QORV\HWMON, created empty and removed
// again when the object goes.
class ConfigKey {
public:
    ConfigKey();
    ~ConfigKey();
    ConfigKey(const ConfigKey&) = delete;
    ConfigKey& operator=(const ConfigKey&) = delete;

    bool IsOpen() const { return key_ != nullptr; }
    void SetText(const char* name, const char* text);
    void SetDword(const char* name, DWORD value);
    void SetBinary(const char* name, const void* data, DWORD size);
    void Delete(const char* name);

    static void Remove();

private:
    HKEY key_ = nullptr;
};

} // namespace qorvtest
