// The exports that send one control code to the driver.

#include <cstring>

#include "Qorv.h"
#include "configuration.h"
#include "control_codes.h"
#include "os_api.h"
#include "reading.h"

using namespace qorv::driverlib;

namespace {

// The null overlapped pointer makes the request synchronous, so the callers' stack buffers remain
// valid until the driver has finished.
BOOL Send(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize) noexcept
{
    DWORD returned = 0; // the driver fills fixed sizes; the count is not needed
    return Os().DeviceIoControl(device, code, in, inSize, out, outSize, &returned, nullptr);
}

// True means the call was refused and the last error is already set, so the export only has to
// return FALSE.
bool RefuseInvalidHandle(HANDLE device) noexcept
{
    if (device != INVALID_HANDLE_VALUE)
        return false;
    SetLastError(ERROR_INVALID_HANDLE);
    return true;
}

bool RefuseMissingOutput(const void* output) noexcept
{
    if (output)
        return false;
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return true;
}

// Requests whose single output the driver writes straight into the caller's variable.
BOOL GetInto(HANDLE device, DWORD code, void* output, DWORD size) noexcept
{
    // The handle is tested first, so when both arguments are bad the caller sees
    // ERROR_INVALID_HANDLE.
    if (RefuseInvalidHandle(device) || RefuseMissingOutput(output))
        return FALSE;
    return Send(device, code, nullptr, 0, output, size);
}

// Input may be null when size is 0, as WDT_Start and WDT_Restart use it for requests without data.
BOOL SetFrom(HANDLE device, DWORD code, void* input, DWORD size) noexcept
{
    if (RefuseInvalidHandle(device))
        return FALSE;
    return Send(device, code, input, size, nullptr, 0);
}

} // namespace

extern "C" {

// The driver's bytes land in a local buffer and are converted only after the request succeeds, so
// a failed call leaves the caller's record unchanged. The scaling comes from the configuration
// that QORV_Open loaded.
BOOL HWM_GetData(HANDLE device, HWM_DATA* data)
{
    if (RefuseInvalidHandle(device) || RefuseMissingOutput(data))
        return FALSE;
    BYTE reading[kDriverReadingSize] = {};
    if (!Send(device, kHwmGetData, nullptr, 0, reading, sizeof(reading)))
        return FALSE;
    ConvertReading(reading, CurrentConfiguration(), *data);
    return TRUE;
}

// The caller must supply at least seven readable bytes at control. They are sent unchanged behind
// the fan index.
BOOL HWM_FanControl(HANDLE device, WORD index, const BYTE* control)
{
    if (RefuseInvalidHandle(device))
        return FALSE;
    // Compared as signed integers, so a zero or negative fan count refuses every index. With a
    // count of 5, indexes 0 to 4 pass.
    if (static_cast<int>(index) >= CurrentConfiguration().fanCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (RefuseMissingOutput(control))
        return FALSE;
    // Byte 0 carries the index and bytes 1 to 7 the control data, which fills the eight-byte
    // request.
    BYTE request[8];
    request[0] = static_cast<BYTE>(index);
    std::memcpy(request + 1, control, 7);
    return Send(device, kHwmFanControl, request, sizeof(request), nullptr, 0);
}

// A null value is accepted: the register is still read, but the result is dropped.
BOOL HWM_DbgGetReg(HANDLE device, BYTE reg, BYTE* value)
{
    if (RefuseInvalidHandle(device))
        return FALSE;
    // One buffer serves as input and output; the register number goes out in byte 0 and the answer
    // is taken from byte 1.
    BYTE request[2] = {reg, 0};
    if (!Send(device, kHwmDbgGetReg, request, sizeof(request), request, sizeof(request)))
        return FALSE;
    if (value)
        *value = request[1];
    return TRUE;
}

BOOL HWM_DbgSetReg(HANDLE device, BYTE reg, BYTE value)
{
    BYTE request[2] = {reg, value};
    return SetFrom(device, kHwmDbgSetReg, request, sizeof(request));
}

BOOL DIO_GetConfig(HANDLE device, WORD* config) { return GetInto(device, kDioGetConfig, config, sizeof(*config)); }

BOOL DIO_GetInput(HANDLE device, WORD* input) { return GetInto(device, kDioGetInput, input, sizeof(*input)); }

BOOL DIO_SetOutput(HANDLE device, WORD output) { return SetFrom(device, kDioSetOutput, &output, sizeof(output)); }

BOOL DIO_GetOutput(HANDLE device, WORD* output) { return GetInto(device, kDioGetOutput, output, sizeof(*output)); }

// Both words travel low byte first: timeout 0x0102 with option 3 is sent as 02 01 03 00.
BOOL WDT_SetTimeout(HANDLE device, WORD timeout, WORD option)
{
    BYTE request[4] = {LOBYTE(timeout), HIBYTE(timeout), LOBYTE(option), HIBYTE(option)};
    return SetFrom(device, kWdtSetTimeout, request, sizeof(request));
}

// Any nonzero flag sends the start code; zero sends kWdtStartFlagClear instead. Neither carries
// data.
BOOL WDT_Start(HANDLE device, DWORD flag)
{
    return SetFrom(device, flag ? kWdtStart : kWdtStartFlagClear, nullptr, 0);
}

BOOL WDT_Restart(HANDLE device) { return SetFrom(device, kWdtRestart, nullptr, 0); }

BOOL WDT_GetTimeoutOption(HANDLE device, WORD* timeout, WORD* option)
{
    if (RefuseInvalidHandle(device))
        return FALSE;
    // Both words are required; a missing one is refused rather than written through.
    if (RefuseMissingOutput(timeout) || RefuseMissingOutput(option))
        return FALSE;
    // The reply has the layout WDT_SetTimeout sends, timeout first and then option. The outputs
    // are written only after success, so a failure changes neither.
    BYTE reply[4] = {};
    if (!Send(device, kWdtGetTimeoutOption, nullptr, 0, reply, sizeof(reply)))
        return FALSE;
    *timeout = MAKEWORD(reply[0], reply[1]);
    *option = MAKEWORD(reply[2], reply[3]);
    return TRUE;
}

BOOL DIO_GetCDInput(HANDLE device, BYTE* input) { return GetInto(device, kDioGetCdInput, input, sizeof(*input)); }

BOOL DIO_SetCDOutput(HANDLE device, BYTE output) { return SetFrom(device, kDioSetCdOutput, &output, sizeof(output)); }

BOOL DIO_GetCDConfig(HANDLE device, BYTE* config) { return GetInto(device, kDioGetCdConfig, config, sizeof(*config)); }

BOOL DIO_SetSpecificSetting(HANDLE device, BYTE setting)
{
    return SetFrom(device, kDioSetSpecificSetting, &setting, sizeof(setting));
}

// Pin and level share one byte, so only the low four bits of pin count and any nonzero level is
// sent as 1.
BOOL DIO_SetCDOutputEx(HANDLE device, BYTE pin, BYTE level)
{
    BYTE request = PackCdOutputEx(pin, level);
    return SetFrom(device, kDioSetCdOutputEx, &request, sizeof(request));
}

} // extern "C"
