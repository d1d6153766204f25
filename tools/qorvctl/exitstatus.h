#pragma once
// qorvctl's exit statuses. Scripts tell outcomes apart by them; the table is
// printed at the end of `qorvctl --help` and in the README.

#include <string>

namespace qorvctl {

namespace ExitStatus {
constexpr int Ok = 0;
constexpr int Internal = 1;        // an unexpected failure inside qorvctl
constexpr int Usage = 2;           // a bad argument; nothing was changed on the board
constexpr int Refused = 3;         // the operator did not confirm
constexpr int NoPassword = 4;      // no password: the variable is not set, or nothing was typed
constexpr int NotOnBoard = 5;      // the board has no such hardware (digital I/O, watchdog, smart fans)
constexpr int ServeFailed = 6;     // serve: the address cannot be listened on; service: no administrator rights, or the manager refused
constexpr int WakeFailed = 9;      // Windows Sockets could not start; no wake packet was sent
constexpr int ResultBase = 10;     // 10 + the library's result code (1 to 24): 11 to 34
} // namespace ExitStatus

// The exit status for a result code of QorvSDK.dll: 0 for success, else
// 10 + the code.
int StatusOfResult(int result) noexcept;

// The code's meaning as the operator reads it, with the code:
// "Server is OFF Line (code 17)".
std::wstring ResultMessage(int result);

// The table of exit statuses, one per line, for the help text.
std::string ExitStatusTable();

} // namespace qorvctl
