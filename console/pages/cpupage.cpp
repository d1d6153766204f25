#include "pages/cpupage.h"

#include <intrin.h>

#include <cstring>

bool IsIntelVendor(uint32_t ebx, uint32_t edx, uint32_t ecx) noexcept
{
    char vendor[12];
    std::memcpy(vendor, &ebx, 4);
    std::memcpy(vendor + 4, &edx, 4);
    std::memcpy(vendor + 8, &ecx, 4);
    return std::memcmp(vendor + 7, "Intel", 5) == 0;
}

int CCpuPage::PageProbe(int /*index*/)
{
    if (Wmi().IsRemote()) return 1;
    int regs[4] = {};
    __cpuid(regs, 0);
    return IsIntelVendor(static_cast<uint32_t>(regs[1]), static_cast<uint32_t>(regs[3]),
                         static_cast<uint32_t>(regs[2]))
               ? 0
               : 1;
}

BOOL CCpuPage::OnInitDialog()
{
    Cpage::OnInitDialog();
    // No page icon; the page draws its own headings.
    return TRUE;
}
