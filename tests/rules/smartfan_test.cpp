// Smart fan packing: a controllable fan's record for SetValue, its mode bits,
// the duty and the fields shown, and the fan's Set.ini value.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "rules/smartfan.h"

namespace {

using WMIACCESS::ValuePack;

std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

int32_t Bytes(uint8_t b0, uint8_t b1, uint8_t b2, uint8_t b3)
{
    return static_cast<int32_t>(b0 | (b1 << 8) | (b2 << 16) | (static_cast<uint32_t>(b3) << 24));
}

TEST(SmartFanRules, AutoAndManualPacking)
{
    const ValuePack record{0x1234, 0x11111111, 0x22222222, 0x00AB0018};
    const ValuePack linear{0, 0x11111111, 0x22222222, smartfan::kLinearBit};
    using Fields = std::array<std::wstring, smartfan::kFields>;
    const struct {
        const char* name;
        ValuePack record;
        int32_t objectId;
        Fields fields;
        ValuePack sent;
    } autoCases[] = {
        // A typed 300 is 44 in its own byte; the neighbours keep theirs.
        {"curve, 300 in byte 1", record, 0x50, {L"10", L"300", L"30", L"40", L"1", L"2", L"300", L"4"},
         {0x50, Bytes(10, 44, 30, 40), Bytes(1, 2, 44, 4), record.status}},
        {"ID bit 2 cleared", record, 0x54, {L"1", L"2", L"3", L"4", L"5", L"6", L"7", L"8"},
         {0x50, Bytes(1, 2, 3, 4), Bytes(5, 6, 7, 8), record.status}},
        {"linear rule: Value2 0", linear, 0x60, {L"20", L"30", L"50", L"3", L"9", L"9", L"9", L"9"},
         {0x60, Bytes(20, 30, 50, 3), 0, linear.status}},
        // Empty is 0; a huge number is read as the C library reads it, at its
        // largest, whose low 8 bits are 255; a sign counts.
        {"empty, huge, signed", record, 0x50, {L"", L"99999999999", L"-1", L"255", L"256", L"", L"x", L"07"},
         {0x50, Bytes(0, 255, 255, 255), Bytes(0, 0, 0, 7), record.status}},
    };
    for (const auto& c : autoCases) {
        SCOPED_TRACE(c.name);
        const ValuePack sent = smartfan::PackAuto(c.record, c.objectId, c.fields);
        EXPECT_EQ(c.sent.ID, sent.ID);
        EXPECT_EQ(c.sent.Value1, sent.Value1);
        EXPECT_EQ(c.sent.Value2, sent.Value2);
        EXPECT_EQ(c.sent.status, sent.status);
    }

    const struct {
        const wchar_t* duty;
        int32_t objectId;
        int32_t id;
        int32_t value1;
    } manualCases[] = {
        {L"300", 0x50, 0x54, 44}, {L"100", 0x54, 0x54, 100}, {L"", 0x50, 0x54, 0}, {L"99999999999", 0x50, 0x54, 255},
    };
    for (const auto& c : manualCases) {
        SCOPED_TRACE(Narrow(c.duty));
        const ValuePack sent = smartfan::PackManual(record, c.objectId, c.duty);
        EXPECT_EQ(c.id, sent.ID) << "bit 2 set for Manual";
        EXPECT_EQ(c.value1, sent.Value1) << "only the duty's low byte, the other bytes 0";
        EXPECT_EQ(record.Value2, sent.Value2) << "Value2 stays as read";
        EXPECT_EQ(record.status, sent.status);
    }
}

TEST(SmartFanRules, ModeBitsDutyAndWhatIsShown)
{
    const struct {
        int32_t status;
        bool autoShown, manualShown;
        int32_t after;
    } modes[] = {
        {1 << 3, false, true, (1 << 3) | 4},     // Manual only: bit 2 set
        {(1 << 3) | 4, false, true, (1 << 3) | 4},
        {(2 << 3) | 4, true, false, 2 << 3},     // Auto only: bit 2 cleared
        {0, true, true, 0},                      // both, bit 2 as it was
        {(3 << 3) | 4 | 2, true, true, (3 << 3) | 4 | 2},
        {static_cast<int32_t>(0xFFFFFFE7u), true, true, static_cast<int32_t>(0xFFFFFFE7u)}, // bits 3, 4 clear
    };
    for (const auto& m : modes) {
        SCOPED_TRACE(m.status);
        const smartfan::ModeStep step = smartfan::ApplyOfferedModes(m.status);
        EXPECT_EQ(m.autoShown, step.autoShown);
        EXPECT_EQ(m.manualShown, step.manualShown);
        EXPECT_EQ(m.after, step.status);
    }

    const struct { int duty; int shown; } duties[] = {{0, 1}, {255, 100}, {128, 51}, {1, 1}, {3, 2}};
    for (const auto& d : duties) {
        SCOPED_TRACE(d.duty);
        EXPECT_EQ(d.shown, smartfan::DutyPercent((d.duty << 16) | 0x7F00FFFF)) << "only bits 16 to 23 count";
    }

    // The boxes decide only while the operator has chosen.
    EXPECT_TRUE(smartfan::ShowsManual(true, true, 0));
    EXPECT_FALSE(smartfan::ShowsManual(true, false, 4));
    EXPECT_TRUE(smartfan::ShowsManual(false, false, 4));
    EXPECT_FALSE(smartfan::ShowsManual(false, true, 0));
    EXPECT_EQ(smartfan::LabelSet::Manual, smartfan::Labels(true, 2));
    EXPECT_EQ(smartfan::LabelSet::Linear, smartfan::Labels(false, 2));
    EXPECT_EQ(smartfan::LabelSet::Curve, smartfan::Labels(false, 4));

    using V = smartfan::FieldUpdate::Visibility;
    const ValuePack curve{0, Bytes(10, 20, 30, 40), Bytes(50, 60, 70, 255), 200 << 16};
    auto f = smartfan::FillFields(false, curve);
    const wchar_t* const curveTexts[8] = {L"10", L"20", L"30", L"40", L"50", L"60", L"70", L"255"};
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_TRUE(f[k].setText);
        EXPECT_EQ(curveTexts[k], f[k].text);
        EXPECT_EQ(V::Show, f[k].visibility);
    }
    ValuePack lin = curve;
    lin.status |= smartfan::kLinearBit;
    f = smartfan::FillFields(false, lin);
    for (int k = 4; k < 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_FALSE(f[k].setText) << "a hidden field keeps its text";
        EXPECT_EQ(V::Hide, f[k].visibility);
    }
    f = smartfan::FillFields(true, curve);
    EXPECT_EQ(L"79", f[0].text) << "(200 * 100 >> 8) + 1";
    for (int k = 1; k < 8; ++k) EXPECT_FALSE(f[k].setText || f[k].visibility != V::Keep) << k;
    EXPECT_EQ(V::Keep, f[0].visibility);
}

TEST(SmartFanRules, StoredValueFormatAndParse)
{
    EXPECT_EQ(L"4030201 0 ffffffff", smartfan::FormatSetting({7, 0x04030201, 0, -1}));
    EXPECT_EQ(L"0 abcdef 1a", smartfan::FormatSetting({0, 0, 0xABCDEF, 0x1A}));

    const ValuePack before{9, 0x111, 0x222, 0x333};
    const struct {
        const char* name;
        std::wstring text;
        int set;
        ValuePack after;
    } cases[] = {
        {"three numbers", L"4030201 8070605 1a", 3, {9, 0x04030201, 0x08070605, 0x1A}},
        {"upper case, prefix, tabs", L"  0xAB\t0XcD   ef", 3, {9, 0xAB, 0xCD, 0xEF}},
        {"all ones", L"ffffffff ffffffff ffffffff", 3, {9, -1, -1, -1}},
        {"leading zeros", L"00000000000000000001 2 3", 3, {9, 1, 2, 3}},
        {"empty", L"", 0, before},
        {"blanks only", L"    ", 0, before},
        {"not hexadecimal", L"zz 1 2", 0, before},
        {"stops at the first bad number", L"5 zz 7", 1, {9, 5, 0x222, 0x333}},
        {"a number runs into junk", L"12zz 5 6", 1, {9, 0x12, 0x222, 0x333}},
        {"fewer numbers", L"5 6", 2, {9, 5, 6, 0x333}},
        {"more numbers than members", L"1 2 3 4 5", 3, {9, 1, 2, 3}},
        {"more than 32 bits", L"123456789 2 3", 0, before},
        {"second of more than 32 bits", L"1 fffffffff 3", 1, {9, 1, 0x222, 0x333}},
        {"a sign is not a digit", L"-5 2 3", 0, before},
        {"a lone prefix", L"0x 2", 1, {9, 0, 0x222, 0x333}},
        {"long text", L"a b c " + std::wstring(400, L'f'), 3, {9, 0xA, 0xB, 0xC}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ValuePack record = before;
        EXPECT_EQ(c.set, smartfan::ParseSetting(c.text, record));
        EXPECT_EQ(9, record.ID) << "the ID is never read";
        EXPECT_EQ(c.after.Value1, record.Value1);
        EXPECT_EQ(c.after.Value2, record.Value2);
        EXPECT_EQ(c.after.status, record.status);
    }

    // What is written reads back.
    for (const ValuePack r : {ValuePack{0, 0, 0, 0}, ValuePack{0, -1, INT32_MIN, 0x7FFFFFFF}, ValuePack{0, 5, 6, 7}}) {
        ValuePack back = {};
        EXPECT_EQ(3, smartfan::ParseSetting(smartfan::FormatSetting(r), back));
        EXPECT_EQ(r.Value1, back.Value1);
        EXPECT_EQ(r.Value2, back.Value2);
        EXPECT_EQ(r.status, back.status);
    }
    EXPECT_EQ(5, smartfan::FanSlots(6));
    EXPECT_EQ(5, smartfan::FanSlots(10));
    EXPECT_EQ(3, smartfan::FanSlots(3));
    EXPECT_EQ(0, smartfan::FanSlots(0));
}

} // namespace
