#include "pages/sensorlistpage.h"

#include <cwchar>

#include "settings/datapaths.h"
#include "settings/profile.h"
#include "skin/sharedimages.h"
#include "skin/surface.h"
#include "state/sharedstate.h"
#include "ui/messages.h"

namespace {

// Image slots: 0 is the page icon, drawn by the page base.
constexpr int kFirstRowIconSlot = 1;
constexpr int kRowIconSlot = 2;

constexpr Gdiplus::ARGB kTextColour = 0xFF009FB9;
constexpr Gdiplus::ARGB kAlertColour = 0xFFFF0000;
// These positions are on the drawing surface, while the controls below use page coordinates, so
// the y values of the two sets differ for the same row.
constexpr float kHeadingY = 145.0f;
constexpr float kHeadingX[4] = {202.0f, 292.0f, 382.0f, 472.0f};
constexpr float kHeadingPx = 12.0f;
constexpr float kRowTextPx = 18.0f;
constexpr int kRowBarX = 51, kRowBarY = 170, kRowBarPitch = 50;
constexpr int kNameX = 100, kReadingX = 210, kTextY = 188, kTextPitch = 52, kTextHeight = 20;
// Controls, in page coordinates.
constexpr int kHighEditX = 265, kLowEditX = 357, kAlertX = 472, kControlY = 101, kControlPitch = 51;

RECT AtSize(int x, int y, Gdiplus::Image* image)
{
    return RECT{x, y, x + skin::Width(image), y + skin::Height(image)};
}

std::wstring Decimal(int32_t value)
{
    return std::to_wstring(value);
}

} // namespace

std::wstring CSensorListPage::ReadingTextOf(int row) const
{
    return sensorlist::ReadingText(ReadValue(row), params_.rule);
}

int CSensorListPage::PageProbe(int index)
{
    objects_ = {};
    if (Session().Access().GetObjectID(index, objects_) != 0) objects_.count = 0;
    // The row limit is applied when the window is made, not here.
    return objects_.count != 0 ? 0 : -1;
}

BOOL CSensorListPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    images_[kIconSlot] = skin::LoadPng(params_.pageIcon);
    images_[kFirstRowIconSlot] = skin::LoadPng(params_.firstRowIcon);
    images_[kRowIconSlot] = skin::LoadPng(params_.rowIcon);

    WMIACCESS::CWmiMethod& wmi = Session().Access();
    objects_ = {};
    if (wmi.GetObjectID(params_.objectType, objects_) != 0) objects_.count = 0;
    rows_ = sensorlist::RowCount(objects_.count);
    objects_.count = static_cast<uint8_t>(rows_);

    for (int row = 0; row < rows_; ++row) CreateRowControls(row);
    tooltip_.Activate(true);

    if (rows_ != 0) {
        if (params_.pollAtInit) Poll();
        for (int row = 0; row < rows_; ++row) {
            WMIACCESS::ObjectInfo info = {};
            if (wmi.GetObjectIDInfo(objects_.id[row], info) != 0) break;
            StoreInfo(row, info);
            high_[row].SetText(Decimal(info.info[1]).c_str());
            low_[row].SetText(Decimal(info.info[2]).c_str());
            WMIACCESS::ValuePack value = {};
            if (wmi.GetValue(objects_.id[row], value) != 0) break;
            StoreValue(row, value);
            // The first look does not consult the limit check.
            SetAbnormal(row, sensorlist::OutsideLimits(value.Value1, info.info[1], info.info[2]));
        }
        Reconnected();
    }
    StartWorker();
    return TRUE;
}

void CSensorListPage::CreateRowControls(int row)
{
    HWND hwnd = GetHwnd();
    const int y = kControlY + kControlPitch * row;
    Gdiplus::Image* edit = skin::SharedImages().editBackground.get();
    for (CMyEDIT* field : {&high_[row], &low_[row]}) {
        field->fontFamily = L"Arial";
        field->fontSize = kRowTextPx;
        field->backgroundImage = edit;
    }
    const DWORD editStyle = WS_CHILD | WS_VISIBLE | CMyEDIT::kDigitsOnlyStyle;
    high_[row].Create(editStyle, AtSize(kHighEditX, y, edit), hwnd, kHighEditId + 2 * row, skin::Look::OnPage());
    low_[row].Create(editStyle, AtSize(kLowEditX, y, edit), hwnd, kLowEditId + 2 * row, skin::Look::OnPage());
    tooltip_.AddTool(high_[row].GetHwnd(), L"Only enter numbers");
    tooltip_.AddTool(low_[row].GetHwnd(), L"Only enter numbers");
    alert_[row].Create(L"", WS_CHILD | WS_VISIBLE, AtSize(kAlertX, y, skin::SharedImages().checkUnchecked.get()),
                       hwnd, kAlertId + row, skin::Look::OnPage());
}

void CSensorListPage::Poll()
{
    WMIACCESS::CWmiMethod& wmi = Session().Access();
    const std::wstring stamp = eventLog_.StampNow();
    for (int row = 0; row < rows_; ++row) {
        WMIACCESS::ValuePack value = {};
        const uint8_t result = Locked([&] { return wmi.GetValue(objects_.id[row], value); });
        if (result == WMIACCESS::Result::Ok) {
            StoreValue(row, value);
            if (value.status == 0) state::Shared().StatusText.Clear();
        } else if (Session().IsLost(result)) {
            // The rows not read keep their readings and their marks.
            ReportConnectionLost();
            break;
        }
        // Any other failure leaves the row's reading as it was.
        Evaluate(row, stamp);
    }
    UpdateAlarmState();
    if (state::Shared().RecordHwmInfo) WriteLogLine();
}

void CSensorListPage::Evaluate(int row, const std::wstring& stamp)
{
    const bool abnormal = sensorlist::IsAbnormal(ReadValue(row), ReadInfo(row));
    if (abnormal) params_.noteAlarm(stamp);
    SetAbnormal(row, abnormal);
}

// Row r owns bit r, so row 2 is 0x4. The change is atomic because the worker and the window thread
// both get here. The alarm bit does not follow by itself: callers that want it updated call
// UpdateAlarmState afterwards.
void CSensorListPage::SetAbnormal(int row, bool abnormal) noexcept
{
    const uint32_t bit = 1u << row;
    if (abnormal)
        abnormalMask_.fetch_or(bit);
    else
        abnormalMask_.fetch_and(~bit);
}

void CSensorListPage::UpdateAlarmState() noexcept
{
    // The page owns its bit of the word; the other bits stay as they are.
    if (abnormalMask_ & alarmMask_)
        state::Shared().AlarmState.fetch_or(params_.alarmBit);
    else
        state::Shared().AlarmState.fetch_and(~params_.alarmBit);
}

void CSensorListPage::WriteLogLine()
{
    WMIACCESS::ValuePack values[WMIACCESS::kMaxObjects] = {};
    WMIACCESS::ObjectInfo infos[WMIACCESS::kMaxObjects] = {};
    ReadRecords(rows_, values, infos);
    eventLog_.WriteReadings(params_.section, eventlog::ReadingsText(objects_, values, infos));
}

void CSensorListPage::PaintPage()
{
    Gdiplus::Graphics* g = skin::CurrentSurface();
    if (!g) return;

    Gdiplus::FontFamily family(L"Arial");
    Gdiplus::Font heading(&family, kHeadingPx, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    Gdiplus::Font rowFont(&family, kRowTextPx, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    Gdiplus::SolidBrush normal{Gdiplus::Color(kTextColour)};
    Gdiplus::SolidBrush alertedBrush{Gdiplus::Color(kAlertColour)};
    Gdiplus::StringFormat oneLine;
    oneLine.SetAlignment(Gdiplus::StringAlignmentNear);
    oneLine.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);

    // Still: the headings, each row's bar, icon and name (red while the row
    // is alerted, which the look says). Live: the readings.
    const float width = static_cast<float>(params_.textWidth);
    const uint32_t alerted = AlertedRows();
    if (skin::DrawsStill()) {
        const wchar_t* const headings[4] = {params_.valueHeading, L"High Limit", L"Low Limit", L"Alert"};
        for (int k = 0; k < 4; ++k)
            g->DrawString(headings[k], -1, &heading, Gdiplus::PointF(kHeadingX[k], kHeadingY), &normal);
        for (int row = 0; row < rows_; ++row) {
            skin::DrawImage(*g, skin::SharedImages().rowBar.get(), kRowBarX, kRowBarY + kRowBarPitch * row);
            const POINT icon = params_.rowIconAt(row);
            skin::DrawImage(*g, ImageAt(row == 0 ? kFirstRowIconSlot : kRowIconSlot), icon.x, icon.y);
            const float y = static_cast<float>(kTextY + kTextPitch * row);
            const wchar_t* name = objects_.name[row];
            const int nameLength = static_cast<int>(::wcsnlen(name, WMIACCESS::kNameUnits));
            g->DrawString(name, nameLength, &rowFont,
                          Gdiplus::RectF(static_cast<float>(kNameX), y, width, kTextHeight), &oneLine,
                          ((alerted >> row) & 1u) ? &alertedBrush : &normal);
        }
    }
    if (skin::DrawsLive()) {
        for (int row = 0; row < rows_; ++row) {
            const float y = static_cast<float>(kTextY + kTextPitch * row);
            const std::wstring reading = ReadingTextOf(row);
            g->DrawString(reading.c_str(), -1, &rowFont,
                          Gdiplus::RectF(static_cast<float>(kReadingX), y, width, kTextHeight), &oneLine,
                          ((alerted >> row) & 1u) ? &alertedBrush : &normal);
        }
    }
    Cpage::PaintPage();
}

void CSensorListPage::AddStillLook(skin::LookKey& key) const
{
    key.Add(&params_);
    key.Add(static_cast<uint64_t>(rows_));
    key.Add(static_cast<uint64_t>(AlertedRows()));
    key.Add(params_.valueHeading, ::wcslen(params_.valueHeading));
    key.Add(ImageAt(kFirstRowIconSlot));
    key.Add(ImageAt(kRowIconSlot));
    for (int row = 0; row < rows_; ++row) key.AddText(objects_.name[row], WMIACCESS::kNameUnits);
    Cpage::AddStillLook(key);
}

LRESULT CSensorListPage::OnCheckBox(UINT id, int checked)
{
    // With no rows the range is empty and no id matches. Otherwise id 1502, for example, stands
    // for row 2.
    if (id >= kAlertId && id < kAlertId + static_cast<UINT>(rows_)) {
        const uint32_t bit = 1u << (id - kAlertId);
        if (checked)
            alarmMask_.fetch_or(bit);
        else
            alarmMask_.fetch_and(~bit);
        // The alarm bit follows the box at once instead of waiting for the next round.
        UpdateAlarmState();
    }
    if (MainWindow()) ::SendMessageW(MainWindow(), ui::WM_REPAINT, 0, 0);
    return 0;
}

LRESULT CSensorListPage::OnNotify105(UINT id)
{
    if (id < kHighEditId || id >= kHighEditId + 2 * static_cast<UINT>(rows_)) return 0;
    const UINT k = id - kHighEditId;
    const int row = static_cast<int>(k / 2);
    const bool high = k % 2 == 0;
    const long limit = profile::ParseDecimal((high ? high_[row] : low_[row]).GetText());
    UpdateInfo(row, [&](WMIACCESS::ObjectInfo& info) { info.info[high ? 1 : 2] = static_cast<int32_t>(limit); });
    const std::wstring stamp = eventLog_.StampNow();
    for (int r = 0; r < rows_; ++r) Evaluate(r, stamp);
    UpdateAlarmState();
    return 0;
}

void CSensorListPage::SaveSettings()
{
    std::vector<sensorlist::RowSettings> rows;
    for (int row = 0; row < rows_; ++row) {
        const int alert = alert_[row].GetCheck();
        rows.push_back({high_[row].GetText(), low_[row].GetText(),
                        params_.alertSavedAsStored ? alert : (alert != 0 ? 1 : 0)});
    }
    profile::WriteEntry(settings::Paths().settingsPath, params_.section, L"Value", sensorlist::FormatSettings(rows));
}

void CSensorListPage::LoadSettings()
{
    const std::wstring text = profile::ReadText(settings::Paths().settingsPath, params_.section, L"Value");
    if (text.empty()) return;
    const std::vector<sensorlist::LoadedRow> loaded = sensorlist::ParseSettings(text, rows_);
    for (size_t row = 0; row < loaded.size(); ++row) {
        const sensorlist::LoadedRow& r = loaded[row];
        // Setting a field from here raises no change notice; the marks are
        // evaluated again by the next poll or a user's edit.
        if (r.high) {
            high_[row].SetText(r.high->c_str());
            const auto limit = static_cast<int32_t>(profile::ParseDecimal(*r.high));
            UpdateInfo(static_cast<int>(row), [limit](WMIACCESS::ObjectInfo& info) { info.info[1] = limit; });
        }
        if (r.low) {
            low_[row].SetText(r.low->c_str());
            const auto limit = static_cast<int32_t>(profile::ParseDecimal(*r.low));
            UpdateInfo(static_cast<int>(row), [limit](WMIACCESS::ObjectInfo& info) { info.info[2] = limit; });
        }
        if (r.alert) {
            const int state = static_cast<int>(*r.alert);
            alert_[row].SetCheck(state);
            OnCheckBox(kAlertId + static_cast<UINT>(row), state);
        }
    }
}

// Also called at the end of OnInitDialog, so the first start of the poll timer and a restart take
// the same path.
void CSensorListPage::Reconnected()
{
    // A page without rows never polls.
    if (rows_ != 0) StartWorkTimer(kPollPeriodMs);
}
