// The DIO page: its Set.ini value ("%x" of the output levels, dio::ParseSetting)
// and what it makes of the firmware's pin words (counts, state word, the value
// a click writes, where each pin is drawn). Input: the input word, the output
// word, a clicked state, then the stored value's text.

#include <optional>
#include <string>

#include "fuzz_input.h"
#include "rules/dio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const int32_t inputWord = static_cast<int32_t>(in.Word());
    const int32_t outputWord = static_cast<int32_t>(in.Word());
    const uint32_t clicked = in.Word();
    const std::wstring text = in.Rest();

    const std::optional<uint32_t> stored = dio::ParseSetting(text);
    if (text.empty()) FUZZ_CHECK(!stored);

    const dio::PinCounts counts = dio::CountsOf(inputWord, outputWord);
    FUZZ_CHECK(counts.inputs >= 0 && counts.outputs >= 0);
    FUZZ_CHECK(counts.inputs + counts.outputs <= dio::kPinSlots);
    const uint32_t state = dio::PinStateOf(inputWord, outputWord, counts.inputs);
    const uint32_t write = dio::WriteValue(clicked, counts, outputWord);
    FUZZ_CHECK((write & dio::kDriveOutputs) != 0);
    if (stored) (void)dio::DriveValue(*stored, counts, outputWord);

    // What the page saves loads back as the levels it saved.
    const std::wstring saved = dio::SaveText(state, counts.inputs);
    const std::optional<uint32_t> back = dio::ParseSetting(saved);
    FUZZ_CHECK(back && *back == state >> counts.inputs);

    for (const dio::Row row : {dio::Row::Inputs, dio::Row::Outputs}) {
        const int pins = row == dio::Row::Inputs ? counts.inputs : counts.outputs;
        for (int k = 0; k < pins; ++k) {
            const dio::PinPlace place = dio::PlaceOf(row, k, pins, 36, 36);
            FUZZ_CHECK(place.number.width == dio::Pitch(pins));
        }
    }
    return 0;
}
