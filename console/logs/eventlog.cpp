#include "logs/eventlog.h"

#include <atomic>
#include <cwchar>
#include <mutex>

#include "settings/datapaths.h"
#include "settings/profile.h"
#include "state/sharedstate.h"

namespace eventlog {

namespace {

// Fixed names: the log files read the same on every machine, whatever its
// language settings.
constexpr const wchar_t* kDayNames[7] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
constexpr const wchar_t* kMonthNames[12] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                            L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};

// 0 = Sunday, for a month from 1 to 12 of the Gregorian calendar.
int DayOfWeek(int year, int month, int day) noexcept
{
    static constexpr int kMonthOffset[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as months of the previous year, which puts the leap day at the
    // year's end. Year 2024, month 1, day 15: 2023 + 505 - 20 + 5 + 0 + 15 = 2528, and 2528 % 7 =
    // 1, Monday.
    if (month < 3) --year;
    return (year + year / 4 - year / 100 + year / 400 + kMonthOffset[month - 1] + day) % 7;
}

std::wstring FitPath(std::wstring path)
{
    if (path.size() >= kPathUnits) return {};
    return path;
}

// One lock for every log write of the process: the temperature and fan
// workers may write to the same hourly file at the same moment.
std::mutex& WriteLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

std::wstring FormatTimeStamp(const SYSTEMTIME& time)
{
    const bool monthOk = time.wMonth >= 1 && time.wMonth <= 12;
    const wchar_t* day = monthOk ? kDayNames[DayOfWeek(time.wYear, time.wMonth, time.wDay)] : L"???";
    const wchar_t* month = monthOk ? kMonthNames[time.wMonth - 1] : L"???";
    wchar_t text[64] = {};
    std::swprintf(text, 64, L"%02u:%02u:%02u %ls,%ls %02u,%04u", time.wHour, time.wMinute, time.wSecond, day,
                  month, time.wDay, time.wYear);
    return text;
}

std::wstring ReadingLogFileName(const std::wstring& folder, const SYSTEMTIME& time)
{
    // Each field is a 16-bit WORD of at most five digits, so the longest name is 31 characters
    // plus the terminator. The folder is joined as it is and must end in a separator.
    wchar_t name[32] = {};
    std::swprintf(name, 32, L"Log_%02u_%02u_%04u %02u.log", time.wMonth, time.wDay, time.wYear, time.wHour);
    return FitPath(folder + name);
}

std::wstring LoginLogFileName(const std::wstring& folder)
{
    return FitPath(folder + L"Login.log");
}

std::wstring SafeLogKey(const std::wstring& key)
{
    return profile::SanitizeProfileText(key, profile::Part::Key);
}

void NoteTempAlarm(const std::wstring& stamp) noexcept
{
    try {
        state::Shared().TempAlarmText.SetIfEmpty((L"Temperature Abnormal " + stamp).c_str());
    } catch (...) {
        // Out of memory: the event goes unnoted, the poll goes on.
    }
}

void NoteFanAlarm(const std::wstring& stamp) noexcept
{
    try {
        state::Shared().FanAlarmText.SetIfEmpty((L"FanSpeed Abnormal " + stamp).c_str());
    } catch (...) {
    }
}

void NoteWdtStart(const std::wstring& stamp) noexcept
{
    try {
        state::Shared().WdtStartText.Set((L"WTD Start Work AT " + stamp).c_str());
    } catch (...) {
    }
}

void ClearTempAlarm() noexcept
{
    state::Shared().TempAlarmText.Clear();
}

} // namespace eventlog

CEventLog::CEventLog(std::wstring folder, Clock clock) : folder_(std::move(folder)), clock_(std::move(clock))
{
    // Tests the member, since the parameter has been moved from.
    if (!clock_)
        clock_ = [] {
            SYSTEMTIME now{};
            ::GetLocalTime(&now);
            return now;
        };
}

std::wstring CEventLog::Folder() const
{
    return folder_.empty() ? std::wstring(settings::Paths().dataDir) : folder_;
}

std::wstring CEventLog::StampNow() const
{
    return eventlog::FormatTimeStamp(clock_());
}

bool CEventLog::WriteLogin(const std::wstring& userName)
{
    const SYSTEMTIME now = clock_();
    return Write(eventlog::LoginLogFileName(Folder()), L"Event", eventlog::FormatTimeStamp(now),
                 L"User " + userName + L" Login");
}

bool CEventLog::WriteReadings(const wchar_t* section, const std::wstring& readingsText)
{
    // One reading serves both name and stamp; a second could cross the hour and put a 10:00:00
    // entry in the 09 file.
    const SYSTEMTIME now = clock_();
    // The readings are the key and the time is the value, the reverse of WriteLogin.
    return Write(eventlog::ReadingLogFileName(Folder(), now), section, readingsText, eventlog::FormatTimeStamp(now));
}

bool CEventLog::Write(const std::wstring& path, const wchar_t* section, const std::wstring& key,
                      const std::wstring& value)
{
    if (path.empty() || !section) return false;
    const std::wstring safeKey = eventlog::SafeLogKey(key);
    std::lock_guard<std::mutex> hold(eventlog::WriteLock());
    return profile::WriteLogEntry(path.c_str(), section, safeKey, value);
}
