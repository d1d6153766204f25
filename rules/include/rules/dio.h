#pragma once
// The rules of the DIO page that need no window: pin counts from the
// firmware's words, the page's pin state word, where each pin's box, number
// and lamp go, the value a write sends, and the page's Set.ini value.
//
// The firmware's pin words: bits 0 to 24 carry pin levels (bit j = pin j + 1),
// bits 25 to 31 the number of pins of that kind. The page's state word holds
// the input levels from bit 0 and the output levels above them:
// (outputs << inputs) | inputs, the count bits carried along.

#include <cstdint>
#include <optional>
#include <string>

namespace dio {

// The page has room for this many pin boxes, inputs and outputs together.
constexpr int kPinSlots = 24;
// Bit 24 of SetDIO's InData: drive the outputs with the levels below it.
constexpr uint32_t kDriveOutputs = 0x01000000u;
// Each row of pins shares this width.
constexpr int kRowWidth = 482;

struct PinCounts {
    int reportedInputs = 0;  // bits 25 to 31 of the input word
    int reportedOutputs = 0; // bits 25 to 31 of the output word
    int inputs = 0;          // input boxes: the reported inputs, at most 24
    int outputs = 0;         // output boxes: what the slots left by the inputs hold

    // The firmware has more pins than the page has slots for: some pins are
    // not shown, and the page's state word cannot hold every output level.
    bool Cut() const noexcept { return reportedInputs + reportedOutputs > kPinSlots; }
};

// The counts of a reading (Value1 = input word, Value2 = output word). More
// than 24 inputs fill every slot, which leaves none for outputs.
PinCounts CountsOf(int32_t inputWord, int32_t outputWord) noexcept;

// (outputWord << inputs) | inputWord; `inputs` is a box count (0 to 24).
uint32_t PinStateOf(int32_t inputWord, int32_t outputWord, int inputs) noexcept;

// SetDIO's InData for driving the outputs to `levels` (bit j = output pin
// j + 1, as the state word shifted down by the inputs holds them). When every
// pin has a box this is levels | kDriveOutputs. When the firmware has more
// pins than slots, the levels above the shown outputs are not the outputs'
// (the input word's count bits reach down there), so the outputs the page
// does not show keep their levels from the last reading (`outputWord`) and
// nothing else is sent beside the shown outputs' levels.
uint32_t DriveValue(uint32_t levels, const PinCounts& counts, int32_t outputWord) noexcept;

// What a click writes for the new state word.
uint32_t WriteValue(uint32_t newState, const PinCounts& counts, int32_t outputWord) noexcept;

// Set.ini's value: "%x" of the state word shifted down by the inputs, that is
// the output levels with the count bits above them.
std::wstring SaveText(uint32_t state, int inputs);

// The stored value as the page loads it: hexadecimal digits after an optional
// "0x", up to the first other character; 0 when there are none. Nothing for
// an empty value, and nothing for a number beyond 32 bits, which the page
// never writes (taking it as all ones would switch every output on).
std::optional<uint32_t> ParseSetting(const std::wstring& text) noexcept;

// Layout of a row of n pins: pitch w = 482 / n; W, H the size of the pin box
// image. Box positions are page coordinates, numbers and lamps are in the
// coordinates of the main window's surface.
struct Rect {
    int x, y, width, height;
};
struct PinPlace {
    Rect box;       // page coordinates
    Rect number;    // surface: the pin number is centred in it
    int lampX;      // surface
    int lampY;
};
enum class Row { Inputs, Outputs };

int Pitch(int pins) noexcept; // 0 for a row without pins
PinPlace PlaceOf(Row row, int k, int pins, int boxWidth, int boxHeight) noexcept;

} // namespace dio
