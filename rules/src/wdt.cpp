#include "rules/wdt.h"

#include <cwchar>
#include <limits>
#include <vector>

namespace wdt {

namespace {

// Far beyond any 32-bit count, and far from overflowing while digits are added.
constexpr int64_t kSaturated = int64_t{1} << 40;

bool IsBlank(wchar_t c) noexcept
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

bool IsDigit(wchar_t c) noexcept
{
    return c >= L'0' && c <= L'9';
}

// A whole token as a 32-bit decimal: optional sign, then digits only.
std::optional<int32_t> WholeInt32(const std::wstring& token) noexcept
{
    size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == L'+' || token[i] == L'-')) negative = token[i++] == L'-';
    if (i == token.size()) return std::nullopt;
    int64_t value = 0;
    for (; i < token.size(); ++i) {
        if (!IsDigit(token[i])) return std::nullopt;
        value = value * 10 + (token[i] - L'0');
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(value);
}

} // namespace

int64_t ParseTypedCount(const std::wstring& text) noexcept
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    int64_t value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - L'0');
        if (value > kSaturated) value = kSaturated;
    }
    return negative ? -value : value;
}

int32_t ArmCount(int64_t typed, int32_t maximum) noexcept
{
    if (maximum < 0) maximum = 0;
    if (typed < 0 || typed > maximum) return maximum;
    return static_cast<int32_t>(typed);
}

int32_t ReloadCount(int64_t typed, int32_t maximum) noexcept
{
    if (typed >= 0 && typed <= std::numeric_limits<int32_t>::max()) return static_cast<int32_t>(typed);
    return ArmCount(typed, maximum);
}

unsigned int ReloadPeriodMs(int64_t typed, int32_t maximum) noexcept
{
    const int64_t period = int64_t{ReloadCount(typed, maximum)} * kReloadMsPerCount;
    return period > int64_t{kLongestTimerPeriodMs} ? kLongestTimerPeriodMs : static_cast<unsigned int>(period);
}

ProbeAnswer ProbeResult(int32_t status, int32_t currentMaximum) noexcept
{
    if (status == kNoWatchdog) return {-1, currentMaximum};
    if (status <= 0) return {0, currentMaximum};
    return {0, status};
}

std::wstring FormatSettings(const Settings& settings)
{
    wchar_t text[64];
    std::swprintf(text, 64, L"%d %d %d %d", settings.count, settings.bySecond ? 1 : 0, settings.reload ? 1 : 0,
                  settings.running ? 1 : 0);
    return text;
}

std::optional<Settings> ParseSettings(const std::wstring& text)
{
    std::vector<int32_t> numbers;
    size_t i = 0;
    while (numbers.size() < 4) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        if (i == text.size()) return std::nullopt;
        size_t end = i;
        while (end < text.size() && !IsBlank(text[end])) ++end;
        const std::optional<int32_t> number = WholeInt32(text.substr(i, end - i));
        if (!number) return std::nullopt;
        numbers.push_back(*number);
        i = end;
    }
    Settings s;
    s.count = numbers[0];
    s.bySecond = numbers[1] != 0;
    s.reload = numbers[2] != 0;
    s.running = numbers[3] != 0;
    return s;
}

std::wstring MaximumLabel(int32_t maximum)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"%ls(0~%d)", L"WDT", maximum);
    return text;
}

const wchar_t* FailureText(Failure failure) noexcept
{
    switch (failure) {
    case Failure::Stop:
        return L"Stop WTD Fail.";
    case Failure::Start:
        return L"Start WTD Fail.";
    case Failure::Reload:
        return L"Reload WTD Fail.";
    case Failure::None:
        break;
    }
    return L"";
}

const wchar_t* StatusText(Failure failure, bool running) noexcept
{
    if (failure != Failure::None) return FailureText(failure);
    return running ? L"WDT is Running" : L"WDT is Stopped";
}

} // namespace wdt
