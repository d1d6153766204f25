#pragma once
// Pure conversions between the driver's bytes and the library's values.

#include <windows.h>

#include "Qorv.h"
#include "configuration.h"

namespace qorv::driverlib {

// The driver's hardware-monitor reading: five fan words, ten raw voltage
// bytes, three signed temperature bytes, three unused bytes.
constexpr DWORD kDriverReadingSize = 36;
constexpr DWORD kReadingVoltageOffset = 20;
constexpr DWORD kReadingTemperatureOffset = 30;

// A two's-complement temperature byte in degrees.
float TemperatureFromByte(BYTE value) noexcept;

// Raw voltage count scaled by one input's factor and subtrahend.
float ScaleVoltage(BYTE raw, float factor, float subtrahend) noexcept;

// Fills the record from the driver's reading; voltage slots at or above the
// configured count keep what the caller had in them.
void ConvertReading(const BYTE (&reading)[kDriverReadingSize], const Configuration& config, HWM_DATA& data) noexcept;

// The byte of the second port's single-output request.
BYTE PackCdOutputEx(BYTE pin, BYTE level) noexcept;

} // namespace qorv::driverlib
