// qorvctl.exe as an operator or a script runs it: a child process against
// the simulated board of a script of the test's own (BOARDSIM_SCRIPT), whose
// log (BOARDSIM_LOG) shows every firmware and power call the board received.
// The test program runs in the prefix where boardsim.dll answers for WMI.

#include <gtest/gtest.h>

#include <windows.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Must stay equal to the password of the remote line in kDefaultBoard. Call searches everything
// the program prints for this text, so it must not be a word that a correct output could contain.
constexpr const char* kPassword = "board-demo";

// Widens byte by byte, which is right for ASCII only. The arguments and environment values of
// these tests keep to that.
std::wstring Wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

// The result has no trailing separator, so callers add their own. A path without any separator
// comes back whole, because substr then gets npos as its length.
std::wstring Folder(const std::wstring& path) { return path.substr(0, path.find_last_of(L"\\/")); }

// Call looks for qorvctl.exe here, so the two programs must be in the same folder.
std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return Folder(path);
}

// Returns void because ASSERT_NE needs it. A failed assertion leaves only this function, so the
// caller goes on, with the failure recorded.
void WriteWhole(const std::wstring& path, const std::string& text)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file) << GetLastError();
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// A file that cannot be opened reads as empty, so a log that was never written counts as no calls.
// The share flags let the log be read even if another handle still has it open for writing.
std::string ReadWhole(const std::wstring& path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0) text.append(buffer, read);
    CloseHandle(file);
    return text;
}

// Drops the CR of a CRLF line end, so the expected texts hold plain lines. Empty lines inside the
// text are kept, but a final line end adds none: "a\r\nb\r\n" gives two lines.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The calls that change the board: reads (listing, limits, values, reading
// the pins, the watchdog's maximum) are left out.
bool Changes(const std::string& call)
{
    // regex_match must cover the whole call, which separates a read of the pins from a write:
    // "SetDIO InData=0" is left out, while "SetDIO InData=17825792" counts as a change although it
    // switches every output off.
    static const std::regex read(
        "GetObjectID .*|GetObjectIDInfo .*|GetValue .*|SetDIO InData=0|SetWDT Pack\\.ID=2 .*");
    return !std::regex_match(call, read);
}

// Status 0 is also what remains when the child could not be started. Call records a test failure
// of its own in that case, so the test cannot pass on it.
struct Outcome {
    DWORD status = 0;
    std::string out;
    std::string err;
};

std::string Describe(const Outcome& run)
{
    return "status " + std::to_string(run.status) + "\nstdout:\n" + run.out + "stderr:\n" + run.err;
}

// Reads a pipe to its end on a thread of its own, so that a child filling
// one pipe never waits for the test reading the other.
class PipeReader {
public:
    // Takes ownership of the pipe handle. The loop ends when ReadFile fails, which happens once
    // every write end of the pipe is closed, so the test must close its own copy of the write end.
    explicit PipeReader(HANDLE pipe) : pipe_(pipe), thread_([this] {
        char buffer[4096];
        DWORD read = 0;
        while (ReadFile(pipe_, buffer, sizeof buffer, &read, nullptr) && read > 0) text_.append(buffer, read);
    }) {}
    // Covers a reader whose Text was never called, as when the child did not start. The join comes
    // before CloseHandle because the thread may still be reading from the handle.
    ~PipeReader()
    {
        if (thread_.joinable()) thread_.join();
        CloseHandle(pipe_);
    }
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // Waits for the end of the pipe, since text_ belongs to the thread until then. Call it once
    // only: a second join on the same thread throws.
    std::string Text()
    {
        thread_.join();
        return text_;
    }

private:
    HANDLE pipe_;
    std::string text_;
    // Declared last, so that pipe_ and text_ are constructed before the thread starts to use them.
    std::thread thread_;
};

class Qorvctl : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process number keeps test programs that run at the same time apart, and the serial
        // number does so for the tests within one program.
        static std::atomic<int> serial{0};
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"qorvctl-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                  std::to_wstring(++serial);
        // A folder left by an earlier process with the same number is accepted, because Board
        // rewrites the script and deletes the log before anything is run.
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        script_ = folder_ + L"\\board.txt";
        log_ = folder_ + L"\\board.log";
        Board(kDefaultBoard);
    }

    void TearDown() override
    {
        DeleteFileW(script_.c_str());
        DeleteFileW(log_.c_str());
        // RemoveDirectoryW removes empty folders only, so a test that puts another file here has
        // to delete it first.
        RemoveDirectoryW(folder_.c_str());
    }

    // The board every run of the test reads from the start.
    void Board(const std::string& script)
    {
        WriteWhole(script_, script);
        // The log starts anew with each board, so LoggedChanges shows only the calls made since
        // the last Board. The tests that loop over cases rely on this.
        DeleteFileW(log_.c_str());
    }

    // Runs qorvctl.exe with the arguments, `input` on its standard input and
    // the extra environment variables; waits at most a minute.
    Outcome Call(const std::vector<std::string>& args, const std::string& input = "",
             const std::map<std::string, std::string>& environment = {})
    {
        std::wstring command = L"\"" + ProgramFolder() + L"\\qorvctl.exe\"";
        // Arguments are put in quotes but not escaped, so they must not contain a quote or end
        // with a backslash. The quotes keep "20:30,30:40" or a path with blanks as one argument.
        for (const std::string& a : args) command += L" \"" + Wide(a) + L"\"";

        // The variables are set in the test's own process, and the child inherits them because
        // CreateProcessW gets no environment block.
        SetEnvironmentVariableW(L"BOARDSIM_SCRIPT", script_.c_str());
        SetEnvironmentVariableW(L"BOARDSIM_LOG", log_.c_str());
        for (const auto& [name, value] : environment) SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str());

        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr, errRead = nullptr,
               errWrite = nullptr;
        Outcome run;
        if (!CreatePipe(&inRead, &inWrite, &inherit, 0) || !CreatePipe(&outRead, &outWrite, &inherit, 0) ||
            !CreatePipe(&errRead, &errWrite, &inherit, 0)) {
            ADD_FAILURE() << "pipes: " << GetLastError();
            return run;
        }
        // The child must not inherit the test's ends of the pipes. If it held a copy of inWrite,
        // its standard input would never end, and a prompt without an answer would wait until the
        // time limit.
        SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

        STARTUPINFOW startup = {sizeof startup};
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inRead;
        startup.hStdOutput = outWrite;
        startup.hStdError = errWrite;
        PROCESS_INFORMATION process = {};
        // CreateProcessW may write into the command line, so it gets the string's own buffer and
        // not a constant.
        const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                            &startup, &process);
        // Saved at once, because the calls below can overwrite the thread's last error.
        const DWORD startError = GetLastError();
        // These ends now belong to the child alone. Without closing the test's copies of outWrite
        // and errWrite, the readers would never see the end of their pipes.
        CloseHandle(inRead);
        CloseHandle(outWrite);
        CloseHandle(errWrite);
        // Removed as soon as the child has its copy, so that no later run finds them. The case
        // "password variable not set" depends on this. A variable that existed before the call is
        // deleted too, not restored.
        for (const auto& entry : environment) SetEnvironmentVariableW(Wide(entry.first).c_str(), nullptr);
        // The readers start before any input is written, so the child can fill its output while
        // the test still writes. They also take over both handles when the child did not start:
        // the write ends are closed by then, so they finish at once.
        PipeReader out(outRead);
        PipeReader err(errRead);
        if (!started) {
            CloseHandle(inWrite);
            ADD_FAILURE() << "qorvctl.exe did not start: " << startError;
            return run;
        }
        DWORD written = 0;
        if (!input.empty()) WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
        // Closing the pipe is the end of input for the child. With an empty input this is how a
        // prompt gets no answer.
        CloseHandle(inWrite);
        if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "qorvctl.exe did not end within a minute";
            TerminateProcess(process.hProcess, 255);
            // TerminateProcess returns before the process has ended, so this wait is needed for a
            // final exit status. The status is then 255.
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        GetExitCodeProcess(process.hProcess, &run.status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        // Asked for only after the child has ended. Text waits for the reader, so output still in
        // the pipe is not lost.
        run.out = out.Text();
        run.err = err.Text();
        // The password never shows, whatever the command did.
        EXPECT_EQ(std::string::npos, run.out.find(kPassword)) << Describe(run);
        EXPECT_EQ(std::string::npos, run.err.find(kPassword)) << Describe(run);
        return run;
    }

    std::vector<std::string> Log() const
    {
        return Lines(ReadWhole(log_));
    }

    // Keeps order and duplicates, so comparing it with a list also proves that nothing was sent
    // twice or besides.
    std::vector<std::string> LoggedChanges() const
    {
        std::vector<std::string> changes;
        for (const std::string& call : Log())
            if (Changes(call)) changes.push_back(call);
        return changes;
    }

    // The expected outputs are written against these numbers. The second to fourth info values
    // appear as high limit, low limit and limit check: 0,90,5,1 gives 90, 5 and on. The smart fans
    // differ on purpose: 0x30 takes a curve or a fixed duty, 0x31 follows the linear rule, and
    // 0x38 is automatic only.
    static constexpr const char* kDefaultBoard =
        "object 0 0x10 \"CPU Temperature\" value=45 info=0,90,5,1,0,0,0\n"
        "object 0 0x11 \"Roof, north\" value=251 info=0,80,5,1,0,0,0\n"
        "object 0 0x12 \"Board Temperature\" value=41 status=1 info=0,75,5,1,0,0,0\n"
        "object 1 0x20 \"CPU FAN\" value=7000 info=0,6000,600,1,0,0,0\n"
        "object 1 0x21 \"System FAN\" value=1800 info=0,5000,500,0,0,0,0\n"
        "object 5 0x30 \"CPU Smart FAN\" value=0x46321E14 value2=0x64503C28\n"
        "object 5 0x31 \"System Smart FAN\" value=0x50 status=2\n"
        "object 5 0x38 \"Pump\" value=0x10 status=0x10\n"
        "dio 8 8 in=0x05 out=0x02\n"
        "wdt 255\n"
        "remote 192.168.1.10 user=operator password=board-demo\n";

    std::wstring folder_;
    std::wstring script_;
    std::wstring log_;
};

// Names the variable that holds the password, never the password itself. A call with these options
// also needs kRightPassword, or it ends with status 4.
const std::vector<std::string> kRemote = {"--host", "192.168.1.10", "--user", "operator", "--password-env", "QORV_PW"};
const std::map<std::string, std::string> kRightPassword = {{"QORV_PW", kPassword}};

// Takes the first list by value and appends to that copy. The remote options therefore follow the
// command words, which also tests that options are accepted after a subcommand.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST_F(Qorvctl, ListShowsObjectsLimitsPinsAndWatchdog)
{
    const Outcome run = Call({"list"});
    ASSERT_EQ(0u, run.status) << Describe(run);
    // The whole text is compared, so column widths count as well. Smart fans have no limits: the
    // table shows dashes, and the JSON below leaves the "high" key out.
    EXPECT_EQ("KIND         ID    NAME               HIGH  LOW  CHECK\n"
              "temperature  0x10  CPU Temperature      90    5  on\n"
              "temperature  0x11  Roof, north          80    5  on\n"
              "temperature  0x12  Board Temperature    75    5  on\n"
              "fan          0x20  CPU FAN            6000  600  on\n"
              "fan          0x21  System FAN         5000  500  off\n"
              "smartfan     0x30  CPU Smart FAN         -    -  -\n"
              "smartfan     0x31  System Smart FAN      -    -  -\n"
              "smartfan     0x38  Pump                  -    -  -\n"
              "Digital I/O: 8 inputs, 8 outputs\n"
              "Watchdog maximum: 255\n",
              run.out);

    const Outcome json = Call({"list", "--format", "json"});
    ASSERT_EQ(0u, json.status) << Describe(json);
    const auto doc = nlohmann::json::parse(json.out);
    // The indexes below follow the order of the board script: 1 is the temperature 0x11, 4 is
    // System FAN and 5 is the first smart fan.
    ASSERT_EQ(8u, doc["objects"].size());
    EXPECT_EQ("Roof, north", doc["objects"][1]["name"]);
    // Written as the table, the CSV and the exporter's labels write it.
    EXPECT_EQ("0x11", doc["objects"][1]["id"]);
    EXPECT_EQ(80, doc["objects"][1]["high"]);
    EXPECT_EQ(false, doc["objects"][4]["limit_check"]);
    EXPECT_FALSE(doc["objects"][5].contains("high"));
    EXPECT_EQ(8, doc["dio"]["outputs"]);
    EXPECT_EQ(255, doc["watchdog_maximum"]);
}

TEST_F(Qorvctl, ListShowsABoardWithoutPinsOrWatchdog)
{
    Board("object 0 0x10 \"CPU Temperature\" value=45 info=0,90,5,1,0,0,0\ndio none\nwdt -1\n");
    const Outcome run = Call({"list", "--format", "json"});
    ASSERT_EQ(0u, run.status) << Describe(run);
    // The document is const, and a const document may be indexed only with keys it has. A missing
    // part is thus expected as a key with the value null, not as an absent key.
    const auto doc = nlohmann::json::parse(run.out);
    EXPECT_TRUE(doc["dio"].is_null());
    EXPECT_TRUE(doc["watchdog_maximum"].is_null());
}

TEST_F(Qorvctl, ReadShowsTheConsolesReadingsInEachFormat)
{
    // 251 reads -5 by the sign rule and lies above 80 compared unsigned; the
    // status of 0x12 makes it unreadable ("ER"); 7000 RPM is above 6000;
    // System FAN's limit check is off.
    const Outcome table = Call({"read"});
    ASSERT_EQ(0u, table.status) << Describe(table);
    EXPECT_EQ("KIND         ID    NAME               VALUE  UNIT  HIGH  LOW  STATE\n"
              "temperature  0x10  CPU Temperature       45  C       90    5  ok\n"
              "temperature  0x11  Roof, north           -5  C       80    5  OUT OF LIMITS\n"
              "temperature  0x12  Board Temperature     ER  C       75    5  unreadable\n"
              "fan          0x20  CPU FAN             7000  RPM   6000  600  OUT OF LIMITS\n"
              "fan          0x21  System FAN          1800  RPM   5000  500  not checked\n",
              table.out);

    const Outcome csv = Call({"read", "--format", "csv"});
    ASSERT_EQ(0u, csv.status) << Describe(csv);
    const std::vector<std::string> rows = Lines(csv.out);
    // One header and five sensors, since smart fans are not readings. This must stop the test on
    // failure, because the loop below indexes the rows.
    ASSERT_EQ(6u, rows.size()) << csv.out;
    EXPECT_EQ("time,kind,id,name,value,unit,high,low,limit_check,readable,out_of_limits", rows[0]);
    const std::regex stamp("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d");
    const std::vector<std::string> expected = {
        "temperature,0x10,CPU Temperature,45,C,90,5,1,1,0",
        "temperature,0x11,\"Roof, north\",-5,C,80,5,1,1,1",
        "temperature,0x12,Board Temperature,ER,C,75,5,1,0,0",
        "fan,0x20,CPU FAN,7000,RPM,6000,600,1,1,1",
        "fan,0x21,System FAN,1800,RPM,5000,500,0,1,0",
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string& row = rows[i + 1];
        // The time differs at each run, so only its form is checked. It contains no comma, so the
        // first comma ends it and the rest of the row can be compared exactly, including the
        // quoted name that has a comma itself.
        const size_t comma = row.find(',');
        EXPECT_TRUE(std::regex_match(row.substr(0, comma), stamp)) << row;
        EXPECT_EQ(expected[i], row.substr(comma + 1));
    }

    const Outcome json = Call({"read", "--format", "json"});
    ASSERT_EQ(0u, json.status) << Describe(json);
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_TRUE(std::regex_match(doc["time"].get<std::string>(), stamp));
    const auto& s = doc["sensors"];
    ASSERT_EQ(5u, s.size());
    EXPECT_EQ("temperature", s[0]["kind"]);
    EXPECT_EQ("0x10", s[0]["id"]);
    EXPECT_EQ(45, s[0]["value"]);
    EXPECT_EQ(false, s[0]["out_of_limits"]);
    EXPECT_EQ(-5, s[1]["value"]);
    EXPECT_EQ(true, s[1]["out_of_limits"]);
    // An unreadable sensor has no number: its value is null, and "ER" is found only in the text.
    // In the CSV its last columns are 1,0,0, so it is not counted as out of limits.
    EXPECT_TRUE(s[2]["value"].is_null());
    EXPECT_EQ("ER", s[2]["text"]);
    EXPECT_EQ(false, s[2]["readable"]);
    EXPECT_EQ("0x20", s[3]["id"]);
    EXPECT_EQ(7000, s[3]["value"]);
    EXPECT_EQ("RPM", s[3]["unit"]);
    EXPECT_EQ(true, s[3]["out_of_limits"]);
    EXPECT_EQ(false, s[4]["limit_check"]);
}

TEST_F(Qorvctl, ReadOfARemoteBoardWithThePasswordFromEnvironmentOrPrompt)
{
    const Outcome fromEnvironment = Call(Join({"read", "--format", "csv"}, kRemote), "", kRightPassword);
    ASSERT_EQ(0u, fromEnvironment.status) << Describe(fromEnvironment);
    EXPECT_EQ(6u, Lines(fromEnvironment.out).size());

    // Without --password-env the password is asked for on stderr and read
    // from standard input.
    const Outcome prompted = Call({"read", "--host", "192.168.1.10", "--user", "operator"}, std::string(kPassword) + "\n");
    ASSERT_EQ(0u, prompted.status) << Describe(prompted);
    EXPECT_NE(std::string::npos, prompted.err.find("Password for operator on 192.168.1.10: ")) << prompted.err;
    EXPECT_NE(std::string::npos, prompted.out.find("CPU Temperature"));
}

// Each case checks the calls the board received and, where given, one line of the answer. A fixed
// duty for fan 0x30 goes to identifier 52 (0x34), four above the fan's own, with the duty 40 as
// Value1 and the board's value2 (0x64503C28 = 1682979880) unchanged. Curves go to the fan's own
// identifier.
TEST_F(Qorvctl, ControlCommandsSendWhatThePagesSend)
{
    // Curve points are packed with the first one in the lowest byte. The temperatures 20, 30, 40,
    // 50 give 0x32281E14 = 841489940 as Value1, and the duties 30, 40, 60, 100 give 0x643C281E =
    // 1681664030 as Value2. The linear rule 10,20,30,4 is packed the same way into one value:
    // 0x041E140A = 69080074.
    const struct {
        const char* name;
        // Pins count from 1, and pins not named keep their level. The board starts with outputs
        // 0x02, so "1=1 3=0" gives 0x03 in the low byte and "2=0" gives 0x00. A watchdog time of
        // "010" is decimal 10, not octal 8.
        std::vector<std::string> args;
        std::vector<std::string> sent;   // the board's log of changing calls
        // Must equal a whole line, not a part of one. With null, only the status and the log are
        // checked.
        const char* printed;             // a line of stdout
    } cases[] = {
        {"fan manual", {"fan", "0x30", "manual", "40"},
         {"SetValue InPack.Id=52 InPack.Value1=40 InPack.Value2=1682979880"},
         "sent: SetValue ID=0x34 Value1=0x00000028 Value2=0x64503c28 to fan 0x30 \"CPU Smart FAN\""},
        {"fan curve", {"fan", "48", "curve", "20:30,30:40,40:60,50:100"},
         {"SetValue InPack.Id=48 InPack.Value1=841489940 InPack.Value2=1681664030"},
         "fan 0x30 \"CPU Smart FAN\" now: auto, curve 20C:30% 30C:40% 40C:60% 50C:100%"},
        {"fan linear", {"fan", "0x31", "linear", "10,20,30,4"},
         {"SetValue InPack.Id=49 InPack.Value1=69080074 InPack.Value2=0"},
         "fan 0x31 \"System Smart FAN\" now: auto, linear stop 10 start 20 duty 30 slope 4"},
        {"fan curve, auto-only fan", {"fan", "0x38", "curve", "20:30,30:40,40:60,50:100"},
         {"SetValue InPack.Id=56 InPack.Value1=841489940 InPack.Value2=1681664030"}, "answered: OK (code 0), status 0"},
        {"dio set", {"dio", "set", "1=1", "3=0"}, {"SetDIO InData=17825795"}, "sent: SetDIO InData=0x01100003"},
        {"dio set, pin off", {"dio", "set", "2=0"}, {"SetDIO InData=17825792"},
         "answered: OK (code 0), status 0, outputs 1:0 2:0 3:0 4:0 5:0 6:0 7:0 8:0"},
        {"wdt start", {"wdt", "start", "30"}, {"SetWDT Pack.ID=0 Pack.Value1=30 Pack.Value2=0"},
         "sent: SetWDT ID=0 Value1=30 Value2=0 (arm for 30 seconds)"},
        {"wdt start, minutes, leading zero", {"wdt", "start", "010", "--minutes"},
         {"SetWDT Pack.ID=0 Pack.Value1=10 Pack.Value2=1"}, "answered: OK (code 0), status 0"},
        {"wdt start, the maximum", {"wdt", "start", "255"}, {"SetWDT Pack.ID=0 Pack.Value1=255 Pack.Value2=0"}, nullptr},
        {"wdt stop", {"wdt", "stop"}, {"SetWDT Pack.ID=0 Pack.Value1=0 Pack.Value2=0"}, "sent: SetWDT ID=0 Value1=0 Value2=0 (disarm)"},
        {"wdt reload", {"wdt", "reload", "30"}, {"SetWDT Pack.ID=1 Pack.Value1=30 Pack.Value2=0"}, nullptr},
        {"wdt reload, minutes", {"wdt", "reload", "30", "--minutes"}, {"SetWDT Pack.ID=1 Pack.Value1=30 Pack.Value2=1"}, nullptr},
        {"beep", {"beep"}, {"BIOSBEEP"}, "answered: OK (code 0)"},
        {"remote beep", Join({"beep"}, kRemote), {"BIOSBEEP"}, "sent: BIOSBEEP"},
        {"remote wdt, options after the subcommand", Join({"wdt", "stop"}, kRemote),
         {"SetWDT Pack.ID=0 Pack.Value1=0 Pack.Value2=0"}, nullptr},
        {"power off", Join({"power", "off", "--yes"}, kRemote), {"shutdown@192.168.1.10"}, "sent: shutdown to 192.168.1.10"},
        {"power reboot", Join({"power", "--yes", "reboot"}, kRemote), {"Reboot@192.168.1.10"}, "answered: OK (code 0)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board(kDefaultBoard);
        const Outcome run = Call(c.args, "", kRightPassword);
        EXPECT_EQ(0u, run.status) << Describe(run);
        EXPECT_EQ(c.sent, LoggedChanges());
        if (c.printed) {
            const std::vector<std::string> out = Lines(run.out);
            EXPECT_NE(out.end(), std::find(out.begin(), out.end(), c.printed)) << run.out;
        }
    }
}

// The lowest bit is pin 1: in=0x05 sets the inputs 1 and 3, and out=0x02 sets the output 2.
TEST_F(Qorvctl, DioShowsThePins)
{
    const Outcome run = Call({"dio"});
    ASSERT_EQ(0u, run.status) << Describe(run);
    EXPECT_EQ("inputs (8): 1:1 2:0 3:1 4:0 5:0 6:0 7:0 8:0\n"
              "outputs (8): 1:0 2:1 3:0 4:0 5:0 6:0 7:0 8:0\n",
              run.out);
    EXPECT_EQ(std::vector<std::string>{}, LoggedChanges());
}

// A refusal means status 2, the usage on stderr, nothing on stdout and no changing call. Some
// cases, such as an unknown fan or a time above the watchdog's maximum, depend on what the board
// holds, so reads in the log are allowed and only LoggedChanges must be empty.
TEST_F(Qorvctl, RefusedArgumentsChangeNothing)
{
    const struct {
        const char* name;
        std::vector<std::string> args;
        // Null where only the status and the usage text are checked.
        const char* why;  // in stderr
    } cases[] = {
        {"no command", {}, "A subcommand is required"},
        {"unknown command", {"reset"}, nullptr},
        {"duty above 100", {"fan", "0x30", "manual", "101"}, "DUTY"},
        {"duty not a number", {"fan", "0x30", "manual", "4O"}, "DUTY"},
        {"three curve points", {"fan", "0x30", "curve", "20:30,30:40,40:60"}, nullptr},
        {"curve duty above 100", {"fan", "0x30", "curve", "20:30,30:40,40:60,50:101"}, "duty above 100"},
        {"linear duty above 100", {"fan", "0x31", "linear", "10,20,130,4"}, "the duty is 0 to 100"},
        {"linear value above 255", {"fan", "0x31", "linear", "10,20,30,256"}, nullptr},
        {"bad fan identifier", {"fan", "fan1", "manual", "10"}, "not an object identifier"},
        {"no such fan", {"fan", "0x99", "manual", "10"}, "no smart fan 0x99 on the board"},
        {"a temperature is no fan", {"fan", "0x10", "manual", "10"}, "no smart fan 0x10"},
        {"curve for a linear fan", {"fan", "0x31", "curve", "20:30,30:40,40:60,50:100"}, "linear rule"},
        {"linear for a curve fan", {"fan", "0x30", "linear", "10,20,30,4"}, "four-point curve"},
        {"manual for an auto-only fan", {"fan", "0x38", "manual", "10"}, "only automatic"},
        {"pin beyond the outputs", {"dio", "set", "9=1"}, "the board has 8 output pins"},
        {"pin level 2", {"dio", "set", "1=2"}, "not an output pin and level"},
        {"pin given two levels", {"dio", "set", "1=1", "1=0"}, "two levels"},
        {"dio set without pins", {"dio", "set"}, nullptr},
        {"wdt start 0", {"wdt", "start", "0"}, nullptr},
        {"wdt start negative", {"wdt", "start", "-5"}, nullptr},
        {"wdt start above the maximum", {"wdt", "start", "256"}, "above the watchdog's maximum 255"},
        {"wdt reload above the maximum", {"wdt", "reload", "300"}, "above the watchdog's maximum 255"},
        {"wdt without an operation", {"wdt"}, nullptr},
        {"unknown format", {"read", "--format", "xml"}, nullptr},
        {"watch of 0 seconds", {"read", "--watch", "0"}, nullptr},
        {"user without host", {"read", "--user", "operator"}, "--user requires --host"},
        {"host without user", {"beep", "--host", "192.168.1.10"}, nullptr},
        {"host not an address", {"beep", "--host", "board.local", "--user", "operator"}, nullptr},
        {"power without host", {"power", "off", "--yes"}, "--host is required"},
        {"short MAC", {"wake", "00:1a:2b:3c:4d"}, "not a MAC address"},
        // A password on the command line is refused, and not repeated.
        {"password option", {"read", "--host", "192.168.1.10", "--user", "operator", "--password", kPassword},
         "no password on the command line"},
        {"password option with =",
         {"beep", "--host", "192.168.1.10", "--user", "operator", std::string("--password=") + kPassword},
         "no password on the command line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board(kDefaultBoard);
        const Outcome run = Call(c.args, "");
        EXPECT_EQ(2u, run.status) << Describe(run);
        EXPECT_NE(std::string::npos, run.err.find("Usage: qorvctl")) << run.err;
        if (c.why) {
            EXPECT_NE(std::string::npos, run.err.find(c.why)) << run.err;
        }
        // An empty stdout means that a script reading it never takes a message for data.
        EXPECT_EQ("", run.out);
        EXPECT_EQ(std::vector<std::string>{}, LoggedChanges());
    }
}

TEST_F(Qorvctl, HelpListsTheExitStatuses)
{
    const Outcome run = Call({"--help"});
    EXPECT_EQ(0u, run.status) << Describe(run);
    EXPECT_NE(std::string::npos, run.out.find("Exit status:")) << run.out;
    EXPECT_NE(std::string::npos, run.out.find("27 server is off line (17)")) << run.out;
}

// Where the board or the connection answers with an error code, the status is that code plus 10:
// code 17 gives 27 and code 18 gives 28. The others stand for themselves: 3 when a power command
// was not confirmed, 4 when there is no password, and 5 when the board has no such part.
TEST_F(Qorvctl, FailuresExitWithTheirStatusAndMeaning)
{
    const struct {
        const char* name;
        // Comes after the default lines, so "dio none" or "wdt -1" replaces the setting made
        // there.
        const char* board;  // added to the default board
        std::vector<std::string> args;
        // One line for each prompt, in the order they are asked: first the password, if it does
        // not come from the environment, then the confirmation. An input that ends early counts as
        // no answer.
        std::string input;
        std::map<std::string, std::string> environment;
        DWORD status;
        const char* message;
        // Empty in all cases but the confirmed restart, so a failure must come before any change.
        // A beep stopped by a fault is not logged either.
        std::vector<std::string> sent;
    } cases[] = {
        {"lost connection while reading", "fault ExecMethod:GetValue 0x800706BA always\n", {"read"}, "", {}, 27,
         "Server is OFF Line (code 17)", {}},
        {"lost connection while listing", "fault ExecMethod:GetObjectID 0x800706BE once\n", {"list"}, "", {}, 27,
         "Server is OFF Line (code 17)", {}},
        {"lost connection while beeping", "fault ExecMethod:BIOSBEEP 0x800706BA once\n", {"beep"}, "", {}, 27,
         "BIOSBEEP: Server is OFF Line (code 17)", {}},
        {"lost connection before a fan is set", "fault ExecMethod:GetValue 0x800706BA once\n",
         {"fan", "0x30", "manual", "40"}, "", {}, 27, "GetValue: Server is OFF Line (code 17)", {}},
        {"wrong password from the environment", "", Join({"read"}, kRemote), "", {{"QORV_PW", "not-it"}}, 28,
         "Username&Password error or insufficient privileges (code 18)", {}},
        {"wrong password at the prompt", "", {"beep", "--host", "192.168.1.10", "--user", "operator"}, "not-it\n", {},
         28, "Username&Password error or insufficient privileges (code 18)", {}},
        {"password variable not set", "", Join({"beep"}, kRemote), "", {}, 4, "QORV_PW is not set", {}},
        {"no answer at the prompt", "", {"beep", "--host", "192.168.1.10", "--user", "operator"}, "", {}, 4,
         "No password was given", {}},
        {"power off not confirmed", "", {"power", "off", "--host", "192.168.1.10", "--user", "operator"},
         std::string(kPassword) + "\nno\n", {}, 3, "nothing was sent", {}},
        {"power off without an answer", "", Join({"power", "off"}, kRemote), "", kRightPassword, 3,
         "nothing was sent", {}},
        {"power reboot confirmed", "", {"power", "reboot", "--host", "192.168.1.10", "--user", "operator"},
         std::string(kPassword) + "\nyes\n", {}, 0, "Restart 192.168.1.10? Type yes to go on:",
         {"Reboot@192.168.1.10"}},
        {"no digital I/O", "dio none\n", {"dio", "set", "1=1"}, "", {}, 5, "no digital I/O", {}},
        {"no watchdog", "wdt -1\n", {"wdt", "start", "30"}, "", {}, 5, "no watchdog", {}},
        {"server down", "server down\n", {"read"}, "", {}, 27,
         "cannot connect to this machine: Server is OFF Line (code 17)", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board(std::string(kDefaultBoard) + c.board);
        const Outcome run = Call(c.args, c.input, c.environment);
        EXPECT_EQ(c.status, run.status) << Describe(run);
        // The confirmed restart succeeds, yet its text is looked for here too, because the
        // question is printed on stderr.
        EXPECT_NE(std::string::npos, run.err.find(c.message)) << run.err;
        EXPECT_EQ(c.sent, LoggedChanges());
    }
}
