/*
 * Converts raw driver bytes to degrees and volts, and packs the single-output request, without
 * calling the driver.
 */
#include "reading.h"

#include <cstring>

namespace qorv::driverlib {

float TemperatureFromByte(BYTE value) noexcept
{
    // 0xF6 gives 118 - 128 = -10 degrees.
    if (value & 0x80)
        return static_cast<float>(value & 0x7F) - 128.0f;
    return static_cast<float>(value);
}

float ScaleVoltage(BYTE raw, float factor, float subtrahend) noexcept
{
    float value = raw * factor;
    // A negative factor marks an input with an offset: raw 200, factor -0.016 and subtrahend 1.2
    // give 3.2 - 1.2 = 2.0.
    if (factor < 0)
        value = -value - subtrahend;
    return value;
}

void ConvertReading(const BYTE (&reading)[kDriverReadingSize], const Configuration& config, HWM_DATA& data) noexcept
{
    std::memcpy(data.Fan, reading, sizeof(data.Fan));
    for (int t = 0; t < HWM_MAX_TEMPERATURES; ++t)
        data.Temperature[t] = TemperatureFromByte(reading[kReadingTemperatureOffset + t]);
    const int inputs = VoltageSlotsInUse(config);
    for (int i = 0; i < inputs; ++i)
        data.Voltage[i] = ScaleVoltage(reading[kReadingVoltageOffset + i], config.factor[i], config.subtrahend[i]);
}

BYTE PackCdOutputEx(BYTE pin, BYTE level) noexcept
{
    // Pin 3 with level 5 gives 0x31.
    return static_cast<BYTE>(((pin & 0x0F) << 4) | (level ? 1 : 0));
}

} // namespace qorv::driverlib
