#include "rules/smartfan.h"

#include <cwchar>
#include <cwctype>

#include <qorv/hexdigit.h>

#include "rules/profiletext.h"

namespace smartfan {

namespace {

int32_t WithByte(int32_t word, int k, uint8_t value) noexcept
{
    const uint32_t shift = 8u * static_cast<uint32_t>(k);
    uint32_t w = static_cast<uint32_t>(word);
    w = (w & ~(0xFFu << shift)) | (static_cast<uint32_t>(value) << shift);
    return static_cast<int32_t>(w);
}

std::wstring Hex(int32_t value)
{
    wchar_t text[16];
    std::swprintf(text, 16, L"%x", static_cast<unsigned>(static_cast<uint32_t>(value)));
    return text;
}

} // namespace

int FanSlots(int listed) noexcept
{
    if (listed < 0) return 0;
    return listed > kMaxFans ? kMaxFans : listed;
}

OfferedModes Offered(int32_t status) noexcept
{
    switch ((static_cast<uint32_t>(status) >> 3) & 3u) {
    case 1:
        return OfferedModes::ManualOnly;
    case 2:
        return OfferedModes::AutoOnly;
    default:
        return OfferedModes::Both;
    }
}

ModeStep ApplyOfferedModes(int32_t status) noexcept
{
    switch (Offered(status)) {
    case OfferedModes::ManualOnly:
        return ModeStep{false, true, status | kManualBit};
    case OfferedModes::AutoOnly:
        return ModeStep{true, false, status & ~kManualBit};
    default:
        return ModeStep{true, true, status};
    }
}

bool IsManual(int32_t status) noexcept
{
    return (status & kManualBit) != 0;
}

bool IsLinear(int32_t status) noexcept
{
    return (status & kLinearBit) != 0;
}

bool ShowsManual(bool userMode, bool manualChecked, int32_t status) noexcept
{
    return userMode ? manualChecked : IsManual(status);
}

int DutyPercent(int32_t status) noexcept
{
    const int duty = static_cast<int>((static_cast<uint32_t>(status) >> 16) & 0xFFu);
    return ((duty * 100) >> 8) + 1;
}

uint8_t ByteOf(int32_t word, int k) noexcept
{
    return static_cast<uint8_t>((static_cast<uint32_t>(word) >> (8u * static_cast<uint32_t>(k))) & 0xFFu);
}

LabelSet Labels(bool manualShown, int32_t status) noexcept
{
    if (manualShown) return LabelSet::Manual;
    return IsLinear(status) ? LabelSet::Linear : LabelSet::Curve;
}

std::array<FieldUpdate, kFields> FillFields(bool manualShown, const WMIACCESS::ValuePack& record)
{
    std::array<FieldUpdate, kFields> fields;
    if (manualShown) {
        fields[0].setText = true;
        fields[0].text = std::to_wstring(DutyPercent(record.status));
        return fields;
    }
    for (int k = 0; k < 4; ++k) {
        fields[k].setText = true;
        fields[k].text = std::to_wstring(ByteOf(record.Value1, k));
        fields[k].visibility = FieldUpdate::Visibility::Show;
        FieldUpdate& duty = fields[4 + k];
        if (IsLinear(record.status)) {
            duty.visibility = FieldUpdate::Visibility::Hide;
        } else {
            duty.setText = true;
            duty.text = std::to_wstring(ByteOf(record.Value2, k));
            duty.visibility = FieldUpdate::Visibility::Show;
        }
    }
    return fields;
}

uint8_t TypedByte(const std::wstring& text) noexcept
{
    return static_cast<uint8_t>(static_cast<unsigned long>(profile::ParseDecimal(text)) & 0xFFu);
}

WMIACCESS::ValuePack PackAuto(const WMIACCESS::ValuePack& record, int32_t objectId,
                              const std::array<std::wstring, kFields>& fields)
{
    WMIACCESS::ValuePack sent = record;
    sent.ID = objectId & ~kManualBit;
    sent.Value1 = 0;
    sent.Value2 = 0;
    for (int k = 0; k < 4; ++k) {
        sent.Value1 = WithByte(sent.Value1, k, TypedByte(fields[k]));
        if (!IsLinear(record.status)) sent.Value2 = WithByte(sent.Value2, k, TypedByte(fields[4 + k]));
    }
    return sent;
}

WMIACCESS::ValuePack PackManual(const WMIACCESS::ValuePack& record, int32_t objectId, const std::wstring& duty)
{
    WMIACCESS::ValuePack sent = record;
    sent.ID = objectId | kManualBit;
    sent.Value1 = TypedByte(duty);
    return sent;
}

std::wstring FormatSetting(const WMIACCESS::ValuePack& record)
{
    return Hex(record.Value1) + L" " + Hex(record.Value2) + L" " + Hex(record.status);
}

int ParseSetting(const std::wstring& text, WMIACCESS::ValuePack& record) noexcept
{
    int32_t* const members[3] = {&record.Value1, &record.Value2, &record.status};
    size_t i = 0;
    const size_t n = text.size();
    int set = 0;
    for (int32_t* member : members) {
        while (i < n && std::iswspace(text[i])) ++i;
        if (i + 2 < n && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X') && qorv::hex_digit(text[i + 2]) >= 0)
            i += 2;
        uint64_t value = 0;
        size_t digits = 0;
        for (; i < n && qorv::hex_digit(text[i]) >= 0; ++i, ++digits) {
            value = (value << 4) | static_cast<uint64_t>(qorv::hex_digit(text[i]));
            // A stored value never has more than 32 bits; a longer one is damage.
            if (value > 0xFFFFFFFFull) return set;
        }
        if (digits == 0) return set;
        *member = static_cast<int32_t>(static_cast<uint32_t>(value));
        ++set;
    }
    return set;
}

} // namespace smartfan
