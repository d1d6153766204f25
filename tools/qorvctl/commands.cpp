#include "commands.h"

#include <windows.h>

#include <cstdio>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include <qorv/unique_handle.h>

#include "board.h"
#include "control.h"
#include "credentials.h"
#include "exitstatus.h"
#include "output.h"
#include "rules/dio.h"
#include "rules/wdt.h"
#include "text.h"

namespace qorvctl {

namespace {

// ---- Shared steps ------------------------------------------------------------

void Report(const std::wstring& what) { WriteErr(L"qorvctl: " + what + L"\n"); }

// The cast to unsigned prints a negative value as its bit pattern: -1 gives 0xffffffff. That is
// ten characters and a terminator, so 16 bytes are enough.
std::string Hex32(int32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
    return text;
}

std::string Answered(int result)
{
    return "answered: " + ToUtf8(ResultMessage(result));
}

// Completes the target and opens the library's connection to it. Answers the
// exit status of a failure (0 when connected).
int Connect(const TargetOptions& options, std::unique_ptr<Session>& session)
{
    Target target;
    std::wstring why;
    if (MakeTarget(options, PasswordPrompt::Allowed, target, why) != TargetError::None) {
        Report(why);
        return ExitStatus::NoPassword;
    }
    // Copied before the move below, which leaves target's strings unspecified; the failure message
    // still needs the host.
    const std::wstring where = target.Remote() ? target.host : L"this machine";
    // The Session lives on the heap, owned by the caller, because the library keeps referring to
    // strings inside it. After a failed Open it is still handed back, but not open, so destroying
    // it makes no WmiExit call.
    session = std::make_unique<Session>(std::move(target));
    const int result = session->Open();
    if (result != QORVSDK_OK) {
        Report(L"cannot connect to " + where + L": " + ResultMessage(result));
        return StatusOfResult(result);
    }
    return ExitStatus::Ok;
}

// A failed call: its meaning on stderr, its exit status.
int CallFailed(const wchar_t* call, int result)
{
    Report(std::wstring(call) + L": " + ResultMessage(result));
    return StatusOfResult(result);
}

// The board's temperatures and fans, read as the console's pages read them.
// Answers the first failed call's result.
int ReadSensors(std::vector<Reading>& readings)
{
    readings.clear();
    // ReadKind clears the vector it is given, so the fans need one of their own; reading them into
    // `readings` would throw the temperatures away.
    std::vector<Reading> fans;
    int result = ReadKind(QORVSDK_KIND_TEMPERATURE, readings);
    if (IsConnectionLoss(result)) return result;
    const int fanResult = ReadKind(QORVSDK_KIND_FAN, fans);
    readings.insert(readings.end(), fans.begin(), fans.end());
    // When both kinds fail, the temperature result wins, being the earlier one. The readings that
    // were obtained are returned either way.
    return result != QORVSDK_OK ? result : fanResult;
}

// ---- Ctrl+C ------------------------------------------------------------------

// Set by Ctrl+C, Ctrl+Break or a closing console; --watch waits on it
// between rounds and then ends as after its last round.
HANDLE g_stop = nullptr;

// Windows calls this on a thread of its own, so it does no more than set the event and leaves the
// output and the connection to the main thread. For Ctrl+C and Ctrl+Break, returning TRUE keeps
// the default handler from ending the process at once; FALSE passes other events on to it.
BOOL WINAPI OnConsoleControl(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
        if (g_stop) SetEvent(g_stop);
        return TRUE;
    default:
        return FALSE;
    }
}

// Lets a watch end between rounds. The handler takes no context argument, so the event reaches it
// through g_stop, and one instance at a time may exist. Wait counts anything but a timeout as a
// stop: if the event could not be created, the wait fails and the watch ends after one round
// instead of running on without pauses.
class StopOnCtrlC {
public:
    // A manual-reset event, initially unset: once set it stays set, so a Ctrl+C pressed in the
    // middle of a round is still seen by the next Wait. g_stop is filled before the handler is
    // registered, so the handler finds the event from its first call.
    StopOnCtrlC() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
    {
        g_stop = event_.get();
        SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    }
    ~StopOnCtrlC()
    {
        // The constructor's steps in reverse: the handler is taken off before g_stop is cleared,
        // and the event itself closes last, when the member is destroyed after this body.
        SetConsoleCtrlHandler(OnConsoleControl, FALSE);
        g_stop = nullptr;
    }
    StopOnCtrlC(const StopOnCtrlC&) = delete;
    StopOnCtrlC& operator=(const StopOnCtrlC&) = delete;

    // Waits up to `ms`; true when stopped.
    bool Wait(DWORD ms) const { return WaitForSingleObject(event_.get(), ms) != WAIT_TIMEOUT; }

private:
    qorv::unique_handle event_;
};

// ---- list --------------------------------------------------------------------

struct ListOptions {
    TargetOptions target;
    Format format = Format::Table;
};

int RunList(const ListOptions& o)
{
    std::unique_ptr<Session> session;
    if (const int status = Connect(o.target, session)) return status;

    // The whole listing is gathered before anything is written, so a call that fails halfway
    // leaves standard output empty rather than holding part of a board.
    BoardListing listing;
    for (const int kind : {QORVSDK_KIND_TEMPERATURE, QORVSDK_KIND_FAN, QORVSDK_KIND_SMART_FAN}) {
        std::vector<Object> objects;
        // This form of test, used throughout the commands, takes zero as success, for exit
        // statuses and library results alike; a new status for a failure must not be 0.
        if (const int result = ListObjects(kind, objects)) return CallFailed(L"GetObjectID", result);
        for (Object& object : objects) {
            ListedObject& item = listing.objects.emplace_back();
            item.kind = kind;
            item.object = std::move(object);
            // Limits belong to the sensors; the smart fans have none.
            if (kind == QORVSDK_KIND_SMART_FAN) continue;
            ObjectInfo info = {};
            if (const int result = GetObjectIDInfoWMI(item.object.id, &info))
                return CallFailed(L"GetObjectIDInfo", result);
            item.hasLimits = true;
            item.high = info.info[1];
            item.low = info.info[2];
            item.limitCheck = info.info[3];
        }
    }
    DioReading dio;
    if (const int result = ReadDio(dio)) return CallFailed(L"SetDIO", result);
    if (dio.present) {
        // ReadDio stored the reported counts. They are replaced by the other pair CountsOf gives,
        // the same one `dio` uses for its output, so the two commands agree.
        const dio::PinCounts counts = dio::CountsOf(dio.inputWord, dio.outputWord);
        dio.inputs = counts.inputs;
        dio.outputs = counts.outputs;
        listing.dio = dio;
    }
    if (const int result = ReadWdtMaximum(listing.wdtMaximum)) return CallFailed(L"SetWDT", result);

    WriteOut(o.format == Format::Json ? ListingJson(listing).dump(2) + "\n" : ListingTable(listing));
    return ExitStatus::Ok;
}

// ---- read --------------------------------------------------------------------

struct ReadOptions {
    TargetOptions target;
    Format format = Format::Table;
    int watch = 0;  // seconds between rounds; 0: one round
};

// A single round is laid out for reading, while a watched one takes a compact form: JSON is
// indented by 2 for one round but put on one line per round with --watch, and the table shrinks to
// a WatchLine. CSV is the same in both cases.
std::string RoundText(const ReadOptions& o, const std::vector<Reading>& readings, const std::string& stamp)
{
    switch (o.format) {
    case Format::Csv: return ReadingsCsv(readings, stamp);
    case Format::Json: return o.watch ? ReadingsJson(readings, stamp).dump() + "\n" : ReadingsJson(readings, stamp).dump(2) + "\n";
    case Format::Table:
    default: return o.watch ? WatchLine(readings, stamp) : ReadingsTable(readings);
    }
}

int RunRead(const ReadOptions& o)
{
    std::unique_ptr<Session> session;
    if (const int status = Connect(o.target, session)) return status;
    // Written once, ahead of both paths below, since RoundText adds rows without a header.
    if (o.format == Format::Csv) WriteOut(ReadingsCsvHeader());

    if (o.watch == 0) {
        std::vector<Reading> readings;
        const int result = ReadSensors(readings);
        // Written before the result is looked at: when some sensors fail, those that were read are
        // still shown, and the failure then decides the exit status.
        WriteOut(RoundText(o, readings, StampNow()));
        return result == QORVSDK_OK ? ExitStatus::Ok : CallFailed(L"reading the sensors", result);
    }

    // Rounds until Ctrl+C. A lost connection is reported and opened again at
    // the next round, as the console reconnects.
    StopOnCtrlC stop;
    // The last heading written, kept across rounds. It starts empty, so the first names that
    // differ from that are printed.
    std::string header;
    int lastResult = QORVSDK_OK;
    // The pause comes after the round, so the first one starts at once and the period is SECONDS
    // plus the time the reading takes. The largest pause, 86400 seconds, is 86,400,000 ms and fits
    // a DWORD.
    do {
        const std::string stamp = StampNow();
        // Connect has already opened the session, so the first round goes straight to reading.
        // Open is called here once Close has cleared the flag, and again in each later round until
        // it succeeds.
        int result = session->IsOpen() ? QORVSDK_OK : session->Open();
        std::vector<Reading> readings;
        if (result == QORVSDK_OK) result = ReadSensors(readings);
        if (result != QORVSDK_OK) {
            // Reported when the result changes, not in each round: the results 17, 17, 0 give one
            // message for 17 and then one that the board answers again.
            if (result != lastResult) Report(FromUtf8(stamp) + L": " + ResultMessage(result));
            // Close clears IsOpen, and that is what makes the next round open the connection anew.
            // Other failures keep the connection and just read again.
            if (IsConnectionLoss(result)) session->Close();
        } else if (lastResult != QORVSDK_OK) {
            Report(FromUtf8(stamp) + L": the board answers again");
        }
        lastResult = result;
        // A failed round still writes the readings it got, and writes nothing if there are none. A
        // successful round writes even with an empty list.
        if (!readings.empty() || result == QORVSDK_OK) {
            std::string text;
            if (o.format == Format::Table) {
                // The heading is repeated when the set of names changes, for example after a
                // reconnection that lists other sensors, so that the columns below it keep their
                // meaning.
                const std::string names = WatchHeader(readings);
                if (names != header) text = header = names;
            }
            // Nobody reads any more (e.g. `| head`): the watch is over.
            if (!WriteOut(text + RoundText(o, readings, stamp))) return ExitStatus::Ok;
        }
    } while (!stop.Wait(static_cast<DWORD>(o.watch) * 1000));
    Report(L"stopped");
    return ExitStatus::Ok;
}

// ---- fan ---------------------------------------------------------------------

struct FanOptions {
    TargetOptions target;
    std::string id;
    int duty = 0;
    std::vector<std::string> curve;
    std::vector<int> linear;
};

// Sets one fan in stages: arguments that can be judged alone are checked first, then the fan is
// looked up, its current record read, the mode checked against that record, and the new one sent
// and read back. A refusal at any stage before SetValueWMI leaves the fan as it was. `command` is
// the subcommand whose usage line a refusal shows.
int RunFan(const CLI::App& command, const FanOptions& o, FanMode mode)
{
    FanRequest request;
    request.mode = mode;
    request.duty = o.duty;
    // Indexing up to 3 relies on the registration: the option takes exactly four points, each
    // checked by CurvePointText before this runs.
    if (mode == FanMode::Curve)
        for (int k = 0; k < 4; ++k) request.curve[k] = ParseCurvePoint(o.curve[k]);
    if (mode == FanMode::Linear) {
        for (int k = 0; k < 4; ++k) request.linear[k] = o.linear[k];
        // The order is STOP,START,DUTY,SLOPE, so index 2 is the duty. The parser checks all four
        // against 0 to 255 alike: 40,50,120,5 gets through it and is refused here, before
        // connecting.
        if (request.linear[2] > 100) return UsageError(command, "the duty is 0 to 100: " + std::to_string(request.linear[2]));
    }
    // Base 0 lets the prefix decide: 0x10 and 16 both name object 16.
    const int32_t id = static_cast<int32_t>(std::stoul(o.id, nullptr, 0));

    std::unique_ptr<Session> session;
    if (const int status = Connect(o.target, session)) return status;
    std::vector<Object> fans;
    if (const int result = ListObjects(QORVSDK_KIND_SMART_FAN, fans)) return CallFailed(L"GetObjectID", result);
    if (fans.empty()) {
        Report(L"the board has no smart fans");
        return ExitStatus::NotOnBoard;
    }
    const Object* fan = nullptr;
    std::string known;
    for (const Object& f : fans) {
        // The loop goes on after a match because `known` has to name all the fans if none fits.
        // `fan` points into `fans`, so that vector must stay unchanged until the name has been
        // copied.
        if (f.id == id) fan = &f;
        known += (known.empty() ? "" : ", ") + IdText(f.id) + " \"" + ToUtf8(f.name) + "\"";
    }
    if (!fan) return UsageError(command, "no smart fan " + IdText(id) + " on the board; its smart fans: " + known);

    // The current record is needed twice: its status decides whether the mode is refused, and
    // PackFan builds the new record from it.
    ValuePack record = {};
    if (const int result = GetValueWMI(id, &record)) return CallFailed(L"GetValue", result);
    const std::string refusal = FanRefusal(mode, record.status);
    if (!refusal.empty()) return UsageError(command, "fan " + IdText(id) + ": " + refusal);

    ValuePack sent = PackFan(request, record, id);
    const std::string name = ToUtf8(fan->name);
    WriteOut("sent: SetValue ID=" + IdText(sent.ID) + " Value1=" + Hex32(sent.Value1) + " Value2=" +
             Hex32(sent.Value2) + " to fan " + IdText(id) + " \"" + name + "\"\n");
    // The library answers in the same record, so sent.status means something only after the call,
    // and it is printed only when the call succeeded.
    const int result = SetValueWMI(&sent);
    WriteOut(Answered(result) + (result == QORVSDK_OK ? ", status " + std::to_string(sent.status) : "") + "\n");
    if (result != QORVSDK_OK) return CallFailed(L"SetValue", result);

    // Read back, as the page does after a setting.
    ValuePack now = {};
    // If this read fails the command ends with a failure status, although the setting itself was
    // accepted; the "answered:" line above shows that.
    if (const int readBack = GetValueWMI(id, &now)) return CallFailed(L"GetValue", readBack);
    WriteOut("fan " + IdText(id) + " \"" + name + "\" now: " + DescribeFan(now) + "\n");
    return ExitStatus::Ok;
}

// ---- dio ---------------------------------------------------------------------

struct DioOptions {
    TargetOptions target;
    std::vector<std::string> pins;
};

// Reports both ways of having no pins, a failed call and a board without digital I/O, and gives
// each its own exit status, so callers just pass a non-zero status on.
int ReadPins(DioReading& reading)
{
    if (const int result = ReadDio(reading)) return CallFailed(L"SetDIO", result);
    if (!reading.present) {
        Report(L"the board has no digital I/O");
        return ExitStatus::NotOnBoard;
    }
    return ExitStatus::Ok;
}

int RunDioShow(const DioOptions& o)
{
    std::unique_ptr<Session> session;
    if (const int status = Connect(o.target, session)) return status;
    DioReading reading;
    if (const int status = ReadPins(reading)) return status;
    const dio::PinCounts counts = dio::CountsOf(reading.inputWord, reading.outputWord);
    WriteOut("inputs (" + std::to_string(counts.inputs) + "): " + LevelsText(reading.inputWord, counts.inputs) +
             "\noutputs (" + std::to_string(counts.outputs) + "): " + LevelsText(reading.outputWord, counts.outputs) +
             "\n");
    return ExitStatus::Ok;
}

int RunDioSet(const CLI::App& command, const DioOptions& o)
{
    std::vector<PinLevel> pins;
    // Parsed before connecting. PinLevelText has already checked each text, so what remains to be
    // checked, whether the board has such a pin, waits for the reading below.
    for (const std::string& p : o.pins) pins.push_back(ParsePinLevel(p));

    std::unique_ptr<Session> session;
    if (const int status = Connect(o.target, session)) return status;
    DioReading reading;
    if (const int status = ReadPins(reading)) return status;
    std::string why;
    // One SetDIO call carries all the output levels together, so the current words go in along
    // with the requested pins and the pins not named keep their level. Without a value, `why`
    // holds the reason.
    const std::optional<uint32_t> inData = DioSetValue(reading.inputWord, reading.outputWord, pins, why);
    if (!inData) return UsageError(command, why);

    WriteOut("sent: SetDIO InData=" + Hex32(static_cast<int32_t>(*inData)) + "\n");
    ValuePack answer = {};
    const int result = SetDIOWMI(static_cast<int>(*inData), &answer);
    if (result != QORVSDK_OK) {
        WriteOut(Answered(result) + "\n");
        return CallFailed(L"SetDIO", result);
    }
    // Counts and levels come from the answer, not from the reading taken before the change, so the
    // line shows what the board says after it.
    const dio::PinCounts counts = dio::CountsOf(answer.Value1, answer.Value2);
    WriteOut(Answered(result) + ", status " + std::to_string(answer.status) + ", outputs " +
             LevelsText(answer.Value2, counts.outputs) + "\n");
    return ExitStatus::Ok;
}

// ---- wdt ---------------------------------------------------------------------

struct WdtOptions {
    TargetOptions target;
    int count = 0;
    bool minutes = false;
};

// Takes the record by value because SetWTDWMI writes its answer into it. The first line therefore
// shows the fields as sent, and the status in the second is the board's.
int SendWdt(ValuePack pack, const std::string& meaning)
{
    WriteOut("sent: SetWDT ID=" + std::to_string(pack.ID) + " Value1=" + std::to_string(pack.Value1) +
             " Value2=" + std::to_string(pack.Value2) + " (" + meaning + ")\n");
    const int result = SetWTDWMI(&pack);
    WriteOut(Answered(result) + (result == QORVSDK_OK ? ", status " + std::to_string(pack.status) : "") + "\n");
    return result == QORVSDK_OK ? ExitStatus::Ok : CallFailed(L"SetWDT", result);
}

// Opens the board and reads the watchdog's maximum; a count above it is a
// bad argument, as the board would take another count than the one given.
int OpenWatchdog(const CLI::App& command, const WdtOptions& o, std::unique_ptr<Session>& session,
                 int32_t& maximum)
{
    if (const int status = Connect(o.target, session)) return status;
    std::optional<int32_t> found;
    if (const int result = ReadWdtMaximum(found)) return CallFailed(L"SetWDT", result);
    if (!found) {
        Report(L"the board has no watchdog");
        return ExitStatus::NotOnBoard;
    }
    maximum = *found;
    // The maximum applies to the number in the chosen unit, without conversion: with a maximum of
    // 255, 200 is accepted both as seconds and as minutes, and 300 is refused in either before
    // anything is armed.
    if (o.count > maximum)
        return UsageError(command, "COUNT " + std::to_string(o.count) + " is above the watchdog's maximum " +
                                       std::to_string(maximum));
    return ExitStatus::Ok;
}

std::string CountText(const WdtOptions& o)
{
    return std::to_string(o.count) + (o.minutes ? " minutes" : " seconds");
}

int RunWdtStart(const CLI::App& command, const WdtOptions& o)
{
    std::unique_ptr<Session> session;
    int32_t maximum = 0;
    if (const int status = OpenWatchdog(command, o, session, maximum)) return status;
    const int32_t unit = o.minutes ? wdt::kMinutes : wdt::kSeconds;
    // The fields in order are the operation, the count, the unit and a status that the answer
    // fills in. OpenWatchdog has set `maximum` and checked the count against it by now.
    return SendWdt({wdt::kArmOperation, wdt::ArmCount(o.count, maximum), unit, 0}, "arm for " + CountText(o));
}

int RunWdtReload(const CLI::App& command, const WdtOptions& o)
{
    std::unique_ptr<Session> session;
    int32_t maximum = 0;
    if (const int status = OpenWatchdog(command, o, session, maximum)) return status;
    const int32_t unit = o.minutes ? wdt::kMinutes : wdt::kSeconds;
    // No count or unit is remembered between runs of the program, so both are given again here. A
    // count above the maximum is refused just as for start.
    return SendWdt({wdt::kReloadOperation, wdt::ReloadCount(o.count, maximum), unit, 0},
                   "reload with " + CountText(o));
}

// Disarming is the arm operation with a count of 0, which start cannot send because its COUNT
// begins at 1. The maximum is not asked for, so a board without a watchdog is not singled out
// here: the request is sent and its answer shown.
int RunWdtStop(const WdtOptions& o)
{
    std::unique_ptr<Session> session;
    if (const int status = Connect(o.target, session)) return status;
    return SendWdt({wdt::kArmOperation, 0, wdt::kSeconds, 0}, "disarm");
}

int RunWdtMax(const WdtOptions& o)
{
    std::unique_ptr<Session> session;
    if (const int status = Connect(o.target, session)) return status;
    std::optional<int32_t> maximum;
    if (const int result = ReadWdtMaximum(maximum)) return CallFailed(L"SetWDT", result);
    if (!maximum) {
        Report(L"the board has no watchdog");
        return ExitStatus::NotOnBoard;
    }
    // The bare number, without a label, so that a script can take it as it is.
    WriteOut(std::to_string(*maximum) + "\n");
    return ExitStatus::Ok;
}

// ---- beep --------------------------------------------------------------------

int RunBeep(const TargetOptions& target)
{
    std::unique_ptr<Session> session;
    if (const int status = Connect(target, session)) return status;
    WriteOut("sent: BIOSBEEP\n");
    const int result = BeepWMI();
    WriteOut(Answered(result) + "\n");
    return result == QORVSDK_OK ? ExitStatus::Ok : CallFailed(L"BIOSBEEP", result);
}

// ---- power -------------------------------------------------------------------

struct PowerOptions {
    TargetOptions target;
    bool yes = false;
};

bool Confirmed(const std::wstring& question)
{
    // The question goes to standard error, so redirected output holds just the "sent:" and
    // "answered:" lines and the user still sees what is asked.
    WriteErr(question + L" Type yes to go on: ");
    std::wstring answer;
    // Input that cannot be read, such as one already at its end, counts as a no, so an unattended
    // run without --yes sends nothing.
    if (!ReadAnswerLine(answer)) return false;
    while (!answer.empty() && answer.back() == L' ') answer.pop_back();
    while (!answer.empty() && answer.front() == L' ') answer.erase(answer.begin());
    // Spaces around the answer are gone by now; lower-casing makes "  YES " match as well.
    // Anything but yes or y, an empty line included, is a no.
    for (wchar_t& c : answer) c = static_cast<wchar_t>(towlower(c));
    return answer == L"yes" || answer == L"y";
}

int RunPower(const PowerOptions& o, int mode)
{
    std::unique_ptr<Session> session;
    // Connecting comes before the question, so a wrong host or password shows up first and the
    // user is not asked about a machine that cannot be reached.
    if (const int status = Connect(o.target, session)) return status;
    const std::wstring host = FromUtf8(o.target.host);
    const std::wstring action = mode == QORVSDK_POWER_OFF ? L"Shut down" : L"Restart";
    // With --yes the second half is not evaluated, so no question is written and no input is read.
    if (!o.yes && !Confirmed(action + L" " + host + L"?")) {
        Report(L"not confirmed; nothing was sent");
        return ExitStatus::Refused;
    }
    WriteOut(std::string("sent: ") + (mode == QORVSDK_POWER_OFF ? "shutdown" : "Reboot") + " to " + o.target.host +
             "\n");
    const int result = Remote_PowerOff_RestartWMI(mode);
    WriteOut(Answered(result) + "\n");
    return result == QORVSDK_OK ? ExitStatus::Ok : CallFailed(L"Remote_PowerOff_RestartWMI", result);
}

// ---- wake --------------------------------------------------------------------

int RunWake(const std::string& mac)
{
    // The machine to be woken cannot answer a connection, so no Session is opened. The text is
    // held in a variable because the call gets a pointer into it and the message below uses it
    // again.
    const std::wstring text = MacForLibrary(mac);
    const int result = Remote_PowerOn(text.c_str());
    // This result is a Windows Sockets error number, not one of the library's codes, so it is
    // printed as a number and does not go through ResultMessage or StatusOfResult.
    if (result != 0) {
        Report(L"Windows Sockets failed (error " + std::to_wstring(result) + L"); the wake packet may not have been sent");
        return ExitStatus::WakeFailed;
    }
    WriteOut("sent: magic packet for " + MacDisplay(text) + " to 255.255.255.255 port 40000\n");
    return ExitStatus::Ok;
}

// ---- Registration ------------------------------------------------------------

// --format: the names, checked by CLI11, become the format.
void AddFormatOption(CLI::App& command, Format& format, std::vector<std::string> names)
{
    std::string help;
    for (const std::string& n : names) help += (help.empty() ? "" : ", ") + n;
    command
        .add_option_function<std::string>(
            "--format",
            [&format](const std::string& name) {
                // IsMember, used as a transform, has already replaced the typed text with the
                // listed spelling, so JSON arrives here as json and exact comparison is enough.
                // `format` is held by reference and must outlive the parsing; the callers' shared
                // options see to that.
                format = name == "csv" ? Format::Csv : name == "json" ? Format::Json : Format::Table;
            },
            help + " (table by default)")
        ->type_name("FORMAT")
        ->transform(CLI::IsMember(names, CLI::ignore_case));
}

} // namespace

// Walks up the parents and puts each name in front: for `fan manual` it starts with "manual", then
// has "fan manual", then adds the application's name. Line ends are cut off, so the caller decides
// what follows.
std::string UsageLine(const CLI::App& command)
{
    std::string name = command.get_name();
    for (const CLI::App* p = command.get_parent(); p; p = p->get_parent()) name = p->get_name() + " " + name;
    // The cast gives null for a formatter not derived from CLI::Formatter; the plain line with the
    // full name is used then.
    const auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(command.get_formatter());
    std::string line = formatter ? formatter->make_usage(&command, name) : "Usage: " + name + "\n";
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
}

// For arguments that turn out wrong after parsing, often only once the board has been asked. It
// returns the status rather than throwing, so a Run function can pass it straight back and its
// Session closes on the way out.
int UsageError(const CLI::App& command, const std::string& why)
{
    WriteErr("qorvctl: " + why + "\n" + UsageLine(command) + "\n");
    return ExitStatus::Usage;
}

void AddBoardCommands(CLI::App& app, int& status)
{
    // The callbacks run after this function has returned, so they copy a pointer to the caller's
    // variable; `status` must outlive the parsing. The options are shared pointers for the same
    // reason: CLI11 writes into their fields, and the copy in each callback keeps them alive.
    int* const out = &status;

    {
        auto o = std::make_shared<ListOptions>();
        CLI::App* list = app.add_subcommand("list", "the board's objects (temperatures, fans, smart fans) with their "
                                                    "limits, the digital I/O pin counts, the watchdog's maximum");
        AddTargetOptions(*list, o->target);
        AddFormatOption(*list, o->format, {"table", "json"});
        list->callback([o, out] { *out = RunList(*o); });
    }
    {
        auto o = std::make_shared<ReadOptions>();
        CLI::App* read = app.add_subcommand("read", "the temperatures and fan speeds as the console shows them, "
                                                    "with their limits and out-of-limits flags");
        AddTargetOptions(*read, o->target);
        AddFormatOption(*read, o->format, {"table", "csv", "json"});
        // Leaving the option out keeps 0, which RunRead takes as a single round. The range begins
        // at 1, so the user cannot type that value.
        read->add_option("--watch", o->watch, "read again every SECONDS, a line per round, until Ctrl+C")
            ->type_name("SECONDS")
            ->transform(Decimal())
            ->check(CLI::Range(1, 86400));
        read->callback([o, out] { *out = RunRead(*o); });
    }
    {
        auto o = std::make_shared<FanOptions>();
        CLI::App* fan = app.add_subcommand("fan", "sets a smart fan as the Smart Fan(C) page does");
        // Lets options of `fan` stand after the subcommand too, as in `fan 0x10 manual 50 --host
        // NAME`. CLI11 subcommands take this setting from their parent when they are created, so
        // it has to come before add_subcommand; dio, wdt and power keep the same order.
        fan->fallthrough();
        fan->require_subcommand(1);
        AddTargetOptions(*fan, o->target);
        fan->add_option("ID", o->id, "the smart fan's identifier (see: qorvctl list)")->required()->check(ObjectIdText());

        CLI::App* manual = fan->add_subcommand("manual", "a fixed duty");
        manual->add_option("DUTY", o->duty, "0 to 100 (percent)")->required()->transform(Decimal())->check(CLI::Range(0, 100));
        // The callback captures the subcommand itself, so a usage error shows the line for `fan
        // manual` and not the one for `fan`.
        manual->callback([o, out, manual] { *out = RunFan(*manual, *o, FanMode::Manual); });

        CLI::App* curve = fan->add_subcommand("curve", "automatic, by a four-point curve of temperature and duty");
        // The delimiter splits one argument into its points, and the check then sees each T:D pair
        // alone. Exactly four are demanded, which RunFan's indexing relies on.
        curve->add_option("POINTS", o->curve, "T1:D1,T2:D2,T3:D3,T4:D4 (degrees Celsius 0 to 255, duty 0 to 100)")
            ->required()
            ->delimiter(',')
            ->expected(4)
            ->check(CurvePointText());
        curve->callback([o, out, curve] { *out = RunFan(*curve, *o, FanMode::Curve); });

        CLI::App* linear = fan->add_subcommand("linear", "automatic, by the linear rule");
        linear->add_option("VALUES", o->linear, "STOP,START,DUTY,SLOPE (each 0 to 255, DUTY 0 to 100)")
            ->required()
            ->delimiter(',')
            ->expected(4)
            ->transform(Decimal())
            ->check(CLI::Range(0, 255));
        linear->callback([o, out, linear] { *out = RunFan(*linear, *o, FanMode::Linear); });
    }
    {
        auto o = std::make_shared<DioOptions>();
        CLI::App* dio = app.add_subcommand("dio", "the digital input and output pins; dio set switches outputs");
        dio->fallthrough();
        // The subcommand is optional here, unlike for fan, wdt and power: `dio` alone shows the
        // pins.
        dio->require_subcommand(0, 1);
        AddTargetOptions(*dio, o->target);
        CLI::App* set = dio->add_subcommand("set", "sets output pins as the DIO page does, the others kept");
        set->add_option("PINS", o->pins, "output pin and level, e.g. 1=1 3=0")->required()->check(PinLevelText());
        set->callback([o, out, set] { *out = RunDioSet(*set, *o); });
        // CLI11 runs the parent's callback for `dio set` as well. Without the test the pins would
        // be shown too, over a second connection, and one exit status would overwrite the other.
        dio->callback([o, out, set] {
            if (!set->parsed()) *out = RunDioShow(*o);
        });
    }
    {
        // All four subcommands share this one structure. Exactly one of them runs, so start and
        // reload can both fill `count` without getting in each other's way; stop and max leave it
        // alone.
        auto o = std::make_shared<WdtOptions>();
        CLI::App* wdt = app.add_subcommand("wdt", "the hardware watchdog");
        wdt->fallthrough();
        wdt->require_subcommand(1);
        AddTargetOptions(*wdt, o->target);

        CLI::App* start = wdt->add_subcommand("start", "arms the watchdog for COUNT seconds (or minutes)");
        // The parser can hold COUNT only to the range of an int, since the board's maximum is
        // unknown until it is connected; OpenWatchdog makes that check.
        start->add_option("COUNT", o->count, "1 up to the watchdog's maximum")
            ->required()
            ->transform(Decimal())
            ->check(CLI::Range(1, 0x7FFFFFFF));
        start->add_flag("--minutes", o->minutes, "COUNT is in minutes");
        start->callback([o, out, start] { *out = RunWdtStart(*start, *o); });

        CLI::App* stop = wdt->add_subcommand("stop", "disarms the watchdog");
        stop->callback([o, out] { *out = RunWdtStop(*o); });

        CLI::App* reload = wdt->add_subcommand("reload", "keeps the armed watchdog from running out");
        reload->add_option("COUNT", o->count, "the count the watchdog was armed with")
            ->required()
            ->transform(Decimal())
            ->check(CLI::Range(1, 0x7FFFFFFF));
        reload->add_flag("--minutes", o->minutes, "COUNT is in minutes");
        reload->callback([o, out, reload] { *out = RunWdtReload(*reload, *o); });

        CLI::App* max = wdt->add_subcommand("max", "the largest count the watchdog takes");
        max->callback([o, out] { *out = RunWdtMax(*o); });
    }
    {
        auto o = std::make_shared<TargetOptions>();
        CLI::App* beep = app.add_subcommand("beep", "sounds the board's beeper");
        AddTargetOptions(*beep, *o);
        beep->callback([o, out] { *out = RunBeep(*o); });
    }
    {
        auto o = std::make_shared<PowerOptions>();
        CLI::App* power = app.add_subcommand("power", "shuts down or restarts a remote machine");
        power->fallthrough();
        power->require_subcommand(1);
        AddTargetOptions(*power, o->target);
        // get_option throws if the option does not exist, so this must follow AddTargetOptions,
        // which adds --host. For the other commands a missing host means this machine.
        power->get_option("--host")->required();
        power->add_flag("--yes", o->yes, "do not ask before acting");
        CLI::App* off = power->add_subcommand("off", "shuts the remote machine down");
        off->callback([o, out] { *out = RunPower(*o, QORVSDK_POWER_OFF); });
        CLI::App* reboot = power->add_subcommand("reboot", "restarts the remote machine");
        reboot->callback([o, out] { *out = RunPower(*o, QORVSDK_RESTART); });
    }
    {
        // A single shared string is enough: wake connects to no board, so it gets no target
        // options, and the copy in the callback keeps the text alive until it runs.
        auto mac = std::make_shared<std::string>();
        CLI::App* wake = app.add_subcommand("wake", "wakes a machine with a Wake-on-LAN packet "
                                                    "(UDP broadcast to 255.255.255.255 port 40000)");
        wake->add_option("MAC", *mac, "its network adapter's MAC address, e.g. 00:1a:2b:3c:4d:5e")
            ->required()
            ->check(MacText());
        wake->callback([mac, out] { *out = RunWake(*mac); });
    }
}

} // namespace qorvctl
