// compose_bench [-n REPAINTS] [-soak REPAINTS] [-case NAME|all]
//               [-shot FILE.png] [-tempshot FILE.png]
//
// Measures the main window's repaint as the console runs it after a login on
// the simulated board, one case for each page (all unless -case names one):
// setup, temperature (five sensors, one of them out of its limits with its
// Alert box checked, so one row is drawn red), fan, smartfan, dio (8 inputs
// and 8 outputs), wdt, events (the Event List with its three event lines),
// power (after a remote login) and cpu (after a local login; on a processor
// that is not an Intel one the page, offered on Intel's only, shows a
// recorded Intel processor). For each case:
//  1. the time of one full ComposeAndPresent with the whole window shown (A),
//     of the present alone (P, the same surface shown again), of a repaint
//     whose kept picture of the still layer is drawn again (R), of one after
//     a change to the live layer only, which shows only the changed pixels
//     (L), of the present of a small part and of the page area (what the
//     platform makes of a dirty rectangle), of the repaint as it was before
//     the background was kept, against the time of drawing only the
//     background image, their ratios; whether the picture shown is the one
//     drawn from nothing, pixel for pixel; and the time from a click on the
//     page's button, with another page shown, to the page's picture presented;
//  2. each step of drawing both layers of every part, timed apart;
//  3. the pieces those steps are made of (surface, font objects, a skinned
//     button, a text line, the background with and without blending; for the
//     Temperature page its rows, check box and edit field);
//  4. the process's private bytes, handle count and GDI and USER object
//     counts before, during and after many repaints.
// A summary table of every case ends the output: the full repaint against the
// present alone (aim: within 1.5 times), the pixels that differ, the page
// switch against the full repaint (aim: within 2 times), and R and L against
// the present alone.
// A program that prints figures, not a test.

#include <windows.h>
#include <commctrl.h>
#include <intrin.h>
#include <psapi.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

#include <qorv/com.h>
#include <qorv/select_object.h>
#include "app/vellqorvdlg.h"
#include "bench_console.h"
#include "bench_resources.h"
#include "board_model.h"
#include "recorded_cpu.h"
#include "logs/eventlog.h"
#include "pages/cpupage.h"
#include "pages/logpage.h"
#include "pages/sensorlistpage.h"
#include "skin/images.h"
#include "skin/sharedimages.h"
#include "skin/surface.h"
#include "state/sharedstate.h"
#include "ui/layeredsurface.h"
#include "ui/messages.h"
#include "ui/wait.h"
#include "wbem_sim.h"

namespace {

using namespace bench;

// Runs done before timing starts. They still present pictures, so any count of presents taken
// around a timed series has to allow for them, as section 1 does with n + kWarmUp.
constexpr int kWarmUp = 20;

// ---- time ------------------------------------------------------------------

double g_ticksPerMicrosecond = 0.0;

LONGLONG Now() noexcept
{
    LARGE_INTEGER t;
    ::QueryPerformanceCounter(&t);
    return t.QuadPart;
}

// Divides by g_ticksPerMicrosecond, which stays 0 until Run has read the counter frequency, so
// nothing may be timed before that. With a frequency of 10,000,000 per second the divisor is 10,
// and 25 ticks become 2.5 us.
double Micro(LONGLONG from, LONGLONG to) noexcept
{
    return static_cast<double>(to - from) / g_ticksPerMicrosecond;
}

// Keeps the single timings rather than a running sum, because the median needs them. Mean and
// Median return 0.0 when there are no samples; callers test for a value above 0 before they divide
// by one.
struct Samples {
    std::vector<double> us;

    void Add(double v) { us.push_back(v); }
    double Mean() const
    {
        if (us.empty()) return 0.0;
        double sum = 0.0;
        for (double v : us) sum += v;
        return sum / static_cast<double>(us.size());
    }
    double Median() const
    {
        if (us.empty()) return 0.0;
        // Sorts a copy, which lets the method stay const and leaves the samples in the order they
        // were taken.
        std::vector<double> sorted(us);
        std::sort(sorted.begin(), sorted.end());
        const size_t n = sorted.size();
        // With an even count the two middle values are averaged: 1, 2, 3, 10 gives (2 + 3) / 2 =
        // 2.5, where the mean is 4. One slow run therefore moves the median far less than the
        // mean, which is why the ratios and the aim are judged on medians.
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    }
};

// Runs `work` `warmUp` times untimed, then `n` times, each timed.
template <typename Work>
Samples Time(int n, Work work, int warmUp = kWarmUp)
{
    for (int i = 0; i < warmUp; ++i) work();
    Samples s;
    // Room for the whole series is taken up front, so the vector does not reallocate between two
    // timed runs.
    s.us.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const LONGLONG t0 = Now();
        work();
        // The end time is read while the argument is evaluated, before Add stores anything, so the
        // cost of keeping the sample is not part of it.
        s.Add(Micro(t0, Now()));
    }
    return s;
}

void PrintRow(const char* what, const Samples& s)
{
    std::printf("  %-58s mean %9.1f us   median %9.1f us\n", what, s.Mean(), s.Median());
}

// Empties this thread's message queue without waiting for more. The timed loops of sections 1 to 3
// do not call it; the soak does, so that posted messages do not pile up over thousands of
// repaints.
void PumpPending() noexcept
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

// ---- the console as it runs after a local login ----------------------------

struct Options {
    int repaints = 200;
    int soak = 10000;
    std::wstring only;     // the one case to run; empty: all
    std::wstring shot;     // the Event List case's picture
    std::wstring tempShot; // the Temperature page case's picture
};

// The cases' names for -case, in the order they run.
const wchar_t* const kCaseNames[] = {L"setup", L"temperature", L"fan",    L"smartfan", L"dio",
                                     L"wdt",   L"events",      L"power", L"cpu"};

bool ParseOptions(int argc, wchar_t** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::wstring a = argv[i];
        if (i + 1 < argc && a == L"-n") {
            o.repaints = _wtoi(argv[++i]);
        } else if (i + 1 < argc && a == L"-soak") {
            o.soak = _wtoi(argv[++i]);
        } else if (i + 1 < argc && a == L"-case") {
            const std::wstring which = argv[++i];
            const bool known =
                std::any_of(std::begin(kCaseNames), std::end(kCaseNames), [&](const wchar_t* n) { return which == n; });
            if (!known && which != L"all") return false;
            o.only = which == L"all" ? L"" : which;
        } else if (i + 1 < argc && a == L"-shot") {
            o.shot = argv[++i];
        } else if (i + 1 < argc && a == L"-tempshot") {
            o.tempShot = argv[++i];
        } else {
            return false;
        }
    }
    return o.repaints > 0 && o.soak >= 0;
}

// All three latest-event texts filled, as after a temperature alarm, a fan
// alarm and a watchdog start, so the Event List page draws three lines.
void FillEventTexts()
{
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    // One stamp is shared by the three events, so the lines carry the same time.
    const std::wstring stamp = eventlog::FormatTimeStamp(now);
    eventlog::NoteTempAlarm(stamp);
    eventlog::NoteFanAlarm(stamp);
    eventlog::NoteWdtStart(stamp);
}


// ---- what is measured ------------------------------------------------------

constexpr Gdiplus::ARGB kWhite = 0xFFFFFFFF;
constexpr Gdiplus::ARGB kVersionColour = 0xFF1288A1;

// One picture the benchmark measures: a board, the page made visible after
// the login, and what that page is given to draw.
struct BenchCase {
    const wchar_t* name;  // for -case
    const char* title;    // "the Event List page"
    int page;             // index of the visible page
    const wchar_t* board; // the simulated board's script
    bool remote;          // a remote login, to kRemote*
    // Gives the page what it draws, once the pages exist; false, with a line
    // printed, when the picture is not the one meant. May be null.
    bool (*prepare)(CVellQorvDlg& dlg);
    // Prints what the page draws. May be null.
    void (*describe)(CVellQorvDlg& dlg);
    // Section 3: the pieces a repaint of this page is made of. May be null.
    void (*measurePieces)(CVellQorvDlg& dlg, int n, int width, int height);
    // Path of the PNG that MeasureAll writes before it starts timing.
    std::wstring shot;
};

// The simulated remote machine the remote cases log in to.
constexpr wchar_t kRemoteServer[] = L"192.168.1.10";
constexpr wchar_t kRemoteUser[] = L"operator";
constexpr wchar_t kRemotePassword[] = L"board-demo";
constexpr wchar_t kRemoteMachineLine[] = L"remote 192.168.1.10 user=operator password=board-demo\n";

// Section 1's figures, kept for the summary.
struct RepaintFigures {
    bool ran = false;
    std::string missing; // why the case has no figures
    Samples full;        // A: the kept picture reused, the whole window shown
    Samples present;     // P: the same surface presented again
    Samples redrawn;     // R: the kept picture drawn again, the whole window shown
    Samples changed;     // L: the status line changed, only the changed pixels shown
    Samples fresh;       // B
    Samples drawOnly;    // C
    Samples pageSwitch;  // S: click on the page's button to its picture shown
    long differ = -1;    // pixels that differ from a picture drawn from nothing
};

// The values index kGroupNames and the arrays in MeasureSteps, so kGroupCount has to stay last. A
// new group needs a name below and a term in the children sum of MeasureSteps, which adds groups 0
// to 3 by hand.
enum ChildGroup { kBarButtons, kWindowButtons, kPageWindow, kOtherChild, kGroupCount };

// In the order of ChildGroup. The entry for the page only holds its place, since MeasureSteps
// prints the case's own title for that group.
const char* const kGroupNames[kGroupCount] = {"children: page-bar buttons", "children: minimize and close buttons",
                                               "children: the page", "children: others"};

// Sorts a child window by comparing handles. Only the page of the case being measured counts as
// the page; another page that happened to be visible would land in kOtherChild. Pages and page-bar
// buttons can be null, hence the tests before GetHwnd().
ChildGroup GroupOf(CVellQorvDlg& dlg, int page, HWND child)
{
    if (dlg.Page(page) && child == dlg.Page(page)->GetHwnd()) return kPageWindow;
    if (child == dlg.MinimizeButton().GetHwnd() || child == dlg.CloseButton().GetHwnd()) return kWindowButtons;
    for (int i = 0; i < kPageCount; ++i)
        if (dlg.PageButton(i) && child == dlg.PageButton(i)->GetHwnd()) return kBarButtons;
    return kOtherChild;
}

// The work behind figure B. Making and releasing the surface and its graphics both fall inside the
// timing, because they are locals; the graphics is declared second and so is destroyed before the
// bitmap it draws on.
void NewSurfaceWithBackground(int width, int height, Gdiplus::Image* background)
{
    ui::LayeredSurface surface(width, height);
    Gdiplus::Graphics g(surface.Bitmap());
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    skin::DrawImage(g, background, 0, 0);
}

// Full repaint against the background alone.
RepaintFigures MeasureRatio(CVellQorvDlg& dlg, int n, int width, int height, Gdiplus::Image* background)
{
    const unsigned presentsBefore = dlg.PresentCount();
    const unsigned stillBefore = dlg.StillPictures();
    // A repaint as a page's request makes it, with the whole window shown.
    const Samples full = Time(n, [&] {
        dlg.PresentWholeNext();
        dlg.ComposeAndPresent();
    });
    const unsigned presented = dlg.PresentCount() - presentsBefore;
    const unsigned stillDrawn = dlg.StillPictures() - stillBefore;

    // The present alone: the surface the last repaint composed, shown again.
    Samples present, presentSmall, presentPage;
    if (const ui::LayeredSurface* shown = dlg.LastPicture()) {
        present = Time(n, [&] { shown->Present(dlg.GetHwnd(), &::UpdateLayeredWindow); });
        // The same picture again, but only a part of it: what the platform
        // does with a dirty rectangle.
        const RECT small = {200, 200, 220, 220};
        const RECT pageArea = {skin::kPageOriginX, skin::kPageOriginY, skin::kPageOriginX + 543,
                               skin::kPageOriginY + 359};
        presentSmall = Time(n, [&] { shown->PresentPart(dlg.GetHwnd(), &::UpdateLayeredWindowIndirect, small); });
        presentPage = Time(n, [&] { shown->PresentPart(dlg.GetHwnd(), &::UpdateLayeredWindowIndirect, pageArea); });
    }

    // After a change to the still layer: the kept picture drawn again.
    const Samples redrawn = Time(n, [&] {
        dlg.ForgetStillPicture();
        dlg.PresentWholeNext();
        dlg.ComposeAndPresent();
    });
    // After a change to the live layer only (the status line, which every
    // page shows): only the pixels that changed are shown.
    int flip = 0;
    const Samples changed = Time(n, [&] {
        state::Shared().StatusText.Set((++flip & 1) ? L"Server is OFF Line" : L"");
        dlg.ComposeAndPresent();
    });
    state::Shared().StatusText.Clear();
    const Samples look = Time(n, [&] { static_cast<void>(dlg.StillLook()); });

    const Samples fresh = Time(n, [&] { NewSurfaceWithBackground(width, height, background); });

    // The repaint as it was before the background was kept: a new surface,
    // everything drawn, then shown.
    const Samples old = Time(n, [&] {
        ui::LayeredSurface surface(width, height);
        {
            Gdiplus::Graphics g(surface.Bitmap());
            dlg.Compose(g, height);
        }
        surface.Present(dlg.GetHwnd(), &::UpdateLayeredWindow);
    });

    ui::LayeredSurface kept(width, height);
    Gdiplus::Graphics keptGraphics(kept.Bitmap());
    keptGraphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    const Samples drawOnly = Time(n, [&] { skin::DrawImage(keptGraphics, background, 0, 0); });

    std::printf("\n1. Full repaint against the background alone (%d timed runs each, after %d untimed)\n", n,
                kWarmUp);
    PrintRow("A  full repaint: ComposeAndPresent, whole window shown", full);
    PrintRow("P  present alone (UpdateLayeredWindow of the kept surface)", present);
    PrintRow("R  repaint with the kept picture drawn again, whole shown", redrawn);
    PrintRow("L  repaint after a live change (status line), part shown", changed);
    PrintRow("   look gathered (StillLook)", look);
    PrintRow("P1 present of a 20x20 part (UpdateLayeredWindowIndirect)", presentSmall);
    PrintRow("P2 present of the page area part (543x359)", presentPage);
    PrintRow("A0 the old repaint: new surface, everything drawn, shown", old);
    PrintRow("B  new surface + background image 129 drawn at (0, 0)", fresh);
    PrintRow("C  background image 129 drawn onto an existing surface", drawOnly);
    std::printf("  presents counted by the window: %u of %d; kept picture drawn %u times\n", presented,
                n + kWarmUp, stillDrawn);
    if (present.Median() > 0.0)
        std::printf("  a dirty rectangle: P1/P %.2f, P2/P %.2f (what the platform still does for a part)\n",
                    presentSmall.Median() / present.Median(), presentPage.Median() / present.Median());
    if (full.Median() > 0.0) std::printf("  A0/A %6.2f (medians)\n", old.Median() / full.Median());
    if (present.Median() > 0.0)
        std::printf("  ratio A/P  %6.2f (medians)   aim: within 1.5, %s\n", full.Median() / present.Median(),
                    full.Median() <= 1.5 * present.Median() ? "met" : "NOT met");
    long differ = -1;
    // The kept picture must not change a single pixel of the picture.
    dlg.ComposeAndPresent();
    if (const ui::LayeredSurface* shown = dlg.LastPicture()) {
        ui::LayeredSurface drawn(width, height);
        {
            Gdiplus::Graphics g(drawn.Bitmap());
            dlg.Compose(g, height);
        }
        differ = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) differ += drawn.Pixel(x, y) != shown->Pixel(x, y);
        std::printf("  pixels that differ between the shown picture and one drawn from nothing: %ld of %d\n", differ,
                    width * height);
    }
    if (fresh.Median() > 0.0 && drawOnly.Median() > 0.0) {
        std::printf("  ratio A/B  %6.2f (medians)  %6.2f (means)   <- baseline: what every repaint must start with\n",
                    full.Median() / fresh.Median(), full.Mean() / fresh.Mean());
        std::printf("  ratio A/C  %6.2f (medians)  %6.2f (means)   <- baseline: the background draw alone\n",
                    full.Median() / drawOnly.Median(), full.Mean() / drawOnly.Mean());
        std::printf("  aim: full repaint within 4 x the background: A/B %s, A/C %s\n",
                    full.Median() <= 4.0 * fresh.Median() ? "met" : "NOT met",
                    full.Median() <= 4.0 * drawOnly.Median() ? "met" : "NOT met");
    }
    RepaintFigures figures;
    figures.ran = true;
    figures.full = full;
    figures.present = present;
    figures.redrawn = redrawn;
    figures.changed = changed;
    figures.fresh = fresh;
    figures.drawOnly = drawOnly;
    figures.differ = differ;
    return figures;
}

// Clicks page `index`'s button as the operator does; true once the window
// has presented the picture that click made, with that page's window shown.
bool ClickPage(CVellQorvDlg& dlg, int index)
{
    CMyButton* button = dlg.PageButton(index);
    if (!button || !button->GetHwnd()) return false;
    const unsigned before = dlg.PresentCount();
    ::SendMessageW(button->GetHwnd(), BM_CLICK, 0, 0);
    // The console switches pages and presents within the click; whatever
    // it posted is delivered before the picture counts as shown.
    for (int tries = 0; dlg.PresentCount() == before && tries < 100; ++tries) {
        PumpPending();
        if (dlg.PresentCount() == before) ::Sleep(1);
    }
    Cpage* page = dlg.Page(index);
    return dlg.PresentCount() != before && page && ::IsWindowVisible(page->GetHwnd());
}

// The mouse button pressed (down) or released (up) over the middle of page
// `index`'s button, as the pointer sends it.
void PointerOnPageButton(CVellQorvDlg& dlg, int index, bool down)
{
    CMyButton* button = dlg.PageButton(index);
    if (!button || !button->GetHwnd()) return;
    RECT r = {};
    ::GetClientRect(button->GetHwnd(), &r);
    const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
    ::SendMessageW(button->GetHwnd(), down ? WM_LBUTTONDOWN : WM_LBUTTONUP, down ? MK_LBUTTON : 0, at);
}

// Page `index`'s button released after its press: true once the window has
// presented the picture the click made, with that page's window shown.
bool ReleasePageButton(CVellQorvDlg& dlg, int index)
{
    const unsigned before = dlg.PresentCount();
    PointerOnPageButton(dlg, index, false);
    Cpage* page = dlg.Page(index);
    return dlg.PresentCount() != before && page && ::IsWindowVisible(page->GetHwnd());
}

// The time from a click on page `page`'s button, with another offered page
// shown, to that page's picture presented.
Samples MeasurePageSwitch(CVellQorvDlg& dlg, int page, int n, double fullMedian)
{
    int other = -1;
    for (int i = 0; i < kPageCount && other < 0; ++i)
        if (i != page && (dlg.OfferedMask() & (1u << i))) other = i;
    Samples s;
    std::printf("\n1b. Page switch: click on the page's button to its picture presented (%d runs)\n", n);
    if (other < 0) {
        std::printf("  no other page is offered to switch from\n");
        return s;
    }
    // The click is the release of the button: the press before it shows the
    // button's hover look at once, as the pointer's arrival over it does.
    unsigned presents = 0, pictures = 0;
    Samples backToBack, firstTime;
    for (int i = 0; i < kWarmUp + n; ++i) {
        if (!ClickPage(dlg, other)) {
            std::printf("  the click on page %d's button did not show it\n", other);
            return Samples{};
        }
        PointerOnPageButton(dlg, page, true);
        PumpPending();
        const unsigned presentsBefore = dlg.PresentCount(), picturesBefore = dlg.StillPictures();
        const LONGLONG t0 = Now();
        const bool shown = ReleasePageButton(dlg, page);
        const LONGLONG t1 = Now();
        if (i >= kWarmUp) {
            s.Add(Micro(t0, t1));
            presents += dlg.PresentCount() - presentsBefore;
            pictures += dlg.StillPictures() - picturesBefore;
        }
        PumpPending();
        if (!shown || !ClickPage(dlg, other)) {
            std::printf("  the click on the page's button did not show it\n");
            return Samples{};
        }
        // Press and release back to back (BM_CLICK): two repaints.
        const LONGLONG t2 = Now();
        if (!ClickPage(dlg, page)) {
            std::printf("  the click on the page's button did not show it\n");
            return Samples{};
        }
        if (i >= kWarmUp) backToBack.Add(Micro(t2, Now()));
        // A switch whose kept picture is not there yet, as on a page's first showing.
        if (!ClickPage(dlg, other)) return Samples{};
        PointerOnPageButton(dlg, page, true);
        PumpPending();
        dlg.ForgetStillPicture();
        const LONGLONG t3 = Now();
        if (!ReleasePageButton(dlg, page)) return Samples{};
        if (i >= kWarmUp) firstTime.Add(Micro(t3, Now()));
        PumpPending();
    }
    // The page's command alone, without the press of its button (no focus
    // and no pressed look on the way).
    Samples command, same;
    unsigned commandPresents = 0, commandPictures = 0;
    for (int i = 0; i < kWarmUp + n; ++i) {
        ::SendMessageW(dlg.GetHwnd(), WM_COMMAND, MAKEWPARAM(kPageTable[other].commandId, BN_CLICKED), 0);
        PumpPending();
        const unsigned presentsBefore = dlg.PresentCount(), picturesBefore = dlg.StillPictures();
        const LONGLONG t0 = Now();
        ::SendMessageW(dlg.GetHwnd(), WM_COMMAND, MAKEWPARAM(kPageTable[page].commandId, BN_CLICKED), 0);
        PumpPending();
        const LONGLONG t1 = Now();
        // The same page chosen again: the switch's own work, nothing to show.
        ::SendMessageW(dlg.GetHwnd(), WM_COMMAND, MAKEWPARAM(kPageTable[page].commandId, BN_CLICKED), 0);
        PumpPending();
        const LONGLONG t2 = Now();
        if (i >= kWarmUp) {
            command.Add(Micro(t0, t1));
            same.Add(Micro(t1, t2));
            commandPresents += dlg.PresentCount() - presentsBefore;
            commandPictures += dlg.StillPictures() - picturesBefore;
        }
    }
    std::printf("  from the %ls page (index %d)\n", kPageTable[other].caption, other);
    PrintRow("S1 the page's command alone (no button pressed)", command);
    PrintRow("S0 the command of the page already shown (nothing changes)", same);
    std::printf("  S1 and S0: %.2f repaints shown, %.2f kept pictures drawn per pair\n",
                static_cast<double>(commandPresents) / n, static_cast<double>(commandPictures) / n);
    PrintRow("S  click (the release) to the new page's picture presented", s);
    PrintRow("S+ press and release back to back (BM_CLICK) to the picture", backToBack);
    PrintRow("S- S with no kept picture of the page yet (its first showing)", firstTime);
    std::printf("  per click: %.2f repaints shown, %.2f kept pictures drawn (the others were kept from before)\n",
                static_cast<double>(presents) / n, static_cast<double>(pictures) / n);
    if (fullMedian > 0.0)
        std::printf("  ratio S/A  %6.2f (medians)   aim: within 2, %s\n", s.Median() / fullMedian,
                    s.Median() <= 2.0 * fullMedian ? "met" : "NOT met");
    return s;
}

// The steps of ComposeAndPresent, repeated here one by one with the window's
// own children, so each step can be timed apart.
void MeasureSteps(CVellQorvDlg& dlg, const BenchCase& c, int n, int width, int height, Gdiplus::Image* background)
{
    HWND main = dlg.GetHwnd();
    Samples surfaceMade, backgroundDrawn, texts, graphicsEnded, presented, total;
    Samples groups[kGroupCount];
    int groupMembers[kGroupCount] = {};
    // As the window keeps them: the background drawn once, and one surface.
    ui::LayeredSurface picture(width, height);
    {
        Gdiplus::Graphics g(picture.Bitmap());
        g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        skin::DrawImage(g, background, 0, 0);
    }
    ui::LayeredSurface kept(width, height);
    for (int i = 0; i < kWarmUp + n; ++i) {
        const bool timed = i >= kWarmUp;
        double groupTime[kGroupCount] = {};
        const LONGLONG t0 = Now();
        ui::LayeredSurface* surface = &kept;
        auto g = std::make_unique<Gdiplus::Graphics>(surface->Bitmap());
        g->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        const LONGLONG t1 = Now();
        surface->CopyPixelsFrom(picture);
        const LONGLONG t2 = Now();
        {
            skin::SurfaceScope current(g.get());
            for (HWND child = ::GetWindow(main, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
                if (!::IsWindowVisible(child)) continue;
                const ChildGroup group = GroupOf(dlg, c.page, child);
                const LONGLONG c0 = Now();
                ::SendMessageW(child, ui::WM_REPAINT, 0, 0);
                groupTime[group] += Micro(c0, Now());
                if (i == 0) ++groupMembers[group];
            }
        }
        const LONGLONG t3 = Now();
        skin::DrawTextAt(*g, dlg.ServerText(), L"Arial", 17.0f, Gdiplus::FontStyleBold, kWhite, 24.0f, 4.0f);
        wchar_t status[kTextUnits];
        state::Shared().StatusText.CopyTo(status);
        skin::DrawTextAt(*g, status, L"Arial", 17.0f, Gdiplus::FontStyleBold, kWhite, 140.0f, 4.0f);
        skin::DrawTextAt(*g, dlg.VersionText(), L"Arial", 16.0f, Gdiplus::FontStyleBoldItalic, kVersionColour,
                         190.0f, static_cast<float>(height - 41));
        const LONGLONG t4 = Now();
        g.reset();
        const LONGLONG t5 = Now();
        surface->Present(main, &::UpdateLayeredWindow);
        const LONGLONG t6 = Now();
        if (!timed) continue;
        surfaceMade.Add(Micro(t0, t1));
        backgroundDrawn.Add(Micro(t1, t2));
        for (int k = 0; k < kGroupCount; ++k) groups[k].Add(groupTime[k]);
        texts.Add(Micro(t3, t4));
        graphicsEnded.Add(Micro(t4, t5));
        presented.Add(Micro(t5, t6));
        total.Add(Micro(t0, t6));
    }

    std::printf("\n2. The steps of drawing both layers of every part, timed apart: what the kept picture spares "
                "(%d runs)\n", n);
    PrintRow("graphics made on the kept surface", surfaceMade);
    PrintRow("background copied from the kept picture", backgroundDrawn);
    for (int k = 0; k < kGroupCount; ++k) {
        if (!groupMembers[k]) continue;
        char label[96];
        if (k == kPageWindow)
            std::snprintf(label, sizeof(label), "children: %s (%d)", c.title, groupMembers[k]);
        else
            std::snprintf(label, sizeof(label), "%s (%d)", kGroupNames[k], groupMembers[k]);
        PrintRow(label, groups[k]);
    }
    PrintRow("server text, status line and version", texts);
    PrintRow("graphics released", graphicsEnded);
    PrintRow("present (UpdateLayeredWindow)", presented);
    PrintRow("all steps", total);
    const double whole = total.Mean();
    if (whole > 0.0) {
        std::printf("  share of the mean: graphics %.0f%%, background copy %.0f%%, children %.0f%%, texts %.0f%%, "
                    "present %.0f%%, graphics released %.0f%%\n",
                    100.0 * surfaceMade.Mean() / whole, 100.0 * backgroundDrawn.Mean() / whole,
                    100.0 * (groups[0].Mean() + groups[1].Mean() + groups[2].Mean() + groups[3].Mean()) / whole,
                    100.0 * texts.Mean() / whole, 100.0 * presented.Mean() / whole,
                    100.0 * graphicsEnded.Mean() / whole);
    }
}

// The pieces a skinned button, a page and a text line are drawn with, each
// onto one kept surface.
void MeasureEventListPieces(CVellQorvDlg& dlg, int n, int width, int height)
{
    HWND main = dlg.GetHwnd();
    ui::LayeredSurface kept(width, height);
    Gdiplus::Graphics g(kept.Bitmap());
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    CMyButton* button = dlg.PageButton(kPageEvent);
    const std::wstring eventText = state::Shared().TempAlarmText.Get();
    const wchar_t* eventLine = eventText.c_str();

    std::printf("\n3. Pieces, each onto an existing surface (%d runs)\n", n);
    PrintRow("DIB section + memory DC made and released (no GDI+)", Time(n, [&] {
                 BITMAPINFO info = {};
                 info.bmiHeader.biSize = sizeof(info.bmiHeader);
                 info.bmiHeader.biWidth = width;
                 info.bmiHeader.biHeight = -height;
                 info.bmiHeader.biPlanes = 1;
                 info.bmiHeader.biBitCount = 32;
                 info.bmiHeader.biCompression = BI_RGB;
                 void* bits = nullptr;
                 qorv::unique_hgdiobj dib(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
                 qorv::unique_hdc dc(::CreateCompatibleDC(nullptr));
                 const qorv::select_object selected(dc.get(), dib.get());
             }));
    PrintRow("LayeredSurface made and released", Time(n, [&] { ui::LayeredSurface s(width, height); }));
    PrintRow("GDI+ graphics over the kept surface made and released",
             Time(n, [&] { Gdiplus::Graphics other(kept.Bitmap()); }));
    PrintRow("present of the kept surface", Time(n, [&] { kept.Present(main, &::UpdateLayeredWindow); }));
    {
        // The background is drawn onto a surface that is still fully
        // transparent, where source-over and a plain copy give the same pixels.
        Gdiplus::Image* background = skin::SharedImages().background.get();
        PrintRow("background onto a new surface, source-over (as now)", Time(n, [&] {
                     ui::LayeredSurface s(width, height);
                     Gdiplus::Graphics fresh(s.Bitmap());
                     skin::DrawImage(fresh, background, 0, 0);
                 }));
        PrintRow("background onto a new surface, CompositingModeSourceCopy", Time(n, [&] {
                     ui::LayeredSurface s(width, height);
                     Gdiplus::Graphics fresh(s.Bitmap());
                     fresh.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
                     skin::DrawImage(fresh, background, 0, 0);
                 }));
        ui::LayeredSurface over(width, height), copied(width, height);
        {
            Gdiplus::Graphics a(over.Bitmap());
            skin::DrawImage(a, background, 0, 0);
            Gdiplus::Graphics b(copied.Bitmap());
            b.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
            skin::DrawImage(b, background, 0, 0);
        }
        long differ = 0;
        int largest = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t p = over.Pixel(x, y), q = copied.Pixel(x, y);
                if (p == q) continue;
                ++differ;
                for (int shift = 0; shift < 32; shift += 8)
                    largest = std::max(largest, std::abs(static_cast<int>((p >> shift) & 0xFF) -
                                                         static_cast<int>((q >> shift) & 0xFF)));
            }
        std::printf("    pixels that differ between the two: %ld of %d, by at most %d in a channel\n", differ,
                    width * height, largest);
    }
    PrintRow("FontFamily \"Arial\" made and released", Time(n, [] { Gdiplus::FontFamily family(L"Arial"); }));
    PrintRow("family + Font 12 px bold + brush + format made and released", Time(n, [] {
                 Gdiplus::FontFamily family(L"Arial");
                 Gdiplus::Font font(&family, 12.0f, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
                 Gdiplus::SolidBrush brush{Gdiplus::Color(kWhite)};
                 Gdiplus::StringFormat format(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip);
             }));
    if (button) {
        const RECT r = button->Rect();
        PrintRow("button image drawn at its rectangle (DrawImageStretched)", Time(n, [&] {
                     skin::DrawImageStretched(g, button->CurrentImage(), r.left, r.top, r.right - r.left,
                                              r.bottom - r.top);
                 }));
        Gdiplus::FontFamily family(L"Arial");
        Gdiplus::Font font(&family, 12.0f, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
        Gdiplus::SolidBrush brush{Gdiplus::Color(kWhite)};
        Gdiplus::StringFormat format(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip);
        format.SetAlignment(Gdiplus::StringAlignmentCenter);
        const Gdiplus::RectF box(static_cast<float>(r.left), static_cast<float>(r.top + 22),
                                 static_cast<float>(r.right - r.left), 15.0f);
        const std::wstring caption = button->Caption();
        PrintRow("button caption DrawString only (font made beforehand)", Time(n, [&] {
                     g.DrawString(caption.c_str(), static_cast<INT>(caption.size()), &font, box, &format, &brush);
                 }));
        PrintRow("one CMyButton::Draw (image, caption objects, DrawString)", Time(n, [&] { button->Draw(g); }));
    }
    skin::Image icon = skin::LoadPng(CLogPage::kIconImage);
    PrintRow("page icon 185 drawn", Time(n, [&] { skin::DrawImage(g, icon.get(), 42, 115); }));
    PrintRow("page title, DrawTextAt 25 px bold", Time(n, [&] {
                 skin::DrawTextAt(g, L"Event List", L"Arial", 25.0f, Gdiplus::FontStyleBold, 0xFF009FB9, 87.0f,
                                  115.0f);
             }));
    {
        Gdiplus::FontFamily family(L"Arial");
        Gdiplus::Font font(&family, 15.0f, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
        Gdiplus::SolidBrush red{Gdiplus::Color(0xFFFF0000)};
        PrintRow("one event line DrawString only (font made beforehand)",
                 Time(n, [&] { g.DrawString(eventLine, -1, &font, Gdiplus::PointF(40.0f, 180.0f), &red); }));
    }
    if (Cpage* page = dlg.Page(kPageEvent)) {
        skin::SurfaceScope current(&g);
        PrintRow("the Event List page's whole WM_USER+100",
                 Time(n, [&] { ::SendMessageW(page->GetHwnd(), ui::WM_REPAINT, 0, 0); }));
    }
}

// ---- the Temperature page with five sensors ---------------------------------

// Five temperature sensors; the third reads 82 against a high limit of 75.
constexpr wchar_t kFiveSensorBoard[] = L"object 0 16 \"CPU Temperature\" value=45 info=0,90,5,1,0,0,0\n"
                                       L"object 0 17 \"System Temperature\" value=38 info=0,70,5,1,0,0,0\n"
                                       L"object 0 18 \"Board Temperature\" value=82 info=0,75,5,1,0,0,0\n"
                                       L"object 0 19 \"Chipset Temperature\" value=51 info=0,95,5,1,0,0,0\n"
                                       L"object 0 20 \"Memory Temperature\" value=40 info=0,85,5,1,0,0,0\n"
                                       L"object 1 32 \"CPU FAN\" value=2400 info=0,6000,600,1,0,0,0\n";
constexpr int kTemperatureRows = 5;

// Five fans, all within their limits.
constexpr wchar_t kFiveFanBoard[] = L"object 0 16 \"CPU Temperature\" value=45 info=0,90,5,1,0,0,0\n"
                                    L"object 1 32 \"CPU FAN\" value=2400 info=0,6000,600,1,0,0,0\n"
                                    L"object 1 33 \"System FAN 1\" value=1800 info=0,5000,500,1,0,0,0\n"
                                    L"object 1 34 \"System FAN 2\" value=1750 info=0,5000,500,1,0,0,0\n"
                                    L"object 1 35 \"Power FAN\" value=2100 info=0,5000,500,1,0,0,0\n"
                                    L"object 1 36 \"Chassis FAN\" value=1500 info=0,5000,500,1,0,0,0\n";

// Two controllable fans, as the main window's tests script them.
constexpr wchar_t kSmartFanBoard[] = L"object 0 16 \"CPU\" value=45 info=0,90,5,1,0,0,0\n"
                                     L"object 5 48 \"CPU Smart FAN\" value=0x46321E14 value2=0x64503C28\n"
                                     L"object 5 49 \"System Smart FAN\" value=0x46321E14 value2=0x64503C28\n";
// Counted from 0, so this is the third sensor, Board Temperature, whose 82 is over its limit of
// 75. MeasureTemperaturePieces also derives a row position from it.
constexpr int kAbnormalRow = 2;

CSensorListPage* TemperaturePage(CVellQorvDlg& dlg)
{
    return dynamic_cast<CSensorListPage*>(dlg.Page(kPageTemp));
}

// The abnormal sensor's Alert box checked, as an operator checks it: the
// page draws that row red, and only that one.
bool CheckAbnormalRowAlert(CVellQorvDlg& dlg)
{
    CSensorListPage* page = TemperaturePage(dlg);
    if (!page || page->Rows() != kTemperatureRows) {
        // A count of -1 in this line means there is no such page at all, as opposed to a page with
        // the wrong number of rows.
        std::printf("the Temperature page does not show %d rows (%d)\n", kTemperatureRows, page ? page->Rows() : -1);
        return false;
    }
    ::SendMessageW(page->AlertBox(kAbnormalRow).GetHwnd(), BM_CLICK, 0, 0);
    // BM_CLICK was sent and has already returned; pumping now lets messages that the click left in
    // the queue be handled before the rows are read.
    ui::PumpFor(50);
    for (int row = 0; row < kTemperatureRows; ++row) {
        // Checked in both directions: row 2 must be alerted and rows 0, 1, 3 and 4 must not. A
        // second red row, or none, would make the timed picture a different one from what the
        // title says, so the case stops.
        if (page->RowAlerted(row) != (row == kAbnormalRow)) {
            std::printf("row %d is %s red (abnormal 0x%02x, alert 0x%02x)\n", row,
                        page->RowAlerted(row) ? "drawn" : "not drawn", static_cast<unsigned>(page->AbnormalMask()),
                        static_cast<unsigned>(page->AlarmMask()));
            return false;
        }
    }
    return true;
}

void DescribeTemperatureRows(CVellQorvDlg& dlg)
{
    CSensorListPage* page = TemperaturePage(dlg);
    if (!page) return;
    std::printf("Readings:");
    for (int row = 0; row < page->Rows(); ++row)
        std::printf("%s %ls%s", row ? "," : "", page->ReadingTextOf(row).c_str(),
                    page->RowAlerted(row) ? " (Alert box checked, drawn red)" : "");
    std::printf("\n");
}

// The pieces the Temperature page is drawn with, each onto one kept surface.
void MeasureTemperaturePieces(CVellQorvDlg& dlg, int n, int width, int height)
{
    CSensorListPage* page = TemperaturePage(dlg);
    if (!page || page->Rows() == 0) return;
    ui::LayeredSurface kept(width, height);
    Gdiplus::Graphics g(kept.Bitmap());
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);

    std::printf("\n3. The Temperature page's pieces, each onto an existing surface (%d runs)\n", n);
    PrintRow("family + 2 fonts + 2 brushes + format made and released", Time(n, [] {
                 Gdiplus::FontFamily family(L"Arial");
                 Gdiplus::Font heading(&family, 12.0f, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
                 Gdiplus::Font row(&family, 18.0f, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
                 Gdiplus::SolidBrush normal{Gdiplus::Color(0xFF009FB9)};
                 Gdiplus::SolidBrush alerted{Gdiplus::Color(0xFFFF0000)};
                 Gdiplus::StringFormat oneLine;
                 oneLine.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
             }));
    PrintRow("row bar image 160 drawn", Time(n, [&] { skin::DrawImage(g, skin::SharedImages().rowBar.get(), 51, 170); }));
    {
        Gdiplus::FontFamily family(L"Arial");
        Gdiplus::Font font(&family, 18.0f, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
        Gdiplus::SolidBrush red{Gdiplus::Color(0xFFFF0000)};
        Gdiplus::StringFormat oneLine;
        oneLine.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
        const std::wstring name = L"Board Temperature";
        const std::wstring reading = page->ReadingTextOf(kAbnormalRow);
        const float y = 188.0f + 52.0f * kAbnormalRow;
        PrintRow("one row's name and reading DrawString (font made before)", Time(n, [&] {
                     g.DrawString(name.c_str(), -1, &font, Gdiplus::RectF(100.0f, y, 105.0f, 20.0f), &oneLine, &red);
                     g.DrawString(reading.c_str(), -1, &font, Gdiplus::RectF(210.0f, y, 105.0f, 20.0f), &oneLine,
                                  &red);
                 }));
    }
    PrintRow("one Alert check box drawn (CMyCheckBox::Draw)",
             Time(n, [&] { page->AlertBox(kAbnormalRow).Draw(g); }));
    PrintRow("one limit field drawn (CMyEDIT::Draw)", Time(n, [&] { page->HighEdit(kAbnormalRow).Draw(g); }));
    {
        skin::SurfaceScope current(&g);
        PrintRow("the Temperature page's whole WM_USER+100",
                 Time(n, [&] { ::SendMessageW(page->GetHwnd(), ui::WM_REPAINT, 0, 0); }));
    }
}

// The DIO page with 8 inputs and 8 outputs, some of each high.
bool CheckDioPins(CVellQorvDlg& dlg)
{
    Cpage* page = dlg.Page(kPageDio);
    if (!page || !page->GetHwnd()) {
        std::printf("the DIO page has no window\n");
        return false;
    }
    return true;
}

void DescribeDioPins(CVellQorvDlg&)
{
    // A fixed text that has to be kept in step with the dio line of the script in Run. There
    // in=0x05 has bits 0 and 2 set, which are inputs 1 and 3 counted from 1, and out=0x02 has bit
    // 1 set, which is output 2.
    std::printf("Pins: inputs 1 and 3 high, output 2 high\n");
}

void MeasureDioPieces(CVellQorvDlg& dlg, int n, int width, int height)
{
    Cpage* page = dlg.Page(kPageDio);
    ui::LayeredSurface kept(width, height);
    Gdiplus::Graphics g(kept.Bitmap());
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    std::printf("\n3. The DIO page's pieces, each onto an existing surface (%d runs)\n", n);
    skin::SurfaceScope current(&g);
    PrintRow("the DIO page's own drawing (PaintPage)", Time(n, [&] { page->PaintPage(); }));
    PrintRow("the DIO page's whole WM_USER+100 (with its 16 boxes)",
             Time(n, [&] { ::SendMessageW(page->GetHwnd(), ui::WM_REPAINT, 0, 0); }));
}

// Resources before and after `count` repaints, with checkpoints between.
void MeasureResources(CVellQorvDlg& dlg, int count)
{
    std::printf("\n4. Resources over %d repaints (messages pumped every 100 repaints): each changes the status "
                "line; every 10th shows the whole window, every 50th draws the kept picture again\n",
                count);
    ChooseSources();
    PrintSources();
    PumpPending();
    const Resources before = SampleResources();
    const unsigned presentsBefore = dlg.PresentCount();
    const int step = count >= 4 ? count / 4 : count;
    std::printf("  %9s %16s %9s %9s %9s\n", "repaints", "private bytes", "handles", "GDI", "USER");
    PrintResourceRow(0, before);
    double seconds = 0.0;
    for (int i = 1; i <= count; ++i) {
        state::Shared().StatusText.Set((i & 1) ? L"Server is OFF Line" : L"");
        if (i % 10 == 0) dlg.PresentWholeNext();
        if (i % 50 == 0) dlg.ForgetStillPicture();
        const LONGLONG t0 = Now();
        dlg.ComposeAndPresent();
        if (i % 100 == 0) PumpPending();
        seconds += Micro(t0, Now()) / 1e6;
        if (step && i % step == 0 && i != count) PrintResourceRow(i, SampleResources());
    }
    state::Shared().StatusText.Clear();
    PumpPending();
    const Resources after = SampleResources();
    PrintResourceRow(count, after);
    const unsigned presented = dlg.PresentCount() - presentsBefore;
    std::printf("  %u of %d repaints presented in %.1f s (%.1f us each)\n", presented, count, seconds,
                presented ? seconds * 1e6 / presented : 0.0);
    if (presented > static_cast<unsigned>(count))
        std::printf("  the %u more are the visible page's own repaint requests after its polls, delivered while "
                    "messages were pumped\n",
                    presented - static_cast<unsigned>(count));
    PrintCount("private bytes", before.privateBytes, after.privateBytes, g_sources.privateBytes);
    PrintCount("handles", before.handles, after.handles, g_sources.handles);
    PrintCount("GDI objects", before.gdiObjects, after.gdiObjects, g_sources.gdiObjects);
    PrintCount("USER objects", before.userObjects, after.userObjects, g_sources.userObjects);
}

void DescribeEventTexts(CVellQorvDlg&)
{
    std::printf("Event texts: \"%ls\" / \"%ls\" / \"%ls\"\n", state::Shared().TempAlarmText.Get().c_str(),
                state::Shared().FanAlarmText.Get().c_str(), state::Shared().WdtStartText.Get().c_str());
}

// Gives FillEventTexts the signature that BenchCase::prepare needs; it has nothing to check and so
// reports success.
bool FillEventList(CVellQorvDlg&)
{
    FillEventTexts();
    return true;
}

RepaintFigures MeasureAll(CVellQorvDlg& dlg, const BenchCase& c, const Options& options)
{
    Gdiplus::Image* background = skin::SharedImages().background.get();
    const int width = skin::Width(background);
    const int height = skin::Height(background);
    HWND main = dlg.GetHwnd();

    int children = 0;
    for (HWND child = ::GetWindow(main, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::IsWindowVisible(child)) ++children;
    std::printf("Main window %dx%d, offered pages 0x%03x, %d visible children, %s visible\n", width, height,
                dlg.OfferedMask(), children, c.title);
    if (c.describe) c.describe(dlg);

    // A picture of what is measured, for a person to look at.
    {
        ui::LayeredSurface surface(width, height);
        {
            Gdiplus::Graphics g(surface.Bitmap());
            dlg.Compose(g, height);
        }
        if (surface.SavePng(c.shot.c_str())) std::printf("Composed picture: %ls\n", c.shot.c_str());
    }

    RepaintFigures figures = MeasureRatio(dlg, options.repaints, width, height, background);
    figures.pageSwitch = MeasurePageSwitch(dlg, c.page, options.repaints, figures.full.Median());
    MeasureSteps(dlg, c, options.repaints, width, height, background);
    if (c.measurePieces) c.measurePieces(dlg, options.repaints, width, height);
    if (options.soak > 0) MeasureResources(dlg, options.soak);
    return figures;
}

bool HostIsIntel()
{
    int r[4] = {};
    __cpuid(r, 0);
    return IsIntelVendor(static_cast<uint32_t>(r[1]), static_cast<uint32_t>(r[3]), static_cast<uint32_t>(r[2]));
}

// One case from a fresh start: its board in this process, the connection a
// local login makes, the main window after the login, the case's page shown.
int RunCase(const BenchCase& c, const Options& options, RepaintFigures& figures)
{
    std::printf("\n==== %s ====\n", c.title);
    std::shared_ptr<boardsim::BoardModel> board;
    bench::ConsoleLogin login;
    if (c.remote) {
        login.remote = true;
        login.server = kRemoteServer;
        login.user = kRemoteUser;
        login.password = kRemotePassword;
    }
    if (c.page == kPageCpu && !HostIsIntel()) {
        // The page is offered on an Intel processor only: this machine's is
        // not, so the page shows a recorded one.
        std::printf("This processor is not an Intel one: the CPU page shows a recorded Intel processor\n");
        login.beforeCreate = [](CVellQorvDlg& dlg, session::FirmwareSession& session) {
            dlg.ReplacePage(kPageCpu, MakePage<CCpuPage>(session, recordedcpu::IntelDesktop()));
        };
    }
    std::wstring script = c.board;
    if (c.remote) script += kRemoteMachineLine;
    return bench::WithConsoleLoggedIn(login, script.c_str(), c.page, board, [](boardsim::BoardModel&) {},
                                      [&](CVellQorvDlg& dlg) {
        if (!(dlg.OfferedMask() & (1u << c.page))) {
            figures.missing = "not offered";
            std::printf("%s is not offered by this login (offered pages 0x%03x)\n", c.title, dlg.OfferedMask());
            return 1;
        }
        Cpage* page = dlg.Page(c.page);
        if (!page || !page->GetHwnd() || !::IsWindowVisible(page->GetHwnd())) {
            figures.missing = "not visible";
            std::printf("%s is not visible\n", c.title);
            return 1;
        }
        if (c.prepare && !c.prepare(dlg)) {
            figures.missing = "not prepared";
            return 1;
        }
        figures = MeasureAll(dlg, c, options);
        return 0;
    });
}

void PrintSummaryHeader()
{
    std::printf("\nSummary (medians; A full repaint, P present alone, S page switch; aims: A/P within 1.5, S/A "
                "within 2;\n  R repaint with the kept picture drawn again, L repaint after a live change, "
                "part shown)\n");
    std::printf("  %-12s %10s %10s %6s %-7s %8s %10s %6s %-7s %10s %6s %10s %6s\n", "case", "A us", "P us", "A/P",
                "aim 1.5", "pixels", "S us", "S/A", "aim 2", "R us", "R/P", "L us", "L/P");
}

void PrintSummaryRow(const wchar_t* name, const RepaintFigures& f)
{
    if (!f.ran) {
        std::printf("  %-12ls %s\n", name, f.missing.empty() ? "not run" : f.missing.c_str());
        return;
    }
    const double a = f.full.Median(), p = f.present.Median(), sw = f.pageSwitch.Median();
    std::printf("  %-12ls %10.1f %10.1f", name, a, p);
    if (p > 0.0)
        std::printf(" %6.2f %-7s", a / p, a <= 1.5 * p ? "met" : "NOT met");
    else
        std::printf(" %6s %-7s", "-", "-");
    if (f.differ >= 0)
        std::printf(" %8ld", f.differ);
    else
        std::printf(" %8s", "-");
    if (!f.pageSwitch.us.empty() && a > 0.0)
        std::printf(" %10.1f %6.2f %-7s", sw, sw / a, sw <= 2.0 * a ? "met" : "NOT met");
    else
        std::printf(" %10s %6s %-7s", "-", "-", "-");
    const double r = f.redrawn.Median(), l = f.changed.Median();
    if (p > 0.0)
        std::printf(" %10.1f %6.2f %10.1f %6.2f\n", r, r / p, l, l / p);
    else
        std::printf(" %10.1f %6s %10.1f %6s\n", r, "-", l, "-");
}

int Run(const Options& options)
{
    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    g_ticksPerMicrosecond = static_cast<double>(frequency.QuadPart) / 1e6;

    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    skin::GdiplusSession gdiplus;
    if (!gdiplus.ok()) {
        std::printf("GDI+ did not start\n");
        return 1;
    }
    skin::LoadSharedImages();
    Gdiplus::Image* background = skin::SharedImages().background.get();
    if (!background) {
        std::printf("background image 129 missing\n");
        return 1;
    }
    qorv::com_init com;
    if (!com.succeeded()) {
        std::printf("COM did not start: 0x%08lx\n", static_cast<unsigned long>(com.result()));
        return 1;
    }

    const std::wstring folder = bench::UseWorkFolder(L"bench-work");

    constexpr wchar_t kOneSensorBoard[] = L"object 0 16 \"CPU\" value=45 info=0,90,5,1,0,0,0\n"
                                          L"object 1 32 \"CPU FAN\" value=2400 info=0,6000,600,1,0,0,0\n";
    const BenchCase cases[] = {
        {L"setup", "the SETUP page", kPageSetup, kOneSensorBoard, false, nullptr, nullptr, nullptr,
         folder + L"setup.png"},
        {L"temperature", "the Temperature page (5 sensors, 1 red)", kPageTemp, kFiveSensorBoard, false,
         CheckAbnormalRowAlert, DescribeTemperatureRows, MeasureTemperaturePieces,
         options.tempShot.empty() ? folder + L"temperature.png" : options.tempShot},
        {L"fan", "the FAN page (5 fans)", kPageFan, kFiveFanBoard, false, nullptr, nullptr, nullptr,
         folder + L"fan.png"},
        {L"smartfan", "the Smart Fan page (2 fans)", kPageSmartFan, kSmartFanBoard, false, nullptr, nullptr,
         nullptr, folder + L"smartfan.png"},
        {L"dio", "the DIO page (8 inputs, 8 outputs)", kPageDio,
         L"object 0 16 \"CPU\" value=45 info=0,90,5,1,0,0,0\n"
         L"dio 8 8 in=0x05 out=0x02\n",
         false, CheckDioPins, DescribeDioPins, MeasureDioPieces, folder + L"dio.png"},
        {L"wdt", "the Watch Dog Timer page", kPageWdt, kOneSensorBoard, false, nullptr, nullptr, nullptr,
         folder + L"wdt.png"},
        // After the pages exist: the temperature page clears its alarm text when it is made.
        {L"events", "the Event List page", kPageEvent, kOneSensorBoard, false, FillEventList, DescribeEventTexts,
         MeasureEventListPieces, options.shot.empty() ? folder + L"event_list.png" : options.shot},
        {L"power", "the POWER page (remote login)", kPagePower, kOneSensorBoard, true, nullptr, nullptr, nullptr,
         folder + L"power.png"},
        {L"cpu", "the CPU page (local login)", kPageCpu, kOneSensorBoard, false, nullptr, nullptr, nullptr,
         folder + L"cpu.png"},
    };
    static_assert(std::size(cases) == std::size(kCaseNames), "one case for each name");

    int status = 0;
    RepaintFigures figures[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i)
        if (options.only.empty() || options.only == cases[i].name) status |= RunCase(cases[i], options, figures[i]);

    PrintSummaryHeader();
    for (size_t i = 0; i < std::size(cases); ++i)
        if (options.only.empty() || options.only == cases[i].name) PrintSummaryRow(cases[i].name, figures[i]);
    skin::ReleaseSharedImages();
    return status;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::printf("usage: compose_bench [-n REPAINTS] [-soak REPAINTS]\n"
                    "                     [-case setup|temperature|fan|smartfan|dio|wdt|events|power|cpu|all]\n"
                    "                     [-shot FILE.png] [-tempshot FILE.png]\n");
        return 2;
    }
    try {
        return Run(options);
    } catch (...) {
        std::printf("failed: exception\n");
        return 1;
    }
}
