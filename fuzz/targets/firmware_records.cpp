// The firmware's answers as the access layer copies them into the records
// (rules/record_copy.h): GetObjectID's IDNum with the ID and IDName
// elements read (any count, any array lengths, names of any length with
// terminators anywhere), GetObjectIDInfo's info elements, and integers that
// arrive as decimal text. Input: IDNum, the ID elements (a count byte, then
// words), the IDName elements (a count byte, then per name a length byte and
// a scale byte, then its units), the info elements, then the decimal text.

#include <cwchar>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "rules/record_copy.h"

namespace {

// The low 32 bits of the integer a decimal text spells, written out plainly:
// blanks, an optional sign, the digits up to the first other character.
bool LowBitsOf(const std::wstring& text, uint32_t& out)
{
    size_t i = 0;
    while (i < text.size() && std::iswspace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    uint32_t value = 0;
    const size_t first = i;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) value = value * 10u + static_cast<uint32_t>(text[i] - L'0');
    out = negative ? 0u - value : value;
    return i > first;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace WMIACCESS;
    fuzz::Input in(data, size);

    const int32_t idNum = static_cast<int32_t>(in.Word());
    std::vector<int32_t> ids(in.Byte() % 16);
    for (int32_t& id : ids) id = static_cast<int32_t>(in.Word());
    std::vector<std::wstring> names(in.Byte() % 16);
    for (std::wstring& name : names) {
        const size_t length = in.Byte();
        name = in.Units(length * (1 + in.Byte() % 4));
    }

    // The record on the heap, its unused entries marked: the copy writes no
    // byte outside it and no entry beyond the count.
    std::unique_ptr<ObjectIdList> list(new ObjectIdList());
    for (int i = 0; i < kMaxObjects; ++i) {
        list->id[i] = 0x5A5A5A5A;
        std::wmemset(list->name[i], L'#', kNameUnits);
    }
    CopyObjectIdList(idNum, ids, names, *list);
    const int count = list->count;
    FUZZ_CHECK(count == ListedCount(idNum));
    FUZZ_CHECK(count <= kMaxObjects && count == ((idNum & 0xFF) > kMaxObjects ? kMaxObjects : (idNum & 0xFF)));
    for (int i = 0; i < kMaxObjects; ++i) {
        if (i >= count) {
            FUZZ_CHECK(list->id[i] == 0x5A5A5A5A && list->name[i][0] == L'#');
            continue;
        }
        FUZZ_CHECK(list->id[i] == (static_cast<size_t>(i) < ids.size() ? ids[i] : 0));
        const wchar_t* end = std::wmemchr(list->name[i], L'\0', kMaxNameChars + 1);
        FUZZ_CHECK(end != nullptr);
        const std::wstring copied(static_cast<const wchar_t*>(list->name[i]), end);
        const std::wstring sent = static_cast<size_t>(i) < names.size() ? names[i] : std::wstring();
        FUZZ_CHECK(copied == sent.substr(0, sent.find(L'\0')).substr(0, kMaxNameChars));
    }

    std::vector<int32_t> elements(in.Byte() % 12);
    for (int32_t& e : elements) e = static_cast<int32_t>(in.Word());
    std::unique_ptr<ObjectInfo> info(new ObjectInfo());
    const int32_t status = static_cast<int32_t>(in.Word());
    CopyObjectInfo(elements, status, *info);
    for (size_t i = 0; i < static_cast<size_t>(kInfoElements); ++i)
        FUZZ_CHECK(info->info[i] == (i < elements.size() ? elements[i] : 0));
    FUZZ_CHECK(info->Status == status);

    // Every integer is taken as its low 32 bits, also when WMI hands it over
    // as decimal text (its 64-bit integers, signed and unsigned).
    const std::wstring text = in.Rest();
    const std::wstring terminated = text.substr(0, text.find(L'\0'));
    int32_t got = 0;
    uint32_t expected = 0;
    const bool read = DecimalTextToInt32(terminated.c_str(), got);
    FUZZ_CHECK(read == LowBitsOf(terminated, expected));
    if (read) FUZZ_CHECK(static_cast<uint32_t>(got) == expected);
    return 0;
}
