#pragma once
// qorvctl's event source in the Windows Application log. A service has no
// terminal, so its start, its stop and its failures go where an operator's
// tools look: the Event Viewer, or whatever collects the machine's events.
// The events' texts are a message table resource of qorvctl.exe
// (messages.mc; the ids are in the generated messages.h).

#include <windows.h>

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

// QORV_EVENT_...: the event ids. Exporter service 1 to 99, guard 100 to 199.
#include "messages.h"

namespace qorvctl {

// The source's name. Not "Qorv": a source name is unique across all of the
// machine's logs, and the board's own driver may well report as that.
constexpr const wchar_t* kEventSource = L"qorvctl";

// The source's key, under HKEY_LOCAL_MACHINE.
constexpr const wchar_t* kEventSourceKey = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\qorvctl";

// The services that report under the source: it stays registered while any
// of them is installed.
constexpr const wchar_t* kEventSourceServices[] = {L"QorvExporter", L"QorvGuard"};

enum class EventType { Information, Warning, Error };

// "information", "warning", "error".
const char* EventTypeName(EventType type) noexcept;

// Registers the source with the program at `messageFile` (qorvctl.exe) as
// its EventMessageFile, for information, warning and error events. Needs
// administrator rights. Answers ERROR_SUCCESS or the Win32 error.
[[nodiscard]] DWORD InstallEventSource(const std::wstring& messageFile);

// Removes the source's key unless one of kEventSourceServices is still
// registered with the manager. Answers ERROR_SUCCESS (removed, kept or
// never there) or the Win32 error.
[[nodiscard]] DWORD UninstallEventSourceUnlessUsed(SC_HANDLE manager);

// The event's text as the Event Viewer shows it: the message `id` of the
// message table in `module`, with the inserts. Empty when the module has no
// such message.
std::wstring EventMessage(HMODULE module, DWORD id, const std::vector<std::wstring>& inserts);

// Reports one event under the source. Never fails its caller: an event that
// cannot be reported is lost, and the service goes on.
void ReportServiceEvent(EventType type, DWORD id, const std::vector<std::wstring>& inserts) noexcept;

// For tests, which cannot read Wine's event log back: from now on each event
// reported is also appended to `file` as one UTF-8 line, see RecordedEvent.
void RecordEventsIn(const std::wstring& file);

// The file RecordEventsIn named; empty when nothing is recorded.
std::wstring EventRecordFile();

// The line recorded for an event: "<type> <id> <text>", the text as
// EventMessage gives it from this program, its line ends as spaces.
std::string RecordedEvent(EventType type, DWORD id, const std::wstring& text);

// The hidden option --test-events FILE of a service's `run` and `install`
// commands: the service records what it reports in FILE (RecordEventsIn);
// `install` passes the option on in the service's command line.
void AddTestEventsOption(CLI::App& command);

} // namespace qorvctl
