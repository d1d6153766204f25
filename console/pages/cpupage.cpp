#include "pages/cpupage.h"

#include <cstring>
#include <cwchar>
#include <utility>

#include "skin/sharedimages.h"
#include "skin/surface.h"

namespace {

// The top byte is the opacity: 0xC8 is 200 of 255, so labels let a little of the background
// through, while values and headings are opaque.
constexpr Gdiplus::ARGB kLabelColour = 0xC8009FB9;
constexpr Gdiplus::ARGB kValueColour = 0xFF1E90FF;
constexpr Gdiplus::ARGB kSectionColour = 0xFF00868B;
constexpr float kTextPx = 11.0f;
constexpr float kSectionPx = 12.0f;

struct Box {
    int x, y, width, height;
};

enum class Align { RightBottom, Centred, LeftTop };

// The decoration image, stretched: section markers, title bars, separators.
constexpr Box kDecorations[] = {
    {50, 110, 20, 8},   // marker of "Processor"
    {135, 110, 370, 8}, // its bar
    {60, 180, 420, 3},  // under the name
    {60, 245, 420, 3},  // under the signature
    {50, 300, 20, 8},   // marker of "Cache"
    {110, 300, 400, 8}, // its bar
    {60, 380, 460, 3},  // above the selection
};

constexpr Box kProcessorTitle = {70, 100, 70, 25};
constexpr float kCacheTitleX = 70.0f;
constexpr float kCacheTitleY = 295.0f;
constexpr Box kSelectionLabel = {60, 390, 80, 25};
constexpr Box kSelectionImageBox = {140, 395, 110, 25};
constexpr float kSelectionTextX = 145.0f;
constexpr float kSelectionTextY = 400.0f;

// The order carries no meaning, since TextOf names each case. A new entry needs its own case
// there; without one it yields an empty text, which DrawInBox leaves undrawn.
enum class Field { Name, Specification, Family, Model, Stepping, ExtFamily, ExtModel, Instructions,
                   L1Data, L1Inst, Level2, Level3, Cores, Threads };

// Returns a pointer into `d`, not a copy, so it is good only while the description lives and is
// not rewritten. The cache indices must follow the slot order of FormatCaches: L1 Data, L1 Inst.,
// Level2, Level3.
const wchar_t* TextOf(const CpuDescription& d, Field field)
{
    switch (field) {
    case Field::Name: return d.name;
    case Field::Specification: return d.specification;
    case Field::Family: return d.family;
    case Field::Model: return d.model;
    case Field::Stepping: return d.stepping;
    case Field::ExtFamily: return d.extFamily;
    case Field::ExtModel: return d.extModel;
    case Field::Instructions: return d.instructions;
    case Field::L1Data: return d.cache[0];
    case Field::L1Inst: return d.cache[1];
    case Field::Level2: return d.cache[2];
    case Field::Level3: return d.cache[3];
    case Field::Cores: return d.cores;
    case Field::Threads: return d.threads;
    }
    return L"";
}

// A label and its value; every label sits at the right and bottom of its box.
struct Row {
    const wchar_t* label;
    Box labelBox;
    Box valueBox;
    Align valueAlign;
    Field value;
};

// Each label box ends at or just before its value box: "Family" spans 60 to 140 and its value
// starts at 140. Centred values have boxes 5 pixels lower than their labels, which brings them
// close to the bottom-aligned label text; the cache rows align both at the bottom and so share one
// y.
constexpr Row kRows[] = {
    {L"Name", {60, 120, 80, 25}, {140, 125, 150, 25}, Align::Centred, Field::Name},
    {L"Specification", {60, 145, 80, 25}, {140, 150, 300, 25}, Align::Centred, Field::Specification},
    {L"Family", {60, 185, 80, 25}, {140, 190, 60, 25}, Align::Centred, Field::Family},
    {L"Model", {200, 185, 80, 25}, {280, 190, 60, 25}, Align::Centred, Field::Model},
    {L"Stepping", {340, 185, 80, 25}, {420, 190, 60, 25}, Align::Centred, Field::Stepping},
    {L"Ext. Family", {60, 210, 80, 25}, {140, 215, 60, 25}, Align::Centred, Field::ExtFamily},
    {L"Ext. Model", {200, 210, 80, 25}, {280, 215, 60, 25}, Align::Centred, Field::ExtModel},
    {L"Instructions", {60, 255, 80, 25}, {150, 260, 350, 25}, Align::LeftTop, Field::Instructions},
    {L"L1 Data", {60, 310, 80, 25}, {140, 310, 130, 25}, Align::RightBottom, Field::L1Data},
    {L"Level2", {240, 310, 80, 25}, {320, 310, 130, 25}, Align::RightBottom, Field::Level2},
    {L"L1 Inst.", {60, 335, 80, 25}, {140, 335, 130, 25}, Align::RightBottom, Field::L1Inst},
    {L"Level3", {240, 335, 80, 25}, {320, 335, 130, 25}, Align::RightBottom, Field::Level3},
    {L"Cores", {240, 390, 80, 25}, {320, 395, 20, 25}, Align::Centred, Field::Cores},
    {L"Threads", {340, 390, 80, 25}, {420, 395, 20, 25}, Align::Centred, Field::Threads},
};

Gdiplus::RectF ToRect(const Box& b)
{
    return Gdiplus::RectF(static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.width),
                          static_cast<float>(b.height));
}

void SetAlign(Gdiplus::StringFormat& format, Align align)
{
    switch (align) {
    case Align::RightBottom:
        format.SetAlignment(Gdiplus::StringAlignmentFar);
        format.SetLineAlignment(Gdiplus::StringAlignmentFar);
        break;
    case Align::Centred:
        format.SetAlignment(Gdiplus::StringAlignmentCenter);
        format.SetLineAlignment(Gdiplus::StringAlignmentCenter);
        break;
    case Align::LeftTop:
        format.SetAlignment(Gdiplus::StringAlignmentNear);
        format.SetLineAlignment(Gdiplus::StringAlignmentNear);
        break;
    }
}

void DrawInBox(Gdiplus::Graphics& g, const wchar_t* text, const Gdiplus::Font& font, const Gdiplus::Brush& brush,
               const Box& box, Align align)
{
    // Covers cache slots without a descriptor, which stay empty. The format below is made anew for
    // each call, so one row's alignment cannot carry over to the next.
    if (!text || !*text) return;
    Gdiplus::StringFormat format;
    SetAlign(format, align);
    g.DrawString(text, -1, &font, ToRect(box), &format, &brush);
}

} // namespace

bool IsIntelVendor(uint32_t ebx, uint32_t edx, uint32_t ecx) noexcept
{
    char vendor[12];
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    // The registers hold the text lowest byte first, so "Genu", "ineI" and "ntel" join into
    // "GenuineIntel" and the last five bytes start at index 7. The twelve bytes have no
    // terminator, hence memcmp and not a string compare.
    return std::memcmp(vendor + 7, "Intel", 5) == 0;
}

CCpuPage::CCpuPage(session::FirmwareSession& session) : CCpuPage(session, ProcessorCpuidSource()) {}

CCpuPage::CCpuPage(session::FirmwareSession& session, std::shared_ptr<CpuidSource> source)
    : Cpage(session), source_(std::move(source))
{
}

int CCpuPage::PageProbe(int /*index*/)
{
    if (Session().Access().IsRemote()) return 1;
    const CpuidRegs leaf0 = source_->Cpuid(0, 0);
    return IsIntelVendor(leaf0.ebx, leaf0.edx, leaf0.ecx) ? 0 : 1;
}

BOOL CCpuPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    // No page icon: the page draws its own headings.
    images_[kSelectionImageSlot] = skin::LoadPng(kSelectionImage);
    // The brand bytes are read in the system's ANSI code page. Later changes, such as another
    // processor count, do not reach description_, as nothing else fills it.
    DescribeCpu(ReadCpuRecord(*source_), CP_ACP, description_);
    std::swprintf(selection_, sizeof(selection_) / sizeof(selection_[0]), L"Processor #%d", 1);
    return TRUE;
}

void CCpuPage::AddStillLook(skin::LookKey& key) const
{
    for (const Row& row : kRows) {
        const wchar_t* text = TextOf(description_, row.value);
        key.Add(text, ::wcslen(text));
    }
    key.AddText(selection_, sizeof(selection_) / sizeof(selection_[0]));
    key.Add(ImageAt(kSelectionImageSlot));
    Cpage::AddStillLook(key);
}

void CCpuPage::PaintPage()
{
    // All still: the look holds every value and the selection.
    Gdiplus::Graphics* g = skin::CurrentSurface();
    if (!g || !skin::DrawsStill()) return;

    Gdiplus::Image* decoration = skin::SharedImages().rowBar.get();
    for (const Box& b : kDecorations) skin::DrawImageStretched(*g, decoration, b.x, b.y, b.width, b.height);

    Gdiplus::FontFamily family(L"Arial");
    Gdiplus::Font text(&family, kTextPx, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    Gdiplus::Font section(&family, kSectionPx, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    Gdiplus::SolidBrush labelBrush{Gdiplus::Color(kLabelColour)};
    Gdiplus::SolidBrush valueBrush{Gdiplus::Color(kValueColour)};
    Gdiplus::SolidBrush sectionBrush{Gdiplus::Color(kSectionColour)};

    DrawInBox(*g, L"Processor", section, sectionBrush, kProcessorTitle, Align::Centred);
    g->DrawString(L"Cache", -1, &section, Gdiplus::PointF(kCacheTitleX, kCacheTitleY), &sectionBrush);

    for (const Row& row : kRows) {
        DrawInBox(*g, row.label, text, labelBrush, row.labelBox, Align::RightBottom);
        DrawInBox(*g, TextOf(description_, row.value), text, valueBrush, row.valueBox, row.valueAlign);
    }

    DrawInBox(*g, L"Selection", text, labelBrush, kSelectionLabel, Align::RightBottom);
    const Box& s = kSelectionImageBox;
    skin::DrawImageStretched(*g, ImageAt(kSelectionImageSlot), s.x, s.y, s.width, s.height);
    g->DrawString(selection_, -1, &text, Gdiplus::PointF(kSelectionTextX, kSelectionTextY), &valueBrush);

    Cpage::PaintPage();
}
