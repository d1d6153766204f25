#pragma once
// The page for the processor: a static description of the processor of the
// machine the console runs on (name, signature, instruction-set extensions,
// caches, cores and threads), read once when the page's window is created.
// It is offered only when the console manages the local machine and that
// machine's processor is Intel's. No timer, no worker, no controls that act.

#include <cstdint>
#include <memory>

#include "page/page.h"
#include "pages/cpuid_source.h"
#include "pages/cpuinfo.h"

// Whether the vendor text of CPUID leaf 0 (EBX, EDX, ECX in that order) ends in "Intel".
bool IsIntelVendor(uint32_t ebx, uint32_t edx, uint32_t ecx) noexcept;

class CCpuPage : public Cpage {
public:
    // The smart fan page's list header, stretched behind the selection text.
    static constexpr skin::ImageId kSelectionImage = skin::ImageId::FanListHeader;
    static constexpr int kSelectionImageSlot = 1; // slot 0 is the page icon, which this page has not

    // The processor the console runs on.
    explicit CCpuPage(session::FirmwareSession& session);
    // Another source of processor answers, such as a recorded processor.
    CCpuPage(session::FirmwareSession& session, std::shared_ptr<CpuidSource> source);

    int PageProbe(int index) override;
    void PaintPage() override;
    void AddStillLook(skin::LookKey& key) const override;

    const CpuDescription& Description() const noexcept { return description_; }
    const wchar_t* SelectionText() const noexcept { return selection_; }

protected:
    BOOL OnInitDialog() override;

private:
    std::shared_ptr<CpuidSource> source_;
    CpuDescription description_;
    wchar_t selection_[kNumberUnits + 2] = {}; // "Processor #1"
};
