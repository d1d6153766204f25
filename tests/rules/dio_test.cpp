// DIO words: pin counts from the firmware's words, the page's state word,
// where each pin's box, number and lamp go, the value a write sends, and the
// Set.ini value.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "rules/dio.h"

namespace {

constexpr int32_t Word(uint32_t count, uint32_t levels)
{
    return static_cast<int32_t>((count << 25) | levels);
}

TEST(DioRules, CountsAreCutToTheTwentyFourSlots)
{
    const struct {
        uint32_t in, out;
        int inputs, outputs, inputPitch, outputPitch;
        bool cut;
    } cases[] = {
        {8, 8, 8, 8, 60, 60, false},
        {0, 24, 0, 24, 0, 20, false},
        {12, 12, 12, 12, 40, 40, false},
        {20, 8, 20, 4, 24, 120, true},
        {24, 1, 24, 0, 20, 0, true},
        {25, 0, 24, 0, 20, 0, true},
        {30, 8, 24, 0, 20, 0, true},
        {127, 127, 24, 0, 20, 0, true}, // both words negative as 32-bit integers
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.in) + "+" + std::to_string(c.out));
        const dio::PinCounts counts = dio::CountsOf(Word(c.in, 0x1FFFFFF), Word(c.out, 0x1FFFFFF));
        EXPECT_EQ(static_cast<int>(c.in), counts.reportedInputs);
        EXPECT_EQ(static_cast<int>(c.out), counts.reportedOutputs);
        EXPECT_EQ(c.inputs, counts.inputs);
        EXPECT_EQ(c.outputs, counts.outputs);
        EXPECT_LE(counts.inputs + counts.outputs, dio::kPinSlots);
        EXPECT_EQ(c.cut, counts.Cut());
        EXPECT_EQ(c.inputPitch, dio::Pitch(counts.inputs));
        EXPECT_EQ(c.outputPitch, dio::Pitch(counts.outputs));
    }
}

TEST(DioRules, BoxesNumbersAndLampsFollowThePitch)
{
    const struct {
        dio::Row row;
        int k, pins;
        dio::Rect box, number;
        int lampX, lampY;
    } cases[] = {
        // 8 pins: pitch 60, each box 19 pixels into its cell.
        {dio::Row::Inputs, 0, 8, {49, 94, 22, 22}, {43, 150, 60, 22}, 63, 216},
        {dio::Row::Inputs, 7, 8, {469, 94, 22, 22}, {463, 150, 60, 22}, 483, 216},
        {dio::Row::Outputs, 1, 8, {109, 258, 22, 22}, {103, 314, 60, 22}, 123, 380},
        // 4 outputs: pitch 120.
        {dio::Row::Outputs, 3, 4, {439, 258, 22, 22}, {403, 314, 120, 22}, 453, 380},
        // 24 pins: the cell (20) is narrower than the box; it starts one pixel early.
        {dio::Row::Inputs, 0, 24, {29, 94, 22, 22}, {43, 150, 20, 22}, 43, 216},
        {dio::Row::Inputs, 23, 24, {489, 94, 22, 22}, {503, 150, 20, 22}, 503, 216},
        // 22 pins: pitch 21, (21 - 22) >> 1 is -1.
        {dio::Row::Outputs, 1, 22, {50, 258, 22, 22}, {64, 314, 21, 22}, 64, 380},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pins) + " pins, k=" + std::to_string(c.k));
        const dio::PinPlace p = dio::PlaceOf(c.row, c.k, c.pins, 22, 22);
        EXPECT_EQ(c.box.x, p.box.x);
        EXPECT_EQ(c.box.y, p.box.y);
        EXPECT_EQ(c.box.width, p.box.width);
        EXPECT_EQ(c.box.height, p.box.height);
        EXPECT_EQ(c.number.x, p.number.x);
        EXPECT_EQ(c.number.y, p.number.y);
        EXPECT_EQ(c.number.width, p.number.width);
        EXPECT_EQ(c.number.height, p.number.height);
        EXPECT_EQ(c.lampX, p.lampX);
        EXPECT_EQ(c.lampY, p.lampY);
        EXPECT_EQ(p.box.x + 14, p.lampX) << "the lamp sits under its box";
    }
}

TEST(DioRules, StateWordWriteValuesAndSavedText)
{
    // Input pin 3 high; output pins 1 and 3 high.
    const int32_t in = Word(8, 0x4);
    const int32_t out = Word(8, 0x5);
    const uint32_t state = dio::PinStateOf(in, out, 8);
    EXPECT_EQ((static_cast<uint32_t>(out) << 8) | static_cast<uint32_t>(in), state);
    EXPECT_EQ(0x10000504u, state);
    const dio::PinCounts counts = dio::CountsOf(in, out);

    // Clicking output box 2 (unchecked), unchecking output 1, an input's unchanged state.
    EXPECT_EQ(((state | 0x200u) >> 8) | 0x01000000u, dio::WriteValue(state | 0x200u, counts, out));
    EXPECT_EQ(0x01100007u, dio::WriteValue(state | 0x200u, counts, out));
    EXPECT_EQ(0x01100004u, dio::WriteValue(state & ~0x100u, counts, out));
    EXPECT_EQ(0x01100005u, dio::WriteValue(state, counts, out));

    // The outputs with the input count's bit 3 shifted down into bit 20.
    EXPECT_EQ(L"100005", dio::SaveText(state, 8));
    EXPECT_EQ(L"10000504", dio::SaveText(state, 0));
    EXPECT_EQ(0x01100005u, dio::DriveValue(0x100005u, counts, out)) << "a load writes what was saved";
}

TEST(DioRules, MorePinsThanSlotsNeverDriveOutputsTheFirmwareDidNotReport)
{
    const struct {
        const char* name;
        uint32_t inCount, inLevels, outCount, outLevels;
        uint32_t clickedBit; // 0: an input box whose state does not change
        uint32_t expected;
    } cases[] = {
        // 20 + 8: boxes for outputs 1 to 4. The input count (20) reaches bits
        // 7 and 9 after the shift; output pin 8 must not be switched on.
        {"20+8 outputs low", 20, 0, 8, 0x00, 1u << 20, 0x01000001u},
        {"20+8 hidden outputs high", 20, 0, 8, 0xF0, 1u << 20, 0x010000F1u},
        {"20+8 input clicked", 20, 0x3, 8, 0x85, 0, 0x01000085u},
        // More inputs than slots: no output boxes, the outputs stay as read.
        {"30+8", 30, 0x1FFFFFF, 8, 0x81, 0, 0x01000081u},
        {"127+127", 127, 0x1FFFFFF, 127, 0x1FFFFFF, 0, 0x01FFFFFFu},
        {"25+0", 25, 0x1FFFFFF, 0, 0, 0, 0x01000000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int32_t in = Word(c.inCount, c.inLevels);
        const int32_t out = Word(c.outCount, c.outLevels);
        const dio::PinCounts counts = dio::CountsOf(in, out);
        const uint32_t state = dio::PinStateOf(in, out, counts.inputs);
        const uint32_t written = dio::WriteValue(state | c.clickedBit, counts, out);
        EXPECT_EQ(c.expected, written);
        EXPECT_EQ(0u, written & 0xFE000000u) << "no count bits in the write";
        // A load of anything keeps the hidden outputs too.
        const uint32_t loaded = dio::DriveValue(0xFFFFFFFFu, counts, out);
        EXPECT_EQ(0u, loaded & 0xFE000000u);
        const uint32_t hidden = 0xFFFFFFu & ~((1u << counts.outputs) - 1);
        EXPECT_EQ(c.outLevels & hidden, loaded & hidden);
    }
}

TEST(DioRules, StoredValuesParseAsHexadecimal)
{
    const struct {
        std::wstring text;
        bool some;
        uint32_t value;
    } cases[] = {
        {L"", false, 0},
        {L"100005", true, 0x100005},
        {L"FF", true, 0xFF},
        {L"0x1f", true, 0x1F},
        {L"0x", true, 0},             // the 0, then a stop
        {L"12zz", true, 0x12},
        {L"zz", true, 0},             // nothing parses: 0
        {L"-1", true, 0},
        {L"ffffffff", true, 0xFFFFFFFF},
        {L"000000000000000000001", true, 1},
        {L"100000000", false, 0},     // beyond 32 bits: never written by the page
        {std::wstring(259, L'f'), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.begin() + std::min<size_t>(c.text.size(), 24)));
        const std::optional<uint32_t> v = dio::ParseSetting(c.text);
        ASSERT_EQ(c.some, v.has_value());
        if (v) {
            EXPECT_EQ(c.value, *v);
        }
    }
}

} // namespace
