#pragma once
// What the page tests share: a page drawn as the main window's repaint asks
// it (and saved for a person to look at), pixels counted in a box, and one
// round of a page's worker as a tick of timer 100 starts it.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>

#include "page/page.h"
#include "skin/surface.h"
#include "ui/layeredsurface.h"
#include "ui/messages.h"
#include "ui/wait.h"

// The page drawn onto a new surface of the main window's size, saved as
// <shots>/<name>.png.
inline std::unique_ptr<ui::LayeredSurface> RenderPage(Cpage& page, const wchar_t* name)
{
    auto surface = std::make_unique<ui::LayeredSurface>(567, 500);
    {
        Gdiplus::Graphics g(surface->Bitmap());
        g.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAliasGridFit);
        skin::SurfaceScope current(&g);
        ::SendMessageW(page.GetHwnd(), ui::WM_REPAINT, 0, 0);
    }
    EXPECT_TRUE(surface->SavePng((std::wstring(QORV_SHOTS_DIR) + L"/" + name + L".png").c_str()));
    return surface;
}

// How many pixels of the box pass the test.
inline int CountIn(const ui::LayeredSurface& s, RECT r, bool (*test)(uint32_t))
{
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) n += test(s.Pixel(x, y));
    return n;
}

// Signals the page's work event ("Timer%d"), as timer 100 does.
inline ::testing::AssertionResult SignalPageWork(const Cpage& page)
{
    wchar_t name[32];
    std::swprintf(name, 32, L"Timer%d", page.WorkEventNumber());
    HANDLE work = ::OpenEventW(EVENT_MODIFY_STATE, FALSE, name);
    if (!work) return ::testing::AssertionFailure() << "no work event " << page.WorkEventNumber();
    ::SetEvent(work);
    ::CloseHandle(work);
    return ::testing::AssertionSuccess();
}

// One round of the page's worker, to its end.
inline ::testing::AssertionResult RunPageRound(Cpage& page, DWORD ms = 10000)
{
    const unsigned before = page.RoundsDone();
    if (::testing::AssertionResult signalled = SignalPageWork(page); !signalled) return signalled;
    const ULONGLONG deadline = ::GetTickCount64() + ms;
    while (page.RoundsDone() == before && ::GetTickCount64() < deadline) ui::PumpFor(5);
    if (page.RoundsDone() == before) return ::testing::AssertionFailure() << "the round did not end";
    return ::testing::AssertionSuccess();
}
