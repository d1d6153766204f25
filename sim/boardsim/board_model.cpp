/*
 * Simulates a board's firmware objects, digital I/O and watchdog, and the remote machines around
 * it, all driven by text commands. Commands come from a script, from single calls or from a
 * control file, and Command splits them into words for Run, which changes the state. There is no
 * timer or reader thread here: Check and Read first take in new control lines and carry out the
 * timed commands that are due. Check then decides whether a simulated call is delayed, fails or
 * goes ahead. One recursive lock guards the state, because these methods call each other while
 * holding it.
 */
#include "board_model.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <sstream>

namespace boardsim {

namespace {

// Ignores case. Operation names, fault and delay targets, user names and power methods are
// compared this way; passwords are not.
bool SameText(const std::wstring& a, const std::wstring& b)
{
    return a.size() == b.size() && ::_wcsicmp(a.c_str(), b.c_str()) == 0;
}

// Splits a line into words; double quotes keep blanks inside a word.
std::vector<std::wstring> Words(const std::wstring& line)
{
    std::vector<std::wstring> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::iswspace(line[i])) ++i;
        // A # starts a comment only where a word would begin: a#b stays one word, and so does a
        // quoted "#1".
        if (i >= line.size() || line[i] == L'#') break;
        std::wstring word;
        bool quoted = false;
        // Quotes may open in the middle of a word and are dropped, so name="CPU Temp" becomes
        // name=CPU Temp. A pair of quotes with nothing inside gives an empty word.
        for (; i < line.size() && (quoted || !std::iswspace(line[i])); ++i) {
            if (line[i] == L'"') quoted = !quoted;
            else word += line[i];
        }
        words.push_back(word);
    }
    return words;
}

// The whole text must be a number, so 12ms is refused, and out is written only on success. Base 0
// accepts decimal, 0x hexadecimal and octal with a leading 0. The sign is taken off first, so
// -0x10 gives -16.
bool Number(const std::wstring& text, int64_t& out)
{
    if (text.empty()) return false;
    wchar_t* end = nullptr;
    const bool negative = text[0] == L'-';
    const wchar_t* digits = text.c_str() + (negative ? 1 : 0);
    const unsigned long long magnitude = std::wcstoull(digits, &end, 0);
    if (end == digits || *end != L'\0') return false;
    out = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

// Keeps the low 32 bits, so that a bit pattern can be written in hexadecimal: 0xFFFFFFFF gives -1.
// On failure out keeps its value, which callers use as the default.
bool Int32(const std::wstring& text, int32_t& out)
{
    int64_t value = 0;
    if (!Number(text, value)) return false;
    out = static_cast<int32_t>(static_cast<uint32_t>(value));
    return true;
}

// key=value options after the positional words.
std::map<std::wstring, std::wstring> Options(const std::vector<std::wstring>& words, size_t from)
{
    std::map<std::wstring, std::wstring> options;
    for (size_t i = from; i < words.size(); ++i) {
        const size_t eq = words[i].find(L'=');
        // A word without = becomes a key with an empty value. Of a repeated key the last value
        // stays, and the map hands the options on in key order, not in the order written.
        if (eq == std::wstring::npos) options[words[i]] = L"";
        else options[words[i].substr(0, eq)] = words[i].substr(eq + 1);
    }
    return options;
}

std::vector<int32_t> IntList(const std::wstring& text)
{
    std::vector<int32_t> values;
    std::wstringstream in(text);
    std::wstring item;
    while (std::getline(in, item, L',')) {
        int32_t v = 0;
        // An item that is no number becomes 0 instead of being skipped, so later items keep their
        // positions: 10,x,30 gives 10, 0, 30.
        Int32(item, v);
        values.push_back(v);
    }
    return values;
}

} // namespace

BoardModel::BoardModel() : start_(::GetTickCount64())
{
    wchar_t path[MAX_PATH] = {};
    // An unset variable leaves the path empty, which switches the call log off in Log, or the
    // control file off in RunControlLines.
    if (::GetEnvironmentVariableW(L"BOARDSIM_LOG", path, MAX_PATH) > 0) logFile_ = path;
    if (::GetEnvironmentVariableW(L"BOARDSIM_CONTROL", path, MAX_PATH) > 0) controlFile_ = path;
}

bool BoardModel::Script(const std::wstring& text, std::wstring* error)
{
    std::wstringstream in(text);
    std::wstring line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        std::wstring why;
        if (!Command(line, &why)) {
            if (error) *error = L"line " + std::to_wstring(number) + L": " + why;
            return false;
        }
    }
    return true;
}

bool BoardModel::Command(const std::wstring& line, std::wstring* error)
{
    const std::vector<std::wstring> words = Words(line);
    // Blank lines and pure comment lines count as success.
    if (words.empty()) return true;
    // RunControlLines arrives here with the lock already held by Check or Read, so the mutex has
    // to be recursive.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (words[0] == L"at") {
        int64_t ms = 0;
        if (words.size() < 3 || !Number(words[1], ms)) {
            if (error) *error = L"at <ms> <command>";
            return false;
        }
        // The time counts from the model's construction, not from the moment the command is read:
        // "at 500 ..." read after 2000 ms is due at once. The inner command is not checked here;
        // it is parsed only when it comes due.
        timed_.push_back({start_ + static_cast<ULONGLONG>(ms), std::vector<std::wstring>(words.begin() + 2, words.end())});
        return true;
    }
    return Run(words, error);
}

// Carries out one command. The caller holds the lock and passes at least one word. "at" is handled
// in Command alone, so a timed command cannot contain another one.
bool BoardModel::Run(const std::vector<std::wstring>& w, std::wstring* error)
{
    auto fail = [&](const wchar_t* why) {
        if (error) *error = why;
        return false;
    };
    const std::wstring& verb = w[0];
    if (verb == L"object") {
        FirmwareObject o;
        if (w.size() < 4 || !Int32(w[1], o.kind) || !Int32(w[2], o.id)) return fail(L"object <kind> <id> <name> ...");
        o.name = w[3];
        // Options go into the local object first, so an unknown option leaves the board as it was.
        for (const auto& [key, value] : Options(w, 4)) {
            if (key == L"value") Int32(value, o.value1);
            else if (key == L"value2") Int32(value, o.value2);
            else if (key == L"status") Int32(value, o.status);
            else if (key == L"info") o.info = IntList(value);
            else if (key == L"infostatus") Int32(value, o.infoStatus);
            else if (key == L"setstatus") Int32(value, o.setStatus);
            else return fail(L"unknown object option");
        }
        // The id alone identifies an object. Defining it again replaces the old one completely,
        // even under another kind, and keeps its place in the list.
        if (FirmwareObject* existing = Find(o.id)) *existing = o;
        else objects_.push_back(o);
        return true;
    }
    if (verb == L"value") {
        int32_t id = 0;
        // The size test comes first so that w[1] here and w[2] on the next line exist; a null
        // pointer covers a short line, a bad number and an unknown id alike.
        FirmwareObject* o = w.size() >= 3 && Int32(w[1], id) ? Find(id) : nullptr;
        if (!o || !Int32(w[2], o->value1)) return fail(L"value <known id> <value1> [<value2> [<status>]]");
        if (w.size() > 3) Int32(w[3], o->value2);
        if (w.size() > 4) Int32(w[4], o->status);
        return true;
    }
    if (verb == L"clear" && w.size() == 2 && w[1] == L"objects") {
        objects_.clear();
        return true;
    }
    if (verb == L"dio") {
        if (w.size() == 2 && w[1] == L"none") {
            dioPresent_ = false;
            return true;
        }
        int32_t in = 0, out = 0;
        if (w.size() < 3 || !Int32(w[1], in) || !Int32(w[2], out))
            return fail(L"dio none | dio <inputs> <outputs> [in=bits] [out=bits] [toggle=bits]");
        dioPresent_ = true;
        inCount_ = static_cast<uint32_t>(in);
        outCount_ = static_cast<uint32_t>(out);
        // Toggling stops unless this command asks for it again, whereas input and output levels
        // that are not named carry over from before.
        inToggle_ = 0;
        for (const auto& [key, value] : Options(w, 3)) {
            int32_t bits = 0;
            Int32(value, bits);
            if (key == L"in") inputs_ = static_cast<uint32_t>(bits);
            else if (key == L"out") outputs_ = static_cast<uint32_t>(bits);
            else if (key == L"toggle") inToggle_ = static_cast<uint32_t>(bits);
        }
        return true;
    }
    if (verb == L"wdt") {
        // Sets only the answer that SetWDT gives to operation 2.
        if (w.size() != 2 || !Int32(w[1], wdtProbe_)) return fail(L"wdt <maximum | 0 | -1>");
        return true;
    }
    if (verb == L"firmware" && w.size() == 2) {
        firmware_ = w[1] != L"none";
        return true;
    }
    if (verb == L"remote") {
        if (w.size() < 2) return fail(L"remote <ip> user=<u> password=<p>");
        // The first mention creates the machine. A later one changes just the options it names and
        // keeps the rest, including the counters and the up or down state.
        Machine& m = machines_[w[1]];
        for (const auto& [key, value] : Options(w, 2)) {
            if (key == L"user") m.user = value;
            else if (key == L"password") m.password = value;
            else if (key == L"powerdown") m.downOnPowerOff = value != L"0";
            else if (key == L"returnvalue") Int32(value, m.returnValue);
            else return fail(L"unknown remote option");
        }
        return true;
    }
    if (verb == L"machine" && w.size() == 3) {
        auto it = machines_.find(w[1]);
        if (it == machines_.end()) return fail(L"unknown machine");
        // Any word other than down brings the machine up.
        it->second.up = w[2] != L"down";
        return true;
    }
    if (verb == L"server" && w.size() == 2) {
        serverDown_ = w[1] == L"down";
        return true;
    }
    if (verb == L"fault") {
        if (w.size() == 2 && w[1] == L"clear") {
            faults_.clear();
            return true;
        }
        Fault f;
        int64_t hr = 0;
        if (w.size() < 3 || !Number(w[2], hr)) return fail(L"fault <op>[:<target>] <hresult> [once|always|<times>]");
        const size_t colon = w[1].find(L':');
        // Without a colon the position is npos, and substr then takes the whole word as the
        // operation. The target stays empty, which matches every target.
        f.op = w[1].substr(0, colon);
        if (colon != std::wstring::npos) f.target = w[1].substr(colon + 1);
        // Going through 32 bits turns a code written as 0x80070005 into the negative HRESULT with
        // the same bits.
        f.hr = static_cast<HRESULT>(static_cast<uint32_t>(hr));
        if (w.size() > 3) {
            int64_t times = 0;
            // Check counts down only positive numbers, so -1 never runs out.
            if (w[3] == L"always") f.remaining = -1;
            else if (w[3] == L"once") f.remaining = 1;
            else if (Number(w[3], times) && times > 0) f.remaining = static_cast<int>(times);
            else return fail(L"fault count: once, always or a number");
        }
        faults_.push_back(f);
        return true;
    }
    if (verb == L"delay") {
        if (w.size() == 2 && w[1] == L"clear") {
            delays_.clear();
            return true;
        }
        int64_t ms = 0;
        // The limit bounds how long Check can put a calling thread to sleep for one call.
        if (w.size() != 3 || !Number(w[2], ms) || ms < 0 || ms > 10000)
            return fail(L"delay <op>[:<target>] <ms up to 10000> | delay clear");
        const size_t colon = w[1].find(L':');
        Delay d;
        d.op = w[1].substr(0, colon);
        if (colon != std::wstring::npos) d.target = w[1].substr(colon + 1);
        d.ms = static_cast<DWORD>(ms);
        delays_.push_back(d);
        return true;
    }
    // Zeroes the counters and forgets the recorded calls. Objects, machines, faults, delays and
    // the watchdog's setting stay, and so does the count of delayed calls.
    if (verb == L"reset" && w.size() == 1) {
        beeps_ = 0;
        traffic_ = 0;
        wdtReloads_ = 0;
        calls_.clear();
        for (auto& [ip, m] : machines_) m.shutdowns = m.reboots = 0;
        return true;
    }
    return fail(L"unknown command");
}

// Runs the timed commands whose moment has come. The caller holds the lock.
void BoardModel::ApplyDueActions()
{
    const ULONGLONG now = ::GetTickCount64();
    std::vector<Timed> due;
    // Pending entries move to the front and due ones to the back; an entry whose time equals now
    // is due.
    auto split = std::stable_partition(timed_.begin(), timed_.end(), [&](const Timed& t) { return t.at > now; });
    due.assign(split, timed_.end());
    timed_.erase(split, timed_.end());
    // A late check may find several entries due, and they must take effect in time order: one for
    // 100 ms runs before one for 300 ms, whichever was given first.
    std::sort(due.begin(), due.end(), [](const Timed& a, const Timed& b) { return a.at < b.at; });
    // The null error pointer means that a timed command that fails does so silently.
    for (const Timed& t : due) Run(t.words, nullptr);
}

// Takes in what was added to the control file since the last call; controlRead_ is the byte offset
// up to which it has been consumed. The caller holds the lock.
void BoardModel::RunControlLines()
{
    if (controlFile_.empty()) return;
    HANDLE file = ::CreateFileW(controlFile_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The file may not exist yet; the next call tries again.
    if (file == INVALID_HANDLE_VALUE) return;
    std::string bytes;
    LARGE_INTEGER size = {};
    LARGE_INTEGER from = {};
    from.QuadPart = controlRead_;
    if (::GetFileSizeEx(file, &size) && size.QuadPart > controlRead_ &&
        ::SetFilePointerEx(file, from, nullptr, FILE_BEGIN)) {
        // Takes at most 64 KB in one call; the rest waits for the next one.
        bytes.resize(static_cast<size_t>(std::min<LONGLONG>(size.QuadPart - controlRead_, 65536)));
        DWORD read = 0;
        if (!::ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
        bytes.resize(read);
    }
    ::CloseHandle(file);
    // Only whole lines: the writer may be halfway through the next one.
    const size_t end = bytes.rfind('\n');
    if (end == std::string::npos) return;
    // With controlRead_ at 40, 60 bytes read and the last line end at index 49, the offset moves
    // to 90, and the 10 bytes of the unfinished line are read again next time. It moves before the
    // commands run, so a failing line is not repeated.
    controlRead_ += static_cast<LONGLONG>(end + 1);
    bytes.resize(end + 1);
    // Cutting after a line feed cannot split a UTF-8 character, since that byte does not occur
    // inside a multi-byte sequence.
    const int units = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<size_t>(units), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()), &text[0], units);
    std::wstringstream in(text);
    std::wstring line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == L'\r') line.pop_back();
        std::wstring why;
        // Unlike in Script, a bad line is only reported to the debugger and the following lines
        // still run.
        if (!Command(line, &why)) ::OutputDebugStringW((L"boardsim control: " + why + L"\n").c_str());
    }
}

// The gate for a simulated call: S_OK lets it go ahead, any other result is the failure to report.
// A scripted fault comes before the test whether the machine can be reached.
HRESULT BoardModel::Check(const wchar_t* op, const std::wstring& target, const std::wstring& machine, bool remote)
{
    DWORD wait = 0;
    {
        // The lock is given up before the sleep, so other threads can go on using the model. Since
        // control lines are read after the sleep, a delay found there first affects the next call.
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // The last matching entry wins: a general delay of 500 followed by one of 0 for a single
        // target leaves that target undelayed.
        for (const Delay& d : delays_)
            if (SameText(d.op, op) && (d.target.empty() || SameText(d.target, target))) wait = d.ms;
    }
    if (wait) {
        // Read reports these as "delayed", the total so far, and "waiting", the calls asleep at
        // this moment.
        ++delayed_;
        ++waiting_;
        ::Sleep(wait);
        --waiting_;
    }

    std::lock_guard<std::recursive_mutex> guard(lock_);
    RunControlLines();
    ApplyDueActions();
    // Counts remote calls that fail below as well.
    if (remote) ++traffic_;
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (!SameText(it->op, op) || (!it->target.empty() && !SameText(it->target, target))) continue;
        const HRESULT hr = it->hr;
        // The code was copied beforehand because erase destroys the entry. The return that follows
        // keeps the loop from using the invalid iterator. Only the first matching fault is used
        // up.
        if (it->remaining > 0 && --it->remaining == 0) faults_.erase(it);
        return hr;
    }
    if (remote) {
        // A server that is down, an unknown machine and a machine that is down all give the same
        // code. An empty machine name skips the machine test.
        if (serverDown_) return static_cast<HRESULT>(0x800706BA);
        if (!machine.empty()) {
            auto m = machines_.find(machine);
            if (m == machines_.end() || !m->second.up) return static_cast<HRESULT>(0x800706BA);
        }
    }
    return S_OK;
}

// An empty machine name stands for the local board. Whether a machine is up plays no part here;
// Check decides that.
HRESULT BoardModel::Authenticate(const std::wstring& machine, const wchar_t* user, const wchar_t* password)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const std::wstring u = user ? user : L"";
    const std::wstring p = password ? password : L"";
    if (machine.empty()) {
        // Credentials are refused for local connections.
        return u.empty() && p.empty() ? S_OK : static_cast<HRESULT>(0x80041064);
    }
    auto it = machines_.find(machine);
    if (it == machines_.end()) return static_cast<HRESULT>(0x800706BA);
    const Machine& m = it->second;
    return SameText(u, m.user) && p == m.password ? S_OK : E_ACCESSDENIED;
}

// Keeps only the latest text, which Read returns for "connect".
void BoardModel::RecordConnect(const std::wstring& text)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    lastConnect_ = text;
}

// Keeps the latest text for each target, which Read returns for "blanket <target>".
void BoardModel::RecordBlanket(const std::wstring& target, const std::wstring& text)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    blankets_[target] = text;
}

bool BoardModel::FirmwarePresent()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return firmware_;
}

// Returns null for an unknown id. The pointer leads into objects_, so it is good only while the
// caller holds the lock and no object is added or cleared.
FirmwareObject* BoardModel::Find(int32_t id)
{
    for (auto& o : objects_)
        if (o.id == id) return &o;
    return nullptr;
}

// ids and names run in parallel, in the order the objects were defined. A kind without objects
// gives a count of 0, not an error.
BoardModel::Pack BoardModel::GetObjectID(int32_t kind)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Pack p;
    for (const auto& o : objects_) {
        if (o.kind != kind) continue;
        p.ids.push_back(o.id);
        p.names.push_back(o.name);
    }
    p.count = static_cast<int32_t>(p.ids.size());
    return p;
}

BoardModel::Pack BoardModel::GetObjectIDInfo(int32_t id)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Pack p;
    if (const FirmwareObject* o = Find(id)) {
        p.info = o->info;
        p.status = o->infoStatus;
    } else {
        // An unknown id still gets seven entries, all zero; the status of -1 tells it apart. A
        // known object returns its list at whatever length was scripted.
        p.info.assign(7, 0);
        p.status = -1;
    }
    return p;
}

BoardModel::Pack BoardModel::GetValue(int32_t id)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Pack p;
    if (const FirmwareObject* o = Find(id)) {
        p.value1 = o->value1;
        p.value2 = o->value2;
        p.status = o->status;
    } else {
        p.status = -1;
    }
    return p;
}

int32_t BoardModel::SetValue(int32_t id, int32_t value1, int32_t value2)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    FirmwareObject* o = Find(id);
    if (!o) return -1;
    // The values are stored even when the scripted setStatus reports a failure.
    o->value1 = value1;
    o->value2 = value2;
    return o->setStatus;
}

// Operation 0 stores count and unit and arms the watchdog, or disarms it when the count is 0.
// Operation 1 counts a reload, and 2 returns the scripted probe answer. Nothing counts down here,
// so an armed watchdog does not expire.
int32_t BoardModel::SetWDT(int32_t op, int32_t value1, int32_t value2)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    switch (op) {
    case 0:
        wdtArmed_ = value1 != 0;
        wdtCount_ = value1;
        wdtUnit_ = value2;
        return 0;
    case 1:
        ++wdtReloads_;
        return 0;
    case 2:
        return wdtProbe_;
    default:
        return -1;
    }
}

// Bit 24 of inData makes the call a write of the output levels; without it the call only reads.
// Both kinds return the inputs and outputs.
BoardModel::Pack BoardModel::SetDIO(int32_t inData)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    Pack p;
    if (!dioPresent_) {
        p.status = -1;
        return p;
    }
    const uint32_t data = static_cast<uint32_t>(inData);
    // Levels stop below bit 24, the write flag. With 4 outputs the mask is 0xF, so 0x0100000A sets
    // the outputs to 0xA.
    const uint32_t outMask = outCount_ >= 24 ? 0xFFFFFFu : (1u << outCount_) - 1;
    if (data & (1u << 24)) outputs_ = data & outMask;
    // The pin count sits above bit 24 and the levels below it: 8 inputs, all high, give
    // 0x100000FF.
    p.value1 = static_cast<int32_t>((inputs_ & 0x1FFFFFFu) | (inCount_ << 25));
    p.value2 = static_cast<int32_t>((outputs_ & 0x1FFFFFFu) | (outCount_ << 25));
    // A pin that changes on every reading: the next one sees the other level.
    if (!(data & (1u << 24))) inputs_ ^= inToggle_;
    return p;
}

void BoardModel::Beep()
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    ++beeps_;
}

// Returns false, with returnValue untouched, for an unknown machine or method.
bool BoardModel::PowerMethod(const std::wstring& machine, const std::wstring& method, int32_t& returnValue)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto it = machines_.find(machine);
    if (it == machines_.end()) return false;
    Machine& m = it->second;
    if (SameText(method, L"Shutdown")) ++m.shutdowns;
    else if (SameText(method, L"Reboot")) ++m.reboots;
    else return false;
    // Applies to a reboot as well. From then on Check refuses calls to the machine until a
    // "machine" command brings it up.
    if (m.downOnPowerOff) m.up = false;
    returnValue = m.returnValue;
    return true;
}

// An empty function switches the observer off.
void BoardModel::SetCallObserver(std::function<void(const std::wstring& call)> observer)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    observer_ = std::move(observer);
}

void BoardModel::Log(const std::wstring& call)
{
    // Runs before the call is recorded, so an observer that reads "calls" does not find this one
    // yet.
    if (observer_) observer_(call);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    calls_.push_back(call);
    if (logFile_.empty()) return;
    // The log file lets a test in another process see what the console sent.
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, call.c_str(), -1, nullptr, 0, nullptr, nullptr);
    // The length of -1 makes the count include the terminating zero, which the text must not
    // contain: a 4-letter call gives 5 bytes and a text of 4.
    std::string text(static_cast<size_t>(bytes > 0 ? bytes - 1 : 0), '\0');
    if (bytes > 1) ::WideCharToMultiByte(CP_UTF8, 0, call.c_str(), -1, &text[0], bytes, nullptr, nullptr);
    text += "\r\n";
    // Append access puts each write at the current end of the file. Opening and closing it for
    // every call lets a reader follow along.
    HANDLE file = ::CreateFileW(logFile_.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    ::CloseHandle(file);
}

// Answers a query about the state as text. An unknown key, id or machine gives an empty text.
std::wstring BoardModel::Read(const std::wstring& key)
{
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Pending commands come first, so the answer already reflects a control line written just
    // before the query.
    RunControlLines();
    ApplyDueActions();
    const std::vector<std::wstring> w = Words(key);
    if (w.empty()) return L"";
    const std::wstring& what = w[0];
    if (what == L"beeps") return std::to_wstring(beeps_);
    if (what == L"traffic") return std::to_wstring(traffic_);
    if (what == L"live") return std::to_wstring(LiveObjects());
    if (what == L"waiting") return std::to_wstring(waiting_.load());
    if (what == L"delayed") return std::to_wstring(delayed_.load());
    if (what == L"connect") return lastConnect_;
    if (what == L"calls" || what == L"drain") {
        std::wstring all;
        for (const auto& c : calls_) all += c + L"\n";
        // "drain" also forgets them, so that a long run's record stays small.
        if (what == L"drain") calls_.clear();
        return all;
    }
    if (what == L"wdt") {
        return std::wstring(wdtArmed_ ? L"armed" : L"disarmed") + L" count=" + std::to_wstring(wdtCount_) +
               L" unit=" + std::to_wstring(wdtUnit_) + L" reloads=" + std::to_wstring(wdtReloads_);
    }
    if (what == L"dio") {
        return L"in=" + std::to_wstring(inputs_) + L" out=" + std::to_wstring(outputs_);
    }
    if (what == L"value" && w.size() == 2) {
        int32_t id = 0;
        // The id is compared as a number, so 0x21 and 33 name the same object.
        const FirmwareObject* o = Int32(w[1], id) ? Find(id) : nullptr;
        if (!o) return L"";
        return std::to_wstring(o->value1) + L" " + std::to_wstring(o->value2) + L" " + std::to_wstring(o->status);
    }
    if (what == L"machine" && w.size() == 2) {
        auto it = machines_.find(w[1]);
        if (it == machines_.end()) return L"";
        return L"shutdowns=" + std::to_wstring(it->second.shutdowns) + L" reboots=" +
               std::to_wstring(it->second.reboots) + (it->second.up ? L" up" : L" down");
    }
    if (what == L"blanket" && w.size() == 2) {
        auto it = blankets_.find(w[1]);
        return it == blankets_.end() ? L"" : it->second;
    }
    return L"";
}

} // namespace boardsim
