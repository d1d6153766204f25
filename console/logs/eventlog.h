#pragma once
// The console's event log files and latest-event texts.
//
// Two kinds of log files live beside Set.ini (the program's folder, or the
// operator's own when that cannot be written), in the sectioned
// key=value layout of the platform's profile files: Login.log, one line per
// successful login, and an hourly reading log (Log_<month>_<day>_<year>
// <hour>.log) that gets one line of temperature or fan readings per poll
// while recording is on. Nothing in the console reads them back.
//
// The three latest-event texts (first abnormal temperature, first abnormal
// fan speed, last watchdog start) are console-wide buffers that the Event
// List page shows.

#include <windows.h>

#include <functional>
#include <string>

#include "rules/readings.h"

namespace eventlog {

// Paths are formed in buffers of 260 units, so at most 259 characters.
constexpr size_t kPathUnits = 260;

// "%H:%M:%S %a,%b %d,%Y", e.g. "14:03:22 Sun,Dec 13,2026". The day and month
// names are always the English abbreviations, whatever the machine's locale;
// the weekday is worked out from the date, so a time without wDayOfWeek set
// is stamped correctly too.
std::wstring FormatTimeStamp(const SYSTEMTIME& time);

// folder + "Log_%m_%d_%Y %H.log", e.g. "Log_12_13_2026 14.log": one file per
// hour of local time. Empty when the path would not fit in kPathUnits.
std::wstring ReadingLogFileName(const std::wstring& folder, const SYSTEMTIME& time);

// folder + "Login.log". Empty when the path would not fit in kPathUnits.
std::wstring LoginLogFileName(const std::wstring& folder);

// A log key as it can safely start a line of the file. The profile writer
// drops leading blanks, and converts the text to the 8-bit code page with the
// closest match for characters it lacks (a full-width bracket becomes '['),
// so a sensor name such as " [Evil]" would otherwise start a section line.
// Leading blanks are removed here, and a first character that the file would
// show as '[' or ';' becomes '_'. Other text is left as it is.
std::wstring SafeLogKey(const std::wstring& key);

// The latest-event texts. The alarm texts keep the first event since the
// start (they are written only while empty); the watchdog text keeps the last.
// `stamp` is a FormatTimeStamp text. Each text has one writer thread.
void NoteTempAlarm(const std::wstring& stamp) noexcept; // "Temperature Abnormal %s"
void NoteFanAlarm(const std::wstring& stamp) noexcept;  // "FanSpeed Abnormal %s"
void NoteWdtStart(const std::wstring& stamp) noexcept;  // "WTD Start Work AT %s"
void ClearTempAlarm() noexcept;                         // when the temperature page is made

} // namespace eventlog

// Writes the log entries. Each entry takes the clock once, so its file (the
// hour) and its time stamp always agree; nothing is kept open between entries.
// A failed write (missing or read-only folder, full disk, a path too long)
// changes nothing and is not reported to the operator; the methods answer
// whether the entry was written, for those who care.
//
// Entries to one file from several threads do not interleave: every write of
// every CEventLog in the process goes through one lock.
class CEventLog {
public:
    using Clock = std::function<SYSTEMTIME()>;

    // An empty folder means the console's data folder (settings::Paths().dataDir, read
    // at each write); a folder ends with a backslash. No clock means local time.
    explicit CEventLog(std::wstring folder = {}, Clock clock = {});

    // Login.log, section "Event": key = time stamp, value "User %s Login"
    // (the user name is empty for a local login). A second login in the same
    // second replaces the first one's line.
    bool WriteLogin(const std::wstring& userName);

    // The reading log of the current hour, section `section` ("TEMP" or "FAN"):
    // key = the readings text, value = time stamp. The readings text contains
    // "=", so every entry adds a line, even one that repeats an earlier one.
    bool WriteReadings(const wchar_t* section, const std::wstring& readingsText);

    // The current time, stamped as the log files stamp it.
    std::wstring StampNow() const;

    std::wstring Folder() const;

private:
    bool Write(const std::wstring& path, const wchar_t* section, const std::wstring& key,
               const std::wstring& value);

    std::wstring folder_;
    Clock clock_;
};
