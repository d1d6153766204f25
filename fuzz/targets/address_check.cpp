// The remote address check on the server text in the ANSI code page
// (WMIACCESS::IsCanonicalIPv4Text): the text must parse as a dotted IPv4
// address and format back to itself. Input: the text's bytes, up to the first
// zero byte and at most 259 of them, as the check's buffer holds them.
//
// The C library here has the same pair of functions the check stands for
// (inet_addr and inet_ntoa), so each answer is compared with theirs.

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

#include "fuzz_input.h"
#include "ipv4_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size < 259 ? size : 259);
    text = text.substr(0, text.find('\0'));

    const bool canonical = WMIACCESS::IsCanonicalIPv4Text(text.c_str());

    const in_addr_t address = ::inet_addr(text.c_str());
    bool formatsBack = false;
    if (address != INADDR_NONE) {
        in_addr in{};
        in.s_addr = address;
        formatsBack = std::strcmp(::inet_ntoa(in), text.c_str()) == 0;
    }
    FUZZ_CHECK(canonical == formatsBack);
    return 0;
}
