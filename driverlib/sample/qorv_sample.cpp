// A tour of Qorv.dll: open the device, list the monitored items, take one
// reading, look at the digital I/O ports and the watchdog, close.

#include "qorv_sample.h"

#include "Qorv.h"

namespace {

// Indexed by item kind, so the order must follow HWM_ITEM_FAN 0, HWM_ITEM_VOLTAGE 1 and
// HWM_ITEM_TEMPERATURE 2.
const char* const kKindNames[] = {"Fans", "Voltages", "Temperatures"};

// Titles live in the registry next to the counts; an item without one
// is shown with a made-up name.
void PrintItems(std::FILE* out, HANDLE device, WORD kind)
{
    SHORT count = 0;
    if (!HWM_GetItemNodes(device, kind, &count)) {
        // GetLastError is evaluated as an argument, before fprintf runs and could change the code.
        std::fprintf(out, "%s: unknown (error %lu)\n", kKindNames[kind], GetLastError());
        return;
    }
    std::fprintf(out, "%s: %d\n", kKindNames[kind], count);
    for (WORD i = 0; i < count; ++i) {
        char title[64] = {};
        // Offers 63 of the 64 bytes, so the zeroed last one terminates the title. Set anew for
        // each item, because the call writes the stored or needed size back.
        WORD size = sizeof(title) - 1;
        if (HWM_GetItemDesc(device, kind, i, &size, title))
            std::fprintf(out, "  %u: %s\n", i, title);
        else
            std::fprintf(out, "  %u: (no title, error %lu)\n", i, GetLastError());
    }
}

void PrintReading(std::FILE* out, HANDLE device)
{
    // Zeroed first, since the library fills only the configured voltage slots.
    HWM_DATA data = {};
    if (!HWM_GetData(device, &data)) {
        std::fprintf(out, "Reading failed (error %lu)\n", GetLastError());
        return;
    }
    // A count that cannot be read stays 0, and that kind then prints no lines.
    SHORT fans = 0, voltages = 0, temperatures = 0;
    HWM_GetItemNodes(device, HWM_ITEM_FAN, &fans);
    HWM_GetItemNodes(device, HWM_ITEM_VOLTAGE, &voltages);
    HWM_GetItemNodes(device, HWM_ITEM_TEMPERATURE, &temperatures);

    std::fprintf(out, "Reading:\n");
    // The count comes from the configuration and may exceed the array: a fan count of 8 prints
    // fans 0 to 4 only.
    for (int i = 0; i < fans && i < HWM_MAX_FANS; ++i)
        std::fprintf(out, "  fan %d: %lu\n", i, static_cast<unsigned long>(data.Fan[i]));
    for (int i = 0; i < voltages && i < HWM_MAX_VOLTAGES; ++i)
        std::fprintf(out, "  voltage %d: %.3f V\n", i, data.Voltage[i]);
    for (int i = 0; i < temperatures && i < HWM_MAX_TEMPERATURES; ++i)
        std::fprintf(out, "  temperature %d: %.1f C\n", i, data.Temperature[i]);
}

void PrintDigitalIo(std::FILE* out, HANDLE device)
{
    WORD config = 0, input = 0, output = 0;
    // The chain stops at the first call that fails, so the error printed belongs to that call. The
    // values appear only when all three were read.
    if (DIO_GetConfig(device, &config) && DIO_GetInput(device, &input) && DIO_GetOutput(device, &output))
        std::fprintf(out, "DIO port: config 0x%04X, input 0x%04X, output 0x%04X\n", config, input, output);
    else
        std::fprintf(out, "DIO port: error %lu\n", GetLastError());

    BYTE cdConfig = 0, cdInput = 0;
    // Queried apart from the main port, so a failure there does not hide this one.
    if (DIO_GetCDConfig(device, &cdConfig) && DIO_GetCDInput(device, &cdInput))
        std::fprintf(out, "CD port: config 0x%02X, input 0x%02X\n", cdConfig, cdInput);
    else
        std::fprintf(out, "CD port: error %lu\n", GetLastError());
}

void PrintWatchdog(std::FILE* out, HANDLE device)
{
    WORD timeout = 0, option = 0;
    if (WDT_GetTimeoutOption(device, &timeout, &option))
        std::fprintf(out, "Watchdog: timeout %u, option %u\n", timeout, option);
    else
        std::fprintf(out, "Watchdog: error %lu\n", GetLastError());
}

} // namespace

// Answers 1 only when the device cannot be opened. A later step that fails prints its error and
// the tour goes on, still answering 0. The stream stays open for the caller.
int RunQorvSample(std::FILE* out)
{
    // QORV_Open reads the registry configuration and starts the driver's
    // service when the device is not there yet.
    HANDLE device = QORV_Open();
    // Failure is INVALID_HANDLE_VALUE and not null, so a plain null test would miss it.
    if (device == INVALID_HANDLE_VALUE) {
        std::fprintf(out, "QORV_Open failed (error %lu)\n", GetLastError());
        return 1;
    }
    PrintItems(out, device, HWM_ITEM_FAN);
    PrintItems(out, device, HWM_ITEM_VOLTAGE);
    PrintItems(out, device, HWM_ITEM_TEMPERATURE);
    PrintReading(out, device);
    PrintDigitalIo(out, device);
    PrintWatchdog(out, device);
    QORV_Close(device);
    return 0;
}
