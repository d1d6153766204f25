#pragma once
// A processor and system whose answers are written down, for the CPU page
// on any machine: the tests decode it, and the repaint benchmark shows the
// page with it where this machine's processor is not an Intel one.

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pages/cpuid_source.h"

namespace recordedcpu {

using Answer = CpuidSource::ProcessorInfoAnswer;

inline CpuidRegs Regs(uint32_t eax, uint32_t ebx, uint32_t ecx, uint32_t edx)
{
    CpuidRegs r;
    r.eax = eax;
    r.ebx = ebx;
    r.ecx = ecx;
    r.edx = edx;
    return r;
}

inline uint32_t Word(const char* four)
{
    uint32_t w;
    std::memcpy(&w, four, 4);
    return w;
}

// Leaf 1 EAX from its fields.
inline uint32_t Signature(uint32_t family, uint32_t model, uint32_t stepping, uint32_t extModel = 0, uint32_t extFamily = 0)
{
    return stepping | model << 4 | family << 8 | extModel << 16 | extFamily << 20;
}

constexpr uint32_t kData = 1, kInstruction = 2, kUnified = 3;

// A leaf-4 cache descriptor.
inline CpuidRegs Cache(uint32_t type, uint32_t level, uint32_t ways, uint32_t lineSize, uint32_t sets,
                uint32_t sharing = 1, uint32_t partitions = 1)
{
    return Regs(type | level << 5 | (sharing - 1) << 14, (lineSize - 1) | (partitions - 1) << 12 | (ways - 1) << 22,
                sets - 1, 0);
}

// The same machine's logical processors as GetLogicalProcessorInformation lists them.
inline std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> Topology(int cores, int threadsPerCore)
{
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> entries;
    for (int core = 0; core < cores; ++core) {
        SYSTEM_LOGICAL_PROCESSOR_INFORMATION e = {};
        e.ProcessorMask = ((ULONG_PTR{1} << threadsPerCore) - 1) << (core * threadsPerCore);
        e.Relationship = RelationProcessorCore;
        entries.push_back(e);
        SYSTEM_LOGICAL_PROCESSOR_INFORMATION cache = {};
        cache.ProcessorMask = e.ProcessorMask;
        cache.Relationship = RelationCache;
        entries.push_back(cache);
    }
    SYSTEM_LOGICAL_PROCESSOR_INFORMATION package = {};
    package.Relationship = RelationProcessorPackage;
    entries.push_back(package);
    return entries;
}

// A processor and system whose answers a test writes down. Leaves it does not
// know answer zeros; it notes every leaf it is asked for.
class RecordedCpu final : public CpuidSource {
public:
    enum class Query { Answers, Missing, Fails, AlwaysSameSize, AlwaysLarger, ClaimsMoreThanFits };

    std::map<std::pair<uint32_t, uint32_t>, CpuidRegs> leaves;
    uint32_t logical = 8;
    std::vector<SYSTEM_LOGICAL_PROCESSOR_INFORMATION> topology = Topology(4, 2);
    Query query = Query::Answers;
    std::vector<std::pair<uint32_t, uint32_t>> asked;
    int infoCalls = 0;

    void Set(uint32_t leaf, const CpuidRegs& r, uint32_t subleaf = 0) { leaves[{leaf, subleaf}] = r; }
    void Vendor(const char (&text)[13], uint32_t highestBasic)
    {
        Set(0, Regs(highestBasic, Word(text), Word(text + 8), Word(text + 4)));
    }
    // The brand text over leaves 0x80000002 to 0x80000004, zero-padded to 48 bytes.
    void Brand(const std::string& text)
    {
        char bytes[48] = {};
        std::memcpy(bytes, text.data(), text.size() < 48 ? text.size() : 48);
        for (uint32_t k = 0; k < 3; ++k) {
            const char* p = bytes + 16 * k;
            Set(0x80000002u + k, Regs(Word(p), Word(p + 4), Word(p + 8), Word(p + 12)));
        }
        if (HighestExtended() < 0x80000004u) Set(0x80000000u, Regs(0x80000004u, 0, 0, 0));
    }
    void Caches(const std::vector<CpuidRegs>& descriptors)
    {
        for (uint32_t k = 0; k < descriptors.size(); ++k) Set(4, descriptors[k], k);
    }
    uint32_t HighestExtended() const
    {
        auto it = leaves.find({0x80000000u, 0});
        return it == leaves.end() ? 0 : it->second.eax;
    }
    int AskedFor(uint32_t leaf) const
    {
        int n = 0;
        for (const auto& a : asked) n += a.first == leaf;
        return n;
    }

    CpuidRegs Cpuid(uint32_t leaf, uint32_t subleaf) override
    {
        asked.emplace_back(leaf, subleaf);
        // Only leaves 4 and 7 take a sub-leaf.
        const uint32_t sub = (leaf == 4 || leaf == 7) ? subleaf : 0;
        auto it = leaves.find({leaf, sub});
        return it == leaves.end() ? CpuidRegs{} : it->second;
    }
    uint32_t LogicalProcessorCount() override { return logical; }
    Answer LogicalProcessorInformation(SYSTEM_LOGICAL_PROCESSOR_INFORMATION* buffer, DWORD* bytes) override
    {
        ++infoCalls;
        const DWORD needed = static_cast<DWORD>(topology.size() * sizeof(topology[0]));
        switch (query) {
        case Query::Missing: return Answer::Missing;
        case Query::Fails: return Answer::Failed;
        case Query::AlwaysSameSize: *bytes = needed; return Answer::BufferTooSmall;
        case Query::AlwaysLarger: *bytes += sizeof(topology[0]); return Answer::BufferTooSmall;
        case Query::ClaimsMoreThanFits:
        case Query::Answers: break;
        }
        if (*bytes < needed) {
            *bytes = needed;
            return Answer::BufferTooSmall;
        }
        std::memcpy(buffer, topology.data(), needed);
        // A system that claims to have written more than the buffer holds.
        *bytes = query == Query::ClaimsMoreThanFits ? needed + 64 * sizeof(topology[0]) : needed;
        return Answer::Done;
    }
};

// A recent desktop processor: four cores, eight threads, the usual caches.
inline std::shared_ptr<RecordedCpu> IntelDesktop()
{
    auto cpu = std::make_shared<RecordedCpu>();
    cpu->Vendor("GenuineIntel", 0x16);
    // MMX SSE SSE2 | SSE3 SSSE3 SSE4.1 SSE4.2 VT-x AES AVX FMA3
    cpu->Set(1, Regs(Signature(6, 0xE, 9, 9), 0, 1u << 0 | 1u << 9 | 1u << 19 | 1u << 20 | 1u << 5 | 1u << 25 |
                                                     1u << 28 | 1u << 12,
                     1u << 23 | 1u << 25 | 1u << 26));
    cpu->Set(0x80000000u, Regs(0x80000008u, 0, 0, 0));
    cpu->Set(0x80000001u, Regs(0, 0, 0, 1u << 29));
    cpu->Brand("Intel(R) Core(TM) i7-7700 CPU @ 3.60GHz");
    cpu->Caches({Cache(kData, 1, 8, 64, 64, 2), Cache(kInstruction, 1, 8, 64, 64, 2), Cache(kUnified, 2, 4, 64, 1024, 2),
                 Cache(kUnified, 3, 16, 64, 8192, 16), Regs(0, 0, 0, 0)});
    cpu->Set(7, Regs(0, 1u << 5 | 1u << 11, 0, 0));
    return cpu;
}

} // namespace recordedcpu
