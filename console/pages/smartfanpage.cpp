#include "pages/smartfanpage.h"

#include <windowsx.h>

#include <cwchar>

#include "settings/datapaths.h"
#include "settings/profile.h"
#include "skin/sharedimages.h"
#include "skin/surface.h"
#include "ui/messages.h"

namespace {

// Image slots: 0 is the page icon, drawn by the page base.
constexpr int kHeaderSlot = 1; // the fan list's header and switch
constexpr int kSetSlot = 2;
constexpr int kSetHoverSlot = 3;
constexpr int kFanSlot = 4;
constexpr int kFanHoverSlot = 5;

constexpr Gdiplus::ARGB kTitleColour = 0xFF009FB9;
constexpr Gdiplus::ARGB kLabelColour = 0xFF1288A1;
constexpr uint32_t kSetCaptionColour = 0xFF9F8923;  // red and blue exchanged
constexpr uint32_t kFanCaptionColour = 0xFFA18812;  // likewise
constexpr float kLabelPx = 15.0f;

// On the main window's surface.
constexpr int kRowBarX = 77, kRowBarY = 145;
constexpr int kHeaderX = 432, kHeaderY = 174;
constexpr float kLabelX[4] = {75.0f, 165.0f, 255.0f, 345.0f};
constexpr float kLabelY = 155.0f, kDutyLabelY = 205.0f;

// In page coordinates.
constexpr int kSetX = 404, kSetY = 284;
constexpr int kSetCaptionOffset = 10; // the caption box moves this far right and down
constexpr int kAutoX = 61, kManualX = 161, kBoxY = 294;
constexpr int kAutoExtra = 42, kManualExtra = 60; // caption room right of the box image
constexpr int kFieldX = 58, kFieldPitch = 88, kFieldY = 88, kDutyFieldGap = 108;
constexpr int kListX = 418, kListY = 88, kFanButtonGap = 4, kFanButtonHeight = 25;

constexpr wchar_t kSetCaption[] = L"Set";
constexpr wchar_t kSettingCaption[] = L"Setting";

RECT AtSize(int x, int y, int width, int height)
{
    return RECT{x, y, x + width, y + height};
}

} // namespace

std::wstring CSmartFanPage::SettingKey(const wchar_t* name)
{
    return profile::SanitizeProfileText(name, profile::Part::LookupKey);
}

int CSmartFanPage::PageProbe(int index)
{
    objects_ = {};
    const uint8_t result = Session().Access().GetObjectID(index, objects_);
    if (result != WMIACCESS::Result::Ok) {
        objects_.count = 0;
        return result;
    }
    return objects_.count != 0 ? 0 : -1;
}

WMIACCESS::ValuePack CSmartFanPage::RecordOf(int fan) const noexcept
{
    return ReadValue(fan);
}

void CSmartFanPage::StoreRecord(int fan, const WMIACCESS::ValuePack& record) noexcept
{
    StoreValue(fan, record);
}

void CSmartFanPage::RequestRepaint() const
{
    if (MainWindow()) ::SendMessageW(MainWindow(), ui::WM_REPAINT, 0, 0);
}

BOOL CSmartFanPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    using skin::ImageId;
    images_[kIconSlot] = skin::LoadPng(ImageId::SmartFanPageIcon);
    images_[kHeaderSlot] = skin::LoadPng(ImageId::FanListHeader);
    images_[kSetSlot] = skin::LoadPng(ImageId::SetButton);
    images_[kSetHoverSlot] = skin::LoadPng(ImageId::SetButtonHover);
    images_[kFanSlot] = skin::LoadPng(ImageId::FanListButton);
    images_[kFanHoverSlot] = skin::LoadPng(ImageId::FanListButtonHover);

    // The list came with the probe; a firmware listing more than five fans
    // gets the first five.
    fans_ = smartfan::FanSlots(objects_.count);
    for (int fan = 0; fan < fans_; ++fan) SetConsoleText(names_[fan], objects_.name[fan]);

    CreateControls();

    // One reading of every fan, without the lock; a fan whose reading fails
    // keeps a zero record (Auto, the curve, both modes offered).
    WMIACCESS::CWmiMethod& wmi = Session().Access();
    for (int fan = 0; fan < fans_; ++fan) {
        WMIACCESS::ValuePack read = {};
        if (wmi.GetValue(objects_.id[fan], read) == WMIACCESS::Result::Ok) StoreRecord(fan, read);
    }
    ApplyModeStep();
    CheckModeOfStatus();
    FillFields(false);
    return TRUE;
}

void CSmartFanPage::CreateControls()
{
    HWND hwnd = GetHwnd();

    Gdiplus::Image* setImage = ImageAt(kSetSlot);
    set_.fontFamily = L"Arial";
    set_.fontSize = 15.0f;
    set_.normalColor = kSetCaptionColour;
    set_.hoverColor = kSetCaptionColour;
    set_.normalImage = setImage;
    set_.hoverImage = ImageAt(kSetHoverSlot);
    set_.Create(kSetCaption, WS_CHILD | WS_VISIBLE, AtSize(kSetX, kSetY, skin::Width(setImage), skin::Height(setImage)),
                hwnd, kSetId, skin::Look::OnPage().CaptionAt(kSetCaptionOffset, kSetCaptionOffset));

    Gdiplus::Image* box = skin::SharedImages().checkUnchecked.get();
    const DWORD radio = WS_CHILD | WS_VISIBLE | BS_RADIOBUTTON;
    auto_.Create(L"Auto", radio, AtSize(kAutoX, kBoxY, skin::Width(box) + kAutoExtra, skin::Height(box)), hwnd, kAutoId,
                 skin::Look::OnPage());
    manual_.Create(L"Manual", radio, AtSize(kManualX, kBoxY, skin::Width(box) + kManualExtra, skin::Height(box)), hwnd,
                   kManualId, skin::Look::OnPage());

    Gdiplus::Image* edit = skin::SharedImages().editBackground.get();
    const int editWidth = skin::Width(edit);
    const int editHeight = skin::Height(edit);
    for (int k = 0; k < smartfan::kFields; ++k) {
        CMyEDIT& field = fields_[k];
        field.fontFamily = L"Arial";
        field.fontSize = 18.0f;
        field.backgroundImage = edit;
        const int column = k % 4;
        const int y = k < 4 ? kFieldY : editHeight + kDutyFieldGap;
        field.Create(WS_CHILD | WS_VISIBLE | CMyEDIT::kDigitsOnlyStyle,
                     AtSize(kFieldX + kFieldPitch * column, y, editWidth, editHeight), hwnd, kFirstFieldId + k,
                     skin::Look::OnPage());
        tooltip_.AddTool(field.GetHwnd(), L"Only enter numbers");
    }

    Gdiplus::Image* fanImage = ImageAt(kFanSlot);
    const int fanWidth = skin::Width(fanImage);
    const int fanPitch = skin::Height(fanImage) + kFanButtonGap;
    for (int fan = 0; fan < fans_; ++fan) {
        CMyButton& button = fanButtons_[fan];
        button.fontFamily = L"Arial";
        button.fontSize = 12.0f;
        button.normalColor = kFanCaptionColour;
        button.hoverColor = kFanCaptionColour;
        button.normalImage = fanImage;
        button.hoverImage = ImageAt(kFanHoverSlot);
        // Hidden until the header image opens the list.
        button.Create(names_[fan], WS_CHILD,
                      AtSize(kListX, (fan + 1) * fanPitch + kListY, fanWidth, kFanButtonHeight), hwnd,
                      kFirstFanId + fan, skin::Look::OnPage());
    }
    tooltip_.Activate(true);
}

void CSmartFanPage::ApplyModeStep()
{
    if (fans_ == 0) return;
    WMIACCESS::ValuePack record = RecordOf(current_);
    const smartfan::ModeStep step = smartfan::ApplyOfferedModes(record.status);
    UpdateValue(current_, [&step](WMIACCESS::ValuePack& value) { value.status = step.status; });
    ::ShowWindow(auto_.GetHwnd(), step.autoShown ? SW_SHOW : SW_HIDE);
    ::ShowWindow(manual_.GetHwnd(), step.manualShown ? SW_SHOW : SW_HIDE);
}

void CSmartFanPage::CheckModeOfStatus()
{
    const bool manual = smartfan::IsManual(RecordOf(current_).status);
    OnCheckBox(manual ? kManualId : kAutoId, 1);
}

void CSmartFanPage::FillFields(bool userMode)
{
    const WMIACCESS::ValuePack record = RecordOf(current_);
    const bool manual = smartfan::ShowsManual(userMode, manual_.GetCheck() != 0, record.status);
    const auto updates = smartfan::FillFields(manual, record);
    for (int k = 0; k < smartfan::kFields; ++k) {
        const smartfan::FieldUpdate& u = updates[k];
        if (u.setText) fields_[k].SetText(u.text.c_str());
        if (u.visibility == smartfan::FieldUpdate::Visibility::Show)
            ::ShowWindow(fields_[k].GetHwnd(), SW_SHOW);
        else if (u.visibility == smartfan::FieldUpdate::Visibility::Hide)
            ::ShowWindow(fields_[k].GetHwnd(), SW_HIDE);
    }
}

LRESULT CSmartFanPage::OnCheckBox(UINT id, int checked)
{
    if (id == kAutoId || id == kManualId) {
        const bool manual = id == kManualId;
        manual_.SetCheck(manual ? 1 : 0);
        auto_.SetCheck(manual ? 0 : 1);
        // Manual has one value: the duty in field 0.
        for (int k = 1; k < smartfan::kFields; ++k) ::ShowWindow(fields_[k].GetHwnd(), manual ? SW_HIDE : SW_SHOW);
        // A click on the box that was not checked is the operator's choice;
        // a click on the checked one goes back to what the fan reports.
        userMode_ = checked == 0;
        FillFields(userMode_);
    }
    RequestRepaint();
    return 0;
}

smartfan::LabelSet CSmartFanPage::LabelsShown() const noexcept
{
    const int32_t status = fans_ != 0 ? RecordOf(current_).status : 0;
    return smartfan::Labels(smartfan::ShowsManual(userMode_, manual_.GetCheck() != 0, status), status);
}

void CSmartFanPage::AddStillLook(skin::LookKey& key) const
{
    key.Add(static_cast<uint64_t>(fans_));
    key.Add(static_cast<uint64_t>(current_));
    if (fans_ != 0) key.AddText(names_[current_], kTextUnits);
    key.Add(static_cast<uint64_t>(LabelsShown()));
    key.Add(ImageAt(kHeaderSlot));
    Cpage::AddStillLook(key);
}

void CSmartFanPage::PaintPage()
{
    // All still: the look holds the fan shown and its labels.
    Gdiplus::Graphics* g = skin::CurrentSurface();
    if (!g || !skin::DrawsStill()) return;

    skin::DrawImage(*g, skin::SharedImages().rowBar.get(), kRowBarX, kRowBarY);
    skin::DrawTextAt(*g, L"Smart Fan(C)", L"Arial", kTitlePx, Gdiplus::FontStyleBold, kTitleColour, kTitleX, kTitleY);
    skin::DrawImage(*g, ImageAt(kHeaderSlot), kHeaderX, kHeaderY);
    if (fans_ != 0)
        skin::DrawTextAt(*g, names_[current_], L"Arial", kLabelPx, Gdiplus::FontStyleBold, kLabelColour,
                         static_cast<float>(kHeaderX), static_cast<float>(kHeaderY));

    auto label = [&](const wchar_t* text, float x, float y) {
        skin::DrawTextAt(*g, text, L"Arial", kLabelPx, Gdiplus::FontStyleBold, kLabelColour, x, y);
    };
    switch (LabelsShown()) {
    case smartfan::LabelSet::Manual:
        label(L"Duty(0~100)", kLabelX[0], kLabelY);
        break;
    case smartfan::LabelSet::Linear: {
        const wchar_t* const names[4] = {L"Stop", L"Start", L"Duty(0~100)", L"Slope"};
        for (int k = 0; k < 4; ++k) label(names[k], kLabelX[k], kLabelY);
        break;
    }
    case smartfan::LabelSet::Curve: {
        const wchar_t* const temps[4] = {L"1st Temp", L"2nd Temp", L"3rd Temp", L"4th Temp"};
        const wchar_t* const duties[4] = {L"1st Duty", L"2nd Duty", L"3rd Duty", L"4th Duty"};
        for (int k = 0; k < 4; ++k) {
            label(temps[k], kLabelX[k], kLabelY);
            label(duties[k], kLabelX[k], kDutyLabelY);
        }
        break;
    }
    }
    Cpage::PaintPage();
}

bool CSmartFanPage::OnCommand(UINT id, UINT code, HWND control)
{
    // The value fields share ids with the Set button and the mode boxes;
    // only the buttons' clicks count.
    if (code == BN_CLICKED) {
        if (id == kSetId && control == set_.GetHwnd()) {
            PressSet();
            return true;
        }
        if (id >= kFirstFanId && id < kFirstFanId + static_cast<UINT>(fans_) &&
            control == fanButtons_[id - kFirstFanId].GetHwnd()) {
            SelectFan(static_cast<int>(id - kFirstFanId));
            return true;
        }
    }
    return Cpage::OnCommand(id, code, control);
}

INT_PTR CSmartFanPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == WM_LBUTTONDOWN) {
        const POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        Gdiplus::Image* header = ImageAt(kHeaderSlot);
        const RECT switchRect = AtSize(kListX, kListY, skin::Width(header), skin::Height(header));
        if (::PtInRect(&switchRect, p)) {
            ShowFanList(!listOpen_);
            RequestRepaint();
        }
        // The press also moves the main window, as anywhere on a page.
    }
    return Cpage::OnMessage(message, wParam, lParam, result);
}

void CSmartFanPage::ShowFanList(bool open)
{
    for (int fan = 0; fan < fans_; ++fan) ::ShowWindow(fanButtons_[fan].GetHwnd(), open ? SW_SHOW : SW_HIDE);
    listOpen_ = open;
}

void CSmartFanPage::SelectFan(int fan)
{
    current_ = fan;
    // Choosing a fan closes the list.
    ShowFanList(false);
    // The fan's offered modes first, so that a fan offering one mode is shown
    // and set in that mode whatever its status bit 2 said.
    ApplyModeStep();
    CheckModeOfStatus();
}

void CSmartFanPage::PressSet()
{
    if (fans_ == 0) return;
    const int fan = current_;
    const int32_t objectId = objects_.id[fan];
    const WMIACCESS::ValuePack record = RecordOf(fan);
    WMIACCESS::ValuePack sent;
    if (auto_.GetCheck()) {
        std::array<std::wstring, smartfan::kFields> texts;
        for (int k = 0; k < smartfan::kFields; ++k) texts[k] = fields_[k].GetText();
        sent = smartfan::PackAuto(record, objectId, texts);
    } else {
        sent = smartfan::PackManual(record, objectId, fields_[0].GetText());
    }
    {
        // The record shows what was sent until the fan is read back.
        UpdateValue(fan, [&sent](WMIACCESS::ValuePack& value) {
            value.ID = sent.ID;
            value.Value1 = sent.Value1;
            value.Value2 = sent.Value2;
        });
    }
    {
        std::lock_guard<std::mutex> hold(captionLock_);
        ++inFlight_;
        set_.SetCaption(kSettingCaption);
    }
    // The thread gets its own copy: a later press or another fan chosen
    // meanwhile does not change what this one sends. The firmware lock lets
    // waiting threads in in any order; the fan must end with the values of
    // the last press, so the settings go in turn.
    if (!StartTaskInTurn([this, fan, objectId, sent] { RunSetting(fan, objectId, sent); })) {
        std::lock_guard<std::mutex> hold(captionLock_);
        if (--inFlight_ == 0) set_.SetCaption(kSetCaption);
    }
    RequestRepaint();
}

void CSmartFanPage::RunSetting(int fan, int32_t objectId, WMIACCESS::ValuePack sent) noexcept
{
    WMIACCESS::CWmiMethod& wmi = Session().Access();
    WMIACCESS::ValuePack read = {};
    uint8_t readResult = WMIACCESS::Result::MethodFailed;
    const uint8_t result = Locked([&] {
        const uint8_t code = wmi.SetValue(sent);
        if (code == WMIACCESS::Result::Ok) readResult = wmi.GetValue(objectId, read);
        return code;
    });
    if (readResult == WMIACCESS::Result::Ok) {
        // Still in turn, so that an earlier reading never lands after a later one.
        UpdateValue(fan, [&read](WMIACCESS::ValuePack& value) {
            value.Value1 = read.Value1;
            value.Value2 = read.Value2;
            value.status = read.status;
        });
    }

    const bool lost = Session().IsLost(result);
    if (lost) ReportConnectionLost();
    {
        // After a lost connection the caption keeps saying "Setting": the
        // setting did not happen.
        std::lock_guard<std::mutex> hold(captionLock_);
        if (--inFlight_ == 0 && !lost) set_.SetCaption(kSetCaption);
    }
    if (MainWindow()) ::InvalidateRect(MainWindow(), nullptr, FALSE);
}

void CSmartFanPage::SaveSettings()
{
    for (int fan = 0; fan < fans_; ++fan)
        profile::WriteEntry(settings::Paths().settingsPath, kSection, SettingKey(names_[fan]),
                            smartfan::FormatSetting(RecordOf(fan)));
}

void CSmartFanPage::LoadSettings()
{
    for (int fan = 0; fan < fans_; ++fan) {
        const std::wstring text =
            profile::ReadText(settings::Paths().settingsPath, kSection, SettingKey(names_[fan]).c_str());
        if (text.empty()) continue;
        // Members the value does not give keep what the firmware reported.
        UpdateValue(fan, [&text](WMIACCESS::ValuePack& value) { smartfan::ParseSetting(text, value); });
    }
    if (fans_ == 0 || !GetHwnd()) return;
    // The loaded status may name a mode the fan does not offer: as when a fan
    // is chosen, its offered modes decide first.
    ApplyModeStep();
    // The fields show the loaded values, and only the current fan is written.
    CheckModeOfStatus();
    PressSet();
}
