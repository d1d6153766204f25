#include "skin/surface.h"

namespace skin {

namespace {
Gdiplus::Graphics* g_current = nullptr;
Layer g_layer = Layer::Both;
LookKey* g_look = nullptr;
} // namespace

Gdiplus::Graphics* CurrentSurface() noexcept
{
    return g_current;
}

// Scopes may nest but must end in reverse order, since each restores the pointer it found.
SurfaceScope::SurfaceScope(Gdiplus::Graphics* g) noexcept : previous_(g_current)
{
    g_current = g;
}

SurfaceScope::~SurfaceScope() noexcept
{
    g_current = previous_;
}

Layer CurrentLayer() noexcept
{
    return g_layer;
}

LayerScope::LayerScope(Layer layer) noexcept : previous_(g_layer)
{
    g_layer = layer;
}

LayerScope::~LayerScope() noexcept
{
    g_layer = previous_;
}

LookKey* CurrentLook() noexcept
{
    return g_look;
}

LookScope::LookScope(LookKey* key) noexcept : previous_(g_look)
{
    g_look = key;
}

LookScope::~LookScope() noexcept
{
    g_look = previous_;
}

void LookKey::AddBytes(const void* bytes, size_t count) noexcept
{
    const auto* p = static_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        hash_ ^= p[i];
        hash_ *= 1099511628211ull;
    }
}

void LookKey::Add(uint64_t value) noexcept
{
    AddBytes(&value, sizeof(value));
}

void LookKey::Add(float value) noexcept
{
    AddBytes(&value, sizeof(value));
}

void LookKey::Add(const RECT& r) noexcept
{
    for (LONG v : {r.left, r.top, r.right, r.bottom}) Add(static_cast<uint64_t>(static_cast<uint32_t>(v)));
}

void LookKey::Add(const wchar_t* text, size_t units) noexcept
{
    // The length first, so that two texts side by side differ from their join.
    Add(static_cast<uint64_t>(units));
    if (text) AddBytes(text, units * sizeof(wchar_t));
}

void LookKey::AddText(const wchar_t* text, size_t maxUnits) noexcept
{
    size_t units = 0;
    while (text && units < maxUnits && text[units] != L'\0') ++units;
    Add(text, units);
}

void DrawTextAt(Gdiplus::Graphics& g, const wchar_t* text, const wchar_t* family, float sizePx, int fontStyle,
                Gdiplus::ARGB color, float x, float y)
{
    if (!text || !*text) return;
    Gdiplus::FontFamily fontFamily(family);
    Gdiplus::Font font(&fontFamily, sizePx, fontStyle, Gdiplus::UnitPixel);
    Gdiplus::SolidBrush brush{Gdiplus::Color(color)};
    // -1 makes GDI+ read up to the terminating null.
    g.DrawString(text, -1, &font, Gdiplus::PointF(x, y), &brush);
}

} // namespace skin
