#pragma once
// The page for the processor. It is offered only when the console manages the
// local machine and that machine's processor is Intel's; for now it shows its
// title through the page base.

#include <cstdint>

#include "page/page.h"

// Whether the vendor text of CPUID leaf 0 (EBX, EDX, ECX in that order) ends in "Intel".
bool IsIntelVendor(uint32_t ebx, uint32_t edx, uint32_t ecx) noexcept;

class CCpuPage : public Cpage {
public:
    int PageProbe(int index) override;

protected:
    BOOL OnInitDialog() override;
};
