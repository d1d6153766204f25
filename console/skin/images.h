#pragma once
// The console's images: PNG resources of the program, named by ImageId
// (res/skin/imageids.h, written by the skin generator with the images).

#include <windows.h>
#include <objidl.h> // before gdiplus.h, which needs it
#include <gdiplus.h>

#include <memory>

#include "res/skin/imageids.h"

namespace skin {

using Image = std::unique_ptr<Gdiplus::Bitmap>;

// Decodes PNG resource `id` of the program into a premultiplied 32-bit bitmap
// that owns its pixels. A missing or undecodable resource yields no image.
Image LoadPng(ImageId id);

// Draws `image` at its own size with its top-left at (x, y); nothing for no image.
void DrawImage(Gdiplus::Graphics& g, Gdiplus::Image* image, int x, int y);
// Draws `image` stretched over the rectangle; nothing for no image.
void DrawImageStretched(Gdiplus::Graphics& g, Gdiplus::Image* image, int x, int y, int width, int height);

inline int Width(Gdiplus::Image* image) { return image ? static_cast<int>(image->GetWidth()) : 0; }
inline int Height(Gdiplus::Image* image) { return image ? static_cast<int>(image->GetHeight()) : 0; }

// GDI+ for the life of the object.
class GdiplusSession {
public:
    GdiplusSession() noexcept;
    ~GdiplusSession() noexcept;
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;
    bool ok() const noexcept { return token_ != 0; }

private:
    ULONG_PTR token_ = 0;
};

} // namespace skin
