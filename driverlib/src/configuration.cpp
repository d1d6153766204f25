/*
 * Checks the platform and loads the process-wide counts and voltage scaling from the registry.
 * LoadConfiguration runs the platform check, puts default scaling in place, then overlays whatever
 * values the key supplies. HWM_GetData, HWM_FanControl and the item queries later read the same
 * Configuration object. Until a load has run, the scaling factors are zero, so QORV_Open has to
 * precede any voltage reading.
 */
#include "configuration.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "os_api.h"

namespace qorv::driverlib {
namespace {

constexpr DWORD kFirmwareProvider = 0x4649524D; // 'FIRM'
constexpr DWORD kFirmwareTable = 0xE0000;

// Boards the driver serves run Windows later than XP with a readable
// firmware area; anything else is refused before the registry is touched.
bool PlatformSupported() noexcept
{
    // GetVersionExA fails unless the structure's size field is filled in first.
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof(version);
    if (!Os().GetVersionExA(&version))
        return false;
    // Version 5.1 is refused, while 5.2 and 6.0 pass.
    const bool laterThanXp =
        version.dwMajorVersion > 5 || (version.dwMajorVersion == 5 && version.dwMinorVersion > 1);
    if (!laterThanXp)
        return false;

    const HMODULE kernel = Os().GetModuleHandleA("kernel32.dll");
    if (!kernel)
        return false;
    const auto getTable = reinterpret_cast<GetSystemFirmwareTableFn>(
        reinterpret_cast<void (*)()>(Os().GetProcAddress(kernel, "GetSystemFirmwareTable")));
    if (!getTable)
        return false;
    // With a null buffer and size 0 the call returns the number of bytes needed; zero means the
    // table cannot be read.
    const UINT size = getTable(kFirmwareProvider, kFirmwareTable, nullptr, 0);
    if (size == 0)
        return false;
    // The function is noexcept, so a throwing new would end the process; nothrow turns lack of
    // memory into a refusal.
    std::unique_ptr<BYTE[]> table(new (std::nothrow) BYTE[size]());
    if (!table)
        return false;
    getTable(kFirmwareProvider, kFirmwareTable, table.get(), size);
    return true;
}

// "VIN0Factor" / "VIN0Subtra" with the digit of the input.
void NameForInput(char (&name)[11], const char* pattern, int input) noexcept
{
    // Both patterns are ten characters plus the terminator, exactly the 11 bytes copied. Only one
    // digit fits, so input must stay within 0..9; input 7 gives "VIN7Factor".
    std::memcpy(name, pattern, sizeof(name));
    name[3] = static_cast<char>('0' + input);
}

// A missing value, one longer than 16 bytes or one that does not parse leaves value untouched, so
// the caller's default stands.
void ReadScaling(HKEY key, const char* name, float& value) noexcept
{
    char text[16] = {};
    DWORD size = sizeof(text);
    if (Os().RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS)
        ParseScalingText(text, value);
}

void ReadCount(HKEY key, const char* name, SHORT& count) noexcept
{
    // The zero fill matters for short data: a single byte 05 is read as 5 because the high byte
    // stays 0.
    BYTE data[16] = {};
    DWORD size = sizeof(data);
    if (Os().RegQueryValueExA(key, name, nullptr, nullptr, data, &size) == ERROR_SUCCESS && size > 0)
        count = CountFromValue(data);
}

} // namespace

Configuration& CurrentConfiguration() noexcept
{
    static Configuration config;
    return config;
}

int VoltageSlotsInUse(const Configuration& config) noexcept
{
    if (config.voltageCount < 0)
        return 0;
    return config.voltageCount > kVoltageSlots ? kVoltageSlots : config.voltageCount;
}

SHORT CountOfKind(const Configuration& config, WORD kind) noexcept
{
    switch (kind) {
    case 0: return config.fanCount;
    case 1: return config.voltageCount;
    default: return config.temperatureCount;
    }
}

bool ParseScalingText(const char (&text)[16], float& value) noexcept
{
    if (!std::memchr(text, '\0', sizeof(text)))
        return false; // 16 characters or more: not a text this buffer can hold
    // Parsing into a local keeps value unchanged when no number is found.
    float parsed = 0;
#if defined(_MSC_VER)
    if (sscanf_s(text, "%f", &parsed) != 1)
#else
    if (std::sscanf(text, "%f", &parsed) != 1)
#endif
        return false;
    value = parsed;
    return true;
}

SHORT CountFromValue(const BYTE (&data)[16]) noexcept
{
    return static_cast<SHORT>(static_cast<WORD>(data[0] | (data[1] << 8)));
}

// Scaling falls back to the defaults on each load, but a count whose registry value is missing
// keeps its present value.
bool LoadConfiguration(Configuration& config) noexcept
{
    if (!PlatformSupported())
        return false;

    const int inputs = VoltageSlotsInUse(config);
    for (int i = 0; i < inputs; ++i) {
        config.subtrahend[i] = 0;
        config.factor[i] = kDefaultFactor;
    }

    os_hkey key;
    if (Os().RegOpenKeyExA(HKEY_LOCAL_MACHINE, kConfigKeyPath, 0, KEY_READ, key.put()) != ERROR_SUCCESS)
        return false;

    for (int i = 0; i < inputs; ++i) {
        char name[11];
        NameForInput(name, "VIN0Factor", i);
        ReadScaling(key.get(), name, config.factor[i]);
        // ScaleVoltage uses the subtrahend only for a negative factor, so it is looked up only
        // then and otherwise stays 0.
        if (config.factor[i] < 0) {
            NameForInput(name, "VIN0Subtra", i);
            ReadScaling(key.get(), name, config.subtrahend[i]);
        }
    }

    ReadCount(key.get(), "FANNODES", config.fanCount);
    ReadCount(key.get(), "TMPNODES", config.temperatureCount);
    ReadCount(key.get(), "VINNODES", config.voltageCount);
    // The factor tables and the reading record hold ten inputs.
    if (config.voltageCount > kVoltageSlots)
        config.voltageCount = kVoltageSlots;
    return true;
}

} // namespace qorv::driverlib
