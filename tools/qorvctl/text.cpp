/*
 * Converts between UTF-16 and UTF-8 in two passes: the first call measures, the second fills a
 * string of exactly that size.
 */
#include "text.h"

#include <windows.h>

namespace qorvctl {

std::string ToUtf8(const std::wstring& text)
{
    if (text.empty()) return {};
    const int units = static_cast<int>(text.size());
    // The explicit length means no terminator is counted or written. Empty text returned earlier
    // because Windows rejects a length of zero.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text.data(), units, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), units, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::wstring FromUtf8(const std::string& text)
{
    if (text.empty()) return {};
    const int bytes = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, nullptr, 0);
    std::wstring out(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, out.data(), units);
    return out;
}

} // namespace qorvctl
