#pragma once
// Layout of the page bar: pure arithmetic over the offered pages.

#include <windows.h>

#include <array>
#include <cstdint>

#include "res/skin/imageids.h"

// The pages by index: the order of the page table and of the main window's
// pages, and bit i of the offered mask. The sensor pages also use their index
// as the firmware object type they list.
enum PageIndex : int {
    kPageTemp,
    kPageFan,
    kPageVoltage,
    kPageWdt,
    kPageDio,
    kPageSmartFan,
    kPageEvent,
    kPageSetup,
    kPagePower,
    kPageCpu,
    kPageCount
};

// The bar's buttons, in main-window coordinates.
constexpr int kBarRightEdge = 540;
constexpr int kBarButtonWidth = 49;
constexpr int kBarTop = 49, kBarBottom = 86;
constexpr int kBarCaptionOffsetY = 22; // the caption's top, below the button's

struct PageBarSlot {
    bool present;
    RECT rect; // in main-window coordinates
};

// Buttons are laid out from page 9 down to page 0, right to left, from a
// running edge that starts at kBarRightEdge. Odd pages keep one more pixel of gap.
std::array<PageBarSlot, kPageCount> LayoutPageBar(uint32_t offeredMask) noexcept;

// Index of the lowest offered page, or -1.
int LowestOffered(uint32_t offeredMask) noexcept;

struct PageEntry {
    const wchar_t* caption;
    UINT commandId;
    const wchar_t* title;
    skin::ImageId normalImage;
    skin::ImageId hoverImage; // also the selected page's
};
// Caption, command id, title and image pair of each page, by page index.
extern const PageEntry kPageTable[kPageCount];

// Page index of a page-bar command id, or -1.
int PageIndexOfCommand(UINT commandId) noexcept;
