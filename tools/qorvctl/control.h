#pragma once
// The control commands' rules that need no board: what their arguments may
// be (CLI11 validators, so that a bad argument is refused before anything is
// sent), and what a request becomes on the wire. The packing itself is the
// console's own (smart fan and DIO page rules), so qorvctl sends exactly what
// the pages send.

#include <CLI/CLI.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board.h"

namespace qorvctl {

// ---- Argument validators ---------------------------------------------------

// A decimal count or level: digits only. CLI11 reads numbers the way strtol
// with base 0 does, where "010" is eight; leading zeros are dropped first.
CLI::Validator Decimal();
// A firmware object identifier: "0x30" or decimal "48".
CLI::Validator ObjectIdText();
// An output pin and its level: "3=1".
CLI::Validator PinLevelText();
// One point of a fan curve: "TEMP:DUTY", temperature 0 to 255 (degrees
// Celsius, as the firmware keeps it in a byte), duty 0 to 100.
CLI::Validator CurvePointText();
// A MAC address: twelve hexadecimal digits, optionally in pairs separated by
// ':' or '-' ("00:1a:2b:3c:4d:5e", "00-1A-2B-3C-4D-5E", "001a2b3c4d5e").
CLI::Validator MacText();

// ---- Fans --------------------------------------------------------------------

enum class FanMode { Manual, Curve, Linear };

struct CurvePoint {
    int temperature = 0;
    int duty = 0;
};
// A point the validator accepted.
CurvePoint ParseCurvePoint(const std::string& text);

struct FanRequest {
    FanMode mode = FanMode::Manual;
    int duty = 0;                          // Manual: 0 to 100
    std::array<CurvePoint, 4> curve{};     // Curve: four points
    std::array<int, 4> linear{};           // Linear: stop, start, duty, slope
};

// Why the fan, as its status describes it, cannot take the request; empty
// when it can. A fan that offers only one mode refuses the other; a fan's
// automatic mode is either the four-point curve or the linear rule, and
// values of the other kind would be taken for its own.
std::string FanRefusal(FanMode mode, int32_t status);

// The record SetValue sends for the request, packed as the smart fan page
// packs its fields: `record` is the fan as GetValue read it.
ValuePack PackFan(const FanRequest& request, const ValuePack& record, int32_t objectId);

// The fan's setting in words, from a record GetValue read: "manual, duty 40%",
// "auto, curve 20C:40% 30C:50% 40C:60% 50C:70%" or
// "auto, linear stop 20 start 30 duty 40 slope 5".
std::string DescribeFan(const ValuePack& record);

// ---- Digital I/O -----------------------------------------------------------

struct PinLevel {
    int pin = 0;    // output pin, 1-based
    int level = 0;  // 0 or 1
};
// A pin and level the validator accepted.
PinLevel ParsePinLevel(const std::string& text);

// What `dio set` writes: SetDIO's InData for the outputs read (the reading's
// words) with the given pins changed, exactly as a click on the DIO page
// writes it. Nothing when a pin is not an output pin the page shows, or when
// one pin is given two levels; `why` says which.
std::optional<uint32_t> DioSetValue(int32_t inputWord, int32_t outputWord, const std::vector<PinLevel>& pins,
                                    std::string& why);

// The levels of the first `count` pins of a word: "1:0 2:1 3:0".
std::string LevelsText(int32_t word, int count);

// ---- Wake-on-LAN ------------------------------------------------------------

// The MAC text QorvSDK.dll takes (twelve hexadecimal digits, lower case) of
// an address the validator accepted.
std::wstring MacForLibrary(const std::string& mac);
// "00:1a:2b:3c:4d:5e" of that text.
std::string MacDisplay(const std::wstring& libraryText);

} // namespace qorvctl
