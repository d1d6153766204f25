/*
 * Registers and removes the program's event source, reports events under it and renders their text
 * from the message table. ReportServiceEvent sends an id and its inserts to the Windows log, then
 * passes the same event to Record, which writes a line only if RecordEventsIn has named a file.
 * That file name is the state the functions share, and g_recordLock guards it. The registry
 * functions answer Win32 codes, whereas reporting drops its errors.
 */
#include "eventlog.h"

#include <mutex>

#include <qorv/unique_handle.h>

#include "text.h"

namespace qorvctl {

namespace {

// Lets unique_any close the source. RegisterEventSourceW answers null on failure, so null is the
// wrapper's empty value.
struct DeregisterSource {
    void operator()(HANDLE source) const noexcept { ::DeregisterEventSource(source); }
};
using unique_event_source = qorv::unique_any<HANDLE, DeregisterSource, qorv::detail::null_value<HANDLE>>;

WORD Win32Type(EventType type) noexcept
{
    switch (type) {
    case EventType::Information: return EVENTLOG_INFORMATION_TYPE;
    case EventType::Warning: return EVENTLOG_WARNING_TYPE;
    case EventType::Error: return EVENTLOG_ERROR_TYPE;
    }
    // A value outside the enumeration is reported as an error; EventTypeName falls back the same
    // way, so the log and the record agree.
    return EVENTLOG_ERROR_TYPE;
}

// The record of reported events, when a test asked for one.
std::mutex g_recordLock;
// Empty means that recording is off.
std::wstring g_recordFile;

void Record(EventType type, DWORD id, const std::vector<std::wstring>& inserts)
{
    // Held until the line is written, so events from several threads go out one after another and
    // the file name cannot change in between.
    std::lock_guard<std::mutex> lock(g_recordLock);
    if (g_recordFile.empty()) return;
    const std::string line = RecordedEvent(type, id, EventMessage(::GetModuleHandleW(nullptr), id, inserts)) + "\n";
    // Append access alone puts each write at the end of the file, and OPEN_ALWAYS creates it on
    // the first event. The sharing flags let another process read or write the file while it is
    // open here.
    qorv::unique_file file(::CreateFileW(g_recordFile.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    DWORD written = 0;
    ::WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

} // namespace

const char* EventTypeName(EventType type) noexcept
{
    switch (type) {
    case EventType::Information: return "information";
    case EventType::Warning: return "warning";
    case EventType::Error: return "error";
    }
    return "error";
}

DWORD InstallEventSource(const std::wstring& messageFile)
{
    qorv::unique_hkey key;
    // Opens the key if it already exists, so installing again just overwrites the two values.
    LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kEventSourceKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_SET_VALUE, nullptr, key.put(), nullptr);
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
    // The registry wants the size in bytes with the terminating null: a path of 10 characters
    // counts as 22.
    const DWORD bytes = static_cast<DWORD>((messageFile.size() + 1) * sizeof(wchar_t));
    status = ::RegSetValueExW(key.get(), L"EventMessageFile", 0, REG_EXPAND_SZ,
                              reinterpret_cast<const BYTE*>(messageFile.c_str()), bytes);
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
    const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
    status = ::RegSetValueExW(key.get(), L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                              sizeof types);
    return static_cast<DWORD>(status);
}

DWORD UninstallEventSourceUnlessUsed(SC_HANDLE manager)
{
    for (const wchar_t* name : kEventSourceServices) {
        // A service marked for deletion no longer opens: it counts as gone.
        qorv::unique_schandle service(::OpenServiceW(manager, name, SERVICE_QUERY_STATUS));
        // One service that is still registered is enough to keep the key, and keeping it is a
        // success.
        if (service) return ERROR_SUCCESS;
    }
    const LSTATUS status = ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kEventSourceKey);
    // A key that is already gone counts as removed, so uninstalling can be repeated.
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : static_cast<DWORD>(status);
}

// The inserts replace %1, %2 and so on in order. FormatMessageW cannot see how many there are, so
// the caller must pass at least as many as the message refers to.
std::wstring EventMessage(HMODULE module, DWORD id, const std::vector<std::wstring>& inserts)
{
    std::vector<DWORD_PTR> arguments;
    for (const std::wstring& insert : inserts) arguments.push_back(reinterpret_cast<DWORD_PTR>(insert.c_str()));
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function stores a pointer to its own buffer, hence
    // the address of `text` behind the cast. The argument-array flag makes it read plain pointers
    // where a va_list would otherwise stand.
    const DWORD n = ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE |
                                         FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                     module, id, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                     reinterpret_cast<wchar_t*>(&text), 0,
                                     arguments.empty() ? nullptr : reinterpret_cast<va_list*>(arguments.data()));
    std::wstring message = n && text ? std::wstring(text, n) : std::wstring();
    // The allocated buffer belongs to this function and is freed with LocalFree, after the text
    // has been copied out.
    if (text) ::LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) message.pop_back();
    return message;
}

void ReportServiceEvent(EventType type, DWORD id, const std::vector<std::wstring>& inserts) noexcept
{
    try {
        // These pointers refer into `inserts` and own nothing; they are needed only until
        // ReportEventW returns.
        std::vector<const wchar_t*> strings;
        for (const std::wstring& insert : inserts) strings.push_back(insert.c_str());
        unique_event_source source(::RegisterEventSourceW(nullptr, kEventSource));
        if (source)
            ::ReportEventW(source.get(), Win32Type(type), 0, id, nullptr, static_cast<WORD>(strings.size()), 0,
                           strings.empty() ? nullptr : strings.data(), nullptr);
        // Runs even when the source could not be opened, so the record does not depend on the
        // event log.
        Record(type, id, inserts);
    } catch (...) {
        // Out of memory: the service's own log and status still tell.
    }
}

void RecordEventsIn(const std::wstring& file)
{
    std::lock_guard<std::mutex> lock(g_recordLock);
    g_recordFile = file;
}

std::wstring EventRecordFile()
{
    std::lock_guard<std::mutex> lock(g_recordLock);
    return g_recordFile;
}

std::string RecordedEvent(EventType type, DWORD id, const std::wstring& text)
{
    std::string line = std::string(EventTypeName(type)) + " " + std::to_string(id) + " " + ToUtf8(text);
    // Keeps one event on one line; "\r\n" turns into two spaces. Going byte by byte is fine in
    // UTF-8, where the bytes of a multi-byte character never equal a line end.
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';
    return line;
}

void AddTestEventsOption(CLI::App& command)
{
    // The function runs while the arguments are parsed, so recording is on before the command's
    // own callback reports anything.
    command.add_option_function<std::string>("--test-events", [](const std::string& file) { RecordEventsIn(FromUtf8(file)); })
        ->group("");
}

} // namespace qorvctl
