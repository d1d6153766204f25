#pragma once
// A top-level window that plays the main window's part for the skinned
// controls: it composes an off-screen surface on WM_USER+100 (the controls
// draw themselves into it) and records what the controls tell their parent.

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

#include <memory>
#include <string>
#include <vector>

namespace controls_test {

struct Notice {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class ControlHost {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;
    // Opaque and neither black nor white, so that ink and caret stand out.
    static constexpr Gdiplus::ARGB kBackground = 0xFF5A6470;

    // One host serves every test of the program. Without a window manager,
    // destroying a shown, activated top-level window makes Wine wait two
    // seconds for its withdrawal; the host goes with the process instead.
    static ControlHost& Shared();
    // A fresh start for the next test: no child left, records cleared, the focus on the host.
    void Reset();

    ControlHost();
    ~ControlHost();
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    HWND hwnd() const noexcept { return hwnd_; }
    // The surface as the last repaint left it.
    Gdiplus::Bitmap& surface() noexcept { return *surface_; }
    int repaints() const noexcept { return repaints_; }
    int drawItems() const noexcept { return drawItems_; }
    // WM_COMMAND, WM_USER+104 and WM_USER+105 received, in order.
    const std::vector<Notice>& notices() const noexcept { return notices_; }
    std::vector<Notice> NoticesOf(UINT message) const;
    void ClearRecords() noexcept;
    // What every repaint request does: compose the whole surface.
    void Repaint() { ::SendMessageW(hwnd_, WM_USER + 100, 0, 0); }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Compose();

    HWND hwnd_ = nullptr;
    std::unique_ptr<Gdiplus::Bitmap> surface_;
    int repaints_ = 0;
    int drawItems_ = 0;
    std::vector<Notice> notices_;
};

// The pixels of a bitmap, read once (0xAARRGGBB, not premultiplied).
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Gdiplus::ARGB> pixels;
    Gdiplus::ARGB at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};
Picture Snapshot(Gdiplus::Bitmap& bitmap);
// A bitmap of the host's size filled with its background (for expected pictures).
std::unique_ptr<Gdiplus::Bitmap> BlankSurface();
// Number of pixels in the rectangle that differ between the two pictures.
int DifferingPixels(const Picture& a, const Picture& b, const RECT& area);
// Smallest rectangle holding every pixel of `color` inside `area`; empty when none.
RECT InkBounds(const Picture& picture, const RECT& area, Gdiplus::ARGB color);
int CountPixels(const Picture& picture, const RECT& area, Gdiplus::ARGB color);
inline RECT Whole(const Picture& picture) { return RECT{0, 0, picture.width, picture.height}; }
// Saves a part of the surface as shots/<name>.png under the test's build folder.
bool SaveShot(Gdiplus::Bitmap& bitmap, const RECT& area, const std::wstring& name);

// Moves the real pointer over the control and gives it the move message.
void MovePointerOver(HWND control);
// A pressed-key character message.
void TypeChars(HWND control, const std::wstring& chars);

} // namespace controls_test
