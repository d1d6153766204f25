#pragma once
// Readings as qorvctl's board reading makes them, built by hand for the tests
// of what is made of them (the output formats, the exposition).

#include <cstdint>

#include "board.h"

namespace testsupport {

// A sensor's reading with its limits; the limit check on unless told.
inline qorvctl::Reading MakeReading(int kind, int32_t id, const wchar_t* name, int32_t raw, int32_t high,
                                    int32_t low, int32_t check = 1, int32_t status = 0)
{
    qorvctl::Reading r;
    r.kind = kind;
    r.object = {id, name};
    r.raw = raw;
    r.high = high;
    r.low = low;
    r.limitCheck = check;
    r.status = status;
    return r;
}

} // namespace testsupport
