// dio_bench [-seconds S] [-changes N]
//
// What the DIO page's 50 ms poll costs the console, as it runs after a local
// login on the simulated board with the DIO page visible (8 inputs, 8
// outputs):
//  1. idle: no pin changes for S seconds (default 60): the process's CPU time
//     as a share of one core, the polls made and the repaints shown (the aim
//     is none);
//  2. the delay from a pin change on the board to the repaint that shows it,
//     over N changes (default 20);
//  3. the worst case: an input pin that changes on every poll, for S seconds:
//     CPU share (the aim is under 10% of a core), repaints shown, the time one
//     repaint takes and how often the kept picture was drawn again (none).
// The board runs in this process, as it does in the console's own prefix.
// A program that prints figures, not a test.

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <qorv/com.h>
#include "app/pagebar.h"
#include "app/vellqorvdlg.h"
#include "bench_console.h"
#include "board_model.h"
#include "pages/diopage.h"
#include "skin/images.h"
#include "skin/sharedimages.h"
#include "ui/messages.h"
#include "ui/wait.h"
#include "wbem_sim.h"

namespace {

struct Options {
    int seconds = 60;
    int changes = 20;
};

bool ParseOptions(int argc, wchar_t** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        if (i + 1 < argc && a == L"-seconds")
            o.seconds = _wtoi(argv[++i]);
        else if (i + 1 < argc && a == L"-changes")
            o.changes = _wtoi(argv[++i]);
        else
            return false;
    }
    return o.seconds > 0 && o.changes > 0;
}

double Seconds(LONGLONG from, LONGLONG to)
{
    static const double frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    return static_cast<double>(to - from) / frequency;
}

LONGLONG Now() noexcept
{
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return t.QuadPart;
}

// User and kernel time of the whole process, in seconds.
double ProcessCpu()
{
    FILETIME created, exited, kernel, user;
    if (!::GetProcessTimes(::GetCurrentProcess(), &created, &exited, &kernel, &user)) return 0.0;
    auto value = [](const FILETIME& f) {
        return static_cast<double>((static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime) / 1e7;
    };
    return value(kernel) + value(user);
}

// A stretch of the console running by itself: its messages pumped, the
// page's worker polling.
struct Stretch {
    double wall = 0.0;
    double cpu = 0.0;
    unsigned presents = 0;
    unsigned polls = 0;
};

Stretch Run(CVellQorvDlg& dlg, Cpage& page, int seconds)
{
    Stretch s;
    const LONGLONG t0 = Now();
    const double cpu0 = ProcessCpu();
    const unsigned presents0 = dlg.PresentCount();
    const unsigned polls0 = page.RoundsDone();
    ui::PumpFor(static_cast<DWORD>(seconds) * 1000);
    s.wall = Seconds(t0, Now());
    s.cpu = ProcessCpu() - cpu0;
    s.presents = dlg.PresentCount() - presents0;
    s.polls = page.RoundsDone() - polls0;
    return s;
}

void Print(const char* title, const Stretch& s)
{
    std::printf("%s\n", title);
    std::printf("  %.1f s: CPU %.2f s = %.2f%% of one core; %u polls (%.1f a second); %u repaints shown (%.1f a "
                "second)\n",
                s.wall, s.cpu, s.wall > 0 ? 100.0 * s.cpu / s.wall : 0.0, s.polls, s.wall > 0 ? s.polls / s.wall : 0.0,
                s.presents, s.wall > 0 ? s.presents / s.wall : 0.0);
    if (s.presents) std::printf("  CPU per repaint shown, polls included: %.1f ms\n", 1000.0 * s.cpu / s.presents);
}

int Measure(CVellQorvDlg& dlg, boardsim::BoardModel& board, const Options& options)
{
    auto* page = static_cast<CDioPage*>(dlg.Page(kPageDio));
    if (!page || !page->GetHwnd() || !::IsWindowVisible(page->GetHwnd())) {
        std::printf("the DIO page is not visible\n");
        return 1;
    }
    std::printf("DIO page visible: %d inputs, %d outputs, timer 100 every %u ms\n", page->Counts().inputs,
                page->Counts().outputs, page->WorkTimerPeriod());
    // The first round after the page shows draws it once; let it pass.
    ui::PumpFor(1000);

    const Stretch idle = Run(dlg, *page, options.seconds);
    Print("\n1. Idle: no pin changes (aim: under 2% of a core, no repaint)", idle);

    std::printf("\n2. From a pin change on the board to the repaint that shows it (%d changes)\n", options.changes);
    std::vector<double> delays;
    int missed = 0;
    for (int i = 0; i < options.changes; ++i) {
        ui::PumpFor(37); // changes land at different points of the poll period
        const unsigned before = dlg.PresentCount();
        const LONGLONG t0 = Now();
        board.Command(i % 2 ? L"dio 8 8 in=0x00" : L"dio 8 8 in=0x01");
        while (dlg.PresentCount() == before && Seconds(t0, Now()) < 2.0) ui::PumpFor(1);
        if (dlg.PresentCount() == before)
            ++missed;
        else
            delays.push_back(1000.0 * Seconds(t0, Now()));
    }
    if (!delays.empty()) {
        std::sort(delays.begin(), delays.end());
        double sum = 0.0;
        for (double d : delays) sum += d;
        std::printf("  delay: median %.1f ms, mean %.1f ms, least %.1f ms, most %.1f ms\n",
                    delays[delays.size() / 2], sum / static_cast<double>(delays.size()), delays.front(),
                    delays.back());
    }
    if (missed) std::printf("  %d changes were not shown within 2 s\n", missed);

    board.Command(L"dio 8 8 in=0x00 toggle=0x01");
    const unsigned stillBefore = dlg.StillPictures();
    const Stretch toggling = Run(dlg, *page, options.seconds);
    Print("\n3. An input pin that changes on every poll (aim: under 10% of a core)", toggling);
    if (toggling.wall > 0)
        std::printf("  aim %s; the kept picture of the still layer was drawn %u times (each repaint draws the "
                    "lamps and boxes over it and shows only the pixels that changed)\n",
                    100.0 * toggling.cpu / toggling.wall < 10.0 ? "met" : "NOT met",
                    dlg.StillPictures() - stillBefore);
    board.Command(L"dio 8 8 in=0x00");
    return missed ? 1 : 0;
}

int RunBench(const Options& options)
{
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    skin::GdiplusSession gdiplus;
    if (!gdiplus.ok()) {
        std::printf("GDI+ did not start\n");
        return 1;
    }
    skin::LoadSharedImages();
    qorv::com_init com;
    if (!com.succeeded()) {
        std::printf("COM did not start: 0x%08lx\n", static_cast<unsigned long>(com.result()));
        return 1;
    }

    bench::UseWorkFolder(L"dio-bench-work");
    std::shared_ptr<boardsim::BoardModel> board;
    const int status = bench::WithConsoleOnBoard(L"dio 8 8 in=0x00 out=0x00\n", kPageDio, board,
                                                 [&](CVellQorvDlg& dlg) { return Measure(dlg, *board, options); });
    skin::ReleaseSharedImages();
    return status;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::printf("usage: dio_bench [-seconds S] [-changes N]\n");
        return 2;
    }
    try {
        return RunBench(options);
    } catch (...) {
        std::printf("failed: exception\n");
        return 1;
    }
}
