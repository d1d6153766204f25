// A log entry written into a file's text (profile::WithEntry): whatever the
// file already holds (an operator may edit it), an entry whose key holds '='
// (a readings text) keeps every byte of the file in order and adds its line
// whole; any other entry leaves its value in the text.
// Input: one byte for the section, the file's bytes up to the first 0, the
// key's bytes up to the next 0 (line breaks become '?', as the sanitiser
// makes them), then the value's.

#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "rules/profiletext.h"

namespace {

std::string_view Take(std::string_view& rest)
{
    const size_t end = rest.find('\0');
    const std::string_view piece = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return piece;
}

std::string OneLine(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c == '\r' || c == '\n') c = '?';
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const char* const kSections[] = {"TEMP", "FAN", "Event"};
    if (size == 0) return 0;
    const std::string section = kSections[data[0] % 3];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string file(Take(rest));
    const std::string key = OneLine(Take(rest));
    const std::string value = OneLine(rest);

    const std::string out = profile::WithEntry(file, section, key, value);
    const std::string line = key + "=" + value;
    if (key.find('=') != std::string::npos) {
        // The old text is the new one less one inserted piece, which holds
        // the entry's whole line.
        FUZZ_CHECK(out.size() > file.size());
        const size_t added = out.size() - file.size();
        size_t prefix = 0; // out begins with file[0, prefix)
        while (prefix < file.size() && file[prefix] == out[prefix]) ++prefix;
        size_t suffix = 0; // out ends with the last `suffix` bytes of file
        while (suffix < file.size() && file[file.size() - 1 - suffix] == out[out.size() - 1 - suffix]) ++suffix;
        // Where the piece went is ambiguous when its ends repeat the file's
        // bytes beside it: any place that keeps the file whole will do.
        bool whole = false;
        for (size_t at = file.size() - suffix; at <= prefix && !whole; ++at)
            whole = out.substr(at, added).find(line + "\r\n") != std::string::npos;
        FUZZ_CHECK(whole);
    } else {
        // Added, or its value put in place of a line's own.
        FUZZ_CHECK(out.find("=" + value) != std::string::npos);
    }
    return 0;
}
