#pragma once
// The rules of the Smart Fan(C) page that need no window: how a controllable
// fan's record is packed for SetValue, what its status bits say about its
// modes, the duty shown, which labels and value fields the page shows, and
// the fan's Set.ini value.

#include <array>
#include <cstdint>
#include <string>

#include "rules/records.h"

namespace smartfan {

// The page has five fan slots; a firmware listing more shows the first five.
constexpr int kMaxFans = 5;
// Four value fields in the top row (temperatures, or the linear rule's
// values, or the Manual duty in field 0), four duties below.
constexpr int kFields = 8;

// Bit 2 of ID and of status: Manual (set) or Auto (clear).
constexpr int32_t kManualBit = 0x4;
// Bit 1 of status: the fan's automatic mode is the linear rule, not the curve.
constexpr int32_t kLinearBit = 0x2;

// The fans the page shows of those the firmware lists.
int FanSlots(int listed) noexcept;

enum class OfferedModes { Both, ManualOnly, AutoOnly };
// (status >> 3) AND 3: 1 Manual only, 2 Auto only, 0 or 3 both.
OfferedModes Offered(int32_t status) noexcept;

// What the page does with a fan's offered modes: which mode boxes it shows,
// and the status with bit 2 forced where only one mode is offered.
struct ModeStep {
    bool autoShown;
    bool manualShown;
    int32_t status;
};
ModeStep ApplyOfferedModes(int32_t status) noexcept;

bool IsManual(int32_t status) noexcept;
bool IsLinear(int32_t status) noexcept;

// Whether the Manual values are shown: the boxes decide while the operator
// has chosen a mode (user-mode flag), otherwise the fan's status bit 2.
bool ShowsManual(bool userMode, bool manualChecked, int32_t status) noexcept;

// The current duty (status bits 16 to 23, 0 to 255) as a percentage:
// ((duty * 100) >> 8) + 1, so 0 shows 1 and 255 shows 100.
int DutyPercent(int32_t status) noexcept;

// Byte k (0 to 3) of a packed word; byte 0 is bits 0 to 7.
uint8_t ByteOf(int32_t word, int k) noexcept;

enum class LabelSet {
    Manual, // "Duty(0~100)"
    Linear, // "Stop", "Start", "Duty(0~100)", "Slope"
    Curve,  // "1st Temp".."4th Temp" and "1st Duty".."4th Duty"
};
LabelSet Labels(bool manualShown, int32_t status) noexcept;

// What filling the value fields does to one field.
struct FieldUpdate {
    enum class Visibility { Keep, Show, Hide };
    bool setText = false;
    std::wstring text;
    Visibility visibility = Visibility::Keep;
};
// Manual: field 0 gets the duty percentage, nothing else changes. Otherwise
// fields 0 to 3 show the bytes of Value1; fields 4 to 7 show the bytes of
// Value2, or are hidden (text kept) for the linear rule.
std::array<FieldUpdate, kFields> FillFields(bool manualShown, const WMIACCESS::ValuePack& record);

// A typed value as the page sends it: the field's text read as a decimal
// (blanks, sign and digits as the C library reads them; empty is 0), low 8 bits.
uint8_t TypedByte(const std::wstring& text) noexcept;

// The record the Set button sends for Auto: ID = the fan's object ID with
// bit 2 cleared; byte k of Value1 from field k; byte k of Value2 from field
// 4 + k, or Value2 = 0 for the linear rule (status bit 1). Status is kept.
WMIACCESS::ValuePack PackAuto(const WMIACCESS::ValuePack& record, int32_t objectId,
                              const std::array<std::wstring, kFields>& fields);
// For Manual: ID = object ID with bit 2 set; Value1 = the duty's low 8 bits;
// Value2 and status are kept.
WMIACCESS::ValuePack PackManual(const WMIACCESS::ValuePack& record, int32_t objectId, const std::wstring& duty);

// A fan's Set.ini value: "%x %x %x" of Value1, Value2 and status.
std::wstring FormatSetting(const WMIACCESS::ValuePack& record);

// Reads a stored value into Value1, Value2 and status, in this order, as
// "%x %x %x" does: each number after optional blanks, an optional "0x",
// hexadecimal digits; reading stops at the first number not found, and the
// members not reached keep their values. A number of more than 32 bits is
// not a number. Text after the third number is ignored. Answers how many
// members were set.
int ParseSetting(const std::wstring& text, WMIACCESS::ValuePack& record) noexcept;

} // namespace smartfan
