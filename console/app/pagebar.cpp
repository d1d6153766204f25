/*
 * Maps page indexes to button positions, command ids and image numbers. Bit i of an offered mask,
 * row i of kPageTable and slot i of the layout all mean the same page, so a reordered table
 * changes all three.
 */
#include "app/pagebar.h"

const PageEntry kPageTable[kPageCount] = {
    {L"TEMP", 1007, L"Temperature Sensors", 143, 144},
    {L"FAN", 1008, L"FAN", 145, 146},
    {L"Voltage", 1009, L"Voltage", 147, 148},
    {L"WDT", 1010, L"Watch Dog Timer(WDT)", 149, 150},
    {L"DIO", 1011, L"DIO", 151, 152},
    {L"Smart Fan", 1012, L"Smart Fan(C)", 153, 154},
    {L"Event", 1013, L"Event List", 155, 156},
    {L"SETUP", 1014, L"SETUP", 157, 158},
    {L"POWER", 1026, L"POWER", 199, 200},
    {L"CPU", 2000, L"", 204, 205},
};

std::array<PageBarSlot, kPageCount> LayoutPageBar(uint32_t offeredMask) noexcept
{
    std::array<PageBarSlot, kPageCount> slots = {};
    int edge = 540;
    for (int i = kPageCount - 1; i >= 0; --i) {
        if (!(offeredMask & (1u << i))) continue;
        // With pages 8 and 9 offered, page 9 spans 489 to 538 and page 8 then spans 439 to 488.
        // Pages not offered take no room.
        const int right = edge - 1 - ((i % 2 == 1) ? 1 : 0);
        const int left = right - 49;
        slots[i].present = true;
        slots[i].rect = RECT{left, 49, right, 86};
        edge = left;
    }
    return slots;
}

int LowestOffered(uint32_t offeredMask) noexcept
{
    for (int i = 0; i < kPageCount; ++i)
        if (offeredMask & (1u << i)) return i;
    return -1;
}

int PageIndexOfCommand(UINT commandId) noexcept
{
    for (int i = 0; i < kPageCount; ++i)
        if (kPageTable[i].commandId == commandId) return i;
    return -1;
}

UINT ButtonImageResource(int slot) noexcept
{
    // The numbers must match the image pairs in kPageTable: slot 17, the hover image of page 8,
    // gives 199 + 1 = 200.
    if (slot < 16) return 143 + slot;
    if (slot < 18) return 199 + (slot - 16);
    return 204 + (slot - 18);
}
