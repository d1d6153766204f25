#include "pages/wdtpage.h"

#include <qorv/event_lock.h>

#include "settings/datapaths.h"
#include "settings/profile.h"
#include "skin/sharedimages.h"
#include "skin/surface.h"
#include "state/sharedstate.h"
#include "ui/messages.h"

static_assert(wdt::kLongestTimerPeriodMs == USER_TIMER_MAXIMUM, "the reload timer's longest period");

namespace {

// Image slots: 0 is the page icon, drawn by the page base; the page also
// loads the radio marks, which it never draws.
constexpr int kCountFieldSlot = 1;
constexpr int kButtonSlot = 2;
constexpr int kButtonHoverSlot = 3;
constexpr int kRadioSlot = 4;
constexpr int kRadioCheckedSlot = 5;

// Controls, in page coordinates.
constexpr int kCountX = 190, kCountY = 100;
constexpr int kButtonX = 350, kButtonY = 130;
constexpr int kButtonCaptionOffsetY = 102;
constexpr int kReloadX = 140, kReloadY = 190, kReloadExtraWidth = 100;
constexpr int kBySecondX = 120, kByMinuteX = 235, kUnitY = 150, kUnitExtraWidth = 85;
constexpr DWORD kRadioStyle = 0x4;
constexpr uint32_t kCaptionColour = 0xFF9F8923; // the button's colour form

// Texts, on the main window's surface.
constexpr Gdiplus::ARGB kTextColour = 0xFF009FB9;
constexpr float kTextPx = 20.0f;
constexpr float kLabelX = 64.0f, kLabelY = 190.0f;
constexpr float kStatusX = 364.0f, kStatusY = 186.0f;

constexpr wchar_t kSection[] = L"WDT";
constexpr wchar_t kKey[] = L"Value";

RECT AtSize(int x, int y, int width, int height)
{
    return RECT{x, y, x + width, y + height};
}

} // namespace

CWdtPage::CWdtPage(session::FirmwareSession& session) : Cpage(session)
{
    reloadLock_.reset(::CreateEventW(nullptr, FALSE, TRUE, L"ReloadTimer"));
}

BOOL CWdtPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    HWND hwnd = GetHwnd();
    using skin::ImageId;
    images_[kIconSlot] = skin::LoadPng(ImageId::WdtPageIcon);
    images_[kCountFieldSlot] = skin::LoadPng(ImageId::WdtCountField);
    images_[kButtonSlot] = skin::LoadPng(ImageId::WdtButton);
    images_[kButtonHoverSlot] = skin::LoadPng(ImageId::WdtButtonHover);
    images_[kRadioSlot] = skin::LoadPng(ImageId::WdtRadio);
    images_[kRadioCheckedSlot] = skin::LoadPng(ImageId::WdtRadioChecked);

    Gdiplus::Image* field = ImageAt(kCountFieldSlot);
    count_.fontFamily = L"Arial";
    count_.fontSize = 20.0f;
    count_.backgroundImage = field;
    count_.Create(WS_CHILD | WS_VISIBLE | CMyEDIT::kDigitsOnlyStyle,
                  AtSize(kCountX, kCountY, skin::Width(field), skin::Height(field)), hwnd, kCountEditId,
                  skin::Look::OnPage());

    Gdiplus::Image* hover = ImageAt(kButtonHoverSlot);
    startStop_.fontFamily = L"Arial";
    startStop_.fontSize = 25.0f;
    startStop_.normalColor = kCaptionColour;
    startStop_.hoverColor = kCaptionColour;
    startStop_.normalImage = ImageAt(kButtonSlot);
    startStop_.hoverImage = hover;
    startStop_.Create(L"Start", WS_CHILD | WS_VISIBLE,
                      AtSize(kButtonX, kButtonY, skin::Width(hover), skin::Height(hover)), hwnd, kStartStopId,
                      skin::Look::OnPage().CaptionAt(0, kButtonCaptionOffsetY));

    Gdiplus::Image* check = skin::SharedImages().checkUnchecked.get();
    const int checkWidth = skin::Width(check), checkHeight = skin::Height(check);
    reload_.Create(L"Reload Timer", WS_CHILD | WS_VISIBLE,
                   AtSize(kReloadX, kReloadY, checkWidth + kReloadExtraWidth, checkHeight), hwnd, kReloadId,
                   skin::Look::OnPage());
    bySecond_.Create(L"By Second", WS_CHILD | WS_VISIBLE | kRadioStyle,
                     AtSize(kBySecondX, kUnitY, checkWidth + kUnitExtraWidth, checkHeight), hwnd, kBySecondId,
                     skin::Look::OnPage());
    byMinute_.Create(L"By Minute", WS_CHILD | WS_VISIBLE | kRadioStyle,
                     AtSize(kByMinuteX, kUnitY, checkWidth + kUnitExtraWidth, checkHeight), hwnd, kByMinuteId,
                     skin::Look::OnPage());
    bySecond_.SetCheck(1);
    byMinute_.SetCheck(0);
    minuteUnit_ = 0;

    tooltip_.AddTool(count_.GetHwnd(), L"Only enter numbers");
    tooltip_.AddTool(reload_.GetHwnd(), L"WDT Timer will be always reload until system hang");
    tooltip_.Activate(true);

    StartWorker();
    return TRUE;
}

void CWdtPage::PaintPage()
{
    // All still: the look holds both texts.
    Gdiplus::Graphics* g = skin::CurrentSurface();
    if (!g || !skin::DrawsStill()) return;
    const std::wstring label = Label();
    skin::DrawTextAt(*g, label.c_str(), L"Arial", kTextPx, Gdiplus::FontStyleBold, kTextColour, kLabelX, kLabelY);
    skin::DrawTextAt(*g, wdt::StatusText(failure_, running_ != 0), L"Arial", kTextPx, Gdiplus::FontStyleBold,
                     kTextColour, kStatusX, kStatusY);
    Cpage::PaintPage();
}

void CWdtPage::AddStillLook(skin::LookKey& key) const
{
    key.Add(Label());
    key.Add(Status());
    Cpage::AddStillLook(key);
}

bool CWdtPage::OnCommand(UINT id, UINT code, HWND control)
{
    if (id == kStartStopId && code == BN_CLICKED) {
        // The operator decides from now on.
        rearm_ = 0;
        StartStopWorker();
        return true;
    }
    return Cpage::OnCommand(id, code, control);
}

LRESULT CWdtPage::OnCheckBox(UINT id, int /*checked*/)
{
    switch (id) {
    case kReloadId:
        reloadOn_ = reload_.GetCheck() != 0 ? 1 : 0;
        if (reloadOn_ && running_)
            StartWorkTimer(wdt::ReloadPeriodMs(typedCount_, maximum_));
        else
            StopWorkTimer();
        break;
    case kBySecondId:
        byMinute_.SetCheck(0);
        bySecond_.SetCheck(1);
        minuteUnit_ = 0;
        break;
    case kByMinuteId:
        bySecond_.SetCheck(0);
        byMinute_.SetCheck(1);
        minuteUnit_ = 1;
        break;
    default:
        break;
    }
    RequestRepaint();
    return 0;
}

LRESULT CWdtPage::OnNotify105(UINT id)
{
    if (id == kCountEditId) typedCount_ = wdt::ParseTypedCount(count_.GetText());
    return 0;
}

void CWdtPage::SetCountText(const wchar_t* text)
{
    count_.SetText(text);
    typedCount_ = wdt::ParseTypedCount(count_.GetText());
}

int CWdtPage::PageProbe(int /*index*/)
{
    // Right after login, on the window thread, without a lock. Only the
    // operation is the probe's own; the counts are sent as 0.
    WMIACCESS::ValuePack call = {wdt::kReadMaximumOperation, 0, 0, 0};
    if (Session().Access().SetWDT(call) != WMIACCESS::Result::Ok) return 0;
    const wdt::ProbeAnswer answer = wdt::ProbeResult(call.status, maximum_);
    maximum_ = answer.maximum;
    return answer.offered;
}

void CWdtPage::SaveSettings()
{
    wdt::Settings s;
    s.count = wdt::ReloadCount(typedCount_, maximum_);
    s.bySecond = bySecond_.GetCheck() != 0;
    s.reload = reload_.GetCheck() != 0;
    s.running = running_ != 0;
    profile::WriteEntry(settings::Paths().settingsPath, kSection, kKey, wdt::FormatSettings(s));
}

void CWdtPage::LoadSettings()
{
    const std::optional<wdt::Settings> s = wdt::ParseSettings(profile::ReadText(settings::Paths().settingsPath, kSection, kKey));
    if (!s) return;
    if (s->count > 0) SetCountText(std::to_wstring(s->count).c_str());
    OnCheckBox(s->bySecond ? kBySecondId : kByMinuteId, 1);
    reload_.SetCheck(s->reload ? 1 : 0);
    reloadOn_ = s->reload ? 1 : 0;
    // A stored running watchdog is armed as a press of the button arms it; one
    // that runs already is left running, since a press would disarm it.
    if (s->running && !running_) StartStopWorker();
}

void CWdtPage::Reconnected()
{
    if (disarm_) {
        // Still running as far as the page knows: the stop is tried again,
        // and the page shows how it went as it does for a press.
        failure_ = wdt::Failure::None;
        StartTask([this] { Stop(); });
        return;
    }
    if (!running_ && !rearm_) return;
    rearm_ = 1;
    running_ = 0;
    failure_ = wdt::Failure::None;
    // Arms the watchdog again with the current count and unit.
    StartStopWorker();
}

void CWdtPage::StartStopWorker()
{
    StartTask([this] { StartOrStop(); });
}

void CWdtPage::StartOrStop()
{
    if (running_)
        Stop();
    else
        Start();
}

void CWdtPage::Stop()
{
    startStop_.SetCaption(L"Stopping");
    WMIACCESS::ValuePack call = {wdt::kArmOperation, 0, 0, 0};
    const uint8_t result = Locked([this, &call] { return Session().Access().SetWDT(call); });
    if (Session().IsLost(result)) {
        disarm_ = 1;
        startStop_.SetCaption(L"Stop");
        ReportFailure(wdt::Failure::Stop);
        return;
    }
    disarm_ = 0;
    // Timer 100 is stopped by the window thread, which may itself be waiting
    // for the firmware lock; so it is asked only once the lock is free again.
    StopWorkTimer();
    EnableInputs(true);
    startStop_.SetCaption(L"Start");
    running_ = 0;
    // The call got through: an earlier failure no longer describes the watchdog.
    failure_ = wdt::Failure::None;
    RequestRepaint();
}

void CWdtPage::Start()
{
    const int32_t unit = minuteUnit_ ? wdt::kMinutes : wdt::kSeconds;
    const int64_t typed = typedCount_;
    const int32_t maximum = maximum_;
    const int32_t count = wdt::ArmCount(typed, maximum);
    if (count != 0) startStop_.SetCaption(L"Starting");
    WMIACCESS::ValuePack call = {wdt::kArmOperation, count, unit, 0};
    const uint8_t result = Locked([this, &call] { return Session().Access().SetWDT(call); });
    if (Session().IsLost(result)) {
        startStop_.SetCaption(L"Start");
        ReportFailure(wdt::Failure::Start);
        return;
    }
    rearm_ = 0;
    disarm_ = 0;
    failure_ = wdt::Failure::None;
    if (count == 0) {
        // The call disarmed the watchdog; the page stays stopped.
        RequestRepaint();
        return;
    }
    armedUnit_ = unit;
    EnableInputs(false);
    // The period follows the count as typed, not the count sent.
    if (reloadOn_) StartWorkTimer(wdt::ReloadPeriodMs(typed, maximum));
    eventlog::NoteWdtStart(eventLog_.StampNow());
    startStop_.SetCaption(L"Stop");
    running_ = 1;
    RequestRepaint();
}

void CWdtPage::ReportFailure(wdt::Failure failure)
{
    failure_ = failure;
    Session().ReportLost(MainWindow());
    RequestRepaint();
}

void CWdtPage::DoRound()
{
    WMIACCESS::ValuePack call = {wdt::kReloadOperation, wdt::ReloadCount(typedCount_, maximum_), armedUnit_, 0};
    uint8_t result;
    {
        qorv::event_lock_hold hold(reloadLock_.get());
        result = Session().Access().SetWDT(call);
    }
    if (!Session().IsLost(result)) return;
    // Running stays set and the button keeps "Stop", so that Reconnected arms
    // the watchdog again.
    failure_ = wdt::Failure::Reload;
    StopWorkTimer();
    Session().ReportLost(MainWindow());
    if (HWND hwnd = GetHwnd()) ::InvalidateRect(hwnd, nullptr, FALSE);
    RequestRepaint();
}

void CWdtPage::EnableInputs(bool enable) noexcept
{
    for (HWND control : {bySecond_.GetHwnd(), byMinute_.GetHwnd(), count_.GetHwnd()})
        if (control) ::EnableWindow(control, enable ? TRUE : FALSE);
}

void CWdtPage::RequestRepaint() const
{
    if (MainWindow()) ::SendMessageW(MainWindow(), ui::WM_REPAINT, 0, 0);
}
