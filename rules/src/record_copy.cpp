#include "rules/record_copy.h"

#include <cwchar>
#include <cwctype>

namespace WMIACCESS {

bool DecimalTextToInt32(const wchar_t* text, int32_t& out) noexcept
{
    out = 0;
    if (!text) return false;
    const wchar_t* at = text;
    while (std::iswspace(*at)) ++at;
    bool negative = false;
    if (*at == L'+' || *at == L'-') negative = *at++ == L'-';
    if (*at < L'0' || *at > L'9') return false;
    // The low 32 bits follow from the digits alone. A 64-bit conversion would
    // not do: an unsigned 64-bit value above the signed range arrives as text
    // too, and would be cut to the signed maximum.
    uint32_t value = 0;
    for (; *at >= L'0' && *at <= L'9'; ++at) value = value * 10u + static_cast<uint32_t>(*at - L'0');
    out = static_cast<int32_t>(negative ? 0u - value : value);
    return true;
}

uint8_t ListedCount(int32_t idNum) noexcept
{
    const uint8_t reported = static_cast<uint8_t>(idNum);
    return reported > kMaxObjects ? static_cast<uint8_t>(kMaxObjects) : reported;
}

void CopyName(const std::wstring& text, wchar_t (&dest)[kNameUnits]) noexcept
{
    size_t n = 0;
    while (n < text.size() && n < static_cast<size_t>(kMaxNameChars) && text[n] != L'\0') ++n;
    std::wmemcpy(dest, text.data(), n);
    dest[n] = L'\0';
}

void CopyObjectIdList(int32_t idNum, const std::vector<int32_t>& ids, const std::vector<std::wstring>& names,
                      ObjectIdList& list) noexcept
{
    const uint8_t count = ListedCount(idNum);
    list.count = count;
    for (size_t i = 0; i < count; ++i) {
        list.id[i] = i < ids.size() ? ids[i] : 0;
        if (i < names.size())
            CopyName(names[i], list.name[i]);
        else
            list.name[i][0] = L'\0';
    }
}

void CopyObjectInfo(const std::vector<int32_t>& elements, int32_t status, ObjectInfo& info) noexcept
{
    for (size_t i = 0; i < static_cast<size_t>(kInfoElements); ++i) info.info[i] = i < elements.size() ? elements[i] : 0;
    info.Status = status;
}

} // namespace WMIACCESS
