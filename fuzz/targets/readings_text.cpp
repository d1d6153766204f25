// The reading log's key, made from the firmware's object names and readings
// (eventlog::ReadingsText) and made safe to start a line (SafeLogKey, the
// sanitiser's key rule). Input: the list's count, then per object its
// reading and limits, then its name's units (a length byte and a flag byte:
// with the flag set the name fills all 260 units, without a terminator).
// The records sit in buffers of exactly their size.

#include <cwchar>
#include <memory>
#include <string>

#include "codepage_model.h"
#include "fuzz_input.h"
#include "rules/readings.h"
#include "rules/profiletext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace WMIACCESS;
    fuzz::Input in(data, size);

    std::unique_ptr<ObjectIdList> list(new ObjectIdList());
    std::unique_ptr<ValuePack[]> values(new ValuePack[kMaxObjects]());
    std::unique_ptr<ObjectInfo[]> infos(new ObjectInfo[kMaxObjects]());
    list->count = in.Byte();
    for (int i = 0; i < kMaxObjects; ++i) {
        list->id[i] = static_cast<int32_t>(in.Word());
        values[i].Value1 = static_cast<int32_t>(in.Word());
        for (int k = 1; k <= 3; ++k) infos[i].info[k] = static_cast<int32_t>(in.Word());
        const size_t length = in.Byte();
        const bool full = in.Byte() & 1;
        const std::wstring name = in.Units(full ? kNameUnits : length);
        std::wmemcpy(list->name[i], name.data(), name.size());
    }

    const std::wstring text = eventlog::ReadingsText(*list, values.get(), infos.get());
    const int shown = list->count < kMaxObjects ? list->count : kMaxObjects;
    size_t marks = 0;
    for (size_t at = text.find(L" => "); at != std::wstring::npos; at = text.find(L" => ", at + 1)) ++marks;
    FUZZ_CHECK(marks >= static_cast<size_t>(shown));
    if (shown > 0) FUZZ_CHECK(text.back() == L' ' || text.back() == L'*');
    else FUZZ_CHECK(text.empty());
    size_t most = 0;
    for (int i = 0; i < shown; ++i) most += kNameUnits + 4 + 11 + 1 + 2;
    FUZZ_CHECK(text.size() <= most);

    const std::wstring key = profile::SanitizeProfileText(text, profile::Part::Key, fuzz::kCodePageModel);
    if (!key.empty()) {
        const char first = fuzz::NarrowModel(key[0]);
        FUZZ_CHECK(first != '[' && first != ';' && first != ' ' && !fuzz::IsSpaceModel(key[0]));
    }
    for (wchar_t c : key) FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    return 0;
}
