#include "rules/readings.h"

#include <cwchar>

namespace eventlog {

bool IsOutOfLimits(const WMIACCESS::ValuePack& value, const WMIACCESS::ObjectInfo& info) noexcept
{
    if (info.info[3] == 0) return false;
    const uint32_t reading = static_cast<uint32_t>(value.Value1);
    const uint32_t upper = static_cast<uint32_t>(info.info[1]);
    const uint32_t lower = static_cast<uint32_t>(info.info[2]);
    return reading > upper || reading < lower;
}

std::wstring ReadingsText(const WMIACCESS::ObjectIdList& objects, const WMIACCESS::ValuePack values[],
                          const WMIACCESS::ObjectInfo infos[])
{
    const int count = objects.count < WMIACCESS::kMaxObjects ? objects.count : WMIACCESS::kMaxObjects;
    std::wstring text;
    for (int i = 0; i < count; ++i) {
        const wchar_t* name = objects.name[i];
        text.append(name, ::wcsnlen(name, WMIACCESS::kNameUnits));
        text += L" => ";
        text += std::to_wstring(values[i].Value1);
        text += L' ';
        if (IsOutOfLimits(values[i], infos[i])) text += L"**";
    }
    return text;
}

} // namespace eventlog
