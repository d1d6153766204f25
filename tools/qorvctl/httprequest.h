#pragma once
// How much of what a client sent makes its next HTTP/1.1 request. The
// exporter's server reads a request whole, and no further, before one of its
// workers answers it.

#include <cstddef>
#include <string>

namespace qorvctl {

// Requests carry no body worth reading.
constexpr size_t kMaxRequestBody = 4096;
// A request's line and headers; a longer head ends the connection.
constexpr size_t kMaxRequestHead = 8192;

// Where an HTTP/1.1 request that starts `text` ends: its head, and as many
// body bytes as Content-Length announces. 0 while it has not all arrived,
// npos when it cannot become a request. A body longer than kMaxRequestBody
// (the router refuses it unread), or in chunks, is not waited for: the
// request then ends at its head and `last` is set, since what follows on the
// connection is no request.
size_t RequestSize(const std::string& text, bool& last);

} // namespace qorvctl
