#include "app/pagebar.h"

using skin::ImageId;

const PageEntry kPageTable[kPageCount] = {
    {L"TEMP", 1007, L"Temperature Sensors", ImageId::TempTab, ImageId::TempTabSelected},
    {L"FAN", 1008, L"FAN", ImageId::FanTab, ImageId::FanTabSelected},
    {L"Voltage", 1009, L"Voltage", ImageId::VoltageTab, ImageId::VoltageTabSelected},
    {L"WDT", 1010, L"Watch Dog Timer(WDT)", ImageId::WdtTab, ImageId::WdtTabSelected},
    {L"DIO", 1011, L"DIO", ImageId::DioTab, ImageId::DioTabSelected},
    {L"Smart Fan", 1012, L"Smart Fan(C)", ImageId::SmartFanTab, ImageId::SmartFanTabSelected},
    {L"Event", 1013, L"Event List", ImageId::EventTab, ImageId::EventTabSelected},
    {L"SETUP", 1014, L"SETUP", ImageId::SetupTab, ImageId::SetupTabSelected},
    {L"POWER", 1026, L"POWER", ImageId::PowerTab, ImageId::PowerTabSelected},
    {L"CPU", 2000, L"", ImageId::CpuTab, ImageId::CpuTabSelected},
};

std::array<PageBarSlot, kPageCount> LayoutPageBar(uint32_t offeredMask) noexcept
{
    std::array<PageBarSlot, kPageCount> slots = {};
    int edge = kBarRightEdge;
    for (int i = kPageCount - 1; i >= 0; --i) {
        if (!(offeredMask & (1u << i))) continue;
        const int right = edge - 1 - ((i % 2 == 1) ? 1 : 0);
        const int left = right - kBarButtonWidth;
        slots[i].present = true;
        slots[i].rect = RECT{left, kBarTop, right, kBarBottom};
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
