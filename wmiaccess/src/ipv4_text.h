#pragma once
// The remote address check on the server text, once it is in the system's
// ANSI code page. Free of system calls, so that it can be fed any bytes.

namespace WMIACCESS {

// True when the text parses as an IPv4 address in dotted form and formatting
// that address back gives exactly the same text: four decimal numbers from 0
// to 255 without leading zeros, joined by single dots, nothing before or
// after. 255.255.255.255 is refused, since the platform's parser answers it
// with its failure value. So 192.168.1.10 passes, while 192.168.001.010,
// 10.1, host names and blanks around an address do not.
bool IsCanonicalIPv4Text(const char* ansi) noexcept;

} // namespace WMIACCESS
