/*
 * Turns the guard's JSON text into a checked Config, then judges and describes that Config against
 * a board's watchdog maximum. ParseConfig parses the text and hands the document to Read, which
 * walks it through nested Fields objects; the first fault is thrown with its place and comes back
 * to the caller as `why`. PlanRefusals and PlanText work on the finished Config, and both take the
 * count from ArmedCount, so the figures refused and the figures printed agree. Read computes the
 * tick last, from times it has already stored, and PlanRefusals counts that tick into its sums.
 */
#include "guardconfig.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>
#include <sstream>
#include <stdexcept>

#include "rules/wdt.h"

namespace qorvctl::guard {

namespace {

using json = nlohmann::json;

// What the parser's events tell of a text that is not JSON: the byte where
// it stopped.
struct FaultPosition {
    // Stays 0 unless parse_error is called. The value callbacks below answer true so that the
    // parser runs on to the byte where it fails.
    size_t position = 0;
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(json::number_integer_t) { return true; }
    bool number_unsigned(json::number_unsigned_t) { return true; }
    bool number_float(json::number_float_t, const json::string_t&) { return true; }
    bool string(json::string_t&) { return true; }
    bool binary(json::binary_t&) { return true; }
    bool start_object(size_t) { return true; }
    bool key(json::string_t&) { return true; }
    bool end_object() { return true; }
    bool start_array(size_t) { return true; }
    bool end_array() { return true; }
    // The position counts bytes from 1, which the line and column walk in ParseConfig relies on.
    // Answering false ends the parse.
    bool parse_error(size_t at, const std::string&, const json::exception&)
    {
        position = at;
        return false;
    }
};

// A fault at a place in the file.
struct Fault : std::runtime_error {
    // Place and message are joined here, so what() is already the whole text ParseConfig answers,
    // such as "/checks/ports/0/port: out of range 1 to 65535: 70000".
    Fault(const std::string& place, const std::string& what) : std::runtime_error(place + ": " + what) {}
};

// Number kinds share the default, so 1.5 given for a count reads "expected a whole number, found a
// number".
std::string TypeName(const json& j)
{
    switch (j.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return "a boolean";
    case json::value_t::string: return "a string";
    case json::value_t::array: return "an array";
    case json::value_t::object: return "an object";
    default: return "a number";
    }
}

// One JSON object of the file: its members are taken one by one, and any
// member nobody took is refused as unknown.
class Fields {
public:
    // Shape and keys are checked before any value is read. A misspelt optional key is thus refused
    // instead of silently leaving its default in force. A key added to the format must be put into
    // `known` as well as read.
    Fields(const json& j, std::string place, std::set<std::string> known) : j_(j), place_(std::move(place))
    {
        if (!j.is_object()) throw Fault(Place(), "expected an object, found " + TypeName(j));
        for (const auto& item : j.items())
            if (!known.count(item.key()))
                throw Fault(place_ + "/" + item.key(), "unknown key");
    }

    // The document itself has an empty place, so At gives "/watchdog" and not "//watchdog"; only a
    // message about the whole document needs the bare "/".
    std::string Place() const { return place_.empty() ? "/" : place_; }
    std::string At(const std::string& key) const { return place_ + "/" + key; }
    bool Has(const std::string& key) const { return j_.contains(key); }
    // Call it after Has. For a missing key at() throws a json exception, which ParseConfig can
    // report only under "/", without the object's place.
    const json& Get(const std::string& key) const { return j_.at(key); }

    const json& Required(const std::string& key) const
    {
        if (!Has(key)) throw Fault(Place(), "missing key \"" + key + "\"");
        return Get(key);
    }

    // The fallback is returned unchecked, here and in the other typed readers, so it may lie
    // outside what the file may say. A member that is present but empty is refused even when it is
    // optional.
    std::string String(const std::string& key, const std::string& fallback, bool required = false) const
    {
        if (!Has(key)) {
            // Called only for its throw: the key is known to be missing at this point.
            if (required) Required(key);
            return fallback;
        }
        const json& v = Get(key);
        if (!v.is_string()) throw Fault(At(key), "expected a string, found " + TypeName(v));
        if (v.get<std::string>().empty()) throw Fault(At(key), "empty");
        return v.get<std::string>();
    }

    // Both bounds are inclusive. `high` must be non-negative and below the largest int64_t,
    // because it is cast to unsigned and `high + 1` stands for "too large".
    int64_t Integer(const std::string& key, int64_t fallback, int64_t low, int64_t high, bool required = false) const
    {
        if (!Has(key)) {
            if (required) Required(key);
            return fallback;
        }
        const json& v = Get(key);
        // The test is on how the number is written: 5.0 is a floating number to the parser and is
        // refused, like 5.5.
        if (!v.is_number_integer()) throw Fault(At(key), "expected a whole number, found " + TypeName(v));
        // An unsigned value past the int64_t range would turn negative in the conversion:
        // 18446744073709551615 would become -1. Anything above `high` is mapped to `high + 1`
        // instead, and the message still shows the number as written.
        const int64_t n = v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(high)
                              ? high + 1
                              : v.get<int64_t>();
        if (n < low || n > high)
            throw Fault(At(key), "out of range " + std::to_string(low) + " to " + std::to_string(high) + ": " + v.dump());
        return n;
    }

    bool Boolean(const std::string& key, bool fallback) const
    {
        if (!Has(key)) return fallback;
        const json& v = Get(key);
        if (!v.is_boolean()) throw Fault(At(key), "expected true or false, found " + TypeName(v));
        return v.get<bool>();
    }

    // The default `low` of 1 ms refuses "0s"; callers for which zero is a valid time pass Ms(0).
    Ms Duration(const std::string& key, Ms fallback, Ms low = Ms(1), bool required = false) const
    {
        if (!Has(key)) {
            if (required) Required(key);
            return fallback;
        }
        const json& v = Get(key);
        if (!v.is_string())
            throw Fault(At(key), "expected a time with its unit (\"500ms\", \"5s\", \"2m\", \"1h\"), found " + TypeName(v));
        const std::optional<Ms> time = ParseDuration(v.get<std::string>());
        if (!time) throw Fault(At(key), "not a time with its unit (\"500ms\", \"5s\", \"2m\", \"1h\"): " + v.dump());
        if (*time < low) throw Fault(At(key), "shorter than " + DurationText(low) + ": " + v.dump());
        return *time;
    }

    // The members of an array member, each with its place.
    template <typename F>
    void Each(const std::string& key, F&& f) const
    {
        // A missing array and an empty one look the same to the caller: `f` is not called. A
        // caller that needs a member must check afterwards, as the fail-safe lists do.
        if (!Has(key)) return;
        const json& v = Get(key);
        if (!v.is_array()) throw Fault(At(key), "expected an array, found " + TypeName(v));
        for (size_t i = 0; i < v.size(); ++i) f(v[i], At(key) + "/" + std::to_string(i));
    }

private:
    // A reference, not a copy: the document must outlive the Fields object. Read's `doc` does,
    // since every nested object refers into it.
    const json& j_;
    std::string place_;
};

// A sensor or fan named by name or id: a non-empty string, or a number taken
// as the id.
std::string ObjectRef(const json& v, const std::string& place)
{
    if (v.is_string() && !v.get<std::string>().empty()) return v.get<std::string>();
    // Only non-negative whole numbers pass: 16 becomes "16", while -1 and 1.5 fall through to the
    // fault, as does an empty string.
    if (v.is_number_unsigned()) return std::to_string(v.get<uint64_t>());
    throw Fault(place, "expected a name or an id, found " + TypeName(v));
}

// Reads the members named in kTimingKeys. The two must change together: a key read here but absent
// there would be refused as unknown before this runs.
Timing TimingOf(const Fields& f)
{
    Timing t;
    t.interval = f.Duration("interval", Ms(1000), Ms(10));
    t.grace = f.Duration("grace", Ms(10000), Ms(0));
    return t;
}

const std::set<std::string> kTimingKeys = {"interval", "grace"};

// `keys` is taken by value, so the additions go into a copy and the shared kTimingKeys stays as it
// is.
std::set<std::string> With(std::set<std::string> keys, std::initializer_list<const char*> more)
{
    for (const char* k : more) keys.insert(k);
    return keys;
}

// The spellings stand in three places that must agree: this table, the list in the message below,
// and ConditionName, which PlanText prints from.
Condition ConditionOf(const std::string& text, const std::string& place)
{
    static const std::pair<const char*, Condition> names[] = {
        {"sensor_out_of_limits", Condition::SensorOutOfLimits}, {"board_lost", Condition::BoardLost},
        {"fail_safe", Condition::FailSafe}, {"watchdog_not_armed", Condition::WatchdogNotArmed},
        {"boot_loop", Condition::BootLoop}, {"check_failed", Condition::CheckFailed}};
    for (const auto& [name, condition] : names)
        if (text == name) return condition;
    throw Fault(place, "unknown condition \"" + text +
                           "\" (sensor_out_of_limits, board_lost, fail_safe, watchdog_not_armed, boot_loop, check_failed)");
}

// Throws at the first fault, so the order of reading decides which of several faults the operator
// sees: a bad watchdog member hides a bad history path.
Config Read(const json& doc)
{
    Config c;
    const Fields top(doc, "", {"watchdog", "action", "checks", "history", "boot_loop", "fail_safe", "alarms"});

    const Fields w(top.Required("watchdog"), "/watchdog", {"count", "unit", "reload_every", "keep_armed"});
    // The upper bound is the largest int32_t, the type in which ArmedCount answers. The fallback 0
    // is never used, because the key is required.
    c.count = w.Integer("count", 0, 1, std::numeric_limits<int32_t>::max(), true);
    const std::string unit = w.String("unit", "seconds");
    if (unit != "seconds" && unit != "minutes") throw Fault(w.At("unit"), "expected \"seconds\" or \"minutes\": \"" + unit + "\"");
    c.minutes = unit == "minutes";
    c.reloadEvery = w.Duration("reload_every", Ms(0), Ms(10), true);
    c.keepArmed = w.Boolean("keep_armed", false);

    const std::string action = top.String("action", "reset");
    if (action != "reset" && action != "alert") throw Fault(top.At("action"), "expected \"reset\" or \"alert\": \"" + action + "\"");
    c.action = action == "reset" ? Action::Reset : Action::Alert;

    // Checks are stored by kind in the order read here, whatever their order in the file, and
    // PlanText lists them in that order. Without this member the list stays empty, which is a
    // valid plan.
    if (top.Has("checks")) {
        const Fields checks(top.Get("checks"), "/checks", {"board", "sensors", "processes", "heartbeats", "ports"});
        if (checks.Has("board")) {
            const Fields b(checks.Get("board"), "/checks/board", kTimingKeys);
            Check check;
            check.kind = CheckKind::Board;
            check.timing = TimingOf(b);
            c.checks.push_back(check);
        }
        checks.Each("sensors", [&](const json& j, const std::string& place) {
            const Fields f(j, place, With(kTimingKeys, {"sensor", "max_age"}));
            Check check;
            check.kind = CheckKind::Sensor;
            // Required reports a missing key at the object, and ObjectRef reports a wrong value at
            // the member itself.
            check.sensor = ObjectRef(f.Required("sensor"), f.At("sensor"));
            check.maxAge = f.Duration("max_age", Ms(5000));
            check.timing = TimingOf(f);
            c.checks.push_back(check);
        });
        checks.Each("processes", [&](const json& j, const std::string& place) {
            const Fields f(j, place, With(kTimingKeys, {"name"}));
            Check check;
            check.kind = CheckKind::Process;
            check.process = f.String("name", "", true);
            check.timing = TimingOf(f);
            c.checks.push_back(check);
        });
        checks.Each("heartbeats", [&](const json& j, const std::string& place) {
            const Fields f(j, place, With(kTimingKeys, {"path", "max_age"}));
            Check check;
            check.kind = CheckKind::Heartbeat;
            check.path = f.String("path", "", true);
            // Unlike a sensor's max_age, this one has no default and must be given.
            check.maxAge = f.Duration("max_age", Ms(0), Ms(1), true);
            check.timing = TimingOf(f);
            c.checks.push_back(check);
        });
        checks.Each("ports", [&](const json& j, const std::string& place) {
            const Fields f(j, place, With(kTimingKeys, {"port", "timeout"}));
            Check check;
            check.kind = CheckKind::Port;
            check.port = static_cast<int>(f.Integer("port", 0, 1, 65535, true));
            check.timeout = f.Duration("timeout", Ms(500), Ms(1));
            check.timing = TimingOf(f);
            c.checks.push_back(check);
        });
    }

    const Fields h(top.Required("history"), "/history", {"path", "max_bytes"});
    c.historyPath = h.String("path", "", true);
    // From 4 KiB to 1 GiB, and 1 MiB when not given. The lower bound is above zero, so the cast to
    // unsigned keeps the value.
    c.historyMaxBytes = static_cast<uint64_t>(h.Integer("max_bytes", 1 << 20, 4096, int64_t(1) << 30));

    if (top.Has("boot_loop")) {
        const Fields b(top.Get("boot_loop"), "/boot_loop", {"resets", "window"});
        // These fallbacks repeat the initial values in Config, which hold when the whole object is
        // missing. Change both together, or an empty "boot_loop" object would mean something else
        // than none.
        c.bootLoopResets = static_cast<int>(b.Integer("resets", 3, 1, 1000));
        c.bootLoopWindow = b.Duration("window", Ms(std::chrono::minutes(30)), Ms(1000));
    }

    if (top.Has("fail_safe")) {
        const Fields f(top.Get("fail_safe"), "/fail_safe", {"sensors", "fans", "duty", "stale", "critical", "healthy"});
        FailSafe s;
        f.Each("sensors", [&](const json& j, const std::string& place) { s.sensors.push_back(ObjectRef(j, place)); });
        f.Each("fans", [&](const json& j, const std::string& place) { s.fans.push_back(ObjectRef(j, place)); });
        // Reached for a missing list as well as an empty one, since Each passes over both.
        if (s.sensors.empty()) throw Fault(f.At("sensors"), "fail-safe needs at least one sensor");
        if (s.fans.empty()) throw Fault(f.At("fans"), "fail-safe needs at least one smart fan");
        s.duty = static_cast<int>(f.Integer("duty", 100, 0, 100));
        s.stale = f.Duration("stale", Ms(10000));
        // Read only when present, so that no limit stays distinct from a limit of 0 degrees.
        if (f.Has("critical")) s.critical = static_cast<int>(f.Integer("critical", 0, -56, 127));
        s.healthy = f.Duration("healthy", Ms(60000), Ms(0));
        c.failSafe = s;
    }

    std::set<int> pins;
    top.Each("alarms", [&](const json& j, const std::string& place) {
        const Fields f(j, place, {"pin", "when", "on_delay", "off_delay"});
        Alarm a;
        a.pin = static_cast<int>(f.Integer("pin", 0, 1, 24, true));
        a.when = ConditionOf(f.String("when", "", true), f.At("when"));
        a.onDelay = f.Duration("on_delay", Ms(0), Ms(0));
        a.offDelay = f.Duration("off_delay", Ms(0), Ms(0));
        // A second alarm on the same pin is refused, so each pin follows one condition. The place
        // names the later entry: "/alarms/1/pin" when the first two share a pin.
        if (!pins.insert(a.pin).second) throw Fault(f.At("pin"), "output pin " + std::to_string(a.pin) + " is given twice");
        c.alarms.push_back(a);
    });

    // The loop's step: fine enough for the shortest time the plan names.
    Ms shortest = c.reloadEvery;
    // With a reload of 5s and a check interval of 1s the shortest is 1000 ms and the tick 100 ms.
    // Alarm delays, maximum ages and port timeouts do not enter into it.
    for (const Check& check : c.checks) shortest = std::min(shortest, check.timing.interval);
    if (c.failSafe) shortest = std::min({shortest, c.failSafe->stale, std::max(c.failSafe->healthy, Ms(10))});
    // Must come after the checks and the fail-safe are stored. A shortest time below 100 ms still
    // gives a 10 ms tick, and one above 10 s gives 1 s.
    c.tick = std::clamp(shortest / 10, Ms(10), Ms(1000));
    return c;
}

// Despite the name the unit varies: 500 ms gives "500ms" and two minutes give "2m".
std::string Seconds(Ms time) { return DurationText(time); }

} // namespace

// The unit must follow the digits at once and end the text: "5 s", "1.5s", "-5s" and a bare "5"
// give nothing. "0s" is valid here; Fields::Duration applies the lower limit.
std::optional<Ms> ParseDuration(const std::string& text)
{
    size_t digits = 0;
    while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
    // Nine digits at most keep stoll from throwing and the products below within int64_t:
    // 999999999h is about 3.6e15 ms.
    if (digits == 0 || digits > 9) return std::nullopt;
    const int64_t n = std::stoll(text.substr(0, digits));
    const std::string unit = text.substr(digits);
    if (unit == "ms") return Ms(n);
    if (unit == "s") return Ms(n * 1000);
    if (unit == "m") return Ms(n * 60000);
    if (unit == "h") return Ms(n * 3600000);
    return std::nullopt;
}

// Picks the largest unit that divides the time without a remainder: 7200000 gives "2h", 90000
// gives "90s" and 1500 gives "1500ms".
std::string DurationText(Ms time)
{
    const int64_t ms = time.count();
    // Zero is divisible by every unit; the test for it here and below makes it "0s" and not "0h".
    if (ms != 0 && ms % 3600000 == 0) return std::to_string(ms / 3600000) + "h";
    if (ms != 0 && ms % 60000 == 0) return std::to_string(ms / 60000) + "m";
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + "s";
    return std::to_string(ms) + "ms";
}

// Gives the bare kind; Check::Name adds which one is meant. The empty string answers a value
// outside the enum.
const char* CheckKindName(CheckKind kind) noexcept
{
    switch (kind) {
    case CheckKind::Board: return "board";
    case CheckKind::Sensor: return "sensor";
    case CheckKind::Process: return "process";
    case CheckKind::Heartbeat: return "heartbeat";
    case CheckKind::Port: return "port";
    }
    return "";
}

// Uses only the field that belongs to the kind, so `kind` must be set along with it; a Sensor
// check without its sensor would read "sensor ".
std::string Check::Name() const
{
    switch (kind) {
    case CheckKind::Board: return "board";
    case CheckKind::Sensor: return "sensor " + sensor;
    case CheckKind::Process: return "process " + process;
    case CheckKind::Heartbeat: return "heartbeat " + path;
    case CheckKind::Port: return "port " + std::to_string(port);
    }
    return "";
}

const char* ConditionName(Condition condition) noexcept
{
    switch (condition) {
    case Condition::SensorOutOfLimits: return "sensor_out_of_limits";
    case Condition::BoardLost: return "board_lost";
    case Condition::FailSafe: return "fail_safe";
    case Condition::WatchdogNotArmed: return "watchdog_not_armed";
    case Condition::BootLoop: return "boot_loop";
    case Condition::CheckFailed: return "check_failed";
    }
    return "";
}

// `why` is emptied first, so after a success it holds nothing from an earlier call.
std::optional<Config> ParseConfig(const std::string& text, std::string& why)
{
    why.clear();
    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        // The byte where parsing stopped, as a line and column. A number too
        // large for a double is thrown without it; the parser's events give it.
        FaultPosition fault;
        // Parses the same text a second time, only to learn the position. The result is ignored,
        // since the text is known to be faulty.
        json::sax_parse(text, &fault);
        const size_t at = std::min<size_t>(fault.position, text.size());
        size_t line = 1, column = 1;
        for (size_t i = 0; i + 1 < at; ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        why = "line " + std::to_string(line) + ", column " + std::to_string(column) + ": not JSON" +
              (dynamic_cast<const json::out_of_range*>(&e) ? " (a number out of range)" : "");
        return std::nullopt;
    }
    // Faults thrown inside the Each callbacks arrive here too. The half-filled Config is dropped
    // with them, so the caller gets a complete one or none.
    try {
        return Read(doc);
    } catch (const Fault& f) {
        why = f.what();
    } catch (const json::exception& e) {
        why = std::string("/: ") + e.what();
    }
    return std::nullopt;
}

int32_t ArmedCount(const Config& config, int32_t maximum) noexcept { return wdt::ArmCount(config.count, maximum); }

// Widened before the product: 2147483647 minutes are about 1.29e14 ms, far past int32_t.
Ms CountTime(int32_t count, bool minutes) noexcept { return Ms(int64_t(count) * (minutes ? 60000 : 1000)); }

// Gathers every reason and does not stop at the first, unlike ParseConfig. The exception is a
// count of zero or less, which leaves nothing to compare with.
std::vector<std::string> PlanRefusals(const Config& c, int32_t maximum)
{
    std::vector<std::string> refusals;
    const int32_t count = ArmedCount(c, maximum);
    const Ms expiry = CountTime(count, c.minutes);
    // Names the clamping when it took place, since a refusal may come from the board's maximum and
    // not from the count in the file.
    const std::string countText = std::to_string(count) + (c.minutes ? " minutes" : " seconds") +
                                  (count != c.count ? " (clamped from " + std::to_string(c.count) + " to the maximum " +
                                                          std::to_string(maximum) + ")"
                                                    : "");
    if (count <= 0) {
        refusals.push_back("the watchdog's count is 0: the board's maximum is " + std::to_string(maximum));
        return refusals;
    }
    if (c.reloadEvery >= expiry)
        refusals.push_back("reload_every " + Seconds(c.reloadEvery) + " is not below the watchdog's count of " + countText +
                           ": the board would reset a healthy machine");
    // The loop runs one thing at a time: the longest a connection check may
    // take delays the next reload by as much.
    Ms longestCall{0};
    for (const Check& check : c.checks)
        if (check.kind == CheckKind::Port) longestCall = std::max(longestCall, check.timeout);
    // The tick is added because the loop acts only once per step. With a count of 10 seconds, a
    // reload of 5s and a tick of 100 ms, a timeout of 4900ms reaches 10000 ms and is refused,
    // while 4800ms passes.
    if (longestCall > Ms(0) && c.reloadEvery + longestCall + c.tick >= expiry)
        refusals.push_back("reload_every " + Seconds(c.reloadEvery) + " and a port check's timeout of " +
                           Seconds(longestCall) + " together reach the watchdog's count of " + countText);
    // With a count of 10 seconds and an interval of 1s, a grace of 10s gets the first refusal,
    // 9500ms the second, and 9s passes, as 10 s does not exceed the count. A board check gets at
    // most one of the two.
    for (const Check& check : c.checks) {
        if (check.kind != CheckKind::Board) continue;
        // No reload reaches a board that does not answer: the hardware
        // resets before a longer grace ends.
        if (check.timing.grace >= expiry)
            refusals.push_back("the board check's grace of " + Seconds(check.timing.grace) +
                               " is not below the watchdog's count of " + countText +
                               ": no reload reaches a board that does not answer");
        else if (check.timing.grace + check.timing.interval > expiry)
            refusals.push_back("the board check's grace of " + Seconds(check.timing.grace) + " and interval of " +
                               Seconds(check.timing.interval) + " together pass the watchdog's count of " + countText);
    }
    // Read already refuses this for a file; the test here covers a Config filled in another way.
    if (c.failSafe && c.failSafe->fans.empty()) refusals.push_back("fail-safe lists no fans");
    return refusals;
}

// Describes the plan without judging it: a plan that PlanRefusals turns down is printed all the
// same.
std::string PlanText(const Config& c, int32_t maximum)
{
    std::ostringstream out;
    const int32_t count = ArmedCount(c, maximum);
    out << "watchdog: arm for " << count << (c.minutes ? " minutes" : " seconds");
    if (count != c.count) out << " (" << c.count << " clamped to the board's maximum " << maximum << ")";
    out << ", reload every " << Seconds(c.reloadEvery) << " while every check passes\n";
    out << "on a check failed past its grace: "
        << (c.action == Action::Reset ? "write the reason to the history, report it, stop reloading (the board resets the machine)"
                                      : "report it and raise the check_failed outputs; no reset")
        << "\n";
    out << "on stop: " << (c.keepArmed ? "leave the watchdog armed" : "disarm the watchdog")
        << ", restore the fans, release the outputs\n";
    for (const Check& check : c.checks) {
        out << "check " << check.Name() << ": every " << Seconds(check.timing.interval) << ", grace "
            << Seconds(check.timing.grace);
        if (check.kind == CheckKind::Sensor || check.kind == CheckKind::Heartbeat) out << ", max age " << Seconds(check.maxAge);
        if (check.kind == CheckKind::Port) out << ", 127.0.0.1, timeout " << Seconds(check.timeout);
        out << "\n";
    }
    // Said outright, because without checks the reload depends on nothing but the guard running.
    if (c.checks.empty()) out << "no checks: reload while the guard runs\n";
    out << "history: " << c.historyPath << " (at most " << c.historyMaxBytes << " bytes)\n";
    out << "boot-loop guard: no arm after " << c.bootLoopResets << " resets by the guard within "
        << Seconds(c.bootLoopWindow) << "\n";
    if (c.failSafe) {
        const FailSafe& s = *c.failSafe;
        out << "fail-safe: fans";
        for (const std::string& f : s.fans) out << " " << f;
        out << " to Manual at " << s.duty << "% when a sensor of";
        for (const std::string& n : s.sensors) out << " " << n;
        out << " is unreadable or stale for " << Seconds(s.stale);
        // Tests whether a limit was given, not its value, so a limit of 0 C is printed too.
        if (s.critical) out << " or above " << *s.critical << " C";
        out << "; restored after " << Seconds(s.healthy) << " healthy\n";
    }
    for (const Alarm& a : c.alarms)
        out << "output pin " << a.pin << ": " << ConditionName(a.when) << ", on after " << Seconds(a.onDelay)
            << ", off after " << Seconds(a.offDelay) << "\n";
    return out.str();
}

} // namespace qorvctl::guard
