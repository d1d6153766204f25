// The CPU page's brand clean-up and what it decodes from the processor's
// answers: the 48 brand bytes (no terminator guaranteed; rules/cpudecode.h's
// IsAtomBrand and BrandLength), the brand text cleaned for the name
// (CleanName), the cache descriptors and the extension bits. Input: the 48
// brand bytes, the record's registers, cores, leaf-4 descriptors, then the
// brand text's units.

#include <cwchar>
#include <memory>
#include <string>

#include "fuzz_input.h"
#include "rules/cpudecode.h"

namespace {

CpuidRegs Regs(fuzz::Input& in)
{
    CpuidRegs r;
    r.eax = in.Word();
    r.ebx = in.Word();
    r.ecx = in.Word();
    r.edx = in.Word();
    return r;
}

template <size_t N>
bool Terminated(const wchar_t (&text)[N])
{
    return std::wmemchr(text, L'\0', N) != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    // The record on the heap: a brand byte read past its 48 is a sanitizer report.
    std::unique_ptr<CpuRecord> record(new CpuRecord());
    for (char& b : record->brand) b = static_cast<char>(in.Byte());
    record->leaf0 = Regs(in);
    record->leaf1 = Regs(in);
    record->extended1 = Regs(in);
    record->leaf7 = Regs(in);
    record->cores = static_cast<int32_t>(in.Word());
    record->logicalProcessors = in.Word();
    for (size_t n = in.Byte() % 8; n > 0; --n) record->leaf4.push_back(Regs(in));

    FUZZ_CHECK(BrandLength(record->brand) <= kBrandBytes);
    (void)IsAtomBrand(record->brand);
    (void)DecodeSignature(record->leaf1.eax);

    wchar_t instructions[kInstructionUnits];
    FormatInstructions(*record, instructions);
    FUZZ_CHECK(Terminated(instructions));

    wchar_t cores[kNumberUnits];
    std::swprintf(cores, kNumberUnits, L"%d", record->cores);
    wchar_t caches[kCacheSlots][kCacheUnits];
    FormatCaches(*record, cores, caches);
    for (const auto& cache : caches) FUZZ_CHECK(Terminated(cache));

    // The brand text the name is cleaned from, in a buffer of exactly its
    // units and terminator. The page's text has at most 48 characters; the
    // rule is fed any length.
    const std::wstring units = in.Rest();
    std::unique_ptr<wchar_t[]> brand(new wchar_t[units.size() + 1]());
    std::wmemcpy(brand.get(), units.data(), units.size());
    wchar_t name[kNameUnits];
    CleanName(brand.get(), name);
    FUZZ_CHECK(Terminated(name));
    const std::wstring cleaned = name;
    FUZZ_CHECK(cleaned.find(L'@') == std::wstring::npos);
    FUZZ_CHECK(cleaned.find(L'(') == std::wstring::npos);
    FUZZ_CHECK(cleaned.find(L'-') == std::wstring::npos);
    FUZZ_CHECK(cleaned.size() <= units.size());
    return 0;
}
