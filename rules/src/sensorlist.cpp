#include "rules/sensorlist.h"

#include "rules/profiletext.h"

namespace sensorlist {

int64_t SignedTemperature(int32_t value1) noexcept
{
    const uint32_t v = static_cast<uint32_t>(value1);
    if (v <= 128) return v;
    return -static_cast<int64_t>(128 - v % 128);
}

std::wstring ReadingText(const WMIACCESS::ValuePack& value, ReadingRule rule)
{
    if (value.status != 0) return L"ER";
    if (rule == ReadingRule::Plain) return std::to_wstring(value.Value1);
    return std::to_wstring(SignedTemperature(value.Value1));
}

bool OutsideLimits(int32_t reading, int32_t high, int32_t low) noexcept
{
    const uint32_t r = static_cast<uint32_t>(reading);
    return r > static_cast<uint32_t>(high) || r < static_cast<uint32_t>(low);
}

bool IsAbnormal(const WMIACCESS::ValuePack& value, const WMIACCESS::ObjectInfo& info) noexcept
{
    return info.info[3] != 0 && OutsideLimits(value.Value1, info.info[1], info.info[2]);
}

int RowCount(uint8_t listed) noexcept
{
    return listed > kMaxRows ? 0 : listed;
}

std::wstring FormatSettings(const std::vector<RowSettings>& rows)
{
    std::wstring text;
    for (const RowSettings& row : rows) {
        text += row.high;
        text += L' ';
        text += row.low;
        text += L' ';
        text += std::to_wstring(row.alert);
        text += L' ';
    }
    if (!text.empty()) text.pop_back();
    return text;
}

namespace {

// Takes the next token off `rest`. Empty when no blank is left or `rest`
// starts with one; then `rest` is left as it is.
std::wstring NextToken(std::wstring& rest)
{
    const size_t blank = rest.find(L' ');
    if (blank == std::wstring::npos || blank == 0) return {};
    std::wstring token = rest.substr(0, blank);
    rest.erase(0, blank + 1);
    return token;
}

} // namespace

std::vector<LoadedRow> ParseSettings(const std::wstring& text, int rows)
{
    std::vector<LoadedRow> loaded;
    std::wstring rest = text;
    for (int i = 0; i < rows && !rest.empty(); ++i) {
        LoadedRow& row = loaded.emplace_back();
        std::optional<std::wstring>* const fields[] = {&row.high, &row.low};
        for (std::optional<std::wstring>* field : fields) {
            std::wstring token = NextToken(rest);
            if (token.empty()) {
                if (!rest.empty()) *field = rest;
                return loaded;
            }
            *field = std::move(token);
        }
        const std::wstring token = NextToken(rest);
        if (token.empty()) {
            if (!rest.empty()) row.alert = profile::ParseDecimal(rest);
            return loaded;
        }
        row.alert = profile::ParseDecimal(token);
    }
    return loaded;
}

} // namespace sensorlist
