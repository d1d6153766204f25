#pragma once
// The main window's off-screen surface. While a repaint is being composed it
// is the console's current surface, and pages and controls draw into it.
// Window thread only.

#include <windows.h>
#include <objidl.h> // before gdiplus.h, which needs it
#include <gdiplus.h>

#include <cstddef>
#include <cstdint>
#include <string>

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

// A repaint is composed in two layers. The still layer is what stays the same
// until an operator or a page changes it (images, headings, controls); the
// main window keeps it as a picture and draws it again only when its look has
// changed. The live layer is what a page's poll changes (readings, lamps, the
// status line); it is drawn over a copy of that picture on every repaint.
// Outside a composition, and when a picture is drawn from nothing, both
// layers are drawn, the still one first. A live part must not overlap a still
// part drawn after it in the platform's child order.
enum class Layer { Both, Still, Live };

Layer CurrentLayer() noexcept;
inline bool DrawsStill() noexcept { return CurrentLayer() != Layer::Live; }
inline bool DrawsLive() noexcept { return CurrentLayer() != Layer::Still; }

// Makes `layer` the one drawn for the life of the scope.
class LayerScope {
public:
    explicit LayerScope(Layer layer) noexcept;
    ~LayerScope() noexcept;
    LayerScope(const LayerScope&) = delete;
    LayerScope& operator=(const LayerScope&) = delete;

private:
    Layer previous_;
};

// Everything the still layer is drawn from, gathered into one value: the main
// window draws its picture of the still layer again when the value differs.
// Each part adds what its still drawing reads (images, texts, places, states).
class LookKey {
public:
    void Add(uint64_t value) noexcept;
    void Add(const void* pointer) noexcept { Add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer))); }
    void Add(float value) noexcept;
    void Add(const RECT& r) noexcept;
    void Add(const wchar_t* text, size_t units) noexcept;
    void Add(const std::wstring& text) noexcept { Add(text.data(), text.size()); }
    // A text up to its terminator or `maxUnits` units.
    void AddText(const wchar_t* text, size_t maxUnits) noexcept;
    uint64_t Value() const noexcept { return hash_; }
    bool operator==(const LookKey& other) const noexcept { return hash_ == other.hash_; }
    bool operator!=(const LookKey& other) const noexcept { return hash_ != other.hash_; }

private:
    void AddBytes(const void* bytes, size_t count) noexcept;
    uint64_t hash_ = 14695981039346656037ull; // FNV-1a, 64 bits
};

// The key being gathered while the main window asks its windows for their
// look (WM_APP+10), or null.
LookKey* CurrentLook() noexcept;

class LookScope {
public:
    explicit LookScope(LookKey* key) noexcept;
    ~LookScope() noexcept;
    LookScope(const LookScope&) = delete;
    LookScope& operator=(const LookScope&) = delete;

private:
    LookKey* previous_;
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
