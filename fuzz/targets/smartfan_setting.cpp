// The Smart Fan page's Set.ini value per fan, "%x %x %x" of Value1, Value2
// and status (smartfan::ParseSetting), and the typed values the page packs
// (smartfan::TypedByte). Input: 12 bytes of a fan's record, then the text.

#include <array>
#include <string>

#include "fuzz_input.h"
#include "rules/smartfan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    WMIACCESS::ValuePack record{};
    record.ID = static_cast<int32_t>(in.Word());
    record.Value1 = static_cast<int32_t>(in.Word());
    record.Value2 = static_cast<int32_t>(in.Word());
    record.status = static_cast<int32_t>(in.Word());
    const std::wstring text = in.Rest();

    // Members the value does not reach keep what the firmware reported.
    WMIACCESS::ValuePack loaded = record;
    const int set = smartfan::ParseSetting(text, loaded);
    FUZZ_CHECK(set >= 0 && set <= 3);
    FUZZ_CHECK(loaded.ID == record.ID);
    if (set < 1) FUZZ_CHECK(loaded.Value1 == record.Value1);
    if (set < 2) FUZZ_CHECK(loaded.Value2 == record.Value2);
    if (set < 3) FUZZ_CHECK(loaded.status == record.status);

    // What the page saves loads back whole.
    WMIACCESS::ValuePack back{};
    FUZZ_CHECK(smartfan::ParseSetting(smartfan::FormatSetting(record), back) == 3);
    FUZZ_CHECK(back.Value1 == record.Value1 && back.Value2 == record.Value2 && back.status == record.status);

    // The text as typed into the value fields.
    std::array<std::wstring, smartfan::kFields> fields;
    for (size_t k = 0; k < fields.size(); ++k) fields[k] = text.substr(k < text.size() ? k : text.size(), 4);
    const WMIACCESS::ValuePack autoPack = smartfan::PackAuto(record, record.ID, fields);
    FUZZ_CHECK((autoPack.ID & smartfan::kManualBit) == 0);
    FUZZ_CHECK(autoPack.status == record.status);
    const WMIACCESS::ValuePack manual = smartfan::PackManual(record, record.ID, text);
    FUZZ_CHECK(manual.Value1 == smartfan::TypedByte(text));
    (void)smartfan::FillFields(in.Byte() & 1, loaded);
    FUZZ_CHECK(smartfan::DutyPercent(loaded.status) >= 1 && smartfan::DutyPercent(loaded.status) <= 100);
    return 0;
}
