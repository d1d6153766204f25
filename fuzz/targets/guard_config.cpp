// The guard's JSON configuration (qorvctl::guard::ParseConfig), then what the
// guard makes of a plan it accepts on a board whose watchdog maximum is read
// from the input: the refusals and the text --check prints. Whatever the
// text, a refusal says where and why, and an accepted plan has its loop's
// step in range, arms with a count the board takes, and names every time in
// a text that reads back as the same time.
// Input: the maximum (two bytes, low first), then the file's text.

#include <string>

#include "fuzz_input.h"
#include "guardconfig.h"

namespace {

void ReadsBack(qorvctl::guard::Ms time)
{
    const auto back = qorvctl::guard::ParseDuration(qorvctl::guard::DurationText(time));
    FUZZ_CHECK(back && *back == time);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace qorvctl::guard;
    fuzz::Input input(data, size);
    const int32_t maximum = input.Unit();
    const std::string text = input.RestBytes();
    std::string why;
    const std::optional<Config> config = ParseConfig(text, why);
    if (!config) {
        FUZZ_CHECK(!why.empty() && (why[0] == '/' || why.compare(0, 5, "line ") == 0));
        return 0;
    }
    FUZZ_CHECK(config->tick >= Ms(10) && config->tick <= Ms(1000));
    if (maximum >= 1) {
        const int32_t count = ArmedCount(*config, maximum);
        FUZZ_CHECK(count >= 1 && count <= maximum);
    }
    ReadsBack(config->reloadEvery);
    ReadsBack(config->bootLoopWindow);
    for (const Check& check : config->checks) {
        ReadsBack(check.timing.interval);
        ReadsBack(check.timing.grace);
        ReadsBack(check.maxAge);
        ReadsBack(check.timeout);
    }
    for (const Alarm& alarm : config->alarms) {
        ReadsBack(alarm.onDelay);
        ReadsBack(alarm.offDelay);
    }
    if (config->failSafe) {
        ReadsBack(config->failSafe->stale);
        ReadsBack(config->failSafe->healthy);
    }
    for (const std::string& refusal : PlanRefusals(*config, maximum)) FUZZ_CHECK(!refusal.empty());
    FUZZ_CHECK(!PlanText(*config, maximum).empty());
    return 0;
}
