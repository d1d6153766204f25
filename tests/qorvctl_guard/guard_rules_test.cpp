// The guard's rules without a board: the configuration as written, the plan's
// refusals with their figures, the history's lines and the boot-loop count,
// checks within their grace and outputs with their delays.

#include <gtest/gtest.h>

#include <windows.h>

#include <qorv/unique_handle.h>

#include <string>
#include <vector>

#include "eventlog.h"
#include "guard.h"
#include "guardconfig.h"
#include "guardhistory.h"
#include "guardstate.h"

using namespace qorvctl::guard;

namespace {

// The two sections a configuration cannot do without, and nothing else. In the raw string the
// doubled backslash reaches the JSON parser as its escape for a single one.
const std::string kMinimal = R"({"watchdog": {"count": 30, "reload_every": "5s"}, "history": {"path": "C:\\h.log"}})";

// Puts members after the two required sections, so a case's own text is the only possible cause of
// a refusal. The text must not be empty, since a comma already stands before it.
std::string With(const std::string& members)
{
    return R"({"watchdog": {"count": 30, "reload_every": "5s"}, "history": {"path": "C:\\h.log"}, )" + members + "}";
}

} // namespace

// A duration is a whole number directly followed by ms, s, m or h in lower case. A missing unit, a
// space, a sign, a fraction and a longer unit name are refused, and so is the ten-digit number.
TEST(GuardConfig, Durations)
{
    struct Case {
        const char* text;
        long long ms;  // -1: refused
    } cases[] = {{"250ms", 250}, {"5s", 5000}, {"2m", 120000}, {"1h", 3600000}, {"0s", 0},
                 {"5", -1},      {"s", -1},    {"5 s", -1},    {"-5s", -1},     {"5S", -1},
                 {"1.5s", -1},   {"5sec", -1}, {"", -1},       {"1234567890s", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto time = ParseDuration(c.text);
        // -1 stands for a refusal and cannot be mixed up with "0s", which is accepted as 0.
        EXPECT_EQ(c.ms, time ? time->count() : -1);
    }
    // The text uses a larger unit only when it comes out whole: 1500 ms is not a whole number of
    // seconds and stays in ms, while 120000 ms is printed as 2m, not 120s.
    EXPECT_EQ("1500ms", DurationText(Ms(1500)));
    EXPECT_EQ("5s", DurationText(Ms(5000)));
    EXPECT_EQ("2m", DurationText(Ms(120000)));
}

TEST(GuardConfig, ACompleteFileIsReadWhole)
{
    std::string why;
    const auto c = ParseConfig(R"({
      "watchdog": {"count": 2, "unit": "minutes", "reload_every": "20s", "keep_armed": true},
      "action": "alert",
      "checks": {
        "board": {"interval": "1s", "grace": "30s"},
        "sensors": [{"sensor": "CPU Temperature", "max_age": "5s"}, {"sensor": 16}],
        "processes": [{"name": "app.exe", "interval": "2s", "grace": "10s"}],
        "heartbeats": [{"path": "C:\\app\\alive", "max_age": "1m"}],
        "ports": [{"port": 8080, "timeout": "300ms"}]
      },
      "history": {"path": "C:\\ProgramData\\Qorv\\guard-history.log", "max_bytes": 65536},
      "boot_loop": {"resets": 3, "window": "30m"},
      "fail_safe": {"sensors": ["0x10"], "fans": ["CPU Smart FAN"], "duty": 80, "stale": "10s", "critical": 85, "healthy": "1m"},
      "alarms": [{"pin": 1, "when": "board_lost", "on_delay": "2s", "off_delay": "5s"},
                 {"pin": 2, "when": "boot_loop"}]
    })",
                               why);
    ASSERT_TRUE(c) << why;
    // The count stays as written, with the unit kept beside it: 2 and minutes, not 120.
    EXPECT_EQ(2, c->count);
    EXPECT_TRUE(c->minutes);
    EXPECT_EQ(20000, c->reloadEvery.count());
    EXPECT_TRUE(c->keepArmed);
    EXPECT_EQ(Action::Alert, c->action);
    // The groups end up in one flat list: one board, two sensors, one process, one heartbeat and
    // one port. The indexes below rely on that order.
    ASSERT_EQ(6u, c->checks.size());
    EXPECT_EQ(CheckKind::Board, c->checks[0].kind);
    EXPECT_EQ(30000, c->checks[0].timing.grace.count());
    // A sensor given as a number is stored as text, like one given by name.
    EXPECT_EQ("16", c->checks[2].sensor);
    // The second sensor states no times, so these are the values filled in: an interval of 1
    // second and a grace of 10.
    EXPECT_EQ(1000, c->checks[2].timing.interval.count());  // defaults
    EXPECT_EQ(10000, c->checks[2].timing.grace.count());
    EXPECT_EQ("app.exe", c->checks[3].process);
    EXPECT_EQ(60000, c->checks[4].maxAge.count());
    EXPECT_EQ(8080, c->checks[5].port);
    EXPECT_EQ(300, c->checks[5].timeout.count());
    EXPECT_EQ(65536u, c->historyMaxBytes);
    // Asserted because the lines below dereference it; the section is optional and may be absent.
    ASSERT_TRUE(c->failSafe);
    EXPECT_EQ(80, c->failSafe->duty);
    // 0 stands in for an absent limit, so a missing value fails the comparison instead of being
    // dereferenced.
    EXPECT_EQ(85, c->failSafe->critical.value_or(0));
    ASSERT_EQ(2u, c->alarms.size());
    EXPECT_EQ(Condition::BootLoop, c->alarms[1].when);
    EXPECT_EQ(0, c->alarms[1].onDelay.count());

    // With the optional sections left out, the action is a reset, the unit is seconds, fail-safe
    // is off and the boot loop counts to 3.
    const auto defaults = ParseConfig(kMinimal, why);
    ASSERT_TRUE(defaults) << why;
    EXPECT_FALSE(defaults->minutes);
    EXPECT_EQ(Action::Reset, defaults->action);
    EXPECT_FALSE(defaults->failSafe);
    EXPECT_EQ(3, defaults->bootLoopResets);
}

// Each refusal names its place in the file.
TEST(GuardConfig, FaultsNameTheirPlace)
{
    // Text that is not JSON is placed by line and column, a fault in its content by a path through
    // the keys. Array positions in a path count from 0, so /checks/sensors/1/max_age is the second
    // sensor's. In the first case the 5 at column 18 is read as a number, and the s at 19 is what
    // does not fit.
    struct Case {
        std::string text;
        const char* expected;  // the start of the reason
    } cases[] = {
        {"{\"watchdog\": {\"count\": 30,\n \"reload_every\": 5s}}", "line 2, column 19: not JSON"},
        // A number beyond a double is thrown apart from the syntax errors.
        {"{\"watchdog\": {\"count\":\n 1e999}}", "line 2, column 6: not JSON (a number out of range)"},
        {"[]", "/: expected an object, found an array"},
        {R"({"history": {"path": "h"}})", "/: missing key \"watchdog\""},
        {R"({"watchdog": {"count": 30, "reload_every": "5s"}})", "/: missing key \"history\""},
        {With(R"("colour": "red")"), "/colour: unknown key"},
        {With(R"("checks": {"board": {"interval": "1s", "graze": "2s"}})"), "/checks/board/graze: unknown key"},
        {With(R"("checks": {"sensors": [{"sensor": "a"}, {"sensor": "b", "max_age": 5}]})"),
         "/checks/sensors/1/max_age: expected a time with its unit"},
        {With(R"("checks": {"sensors": [{"max_age": "5s"}]})"), "/checks/sensors/0: missing key \"sensor\""},
        {With(R"("checks": {"ports": [{"port": 70000}]})"), "/checks/ports/0/port: out of range 1 to 65535"},
        {With(R"("checks": {"ports": [{"port": "80"}]})"), "/checks/ports/0/port: expected a whole number, found a string"},
        {With(R"("checks": {"heartbeats": [{"path": "x"}]})"), "/checks/heartbeats/0: missing key \"max_age\""},
        {With(R"("checks": {"processes": {"name": "a.exe"}})"), "/checks/processes: expected an array, found an object"},
        {With(R"("checks": {"board": {"interval": "5 s"}})"), "/checks/board/interval: not a time with its unit"},
        {With(R"("action": "reboot")"), "/action: expected \"reset\" or \"alert\""},
        {R"({"watchdog": {"count": 0, "reload_every": "5s"}, "history": {"path": "h"}})", "/watchdog/count: out of range"},
        {R"({"watchdog": {"count": 30, "reload_every": "5s", "unit": "hours"}, "history": {"path": "h"}})",
         "/watchdog/unit: expected \"seconds\" or \"minutes\""},
        {R"({"watchdog": {"count": 30, "reload_every": "5s", "keep_armed": 1}, "history": {"path": "h"}})",
         "/watchdog/keep_armed: expected true or false"},
        {R"({"watchdog": {"count": 30.5, "reload_every": "5s"}, "history": {"path": "h"}})",
         "/watchdog/count: expected a whole number"},
        {With(R"("alarms": [{"pin": 1, "when": "raining"}])"), "/alarms/0/when: unknown condition \"raining\""},
        {With(R"("alarms": [{"pin": 1, "when": "fail_safe"}, {"pin": 1, "when": "boot_loop"}])"),
         "/alarms/1/pin: output pin 1 is given twice"},
        {With(R"("fail_safe": {"sensors": ["a"], "fans": []})"), "/fail_safe/fans: fail-safe needs at least one smart fan"},
        {With(R"("fail_safe": {"sensors": ["a"], "fans": ["f"], "duty": 101})"), "/fail_safe/duty: out of range 0 to 100"},
        {With(R"("fail_safe": {"sensors": [true], "fans": ["f"]})"), "/fail_safe/sensors/0: expected a name or an id"},
        {With(R"("boot_loop": {"resets": 0})"), "/boot_loop/resets: out of range 1 to 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string why;
        EXPECT_FALSE(ParseConfig(c.text, why));
        // Position 0 means the reason begins with the expected text. What follows it, such as an
        // allowed range, is left open here.
        EXPECT_EQ(0u, why.find(c.expected)) << why;
    }
}

TEST(GuardPlan, RefusesPlansThatCannotKeepAHealthyMachineAlive)
{
    // Builds a configuration from its watchdog and checks sections alone. EXPECT is used because
    // ASSERT returns without a value, which a lambda returning a Config cannot do.
    auto plan = [](const std::string& watchdog, const std::string& checks) {
        std::string why;
        auto c = ParseConfig(R"({"watchdog": )" + watchdog + R"(, "history": {"path": "h"}, "checks": )" + checks + "}", why);
        EXPECT_TRUE(c) << why;
        return *c;
    };
    // The board's maximum is given apart from the configuration, because it belongs to the board
    // and not to the file. An empty list of refusals means the plan is accepted. The limits are
    // strict: reloading every 5s against a count of 5 seconds is refused. Times can also fail
    // together, as a grace of 28s and an interval of 3s make 31 against a count of 30.
    struct Case {
        Config config;
        int32_t maximum;
        std::vector<std::string> refusals;
    } cases[] = {
        {plan(R"({"count": 30, "reload_every": "5s"})", R"({"board": {"grace": "10s"}})"), 255, {}},
        {plan(R"({"count": 2, "unit": "minutes", "reload_every": "1m"})", "{}"), 255, {}},
        {plan(R"({"count": 5, "reload_every": "5s"})", "{}"), 255,
         {"reload_every 5s is not below the watchdog's count of 5 seconds: the board would reset a healthy machine"}},
        // Clamped as the Watchdog page clamps: 300 becomes the maximum 20.
        {plan(R"({"count": 300, "reload_every": "30s"})", "{}"), 20,
         {"reload_every 30s is not below the watchdog's count of 20 seconds (clamped from 300 to the maximum 20): "
          "the board would reset a healthy machine"}},
        {plan(R"({"count": 30, "reload_every": "5s"})", R"({"board": {"grace": "30s"}})"), 255,
         {"the board check's grace of 30s is not below the watchdog's count of 30 seconds: "
          "no reload reaches a board that does not answer"}},
        {plan(R"({"count": 30, "reload_every": "5s"})", R"({"board": {"grace": "28s", "interval": "3s"}})"), 255,
         {"the board check's grace of 28s and interval of 3s together pass the watchdog's count of 30 seconds"}},
        {plan(R"({"count": 3, "reload_every": "2s"})", R"({"ports": [{"port": 80, "timeout": "1s"}]})"), 255,
         {"reload_every 2s and a port check's timeout of 1s together reach the watchdog's count of 3 seconds"}},
        {plan(R"({"count": 30, "reload_every": "5s"})", "{}"), 0, {"the watchdog's count is 0: the board's maximum is 0"}},
    };
    for (const Case& c : cases) {
        // PlanText is also called for the refused plans here, so it has to cope with them, a
        // maximum of 0 included.
        SCOPED_TRACE(PlanText(c.config, c.maximum));
        // The whole list is compared, so an extra refusal fails too. With a maximum of 0, a reload
        // every 5s is not below the count either, yet only the refusal about the 0 is expected.
        EXPECT_EQ(c.refusals, PlanRefusals(c.config, c.maximum));
    }
}

TEST(GuardPlan, TheTextSaysWhatTheGuardDoes)
{
    std::string why;
    const auto c = ParseConfig(With(R"("checks": {"processes": [{"name": "app.exe"}]},
        "alarms": [{"pin": 3, "when": "watchdog_not_armed", "off_delay": "2s"}])"),
                               why);
    ASSERT_TRUE(c) << why;
    // A maximum of 20 is below the configured 30, which makes the text show both the clamped
    // figure and the one from the file.
    const std::string text = PlanText(*c, 20);
    EXPECT_NE(std::string::npos, text.find("watchdog: arm for 20 seconds (30 clamped to the board's maximum 20), reload every 5s"));
    // The process states no times, so the line shows the defaults. The line break in the expected
    // text makes sure nothing follows them.
    EXPECT_NE(std::string::npos, text.find("check process app.exe: every 1s, grace 10s\n"));
    EXPECT_NE(std::string::npos, text.find("output pin 3: watchdog_not_armed, on after 0s, off after 2s\n"));
    // keep_armed is not set in this configuration.
    EXPECT_NE(std::string::npos, text.find("on stop: disarm the watchdog"));
}

TEST(GuardHistory, RecordsAreLinesAndATornLineIsSkipped)
{
    // The reason holds a backslash and quotes, the characters JSON has to escape; left bare they
    // would spoil the line for ParseHistory.
    const Record r{1799012112974, Entry::ReloadStopped, "check heartbeat C:\\a \"b\" failed"};
    const std::string line = FormatRecord(r);
    // The time is written twice, as UTC text for a reader and as the milliseconds it comes from.
    // The line break at the end belongs to the record.
    EXPECT_EQ("{\"time\":\"2027-01-03T21:35:12.974Z\",\"ms\":1799012112974,\"entry\":\"reload_stopped\","
              "\"reason\":\"check heartbeat C:\\\\a \\\"b\\\" failed\"}\n",
              line);
    EXPECT_EQ("1970-01-01T00:00:00.000Z", UtcText(0));
    // The last millisecond of a leap day: one more would be 1 March, so both the calendar and the
    // padding of the fraction are tried.
    EXPECT_EQ("2024-02-29T23:59:59.999Z", UtcText(1709251199999));

    const std::string start = FormatRecord({1000, Entry::Start, ""});
    // A torn last line (no end), a line of another program and a record of
    // an unknown entry are left out; the rest are read whole.
    const std::string text = start + "not a record\n" + "{\"ms\":5,\"entry\":\"party\"}\n" + line +
                             line.substr(0, line.size() / 2);
    const std::vector<Record> records = ParseHistory(text);
    // Two of the five pieces are usable. The check also guards the indexing below.
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(Entry::Start, records[0].entry);
    // The reason comes back with its escapes undone, equal to what was written.
    EXPECT_EQ(r.reason, records[1].reason);
    EXPECT_EQ(r.unixMs, records[1].unixMs);
}

TEST(GuardHistory, ResetsByTheGuardAndTheBootLoop)
{
    auto history = [](const std::string& entries) {
        // One letter a record, a minute apart: S start, A arm, R reload stopped,
        // T clean stop, I incomplete stop, C cleared.
        std::vector<Record> records;
        // The first record lies at one minute, so a record's place in the string, counted from 1,
        // is its time in minutes.
        int64_t t = 0;
        for (const char e : entries) {
            t += 60000;
            // Any letter not named here becomes Cleared, so a mistyped one in a case goes
            // unnoticed.
            const Entry entry = e == 'S' ? Entry::Start : e == 'A' ? Entry::Arm : e == 'R' ? Entry::ReloadStopped
                              : e == 'T' ? Entry::Stop : e == 'I' ? Entry::StopIncomplete : Entry::Cleared;
            records.push_back({t, entry, ""});
        }
        return records;
    };
    // A stopped reload counts as a reset when the next start or the end of the history follows it.
    // A stop of either kind in between cancels it, and a cleared record drops the resets before
    // it. In "SARSARCSAR" the first two are dropped and the last one remains, giving 1.
    struct Case {
        const char* entries;
        size_t resets;
    } cases[] = {
        {"", 0},
        {"SA", 0},          // killed or powered off: not the guard's reset
        {"SAR", 1},         // the history ends in a stopped reload
        {"SARS", 1},        // ... and the next start follows it
        {"SARTSA", 0},      // a clean stop after the stopped reload: no reset
        {"SARISA", 0},      // an incomplete stop also means the guard lived on
        {"SARSARSAR", 3},
        {"SARRSA", 1},      // one reset however many stopped reloads before it
        {"SARSARCSA", 0},   // cleared
        {"SARSARCSAR", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        EXPECT_EQ(c.resets, GuardResets(history(c.entries)).size());
    }
    // The window counts back from now.
    const auto three = history("SARSARSAR");  // resets at 3, 6 and 9 minutes
    // At minute 9 a window of 10 minutes covers the three resets, which is enough for a limit of 3
    // but not for the 4 on the next line.
    EXPECT_TRUE(BootLoopTripped(three, 9 * 60000, 3, 10 * 60000));
    EXPECT_FALSE(BootLoopTripped(three, 9 * 60000, 4, 10 * 60000));
    // Four minutes back from minute 9 is minute 5, so the resets at 6 and 9 count and the one at 3
    // does not.
    EXPECT_EQ(2, RecentResets(three, 9 * 60000, 4 * 60000));
    // The window now begins at minute 3, exactly when the first reset happened. A reset on that
    // edge is already outside, which leaves two.
    EXPECT_FALSE(BootLoopTripped(three, 13 * 60000, 3, 10 * 60000));
}

TEST(GuardHistory, AFullFileKeepsItsLatestWholeLines)
{
    std::string text;
    // Each record carries its number as both time and reason, so the survivors can be told apart.
    for (int i = 0; i < 100; ++i) text += FormatRecord({i, Entry::Start, "n" + std::to_string(i)});
    const std::string kept = KeptTail(text, 4096);
    // A file over its limit is cut to at most half of it, 2048 of 4096 bytes, so the next records
    // fit without another cut.
    EXPECT_LE(kept.size(), 2048u);
    // The cut moves on to the start of a line and so keeps a little less than half; much less
    // would mean history thrown away needlessly.
    EXPECT_GT(kept.size(), 1500u);
    EXPECT_EQ('{', kept.front());
    // What is kept is the unchanged end of the text, with nothing rewritten.
    EXPECT_EQ(text.substr(text.size() - kept.size()), kept);
    const auto records = ParseHistory(kept);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(99, records.back().unixMs);
    // Below its limit the text is returned as it is. Half of this limit is exactly the text's
    // size.
    EXPECT_EQ(text, KeptTail(text, text.size() * 2));
}

TEST(GuardState, ChecksFailPastTheirGraceOnly)
{
    CheckState s;
    // Without a failure on record there is no grace to run out, whatever the time.
    EXPECT_FALSE(s.PastGrace(0, 100));
    s.Fail(1000);
    s.Fail(1050);  // the failure began at 1000
    // 100 ms after the first failure the grace of 100 is used up but not passed; one millisecond
    // later it is. Had the second Fail moved the start to 1050, 1101 would still be within it.
    EXPECT_FALSE(s.PastGrace(1100, 100));
    EXPECT_TRUE(s.PastGrace(1101, 100));
    // A pass forgets when the failure began. If 1000 were kept, the failure at 6000 would count as
    // long past its grace at 6050 instead of 50 ms old.
    s.Pass();
    EXPECT_FALSE(s.PastGrace(5000, 100));
    s.Fail(6000);
    EXPECT_FALSE(s.PastGrace(6050, 100));
}

TEST(GuardState, OutputsFollowTheirConditionsAfterTheirDelays)
{
    // (time, condition) steps and the level after each; on-delay 100, off-delay 300.
    struct Step {
        // The blip at 10 ends at 60, so the on-delay starts over at 100 and the level rises at
        // 200, not at 110. Likewise the gap from 250 ends at 400, and the fall is counted from
        // 500: 500 + 300 = 800.
        int64_t t;
        bool condition;
        bool level;
    } steps[] = {{0, false, false},  {10, true, false},  {60, false, false}, // a blip shorter than the on-delay
                 {100, true, false}, {199, true, false}, {200, true, true},  // on 100 after it began
                 {250, false, true}, {400, true, true},                      // a gap shorter than the off-delay
                 {500, false, true}, {799, false, true}, {800, false, false}};
    // One object goes through the steps in order, as each answer depends on the level and the
    // times left by the steps before.
    DelayedLevel level;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.t);
        EXPECT_EQ(s.level, level.Step(s.condition, s.t, 100, 300));
    }
    // With delays of 0 the level changes in the very step that brings the condition, even the
    // first one.
    DelayedLevel at0;
    EXPECT_TRUE(at0.Step(true, 5, 0, 0));
    EXPECT_FALSE(at0.Step(false, 6, 0, 0));
}

TEST(GuardReport, EveryIdIsInTheGuardsRange)
{
    for (const int id : EventIds()) {
        EXPECT_GE(id, 100);
        EXPECT_LE(id, 199);
    }
    // The first and last entries pin the ends of the list, which the next test also walks.
    EXPECT_EQ(EventId::Started, EventIds().front());
    EXPECT_EQ(EventId::OutputOff, EventIds().back());
    // The second log's name is derived from the first: "-events" goes in front of the extension.
    EXPECT_EQ(L"C:\\q\\guard-history-events.log", EventLogPath(L"C:\\q\\guard-history.log"));
    // The dot in the folder's name is not taken for an extension. A name without one gets .log.
    EXPECT_EQ(L"C:\\q.d\\history-events.log", EventLogPath(L"C:\\q.d\\history"));
}

// The event source's message file, loaded as data as the Event Viewer loads
// it: a text for every id the guard reports, with the guard's words in it.
TEST(GuardReport, TheMessageTableHasATextForEveryId)
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring program(path);
    // qorvctl.exe is looked for in the folder of the test program, so both have to be built into
    // the same place. The + 1 keeps the backslash.
    program = program.substr(0, program.find_last_of(L'\\') + 1) + L"qorvctl.exe";
    // Loaded as data, the program's code is not run and its imports are not resolved; only its
    // resources can be read.
    qorv::unique_hmodule module(
        LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(module) << GetLastError();
    for (const int id : EventIds()) {
        SCOPED_TRACE(id);
        const std::wstring text = qorvctl::EventMessage(module.get(), static_cast<DWORD>(id), {L"check board failed"});
        // rfind with position 0 looks only at the beginning, so each comparison asks whether the
        // text starts with those words.
        const bool ours = text.rfind(L"The Qorv guard", 0) == 0 || text.rfind(L"A check of the Qorv guard", 0) == 0 ||
                          text.rfind(L"An output that the Qorv guard", 0) == 0;
        EXPECT_TRUE(ours) << std::string(text.begin(), text.end());
        // The reason passed in must appear in each message, so a text without a place for it
        // fails.
        EXPECT_NE(std::wstring::npos, text.find(L"check board failed"));
    }
    // One message is compared whole, which fixes where the reason goes and that no line break is
    // left at the end.
    EXPECT_EQ(L"The Qorv guard stopped reloading the watchdog, so the board resets the machine: check board failed.",
              qorvctl::EventMessage(module.get(), EventId::ReloadsStopped, {L"check board failed"}));
}
