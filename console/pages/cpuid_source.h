#pragma once
// Where the CPU page's answers come from: the processor's identification
// instruction and two system queries, behind one small interface so that a
// recorded processor can stand in for the real one.

#include <windows.h>

#include <cstdint>
#include <memory>

#include "pages/cpuinfo.h"

class CpuidSource {
public:
    // How a GetLogicalProcessorInformation call went.
    enum class ProcessorInfoAnswer { Done, BufferTooSmall, Failed, Missing };

    virtual ~CpuidSource() = default;
    // CPUID with the leaf in EAX and the sub-leaf in ECX.
    virtual CpuidRegs Cpuid(uint32_t leaf, uint32_t subleaf) = 0;
    // GetSystemInfo's number of logical processors.
    virtual uint32_t LogicalProcessorCount() = 0;
    // GetLogicalProcessorInformation into `buffer` of `*bytes` bytes; `*bytes`
    // comes back as the bytes written, or as the bytes needed when the buffer
    // is too small. Missing when the system does not export the function.
    virtual ProcessorInfoAnswer LogicalProcessorInformation(SYSTEM_LOGICAL_PROCESSOR_INFORMATION* buffer,
                                                            DWORD* bytes) = 0;
};

// The machine the console runs on.
std::shared_ptr<CpuidSource> ProcessorCpuidSource();

// The number of processor cores the system reports, growing the buffer as the
// system asks; 0 when the query is missing or fails for another reason.
int CountProcessorCores(CpuidSource& source);

// Reads everything the page shows, in the page's order: leaf 1, the logical
// processors, the cores, the extended leaves and the brand text, the cache
// descriptors of leaf 4, and leaf 7.
CpuRecord ReadCpuRecord(CpuidSource& source);
