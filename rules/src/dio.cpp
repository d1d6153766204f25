#include "rules/dio.h"

#include <algorithm>
#include <cwchar>

#include <qorv/hexdigit.h>

namespace dio {

namespace {

constexpr int kCountShift = 25;

// Rows: where the boxes sit on the page, and where the numbers and lamps go
// on the surface.
constexpr int kInputBoxY = 94, kOutputBoxY = 258;
constexpr int kInputNumberY = 150, kOutputNumberY = 314;
constexpr int kInputLampY = 216, kOutputLampY = 380;
constexpr int kBoxX = 30, kNumberX = 43, kLampX = 44;

uint32_t LowBits(int n) noexcept
{
    return n <= 0 ? 0u : n >= 32 ? ~0u : (1u << n) - 1;
}

// x >> 1 as an arithmetic shift, for a cell narrower than its box too.
int HalfDown(int x) noexcept
{
    return x >= 0 ? x / 2 : -((1 - x) / 2);
}

} // namespace

PinCounts CountsOf(int32_t inputWord, int32_t outputWord) noexcept
{
    PinCounts c;
    c.reportedInputs = static_cast<int>(static_cast<uint32_t>(inputWord) >> kCountShift);
    c.reportedOutputs = static_cast<int>(static_cast<uint32_t>(outputWord) >> kCountShift);
    c.inputs = std::min(c.reportedInputs, kPinSlots);
    c.outputs = std::min(c.reportedOutputs, kPinSlots - c.inputs);
    return c;
}

uint32_t PinStateOf(int32_t inputWord, int32_t outputWord, int inputs) noexcept
{
    const int shift = std::clamp(inputs, 0, kPinSlots);
    return (static_cast<uint32_t>(outputWord) << shift) | static_cast<uint32_t>(inputWord);
}

uint32_t DriveValue(uint32_t levels, const PinCounts& counts, int32_t outputWord) noexcept
{
    if (!counts.Cut()) return levels | kDriveOutputs;
    const uint32_t shown = LowBits(counts.outputs);
    const uint32_t existing = LowBits(std::min(counts.reportedOutputs, kPinSlots));
    return (levels & shown) | (static_cast<uint32_t>(outputWord) & existing & ~shown) | kDriveOutputs;
}

uint32_t WriteValue(uint32_t newState, const PinCounts& counts, int32_t outputWord) noexcept
{
    return DriveValue(newState >> std::clamp(counts.inputs, 0, kPinSlots), counts, outputWord);
}

std::wstring SaveText(uint32_t state, int inputs)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"%x", static_cast<unsigned>(state >> std::clamp(inputs, 0, kPinSlots)));
    return text;
}

std::optional<uint32_t> ParseSetting(const std::wstring& text) noexcept
{
    if (text.empty()) return std::nullopt;
    size_t i = 0;
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) ++i;
    if (i + 2 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X') &&
        qorv::hex_digit(text[i + 2]) >= 0)
        i += 2;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = qorv::hex_digit(text[i]);
        if (digit < 0) break;
        value = value * 16 + static_cast<uint64_t>(digit);
        if (value > 0xFFFFFFFFull) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

int Pitch(int pins) noexcept
{
    return pins > 0 ? kRowWidth / pins : 0;
}

PinPlace PlaceOf(Row row, int k, int pins, int boxWidth, int boxHeight) noexcept
{
    const bool inputs = row == Row::Inputs;
    const int w = Pitch(pins);
    const int left = HalfDown(w - boxWidth) + k * w;
    PinPlace p;
    p.box = Rect{left + kBoxX, inputs ? kInputBoxY : kOutputBoxY, boxWidth, boxHeight};
    p.number = Rect{k * w + kNumberX, inputs ? kInputNumberY : kOutputNumberY, w, boxHeight};
    p.lampX = left + kLampX;
    p.lampY = inputs ? kInputLampY : kOutputLampY;
    return p;
}

} // namespace dio
