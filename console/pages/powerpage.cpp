#include "pages/powerpage.h"

#include "pages/wakedialog.h"
#include "skin/surface.h"
#include "ui/messages.h"

namespace {

// Image slots: 0 is the page icon, drawn by the page base. The buttons take
// turns with the two looks: lit and plain.
constexpr int kLitSlot = 1;
constexpr int kPlainSlot = 2;

// Buttons, in page coordinates.
constexpr int kPowerOnX = 20, kPowerOffX = 190, kRebootX = 360, kButtonY = 130;

constexpr Gdiplus::ARGB kLabelColour = 0xFF009FB9;
constexpr float kLabelPx = 20.0f;
constexpr float kLabelY = 186.0f;

struct Label {
    const wchar_t* text;
    float x;
};
constexpr Label kLabels[] = {{L"Power On", 69.0f}, {L"Power Off", 241.0f}, {L"Reboot", 419.0f}};

RECT AtSize(int x, int y, Gdiplus::Image* image)
{
    return RECT{x, y, x + skin::Width(image), y + skin::Height(image)};
}

} // namespace

int CPowerPage::PageProbe(int /*index*/)
{
    return Session().Access().IsRemote() ? 0 : 1;
}

BOOL CPowerPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    HWND hwnd = GetHwnd();
    using skin::ImageId;
    images_[kIconSlot] = skin::LoadPng(ImageId::PowerPageIcon);
    images_[kLitSlot] = skin::LoadPng(ImageId::PowerButtonLit);
    images_[kPlainSlot] = skin::LoadPng(ImageId::PowerButton);
    Gdiplus::Image* lit = ImageAt(kLitSlot);
    Gdiplus::Image* plain = ImageAt(kPlainSlot);

    // No captions: the page draws the labels under the buttons.
    struct Placement {
        CMyButton* button;
        UINT id;
        int x;
        Gdiplus::Image* normal;
        Gdiplus::Image* hover;
    };
    const Placement buttons[] = {{&powerOn_, kPowerOnId, kPowerOnX, plain, lit},
                                 {&powerOff_, kPowerOffId, kPowerOffX, lit, plain},
                                 {&reboot_, kRebootId, kRebootX, plain, lit}};
    for (const Placement& p : buttons) {
        p.button->normalImage = p.normal;
        p.button->hoverImage = p.hover;
        p.button->Create(L"", WS_CHILD | WS_VISIBLE, AtSize(p.x, kButtonY, p.normal), hwnd, p.id, skin::Look::OnPage());
    }

    // The liveness timer runs as long as the window exists.
    StartWorkTimer(livenessPeriodMs_);
    return TRUE;
}

void CPowerPage::PaintPage()
{
    // All still.
    Gdiplus::Graphics* g = skin::CurrentSurface();
    if (!g || !skin::DrawsStill()) return;
    for (const Label& label : kLabels)
        skin::DrawTextAt(*g, label.text, L"Arial", kLabelPx, Gdiplus::FontStyleBold, kLabelColour, label.x, kLabelY);
    Cpage::PaintPage();
}

bool CPowerPage::OnCommand(UINT id, UINT code, HWND control)
{
    // The buttons also report a double-click; it must not shut down or
    // restart the remote machine a second time.
    if (code != BN_CLICKED) return Cpage::OnCommand(id, code, control);
    switch (id) {
    case kPowerOnId:
        OpenWakeDialog();
        return true;
    case kPowerOffId:
        StartPowerWorker(kShutdownMode);
        return true;
    case kRebootId:
        StartPowerWorker(kRestartMode);
        return true;
    default:
        return Cpage::OnCommand(id, code, control);
    }
}

void CPowerPage::OpenWakeDialog()
{
    CPowerOn dialog;
    dialog.DoModal(GetHwnd());
}

void CPowerPage::StartPowerWorker(int32_t mode)
{
    // No confirmation is asked, and the press does not wait for the request.
    StartTask([this, mode] {
        const uint8_t result = Locked([this, mode] { return Session().Access().PowerOffRestart(mode); });
        // Refused because the connection is marked lost: reported as a lost
        // connection; every other result is silent.
        if (Session().IsLost(result)) Session().ReportLost(MainWindow());
        ++powerRequests_;
    });
}

void CPowerPage::OnWorkTimer()
{
    StartTask([this] {
        // Without the firmware lock: the query may run beside any other call.
        WMIACCESS::CWmiMethod& wmi = Session().Access();
        const bool answers = wmi.IsConnected() && wmi.HeartPackage() == WMIACCESS::Result::Ok;
        if (!answers) Session().ReportLost(MainWindow());
        ++livenessChecks_;
    });
}
