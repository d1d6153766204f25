#include "pages/cpuid_source.h"

#include <intrin.h>

#include <new>
#include <vector>

namespace {

using GetLogicalProcessorInformationFn = BOOL(WINAPI*)(PSYSTEM_LOGICAL_PROCESSOR_INFORMATION, PDWORD);

class ProcessorSource final : public CpuidSource {
public:
    CpuidRegs Cpuid(uint32_t leaf, uint32_t subleaf) override
    {
        int regs[4] = {};
        __cpuidex(regs, static_cast<int>(leaf), static_cast<int>(subleaf));
        CpuidRegs r;
        r.eax = static_cast<uint32_t>(regs[0]);
        r.ebx = static_cast<uint32_t>(regs[1]);
        r.ecx = static_cast<uint32_t>(regs[2]);
        r.edx = static_cast<uint32_t>(regs[3]);
        return r;
    }

    uint32_t LogicalProcessorCount() override
    {
        SYSTEM_INFO info = {};
        ::GetSystemInfo(&info);
        return info.dwNumberOfProcessors;
    }

    ProcessorInfoAnswer LogicalProcessorInformation(SYSTEM_LOGICAL_PROCESSOR_INFORMATION* buffer,
                                                    DWORD* bytes) override
    {
        // Looked up by name: older systems do not export it.
        HMODULE kernel = ::GetModuleHandleW(L"kernel32");
        auto query = kernel ? reinterpret_cast<GetLogicalProcessorInformationFn>(reinterpret_cast<void*>(
                                  ::GetProcAddress(kernel, "GetLogicalProcessorInformation")))
                            : nullptr;
        if (!query) return ProcessorInfoAnswer::Missing;
        if (query(buffer, bytes)) return ProcessorInfoAnswer::Done;
        return ::GetLastError() == ERROR_INSUFFICIENT_BUFFER ? ProcessorInfoAnswer::BufferTooSmall
                                                             : ProcessorInfoAnswer::Failed;
    }
};

// A system that keeps asking for a larger buffer gets this many tries; the
// processors of a running machine change seldom enough that two suffice.
constexpr int kMaxProcessorInfoCalls = 16;

} // namespace

std::shared_ptr<CpuidSource> ProcessorCpuidSource()
{
    return std::make_shared<ProcessorSource>();
}

int CountProcessorCores(CpuidSource& source)
{
    using Entry = SYSTEM_LOGICAL_PROCESSOR_INFORMATION;
    std::vector<Entry> buffer;
    for (int call = 0; call < kMaxProcessorInfoCalls; ++call) {
        const DWORD capacity = static_cast<DWORD>(buffer.size() * sizeof(Entry));
        DWORD bytes = capacity;
        switch (source.LogicalProcessorInformation(buffer.empty() ? nullptr : buffer.data(), &bytes)) {
        case CpuidSource::ProcessorInfoAnswer::Done: {
            // Count only what the buffer holds, whatever size came back.
            const size_t entries = (bytes < capacity ? bytes : capacity) / sizeof(Entry);
            int cores = 0;
            for (size_t i = 0; i < entries; ++i) cores += buffer[i].Relationship == RelationProcessorCore;
            return cores;
        }
        case CpuidSource::ProcessorInfoAnswer::BufferTooSmall:
            // Asking for no more than it already had would never end.
            if (bytes <= capacity) return 0;
            try {
                buffer.resize((static_cast<size_t>(bytes) + sizeof(Entry) - 1) / sizeof(Entry));
            } catch (const std::bad_alloc&) {
                return 0;
            }
            break;
        case CpuidSource::ProcessorInfoAnswer::Failed:
        case CpuidSource::ProcessorInfoAnswer::Missing:
            return 0;
        }
    }
    return 0;
}

CpuRecord ReadCpuRecord(CpuidSource& source)
{
    CpuRecord r;
    r.leaf0 = source.Cpuid(0, 0);
    const uint32_t highestBasic = r.leaf0.eax;
    r.leaf1 = source.Cpuid(1, 0);

    r.logicalProcessors = source.LogicalProcessorCount();
    r.cores = CountProcessorCores(source);

    r.extended0 = source.Cpuid(kExtendedBase, 0);
    const uint32_t highestExtended = r.extended0.eax;
    // Only the extended leaves the page shows; a processor without extended
    // leaves answers below 0x80000001, and none is read.
    for (uint32_t leaf = kExtendedBase + 1; leaf <= highestExtended && leaf <= kLastBrandLeaf; ++leaf) {
        const CpuidRegs regs = source.Cpuid(leaf, 0);
        if (leaf < kFirstBrandLeaf) {
            r.extended1 = regs;
            continue;
        }
        char* part = r.brand + 16 * (leaf - kFirstBrandLeaf);
        const uint32_t words[4] = {regs.eax, regs.ebx, regs.ecx, regs.edx};
        for (int w = 0; w < 4; ++w)
            for (int b = 0; b < 4; ++b) part[4 * w + b] = static_cast<char>((words[w] >> (8 * b)) & 0xFF);
    }

    if (highestBasic >= 4) {
        // The list ends at the first entry that is no cache; the page keeps four.
        for (uint32_t subleaf = 0; subleaf < kMaxCacheDescriptors; ++subleaf) {
            r.leaf4.push_back(source.Cpuid(4, subleaf));
            if (!IsCacheDescriptor(r.leaf4.back())) break;
        }
    }

    if (highestBasic >= 7) r.leaf7 = source.Cpuid(7, 0);
    return r;
}
