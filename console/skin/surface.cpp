/*
 * Keeps one pointer to the surface being drawn on, which SurfaceScope sets and puts back, and
 * draws simple text.
 */
#include "skin/surface.h"

namespace skin {

namespace {
Gdiplus::Graphics* g_current = nullptr;
}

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
