// The profile-key sanitiser (profile::SanitizeProfileText): whatever a key or
// value holds, once the profile writer has turned it into the file's 8-bit
// text it adds no line, section, comment or entry, and a lookup key can be
// found again. Input: one byte for the part (key, value, lookup key), then
// the text.

#include <string>

#include "codepage_model.h"
#include "fuzz_input.h"
#include "rules/profiletext.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const profile::Part part = static_cast<profile::Part>(in.Byte() % 3);
    const std::wstring text = in.Rest();
    const profile::CodePageView& cp = fuzz::kCodePageModel;

    const std::wstring out = profile::SanitizeProfileText(text, part, cp);
    for (wchar_t c : out) FUZZ_CHECK(c >= 0x20 && c != 0x7F);
    if (part == profile::Part::Value) {
        FUZZ_CHECK(out.size() == text.size());
    } else if (!out.empty()) {
        FUZZ_CHECK(!cp.isSpace(out[0]));
        const char first = cp.narrow(out[0]);
        FUZZ_CHECK(first != ' ' && first != '\t' && first != '[' && first != ';');
    }
    if (part == profile::Part::LookupKey)
        for (wchar_t c : out) FUZZ_CHECK(c != L'=' && cp.narrow(c) != '=');

    FUZZ_CHECK(profile::SanitizeProfileText(out, part, cp) == out);
    return 0;
}
