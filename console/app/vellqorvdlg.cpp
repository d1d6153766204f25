#include "app/vellqorvdlg.h"

#include <cstdio>

#include <qorv/com.h>

#include "login/login.h"
#include "logs/eventlog.h"
#include "pages/beeppage.h"
#include "pages/cpupage.h"
#include "pages/diopage.h"
#include "pages/fanpage.h"
#include "pages/logpage.h"
#include "pages/powerpage.h"
#include "pages/smartfanpage.h"
#include "pages/temppage.h"
#include "pages/voltagepage.h"
#include "pages/wdtpage.h"
#include "res/resource.h"
#include "skin/sharedimages.h"
#include "skin/surface.h"
#include "state/sharedstate.h"
#include "ui/consolewindows.h"
#include "ui/messages.h"
#include "ui/wait.h"

namespace {

class CAboutDlg : public ui::CDialog {
public:
    CAboutDlg() : ui::CDialog(IDD_ABOUTBOX) {}
};

constexpr Gdiplus::ARGB kVersionColour = 0xFF1288A1;
constexpr Gdiplus::ARGB kWhite = 0xFFFFFFFF;

// The window's layout, on its surface.
constexpr int kPageWidth = 543;
constexpr int kPageHeight = 359;
constexpr int kMinimizeX = 480, kCloseX = 510, kWindowButtonY = 5;
constexpr float kServerTextX = 24.0f, kStatusTextX = 140.0f, kTopTextY = 4.0f, kTopTextPx = 17.0f;
// The version: large before login, smaller after it; its top is measured from
// the bottom of the background.
constexpr float kLoginVersionX = 320.0f, kLoginVersionPx = 19.0f;
constexpr int kLoginVersionFromBottom = 58;
constexpr float kVersionX = 190.0f, kVersionPx = 16.0f;
constexpr int kVersionFromBottom = 41;
} // namespace

CVellQorvDlg::CVellQorvDlg(session::FirmwareSession& session, bool withLoginPanel)
    : ui::CDialog(IDD_VELLQORV_DIALOG), session_(session), withLoginPanel_(withLoginPanel), reconnect_(session)
{
    state::Shared().closing = 0;
    // The order of creation fixes the names of each page's events.
    pages_[kPageWdt] = MakePage<CWdtPage>(session);
    pages_[kPageTemp] = MakePage<CTempPage>(session);
    pages_[kPageFan] = MakePage<CFanPage>(session);
    pages_[kPageVoltage] = MakePage<CVoltagePage>(session);
    pages_[kPagePower] = MakePage<CPowerPage>(session);
    pages_[kPageDio] = MakePage<CDioPage>(session);
    pages_[kPageSmartFan] = MakePage<CSmartFanPage>(session);
    pages_[kPageSetup] = MakePage<CBeepPage>(session);
    pages_[kPageEvent] = MakePage<CLogPage>(session);
    pages_[kPageCpu] = MakePage<CCpuPage>(session);
}

CVellQorvDlg::~CVellQorvDlg() noexcept
{
    reconnect_.Stop();
    DestroyPages();
    login_.reset();
    DestroyWindow();
}

// The index must be 0 to 9 and is not checked. To appear in the page bar, a replacement has to be
// in place when OnLoginComplete probes the pages.
void CVellQorvDlg::ReplacePage(int index, std::unique_ptr<Cpage> page)
{
    pages_[index] = std::move(page);
}

BOOL CVellQorvDlg::OnInitDialog()
{
    HWND hwnd = GetHwnd();
    reconnect_.Attach(hwnd);
    if (HMENU menu = ::GetSystemMenu(hwnd, FALSE)) {
        ::AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        ::AppendMenuW(menu, MF_STRING, IDM_ABOUTBOX, L"&About Qorv...");
    }
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    icon_.reset(static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                                ::GetSystemMetrics(SM_CXICON), ::GetSystemMetrics(SM_CYICON), 0)));
    smallIcon_.reset(static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                                     ::GetSystemMetrics(SM_CXSMICON),
                                                     ::GetSystemMetrics(SM_CYSMICON), 0)));
    ::SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.get()));
    ::SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_.get()));
    wchar_t title[kTextUnits];
    std::swprintf(title, kTextUnits, L"Qorv %ls", kVersion);
    ::SetWindowTextW(hwnd, title);

    user32_.reset(::LoadLibraryW(L"user32.dll"));
    if (user32_) {
        updateLayeredWindow_ = reinterpret_cast<ui::LayeredSurface::UpdateLayeredWindowFn>(
            reinterpret_cast<void*>(::GetProcAddress(user32_.get(), "UpdateLayeredWindow")));
        updateIndirect_ = reinterpret_cast<ui::LayeredSurface::UpdateLayeredWindowIndirectFn>(
            reinterpret_cast<void*>(::GetProcAddress(user32_.get(), "UpdateLayeredWindowIndirect")));
    }

    for (int i = 0; i < kPageCount; ++i) {
        buttonImages_[2 * i] = skin::LoadPng(kPageTable[i].normalImage);
        buttonImages_[2 * i + 1] = skin::LoadPng(kPageTable[i].hoverImage);
    }

    Gdiplus::Image* background = skin::SharedImages().background.get();
    const int width = skin::Width(background);
    const int height = skin::Height(background);
    ::SetWindowPos(hwnd, nullptr, (::GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                   (::GetSystemMetrics(SM_CYSCREEN) - height) / 2, width, height, SWP_NOZORDER | SWP_NOACTIVATE);

    // The window buttons exist from the start and appear with the page bar.
    const RECT none = {0, 0, 0, 0};
    minimize_.normalImage = skin::SharedImages().minimizeNormal.get();
    minimize_.hoverImage = skin::SharedImages().minimizeHover.get();
    minimize_.Create(L"", WS_CHILD, none, hwnd, kMinimizeId, skin::Look::InDialog());
    close_.normalImage = skin::SharedImages().closeNormal.get();
    close_.hoverImage = skin::SharedImages().closeHover.get();
    close_.Create(L"", WS_CHILD, none, hwnd, kCloseId, skin::Look::InDialog());

    if (withLoginPanel_) {
        login_ = std::make_unique<CLogin>(session_);
        if (login_->Create(hwnd)) {
            login_->Move(0, 0, width, height);
            login_->Show(true);
            login_->StartupLoginStep();
        }
    }
    return TRUE;
}

INT_PTR CVellQorvDlg::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case ui::WM_REPAINT:
        if (!state::Shared().closing) ComposeAndPresent();
        return TRUE;
    case ui::WM_LOGIN_COMPLETE:
        if (!state::Shared().closing) OnLoginComplete(wParam);
        return TRUE;
    // Once closing, the pages are being stopped and destroyed: nothing may
    // reach them, and no reconnect may start.
    case ui::WM_SAVE_ALL:
        if (!state::Shared().closing) ForEachPageWithWindow(&Cpage::SaveSettings);
        return TRUE;
    case ui::WM_LOAD_ALL:
        if (!state::Shared().closing) ForEachPageWithWindow(&Cpage::LoadSettings);
        return TRUE;
    case ui::WM_CONNECTION_LOST:
        if (!state::Shared().closing) reconnect_.OnConnectionLost();
        return TRUE;
    case ui::WM_CONNECTION_BACK:
        if (!state::Shared().closing) OnConnectionBack();
        return TRUE;
    case CReconnect::kStopTimerMessage:
        reconnect_.StopTimer();
        return TRUE;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
            CAboutDlg about;
            about.DoModal(GetHwnd());
            return TRUE;
        }
        return FALSE;
    case WM_PAINT:
        if (::IsIconic(GetHwnd())) {
            PaintMinimized();
        } else {
            PAINTSTRUCT ps;
            ::BeginPaint(GetHwnd(), &ps);
            ::EndPaint(GetHwnd(), &ps);
            presentWhole_ = true;
            if (!state::Shared().closing) ComposeAndPresent();
        }
        return TRUE;
    case WM_NCPAINT:
        return TRUE;
    case WM_SHOWWINDOW:
        // A layered window gets no paint request of its own once presented.
        presentWhole_ = true;
        if (wParam) ::PostMessageW(GetHwnd(), ui::WM_REPAINT, 0, 0);
        return FALSE;
    case WM_SIZE:
    case WM_DISPLAYCHANGE:
        // What the window showed may be gone (restored from the task bar).
        presentWhole_ = true;
        return FALSE;
    case WM_LBUTTONDOWN:
        DragWindow(GetHwnd());
        return TRUE;
    default:
        return ui::CDialog::OnMessage(message, wParam, lParam, result);
    }
}

void CVellQorvDlg::PaintMinimized()
{
    PAINTSTRUCT ps;
    HDC dc = ::BeginPaint(GetHwnd(), &ps);
    RECT r;
    ::GetClientRect(GetHwnd(), &r);
    const int cx = ::GetSystemMetrics(SM_CXICON);
    const int cy = ::GetSystemMetrics(SM_CYICON);
    ::DrawIcon(dc, (r.right - r.left - cx + 1) / 2, (r.bottom - r.top - cy + 1) / 2, icon_.get());
    ::EndPaint(GetHwnd(), &ps);
}

void CVellQorvDlg::Compose(Gdiplus::Graphics& g, int height)
{
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    skin::DrawImage(g, skin::SharedImages().background.get(), 0, 0);
    for (skin::Layer layer : {skin::Layer::Still, skin::Layer::Live}) {
        skin::LayerScope drawn(layer);
        ComposeOverBackground(g, height);
    }
}

void CVellQorvDlg::ComposeOverBackground(Gdiplus::Graphics& g, int height)
{
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    {
        skin::SurfaceScope current(&g);
        ui::RepaintVisibleChildren(GetHwnd());
    }
    // The server text and the version are still; the status line is live
    // (the pages' workers set and clear it).
    if (skin::DrawsStill()) {
        skin::DrawTextAt(g, serverText_, L"Arial", kTopTextPx, Gdiplus::FontStyleBold, kWhite, kServerTextX,
                         kTopTextY);
        if (offered_ == 0)
            skin::DrawTextAt(g, kVersion, L"Arial", kLoginVersionPx, Gdiplus::FontStyleBoldItalic, kVersionColour,
                             kLoginVersionX, static_cast<float>(height - kLoginVersionFromBottom));
        else
            skin::DrawTextAt(g, versionText_, L"Arial", kVersionPx, Gdiplus::FontStyleBoldItalic, kVersionColour,
                             kVersionX, static_cast<float>(height - kVersionFromBottom));
    }
    if (skin::DrawsLive()) {
        wchar_t status[kTextUnits];
        state::Shared().StatusText.CopyTo(status);
        skin::DrawTextAt(g, status, L"Arial", kTopTextPx, Gdiplus::FontStyleBold, kWhite, kStatusTextX, kTopTextY);
    }
}

bool CVellQorvDlg::PrepareSurfaces()
{
    if (background_) return true;
    // The background image is drawn once, exactly as a repaint from nothing
    // draws it onto its fresh, fully transparent surface.
    Gdiplus::Image* background = skin::SharedImages().background.get();
    const int width = skin::Width(background);
    const int height = skin::Height(background);
    auto picture = std::make_unique<ui::LayeredSurface>(width, height);
    if (!picture->ok()) return false;
    {
        Gdiplus::Graphics g(picture->Bitmap());
        g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        skin::DrawImage(g, background, 0, 0);
    }
    std::array<KeptPicture, kKeptPictures> kept;
    for (KeptPicture& k : kept) {
        k.surface = std::make_unique<ui::LayeredSurface>(width, height);
        if (!k.surface->ok()) return false;
    }
    std::array<std::unique_ptr<ui::LayeredSurface>, 2> surfaces = {
        std::make_unique<ui::LayeredSurface>(width, height), std::make_unique<ui::LayeredSurface>(width, height)};
    if (!surfaces[0]->ok() || !surfaces[1]->ok()) return false;
    kept_ = std::move(kept);
    surfaces_ = std::move(surfaces);
    shown_ = -1;
    background_ = std::move(picture);
    return true;
}

skin::LookKey CVellQorvDlg::StillLook()
{
    skin::LookKey key;
    key.AddText(serverText_, kTextUnits);
    key.AddText(versionText_, kTextUnits);
    key.Add(static_cast<uint64_t>(offered_));
    skin::LookScope gathering(&key);
    ui::AddVisibleChildrenLook(GetHwnd());
    return key;
}

void CVellQorvDlg::ForgetStillPicture() noexcept
{
    for (KeptPicture& k : kept_) k.valid = false;
}

const ui::LayeredSurface* CVellQorvDlg::StillPicture(const skin::LookKey& look)
{
    for (KeptPicture& k : kept_) {
        if (k.valid && k.look == look) {
            k.lastUse = ++uses_;
            return k.surface.get();
        }
    }
    // Drawn in place of a picture not in use, else of the one used longest ago.
    KeptPicture* slot = &kept_[0];
    for (KeptPicture& k : kept_) {
        if (!slot->valid) break;
        if (!k.valid || k.lastUse < slot->lastUse) slot = &k;
    }
    slot->surface->CopyPixelsFrom(*background_);
    {
        Gdiplus::Graphics g(slot->surface->Bitmap());
        skin::LayerScope still(skin::Layer::Still);
        ComposeOverBackground(g, slot->surface->Height());
    }
    ++stillPictures_;
    // A page's worker may have changed a state the look holds while the
    // picture was drawn; the picture then serves this repaint only.
    slot->look = look;
    slot->valid = StillLook() == look;
    slot->lastUse = ++uses_;
    return slot->surface.get();
}

void CVellQorvDlg::Show(int next)
{
    const ui::LayeredSurface& picture = *surfaces_[next];
    bool shown;
    if (presentWhole_ || shown_ < 0 || !updateIndirect_) {
        shown = picture.Present(GetHwnd(), updateLayeredWindow_);
    } else {
        const RECT changed = picture.DifferenceFrom(*surfaces_[shown_]);
        // Nothing changed: the window shows this picture already.
        shown = ::IsRectEmpty(&changed) || picture.PresentPart(GetHwnd(), updateIndirect_, changed);
    }
    // After a failure nothing is known of what the window shows.
    presentWhole_ = !shown;
    shown_ = shown ? next : -1;
}

// Changes made under a hold end in one repaint, which the holder makes once
// the hold is over.
class CVellQorvDlg::RepaintHold {
public:
    explicit RepaintHold(CVellQorvDlg& window) noexcept : window_(window) { ++window_.holds_; }
    ~RepaintHold() { --window_.holds_; }
    RepaintHold(const RepaintHold&) = delete;
    RepaintHold& operator=(const RepaintHold&) = delete;

private:
    CVellQorvDlg& window_;
};

void CVellQorvDlg::ComposeAndPresent()
{
    // Repaint requests made while the window is still hidden (controls being
    // created) would push a picture without its children; showing the window
    // composes it anew.
    if (!::IsWindowVisible(GetHwnd())) return;
    // A repaint asked for while one is being composed (a message delivered
    // meanwhile), or while repaints are held, is made once that one is shown.
    if (composing_ || holds_ != 0) {
        composeAgain_ = true;
        return;
    }
    composing_ = true;
    do {
        composeAgain_ = false;
        if (!PrepareSurfaces()) break;
        const ui::LayeredSurface* still = StillPicture(StillLook());
        const int next = shown_ == 0 ? 1 : 0;
        ui::LayeredSurface& surface = *surfaces_[next];
        if (!surface.CopyPixelsFrom(*still)) break;
        {
            Gdiplus::Graphics g(surface.Bitmap());
            skin::LayerScope live(skin::Layer::Live);
            ComposeOverBackground(g, surface.Height());
        }
        Show(next);
        ++presents_;
    } while (composeAgain_);
    composing_ = false;
}

void CVellQorvDlg::OnLoginComplete(WPARAM loadSettings)
{
    {
        // Everything the login completes is shown in one repaint.
        const RepaintHold hold(*this);
        HWND hwnd = GetHwnd();
        offered_ = 0;
        for (int i = 0; i < kPageCount; ++i)
            if (pages_[i] && !pages_[i]->GetHwnd() && pages_[i]->PageProbe(i) == 0) offered_ |= 1u << i;

        const auto bar = LayoutPageBar(offered_);
        for (int i = kPageCount - 1; i >= 0; --i) {
            if (!bar[i].present) continue;
            auto button = std::make_unique<CMyButton>();
            button->fontFamily = L"Arial";
            button->fontSize = 12.0f;
            button->normalColor = 0xFFFFFFFF;
            button->hoverColor = 0xFF9F8923;
            button->normalImage = buttonImages_[2 * i].get();
            button->hoverImage = buttonImages_[2 * i + 1].get();
            const RECT& r = bar[i].rect;
            const int captionY = r.top + kBarCaptionOffsetY;
            button->Create(kPageTable[i].caption, WS_CHILD, r, hwnd, kPageTable[i].commandId,
                           skin::Look::InDialog().CaptionAt(0, captionY));
            pageButtons_[i] = std::move(button);

            pages_[i]->SetTitle(kPageTable[i].title);
            if (pages_[i]->CreatePage(hwnd))
                ::SetWindowPos(pages_[i]->GetHwnd(), nullptr, skin::kPageOriginX, skin::kPageOriginY, kPageWidth,
                               kPageHeight, SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
        }

        minimize_.SetRect(RECT{kMinimizeX, kWindowButtonY, kMinimizeX + skin::Width(minimize_.normalImage),
                               kWindowButtonY + skin::Height(minimize_.normalImage)});
        close_.SetRect(RECT{kCloseX, kWindowButtonY, kCloseX + skin::Width(close_.normalImage),
                            kWindowButtonY + skin::Height(close_.normalImage)});

        for (auto& button : pageButtons_)
            if (button) ::ShowWindow(button->GetHwnd(), SW_SHOW);
        ::ShowWindow(minimize_.GetHwnd(), SW_SHOW);
        ::ShowWindow(close_.GetHwnd(), SW_SHOW);

        const int first = LowestOffered(offered_);
        if (first >= 0) {
            pages_[first]->Show(true);
            pageButtons_[first]->SetSelected(true);
            pageButtons_[first]->SetLook(true);
        }

        if (loadSettings) ForEachPageWithWindow(&Cpage::LoadSettings);

        CEventLog().WriteLogin(session_.Access().UserName());

        SetConsoleText(serverText_, session_.Access().Server().c_str());
        SetConsoleText(versionText_, kVersion);
    }
    ComposeAndPresent();
}

bool CVellQorvDlg::OnCommand(UINT id, UINT code, HWND control)
{
    if (id == kMinimizeId) {
        ::ShowWindow(GetHwnd(), SW_MINIMIZE);
        return true;
    }
    if (id == kCloseId) {
        state::Shared().closing = 1;
        ::SendMessageW(GetHwnd(), WM_CLOSE, 0, 0);
        return true;
    }
    const int index = PageIndexOfCommand(id);
    if (index >= 0) {
        SelectPage(index);
        return true;
    }
    return ui::CDialog::OnCommand(id, code, control);
}

void CVellQorvDlg::SelectPage(int index)
{
    {
        // The pages' own requests as they show and hide wait for one repaint.
        const RepaintHold hold(*this);
        for (int i = 0; i < kPageCount; ++i) {
            CMyButton* button = pageButtons_[i].get();
            if (!button) continue;
            const bool chosen = i == index;
            button->SetSelected(chosen);
            button->SetLook(chosen);
            if (offered_ & (1u << i)) pages_[i]->Show(chosen);
        }
    }
    ComposeAndPresent();
}

void CVellQorvDlg::ForEachPageWithWindow(void (Cpage::*operation)())
{
    for (auto& page : pages_)
        if (page && page->GetHwnd()) ((*page).*operation)();
}

void CVellQorvDlg::OnTimer(UINT_PTR id)
{
    if (id == kReconnectTimer) reconnect_.OnTimer(state::Shared().closing != 0);
}

void CVellQorvDlg::OnConnectionBack()
{
    // Runs on the window's thread, as the worker sends a message instead of calling the pages
    // itself.
    for (int i = kPageCount - 1; i >= 0; --i)
        if ((offered_ & (1u << i)) && pages_[i]) pages_[i]->Reconnected();
}

void CVellQorvDlg::OnClose()
{
    state::Shared().closing = 1;
    // An attempt under way ends first; what it sends meanwhile is ignored.
    reconnect_.Stop();
    DestroyPages();
    user32_.reset();
    updateLayeredWindow_ = nullptr;
    if (IsModal())
        EndDialog(IDCANCEL);
    else
        DestroyWindow();
}

// Signals every page before waiting for any, so their threads wind down side by side. A second
// call finds the page slots empty and skips them, which lets the destructor repeat it after
// OnClose.
void CVellQorvDlg::DestroyPages() noexcept
{
    for (auto& page : pages_)
        if (page) page->SignalStop();
    // Every thread of every page ends before any page goes: a page's thread
    // may still send to the main window, which reaches the other pages. The
    // messages they send meanwhile are delivered (and ignored while closing).
    for (auto& page : pages_)
        if (page) page->StopThreads();
    for (int i = 0; i < kPageCount; ++i) {
        if (pages_[i]) {
            if (HWND page = pages_[i]->GetHwnd()) ::SendMessageW(page, WM_CLOSE, 0, 0);
            pages_[i]->DestroyWindow();
        }
        // The button goes before the two images it borrows.
        pageButtons_[i].reset();
        buttonImages_[2 * i].reset();
        buttonImages_[2 * i + 1].reset();
    }
    // The page objects are deleted only after every page window has been destroyed.
    for (auto& page : pages_) page.reset();
}
