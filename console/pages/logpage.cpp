#include "pages/logpage.h"

#include <cwchar>

#include "skin/surface.h"
#include "state/sharedstate.h"

namespace {

constexpr Gdiplus::ARGB kEventColour = 0xFFFF0000;
constexpr float kEventFontPoints = 15.0f;
constexpr float kFirstEventX = 40.0f;
constexpr float kFirstEventY = 180.0f;
constexpr float kEventSpacing = 30.0f;

} // namespace

void CLogPage::LoadImages()
{
    images_[kIconSlot] = skin::LoadPng(kIconImage);
}

BOOL CLogPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    LoadImages();
    return TRUE;
}

void CLogPage::AddStillLook(skin::LookKey& key) const
{
    const state::SharedState& shared = state::Shared();
    for (const SharedText* event : {&shared.TempAlarmText, &shared.FanAlarmText, &shared.WdtStartText}) {
        wchar_t text[kTextUnits];
        event->CopyTo(text);
        key.AddText(text, kTextUnits);
    }
    Cpage::AddStillLook(key);
}

void CLogPage::PaintPage()
{
    // All still: the look holds the three texts.
    Gdiplus::Graphics* g = skin::CurrentSurface();
    if (!g || !skin::DrawsStill()) return;

    Gdiplus::FontFamily family(L"Arial");
    Gdiplus::Font font(&family, kEventFontPoints, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
    Gdiplus::SolidBrush red{Gdiplus::Color(kEventColour)};

    const state::SharedState& shared = state::Shared();
    const SharedText* const events[] = {&shared.TempAlarmText, &shared.FanAlarmText, &shared.WdtStartText};
    float y = kFirstEventY;
    for (const SharedText* event : events) {
        // The page workers write these texts while we draw; draw a copy.
        wchar_t text[kTextUnits];
        event->CopyTo(text);
        if (text[0] == L'\0') continue;
        g->DrawString(text, -1, &font, Gdiplus::PointF(kFirstEventX, y), &red);
        y += kEventSpacing;
    }

    Cpage::PaintPage();
}
