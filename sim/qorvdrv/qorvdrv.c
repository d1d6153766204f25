/*
 * Simulated QorvDev kernel driver.
 *
 * Creates \Device\QorvDev with the link \DosDevices\QorvDev and serves the
 * board's hardware-monitor, digital I/O and watchdog control codes with
 * buffered transfers over a small in-memory hardware model. Requests of the
 * wrong size are refused, so a caller that sends the wrong length notices.
 * The private control code of qorvsim.h lets tests script the model.
 */
#include <ntddk.h>
#include "qorvsim.h"

/* Serves control requests from shared globals: the hardware model, a record of the last board
   request and a failure status waiting to be used. DriverEntry clears them and publishes the
   device. From then on DispatchDeviceControl takes g_lock, passes the private code to ServePrivate
   and other codes towards ServeBoard, and completes the request after releasing the lock. A board
   request is recorded first, then meets a waiting failure if there is one, and otherwise reaches
   the model. Input and output share one system buffer, so input has to be read before output is
   written over it. */
#define QORV_DEVICE_TYPE 0x8820u
/* Same layout as CTL_CODE: device type from bit 16, access from bit 14, function from bit 2,
   transfer method in the low two bits. Function 0x800 with FILE_ANY_ACCESS gives 0x88202000; 0x810
   with FILE_WRITE_ACCESS gives 0x8820A040. */
#define QORV_CODE(function, access) \
    (((ULONG)QORV_DEVICE_TYPE << 16) | ((ULONG)(access) << 14) | ((ULONG)(function) << 2) | METHOD_BUFFERED)

#define IOCTL_HWM_GET_DATA QORV_CODE(0x800, FILE_ANY_ACCESS)
#define IOCTL_HWM_FAN_CONTROL QORV_CODE(0x801, FILE_ANY_ACCESS)
#define IOCTL_HWM_DBG_GET_REG QORV_CODE(0x804, FILE_ANY_ACCESS)
#define IOCTL_HWM_DBG_SET_REG QORV_CODE(0x805, FILE_ANY_ACCESS)
#define IOCTL_DIO_GET_CONFIG QORV_CODE(0x809, FILE_ANY_ACCESS)
#define IOCTL_DIO_GET_INPUT QORV_CODE(0x80A, FILE_ANY_ACCESS)
#define IOCTL_DIO_SET_OUTPUT QORV_CODE(0x80B, FILE_ANY_ACCESS)
#define IOCTL_DIO_GET_OUTPUT QORV_CODE(0x80C, FILE_ANY_ACCESS)
/* From here down the codes need a handle opened with write access, even those that only read. The
   I/O manager refuses them on other handles before the driver can record them. */
#define IOCTL_WDT_SET_TIMEOUT QORV_CODE(0x810, FILE_WRITE_ACCESS)
#define IOCTL_WDT_START QORV_CODE(0x811, FILE_WRITE_ACCESS)
#define IOCTL_WDT_START_OTHER QORV_CODE(0x812, FILE_WRITE_ACCESS)
#define IOCTL_WDT_RESTART QORV_CODE(0x813, FILE_WRITE_ACCESS)
#define IOCTL_WDT_GET_TIMEOUT_OPTION QORV_CODE(0x814, FILE_WRITE_ACCESS)
#define IOCTL_DIO_GET_CD_INPUT QORV_CODE(0x815, FILE_WRITE_ACCESS)
#define IOCTL_DIO_SET_CD_OUTPUT QORV_CODE(0x816, FILE_WRITE_ACCESS)
#define IOCTL_DIO_GET_CD_CONFIG QORV_CODE(0x817, FILE_WRITE_ACCESS)
#define IOCTL_DIO_SET_SPECIFIC QORV_CODE(0x818, FILE_WRITE_ACCESS)
#define IOCTL_DIO_SET_CD_OUTPUT_EX QORV_CODE(0x819, FILE_WRITE_ACCESS)

/* Five 4-byte fan words, ten voltages, three temperatures and three tail bytes: 20 + 10 + 3 + 3 =
   36, the leading bytes of QORVSIM_MODEL. */
#define READING_SIZE 36

static const WCHAR kDeviceName[] = L"\\Device\\QorvDev";
static const WCHAR kLinkName[] = L"\\DosDevices\\QorvDev";

/* Guards the three globals below. ServePrivate and ServeBoard run with it held and must not
   acquire it again, which would deadlock. */
static FAST_MUTEX g_lock;
static QORVSIM_MODEL g_model;
static QORVSIM_LAST g_last;
/* STATUS_SUCCESS means no failure is waiting; another value answers one board request and is then
   cleared. */
static NTSTATUS g_failNext;

DRIVER_INITIALIZE DriverEntry;

/* Works bytewise, so fields at odd places in a request buffer need no alignment. It checks no
   lengths; callers verify sizes first. */
static void CopyBytes(void *to, const void *from, SIZE_T size)
{
    unsigned char *d = (unsigned char *)to;
    const unsigned char *s = (const unsigned char *)from;
    while (size--)
        *d++ = *s++;
}

static void ZeroBytes(void *to, SIZE_T size)
{
    unsigned char *d = (unsigned char *)to;
    while (size--)
        *d++ = 0;
}

/* Gives the request back to the I/O manager, so irp must not be touched afterwards. For buffered
   requests, information is also the number of bytes copied back to the caller. */
static void Complete(PIRP irp, NTSTATUS status, ULONG_PTR information)
{
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
}

/* Nothing is kept per handle: the model, the last request and a waiting failure survive a close
   and are shared by all open handles. */
static NTSTATUS DispatchCreateClose(PDEVICE_OBJECT device, PIRP irp)
{
    UNREFERENCED_PARAMETER(device);
    Complete(irp, STATUS_SUCCESS, 0);
    return STATUS_SUCCESS;
}

/* The private request: script the model, read it back with the last request. */
static NTSTATUS ServePrivate(unsigned char *buffer, ULONG inLength, ULONG outLength, ULONG_PTR *information)
{
    const QORVSIM_REQUEST *request = (const QORVSIM_REQUEST *)buffer;
    QORVSIM_REPLY reply;

    if (!buffer || inLength != sizeof(QORVSIM_REQUEST) || outLength != sizeof(QORVSIM_REPLY))
        return STATUS_INFO_LENGTH_MISMATCH;

    switch (request->Operation) {
    case QORVSIM_OP_QUERY:
        break;
    case QORVSIM_OP_SET_MODEL:
        /* Replaces counters and registers too, but leaves the last request and a waiting failure
           as they were. */
        CopyBytes(&g_model, &request->Model, sizeof(g_model));
        break;
    case QORVSIM_OP_FAIL_NEXT:
        /* Sending STATUS_SUCCESS here cancels a failure that is still waiting. */
        g_failNext = request->FailStatus;
        break;
    case QORVSIM_OP_RESET:
        ZeroBytes(&g_model, sizeof(g_model));
        ZeroBytes(&g_last, sizeof(g_last));
        g_failNext = STATUS_SUCCESS;
        break;
    default:
        return STATUS_INVALID_PARAMETER;
    }
    /* Each accepted operation ends here, so the reply shows the state after the change. */
    CopyBytes(&reply.Model, &g_model, sizeof(g_model));
    CopyBytes(&reply.Last, &g_last, sizeof(g_last));
    /* The request is 360 bytes and the reply 384. The system buffer is sized for the larger of the
       two, so the reply fits over the request. */
    CopyBytes(buffer, &reply, sizeof(reply));
    *information = sizeof(reply);
    return STATUS_SUCCESS;
}

/* An output buffer that is too large is refused just like one that is too small. */
static int SizesAre(ULONG inLength, ULONG outLength, ULONG wantIn, ULONG wantOut)
{
    return inLength == wantIn && outLength == wantOut;
}

/* One request of the board's interface against the model. */
static NTSTATUS ServeBoard(ULONG code, unsigned char *buffer, ULONG inLength, ULONG outLength, ULONG_PTR *information)
{
    unsigned short word;
    unsigned char pin;

    switch (code) {
    case IOCTL_HWM_GET_DATA:
        if (!SizesAre(inLength, outLength, 0, READING_SIZE))
            return STATUS_INFO_LENGTH_MISMATCH;
        CopyBytes(buffer, &g_model, READING_SIZE);
        *information = READING_SIZE;
        return STATUS_SUCCESS;
    case IOCTL_HWM_FAN_CONTROL:
        if (!SizesAre(inLength, outLength, 8, 0))
            return STATUS_INFO_LENGTH_MISMATCH;
        /* Byte 0 picks the row, 0 to 4, and the next seven bytes fill it. The check keeps the copy
           inside FanSetting. */
        if (buffer[0] >= 5)
            return STATUS_INVALID_PARAMETER;
        CopyBytes(g_model.FanSetting[buffer[0]], buffer + 1, 7);
        return STATUS_SUCCESS;
    case IOCTL_HWM_DBG_GET_REG:
        if (!SizesAre(inLength, outLength, 2, 2))
            return STATUS_INFO_LENGTH_MISMATCH;
        /* The register number stays in byte 0 and the value replaces byte 1. A one-byte index
           cannot pass 255, so DebugReg with its 256 entries needs no range check. */
        buffer[1] = g_model.DebugReg[buffer[0]];
        *information = 2;
        return STATUS_SUCCESS;
    case IOCTL_HWM_DBG_SET_REG:
        if (!SizesAre(inLength, outLength, 2, 0))
            return STATUS_INFO_LENGTH_MISMATCH;
        g_model.DebugReg[buffer[0]] = buffer[1];
        return STATUS_SUCCESS;
    case IOCTL_DIO_GET_CONFIG:
    case IOCTL_DIO_GET_INPUT:
    case IOCTL_DIO_GET_OUTPUT:
        if (!SizesAre(inLength, outLength, 0, 2))
            return STATUS_INFO_LENGTH_MISMATCH;
        word = code == IOCTL_DIO_GET_CONFIG ? g_model.DioConfig
             : code == IOCTL_DIO_GET_INPUT  ? g_model.DioInput
                                            : g_model.DioOutput;
        CopyBytes(buffer, &word, 2);
        *information = 2;
        return STATUS_SUCCESS;
    case IOCTL_DIO_SET_OUTPUT:
        if (!SizesAre(inLength, outLength, 2, 0))
            return STATUS_INFO_LENGTH_MISMATCH;
        CopyBytes(&g_model.DioOutput, buffer, 2);
        return STATUS_SUCCESS;
    case IOCTL_WDT_SET_TIMEOUT:
        if (!SizesAre(inLength, outLength, 4, 0))
            return STATUS_INFO_LENGTH_MISMATCH;
        /* Bytes 0 and 1 hold the timeout, bytes 2 and 3 the option, the layout the get request
           returns. WdtState is not changed, so this starts nothing. */
        CopyBytes(&g_model.WdtTimeout, buffer, 2);
        CopyBytes(&g_model.WdtOption, buffer + 2, 2);
        return STATUS_SUCCESS;
    case IOCTL_WDT_START:
    case IOCTL_WDT_START_OTHER:
        if (!SizesAre(inLength, outLength, 0, 0))
            return STATUS_INFO_LENGTH_MISMATCH;
        /* A later start overwrites an earlier one. No board request sets the state back to 0; that
           takes a private request. */
        g_model.WdtState = code == IOCTL_WDT_START ? 1 : 2;
        return STATUS_SUCCESS;
    case IOCTL_WDT_RESTART:
        if (!SizesAre(inLength, outLength, 0, 0))
            return STATUS_INFO_LENGTH_MISMATCH;
        /* Counted whatever WdtState is, so a restart before any start succeeds as well. */
        g_model.WdtRestarts++;
        return STATUS_SUCCESS;
    case IOCTL_WDT_GET_TIMEOUT_OPTION:
        if (!SizesAre(inLength, outLength, 0, 4))
            return STATUS_INFO_LENGTH_MISMATCH;
        CopyBytes(buffer, &g_model.WdtTimeout, 2);
        CopyBytes(buffer + 2, &g_model.WdtOption, 2);
        *information = 4;
        return STATUS_SUCCESS;
    case IOCTL_DIO_GET_CD_INPUT:
    case IOCTL_DIO_GET_CD_CONFIG:
        if (!SizesAre(inLength, outLength, 0, 1))
            return STATUS_INFO_LENGTH_MISMATCH;
        buffer[0] = code == IOCTL_DIO_GET_CD_INPUT ? g_model.CdInput : g_model.CdConfig;
        *information = 1;
        return STATUS_SUCCESS;
    case IOCTL_DIO_SET_CD_OUTPUT:
        if (!SizesAre(inLength, outLength, 1, 0))
            return STATUS_INFO_LENGTH_MISMATCH;
        g_model.CdOutput = buffer[0];
        return STATUS_SUCCESS;
    case IOCTL_DIO_SET_SPECIFIC:
        if (!SizesAre(inLength, outLength, 1, 0))
            return STATUS_INFO_LENGTH_MISMATCH;
        g_model.SpecificSetting = buffer[0];
        return STATUS_SUCCESS;
    case IOCTL_DIO_SET_CD_OUTPUT_EX:
        /* High nibble: the pin; bit 0: its new level. */
        if (!SizesAre(inLength, outLength, 1, 0))
            return STATUS_INFO_LENGTH_MISMATCH;
        /* Input 0x31 means pin 3, level 1, and sets bit 0x08 of CdOutput; 0x30 clears it. Bits 1
           to 3 are ignored. */
        pin = (unsigned char)(buffer[0] >> 4);
        /* CdOutput has eight bits, so pins 8 to 15 change nothing and the request still succeeds. */
        if (pin < 8) {
            if (buffer[0] & 1)
                g_model.CdOutput = (unsigned char)(g_model.CdOutput | (1u << pin));
            else
                g_model.CdOutput = (unsigned char)(g_model.CdOutput & ~(1u << pin));
        }
        return STATUS_SUCCESS;
    default:
        return STATUS_INVALID_DEVICE_REQUEST;
    }
}

static NTSTATUS DispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp)
{
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    ULONG inLength = stack->Parameters.DeviceIoControl.InputBufferLength;
    ULONG outLength = stack->Parameters.DeviceIoControl.OutputBufferLength;
    unsigned char *buffer = (unsigned char *)irp->AssociatedIrp.SystemBuffer;
    ULONG_PTR information = 0;
    NTSTATUS status;
    ULONG n;

    UNREFERENCED_PARAMETER(device);
    ExAcquireFastMutex(&g_lock);
    if (code == QORVSIM_IOCTL_CONTROL) {
        status = ServePrivate(buffer, inLength, outLength, &information);
    } else {
        /* Recorded before ServeBoard can write its answer over the input. Private requests skip
           this, so querying the record does not disturb it. */
        g_last.Sequence++;
        g_last.Code = code;
        g_last.InLength = inLength;
        g_last.OutLength = outLength;
        /* Clears what a longer earlier request left behind; input beyond 16 bytes is dropped. */
        ZeroBytes(g_last.In, sizeof(g_last.In));
        for (n = 0; buffer && n < inLength && n < sizeof(g_last.In); n++)
            g_last.In[n] = buffer[n];

        /* Tested ahead of the code and size checks, so even a request that would be refused uses
           up the waiting failure. */
        if (g_failNext != STATUS_SUCCESS) {
            status = g_failNext;
            g_failNext = STATUS_SUCCESS;
        } else if ((inLength || outLength) && !buffer) {
            /* Keeps ServeBoard from dereferencing a null buffer. When both lengths are zero a null
               buffer is normal, and the requests of that shape never touch it. */
            status = STATUS_INVALID_PARAMETER;
        } else {
            status = ServeBoard(code, buffer, inLength, outLength, &information);
        }
    }
    ExReleaseFastMutex(&g_lock);

    if (!NT_SUCCESS(status))
        information = 0;
    Complete(irp, status, information);
    /* Taken from the local because irp may already be freed; it has to equal the status the
       request was completed with. */
    return status;
}

static void DriverUnload(PDRIVER_OBJECT driver)
{
    UNICODE_STRING link;
    RtlInitUnicodeString(&link, kLinkName);
    /* The link goes first, so the name is gone before the device it points to. */
    IoDeleteSymbolicLink(&link);
    if (driver->DeviceObject)
        IoDeleteDevice(driver->DeviceObject);
}

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath)
{
    UNICODE_STRING name, link;
    PDEVICE_OBJECT device = NULL;
    NTSTATUS status;

    UNREFERENCED_PARAMETER(registryPath);
    /* Done before the device exists, so no request can meet an uninitialised lock or state. */
    ExInitializeFastMutex(&g_lock);
    ZeroBytes(&g_model, sizeof(g_model));
    ZeroBytes(&g_last, sizeof(g_last));
    g_failNext = STATUS_SUCCESS;

    RtlInitUnicodeString(&name, kDeviceName);
    status = IoCreateDevice(driver, 0, &name, QORV_DEVICE_TYPE, 0, FALSE, &device);
    if (!NT_SUCCESS(status))
        return status;
    RtlInitUnicodeString(&link, kLinkName);
    status = IoCreateSymbolicLink(&link, &name);
    if (!NT_SUCCESS(status)) {
        /* The system does not call DriverUnload after a failed DriverEntry, so the device has to
           be deleted here. */
        IoDeleteDevice(device);
        return status;
    }
    /* This flag governs reads and writes; control requests are buffered because their codes say
       METHOD_BUFFERED. */
    device->Flags |= DO_BUFFERED_IO;
    device->Flags &= ~DO_DEVICE_INITIALIZING;

    driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreateClose;
    driver->MajorFunction[IRP_MJ_CLOSE] = DispatchCreateClose;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
    driver->DriverUnload = DriverUnload;
    return STATUS_SUCCESS;
}
