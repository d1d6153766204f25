#include "ui/layeredsurface.h"

#include <cstring>
#include <vector>

namespace ui {

LayeredSurface::LayeredSurface(int width, int height) noexcept : width_(width), height_(height)
{
    if (width <= 0 || height <= 0) return;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    dib_.reset(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib_ || !bits) return;
    dc_.reset(::CreateCompatibleDC(nullptr));
    if (!dc_) return;
    selection_ = qorv::select_object(dc_.get(), dib_.get());
    bits_ = static_cast<uint32_t*>(bits);
    // Starts fully transparent (the DIB section is zeroed).
    std::unique_ptr<Gdiplus::Bitmap> bitmap(
        new Gdiplus::Bitmap(width, height, width * 4, PixelFormat32bppPARGB, reinterpret_cast<BYTE*>(bits)));
    if (bitmap->GetLastStatus() == Gdiplus::Ok) bitmap_ = std::move(bitmap);
}

LayeredSurface::~LayeredSurface() noexcept = default;

uint32_t LayeredSurface::Pixel(int x, int y) const noexcept
{
    if (!bits_ || x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
    ::GdiFlush();
    return bits_[static_cast<size_t>(y) * width_ + x];
}

bool LayeredSurface::CopyPixelsFrom(const LayeredSurface& other) noexcept
{
    if (!bits_ || !other.bits_ || width_ != other.width_ || height_ != other.height_) return false;
    // GDI may still be writing either DIB section.
    ::GdiFlush();
    std::memcpy(bits_, other.bits_, static_cast<size_t>(width_) * static_cast<size_t>(height_) * sizeof(uint32_t));
    return true;
}

bool LayeredSurface::Present(HWND window, UpdateLayeredWindowFn update) const noexcept
{
    if (!ok() || !update || !window) return false;
    ::GdiFlush();
    const LONG_PTR ex = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (!(ex & WS_EX_LAYERED)) ::SetWindowLongPtrW(window, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    RECT r = {};
    ::GetWindowRect(window, &r);
    POINT destination = {r.left, r.top};
    POINT source = {0, 0};
    SIZE size = {width_, height_};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    HDC screen = ::GetDC(nullptr);
    const BOOL done = update(window, screen, &destination, &size, dc_.get(), &source, 0, &blend, ULW_ALPHA);
    ::ReleaseDC(nullptr, screen);
    return done != FALSE;
}

bool LayeredSurface::SavePng(const wchar_t* path) const
{
    if (!ok()) return false;
    UINT count = 0, bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return false;
    std::vector<BYTE> buffer(bytes);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, bytes, encoders) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (lstrcmpiW(encoders[i].MimeType, L"image/png") == 0)
            return bitmap_->Save(path, &encoders[i].Clsid, nullptr) == Gdiplus::Ok;
    }
    return false;
}

} // namespace ui
