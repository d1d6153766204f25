#pragma once
// The processor description of the CPU page, decoded from what the processor's
// identification instruction (CPUID) and the system answered. Decoding needs
// nothing but the recorded answers, so every rule here can be fed any
// processor's leaves. The rules that need the system's code pages are in the
// console's pages/cpuinfo.h.

#include <cstddef>
#include <cstdint>
#include <vector>

// One CPUID answer.
struct CpuidRegs {
    uint32_t eax = 0;
    uint32_t ebx = 0;
    uint32_t ecx = 0;
    uint32_t edx = 0;
};

// The answers the page reads once, in the order it reads them.
struct CpuRecord {
    CpuidRegs leaf0;                 // highest basic leaf, vendor text
    CpuidRegs leaf1;                 // signature and feature bits
    uint32_t logicalProcessors = 0;  // GetSystemInfo
    int cores = 0;                   // GetLogicalProcessorInformation; 0 when unavailable
    CpuidRegs extended0;             // 0x80000000: highest extended leaf
    CpuidRegs extended1;             // 0x80000001, zero when not reported
    char brand[48] = {};             // 0x80000002 to 0x80000004, zero where not reported; no terminator guaranteed
    std::vector<CpuidRegs> leaf4;    // sub-leaves 0, 1, ... as read (the last may be the end marker)
    CpuidRegs leaf7;                 // sub-leaf 0, zero when not reported
};

constexpr size_t kBrandBytes = 48;
constexpr size_t kNameUnits = kBrandBytes + 1;  // at most 48 characters
constexpr size_t kNumberUnits = 15;             // at most 14 characters
constexpr size_t kCacheUnits = 255;             // at most 254 characters
constexpr size_t kInstructionUnits = 260;
constexpr int kCacheSlots = 4;                  // L1 Data, L1 Inst., Level2, Level3

// Where the brand text lives among the extended leaves.
constexpr uint32_t kExtendedBase = 0x80000000u;
constexpr uint32_t kFirstBrandLeaf = 0x80000002u;
constexpr uint32_t kLastBrandLeaf = 0x80000004u;
// Leaf 4 describes at most this many caches on the page.
constexpr size_t kMaxCacheDescriptors = 4;

// Whether a leaf-4 answer describes a cache (data, instruction or unified);
// type 0 ends the list, and higher types are not caches the page shows.
constexpr bool IsCacheDescriptor(const CpuidRegs& r) noexcept
{
    const uint32_t type = r.eax & 0x1F;
    return type != 0 && type <= 3;
}

// The signature fields of leaf 1.
struct CpuSignature {
    uint32_t family;
    uint32_t model;
    uint32_t stepping;
    uint32_t extFamily; // as displayed: family + extended family for family 0xF
    uint32_t extModel;  // as displayed: extended model * 16 + model for family 6 and 0xF
};
CpuSignature DecodeSignature(uint32_t leaf1Eax) noexcept;

// The extension names supported by the processor, each followed by ", ", the
// last comma turned into a line feed; empty when there are none.
void FormatInstructions(const CpuRecord& record, wchar_t (&out)[kInstructionUnits]) noexcept;

// The brand's bytes up to its first zero byte, at most 48.
size_t BrandLength(const char (&brand)[kBrandBytes]) noexcept;

// A small processor (Atom) shares its level-2 cache differently.
bool IsAtomBrand(const char (&brand)[kBrandBytes]) noexcept;

// The brand text up to its first at sign, without parenthesised marks and
// without "CPU", dashes as blanks.
void CleanName(const wchar_t* brand, wchar_t (&out)[kNameUnits]) noexcept;

// Size of a leaf-4 cache in kilobytes.
uint64_t CacheKilobytes(const CpuidRegs& descriptor) noexcept;

// The cache texts for the kept descriptors of `record.leaf4`; slots without a
// descriptor stay empty.
void FormatCaches(const CpuRecord& record, const wchar_t* coresText, wchar_t (&out)[kCacheSlots][kCacheUnits]) noexcept;
