/*
 * Qorv.h - driver-access library for the board's hardware monitor, digital
 * I/O and watchdog, reached through the kernel device \\.\QorvDev.
 *
 * Conventions: every function except QORV_Open returns a Windows BOOL
 * (non-zero = success); on failure GetLastError() tells why. A handle equal
 * to INVALID_HANDLE_VALUE is refused with ERROR_INVALID_HANDLE before any
 * other check. The library's own codes are ERROR_INVALID_PARAMETER,
 * ERROR_INVALID_USER_BUFFER (a required output pointer is null) and
 * ERROR_CANTOPEN; failures of the device, CreateFile and the registry keep
 * the operating system's code. Output variables change only on success.
 *
 * Configuration is read from HKEY_LOCAL_MACHINE\SOFTWARE\ZERK\QORV\HWMON by
 * every QORV_Open: "FANNODES", "TMPNODES", "VINNODES" (16-bit counts),
 * "VIN<i>Factor" / "VIN<i>Subtra" (voltage scaling texts, at most 15
 * characters) and "FAN<i>Title", "VIN<i>Title", "TMP<i>Title" (item titles).
 * A "VINNODES" above 10 counts as 10. The configuration is one per process
 * and unlocked: a QORV_Open running beside HWM_GetData may mix old and new
 * scaling in that reading.
 */
#ifndef QORV_H
#define QORV_H

#include <windows.h>
#include <stddef.h>

#ifdef QORV_STATIC
#define QORV_API
#else
#define QORV_API __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Item kinds of HWM_GetItemNodes and HWM_GetItemDesc. */
#define HWM_ITEM_FAN 0
#define HWM_ITEM_VOLTAGE 1
#define HWM_ITEM_TEMPERATURE 2

#define HWM_MAX_FANS 5
#define HWM_MAX_VOLTAGES 10
#define HWM_MAX_TEMPERATURES 3

/* One reading of the hardware monitor (72 bytes). */
typedef struct _HWM_DATA {
    DWORD Fan[HWM_MAX_FANS];                 /* fan words as the driver reports them */
    float Voltage[HWM_MAX_VOLTAGES];         /* volts; only the first "VINNODES" slots are written */
    float Temperature[HWM_MAX_TEMPERATURES]; /* degrees Celsius */
} HWM_DATA;

/* The layout is part of the interface: fail the build if it ever moves. */
typedef char HWM_DATA_size_check[(sizeof(HWM_DATA) == 72) ? 1 : -1];
typedef char HWM_DATA_voltage_offset_check[(offsetof(HWM_DATA, Voltage) == 20) ? 1 : -1];
typedef char HWM_DATA_temperature_offset_check[(offsetof(HWM_DATA, Temperature) == 60) ? 1 : -1];

/* Reloads the configuration, opens the device (starting the "QORV" service when the device is missing); INVALID_HANDLE_VALUE on failure. */
QORV_API HANDLE QORV_Open(void);
/* Closes a handle from QORV_Open; the result of CloseHandle. */
QORV_API BOOL QORV_Close(HANDLE device);

/* Stores the configured count of one item kind (HWM_ITEM_*); needs no device and works before QORV_Open. */
QORV_API BOOL HWM_GetItemNodes(HANDLE device, WORD kind, SHORT *count);
/* Reads an item's title from the registry; *size: buffer bytes in, bytes stored or needed out; a null buffer asks for the size only. */
QORV_API BOOL HWM_GetItemDesc(HANDLE device, WORD kind, WORD index, WORD *size, char *buffer);
/* Reads all fans, voltages (scaled) and temperatures into *data. */
QORV_API BOOL HWM_GetData(HANDLE device, HWM_DATA *data);
/* Sends seven fan-control bytes for fan index (below the fan count). */
QORV_API BOOL HWM_FanControl(HANDLE device, WORD index, const BYTE *control);
/* Reads one raw monitor register; value may be null to only send the request. */
QORV_API BOOL HWM_DbgGetReg(HANDLE device, BYTE reg, BYTE *value);
/* Writes one raw monitor register. */
QORV_API BOOL HWM_DbgSetReg(HANDLE device, BYTE reg, BYTE value);

/* Reads the direction word of the main digital I/O port. */
QORV_API BOOL DIO_GetConfig(HANDLE device, WORD *config);
/* Reads the input word of the main digital I/O port. */
QORV_API BOOL DIO_GetInput(HANDLE device, WORD *input);
/* Writes the output word of the main digital I/O port. */
QORV_API BOOL DIO_SetOutput(HANDLE device, WORD output);
/* Reads back the output word of the main digital I/O port. */
QORV_API BOOL DIO_GetOutput(HANDLE device, WORD *output);
/* Reads the input byte of the second digital I/O port. */
QORV_API BOOL DIO_GetCDInput(HANDLE device, BYTE *input);
/* Writes the output byte of the second digital I/O port. */
QORV_API BOOL DIO_SetCDOutput(HANDLE device, BYTE output);
/* Reads the configuration byte of the second digital I/O port. */
QORV_API BOOL DIO_GetCDConfig(HANDLE device, BYTE *config);
/* Writes the board-specific digital I/O setting byte. */
QORV_API BOOL DIO_SetSpecificSetting(HANDLE device, BYTE setting);
/* Sets one output of the second port; sends (pin & 0x0F) << 4 | (level != 0). */
QORV_API BOOL DIO_SetCDOutputEx(HANDLE device, BYTE pin, BYTE level);

/* Sets the watchdog's timeout word and option word. */
QORV_API BOOL WDT_SetTimeout(HANDLE device, WORD timeout, WORD option);
/* Starts the watchdog; the flag selects which of the driver's two start requests is sent. */
QORV_API BOOL WDT_Start(HANDLE device, DWORD flag);
/* Reloads the running watchdog. */
QORV_API BOOL WDT_Restart(HANDLE device);
/* Reads the watchdog's timeout and option words; both pointers are required. */
QORV_API BOOL WDT_GetTimeoutOption(HANDLE device, WORD *timeout, WORD *option);

#ifdef __cplusplus
}
#endif

#endif /* QORV_H */
