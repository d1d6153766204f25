#pragma once
// The main window's off-screen surface. While a repaint is being composed it
// is the console's current surface, and pages and controls draw into it.
// Window thread only.

#include <windows.h>
#include <objidl.h> // before gdiplus.h, which needs it
#include <gdiplus.h>

#include <cstdint>

namespace skin {

// Where page windows sit on the main window's surface; controls in page
// placement add it to everything they draw.
constexpr int kPageOriginX = 14;
constexpr int kPageOriginY = 86;

Gdiplus::Graphics* CurrentSurface() noexcept;

// Makes `g` the current surface for the life of the scope.
class SurfaceScope {
public:
    explicit SurfaceScope(Gdiplus::Graphics* g) noexcept;
    ~SurfaceScope() noexcept;
    SurfaceScope(const SurfaceScope&) = delete;
    SurfaceScope& operator=(const SurfaceScope&) = delete;

private:
    Gdiplus::Graphics* previous_;
};

// Draws one line of text with its layout box's top-left at (x, y), sizes in pixels.
void DrawTextAt(Gdiplus::Graphics& g, const wchar_t* text, const wchar_t* family, float sizePx, int fontStyle,
                Gdiplus::ARGB color, float x, float y);

// Caption colours of the skinned button are kept as 0xAABBGGRR; this gives the ARGB colour drawn.
constexpr Gdiplus::ARGB SwapRedBlue(uint32_t value) noexcept
{
    return (value & 0xFF00FF00u) | ((value & 0x00FF0000u) >> 16) | ((value & 0x000000FFu) << 16);
}

} // namespace skin
