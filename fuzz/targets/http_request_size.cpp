// Where the exporter's server ends a request in what a client sent
// (qorvctl::RequestSize). The server calls it on every read, with the bytes
// that have arrived so far, so its answer must not depend on how they were
// split: a request is complete only with its last byte, stays the same size
// when more bytes follow it, and one that cannot become a request stays so.
// A request still waited for never needs more than the server reads.
// Input: the bytes a client sent.

#include <string>

#include "fuzz_input.h"
#include "httprequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using qorvctl::RequestSize;
    constexpr size_t kNever = std::string::npos;
    const std::string sent(reinterpret_cast<const char*>(data), size);
    bool last = false;
    const size_t ends = RequestSize(sent, last);

    if (ends == kNever) {
        FUZZ_CHECK(!last);
        bool more = false;
        FUZZ_CHECK(RequestSize(sent + "\r\n\r\n", more) == kNever);
    } else if (ends == 0) {
        FUZZ_CHECK(!last);
        FUZZ_CHECK(sent.size() < qorvctl::kMaxRequestHead + qorvctl::kMaxRequestBody);
        bool half = false;
        FUZZ_CHECK(RequestSize(sent.substr(0, sent.size() / 2), half) == 0);
    } else {
        FUZZ_CHECK(ends <= sent.size());
        FUZZ_CHECK(ends <= qorvctl::kMaxRequestHead + qorvctl::kMaxRequestBody);
        FUZZ_CHECK(sent.find("\r\n\r\n") + 4 <= ends);
        bool whole = false;
        FUZZ_CHECK(RequestSize(sent.substr(0, ends), whole) == ends && whole == last);
        bool early = true;
        FUZZ_CHECK(RequestSize(sent.substr(0, ends - 1), early) == 0);
    }
    return 0;
}
