/*
 * Gives the driver tests a known starting point: it registers, starts, stops and deletes the
 * kernel service, talks to the simulated device over a private control request, and keeps the
 * registry key the library reads. Service functions return 0 or a Windows error, and starting or
 * stopping returns only once the service manager reports the state. The SimDevice methods all go
 * through one request function, and the device can be opened only while the service runs.
 * ConfigKey deletes its key on both construction and destruction.
 */
#include "sim_driver.h"

#include <cstring>

namespace qorvtest {
namespace {

constexpr char kServiceName[] = "QORV";
constexpr char kConfigPath[] = "SOFTWARE\\ZERK\\QORV\\HWMON";

// Closes the service handle at the end of the scope and accepts null, so a failed open can be
// stored and tested. Copying is barred because two owners would close the same handle twice.
struct ScHandle {
    SC_HANDLE h;
    explicit ScHandle(SC_HANDLE value) : h(value) {}
    ~ScHandle()
    {
        if (h)
            CloseServiceHandle(h);
    }
    ScHandle(const ScHandle&) = delete;
    ScHandle& operator=(const ScHandle&) = delete;
};

// Reads the last error before the caller's ScHandle destructors run, so closing handles can't
// replace it.
DWORD ErrorOr(bool ok) { return ok ? 0 : GetLastError(); }

// Polls up to 200 times with 25 ms between, about five seconds, then gives ERROR_TIMEOUT. A failed
// query ends the wait at once with its own error.
DWORD WaitForState(SC_HANDLE service, DWORD state)
{
    for (int i = 0; i < 200; ++i) {
        SERVICE_STATUS status{};
        if (!QueryServiceStatus(service, &status))
            return GetLastError();
        if (status.dwCurrentState == state)
            return 0;
        Sleep(25);
    }
    return ERROR_TIMEOUT;
}

} // namespace

std::string DriverImagePath()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string image(path);
    // Cuts the program name but keeps the backslash: "C:\t\run.exe" becomes "C:\t\". Without a
    // backslash, npos + 1 wraps to 0 and the whole string goes, leaving a bare file name.
    image.erase(image.find_last_of('\\') + 1);
    return image + "qorvdrv.sys";
}

DWORD InstallDriverService()
{
    ScHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager.h)
        return GetLastError();
    const std::string image = DriverImagePath();
    ScHandle service(OpenServiceA(manager.h, kServiceName, SERVICE_ALL_ACCESS));
    // A service that already exists may point at another directory's image, so its path is
    // rewritten instead of being taken as it is.
    if (service.h)
        return ErrorOr(ChangeServiceConfigA(service.h, SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                                            SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr));
    ScHandle created(CreateServiceA(manager.h, kServiceName, kServiceName, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                    SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, image.c_str(), nullptr, nullptr,
                                    nullptr, nullptr, nullptr));
    return ErrorOr(created.h != nullptr);
}

DWORD StartDriverService()
{
    ScHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    // A null manager gives a null service without a further call, so the error returned below is
    // still the one from opening the manager.
    ScHandle service(manager.h ? OpenServiceA(manager.h, kServiceName, SERVICE_START | SERVICE_QUERY_STATUS)
                               : nullptr);
    if (!service.h)
        return GetLastError();
    // A service that is already running counts as success. The wait below still applies, since it
    // may not have reached the running state yet.
    if (!StartServiceA(service.h, 0, nullptr) && GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
        return GetLastError();
    return WaitForState(service.h, SERVICE_RUNNING);
}

DWORD StopDriverService()
{
    ScHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    ScHandle service(manager.h ? OpenServiceA(manager.h, kServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS)
                               : nullptr);
    if (!service.h)
        return GetLastError();
    SERVICE_STATUS status{};
    // A service that was not active is no error; the wait then finds it stopped on its first poll.
    if (!ControlService(service.h, SERVICE_CONTROL_STOP, &status) && GetLastError() != ERROR_SERVICE_NOT_ACTIVE)
        return GetLastError();
    return WaitForState(service.h, SERVICE_STOPPED);
}

DWORD RemoveDriverService()
{
    // Stops first, because Windows only marks a running service for deletion and keeps it until it
    // stops. A service that does not exist is already the wanted result.
    const DWORD stopped = StopDriverService();
    if (stopped == ERROR_SERVICE_DOES_NOT_EXIST)
        return 0;
    if (stopped)
        return stopped;
    ScHandle manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT));
    ScHandle service(manager.h ? OpenServiceA(manager.h, kServiceName, DELETE) : nullptr);
    if (!service.h)
        return GetLastError();
    return ErrorOr(DeleteService(service.h));
}

bool DeviceExists()
{
    HANDLE h = CreateFileA("\\\\.\\QorvDev", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

SimDevice::SimDevice()
{
    handle_ = CreateFileA("\\\\.\\QorvDev", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                          nullptr);
}

SimDevice::~SimDevice()
{
    if (IsOpen())
        CloseHandle(handle_);
}

bool SimDevice::Control(unsigned int operation, LONG status, const QORVSIM_MODEL* model, QORVSIM_REPLY& reply)
{
    // Zeroed, so the model and status fields an operation does not use go out as zeros.
    QORVSIM_REQUEST request{};
    request.Operation = operation;
    request.FailStatus = status;
    if (model)
        request.Model = *model;
    DWORD returned = 0;
    // A reply of any other length counts as failure, so callers never take a partly filled one for
    // success.
    return DeviceIoControl(handle_, QORVSIM_IOCTL_CONTROL, &request, sizeof(request), &reply, sizeof(reply),
                           &returned, nullptr) &&
           returned == sizeof(reply);
}

bool SimDevice::Reset()
{
    QORVSIM_REPLY reply{};
    return Control(QORVSIM_OP_RESET, 0, nullptr, reply);
}

bool SimDevice::SetModel(const QORVSIM_MODEL& model)
{
    QORVSIM_REPLY reply{};
    return Control(QORVSIM_OP_SET_MODEL, 0, &model, reply);
}

bool SimDevice::FailNext(LONG status)
{
    QORVSIM_REPLY reply{};
    return Control(QORVSIM_OP_FAIL_NEXT, status, nullptr, reply);
}

QORVSIM_MODEL SimDevice::Model()
{
    // The result of the query is not passed on; a request that fills nothing in gives the caller a
    // zeroed model. Last works the same way.
    QORVSIM_REPLY reply{};
    Control(QORVSIM_OP_QUERY, 0, nullptr, reply);
    return reply.Model;
}

QORVSIM_LAST SimDevice::Last()
{
    QORVSIM_REPLY reply{};
    Control(QORVSIM_OP_QUERY, 0, nullptr, reply);
    return reply.Last;
}

ConfigKey::ConfigKey()
{
    // Clears values left by a run that ended before its destructor, since RegCreateKeyExA would
    // open such a key with its contents.
    Remove();
    RegCreateKeyExA(HKEY_LOCAL_MACHINE, kConfigPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr);
}

ConfigKey::~ConfigKey()
{
    if (key_)
        RegCloseKey(key_);
    Remove();
}

void ConfigKey::SetText(const char* name, const char* text)
{
    // The size includes the terminating null, as REG_SZ expects: "7" is stored as two bytes.
    RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   static_cast<DWORD>(std::strlen(text) + 1));
}

void ConfigKey::SetDword(const char* name, DWORD value)
{
    RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
}

void ConfigKey::SetBinary(const char* name, const void* data, DWORD size)
{
    RegSetValueExA(key_, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size);
}

void ConfigKey::Delete(const char* name) { RegDeleteValueA(key_, name); }

// Static and without a result, so a test can take the key away while a ConfigKey lives; the
// destructor's second removal then finds nothing to do.
void ConfigKey::Remove() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kConfigPath); }

} // namespace qorvtest
