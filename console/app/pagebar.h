#pragma once
// Layout of the page bar: pure arithmetic over the offered pages.

#include <windows.h>

#include <array>
#include <cstdint>

constexpr int kPageCount = 10;

struct PageBarSlot {
    bool present;
    RECT rect; // in main-window coordinates
};

// Buttons are laid out from page 9 down to page 0, right to left, from a
// running edge that starts at 540. Odd pages keep one more pixel of gap.
std::array<PageBarSlot, kPageCount> LayoutPageBar(uint32_t offeredMask) noexcept;

// Index of the lowest offered page, or -1.
int LowestOffered(uint32_t offeredMask) noexcept;

struct PageEntry {
    const wchar_t* caption;
    UINT commandId;
    const wchar_t* title;
    UINT normalImage;
    UINT hoverImage;
};
// Caption, command id, title and image pair of each page, by page index.
extern const PageEntry kPageTable[kPageCount];

// Page index of a page-bar command id, or -1.
int PageIndexOfCommand(UINT commandId) noexcept;

// Resource number of button image slot j (0 to 19): slots 2i and 2i+1 belong to page i.
UINT ButtonImageResource(int slot) noexcept;
