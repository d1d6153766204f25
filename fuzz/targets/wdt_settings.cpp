// The watchdog page's Set.ini value, "%d %d %d %d" (wdt::ParseSettings), the
// typed count (wdt::ParseTypedCount) and what the page sends for it. Input:
// the maximum the probe found, then the text.

#include <optional>
#include <string>

#include "fuzz_input.h"
#include "rules/wdt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const int32_t maximum = static_cast<int32_t>(in.Word());
    const std::wstring text = in.Rest();

    const std::optional<wdt::Settings> settings = wdt::ParseSettings(text);
    if (settings) {
        // A value read whole is one the page could have written.
        const std::optional<wdt::Settings> back = wdt::ParseSettings(wdt::FormatSettings(*settings));
        FUZZ_CHECK(back && back->count == settings->count && back->bySecond == settings->bySecond &&
                   back->reload == settings->reload && back->running == settings->running);
    }

    const int64_t typed = wdt::ParseTypedCount(text);
    const int32_t arm = wdt::ArmCount(typed, maximum);
    FUZZ_CHECK(arm >= 0 && arm <= (maximum < 0 ? 0 : maximum));
    const int32_t reload = wdt::ReloadCount(typed, maximum);
    FUZZ_CHECK(reload >= 0);
    FUZZ_CHECK(wdt::ReloadPeriodMs(typed, maximum) <= wdt::kLongestTimerPeriodMs);
    const wdt::ProbeAnswer probe = wdt::ProbeResult(maximum, static_cast<int32_t>(typed));
    FUZZ_CHECK(probe.offered == 0 || probe.offered == -1);
    FUZZ_CHECK(!wdt::MaximumLabel(maximum).empty());
    return 0;
}
