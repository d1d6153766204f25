// The Wake-on-LAN dialog's MAC texts: the IP helper's neighbour table as the
// system hands it over (wol::FindMacText), the six fields filled from the text
// found, and the fields as typed read into a MAC address (wol::ParseFields).
// Input: a two-byte table size, the table's bytes, the host address, six
// fields (a length byte, then the units), then a MAC text.

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_input.h"
#include "rules/mactext.h"

namespace {

bool IsMacText(const std::wstring& text)
{
    if (text.size() != 2 * QORVSDK::kMacBytes) return false;
    return std::all_of(text.begin(), text.end(),
                       [](wchar_t c) { return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);

    // The table in a buffer of exactly its size: a byte read past it is a
    // sanitizer report, whatever the table's count says.
    const size_t low = in.Byte();
    const size_t tableBytes = low | (in.Byte() % 4u) << 8;
    std::unique_ptr<uint8_t[]> table(new uint8_t[tableBytes == 0 ? 1 : tableBytes]());
    for (size_t i = 0; i < tableBytes; ++i) table[i] = in.Byte();
    const uint32_t host = in.Word();
    const std::wstring found = wol::FindMacText(tableBytes == 0 ? nullptr : table.get(), tableBytes, host);
    FUZZ_CHECK(found.empty() || IsMacText(found));

    uint8_t physical[wol::kPhysicalAddressBytes];
    for (uint8_t& b : physical) b = in.Byte();
    const std::wstring fromRow = wol::MacTextFromPhysical(physical, in.Word());
    FUZZ_CHECK(fromRow.empty() || IsMacText(fromRow));

    // The fields as the operator typed them (each field takes two characters,
    // but the rule is fed any length).
    wol::FieldTexts typed;
    for (std::wstring& field : typed) field = in.Units(in.Byte() % 5);
    const QORVSDK::MacAddress mac = wol::ParseFields(typed);
    (void)wol::AllFieldsFilled(typed);

    // Fields filled from a MAC text: the text's first 12 units, two per field.
    const std::wstring text = in.Rest();
    const wol::FieldTexts fields = wol::FieldsFromMacText(text);
    std::wstring joined;
    for (const std::wstring& field : fields) {
        FUZZ_CHECK(field.size() <= wol::kFieldChars);
        joined += field;
    }
    FUZZ_CHECK(joined == text.substr(0, wol::kFields * wol::kFieldChars));
    FUZZ_CHECK(wol::AllFieldsFilled(fields) == (text.size() >= 2 * wol::kFields - 1));

    // A text the table gave reads back as the address it came from.
    if (!found.empty()) {
        const QORVSDK::MacAddress back = wol::ParseFields(wol::FieldsFromMacText(found));
        FUZZ_CHECK(back == QORVSDK::ParseMacText(found.c_str()));
    }
    (void)mac;
    return 0;
}
