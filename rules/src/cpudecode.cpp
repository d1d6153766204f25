#include "rules/cpudecode.h"

#include <cstring>
#include <cwchar>

namespace {

enum class Reg { Ebx, Ecx, Edx };
enum class Leaf { Basic1, Extended1, Structured7 };

struct Extension {
    const wchar_t* name;
    Leaf leaf;
    Reg reg;
    uint32_t bit;
};

// In the order the page lists them. FMA3 is leaf 1 ECX bit 12; TSX is shown
// when the processor offers either of its two halves, HLE (leaf 7 EBX bit 4)
// or RTM (leaf 7 EBX bit 11).
constexpr Extension kExtensions[] = {
    {L"MMX", Leaf::Basic1, Reg::Edx, 23},
    {L"SSE", Leaf::Basic1, Reg::Edx, 25},
    {L"SSE2", Leaf::Basic1, Reg::Edx, 26},
    {L"SSE3", Leaf::Basic1, Reg::Ecx, 0},
    {L"SSSE3", Leaf::Basic1, Reg::Ecx, 9},
    {L"SSE4.1", Leaf::Basic1, Reg::Ecx, 19},
    {L"SSE4.2", Leaf::Basic1, Reg::Ecx, 20},
    {L"EM64T", Leaf::Extended1, Reg::Edx, 29},
    {L"VT-x", Leaf::Basic1, Reg::Ecx, 5},
    {L"AES", Leaf::Basic1, Reg::Ecx, 25},
    {L"AVX", Leaf::Basic1, Reg::Ecx, 28},
    {L"AVX2", Leaf::Structured7, Reg::Ebx, 5},
    {L"FMA3", Leaf::Basic1, Reg::Ecx, 12},
};
constexpr uint32_t kHleBit = 4;
constexpr uint32_t kRtmBit = 11;

uint32_t RegOf(const CpuidRegs& r, Reg reg) noexcept
{
    switch (reg) {
    case Reg::Ebx: return r.ebx;
    case Reg::Ecx: return r.ecx;
    case Reg::Edx: return r.edx;
    }
    return 0;
}

const CpuidRegs& LeafOf(const CpuRecord& record, Leaf leaf) noexcept
{
    switch (leaf) {
    case Leaf::Extended1: return record.extended1;
    case Leaf::Structured7: return record.leaf7;
    case Leaf::Basic1: break;
    }
    return record.leaf1;
}

bool Bit(uint32_t value, uint32_t bit) noexcept
{
    return ((value >> bit) & 1u) != 0;
}

// Appends `text` to `out`, cut to fit.
template <size_t N>
void Append(wchar_t (&out)[N], const wchar_t* text) noexcept
{
    size_t used = std::wcslen(out);
    while (*text && used + 1 < N) out[used++] = *text++;
    out[used] = L'\0';
}

bool BrandContains(const char (&brand)[kBrandBytes], const char* needle) noexcept
{
    const size_t length = BrandLength(brand);
    const size_t needleLength = std::strlen(needle);
    for (size_t at = 0; at + needleLength <= length; ++at)
        if (std::memcmp(brand + at, needle, needleLength) == 0) return true;
    return false;
}

} // namespace

size_t BrandLength(const char (&brand)[kBrandBytes]) noexcept
{
    size_t n = 0;
    while (n < kBrandBytes && brand[n] != '\0') ++n;
    return n;
}

CpuSignature DecodeSignature(uint32_t eax) noexcept
{
    CpuSignature s = {};
    s.stepping = eax & 0xF;
    s.model = (eax >> 4) & 0xF;
    s.family = (eax >> 8) & 0xF;
    const uint32_t extendedModel = (eax >> 16) & 0xF;
    const uint32_t extendedFamily = (eax >> 20) & 0xFF;
    s.extFamily = s.family == 0xF ? s.family + extendedFamily : s.family;
    s.extModel = (s.family == 0x6 || s.family == 0xF) ? extendedModel * 16 + s.model : s.model;
    return s;
}

void FormatInstructions(const CpuRecord& record, wchar_t (&out)[kInstructionUnits]) noexcept
{
    out[0] = L'\0';
    for (const Extension& e : kExtensions) {
        if (!Bit(RegOf(LeafOf(record, e.leaf), e.reg), e.bit)) continue;
        Append(out, e.name);
        Append(out, L", ");
    }
    if (Bit(record.leaf7.ebx, kHleBit) || Bit(record.leaf7.ebx, kRtmBit)) {
        Append(out, L"TSX");
        Append(out, L", ");
    }
    // The comma after the last name ends the line; its blank stays.
    const size_t length = std::wcslen(out);
    if (length >= 2 && out[length - 2] == L',') out[length - 2] = L'\n';
}

bool IsAtomBrand(const char (&brand)[kBrandBytes]) noexcept
{
    return BrandContains(brand, "Atom") && (BrandContains(brand, "D") || BrandContains(brand, "N"));
}

void CleanName(const wchar_t* brand, wchar_t (&out)[kNameUnits]) noexcept
{
    size_t used = 0;
    bool inParentheses = false;
    for (size_t i = 0; brand[i] != L'\0' && brand[i] != L'@' && used + 1 < kNameUnits;) {
        const wchar_t c = brand[i];
        if (inParentheses) {
            if (c == L')') inParentheses = false;
            ++i;
        } else if (c == L'(') {
            inParentheses = true;
            ++i;
        } else if (c == L'C' && brand[i + 1] == L'P') {
            // "CPU": the C, the P and the character after them, if there is one.
            i += brand[i + 2] != L'\0' ? 3 : 2;
        } else {
            out[used++] = c == L'-' ? L' ' : c;
            ++i;
        }
    }
    out[used] = L'\0';
}

uint64_t CacheKilobytes(const CpuidRegs& d) noexcept
{
    const uint64_t ways = ((d.ebx >> 22) & 0x3FF) + 1;
    const uint64_t partitions = ((d.ebx >> 12) & 0x3FF) + 1;
    const uint64_t lineSize = (d.ebx & 0xFFF) + 1;
    const uint64_t sets = static_cast<uint64_t>(d.ecx) + 1;
    // line × partitions × ways stays below 2^33, but times the sets it could
    // pass 64 bits; split it so that the quotient is exact without overflow.
    const uint64_t perSet = lineSize * partitions * ways;
    return (perSet / 1024) * sets + (perSet % 1024) * sets / 1024;
}

void FormatCaches(const CpuRecord& record, const wchar_t* coresText, wchar_t (&out)[kCacheSlots][kCacheUnits]) noexcept
{
    for (auto& slot : out) slot[0] = L'\0';

    size_t found = 0;
    while (found < record.leaf4.size() && found < kMaxCacheDescriptors && IsCacheDescriptor(record.leaf4[found]))
        ++found;

    const bool atom = IsAtomBrand(record.brand);
    for (size_t k = 0; k < found; ++k) {
        const CpuidRegs& d = record.leaf4[k];
        const uint32_t level = (d.eax >> 5) & 0x7;
        const unsigned ways = ((d.ebx >> 22) & 0x3FF) + 1;
        const unsigned long long size = CacheKilobytes(d);
        wchar_t* text = out[k];
        if (level == 2 && found == kMaxCacheDescriptors) {
            std::swprintf(text, kCacheUnits, L"%ls x %lluKbytes  %u-way", coresText, size, ways);
        } else if (level == 2 && atom) {
            const unsigned sharing = ((d.eax >> 14) & 0xFFF) + 1;
            std::swprintf(text, kCacheUnits, L"%u x %lluKbytes  %u-way\n", sharing, size, ways);
        } else if (level == 2) {
            std::swprintf(text, kCacheUnits, L"%d x %lluKbytes  %u-way", record.cores / 2, size, ways);
        } else if (level == 3) {
            std::swprintf(text, kCacheUnits, L"%lluKbytes  %u-way", size, ways);
        } else {
            std::swprintf(text, kCacheUnits, L"%ls x %lluKbytes  %u-way", coresText, size, ways);
        }
    }
}
