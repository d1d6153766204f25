/*
 * Keeps the board's watchdog armed and reloaded while the configured checks pass, and stops
 * reloading once one has failed past its grace, so that the watchdog resets the machine. Step does
 * this in small turns on the thread that holds the session: it waits for the board, then runs
 * checks, reload, fail-safe fans and alarm outputs in that order. Board calls rely on Connected to
 * open the session and on Note to close it after a loss, so a later step connects anew. The
 * history file outlives a reset; from it the next start counts resets and decides whether to arm
 * at all. Finish undoes what the guard changed on the board.
 */
#include "guard.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qorv/unique_handle.h>

#include "board.h"
#include "control.h"
#include "exitstatus.h"
#include "guardstate.h"
#include "output.h"
#include "rules/dio.h"
#include "rules/sensorlist.h"
#include "rules/smartfan.h"
#include "rules/wdt.h"
#include "text.h"

namespace qorvctl {
namespace guard {

namespace {

// Counts milliseconds since boot, so setting the system clock does not move any interval or grace.
// The history uses UnixNowMs instead, because its times must still compare after a reset.
int64_t SteadyMs() { return static_cast<int64_t>(GetTickCount64()); }

std::string Lower(std::string text)
{
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes of UTF-8 text above 127 would give where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// ---- The checks that need no board ----------------------------------------------

bool ProcessRunning(const std::string& name)
{
    qorv::unique_file snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    // Without a process list the process counts as not running, so the check fails rather than
    // passes.
    if (!snapshot) return false;
    const std::string wanted = Lower(name);
    // The first member is the structure's size; Process32FirstW fails unless it is set beforehand.
    PROCESSENTRY32W entry = {sizeof entry};
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
        if (Lower(ToUtf8(entry.szExeFile)) == wanted) return true;
    return false;
}

// The age of a file's last write, or nothing when it cannot be read.
std::optional<int64_t> FileAgeMs(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(FromUtf8(path).c_str(), GetFileExInfoStandard, &data)) return std::nullopt;
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    // A FILETIME is two 32-bit halves of a count of 100 ns ticks. They are joined before
    // subtracting, and 10000 ticks make a millisecond: a difference of 50000000 ticks is an age of
    // 5000 ms.
    auto ticks = [](const FILETIME& t) { return (static_cast<int64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; };
    return (ticks(now) - ticks(data.ftLastWriteTime)) / 10000;
}

// A connection to 127.0.0.1:port within the timeout.
bool PortAccepts(int port, int64_t timeoutMs)
{
    // The wait runs on the thread that also reloads the watchdog, so a port that does not answer
    // delays the next reload by up to its timeout. The socket is made non-blocking because a
    // blocking connect would wait for the system's own limit instead.
    qorv::unique_socket s(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!s) return false;
    u_long nonBlocking = 1;
    ioctlsocket(s.get(), FIONBIO, &nonBlocking);
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<u_short>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return true;
    // WSAEWOULDBLOCK means the connection is under way; a different error is final, and there is
    // nothing to wait for.
    if (WSAGetLastError() != WSAEWOULDBLOCK) return false;
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(s.get(), &writable);
    FD_SET(s.get(), &failed);
    // Seconds and microseconds apart: 1500 ms becomes 1 s and 500000 us.
    timeval wait = {static_cast<long>(timeoutMs / 1000), static_cast<long>(timeoutMs % 1000 * 1000)};
    // Zero is a timeout and a negative value an error. Winsock reports a refused connection in the
    // third set, not in the writable one, so both sets are watched.
    if (select(0, nullptr, &writable, &failed, &wait) <= 0) return false;
    return FD_ISSET(s.get(), &writable) && !FD_ISSET(s.get(), &failed);
}

// ---- The guard ---------------------------------------------------------------------

struct CheckRun {
    // The plan's own entry, copied; the members below it change as the guard runs. A next of 0
    // makes the check due on the first step.
    Check check;
    CheckState state;
    int64_t next = 0;
    std::string why;       // the latest failure in words
    bool reported = false; // its failure was reported
    // Sensors: the object found by name or id, and its latest reading.
    std::optional<Object> object;
    // Filled by ResolveObjects from the board's own limits. While limitCheck is 0, readings are
    // not compared with high and low.
    int32_t high = 0, low = 0, limitCheck = 0;
    int64_t lastGood = 0;
    bool outOfLimits = false;
};

// One fan that fail-safe takes over. saved and asSet mean something only while changed is true:
// saved is what RestoreFans sends back, and asSet is what it compares with to notice that someone
// else has set the fan since.
struct FanRun {
    std::string ref;
    std::optional<Object> object;
    ValuePack saved = {};  // as read back before the guard changed it
    ValuePack asSet = {};  // as read back after the guard set it
    bool changed = false;  // the guard set it and has not restored it
};

// A temperature sensor that fail-safe watches, read apart from the sensor checks even when both
// name the same one. critical keeps the verdict of the last good reading until the next good one,
// or until the sensor counts as unreadable.
struct SensorRun {
    std::string ref;
    std::optional<Object> object;
    int64_t lastGood = 0;
    int64_t nextRead = 0;
    bool critical = false;
};

// An alarm and the pin it drives. drivenLevel means nothing until written is true, and both change
// only after the board accepted the write, so a failed write is tried again on the next step.
struct OutputRun {
    Alarm alarm;
    DelayedLevel level;
    bool written = false;     // the guard drove the pin
    bool drivenLevel = false; // to this level
    bool complained = false;  // someone else's switch was reported
};

// An object named by name (case as written) or by id ("0x30", "48").
std::optional<Object> Resolve(const std::string& ref, const std::vector<Object>& objects)
{
    // Names are tried before ids, so an object named "48" is found ahead of the one whose id is
    // 48.
    for (const Object& o : objects)
        if (ToUtf8(o.name) == ref) return o;
    char* end = nullptr;
    // Base 0 also reads a leading zero as octal: "010" is id 8. The whole text must be consumed,
    // so "48x" and an empty reference match no id.
    const unsigned long id = std::strtoul(ref.c_str(), &end, 0);
    if (end && *end == '\0' && end != ref.c_str())
        for (const Object& o : objects)
            if (static_cast<unsigned long>(static_cast<uint32_t>(o.id)) == id) return o;
    return std::nullopt;
}

// One run of the guard, driven from a single thread. Other threads see it only through the status,
// whose list of checks is written under the status's lock. session_ is set anew at each Step and
// Finish, and the private methods that reach the board depend on it.
class Guard : public GuardLoop {
public:
    Guard(const Config& config, Reporter& reporter, GuardStatus& status)
        : c_(config), reporter_(reporter), status_(status),
          history_(FromUtf8(config.historyPath), config.historyMaxBytes)
    {
        // Each run record starts from its plan entry with the other members at their defaults; the
        // board is not called here.
        for (const Check& check : c_.checks) checks_.push_back({check});
        if (c_.failSafe) {
            for (const std::string& f : c_.failSafe->fans) fans_.push_back({f});
            for (const std::string& s : c_.failSafe->sensors) fsSensors_.push_back({s});
        }
        for (const Alarm& a : c_.alarms) outputs_.push_back({a});
    }

    int64_t Step(Session& session) override;
    int Finish(Session& session) override;
    bool Ended() const override { return phase_ == Phase::Ended; }
    int Status() const override { return exitStatus_; }

private:
    // WaitingForBoard lasts as long as the board does not answer. Begin moves on to Running, or to
    // Ended when it refuses the plan, finds no watchdog or cannot write the history; Finish moves
    // Running to Ended. Nothing leads back.
    enum class Phase { WaitingForBoard, Running, Ended };
    bool Begin();
    void Publish();
    void Say(int id, Severity severity, const std::string& text) { reporter_.Report(id, severity, text); }
    bool Write(Entry entry, const std::string& reason);

    // The board: connected, or a call's result noted.
    bool Connected();
    void Note(int result);
    void ResolveObjects();

    bool Arm();
    void Reload(int64_t now);
    void RunChecks(int64_t now);
    void RunCheck(CheckRun& run, int64_t now);
    void ActOnChecks(int64_t now);
    void FailSafeStep(int64_t now);
    bool SetFans();
    bool RestoreFans();
    void OutputsStep(int64_t now);
    bool DriveOutputs(const std::vector<std::pair<int, bool>>& pins);
    bool Condition(Condition condition) const;
    int Finish();
    bool Tripped();

    const Config& c_;
    Reporter& reporter_;
    GuardStatus& status_;
    HistoryFile history_;
    Session* session_ = nullptr;  // the board thread's, during a step
    Phase phase_ = Phase::WaitingForBoard;
    int exitStatus_ = ExitStatus::Ok;
    bool waitReported_ = false;

    int32_t maximum_ = wdt::kDefaultMaximum;
    // In minutes or seconds as the plan says, worked out in Begin once the board's maximum is
    // known.
    int32_t count_ = 0;
    bool boardLost_ = false;
    // Set once all three object lists were read, even if some names were not found; the steps that
    // need a missing object look for it again themselves.
    bool resolved_ = false;
    bool armed_ = false;       // armed by the guard, and not disarmed since
    bool reloading_ = true;    // false once a check failed past its grace
    bool tripped_ = false;     // the boot-loop guard
    bool alerted_ = false;
    int64_t nextReload_ = 0;
    // When the board last accepted an arm. Reload measures half the count from here, not from the
    // last plain reload.
    int64_t lastArm_ = 0;
    int64_t nextHistoryLook_ = 0;
    int64_t nextOutputLook_ = 0;

    std::vector<CheckRun> checks_;
    std::vector<FanRun> fans_;
    std::vector<SensorRun> fsSensors_;
    bool failSafe_ = false;
    // The start of the current unbroken healthy spell. FailSafeStep sets it when healthy_ turns
    // from false to true, so one bad step starts the wait over.
    int64_t healthySince_ = 0;
    bool healthy_ = true;
    std::vector<OutputRun> outputs_;
    std::string stopIssue_;
};

// A failed write is reported but stops nothing here. Begin alone looks at the answer, for its
// start record; elsewhere the guard goes on protecting the machine without the line.
bool Guard::Write(Entry entry, const std::string& reason)
{
    std::string why;
    if (history_.Append({UnixNowMs(), entry, reason}, why)) return true;
    Say(EventId::StopIncomplete, Severity::Error, "cannot write the history " + c_.historyPath + ": " + why);
    return false;
}

// Opens the session if it is closed and looks up the plan's objects the first time. True means
// that the session is open, not that the next call will succeed or that every object was found, so
// callers still pass their results to Note.
bool Guard::Connected()
{
    if (session_->IsOpen()) return true;
    const int result = session_->Open();
    if (result != QORVSDK_OK) {
        Note(result);
        return false;
    }
    if (boardLost_) Say(EventId::BoardBack, Severity::Information, "the board answers again");
    boardLost_ = false;
    if (!resolved_) ResolveObjects();
    return true;
}

void Guard::Note(int result)
{
    if (result == QORVSDK_OK) return;
    // boardLost_ is tested before it is set below, so a loss is reported once, however many calls
    // fail until the board is back.
    if (!boardLost_ && (IsConnectionLoss(result) || !session_->IsOpen()))
        Say(EventId::BoardLost, Severity::Warning, "the board does not answer: " + ToUtf8(ResultMessage(result)));
    // Closing makes the next Connected open the session anew. Other failures leave it open, as a
    // single refused call is no reason to reconnect.
    if (IsConnectionLoss(result) || !session_->IsOpen()) {
        boardLost_ = true;
        session_->Close();
    }
}

// Matches the plan's sensors and fans with the board's objects. If one of the three lists cannot
// be read it changes nothing and leaves resolved_ false, so objects found earlier stay usable.
void Guard::ResolveObjects()
{
    std::vector<Object> temperatures, fans, smartFans;
    if (ListObjects(QORVSDK_KIND_TEMPERATURE, temperatures) != QORVSDK_OK ||
        ListObjects(QORVSDK_KIND_FAN, fans) != QORVSDK_OK || ListObjects(QORVSDK_KIND_SMART_FAN, smartFans) != QORVSDK_OK)
        return;
    // A check may name a temperature or a fan sensor; temperatures come first and win when both
    // have the same name. The fail-safe sensors below are looked up among temperatures only.
    std::vector<Object> sensors = temperatures;
    sensors.insert(sensors.end(), fans.begin(), fans.end());
    for (CheckRun& run : checks_) {
        if (run.check.kind != CheckKind::Sensor) continue;
        run.object = Resolve(run.check.sensor, sensors);
        if (!run.object) continue;
        ObjectInfo info = {};
        // Without this answer the limits keep their earlier values; at first limitCheck is 0, so
        // the sensor is read but not reported as out of limits.
        if (GetObjectIDInfoWMI(run.object->id, &info) == QORVSDK_OK) {
            run.high = info.info[1];
            run.low = info.info[2];
            run.limitCheck = info.info[3];
        }
    }
    for (SensorRun& s : fsSensors_) s.object = Resolve(s.ref, temperatures);
    for (FanRun& f : fans_) f.object = Resolve(f.ref, smartFans);
    resolved_ = true;
}

// Arms the watchdog with the full count and plans the next reload from now. On failure no member
// for arming or timing changes, so Step tries again while armed_ is false, and Reload tries again
// at its next turn.
bool Guard::Arm()
{
    if (!Connected()) return false;
    ValuePack pack = {wdt::kArmOperation, count_, c_.minutes ? wdt::kMinutes : wdt::kSeconds, 0};
    const int result = SetWTDWMI(&pack);
    Note(result);
    if (result != QORVSDK_OK) return false;
    const int64_t now = SteadyMs();
    // Only the change from not armed to armed is recorded. Reload also comes through here every
    // half count, and would otherwise fill the history with the same line.
    if (!armed_) {
        Write(Entry::Arm, "armed for " + std::to_string(count_) + (c_.minutes ? " minutes" : " seconds"));
        Say(EventId::Armed, Severity::Information,
            "the watchdog is armed for " + std::to_string(count_) + (c_.minutes ? " minutes" : " seconds") +
                ", reloaded every " + DurationText(c_.reloadEvery));
    }
    armed_ = true;
    status_.armed = true;
    lastArm_ = now;
    nextReload_ = now + c_.reloadEvery.count();
    return true;
}

void Guard::Reload(int64_t now)
{
    if (!armed_ || !reloading_ || now < nextReload_) return;
    // The next turn is set before the board is tried, so a failure waits for it too. Turns missed
    // in a delay are not made up: with 10000 ms between reloads and a tick of 250 ms, a reload due
    // at 10000 but run at 35000 is next due at 35250, not at 20000.
    nextReload_ = std::max(nextReload_ + c_.reloadEvery.count(), now + c_.tick.count());
    if (!Connected()) return;
    // The firmware cannot say whether it is armed: an operator's Stop on the
    // console's Watchdog page would end the protection unseen. Once per half
    // count the guard arms again in place of a reload, so such a Stop lasts
    // at most that long.
    if (now - lastArm_ >= CountTime(count_, c_.minutes).count() / 2) {
        // A successful arm restarts the count just as a reload does, so it is counted as one. A
        // failed one leaves lastArm_ alone, and the next turn arms again instead of reloading.
        if (Arm()) ++status_.reloads;
        return;
    }
    ValuePack pack = {wdt::kReloadOperation, wdt::ReloadCount(c_.count, maximum_), c_.minutes ? wdt::kMinutes : wdt::kSeconds, 0};
    const int result = SetWTDWMI(&pack);
    Note(result);
    if (result == QORVSDK_OK) ++status_.reloads;
}

// Runs one check: the switch settles pass and, on failure, why; the part after it updates the
// state in the same way for every kind. Deciding what a long failure leads to is left to
// ActOnChecks.
void Guard::RunCheck(CheckRun& run, int64_t now)
{
    bool pass = false;
    std::string why;
    switch (run.check.kind) {
    case CheckKind::Board: {
        if (Connected()) {
            // The value is not used; reading it only shows that the board answers.
            std::optional<int32_t> maximum;
            const int result = ReadWdtMaximum(maximum);
            Note(result);
            pass = result == QORVSDK_OK;
            if (!pass) why = "the board does not answer: " + ToUtf8(ResultMessage(result));
        } else {
            why = "the board does not answer";
        }
        break;
    }
    case CheckKind::Sensor: {
        if (Connected() && !run.object) ResolveObjects();
        if (!boardLost_ && run.object) {
            ValuePack value = {};
            const int result = GetValueWMI(run.object->id, &value);
            Note(result);
            // A failed reading does not fail the check by itself; it only leaves lastGood where it
            // was. With a maxAge of 10000 ms, a sensor last read 4000 ms ago still passes, and one
            // last read 12000 ms ago fails.
            if (result == QORVSDK_OK && value.status == 0) {
                run.lastGood = now;
                run.outOfLimits = run.limitCheck != 0 && sensorlist::OutsideLimits(value.Value1, run.high, run.low);
            }
        }
        const int64_t age = now - run.lastGood;
        pass = run.object && age <= run.check.maxAge.count();
        if (!run.object) why = "no sensor " + run.check.sensor + " on the board";
        else if (!pass) why = "sensor " + run.check.sensor + " not read for " + DurationText(Ms(age));
        break;
    }
    case CheckKind::Process:
        pass = ProcessRunning(run.check.process);
        if (!pass) why = "process " + run.check.process + " is not running";
        break;
    case CheckKind::Heartbeat: {
        const std::optional<int64_t> age = FileAgeMs(run.check.path);
        pass = age && *age <= run.check.maxAge.count();
        if (!age) why = "heartbeat file " + run.check.path + " cannot be read";
        else if (!pass) why = "heartbeat file " + run.check.path + " not touched for " + DurationText(Ms(*age));
        break;
    }
    case CheckKind::Port:
        pass = PortAccepts(run.check.port, run.check.timeout.count());
        if (!pass) why = "127.0.0.1:" + std::to_string(run.check.port) + " accepts no connection";
        break;
    }
    if (pass) {
        if (run.state.Failing() && run.reported)
            Say(EventId::CheckPassing, Severity::Information, "check " + run.check.Name() + " passes again");
        run.state.Pass();
        run.reported = false;
    } else {
        // Asked before Fail is called, so only the first failure in a row is reported. why is
        // renewed on each failure, and ActOnChecks therefore gives the latest reason.
        if (!run.state.Failing()) {
            Say(EventId::CheckFailing, Severity::Warning,
                "check " + run.check.Name() + " failed: " + why + "; grace " + DurationText(run.check.timing.grace));
            run.reported = true;
        }
        run.state.Fail(now);
        run.why = why;
    }
}

void Guard::RunChecks(int64_t now)
{
    for (CheckRun& run : checks_) {
        if (now < run.next) continue;
        // A check that is late by more than its interval is due again on the next step and then
        // keeps its pace: due at 10000 with an interval of 5000 but run at 22000, its next time is
        // 22000, not 15000.
        run.next = std::max(run.next + run.check.timing.interval.count(), now);
        // The time is taken afresh because an earlier check in this loop may have waited, as a
        // port check does.
        RunCheck(run, SteadyMs());
    }
}

void Guard::ActOnChecks(int64_t now)
{
    std::string reasons;
    for (const CheckRun& run : checks_)
        if (run.state.PastGrace(now, run.check.timing.grace.count()))
            reasons += (reasons.empty() ? "" : "; ") + ("check " + run.check.Name() + " failed for longer than its grace of " +
                                                        DurationText(run.check.timing.grace) + ": " + run.why);
    // With no check past its grace the alert is ready again, so a later failure is reported anew.
    if (reasons.empty()) {
        alerted_ = false;
        return;
    }
    if (c_.action == Action::Alert) {
        if (!alerted_) Say(EventId::CheckAlert, Severity::Warning, reasons);
        alerted_ = true;
        return;
    }
    // Stops the reloads once. While the watchdog is not armed there is nothing to stop, and the
    // failure is looked at again on the next step.
    if (!reloading_ || !armed_) return;
    // The reason reaches the disk before the last reload is past: once the
    // board resets the machine, nothing more is written.
    Write(Entry::ReloadStopped, reasons);
    Say(EventId::ReloadsStopped, Severity::Error, "reloads stopped; the watchdog resets the machine: " + reasons);
    // Nothing sets this back to true: a check that passes later does not bring the reloads back.
    // armed_ stays true, so Step does not arm again, and a Finish before the reset can still
    // disarm.
    reloading_ = false;
}

// Puts the fail-safe fans on the fixed duty, each read first so that its own setting can be
// restored. It may be called on every step: fans already changed are skipped and failed ones are
// retried. A fan that was not found is passed over without counting as a failure.
bool Guard::SetFans()
{
    bool all = true;
    for (FanRun& f : fans_) {
        if (f.changed || !f.object) continue;
        ValuePack record = {};
        int result = GetValueWMI(f.object->id, &record);
        Note(result);
        if (result != QORVSDK_OK) {
            all = false;
            continue;
        }
        ValuePack sent = smartfan::PackManual(record, f.object->id, std::to_wstring(c_.failSafe->duty));
        result = SetValueWMI(&sent);
        Note(result);
        if (result != QORVSDK_OK) {
            all = false;
            continue;
        }
        // Kept only after the board took the new setting. Until then changed stays false, and the
        // next try reads the fan again.
        f.saved = record;
        GetValueWMI(f.object->id, &f.asSet);
        f.changed = true;
    }
    return all;
}

bool Guard::RestoreFans()
{
    bool all = true;
    for (FanRun& f : fans_) {
        if (!f.changed) continue;
        ValuePack now = {};
        int result = GetValueWMI(f.object->id, &now);
        Note(result);
        if (result != QORVSDK_OK) {
            all = false;
            continue;
        }
        // Cleared before the comparison, so a fan that someone else has set counts as done and is
        // not touched again. If sending the saved setting fails, it is set back to true for
        // another try.
        f.changed = false;
        // Someone set the fan after the guard did: theirs is newer than the
        // setting the guard saved, and stays.
        if (now.Value1 != f.asSet.Value1 || now.Value2 != f.asSet.Value2 || now.status != f.asSet.status) {
            Say(EventId::FanChanged, Severity::Warning,
                "fan " + ToUtf8(f.object->name) + " was set by someone else while fail-safe was on; left as it is: " +
                    DescribeFan(now));
            continue;
        }
        ValuePack sent = f.saved;
        // The ID sent says whether the fan returns to manual mode, so the bit follows the saved
        // mode, not the manual mode that fail-safe set.
        sent.ID = f.object->id | (smartfan::IsManual(f.saved.status) ? smartfan::kManualBit : 0);
        result = SetValueWMI(&sent);
        Note(result);
        if (result != QORVSDK_OK) {
            f.changed = true;
            all = false;
        }
    }
    return all;
}

// Turns fail-safe on as soon as one sensor is unreadable for too long or too hot, and off only
// after all of them have been healthy for the configured time. A lost board counts as unreadable
// once the stale time has passed.
void Guard::FailSafeStep(int64_t now)
{
    if (!c_.failSafe) return;
    const FailSafe& s = *c_.failSafe;
    bool bad = false;
    std::string why;
    for (SensorRun& sensor : fsSensors_) {
        if (now >= sensor.nextRead) {
            // Five readings fit in the stale time, but not more than one per tick and at least one
            // a second: stale 3000 gives 600 ms, stale 30000 gives 1000. The tick must not exceed
            // 1000 ms, because std::clamp needs its lower bound to be no greater than its upper
            // one.
            sensor.nextRead = now + std::clamp<int64_t>(s.stale.count() / 5, c_.tick.count(), 1000);
            if (Connected() && !sensor.object) ResolveObjects();
            if (!boardLost_ && sensor.object) {
                ValuePack value = {};
                const int result = GetValueWMI(sensor.object->id, &value);
                Note(result);
                if (result == QORVSDK_OK && value.status == 0) {
                    sensor.lastGood = now;
                    // The limit itself is still good: with critical at 80, a reading of 80 passes
                    // and 81 does not.
                    sensor.critical = s.critical && sensorlist::SignedTemperature(value.Value1) > *s.critical;
                }
            }
        }
        // Tested on every step, not only when a reading is due, so the time without a good reading
        // also runs on while the board is lost.
        if (now - sensor.lastGood > s.stale.count()) {
            bad = true;
            why = "sensor " + sensor.ref + " unreadable for " + DurationText(Ms(now - sensor.lastGood));
        } else if (sensor.critical) {
            bad = true;
            why = "sensor " + sensor.ref + " above " + std::to_string(*s.critical) + " C";
        }
    }
    if (bad) {
        healthy_ = false;
        if (!failSafe_) {
            failSafe_ = true;
            status_.failSafe = true;
            Say(EventId::FailSafeOn, Severity::Warning,
                "fail-safe: " + why + "; fans to Manual at " + std::to_string(s.duty) + "%");
        }
        // Repeated on each bad step, so a fan that could not be set, or was found late, is still
        // taken over.
        if (Connected()) SetFans();
        return;
    }
    if (!healthy_) {
        healthy_ = true;
        healthySince_ = now;
    }
    // The order of the conditions matters: fans are touched only after the healthy time is over
    // and the session is open. If one fan cannot be restored, fail-safe stays on and the next
    // healthy step tries the rest.
    if (failSafe_ && now - healthySince_ >= s.healthy.count() && Connected() && RestoreFans()) {
        failSafe_ = false;
        status_.failSafe = false;
        Say(EventId::FailSafeOff, Severity::Information,
            "fail-safe over: the sensors healthy for " + DurationText(s.healthy) + "; the fans' own settings restored");
    }
}

// Tells whether an alarm's condition holds now; the delays are applied in OutputsStep.
// WatchdogNotArmed also holds after the reloads were stopped, although the watchdog is then still
// counting down.
bool Guard::Condition(guard::Condition condition) const
{
    switch (condition) {
    case Condition::SensorOutOfLimits:
        return std::any_of(checks_.begin(), checks_.end(), [](const CheckRun& r) { return r.outOfLimits; });
    case Condition::BoardLost: return boardLost_;
    case Condition::FailSafe: return failSafe_;
    case Condition::WatchdogNotArmed: return !armed_ || !reloading_;
    case Condition::BootLoop: return tripped_;
    case Condition::CheckFailed:
        return std::any_of(checks_.begin(), checks_.end(), [&](const CheckRun& r) {
            return r.state.PastGrace(SteadyMs(), r.check.timing.grace.count());
        });
    }
    return false;
}

// Sets the given pins in one call, so they succeed or fail together. The value sent is built from
// a fresh reading of both words and the pins asked for, not from levels remembered here. An empty
// list is a success without a call.
bool Guard::DriveOutputs(const std::vector<std::pair<int, bool>>& pins)
{
    if (pins.empty()) return true;
    if (!Connected()) return false;
    DioReading dio;
    int result = ReadDio(dio);
    Note(result);
    if (result != QORVSDK_OK || !dio.present) return false;
    std::vector<PinLevel> levels;
    for (const auto& [pin, level] : pins) levels.push_back({pin, level ? 1 : 0});
    std::string why;
    const std::optional<uint32_t> inData = DioSetValue(dio.inputWord, dio.outputWord, levels, why);
    if (!inData) {
        Say(EventId::OutputChanged, Severity::Error, "cannot drive the alarm outputs: " + why);
        return false;
    }
    ValuePack answer = {};
    result = SetDIOWMI(static_cast<int>(*inData), &answer);
    Note(result);
    return result == QORVSDK_OK;
}

void Guard::OutputsStep(int64_t now)
{
    if (outputs_.empty()) return;
    std::vector<std::pair<int, bool>> pins;
    for (OutputRun& o : outputs_) {
        // Stepped for each output on every step, even while the board is lost, so the on and off
        // delays keep running.
        const bool level = o.level.Step(Condition(o.alarm.when), now, o.alarm.onDelay.count(), o.alarm.offDelay.count());
        // A pin not yet written is sent whatever its level, so an off level is also driven once at
        // the start.
        if (o.written && level == o.drivenLevel) continue;
        pins.push_back({o.alarm.pin, level});
    }
    // The guard owns its pins: one switched by someone else is reported and
    // set back, once a second at most.
    if (now >= nextOutputLook_ && Connected()) {
        nextOutputLook_ = now + 1000;
        DioReading dio;
        const int result = ReadDio(dio);
        Note(result);
        if (result == QORVSDK_OK && dio.present) {
            for (OutputRun& o : outputs_) {
                if (!o.written) continue;
                const bool level = dio.OutputLevel(o.alarm.pin) != 0;
                if (level != o.drivenLevel) {
                    if (!o.complained)
                        Say(EventId::OutputChanged, Severity::Warning,
                            "output pin " + std::to_string(o.alarm.pin) + " was switched by someone else; the guard owns it (" +
                                ConditionName(o.alarm.when) + ") and sets it back");
                    o.complained = true;
                    // A pin already in the list is about to get its new level; adding the old one
                    // as well would ask for two levels on one pin.
                    if (std::none_of(pins.begin(), pins.end(), [&](const auto& p) { return p.first == o.alarm.pin; }))
                        pins.push_back({o.alarm.pin, o.drivenLevel});
                } else {
                    o.complained = false;
                }
            }
        }
    }
    // When the write fails nothing is noted as driven, so the same pins come up again on the next
    // step.
    if (pins.empty() || !DriveOutputs(pins)) return;
    for (const auto& [pin, level] : pins)
        for (OutputRun& o : outputs_)
            if (o.alarm.pin == pin) {
                // The first write of an off level is no change to report.
                if (o.written ? o.drivenLevel != level : level)
                    Say(level ? EventId::OutputOn : EventId::OutputOff, Severity::Information,
                        "output pin " + std::to_string(pin) + " " + (level ? "on" : "off") + ": " + ConditionName(o.alarm.when));
                o.written = true;
                o.drivenLevel = level;
            }
}

bool Guard::Tripped()
{
    // Read from the file each time, so a history cleared by another process is noticed while the
    // guard runs.
    const std::vector<Record> records = ParseHistory(history_.Text());
    const int64_t now = UnixNowMs();
    status_.resets = RecentResets(records, now, c_.bootLoopWindow.count());
    return BootLoopTripped(records, now, c_.bootLoopResets, c_.bootLoopWindow.count());
}

// The board first: the plan is judged against its watchdog. Answers whether
// the guard runs; a refusal ends it.
bool Guard::Begin()
{
    std::optional<int32_t> maximum;
    // Stands for a failed connection, so that case and a failed reading share the waiting branch
    // below.
    int result = QORVSDK_NOT_CONNECTED;
    if (Connected()) {
        result = ReadWdtMaximum(maximum);
        Note(result);
    }
    if (result != QORVSDK_OK) {
        if (!waitReported_) WriteErr("qorvctl guard: waiting for the board to answer\n");
        waitReported_ = true;
        return false;
    }
    // The call succeeded but gave no maximum: this is a final answer about the hardware, unlike a
    // failure, which is worth waiting out.
    if (!maximum) {
        Say(EventId::Refused, Severity::Error, "the board has no watchdog");
        WriteErr("qorvctl guard: the board has no watchdog\n");
        exitStatus_ = ExitStatus::NotOnBoard;
        phase_ = Phase::Ended;
        return false;
    }
    maximum_ = *maximum;
    const std::vector<std::string> refusals = PlanRefusals(c_, maximum_);
    if (!refusals.empty()) {
        std::string text;
        for (const std::string& r : refusals) text += (text.empty() ? "" : "; ") + r;
        Say(EventId::Refused, Severity::Error, "the plan is refused: " + text);
        WriteErr("qorvctl guard: the plan is refused: " + text + "\n");
        exitStatus_ = ExitStatus::Usage;
        phase_ = Phase::Ended;
        return false;
    }
    count_ = ArmedCount(c_, maximum_);

    // Whether the last run ended in a reset by the guard is judged before
    // this start is written.
    tripped_ = Tripped();
    // Without this file a later start could not count the resets, so a guard that cannot write it
    // ends before arming.
    if (!Write(Entry::Start, "qorvctl guard started")) {
        exitStatus_ = ExitStatus::Internal;
        phase_ = Phase::Ended;
        return false;
    }
    Say(EventId::Started, Severity::Information, "qorvctl guard started: " + PlanText(c_, maximum_));
    phase_ = Phase::Running;
    if (tripped_) {
        const std::string why = std::to_string(status_.resets.load()) + " resets by the guard within " +
                                DurationText(c_.bootLoopWindow) + "; not armed until: qorvctl guard --config FILE --clear-history";
        Write(Entry::NoArm, why);
        Say(EventId::BootLoop, Severity::Error, why);
    } else {
        // The answer is not needed: if arming fails, armed_ stays false and Step tries again.
        Arm();
    }
    return true;
}

void Guard::Publish()
{
    std::lock_guard<std::mutex> hold(status_.lock);
    status_.checks.resize(checks_.size());
    const int64_t now = SteadyMs();
    for (size_t i = 0; i < checks_.size(); ++i) {
        const CheckRun& run = checks_[i];
        status_.checks[i].name = run.check.Name();
        // 2 is failing past the grace, 1 failing within it, 0 passing.
        status_.checks[i].state = run.state.PastGrace(now, run.check.timing.grace.count()) ? 2 : run.state.Failing() ? 1 : 0;
    }
    status_.bootLoop = tripped_;
    // Once the reloads have stopped this reads false, though the board has not been disarmed.
    status_.armed = armed_ && reloading_;
}

// Does one turn and answers how many milliseconds to wait before the next. The checks come before
// the reload, so a failure past its grace stops the reload of the same step. Each part gets a
// fresh time, as those before it may have waited for the board or a port.
int64_t Guard::Step(Session& session)
{
    session_ = &session;
    if (phase_ == Phase::Ended) return c_.tick.count();
    // While the board is silent it is tried every 500 ms; after a refusal the step does nothing
    // further.
    if (phase_ == Phase::WaitingForBoard && !Begin()) return phase_ == Phase::Ended ? c_.tick.count() : 500;
    const int64_t now = SteadyMs();
    if (tripped_ && now >= nextHistoryLook_) {
        nextHistoryLook_ = now + 1000;
        tripped_ = Tripped();
        if (!tripped_) Say(EventId::HistoryCleared, Severity::Information, "the boot-loop guard was cleared; arming");
    }
    // Covers both a failed arm at the start and a boot-loop guard that has just been cleared.
    if (!tripped_ && !armed_) Arm();
    RunChecks(now);
    ActOnChecks(SteadyMs());
    Reload(SteadyMs());
    FailSafeStep(SteadyMs());
    OutputsStep(SteadyMs());
    Publish();
    return c_.tick.count();
}

int Guard::Finish(Session& session)
{
    session_ = &session;
    // A guard that never reached Running has armed nothing and changed no fan or pin, so there is
    // nothing to undo.
    if (phase_ != Phase::Running) return exitStatus_;
    phase_ = Phase::Ended;
    const int result = Finish();
    Publish();
    return result;
}

int Guard::Finish()
{
    // A stop during a board loss: the board is tried again for a while, as
    // its next chance; what could not be done is written down.
    const int64_t until = SteadyMs() + std::max<int64_t>(5000, c_.reloadEvery.count());
    // Each flag starts true when there is nothing to undo, and each pass of the loop retries only
    // what is left. The time limit is tested after a pass, so one try is made in any case; with
    // 10000 ms between reloads the tries go on for about 10 s, with 2000 for about 5.
    bool disarmed = !armed_ || c_.keepArmed;
    bool restored = std::none_of(fans_.begin(), fans_.end(), [](const FanRun& f) { return f.changed; });
    bool released = std::none_of(outputs_.begin(), outputs_.end(), [](const OutputRun& o) { return o.written && o.drivenLevel; });
    for (;;) {
        if (!disarmed && Connected()) {
            // Arming with a count of 0 is how the watchdog is disarmed.
            ValuePack pack = {wdt::kArmOperation, 0, wdt::kSeconds, 0};
            const int result = SetWTDWMI(&pack);
            Note(result);
            disarmed = result == QORVSDK_OK;
            if (disarmed) {
                armed_ = false;
                status_.armed = false;
            }
        }
        if (!restored && Connected()) restored = RestoreFans();
        if (!released) {
            std::vector<std::pair<int, bool>> pins;
            for (OutputRun& o : outputs_)
                if (o.written && o.drivenLevel) pins.push_back({o.alarm.pin, false});
            released = DriveOutputs(pins);
        }
        if ((disarmed && restored && released) || SteadyMs() >= until) break;
        Sleep(static_cast<DWORD>(c_.tick.count()));
    }
    std::string missing;
    if (!disarmed) missing += "the watchdog is still armed; ";
    if (!restored) missing += "the fans keep the fail-safe duty; ";
    if (!released) missing += "the alarm outputs keep their levels; ";
    if (missing.empty()) {
        Write(Entry::Stop, c_.keepArmed && armed_ ? "stopped; the watchdog left armed (keep_armed)" : "stopped");
        Say(EventId::Stopped, Severity::Information,
            std::string("qorvctl guard stopped") + (c_.keepArmed && armed_ ? "; the watchdog left armed" : "; the watchdog disarmed"));
        return ExitStatus::Ok;
    }
    // Cuts the last "; " left by the parts above; the text is not empty here, so there are two
    // characters to cut.
    missing.resize(missing.size() - 2);
    const std::string why = "stopped while the board did not answer: " + missing;
    Write(Entry::StopIncomplete, why);
    Say(EventId::StopIncomplete, Severity::Error, why);
    return ExitStatus::Ok;
}

} // namespace

int64_t UnixNowMs()
{
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    const int64_t ticks = (static_cast<int64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // FILETIME starts in 1601 and Unix time in 1970; the constant is the distance in 100 ns ticks,
    // and 10000 of them make a millisecond.
    return (ticks - 116444736000000000LL) / 10000;
}

std::wstring EventLogPath(const std::wstring& historyPath)
{
    const size_t slash = historyPath.find_last_of(L"\\/");
    const size_t dot = historyPath.rfind(L'.');
    // A dot counts as the start of an extension only after the last slash: "C:\data\guard.txt"
    // gives "C:\data\guard-events.log", and "C:\a.b\guard" gives "C:\a.b\guard-events.log" with
    // the folder's dot left alone.
    const std::wstring stem = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)
                                  ? historyPath.substr(0, dot)
                                  : historyPath;
    return stem + L"-events.log";
}

std::string HistoryFile::Text() const
{
    // The sharing flags let others append to the file or replace it while it is being read.
    qorv::unique_file file(CreateFileW(path_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    std::string text;
    // A file that is missing or cannot be opened reads as an empty history.
    if (!file) return text;
    char buffer[8192];
    DWORD read = 0;
    while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
    return text;
}

namespace {

std::string LastError() { return "error " + std::to_string(GetLastError()); }

// The flush is part of success: without it a record could still be in the system's cache when the
// watchdog resets the machine, and be lost.
bool WriteWhole(HANDLE file, const std::string& text)
{
    DWORD written = 0;
    return WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) && written == text.size() &&
           FlushFileBuffers(file);
}

} // namespace

bool HistoryFile::Append(const Record& record, std::string& why)
{
    const std::string line = FormatRecord(record);
    const std::string text = Text();
    // The new line counts too: with a limit of 65536, a text of 65500 bytes and a line of 60 would
    // make 65560, so the file is shortened first.
    if (text.size() + line.size() > maxBytes_) {
        // Full: its tail replaces it, written whole beside it first.
        std::string tail = KeptTail(text, maxBytes_);
        const std::wstring fresh = path_ + L".new";
        {
            // Opened without sharing, so this handle must be closed before the rename below; the
            // block around it does that.
            qorv::unique_file file(CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                               FILE_ATTRIBUTE_NORMAL, nullptr));
            if (!file || !WriteWhole(file.get(), tail)) {
                why = "cannot write " + ToUtf8(fresh) + ": " + LastError();
                return false;
            }
        }
        // The old history stays in place until the new file takes its name, so a failure up to
        // here loses no record.
        if (!MoveFileExW(fresh.c_str(), path_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            why = "cannot replace the history: " + LastError();
            return false;
        }
    }
    // With append access alone each write goes to the end of the file, and OPEN_ALWAYS creates it
    // for the first record.
    qorv::unique_file file(CreateFileW(path_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        why = LastError();
        return false;
    }
    // A torn line left by a power cut ends here: the new record starts on a
    // line of its own, so it is read whole.
    const bool torn = !text.empty() && text.back() != '\n';
    if (!WriteWhole(file.get(), torn ? "\n" + line : line)) {
        why = LastError();
        return false;
    }
    return true;
}

// The guard keeps references to all three arguments, so they must outlive it.
std::unique_ptr<GuardLoop> MakeGuard(const Config& config, Reporter& reporter, GuardStatus& status)
{
    return std::make_unique<Guard>(config, reporter, status);
}

SocketsStarted::SocketsStarted() noexcept
{
    WSADATA wsa;
    // Remembered because WSACleanup must be called only for a startup that succeeded. PortAccepts
    // needs a successful one, or it can create no socket.
    started_ = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
}

SocketsStarted::~SocketsStarted()
{
    if (started_) WSACleanup();
}

// Runs the guard on the calling thread with a session of its own until the stop handle is signaled
// or the guard ends by itself.
int RunGuard(const Config& config, Reporter& reporter, HANDLE stop, GuardStatus& status)
{
    SocketsStarted sockets;
    Session session(Target{});
    const std::unique_ptr<GuardLoop> guard = MakeGuard(config, reporter, status);
    for (;;) {
        const int64_t wait = guard->Step(session);
        // A guard that ended by itself has refused to start, and its status says why; Finish is
        // not needed.
        if (guard->Ended()) return guard->Status();
        // The wait is both the pause between steps and the watch for a stop, so a stop is acted on
        // without sitting out the pause.
        if (WaitForSingleObject(stop, static_cast<DWORD>(std::max<int64_t>(wait, 0))) == WAIT_OBJECT_0) break;
    }
    return guard->Finish(session);
}

} // namespace guard
} // namespace qorvctl
