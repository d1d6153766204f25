// guard_bench: what qorvctl guard costs, and whether it holds on a flaky
// board. Runs the guard in this process against the simulated board (in a
// prefix where boardsim.dll serves the WMI locator), with every kind of check
// at a 1-second interval.
//
//   guard_bench.exe [-seconds N]     the guard's CPU share over N seconds (60)
//   guard_bench.exe -soak MINUTES    the board lost for 1.5 s every 7 s, within a
//                                    5-second grace: reloads, resources and
//                                    threads every minute, and the verdict:
//                                    no reload_stopped, reloads every minute,
//                                    no growth after the baseline minute
//
// A program that prints figures; the soak prints HELD or FAILED.

#include <winsock2.h>
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "bench_resources.h"
#include "guard.h"
#include "guardconfig.h"
#include "guardhistory.h"
#include "text.h"

namespace {

// Null comes back when the module does not export the name, so the caller has to test the result.
// The step through void* turns the generic procedure pointer into the wanted signature.
template <typename T>
T Resolve(HMODULE module, const char* name)
{
    return reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

// Drives the simulated board inside this process through two exported functions that take and
// return text. Load must have returned true first, because the other methods call through the
// pointers without testing them.
struct Board {
    int (*command)(const char*) = nullptr;
    int (*read)(const char*, char*, int) = nullptr;
    // True only when both exports were found. The module is never freed, so the pointers stay
    // valid until the process ends.
    bool Load()
    {
        HMODULE module = ::LoadLibraryW(L"boardsim.dll");
        if (!module) return false;
        command = Resolve<int (*)(const char*)>(module, "BoardSim_Command");
        read = Resolve<int (*)(const char*, char*, int)>(module, "BoardSim_Read");
        return command && read;
    }
    // Takes the counter out of the watchdog's status text: "reloads=42" gives 42, as the 8 skips
    // the key and its equals sign. Text without the key counts as 0.
    unsigned long Reloads()
    {
        char text[256] = {};
        read("wdt", text, sizeof text);
        const char* at = std::strstr(text, "reloads=");
        return at ? std::strtoul(at + 8, nullptr, 10) : 0;
    }
    // Compares only the first five characters, so the text must begin with "armed"; "disarmed"
    // does not match.
    bool Armed()
    {
        char text[256] = {};
        read("wdt", text, sizeof text);
        return std::strncmp(text, "armed", 5) == 0;
    }
    void Drain()
    {
        // Static because 1 MiB would take up a whole default thread stack. The text is thrown
        // away; reading it is what empties the board's record.
        static char text[1 << 20];
        read("drain", text, sizeof text);
    }
};

// The snapshot holds the threads of the whole system, whatever process id is passed, so the owner
// of each entry is compared with this process.
unsigned long ThreadCount() noexcept
{
    qorv::unique_file snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot) return 0;
    // Thread32First fails unless the structure's size is filled in beforehand.
    THREADENTRY32 entry = {sizeof entry};
    unsigned long n = 0;
    const DWORD self = ::GetCurrentProcessId();
    for (BOOL more = ::Thread32First(snapshot.get(), &entry); more; more = ::Thread32Next(snapshot.get(), &entry))
        if (entry.th32OwnerProcessID == self) ++n;
    return n;
}

// User and kernel time of all threads of the process since it started, so only the difference of
// two calls is a measurement. FILETIME counts units of 100 ns, hence the division by 1e7.
double CpuSeconds()
{
    FILETIME created, exited, kernel, user;
    ::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto s = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
    };
    return s(kernel) + s(user);
}

std::string Folder()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return qorvctl::ToUtf8(folder.substr(0, folder.find_last_of(L'\\') + 1));
}

// Doubles each backslash so that a Windows path can stand inside a JSON string. Quotes need no
// handling, as Windows file names cannot contain them.
std::string Escaped(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Keeps only how often each message id was reported. The guard's thread counts while the main
// thread reads, hence the atomics; an id of 200 or more shares a slot with a lower one, 314 with
// 114.
class Reporter : public qorvctl::guard::Reporter {
public:
    void Report(int id, qorvctl::guard::Severity, const std::string&) noexcept override { ++counts[id % 200]; }
    std::atomic<unsigned long> counts[200] = {};
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int seconds = 60;
    int soakMinutes = 0;
    // An option counts only when a value follows it; anything else is skipped silently. Without a
    // positive -soak value the program measures CPU share.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::wcscmp(argv[i], L"-seconds") == 0) seconds = _wtoi(argv[++i]);
        else if (std::wcscmp(argv[i], L"-soak") == 0) soakMinutes = _wtoi(argv[++i]);
    }
    Board board;
    if (!board.Load()) {
        std::printf("boardsim.dll (with BoardSim_Command) not found beside the program\n");
        return 1;
    }
    // The names of these two objects must match the sensor and fan names in the configuration
    // below, and the warm-up reads id 0x10.
    board.command("object 0 0x10 \"CPU Temperature\" value=45 info=0,90,5,1,0,0,0");
    board.command("object 5 0x30 \"CPU Smart FAN\" value=0x46321E14 value2=0x64503C28");

    // A heartbeat file touched every half second, and a loopback port.
    const std::string folder = Folder();
    const std::string heartbeat = folder + "guard_bench.heartbeat";
    // A history left by an earlier run has to go: the soak searches the whole file, and an old
    // reload_stopped record would make it fail.
    const std::string history = folder + "guard_bench.history";
    ::DeleteFileW(qorvctl::FromUtf8(history).c_str());
    std::atomic<bool> running{true};
    std::thread beat([&] {
        while (running) {
            // Creates the file if it is missing. Nothing is written, so the modification time is
            // set explicitly afterwards.
            std::ofstream(heartbeat, std::ios::app).flush();
            HANDLE f = ::CreateFileW(qorvctl::FromUtf8(heartbeat).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
            FILETIME now;
            ::GetSystemTimeAsFileTime(&now);
            ::SetFileTime(f, nullptr, nullptr, &now);
            ::CloseHandle(f);
            ::Sleep(500);
        }
    });
    WSADATA wsa;
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // The port stays 0, so the system picks a free one; getsockname then tells which, for the port
    // check in the configuration.
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at);
    ::listen(listener, 16);
    int length = sizeof at;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &length);
    const int port = ntohs(at.sin_port);
    // Each connection is accepted and closed at once. The thread ends when accept fails, which
    // closing the listener at the end of the program brings about.
    std::thread accept([&] {
        for (;;) {
            SOCKET s = ::accept(listener, nullptr, nullptr);
            if (s == INVALID_SOCKET) return;
            ::closesocket(s);
        }
    });

    // The 5 s grace and the 10 s delays are all longer than the soak's 1.5 s outages. The
    // heartbeat may be 3 s old and is touched every 0.5 s. The process check looks for this
    // program itself, so the executable must keep the name guard_bench.exe.
    const std::string configText =
        "{\"watchdog\": {\"count\": 30, \"reload_every\": \"1s\"},"
        " \"checks\": {\"board\": {\"interval\": \"1s\", \"grace\": \"5s\"},"
        "  \"sensors\": [{\"sensor\": \"CPU Temperature\", \"max_age\": \"3s\", \"interval\": \"1s\", \"grace\": \"5s\"}],"
        "  \"processes\": [{\"name\": \"guard_bench.exe\", \"interval\": \"1s\", \"grace\": \"5s\"}],"
        "  \"heartbeats\": [{\"path\": \"" + Escaped(heartbeat) + "\", \"max_age\": \"3s\", \"interval\": \"1s\", \"grace\": \"5s\"}],"
        "  \"ports\": [{\"port\": " + std::to_string(port) + ", \"timeout\": \"500ms\", \"interval\": \"1s\", \"grace\": \"5s\"}]},"
        " \"history\": {\"path\": \"" + Escaped(history) + "\"},"
        " \"fail_safe\": {\"sensors\": [\"CPU Temperature\"], \"fans\": [\"CPU Smart FAN\"], \"stale\": \"10s\", \"healthy\": \"10s\"},"
        " \"alarms\": [{\"pin\": 1, \"when\": \"board_lost\", \"on_delay\": \"10s\"}]}";
    std::string why;
    const auto config = qorvctl::guard::ParseConfig(configText, why);
    if (!config) {
        std::printf("configuration refused: %s\n", why.c_str());
        return 1;
    }

    if (soakMinutes > 0) {
        // The simulated board keeps the memory of its last 16384 released
        // objects (to catch a use after release): its pool fills first, on
        // this thread before the guard's starts, so that its growth is not
        // taken for the guard's.
        bench::ChooseSources();
        // Lives only in this block, so it is gone before the guard's thread starts.
        qorvctl::Session session(qorvctl::Target{});
        if (session.Open() != QORVSDK_OK) {
            std::printf("the board does not answer\n");
            return 1;
        }
        unsigned long calls = 0;
        unsigned long long before = bench::SampleResources().privateBytes;
        // At most 100 batches of 1000 calls. The record of calls is drained before each sample, so
        // that what still grows is the pool.
        for (int batch = 0; batch < 100; ++batch) {
            for (int i = 0; i < 1000; ++i, ++calls) {
                ValuePack pack = {};
                GetValueWMI(0x10, &pack);
            }
            board.Drain();
            const unsigned long long now = bench::SampleResources().privateBytes;
            // A batch that adds less than 16 KiB, or shrinks the process, means the pool has
            // stopped growing.
            const bool full = now < before + 16 * 1024;
            before = now;
            if (full) break;
        }
        std::printf("warm-up: %lu calls until the board's pool of released objects was full (private bytes %llu)\n",
                    calls, before);
    }

    Reporter reporter;
    qorvctl::GuardStatus status;
    // Manual reset: once set, the event stays signalled however often the guard waits on it.
    qorv::unique_handle stop(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    int guardResult = -1;
    // The thread holds references to these locals, so it must be joined before they go out of
    // scope. The measurements wait until the watchdog is armed, which leaves the guard's start out
    // of them.
    std::thread guard([&] { guardResult = qorvctl::guard::RunGuard(*config, reporter, stop.get(), status); });
    while (!board.Armed()) ::Sleep(50);

    int result = 0;
    if (soakMinutes == 0) {
        ::Sleep(2000);  // past the start
        const double cpu0 = CpuSeconds();
        const ULONGLONG t0 = ::GetTickCount64();
        ::Sleep(static_cast<DWORD>(seconds) * 1000);
        const double cpu = CpuSeconds() - cpu0;
        const double wall = (::GetTickCount64() - t0) / 1000.0;
        std::printf("guard with 5 checks, fail-safe and an output at 1 s intervals, reloads every 1 s, %d s:\n", seconds);
        std::printf("  CPU %.3f s of %.1f s: %.3f%% of a core (the process, the heartbeat and port helpers included)\n",
                    cpu, wall, 100.0 * cpu / wall);
        std::printf("  reloads %lu\n", board.Reloads());
    } else {
        std::printf("soak: %d minutes; the board lost for 1.5 s every 7 s (grace 5 s, watchdog 30 s)\n", soakMinutes);
        const ULONGLONG start = ::GetTickCount64();
        const ULONGLONG end = start + static_cast<ULONGLONG>(soakMinutes) * 60000;
        // Both times advance by fixed steps from the start, not from the current time, so late
        // passes do not add up. The end is tested first: a 5-minute soak prints rows for minutes 1
        // to 4, and the final sample follows the loop.
        ULONGLONG nextLoss = start + 7000, nextReport = start + 60000;
        unsigned long losses = 0, lastReloads = board.Reloads();
        bench::Resources first{};
        unsigned long firstThreads = 0;
        int baseline = 1;
        bool reloadsStalled = false;
        for (int minute = 1;;) {
            const ULONGLONG now = ::GetTickCount64();
            if (now >= end) break;
            // No fault in the last 30 s, so that every loss has its recovery.
            if (now >= nextLoss && now + 30000 < end) {
                board.command("server down");
                ::Sleep(1500);
                board.command("server up");
                ++losses;
                // With a 5-minute soak the last loss falls at 266 s; the next, due at 273 s, would
                // be less than 30 s before the end.
                nextLoss += 7000;
            }
            if (now >= nextReport) {
                // Empties the board's record of calls before sampling, or it would show up as
                // growth in private bytes.
                board.Drain();
                const bench::Resources r = bench::SampleResources();
                const unsigned long threads = ThreadCount();
                const unsigned long reloads = board.Reloads();
                // The first report, not the start, is the baseline, so what the guard allocates
                // while settling in is not counted as growth.
                if (minute == 1) {
                    first = r;
                    firstThreads = threads;
                    baseline = minute;
                }
                // The counter has to rise between two reports; an unchanged one means a whole
                // minute without a reload.
                if (reloads <= lastReloads) reloadsStalled = true;
                std::printf("  minute %2d: reloads %lu (+%lu)  losses %lu  private bytes %llu  handles %lu  threads %lu\n",
                            minute, reloads, reloads - lastReloads, losses, r.privateBytes, r.handles, threads);
                // Output sent to a file or pipe is buffered, and a long soak would otherwise show
                // no progress.
                std::fflush(stdout);
                lastReloads = reloads;
                ++minute;
                nextReport += 60000;
            }
            ::Sleep(50);
        }
        // Sampled before the history is loaded and parsed, so that this memory is not charged to
        // the guard.
        const bench::Resources last = bench::SampleResources();
        const unsigned long lastThreads = ThreadCount();
        // Read while the guard still runs, so records from its shutdown play no part in the
        // verdict.
        std::ifstream in(history);
        std::stringstream text;
        text << in.rdbuf();
        const auto records = qorvctl::guard::ParseHistory(text.str());
        bool stopped = false;
        for (const auto& r : records) stopped |= r.entry == qorvctl::guard::Entry::ReloadStopped;
        // Converted to signed first: if memory shrank, an unsigned difference would wrap to a huge
        // growth.
        const long long growth = static_cast<long long>(last.privateBytes) - static_cast<long long>(first.privateBytes);
        const long handleGrowth = static_cast<long>(last.handles) - static_cast<long>(first.handles);
        std::printf("  after minute %d to the end: private bytes %+lld, handles %+ld, threads %lu -> %lu\n", baseline,
                    growth, handleGrowth, firstThreads, lastThreads);
        std::printf("  losses %lu, reported lost %lu, back %lu; reload_stopped in the history: %s; reloads stalled in a minute: %s\n",
                    losses, reporter.counts[114].load(), reporter.counts[115].load(), stopped ? "yes" : "no",
                    reloadsStalled ? "yes" : "no");
        // Growth must stay below 512 KiB, at most 8 handles may be added and no thread. Shrinking
        // passes. The lost and back counts are printed but not judged.
        const bool held = !stopped && !reloadsStalled && growth < 512 * 1024 && handleGrowth <= 8 &&
                          lastThreads <= firstThreads;
        std::printf("%s\n", held ? "HELD" : "FAILED");
        result = held ? 0 : 1;
    }
    ::SetEvent(stop.get());
    // guardResult is written by that thread, so it may be read only after this join.
    guard.join();
    running = false;
    // May take up to half a second, as the thread sees the flag only after its sleep.
    beat.join();
    ::closesocket(listener);
    accept.join();
    ::WSACleanup();
    // Asked after the guard has returned, so this shows whether it left the watchdog disarmed.
    // Neither figure changes the exit code, which only the soak's verdict sets.
    std::printf("guard ended with status %d; disarmed: %s\n", guardResult, board.Armed() ? "no" : "yes");
    return result;
}
