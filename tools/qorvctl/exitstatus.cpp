/*
 * Turns QorvSDK.dll result codes into process exit statuses, into a line of text for the operator,
 * and into the table shown in the help text. The table's text is fixed, so it must be edited by
 * hand when a status changes.
 */
#include "exitstatus.h"

#include "board.h"

namespace qorvctl {

// The sum has to fit in one byte: result 245 gives 255, the highest status, while 246 or a
// negative code falls back to Internal instead of leaving the range.
int StatusOfResult(int result) noexcept
{
    if (result == QORVSDK_OK) return ExitStatus::Ok;
    // Codes are small unsigned numbers; anything else still means failure.
    if (result < 0 || result > 0xFF - ExitStatus::ResultBase) return ExitStatus::Internal;
    return ExitStatus::ResultBase + result;
}

std::wstring ResultMessage(int result)
{
    return std::wstring(ResultText(result)) + L" (code " + std::to_wstring(result) + L")";
}

std::string ExitStatusTable()
{
    return "Exit status:\n"
           "  0       success\n"
           "  1       an unexpected failure inside qorvctl\n"
           "  2       a bad argument (or one the board cannot take); nothing was changed\n"
           "  3       the operator did not confirm\n"
           "  4       no password: the --password-env variable is not set, or nothing was typed\n"
           "  5       the board has no such hardware (digital I/O, watchdog, smart fans)\n"
           "  6       serve: the address cannot be listened on; service: no administrator rights,\n"
           "          or the service manager refused\n"
           "  9       Windows Sockets could not start; no wake packet was sent\n"
           "  10+N    QorvSDK.dll answered result code N, e.g. 18 not connected (8),\n"
           "          27 server is off line (17), 28 wrong user name or password (18)\n";
}

} // namespace qorvctl
