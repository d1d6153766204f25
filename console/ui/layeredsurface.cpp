#include "ui/layeredsurface.h"

#include <algorithm>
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
    // Rows follow each other without padding: at width 100, the pixel (5, 2) is element 205.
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

namespace {

// What both presents share: the surface at the window's place, with the
// blend of per-pixel alpha; `update` passes them on to the platform.
template <class Update>
bool ShowAtWindow(HWND window, int width, int height, Update update) noexcept
{
    ::GdiFlush();
    RECT r = {};
    ::GetWindowRect(window, &r);
    POINT destination = {r.left, r.top};
    POINT source = {0, 0};
    SIZE size = {width, height};
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    HDC screen = ::GetDC(nullptr);
    const BOOL done = update(screen, &destination, &size, &source, &blend);
    ::ReleaseDC(nullptr, screen);
    return done != FALSE;
}

} // namespace

bool LayeredSurface::Present(HWND window, UpdateLayeredWindowFn update) const noexcept
{
    if (!ok() || !update || !window) return false;
    const LONG_PTR ex = ::GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (!(ex & WS_EX_LAYERED)) ::SetWindowLongPtrW(window, GWL_EXSTYLE, ex | WS_EX_LAYERED);
    return ShowAtWindow(window, width_, height_,
                        [&](HDC screen, POINT* destination, SIZE* size, POINT* source, BLENDFUNCTION* blend) {
                            return update(window, screen, destination, size, dc_.get(), source, 0, blend, ULW_ALPHA);
                        });
}

bool LayeredSurface::PresentPart(HWND window, UpdateLayeredWindowIndirectFn update, const RECT& part) const noexcept
{
    if (!ok() || !update || !window) return false;
    return ShowAtWindow(window, width_, height_,
                        [&](HDC screen, POINT* destination, SIZE* size, POINT* source, BLENDFUNCTION* blend) {
                            const UPDATELAYEREDWINDOWINFO info = {sizeof(info), screen, destination, size, dc_.get(),
                                                                  source, 0, blend, ULW_ALPHA, &part};
                            return update(window, &info);
                        });
}

RECT LayeredSurface::DifferenceFrom(const LayeredSurface& other) const noexcept
{
    if (!bits_ || !other.bits_ || width_ != other.width_ || height_ != other.height_)
        return RECT{0, 0, width_, height_};
    ::GdiFlush();
    const size_t rowBytes = static_cast<size_t>(width_) * sizeof(uint32_t);
    RECT found = {width_, height_, 0, 0};
    for (int y = 0; y < height_; ++y) {
        const uint32_t* a = bits_ + static_cast<size_t>(y) * width_;
        const uint32_t* b = other.bits_ + static_cast<size_t>(y) * width_;
        if (std::memcmp(a, b, rowBytes) == 0) continue;
        int left = 0;
        while (a[left] == b[left]) ++left;
        int right = width_;
        while (a[right - 1] == b[right - 1]) --right;
        found.left = std::min<LONG>(found.left, left);
        found.right = std::max<LONG>(found.right, right);
        if (found.top > y) found.top = y;
        found.bottom = y + 1;
    }
    if (found.right <= found.left) return RECT{0, 0, 0, 0};
    return found;
}

bool LayeredSurface::SavePng(const wchar_t* path) const
{
    if (!ok()) return false;
    UINT count = 0, bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return false;
    // Sized by bytes and not by count, because the strings the encoder entries point to lie in the
    // same buffer behind them.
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
