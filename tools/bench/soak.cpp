// soak [-minutes N]
//
// Runs the console for N minutes (default 10) after a local login on an
// in-process simulated board, as a plant machine runs it unattended: every
// page alive, the DIO page visible most of the time (its 50 ms poll and its
// repaints run), another page shown now and then, readings and input pins
// changing every second, the watchdog armed with its reload running, every
// reading round logged, the settings saved and loaded every three minutes,
// and the board breaking in the ways a plant sees, once every 150 seconds:
// the server lost in the middle of a sensor poll (0x800706BA) and of a DIO
// poll (0x800706BE), a call refused (access denied), the first reconnect
// refused, the firmware class missing for a while, the server away for 15 s.
//
// At the start, every minute and at the end it prints the process's
// resources, the reconnects against the injected losses, the reading log's
// lines against the rounds the board saw, the firmware calls of each page
// against its period, and what it saw of the firmware lock. The end says
// whether the run held: no growth after the first minutes, every loss
// recovered with every page back at work, no log line lost, no call made
// while another thread held the firmware lock, no page round that failed
// with an exception. Status 0 when it held.
// A program that prints figures, not a test.

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cwchar>
#include <deque>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "app/pagebar.h"
#include "app/vellqorvdlg.h"
#include "bench_console.h"
#include "bench_resources.h"
#include "board_model.h"
#include "page/page.h"
#include "settings/datapaths.h"
#include "settings/profile.h"
#include "state/sharedstate.h"
#include "ui/messages.h"
#include "ui/wait.h"

namespace {

using namespace bench;


// Five sensors, five fans, two controllable fans, 8 + 8 pins, a watchdog.
constexpr const wchar_t* kBoard =
    L"object 0 0x10 \"CPU Temperature\" value=45 info=0,90,5,1,0,0,0\n"
    L"object 0 0x11 \"System Temperature\" value=38 info=0,70,5,1,0,0,0\n"
    L"object 0 0x12 \"Board Temperature\" value=41 info=0,75,5,1,0,0,0\n"
    L"object 0 0x13 \"PCH Temperature\" value=50 info=0,95,5,1,0,0,0\n"
    L"object 0 0x14 \"DIMM Temperature\" value=36 info=0,85,5,0,0,0,0\n"
    L"object 1 0x20 \"CPU FAN\" value=2400 info=0,6000,600,1,0,0,0\n"
    L"object 1 0x21 \"System FAN\" value=1800 info=0,5000,500,1,0,0,0\n"
    L"object 1 0x22 \"Rear FAN\" value=1500 info=0,5000,500,1,0,0,0\n"
    L"object 1 0x23 \"Front FAN\" value=1600 info=0,5000,500,1,0,0,0\n"
    L"object 1 0x24 \"PSU FAN\" value=2000 info=0,5000,500,0,0,0,0\n"
    L"object 5 0x30 \"CPU Smart FAN\" value=0x46321E14 value2=0x64503C28\n"
    L"object 5 0x31 \"System Smart FAN\" value=0x50 status=2\n"
    L"dio 8 8 in=0x05 out=0x02\n"
    L"wdt 255\n";
constexpr int32_t kFirstTemperature = 0x10;
constexpr int32_t kFirstFan = 0x20;

// The watchdog as a Set.ini the operator saved: count 30 seconds, reload on,
// running; loading it arms the watchdog and starts the 3 s reload.
constexpr const wchar_t* kWdtSetting = L"30 1 1 1";
constexpr int kWdtCount = 30;

// What the console's calls are, as the board records them.
enum Kind { TempRound, FanRound, DioRead, DioWrite, WdtArm, WdtReload, OtherCall, kKinds };
const char* const kKindNames[kKinds] = {"TEMP rounds", "FAN rounds", "DIO reads", "DIO writes",
                                        "WDT arms", "WDT reloads", "other calls"};
// The period of each page's work, in ms (0: not periodic).
const DWORD kPeriodMs[kKinds] = {5000, 5000, 50, 0, 0, kWdtCount * 100, 0};

Kind KindOf(const std::wstring& call)
{
    if (call == L"GetValue ID=" + std::to_wstring(kFirstTemperature)) return TempRound;
    if (call == L"GetValue ID=" + std::to_wstring(kFirstFan)) return FanRound;
    if (call == L"SetDIO InData=0") return DioRead;
    if (call.rfind(L"SetDIO ", 0) == 0) return DioWrite;
    if (call.rfind(L"SetWDT Pack.ID=0 ", 0) == 0) return WdtArm;
    if (call.rfind(L"SetWDT Pack.ID=1 ", 0) == 0) return WdtReload;
    return OtherCall;
}

// Every call the board records passes here, on the thread that makes it.
struct Watch {
    DWORD windowThread = 0;
    HANDLE firmwareLock = nullptr;
    std::array<std::atomic<unsigned long>, kKinds> calls{};
    std::array<std::atomic<ULONGLONG>, kKinds> lastCall{};
    std::atomic<unsigned long> locked{0};       // made inside the firmware lock
    std::atomic<unsigned long> freeLock{0};     // made without it, nobody held it
    std::atomic<unsigned long> besideByDesign{0}; // made without it by design while another held it
    std::atomic<unsigned long> violations{0};   // made without it while another held it
    std::mutex lock;
    std::vector<std::wstring> violationCalls;

    void Observe(const std::wstring& call)
    {
        const Kind kind = KindOf(call);
        ++calls[kind];
        lastCall[kind] = ::GetTickCount64();
        if (session::FirmwareSession::HoldsFirmwareLock()) {
            ++locked;
            return;
        }
        // Taking the lock for a moment tells whether anybody holds it.
        if (::WaitForSingleObject(firmwareLock, 0) == WAIT_OBJECT_0) {
            ::SetEvent(firmwareLock);
            ++freeLock;
            return;
        }
        // The watchdog's reloads hold only their own lock; the window thread
        // probes, initialises and loads settings without the lock.
        if (kind == WdtReload || ::GetCurrentThreadId() == windowThread) {
            ++besideByDesign;
            return;
        }
        ++violations;
        std::lock_guard<std::mutex> hold(lock);
        if (violationCalls.size() < 10) violationCalls.push_back(call);
    }
};

unsigned long ThreadCount() noexcept
{
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    unsigned long n = 0;
    const DWORD self = ::GetCurrentProcessId();
    for (BOOL more = ::Thread32First(snapshot, &entry); more; more = ::Thread32Next(snapshot, &entry))
        if (entry.th32OwnerProcessID == self) ++n;
    ::CloseHandle(snapshot);
    return n;
}

// Lines of a section in every reading log of the folder.
unsigned long LogLines(const std::wstring& folder, const char* section)
{
    unsigned long n = 0;
    WIN32_FIND_DATAW found;
    HANDLE find = ::FindFirstFileW((folder + L"Log_*.log").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    const std::string heading = std::string("[") + section + "]";
    do {
        FILE* f = _wfopen((folder + found.cFileName).c_str(), L"rb");
        if (!f) continue;
        char line[4096];
        bool inside = false;
        while (std::fgets(line, sizeof line, f)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            if (!text.empty() && text[0] == '[') inside = text == heading;
            else if (inside && text.find('=') != std::string::npos) ++n;
        }
        std::fclose(f);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    return n;
}

void DeleteOldFiles(const std::wstring& folder)
{
    for (const wchar_t* pattern : {L"Log_*.log", L"Login.log", L"Set.ini"}) {
        WIN32_FIND_DATAW found;
        HANDLE find = ::FindFirstFileW((folder + pattern).c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) continue;
        do ::DeleteFileW((folder + found.cFileName).c_str());
        while (::FindNextFileW(find, &found));
        ::FindClose(find);
    }
}

struct Sample {
    ULONGLONG at = 0;
    Resources resources;
    unsigned long threads = 0;
};

Sample TakeSample(ULONGLONG start)
{
    Sample s;
    s.at = ::GetTickCount64() - start;
    s.resources = SampleResources();
    s.threads = ThreadCount();
    return s;
}

// A loss the soak injected and the console's recovery from it.
struct Recovery {
    ULONGLONG at = 0;      // when the connection came back
    bool checked = false;
    bool pagesBack = false;
    unsigned missing = 0;  // bit per Kind that had not called again
};

class Soak {
public:
    Soak(CVellQorvDlg& dlg, boardsim::BoardModel& board, Watch& watch, std::wstring folder, int minutes)
        : dlg_(dlg), board_(board), watch_(watch), folder_(std::move(folder)), minutes_(minutes)
    {
    }

    int Run();

private:
    void EverySecond(int second, bool faults);
    void InjectFaults(int second);
    void ShowPage(int index) { ::SendMessageW(dlg_.GetHwnd(), WM_COMMAND, MAKEWPARAM(kPageTable[index].commandId, BN_CLICKED), 0); }
    void WatchRecoveries();
    void Report(const char* when);
    unsigned TempRounds() const { return dlg_.Page(kPageTemp)->RoundsDone() - tempRoundsBase_; }
    unsigned FanRounds() const { return dlg_.Page(kPageFan)->RoundsDone() - fanRoundsBase_; }
    // Lines written since the counts started.
    unsigned long TempLines() const { return LogLines(folder_, "TEMP") - tempLinesBase_; }
    unsigned long FanLines() const { return LogLines(folder_, "FAN") - fanLinesBase_; }
    bool Verdict();

    CVellQorvDlg& dlg_;
    boardsim::BoardModel& board_;
    Watch& watch_;
    const std::wstring folder_;
    const int minutes_;
    ULONGLONG start_ = 0;
    std::vector<Sample> samples_;
    std::array<unsigned long, kKinds> lastCounts_{};
    ULONGLONG lastReportAt_ = 0;
    int lossesInjected_ = 0;
    bool wasReconnecting_ = false;
    ULONGLONG lastWatch_ = 0;
    ULONGLONG reconnectingMs_ = 0;      // time spent without a connection
    ULONGLONG reconnectingAtReport_ = 0;
    // The sensor pages' rounds when recording was switched on.
    unsigned tempRoundsBase_ = 0;
    unsigned fanRoundsBase_ = 0;
    unsigned long tempLinesBase_ = 0;
    unsigned long fanLinesBase_ = 0;
    std::vector<Recovery> recoveries_;
    int saves_ = 0;
    int pageSwitches_ = 0;
};

void Soak::InjectFaults(int second)
{
    auto run = [&](const wchar_t* line) { board_.Command(line); };
    switch (second % 150) {
    case 15: // the server lost in the middle of a sensor poll
        run(L"fault ExecMethod:GetValue 0x800706BA once");
        ++lossesInjected_;
        break;
    case 40: // and in the middle of a DIO poll
        run(L"fault ExecMethod:SetDIO 0x800706BE once");
        ++lossesInjected_;
        break;
    case 65: // a call refused: not a loss
        run(L"fault ExecMethod 0x80070005 once");
        break;
    case 80: // a loss whose first reconnect is refused
        run(L"fault ConnectServer 0x80070005 once");
        run(L"fault ExecMethod:SetDIO 0x800706BA once");
        ++lossesInjected_;
        break;
    case 100: // the firmware class missing for 10 s
        run(L"firmware none");
        run(L"fault ExecMethod:SetDIO 0x800706BA once");
        ++lossesInjected_;
        break;
    case 110:
        run(L"firmware present");
        break;
    case 120: // the server away for 15 s
        run(L"server down");
        run(L"fault ExecMethod 0x800706BA always");
        ++lossesInjected_;
        break;
    case 135:
        run(L"server up");
        run(L"fault clear");
        break;
    default:
        break;
    }
}

void Soak::EverySecond(int second, bool faults)
{
    // Readings move; every half minute the CPU runs hot for five seconds.
    const int hot = (second % 30) < 5 ? 95 : 40 + second % 20;
    board_.Command(L"value 0x10 " + std::to_wstring(hot));
    board_.Command(L"value 0x21 " + std::to_wstring(1500 + (second % 7) * 50));
    // Input pins 1 to 8 count the seconds.
    board_.Command(L"dio 8 8 in=" + std::to_wstring(second & 0xFF));
    if (faults) InjectFaults(second);

    // The DIO page is shown, except for five seconds of every half minute.
    if (second % 30 == 25) {
        const uint32_t offered = dlg_.OfferedMask();
        int index = (second / 30) % kPageCount;
        for (int n = 0; n < kPageCount && (!(offered & (1u << index)) || index == kPageDio); ++n)
            index = (index + 1) % kPageCount;
        ShowPage(index);
        ++pageSwitches_;
    } else if (second % 30 == 0) {
        ShowPage(kPageDio);
    }
    // The board's own record of calls is emptied, so it does not grow.
    if (second % 10 == 0) board_.Read(L"drain");
    if (second % 180 == 170) {
        ::SendMessageW(dlg_.GetHwnd(), ui::WM_SAVE_ALL, 0, 0);
        ::SendMessageW(dlg_.GetHwnd(), ui::WM_LOAD_ALL, 0, 0);
        ++saves_;
    }
}

void Soak::WatchRecoveries()
{
    const ULONGLONG now = ::GetTickCount64();
    const bool reconnecting = dlg_.Reconnecting();
    // The pages may be back at work before this sees the connection back, so
    // a recovery counts from the last moment the console was seen without it.
    if (wasReconnecting_ && !reconnecting) recoveries_.push_back({lastWatch_, false, false, 0});
    wasReconnecting_ = reconnecting;
    // Fifteen seconds after a recovery every page that works on its own has
    // called the firmware again, and the watchdog has been armed again.
    for (Recovery& r : recoveries_) {
        if (r.checked || now - r.at < 15000) continue;
        r.checked = true;
        for (Kind k : {TempRound, FanRound, DioRead, WdtArm, WdtReload})
            if (watch_.lastCall[k] < r.at) r.missing |= 1u << k;
        r.pagesBack = r.missing == 0;
    }
    if (reconnecting) reconnectingMs_ += now - lastWatch_;
    lastWatch_ = now;
}

void Soak::Report(const char* when)
{
    const Sample s = TakeSample(start_);
    samples_.push_back(s);
    std::printf("[%s %6.0f s]\n", when, s.at / 1000.0);
    std::printf("  resources   private bytes %s  handles %s  GDI objects %s  USER objects %s  threads %lu\n",
                Cell(s.resources.privateBytes, g_sources.privateBytes).c_str(),
                Cell(s.resources.handles, g_sources.handles).c_str(),
                Cell(s.resources.gdiObjects, g_sources.gdiObjects).c_str(),
                Cell(s.resources.userObjects, g_sources.userObjects).c_str(), s.threads);
    int recovered = 0, back = 0, checked = 0;
    for (const Recovery& r : recoveries_) {
        ++recovered;
        if (r.checked) ++checked;
        if (r.pagesBack) ++back;
    }
    std::printf("  connection  losses injected %d  recoveries %d  pages back at work %d of %d checked%s\n",
                lossesInjected_, recovered, back, checked, dlg_.Reconnecting() ? "  (reconnecting now)" : "");
    for (int k = 0; k < kKinds; ++k) {
        int missed = 0;
        for (const Recovery& r : recoveries_)
            if (r.missing & (1u << k)) ++missed;
        if (missed) std::printf("              %s: none within 15 s of %d recoveries\n", kKindNames[k], missed);
    }
    const unsigned long tempLines = TempLines(), fanLines = FanLines();
    std::printf("  reading log TEMP lines %lu for %u rounds (the board saw %lu);  FAN lines %lu for %u rounds (seen %lu)\n",
                tempLines, TempRounds(), watch_.calls[TempRound].load(), fanLines, FanRounds(),
                watch_.calls[FanRound].load());
    const double minutes = (s.at - lastReportAt_) / 60000.0;
    const double connectedMinutes = minutes - (reconnectingMs_ - reconnectingAtReport_) / 60000.0;
    reconnectingAtReport_ = reconnectingMs_;
    std::printf("  calls per minute since the last report, %.2f of %.2f min connected (by the page's period):",
                connectedMinutes, minutes);
    for (int k = 0; k < kKinds; ++k) {
        const unsigned long now = watch_.calls[k].load();
        const unsigned long delta = now - lastCounts_[k];
        lastCounts_[k] = now;
        if (minutes < 0.5) continue;
        std::printf("%s %s %.0f", k % 3 == 0 ? "\n   " : ";", kKindNames[k], delta / minutes);
        if (kPeriodMs[k]) std::printf(" (%.0f)", 60000.0 / kPeriodMs[k] * connectedMinutes / minutes);
    }
    std::printf("\n  firmware lock: calls inside it %lu, without it while free %lu, "
                "without it by design while held %lu, while another held it %lu\n",
                watch_.locked.load(), watch_.freeLock.load(), watch_.besideByDesign.load(),
                watch_.violations.load());
    lastReportAt_ = s.at;
    std::fflush(stdout);
}

bool Soak::Verdict()
{
    bool held = true;
    // Growth: the last sample against the one after the first minutes.
    // Samples are taken at the start and every minute: the base is minute 5
    // of a long run (the simulated board keeps its last 16384 released
    // objects, which fills in the first minutes), else minute 2.
    const size_t base = minutes_ >= 10 ? 5 : std::min<size_t>(2, samples_.size() - 1);
    const Sample& a = samples_[base];
    const Sample& b = samples_.back();
    const long long privateGrowth =
        static_cast<long long>(b.resources.privateBytes) - static_cast<long long>(a.resources.privateBytes);
    const long handleGrowth = static_cast<long>(b.resources.handles) - static_cast<long>(a.resources.handles);
    const long gdiGrowth = static_cast<long>(b.resources.gdiObjects) - static_cast<long>(a.resources.gdiObjects);
    const long threadGrowth = static_cast<long>(b.threads) - static_cast<long>(a.threads);
    // A heap settles in steps; a leak climbs with the run. Allowed: 1 MiB or
    // 2 percent of private bytes, a few handles and threads in flight.
    const long long allowed = std::max<long long>(1 << 20, static_cast<long long>(a.resources.privateBytes) / 50);
    const bool flat = privateGrowth <= allowed && handleGrowth <= 8 && gdiGrowth <= 8 && threadGrowth <= 2;
    std::printf("\nverdict\n  growth from %.0f s to %.0f s: private bytes %+lld, handles %+ld, GDI objects %+ld, "
                "threads %+ld: %s\n",
                a.at / 1000.0, b.at / 1000.0, privateGrowth, handleGrowth, gdiGrowth, threadGrowth,
                flat ? "no growth" : "GROWTH");
    held = held && flat;

    int back = 0, checked = 0;
    for (const Recovery& r : recoveries_) {
        if (r.checked) ++checked;
        if (r.pagesBack) ++back;
    }
    const int recovered = static_cast<int>(recoveries_.size());
    const bool recoveredAll = recovered >= lossesInjected_ && back == checked && checked >= lossesInjected_ - 1;
    std::printf("  losses injected %d, recovered %d, every working page back at work after %d of %d checked: %s\n",
                lossesInjected_, recovered, back, checked, recoveredAll ? "yes" : "NO");
    held = held && recoveredAll;

    // Every round the sensor pages finished writes its line, those cut short
    // by a loss included (the board did not see the calls that failed).
    const unsigned long tempLines = TempLines(), fanLines = FanLines();
    const bool logs = tempLines == TempRounds() && fanLines == FanRounds();
    std::printf("  reading log: TEMP %lu lines for %u rounds (%lu reached the board), FAN %lu lines for %u rounds "
                "(%lu reached it): %s\n",
                tempLines, TempRounds(), watch_.calls[TempRound].load(), fanLines, FanRounds(),
                watch_.calls[FanRound].load(), logs ? "no line lost" : "LINES LOST");
    held = held && logs;

    const bool lockHeld = watch_.violations == 0;
    std::printf("  firmware calls made while another thread held the firmware lock: %lu",
                watch_.violations.load());
    for (const std::wstring& call : watch_.violationCalls) std::printf("\n    %ls", call.c_str());
    std::printf("%s\n", lockHeld ? "" : "  VIOLATED");
    held = held && lockHeld;
    // A page's round that throws is cut short; the worker goes on, so only
    // this count shows it.
    const unsigned failedRounds = Cpage::FailedRoundsInProcess();
    std::printf("  page rounds that failed with an exception: %u%s\n", failedRounds, failedRounds ? "  FAILED" : "");
    held = held && failedRounds == 0;
    std::printf("  settings saved and loaded %d times, pages switched %d times\n", saves_, pageSwitches_);
    std::printf("soak: %s\n", held ? "HELD" : "FAILED");
    return held;
}

int Soak::Run()
{
    start_ = ::GetTickCount64();
    lastWatch_ = start_;
    // The operator's stored watchdog, armed by a load; every round logged.
    profile::WriteEntry(settings::Paths().settingsPath, L"WDT", L"Value", kWdtSetting);
    ::SendMessageW(dlg_.GetHwnd(), ui::WM_LOAD_ALL, 0, 0);
    // The SETUP page's "RecordInfo" box. Each sensor page's count starts
    // right after a round of its own, four seconds away from the next.
    state::Shared().RecordHwmInfo = 1;
    for (auto [page, rounds, lines, section] : {std::tuple{kPageTemp, &tempRoundsBase_, &tempLinesBase_, "TEMP"},
                                                std::tuple{kPageFan, &fanRoundsBase_, &fanLinesBase_, "FAN"}}) {
        const unsigned before = dlg_.Page(page)->RoundsDone();
        for (ULONGLONG until = ::GetTickCount64() + 15000;
             dlg_.Page(page)->RoundsDone() == before && ::GetTickCount64() < until;)
            ui::PumpFor(5);
        *rounds = dlg_.Page(page)->RoundsDone();
        *lines = LogLines(folder_, section);
    }
    ShowPage(kPageDio);
    Report("start");

    const ULONGLONG end = start_ + static_cast<ULONGLONG>(minutes_) * 60000;
    // No fault in the last half minute: each one injected has had time to
    // take effect before the end.
    const int lastFaultSecond = minutes_ * 60 - 30;
    int lastSecond = 0;
    for (ULONGLONG now = start_; now < end; now = ::GetTickCount64()) {
        ui::PumpFor(20);
        WatchRecoveries();
        const int second = static_cast<int>((::GetTickCount64() - start_) / 1000);
        while (lastSecond < second) {
            ++lastSecond;
            EverySecond(lastSecond, lastSecond < lastFaultSecond);
        }
        if (::GetTickCount64() - start_ >= lastReportAt_ + 60000) Report("minute");
    }
    // The last losses get their recovery checked before the end.
    board_.Command(L"server up");
    board_.Command(L"fault clear");
    board_.Command(L"firmware present");
    for (ULONGLONG until = ::GetTickCount64() + 20000; ::GetTickCount64() < until;) {
        ui::PumpFor(20);
        WatchRecoveries();
    }
    Report("end");
    return Verdict() ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    int minutes = 10;
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"-minutes") == 0 && i + 1 < argc && _wtoi(argv[i + 1]) > 0) {
            minutes = _wtoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: soak [-minutes N]\n");
            return 2;
        }
    }
    setvbuf(stdout, nullptr, _IOLBF, 1 << 14);
    const std::wstring folder = UseWorkFolder(L"soak");
    DeleteOldFiles(folder);
    ChooseSources();
    std::printf("soak: %d minutes; Set.ini and logs in %ls\nresources counted by:\n", minutes, folder.c_str());
    PrintSources();

    Watch watch;
    watch.windowThread = ::GetCurrentThreadId();
    std::shared_ptr<boardsim::BoardModel> board;
    // The firmware lock is a named event, made here before the console makes
    // (and so opens) it, and watched from the first call on.
    watch.firmwareLock = ::CreateEventW(nullptr, FALSE, TRUE, L"oUL_CIBGI");
    if (!watch.firmwareLock) {
        std::printf("the firmware lock could not be made\n");
        return 1;
    }
    const int status = WithConsoleOnBoard(
        kBoard, kPageDio, board,
        [&](boardsim::BoardModel& b) { b.SetCallObserver([&](const std::wstring& call) { watch.Observe(call); }); },
        [&](CVellQorvDlg& dlg) {
            Soak soak(dlg, *board, watch, folder, minutes);
            return soak.Run();
        });
    ::CloseHandle(watch.firmwareLock);
    return status;
}
