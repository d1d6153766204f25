#include "control_host.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "skin/images.h"
#include "skin/sharedimages.h"
#include "skin/surface.h"

namespace controls_test {

namespace {

constexpr wchar_t kClassName[] = L"QorvControlsTestHost";

// GDI+ and the console's shared images (the check-box set among them) for the
// whole program, as the console's start-up provides them.
class ControlsEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        gdiplus_ = std::make_unique<skin::GdiplusSession>();
        ASSERT_TRUE(gdiplus_->ok());
        skin::LoadSharedImages();
        ASSERT_NE(nullptr, skin::SharedImages().checkUnchecked.get()) << "the program has no skin resources";
    }
    void TearDown() override
    {
        skin::ReleaseSharedImages();
        gdiplus_.reset();
    }

private:
    std::unique_ptr<skin::GdiplusSession> gdiplus_;
};

// The variable exists to make the registration run during static initialisation, before the tests
// start. GoogleTest takes ownership of the environment, so nothing here deletes it.
const ::testing::Environment* const g_environment =
    ::testing::AddGlobalTestEnvironment(new ControlsEnvironment);

bool PngEncoder(CLSID& clsid)
{
    UINT count = 0, size = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &size) != Gdiplus::Ok || size == 0) return false;
    // GDI+ reports the size in bytes, which covers the codec records and the strings they point
    // to. The buffer is therefore sized in bytes, not by `count`, and must outlive the use of
    // `encoders`.
    std::vector<BYTE> buffer(size);
    auto* encoders = reinterpret_cast<Gdiplus::ImageCodecInfo*>(buffer.data());
    if (Gdiplus::GetImageEncoders(count, size, encoders) != Gdiplus::Ok) return false;
    for (UINT i = 0; i < count; ++i) {
        if (std::wstring(encoders[i].MimeType) == L"image/png") {
            clsid = encoders[i].Clsid;
            return true;
        }
    }
    return false;
}

} // namespace

ControlHost::ControlHost()
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = ::GetModuleHandleW(nullptr);
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.lpszClassName = kClassName;
    ::RegisterClassExW(&wc); // fails harmlessly when a previous host registered it

    // BlankSurface needs GDI+ to be running, so a host must not be created before the
    // environment's SetUp. The test fixtures meet this by first calling Shared() when they are
    // constructed.
    surface_ = BlankSurface();
    // `this` travels as the creation parameter so that WindowProc can tie the window to its host.
    // Messages sent during this call arrive while hwnd_ is still null.
    hwnd_ = ::CreateWindowExW(0, kClassName, L"controls", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kWidth,
                              kHeight, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
}

ControlHost::~ControlHost()
{
    // hwnd_ is already null if the window was destroyed earlier, because WM_NCDESTROY clears it.
    if (hwnd_) ::DestroyWindow(hwnd_);
}

ControlHost& ControlHost::Shared()
{
    static ControlHost* const host = new ControlHost();
    return *host;
}

void ControlHost::Reset()
{
    while (HWND child = ::GetWindow(hwnd_, GW_CHILD)) ::DestroyWindow(child);
    ::SetFocus(hwnd_);
    // This comes last because destroying children and moving the focus can themselves cause
    // repaints and notices.
    ClearRecords();
}

std::vector<Notice> ControlHost::NoticesOf(UINT message) const
{
    std::vector<Notice> found;
    for (const Notice& n : notices_)
        if (n.message == message) found.push_back(n);
    return found;
}

void ControlHost::ClearRecords() noexcept
{
    notices_.clear();
    repaints_ = 0;
    drawItems_ = 0;
}

void ControlHost::Compose()
{
    // Counts requests from controls and the tests' own Repaint() calls alike, so a test that
    // counts clears the records first.
    ++repaints_;
    Gdiplus::Graphics g(surface_.get());
    g.Clear(Gdiplus::Color(kBackground));
    g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
    // The scope is declared after `g` and so ends before it; the surface offered to the controls
    // cannot outlive its Graphics.
    skin::SurfaceScope scope(&g);
    for (HWND child = ::GetWindow(hwnd_, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        if (::IsWindowVisible(child)) ::SendMessageW(child, WM_USER + 100, 0, 0);
}

LRESULT CALLBACK ControlHost::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* host = reinterpret_cast<ControlHost*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // The host pointer is null for messages that arrive before WM_NCCREATE and after WM_NCDESTROY;
    // those get the default handling.
    if (!host) return ::DefWindowProcW(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_USER + 100:
        host->Compose();
        return 0;
    case WM_COMMAND:
    case WM_USER + 104:
    case WM_USER + 105:
        host->notices_.push_back({message, wParam, lParam});
        return 0;
    case WM_DRAWITEM:
        ++host->drawItems_;
        return TRUE;
    case WM_NCDESTROY:
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        host->hwnd_ = nullptr;
        break;
    default:
        break;
    }
    return ::DefWindowProcW(hwnd, message, wParam, lParam);
}

Picture Snapshot(Gdiplus::Bitmap& bitmap)
{
    Picture picture;
    picture.width = static_cast<int>(bitmap.GetWidth());
    picture.height = static_cast<int>(bitmap.GetHeight());
    picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height);
    Gdiplus::Rect all(0, 0, picture.width, picture.height);
    Gdiplus::BitmapData data = {};
    data.Width = picture.width;
    data.Height = picture.height;
    // Rows are packed without padding, 640 * 4 = 2560 bytes at the host's width, which is the
    // layout Picture::at() relies on.
    data.Stride = picture.width * 4;
    data.PixelFormat = PixelFormat32bppARGB;
    data.Scan0 = picture.pixels.data();
    // With the user buffer flag, LockBits writes straight into `pixels` and converts from the
    // surface's premultiplied format. If it fails, the picture keeps its size with all pixels
    // zero.
    if (bitmap.LockBits(&all, Gdiplus::ImageLockModeRead | Gdiplus::ImageLockModeUserInputBuf,
                        PixelFormat32bppARGB, &data) == Gdiplus::Ok)
        bitmap.UnlockBits(&data);
    return picture;
}

std::unique_ptr<Gdiplus::Bitmap> BlankSurface()
{
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(ControlHost::kWidth, ControlHost::kHeight,
                                                    PixelFormat32bppPARGB);
    Gdiplus::Graphics g(bitmap.get());
    g.Clear(Gdiplus::Color(ControlHost::kBackground));
    return bitmap;
}

// The right and bottom edges are exclusive. Nothing is clipped, so the area must lie inside both
// pictures.
int DifferingPixels(const Picture& a, const Picture& b, const RECT& area)
{
    int differing = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (a.at(x, y) != b.at(x, y)) ++differing;
    return differing;
}

RECT InkBounds(const Picture& picture, const RECT& area, Gdiplus::ARGB color)
{
    // Starts inside out so that the first match sets all four edges: a single pixel at 5, 7 gives
    // 5, 7, 6, 8. With no match the edges stay crossed and the check after the loops returns an
    // empty rectangle.
    RECT ink = {area.right, area.bottom, area.left, area.top};
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (picture.at(x, y) == color) {
                ink.left = std::min<LONG>(ink.left, x);
                ink.top = std::min<LONG>(ink.top, y);
                ink.right = std::max<LONG>(ink.right, x + 1);
                ink.bottom = std::max<LONG>(ink.bottom, y + 1);
            }
    if (ink.left >= ink.right) return RECT{};
    return ink;
}

int CountPixels(const Picture& picture, const RECT& area, Gdiplus::ARGB color)
{
    int count = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (picture.at(x, y) == color) ++count;
    return count;
}

bool SaveShot(Gdiplus::Bitmap& bitmap, const RECT& area, const std::wstring& name)
{
    // Joining the macro to a wide literal makes its text wide, which works only if it expands to a
    // string literal. An already existing folder is fine, as the result of creating it is ignored.
    const std::wstring dir = L"" QORV_SHOTS_DIR;
    ::CreateDirectoryW(dir.c_str(), nullptr);
    CLSID png;
    if (!PngEncoder(png)) return false;
    // Clone hands over a new bitmap, which the unique_ptr deletes, or null when it fails.
    std::unique_ptr<Gdiplus::Bitmap> part(bitmap.Clone(static_cast<INT>(area.left), static_cast<INT>(area.top),
                                                       static_cast<INT>(area.right - area.left),
                                                       static_cast<INT>(area.bottom - area.top),
                                                       PixelFormat32bppARGB));
    if (!part) return false;
    const std::wstring path = dir + L"/" + name + L".png";
    return part->Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
}

void MovePointerOver(HWND control)
{
    RECT r;
    ::GetWindowRect(control, &r);
    // SetCursorPos takes screen coordinates while the message takes client ones, so the centre is
    // kept as an offset. A 24 x 24 box gives 12, 12.
    const int x = (r.right - r.left) / 2;
    const int y = (r.bottom - r.top) / 2;
    ::SetCursorPos(r.left + x, r.top + y);
    ::SendMessageW(control, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
}

void TypeChars(HWND control, const std::wstring& chars)
{
    // An lParam of 1 means one repeat with the release bit clear, so it reads as a pressed key.
    for (wchar_t c : chars) ::SendMessageW(control, WM_CHAR, c, 1);
}

} // namespace controls_test
