#include "pages/diopage.h"

#include <algorithm>
#include <cwchar>

#include "settings/datapaths.h"
#include "settings/profile.h"
#include "skin/surface.h"
#include "state/sharedstate.h"
#include "ui/messages.h"

namespace {

// Image slots: the page has no icon, slot 0 stays empty.
constexpr int kInputIconSlot = 1;
constexpr int kOutputIconSlot = 2;
constexpr int kRowPanelSlot = 3;
constexpr int kLampOffSlot = 4;
constexpr int kLampOnSlot = 5;
constexpr int kBoxSlot = 6;
constexpr int kBoxCheckedSlot = 7;

constexpr Gdiplus::ARGB kTextColour = 0xFF009FB9;
constexpr float kTextPx = 20.0f;
constexpr int kInputIconX = 42, kInputIconY = 102;
constexpr int kOutputIconX = 34, kOutputIconY = 266;
constexpr int kPanelX = 44, kInputPanelY = 137, kOutputPanelY = 303;
constexpr int kHeadingGap = 42; // right of the input row's icon width
constexpr int kMinNumberWidth = 40;

// A radio choice: an input box does not change its own state when clicked.
constexpr DWORD kInputBoxStyle = WS_CHILD | WS_VISIBLE | 0x20000;
constexpr DWORD kOutputBoxStyle = WS_CHILD | WS_VISIBLE;

// The worker asks the window's thread to set the boxes to the state word.
constexpr UINT kShowPinState = WM_APP + 60;

bool OnWindowThread(HWND hwnd) noexcept
{
    return ::GetWindowThreadProcessId(hwnd, nullptr) == ::GetCurrentThreadId();
}

} // namespace

int CDioPage::PageProbe(int /*index*/)
{
    // Made right after login, without the lock; it also gives the counts the
    // window is built with.
    WMIACCESS::ValuePack pack = {};
    const uint8_t result = Session().Access().SetDIO(0, pack);
    if (result != WMIACCESS::Result::Ok) return result;
    StoreValue(0, pack);
    return pack.status;
}

BOOL CDioPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    using skin::ImageId;
    images_[kInputIconSlot] = skin::LoadPng(ImageId::DioInputIcon);
    images_[kOutputIconSlot] = skin::LoadPng(ImageId::DioOutputIcon);
    images_[kRowPanelSlot] = skin::LoadPng(ImageId::DioRowPanel);
    images_[kLampOffSlot] = skin::LoadPng(ImageId::DioLampOff);
    images_[kLampOnSlot] = skin::LoadPng(ImageId::DioLampOn);
    images_[kBoxSlot] = skin::LoadPng(ImageId::DioPinBox);
    images_[kBoxCheckedSlot] = skin::LoadPng(ImageId::DioPinBoxChecked);

    const WMIACCESS::ValuePack record = ReadValue(0);
    // A firmware with more pins than slots shows the first 24 inputs, or the
    // inputs and as many outputs as fit.
    counts_ = dio::CountsOf(record.Value1, record.Value2);

    Gdiplus::Image* box = ImageAt(kBoxSlot);
    Gdiplus::Image* checked = ImageAt(kBoxCheckedSlot);
    const int width = skin::Width(box);
    const int height = skin::Height(box);
    HWND hwnd = GetHwnd();
    for (int k = 0; k < Boxes(); ++k) {
        const bool input = k < counts_.inputs;
        const dio::PinPlace place = input ? dio::PlaceOf(dio::Row::Inputs, k, counts_.inputs, width, height)
                                          : dio::PlaceOf(dio::Row::Outputs, k - counts_.inputs, counts_.outputs,
                                                         width, height);
        CMyCheckBox& b = boxes_[k];
        b.uncheckedImage = box;
        b.uncheckedHoverImage = box;
        b.checkedImage = checked;
        b.checkedHoverImage = checked;
        const RECT rect = {place.box.x, place.box.y, place.box.x + place.box.width, place.box.y + place.box.height};
        b.Create(L"", input ? kInputBoxStyle : kOutputBoxStyle, rect, hwnd, kFirstPinId + k, skin::Look::OnPage());
        // The boxes follow the pins: they are drawn on every repaint.
        b.SetLive(true);
    }

    Poll();
    Reconnected();
    StartWorker();
    return TRUE;
}

INT_PTR CDioPage::OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    if (message == kShowPinState) {
        ShowPinState();
        result = 0;
        return TRUE;
    }
    return Cpage::OnMessage(message, wParam, lParam, result);
}

void CDioPage::Poll()
{
    WMIACCESS::ValuePack pack = {};
    const uint8_t result = Locked([&] { return Session().Access().SetDIO(0, pack); });
    if (result == WMIACCESS::Result::Ok) {
        StoreValue(0, pack);
        if (pack.status != -1) state::Shared().StatusText.Clear();
    } else if (Session().IsLost(result)) {
        // A round already under way when the timer stopped finds the
        // connection still gone; the session tells the main window once.
        ReportConnectionLost();
    }
    // A failed reading leaves the record, and so the pins, as they were.
    const WMIACCESS::ValuePack record = ReadValue(0);
    pinState_ = dio::PinStateOf(record.Value1, record.Value2, counts_.inputs);

    HWND page = GetHwnd();
    if (!page) return;
    // The boxes already show this state unless a click changed one since.
    const uint32_t state = pinState_;
    if (!boxesStale_.exchange(false) && state == boxesState_) return;
    boxesState_ = state;
    if (OnWindowThread(page))
        ShowPinState();
    else
        ::SendMessageW(page, kShowPinState, 0, 0);
}

void CDioPage::ShowPinState() noexcept
{
    const uint32_t state = pinState_;
    for (int k = 0; k < Boxes(); ++k) boxes_[k].SetCheck(static_cast<int>((state >> k) & 1u));
}

void CDioPage::DoRound()
{
    Poll();
    HWND page = GetHwnd();
    const uint32_t state = pinState_;
    if (!page || !::IsWindowVisible(page) || state == lastShown_) return;
    lastShown_ = state;
    if (MainWindow()) ::SendMessageW(MainWindow(), ui::WM_REPAINT, kPinsChanged, 0);
}

LRESULT CDioPage::OnCheckBox(UINT id, int checked)
{
    if (id >= kFirstPinId && id < kFirstPinId + static_cast<UINT>(Boxes())) {
        // An output box has changed itself; a failed write leaves it so
        // until the next reading sets it back.
        boxesStale_ = true;
        const uint32_t bit = 1u << (id - kFirstPinId);
        const uint32_t state = pinState_;
        const uint32_t newState = checked ? (state | bit) : (state & ~bit);
        const uint32_t inData = dio::WriteValue(newState, counts_, ReadValue(0).Value2);
        Locked([&] {
            const uint8_t result = Session().Access().SetDIO(static_cast<int32_t>(inData), writeRecord_);
            // A failed write leaves the state; the next reading sets the box back.
            if (result == WMIACCESS::Result::Ok) pinState_ = newState;
            return result;
        });
    }
    if (MainWindow()) ::SendMessageW(MainWindow(), ui::WM_REPAINT, 0, 0);
    return 0;
}

void CDioPage::SaveSettings()
{
    profile::WriteEntry(settings::Paths().settingsPath, L"DIO", L"Value", dio::SaveText(pinState_, counts_.inputs));
}

void CDioPage::LoadSettings()
{
    const std::optional<uint32_t> levels =
        dio::ParseSetting(profile::ReadText(settings::Paths().settingsPath, L"DIO", L"Value"));
    if (!levels) return;
    for (int j = 0; j < counts_.outputs; ++j) OutputBox(j).SetCheck(static_cast<int>((*levels >> j) & 1u));
    // The boxes now show the loaded levels, not the pins: the next reading
    // sets every box again, also when the write fails or changes no pin.
    boxesStale_ = true;
    // Without the lock, and the state word stays: the next reading brings the
    // pins' real levels back.
    static_cast<void>(Session().Access().SetDIO(static_cast<int32_t>(dio::DriveValue(*levels, counts_, ReadValue(0).Value2)),
                                   writeRecord_));
}

void CDioPage::Reconnected()
{
    StartWorkTimer(kPollPeriodMs);
}

void CDioPage::PaintChildren()
{
    // A repaint with 16 pins asks 16 windows otherwise, each a message and
    // two lookups; the pins can change 20 times a second.
    Gdiplus::Graphics* g = skin::CurrentSurface();
    if (!g || !skin::DrawsLive()) return;
    for (int k = 0; k < Boxes(); ++k)
        if (boxes_[k].GetHwnd() && ::IsWindowVisible(boxes_[k].GetHwnd())) boxes_[k].Draw(*g);
}

template <class Visit>
void CDioPage::ForEachPin(Visit visit) const
{
    Gdiplus::Image* box = ImageAt(kBoxSlot);
    const int width = skin::Width(box);
    const int height = skin::Height(box);
    const uint32_t state = pinState_;
    const struct {
        dio::Row row;
        int pins;
        int firstBit;
    } rows[2] = {{dio::Row::Inputs, counts_.inputs, 0}, {dio::Row::Outputs, counts_.outputs, counts_.inputs}};
    for (const auto& r : rows)
        for (int k = 0; k < r.pins; ++k)
            visit(dio::PlaceOf(r.row, k, r.pins, width, height), k, ((state >> (r.firstBit + k)) & 1u) != 0);
}

void CDioPage::AddStillLook(skin::LookKey& key) const
{
    key.Add(static_cast<uint64_t>(counts_.inputs));
    key.Add(static_cast<uint64_t>(counts_.outputs));
    for (int slot : {kBoxSlot, kRowPanelSlot, kInputIconSlot, kOutputIconSlot}) key.Add(ImageAt(slot));
    // The page draws no icon and no title of the base.
}

void CDioPage::PaintStillPart(Gdiplus::Graphics& g) const
{
    Gdiplus::Image* panel = ImageAt(kRowPanelSlot);
    skin::DrawImage(g, ImageAt(kInputIconSlot), kInputIconX, kInputIconY);
    skin::DrawImage(g, ImageAt(kOutputIconSlot), kOutputIconX, kOutputIconY);
    skin::DrawImage(g, panel, kPanelX, kInputPanelY);
    skin::DrawImage(g, panel, kPanelX, kOutputPanelY);
    const float headingX = static_cast<float>(skin::Width(ImageAt(kInputIconSlot)) + kHeadingGap);
    skin::DrawTextAt(g, L"Input Pin", L"Arial", kTextPx, Gdiplus::FontStyleBold, kTextColour, headingX,
                     static_cast<float>(kInputIconY));
    skin::DrawTextAt(g, L"Output Pin", L"Arial", kTextPx, Gdiplus::FontStyleBold, kTextColour, headingX,
                     static_cast<float>(kOutputIconY));

    Gdiplus::FontFamily family(L"Arial");
    Gdiplus::Font font(&family, kTextPx, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    Gdiplus::SolidBrush brush{Gdiplus::Color(kTextColour)};
    Gdiplus::StringFormat centred;
    centred.SetAlignment(Gdiplus::StringAlignmentCenter);
    centred.SetLineAlignment(Gdiplus::StringAlignmentCenter);
    centred.SetFormatFlags(Gdiplus::StringFormatFlagsNoWrap);
    ForEachPin([&](const dio::PinPlace& place, int k, bool) {
        wchar_t number[8];
        std::swprintf(number, 8, L"%2d", k + 1);
        // Centred on its cell; with many pins a number is wider than the
        // cell and is laid out in a wider box around the same centre, so
        // that it stays whole.
        const float width = static_cast<float>(std::max(place.number.width, kMinNumberWidth));
        const float centre = static_cast<float>(place.number.x) + place.number.width / 2.0f;
        const Gdiplus::RectF cell(centre - width / 2.0f, static_cast<float>(place.number.y), width,
                                  static_cast<float>(place.number.height));
        g.DrawString(number, -1, &font, cell, &centred, &brush);
    });
}

void CDioPage::PaintPage()
{
    // The page draws all of itself: no page icon, no title. The pin numbers
    // and the lamps do not overlap, so each kind is drawn in one pass.
    Gdiplus::Graphics* g = skin::CurrentSurface();
    if (!g) return;
    if (skin::DrawsStill()) PaintStillPart(*g);
    if (!skin::DrawsLive()) return;
    ForEachPin([&](const dio::PinPlace& place, int, bool high) {
        skin::DrawImage(*g, ImageAt(high ? kLampOnSlot : kLampOffSlot), place.lampX, place.lampY);
    });
}
