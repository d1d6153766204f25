#include "pages/beeppage.h"

#include "settings/datapaths.h"
#include "settings/storedrecord.h"
#include "skin/sharedimages.h"
#include "skin/surface.h"
#include "state/sharedstate.h"
#include "ui/messages.h"

namespace {

// Image slots: 0 is the page icon.
constexpr int kImageBeepOff = 1;
constexpr int kImageBeepOn = 2;
constexpr int kImageSave = 3; // Save and Load
constexpr int kImageSaveHover = 4;

// Controls, in page coordinates: the beep switch, the Save and Load buttons
// right of it one above the other, the boxes under them.
constexpr int kBeepX = 60, kControlsY = 97;
constexpr int kSaveGap = 40;         // between the switch and the buttons
constexpr int kRowGap = 20;          // between Save, Load and the boxes, top to bottom
constexpr int kButtonCaptionOffsetY = 20;
constexpr int kBoxExtraWidth = 100;  // caption room right of the box image
constexpr int kRecordLeftOfAuto = 200;
// On the main window's surface.
constexpr int kRowBarX = 77, kRowBarY = 145;

RECT AtSize(int x, int y, int width, int height)
{
    return RECT{x, y, x + width, y + height};
}

} // namespace

long CBeepPage::OptionBits(bool autoSetting, bool remote, bool record, bool beep) noexcept
{
    return (autoSetting ? settings::kOptionAutoLogin : 0) + (remote ? settings::kOptionRemote : 0) +
           (record ? settings::kOptionRecord : 0) + (beep ? settings::kOptionBeep : 0);
}

BOOL CBeepPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    HWND hwnd = GetHwnd();
    using skin::ImageId;
    images_[kIconSlot] = skin::LoadPng(ImageId::SetupPageIcon);
    images_[kImageBeepOff] = skin::LoadPng(ImageId::BeepSwitchOff);
    images_[kImageBeepOn] = skin::LoadPng(ImageId::BeepSwitchOn);
    images_[kImageSave] = skin::LoadPng(ImageId::SaveLoadButton);
    images_[kImageSaveHover] = skin::LoadPng(ImageId::SaveLoadButtonHover);

    Gdiplus::Image* off = ImageAt(kImageBeepOff);
    Gdiplus::Image* on = ImageAt(kImageBeepOn);
    beep_.uncheckedImage = off;
    beep_.uncheckedHoverImage = off;
    beep_.checkedImage = on;
    beep_.checkedHoverImage = on;
    const RECT beepRect = AtSize(kBeepX, kControlsY, skin::Width(off), skin::Height(off));
    beep_.Create(L"", WS_CHILD | WS_VISIBLE, beepRect, hwnd, kBeepId, skin::Look::OnPage());

    Gdiplus::Image* saveImage = ImageAt(kImageSave);
    for (CMyButton* button : {&save_, &load_}) {
        button->fontFamily = L"Arial";
        button->fontSize = 30.0f;
        button->normalColor = 0xFFFFFFFF;
        button->hoverColor = 0xFFFFFFFF;
        button->normalImage = saveImage;
        button->hoverImage = ImageAt(kImageSaveHover);
    }
    const RECT saveRect =
        AtSize(beepRect.right + kSaveGap, kControlsY, skin::Width(saveImage), skin::Height(saveImage));
    save_.Create(L"Save", WS_CHILD | WS_VISIBLE, saveRect, hwnd, kSaveId,
                 skin::Look::OnPage().CaptionAt(0, kButtonCaptionOffsetY));
    const RECT loadRect =
        AtSize(saveRect.left, saveRect.bottom + kRowGap, skin::Width(saveImage), skin::Height(saveImage));
    load_.Create(L"Load", WS_CHILD | WS_VISIBLE, loadRect, hwnd, kLoadId,
                 skin::Look::OnPage().CaptionAt(0, kButtonCaptionOffsetY));

    Gdiplus::Image* check = skin::SharedImages().checkUnchecked.get();
    const int boxWidth = skin::Width(check) + kBoxExtraWidth;
    const RECT autoRect = AtSize(saveRect.left, loadRect.bottom + kRowGap, boxWidth, skin::Height(check));
    auto_.Create(L"Auto Setting", WS_CHILD | WS_VISIBLE, autoRect, hwnd, kAutoId, skin::Look::OnPage());
    const RECT recordRect = AtSize(autoRect.left - kRecordLeftOfAuto, autoRect.top, boxWidth, skin::Height(check));
    record_.Create(L"RecordInfo", WS_CHILD | WS_VISIBLE, recordRect, hwnd, kRecordId, skin::Look::OnPage());

    tooltip_.AddTool(beep_.GetHwnd(), L"Beep Switch");
    tooltip_.AddTool(save_.GetHwnd(), L"Save All Info");
    tooltip_.AddTool(load_.GetHwnd(), L"Load Info what you saved");
    tooltip_.AddTool(auto_.GetHwnd(), L"Auto Login And Load Info");
    tooltip_.AddTool(record_.GetHwnd(), L"Recond HWM info.");
    tooltip_.Activate(true);

    StartWorker();
    return TRUE;
}

void CBeepPage::OnDestroy()
{
    // The base clears only its own timer period, so beepTimer_ has to be reset here.
    StopBeepTimer();
    Cpage::OnDestroy();
}

void CBeepPage::PaintPage()
{
    // All still.
    Gdiplus::Graphics* g = skin::CurrentSurface();
    if (!g || !skin::DrawsStill()) return;
    skin::DrawImage(*g, ImageAt(kIconSlot), kIconX, kIconY);
    skin::DrawImage(*g, skin::SharedImages().rowBar.get(), kRowBarX, kRowBarY);
    Cpage::PaintPage();
}

bool CBeepPage::OnCommand(UINT id, UINT code, HWND control)
{
    if (id == kSaveId) {
        if (MainWindow()) ::SendMessageW(MainWindow(), ui::WM_SAVE_ALL, 0, 0);
        return true;
    }
    if (id == kLoadId) {
        if (MainWindow()) ::SendMessageW(MainWindow(), ui::WM_LOAD_ALL, 0, 0);
        return true;
    }
    return Cpage::OnCommand(id, code, control);
}

LRESULT CBeepPage::OnCheckBox(UINT id, int checked)
{
    if (id == kBeepId) {
        if (checked)
            Reconnected();
        else
            StopBeepTimer();
    } else if (id == kRecordId) {
        state::Shared().RecordHwmInfo = checked ? 1 : 0;
    }
    if (MainWindow()) ::SendMessageW(MainWindow(), ui::WM_REPAINT, 0, 0);
    return 0;
}

void CBeepPage::SaveSettings()
{
    const wchar_t* path = settings::Paths().settingsPath;
    WMIACCESS::CWmiMethod& wmi = Session().Access();
    const bool remote = wmi.IsRemote();
    settings::WriteValue(path, OptionBits(auto_.GetCheck() != 0, remote, record_.GetCheck() != 0,
                                          beep_.GetCheck() != 0));
    if (!remote) return;
    settings::WriteConnectInfo1(path, settings::FormatConnectInfo1Setup(wmi.Server(), wmi.UserName()));
    settings::WriteConnectInfo2(path, wmi.Password());
}

void CBeepPage::LoadSettings()
{
    const std::optional<long> value = settings::ReadValue(settings::Paths().settingsPath);
    if (!value) return;
    // Only the boxes change: no notification runs, the recording flag stays.
    auto_.SetCheck((*value & settings::kOptionAutoLogin) ? 1 : 0);
    record_.SetCheck((*value & settings::kOptionRecord) ? 1 : 0);
    if (*value & settings::kOptionBeep) {
        beep_.SetCheck(1);
        OnCheckBox(kBeepId, 1);
    }
}

void CBeepPage::Reconnected()
{
    if (beep_.GetCheck()) StartBeepTimer();
}

// Must run on the window's thread, which owns the timer. Setting the same timer id again restarts
// its period instead of adding a second timer. This bypasses the base's SetWorkTimer, so
// beepTimer_, not WorkTimerPeriod, tells whether the timer runs.
void CBeepPage::StartBeepTimer()
{
    if (HWND hwnd = GetHwnd()) beepTimer_ = ::SetTimer(hwnd, kWorkTimer, kBeepPeriodMs, nullptr) != 0;
}

void CBeepPage::StopBeepTimer()
{
    if (HWND hwnd = GetHwnd()) ::KillTimer(hwnd, kWorkTimer);
    beepTimer_ = false;
}

void CBeepPage::OnWorkTimer()
{
    if (state::Shared().AlarmState != 0) ::SetEvent(workEvent_.get());
}

void CBeepPage::DoRound()
{
    WMIACCESS::CWmiMethod& wmi = Session().Access();
    const uint8_t result = Locked([&wmi] {
        if (!wmi.IsConnected()) return WMIACCESS::Result::NotConnected;
        const uint8_t code = wmi.BIOSBEEP();
        // The beep call leaves the connected flag alone; the console treats
        // its lost-connection answer like any other call's, so that the main
        // window's reconnect starts and Reconnected resumes the beeping.
        if (code == WMIACCESS::Result::ConnectionLost) wmi.MarkConnectionLost();
        return code;
    });
    if (!Session().IsLost(result)) return;
    // The beeping waits for Reconnected.
    StopWorkTimer();
    beepTimer_ = false;
    Session().ReportLost(MainWindow());
    if (HWND hwnd = GetHwnd()) ::InvalidateRect(hwnd, nullptr, FALSE);
    if (MainWindow()) ::SendMessageW(MainWindow(), ui::WM_REPAINT, 0, 0);
}
