/*
 * Finds where the first request in a receive buffer ends, without consuming anything, so the
 * caller can ask again as bytes arrive.
 */
#include "httprequest.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace qorvctl {

size_t RequestSize(const std::string& text, bool& last)
{
    last = false;
    const size_t headEnd = text.find("\r\n\r\n");
    if (headEnd == std::string::npos) return text.size() > kMaxRequestHead ? std::string::npos : 0;
    if (headEnd + 4 > kMaxRequestHead) return std::string::npos;
    size_t body = 0;
    size_t line = text.find("\r\n") + 2;
    // The bound stops at the blank line; a head without headers skips the loop.
    while (line < headEnd + 2) {
        const size_t end = text.find("\r\n", line);
        const size_t colon = text.find(':', line);
        if (colon != std::string::npos && colon < end) {
            std::string name = text.substr(line, colon - line);
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            if (name == "transfer-encoding") {
                last = true;
                return headEnd + 4;
            }
            if (name == "content-length") {
                const std::string value = text.substr(colon + 1, end - colon - 1);
                const unsigned long long n = std::strtoull(value.c_str(), nullptr, 10);
                last = n > kMaxRequestBody;
                body = last ? 0 : static_cast<size_t>(n);
            }
        }
        line = end + 2;
    }
    // With a 100-byte head and Content-Length 20, 119 bytes give 0 and 120 or more give 120; the
    // surplus stays for the next request.
    return text.size() >= headEnd + 4 + body ? headEnd + 4 + body : 0;
}

} // namespace qorvctl
