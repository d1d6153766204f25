#pragma once
// An off-screen 32-bit premultiplied surface in a DIB section: GDI+ draws into
// it, and UpdateLayeredWindow shows it as a per-pixel-alpha window.

#include <windows.h>
#include <objidl.h> // before gdiplus.h, which needs it
#include <gdiplus.h>

#include <cstdint>
#include <memory>

#include <qorv/select_object.h>
#include <qorv/unique_handle.h>

namespace ui {

class LayeredSurface {
public:
    LayeredSurface(int width, int height) noexcept;
    ~LayeredSurface() noexcept;
    LayeredSurface(const LayeredSurface&) = delete;
    LayeredSurface& operator=(const LayeredSurface&) = delete;

    bool ok() const noexcept { return bitmap_ != nullptr; }
    int Width() const noexcept { return width_; }
    int Height() const noexcept { return height_; }
    // GDI+ view of the pixels (premultiplied ARGB).
    Gdiplus::Bitmap* Bitmap() const noexcept { return bitmap_.get(); }
    // Premultiplied pixel at (x, y) as 0xAARRGGBB.
    uint32_t Pixel(int x, int y) const noexcept;
    // Replaces every pixel with those of a surface of the same size; false
    // (and nothing copied) when the sizes differ or either surface failed.
    bool CopyPixelsFrom(const LayeredSurface& other) noexcept;

    // Shows the surface as the window's content at its current position.
    using UpdateLayeredWindowFn = BOOL(WINAPI*)(HWND, HDC, POINT*, SIZE*, HDC, POINT*, COLORREF, BLENDFUNCTION*,
                                                DWORD);
    bool Present(HWND window, UpdateLayeredWindowFn update) const noexcept;
    // Shows only `part` of the surface; the rest of the window keeps what it
    // showed, which must be this surface's pixels there.
    using UpdateLayeredWindowIndirectFn = BOOL(WINAPI*)(HWND, const UPDATELAYEREDWINDOWINFO*);
    bool PresentPart(HWND window, UpdateLayeredWindowIndirectFn update, const RECT& part) const noexcept;
    // The smallest rectangle holding every pixel that differs from `other`:
    // empty when none does, the whole surface when the sizes differ.
    RECT DifferenceFrom(const LayeredSurface& other) const noexcept;

    // Writes the surface to a PNG file (tests and the benchmark look at them).
    bool SavePng(const wchar_t* path) const;

private:
    int width_;
    int height_;
    uint32_t* bits_ = nullptr;
    qorv::unique_hgdiobj dib_;
    qorv::unique_hdc dc_;
    // Members end in reverse: the GDI+ view first, then the DIB section is
    // selected out, and only then are the DC and the DIB section deleted.
    qorv::select_object selection_;
    std::unique_ptr<Gdiplus::Bitmap> bitmap_;
};

} // namespace ui
