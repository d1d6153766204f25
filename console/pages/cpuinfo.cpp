#include "pages/cpuinfo.h"

#include <cwchar>

void BrandText(const char (&brand)[kBrandBytes], UINT codePage, wchar_t (&out)[kNameUnits]) noexcept
{
    out[0] = L'\0';
    const int length = static_cast<int>(BrandLength(brand));
    if (length == 0) return;
    // A byte never makes more than one UTF-16 unit in an ANSI code page, so 48
    // bytes fit; should a code page disagree, the conversion fails and the
    // text stays empty rather than cut in the middle of a character.
    const int written = ::MultiByteToWideChar(codePage, 0, brand, length, out, static_cast<int>(kNameUnits - 1));
    out[written > 0 ? written : 0] = L'\0';
}

void DescribeCpu(const CpuRecord& record, UINT codePage, CpuDescription& out) noexcept
{
    out = CpuDescription{};
    const CpuSignature s = DecodeSignature(record.leaf1.eax);
    std::swprintf(out.family, kNumberUnits, L"%X", s.family);
    std::swprintf(out.model, kNumberUnits, L"%X", s.model);
    std::swprintf(out.stepping, kNumberUnits, L"%X", s.stepping);
    std::swprintf(out.extFamily, kNumberUnits, L"%X", s.extFamily);
    std::swprintf(out.extModel, kNumberUnits, L"%X", s.extModel);
    std::swprintf(out.threads, kNumberUnits, L"%d", static_cast<int>(record.logicalProcessors));
    std::swprintf(out.cores, kNumberUnits, L"%d", record.cores);

    BrandText(record.brand, codePage, out.specification);
    CleanName(out.specification, out.name);
    FormatCaches(record, out.cores, out.cache);
    FormatInstructions(record, out.instructions);
}
