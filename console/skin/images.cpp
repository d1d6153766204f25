#include "skin/images.h"

#include <objidl.h>

#include <cstring>

#include <qorv/com.h>
#include <qorv/unique_handle.h>

namespace skin {

Image LoadPng(ImageId id)
{
    HMODULE module = ::GetModuleHandleW(nullptr);
    HRSRC resource = ::FindResourceW(module, MAKEINTRESOURCEW(static_cast<UINT>(id)), L"PNG");
    if (!resource) return nullptr;
    const DWORD size = ::SizeofResource(module, resource);
    HGLOBAL loaded = ::LoadResource(module, resource);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes || size == 0) return nullptr;

    // GDI+ reads from a stream; the stream reads from a copy in global memory,
    // which lives until the decoded pixels have been copied out below.
    qorv::unique_hglobal block(::GlobalAlloc(GMEM_FIXED, size));
    if (!block) return nullptr;
    std::memcpy(block.get(), bytes, size);
    qorv::com_ptr<IStream> stream;
    if (FAILED(::CreateStreamOnHGlobal(block.get(), FALSE, stream.put()))) return nullptr;

    std::unique_ptr<Gdiplus::Bitmap> decoded(Gdiplus::Bitmap::FromStream(stream.get()));
    if (!decoded || decoded->GetLastStatus() != Gdiplus::Ok) return nullptr;
    const int w = static_cast<int>(decoded->GetWidth());
    const int h = static_cast<int>(decoded->GetHeight());

    // A bitmap of our own in the format the off-screen surface draws fastest.
    Image image(new Gdiplus::Bitmap(w, h, PixelFormat32bppPARGB));
    if (!image || image->GetLastStatus() != Gdiplus::Ok) return nullptr;
    {
        Gdiplus::Graphics g(image.get());
        g.SetCompositingMode(Gdiplus::CompositingModeSourceCopy);
        if (g.DrawImage(decoded.get(), 0, 0, w, h) != Gdiplus::Ok) return nullptr;
    }
    return image;
}

void DrawImage(Gdiplus::Graphics& g, Gdiplus::Image* image, int x, int y)
{
    // The size is passed explicitly because GDI+ would otherwise scale the image by its stored
    // resolution.
    if (image) g.DrawImage(image, x, y, Width(image), Height(image));
}

void DrawImageStretched(Gdiplus::Graphics& g, Gdiplus::Image* image, int x, int y, int width, int height)
{
    if (image) g.DrawImage(image, x, y, width, height);
}

GdiplusSession::GdiplusSession() noexcept
{
    Gdiplus::GdiplusStartupInput input;
    // A zero token marks a failed start, so the destructor skips the shutdown.
    if (Gdiplus::GdiplusStartup(&token_, &input, nullptr) != Gdiplus::Ok) token_ = 0;
}

GdiplusSession::~GdiplusSession() noexcept
{
    if (token_) Gdiplus::GdiplusShutdown(token_);
}

} // namespace skin
