#pragma once
// Process-wide configuration of the library: item counts and voltage scaling,
// reloaded from the registry by every QORV_Open. No lock: an open running
// beside a reading call may mix old and new scaling (Qorv.h says so).

#include <windows.h>

namespace qorv::driverlib {

constexpr int kVoltageSlots = 10;
constexpr float kDefaultFactor = 0.016f; // 16 mV per count

constexpr char kConfigKeyPath[] = "SOFTWARE\\ZERK\\QORV\\HWMON";

struct Configuration {
    SHORT voltageCount = 10;
    SHORT temperatureCount = 3;
    SHORT fanCount = 5;
    float factor[kVoltageSlots] = {};
    float subtrahend[kVoltageSlots] = {};
};

// The one copy of this process.
Configuration& CurrentConfiguration() noexcept;

// Voltage inputs that the tables and the reading record can hold: the count,
// kept within 0..10 (a negative count from the registry means none).
int VoltageSlotsInUse(const Configuration& config) noexcept;

// Count of an item kind 0..2 (fan, voltage, temperature).
SHORT CountOfKind(const Configuration& config, WORD kind) noexcept;

// Parses a scaling text as "%f" does. The text comes from a 16-byte buffer and
// counts only when it ends within it; otherwise, or when it is not a number,
// value is left as it was and false is returned.
bool ParseScalingText(const char (&text)[16], float& value) noexcept;

// A count value: the first two bytes of the data, little-endian, signed.
SHORT CountFromValue(const BYTE (&data)[16]) noexcept;

// Runs the platform check and reloads the configuration from the registry;
// false when the platform check or the opening of the key fails.
bool LoadConfiguration(Configuration& config) noexcept;

} // namespace qorv::driverlib
