#include "login/login.h"

#include <qorv/com.h>
#include <qorv/wipe.h>

#include "res/resource.h"
#include "rules/failuretext.h"
#include "settings/datapaths.h"
#include "settings/storedrecord.h"
#include "skin/sharedimages.h"
#include "skin/surface.h"
#include "state/sharedstate.h"
#include "ui/consolewindows.h"
#include "ui/messages.h"
#include "ui/wait.h"

namespace {

// The connect worker asks the window thread to put the "Login" caption back.
constexpr UINT kRestoreLoginCaption = WM_APP + 1;

constexpr Gdiplus::ARGB kFormTextColour = 0xFF1288A1;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kBlack = 0xFF000000;

RECT AtImage(int x, int y, Gdiplus::Image* image)
{
    return RECT{x, y, x + skin::Width(image), y + skin::Height(image)};
}

} // namespace

CLogin::Credentials::~Credentials() noexcept
{
    qorv::wipe(password);
}

CLogin::CLogin(session::FirmwareSession& session) : ui::CDialog(IDD_LOGIN), session_(session)
{
    completion_.reset(::CreateEventW(nullptr, FALSE, FALSE, L"TimerExit"));
}

CLogin::~CLogin() noexcept
{
    // pending_ is declared after worker_ and so is destroyed before it; without this join in the
    // body, a running worker could read strings that are already gone. The worker also sends
    // messages to the panel, so the window goes second.
    worker_.Join();
    DestroyWindow();
}

const wchar_t* CLogin::FailureMessage(uint8_t code) noexcept
{
    return login::FailureText(code);
}

BOOL CLogin::OnInitDialog()
{
    HWND hwnd = GetHwnd();
    using skin::ImageId;
    background_ = skin::LoadPng(ImageId::LoginBackground);
    localNormal_ = skin::LoadPng(ImageId::LocalLogin);
    remoteNormal_ = skin::LoadPng(ImageId::RemoteLogin);
    localHover_ = skin::LoadPng(ImageId::LocalLoginHover);
    remoteHover_ = skin::LoadPng(ImageId::RemoteLoginHover);
    form_ = skin::LoadPng(ImageId::RemoteForm);
    buttonNormal_ = skin::LoadPng(ImageId::FormButton);
    buttonHover_ = skin::LoadPng(ImageId::FormButtonHover);
    backNormal_ = skin::LoadPng(ImageId::BackButton);
    backHover_ = skin::LoadPng(ImageId::BackButtonHover);
    tooltip_.Create(hwnd);

    const skin::SharedImageSet& shared = skin::SharedImages();
    minimize_.normalImage = shared.minimizeNormal.get();
    minimize_.hoverImage = shared.minimizeHover.get();
    minimize_.Create(L"", WS_CHILD | WS_VISIBLE, AtImage(480, 8, minimize_.normalImage), hwnd, kMinimizeId,
                     skin::Look::InDialog());
    close_.normalImage = shared.closeNormal.get();
    close_.hoverImage = shared.closeHover.get();
    close_.Create(L"", WS_CHILD | WS_VISIBLE, AtImage(510, 8, close_.normalImage), hwnd, kCloseId,
                  skin::Look::InDialog());

    for (CMyButton* choice : {&local_, &remote_}) {
        choice->fontFamily = L"Arial";
        choice->fontSize = 18.0f;
        choice->normalColor = kWhite;
        choice->hoverColor = kWhite;
    }
    local_.normalImage = localNormal_.get();
    local_.hoverImage = localHover_.get();
    const RECT localRect = AtImage(40, 120, local_.normalImage);
    local_.Create(L"Local Management", WS_CHILD | WS_VISIBLE, localRect, hwnd, kLocalId,
                  skin::Look::InDialog().CaptionAt(0, localRect.bottom - 40));
    remote_.normalImage = remoteNormal_.get();
    remote_.hoverImage = remoteHover_.get();
    const RECT remoteRect = AtImage(320, 120, remote_.normalImage);
    remote_.Create(L"Remote Management", WS_CHILD | WS_VISIBLE, remoteRect, hwnd, kRemoteId,
                   skin::Look::InDialog().CaptionAt(0, remoteRect.bottom - 40));

    back_.normalImage = backNormal_.get();
    back_.hoverImage = backHover_.get();
    back_.Create(L"", WS_CHILD, AtImage(440, 120, back_.normalImage), hwnd, kBackId, skin::Look::InDialog());

    ip_.fontSize = 20.0f;
    ip_.Create(WS_CHILD | CMyEDIT::kDecimalStyle, RECT{197, 179, 479, 216}, hwnd, 0, skin::Look::InDialog());
    user_.fontSize = 20.0f;
    user_.Create(WS_CHILD, RECT{197, 227, 479, 264}, hwnd, 0, skin::Look::InDialog());
    password_.fontSize = 30.0f;
    password_.Create(WS_CHILD | ES_PASSWORD, RECT{197, 268, 479, 305}, hwnd, 0, skin::Look::InDialog());

    remember_.Create(L"Remember", WS_CHILD, RECT{80, 326, 190, 326 + skin::Height(shared.checkUnchecked.get())},
                     hwnd, kRememberId, skin::Look::InDialog());

    for (CMyButton* button : {&clear_, &login_}) {
        button->fontFamily = L"Arial";
        button->fontSize = 20.0f;
        button->normalColor = kBlack;
        button->hoverColor = kBlack;
        button->normalImage = buttonNormal_.get();
        button->hoverImage = buttonHover_.get();
    }
    const RECT clearRect = AtImage(210, 326, clear_.normalImage);
    clear_.Create(L"Clear", WS_CHILD, clearRect, hwnd, kClearId,
                  skin::Look::InDialog().CaptionAt(0, clearRect.bottom - 25));
    const RECT loginRect = AtImage(360, 326, login_.normalImage);
    login_.Create(L"Login", WS_CHILD, loginRect, hwnd, kLoginId,
                  skin::Look::InDialog().CaptionAt(0, loginRect.bottom - 25));

    tooltip_.AddTool(local_.GetHwnd(), L"Local Access Management");
    tooltip_.AddTool(remote_.GetHwnd(), L"Remote Access Management");
    tooltip_.AddTool(back_.GetHwnd(), L"Back to previous page");
    tooltip_.AddTool(ip_.GetHwnd(), L"Only enter numbers and points");
    tooltip_.AddTool(remember_.GetHwnd(), L"Remember The IP And User Name");
    tooltip_.Activate(true);
    return TRUE;
}

void CLogin::OnDestroy()
{
    ::KillTimer(GetHwnd(), kAutoRemoteTimer);
    ::KillTimer(GetHwnd(), kAutoLoginTimer);
    ::KillTimer(GetHwnd(), kLocalDoneTimer);
    tooltip_.Destroy();
    password_.Clear();
    // Only the panel's own images are released; those of the minimize and close buttons and the
    // check box belong to the console state.
    for (skin::Image* image : {&background_, &localNormal_, &remoteNormal_, &localHover_, &remoteHover_, &form_,
                               &buttonNormal_, &buttonHover_, &backNormal_, &backHover_})
        image->reset();
}

// Sent, not posted, so the main window has handled the request by the time this returns. Before
// the panel has a parent window it does nothing.
void CLogin::Repaint() const noexcept
{
    if (HWND main = MainWindow()) ::SendMessageW(main, ui::WM_REPAINT, 0, 0);
}

INT_PTR CLogin::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    switch (message) {
    case ui::WM_REPAINT:
        // The panel is live as a whole: it shows only until the login
        // completes, and its fields change under the operator's hands.
        if (skin::DrawsLive()) {
            skin::LayerScope whole(skin::Layer::Both);
            Paint();
            ui::RepaintVisibleChildren(GetHwnd());
        }
        return TRUE;
    case ui::WM_ADD_LOOK:
        if (skin::LookKey* key = skin::CurrentLook()) key->Add(GetHwnd());
        return TRUE;
    case ui::WM_CHECKBOX_CLICK:
        Repaint();
        return TRUE;
    case kRestoreLoginCaption:
        login_.SetCaption(L"Login");
        Repaint();
        return TRUE;
    case WM_LBUTTONDOWN:
        if (HWND main = MainWindow()) DragWindow(main);
        return TRUE;
    default:
        return ui::CDialog::OnMessage(message, wParam, lParam, result);
    }
}

void CLogin::Paint()
{
    Gdiplus::Graphics* g = skin::CurrentSurface();
    if (!g) return;
    skin::DrawImage(*g, background_.get(), 0, 0);
    if (!session_.Access().IsRemote()) return;
    skin::DrawImage(*g, form_.get(), 67, 98);
    g->SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    const auto label = [g](const wchar_t* text, float size, float x, float y) {
        skin::DrawTextAt(*g, text, L"Arial", size, Gdiplus::FontStyleBold, kFormTextColour, x, y);
    };
    label(L"IP Address", 16.0f, 84.0f, 188.0f);
    label(L"User Name", 16.0f, 84.0f, 232.0f);
    label(L"Password", 16.0f, 84.0f, 278.0f);
    label(L"Remote Access Login", 20.0f, 224.0f, 138.0f);
}

bool CLogin::OnCommand(UINT id, UINT code, HWND control)
{
    switch (id) {
    case kLocalId:
        LocalLogin();
        return true;
    case kRemoteId:
        ShowRemoteForm();
        return true;
    case kBackId:
        if (!busy_) ShowChoosing();
        return true;
    case kClearId:
        ip_.Clear();
        user_.Clear();
        password_.Clear();
        Repaint();
        return true;
    case kLoginId:
        PressLogin();
        return true;
    case kMinimizeId:
        if (HWND main = MainWindow()) ::ShowWindow(main, SW_MINIMIZE);
        return true;
    case kCloseId: {
        state::Shared().closing = 1;
        HWND main = MainWindow();
        if (main) ::ShowWindow(main, SW_HIDE);
        ::SendMessageW(GetHwnd(), WM_CLOSE, 0, 0);
        if (main) ::SendMessageW(main, WM_CLOSE, 0, 0);
        return true;
    }
    default:
        return ui::CDialog::OnCommand(id, code, control);
    }
}

void CLogin::OnClose()
{
    // A connect worker still running sees the closing flag when Connect
    // returns, and only signals that it has finished.
    // The worker's own last step may be this very close request, so its
    // thread is joined later, when the panel object goes.
    if (busy_) ui::WaitDeliveringSent(completion_.get());
    completion_.reset();
    DestroyWindow();
}

// Each timer is used once and killed in its own branch. For an automatic remote login they chain:
// the form appears about 500 ms after StartupLoginStep, and PressLogin runs about 500 ms after
// that.
void CLogin::OnTimer(UINT_PTR id)
{
    HWND hwnd = GetHwnd();
    switch (id) {
    case kLocalDoneTimer:
        Show(false);
        ::KillTimer(hwnd, kLocalDoneTimer);
        if (HWND main = MainWindow()) {
            ::SendMessageW(main, ui::WM_LOGIN_COMPLETE, static_cast<WPARAM>(autoLogin_), 0);
            ::SendMessageW(main, ui::WM_REPAINT, 0, 0);
        }
        ::SendMessageW(hwnd, WM_CLOSE, 0, 0);
        break;
    case kAutoRemoteTimer:
        ::SetTimer(hwnd, kAutoLoginTimer, 500, nullptr);
        ::KillTimer(hwnd, kAutoRemoteTimer);
        ShowRemoteForm();
        break;
    case kAutoLoginTimer:
        ::KillTimer(hwnd, kAutoLoginTimer);
        PressLogin();
        break;
    default:
        break;
    }
}

// The two groups are exact opposites, so one flag switches the whole panel. It neither sets the
// remote flag nor repaints; callers do both, or the controls and the drawn background would
// disagree.
void CLogin::ShowFormControls(bool remote)
{
    const int form = remote ? SW_SHOW : SW_HIDE;
    const int choosing = remote ? SW_HIDE : SW_SHOW;
    ::ShowWindow(local_.GetHwnd(), choosing);
    ::ShowWindow(remote_.GetHwnd(), choosing);
    for (HWND control : {clear_.GetHwnd(), login_.GetHwnd(), ip_.GetHwnd(), user_.GetHwnd(), password_.GetHwnd(),
                         remember_.GetHwnd(), back_.GetHwnd()})
        ::ShowWindow(control, form);
}

void CLogin::LocalLogin()
{
    session_.Access().SetRemote(false);
    const uint8_t result = session_.Connect(L"Local(127.0.0.1)", L"", L"");
    if (result == 0) {
        ::SetTimer(GetHwnd(), kLocalDoneTimer, 500, nullptr);
        return;
    }
    if (const wchar_t* text = FailureMessage(result)) ::MessageBoxW(GetHwnd(), text, L"Qorv", MB_OK);
}

void CLogin::ShowRemoteForm()
{
    session_.Access().SetRemote(true);
    ShowFormControls(true);
    const wchar_t* path = settings::Paths().settingsPath;
    const long remember = settings::ReadConnectInfo3(path);
    remember_.SetCheck(remember != 0 ? 1 : 0);
    if (remember != 0) {
        const std::wstring stored = settings::ReadConnectInfo1(path);
        if (!stored.empty()) {
            const settings::HostAndUser split = settings::SplitConnectInfo1(stored);
            ip_.SetText(split.host.c_str());
            state::Shared().storedHost.Set(split.host.c_str());
            user_.SetText(split.user.c_str());
        }
    }
    Repaint();
}

void CLogin::ShowChoosing()
{
    session_.Access().SetRemote(false);
    ShowFormControls(false);
    Repaint();
}

void CLogin::PressLogin()
{
    if (busy_) return;
    busy_ = 1;
    login_.SetCaption(L"Logining");
    Repaint();
    // The worker connects with copies: the fields stay editable meanwhile.
    pending_.host = ip_.GetText();
    pending_.user = user_.GetText();
    qorv::wipe(pending_.password);
    pending_.password = password_.GetText();
    pending_.remember = remember_.GetCheck();
    if (!worker_.Start([this] { ConnectWorker(); })) {
        busy_ = 0;
        qorv::wipe(pending_.password);
        login_.SetCaption(L"Login");
        Repaint();
    }
}

void CLogin::ConnectWorker() noexcept
{
    state::SharedState& console = state::Shared();
    HWND panel = GetHwnd();
    console.storedHost.Set(pending_.host.c_str());
    const uint8_t result = session_.Connect(pending_.host.c_str(), pending_.user.c_str(), pending_.password.c_str());
    qorv::wipe(pending_.password);

    // Signal before clearing busy: a close that sees busy clear may close the event.
    if (console.closing) {
        ::SetEvent(completion_.get());
        busy_ = 0;
        return;
    }
    if (result == 0) {
        const wchar_t* path = settings::Paths().settingsPath;
        settings::WriteConnectInfo3(path, pending_.remember);
        if (autoLogin_ == 0)
            settings::WriteConnectInfo1(path, settings::FormatConnectInfo1Login(pending_.host, pending_.user));
        ::PostMessageW(::GetParent(panel), ui::WM_LOGIN_COMPLETE, static_cast<WPARAM>(autoLogin_), 0);
        ::SetEvent(completion_.get());
        busy_ = 0;
        console.StatusText.Clear();
        ::SendMessageW(panel, WM_CLOSE, 0, 0);
        return;
    }
    if (const wchar_t* text = FailureMessage(result)) ::MessageBoxW(panel, text, L"Qorv", MB_OK);
    ::SendMessageW(panel, kRestoreLoginCaption, 0, 0);
    ::SetEvent(completion_.get());
    busy_ = 0;
    console.StatusText.Clear();
}

void CLogin::StartupLoginStep()
{
    const wchar_t* path = settings::Paths().settingsPath;
    const std::optional<long> value = settings::ReadValue(path);
    if (!value || !(*value & settings::kOptionAutoLogin)) return;
    autoLogin_ = 1;
    state::Shared().RecordHwmInfo = (*value & settings::kOptionRecord) ? 1 : 0;
    if (!(*value & settings::kOptionRemote)) {
        LocalLogin();
        return;
    }
    const std::wstring stored = settings::ReadConnectInfo1(path);
    if (stored.empty()) return;
    ::SetTimer(GetHwnd(), kAutoRemoteTimer, 500, nullptr);
    const settings::HostAndUser split = settings::SplitConnectInfo1(stored);
    ip_.SetText(split.host.c_str());
    state::Shared().storedHost.Set(split.host.c_str());
    user_.SetText(split.user.c_str());
    std::wstring password = settings::ReadConnectInfo2(path);
    password_.SetText(password.c_str());
    qorv::wipe(password);
}
