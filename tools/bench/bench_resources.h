#pragma once
// The process's resources, as the benchmarks and the soak run watch them.
//
// Each figure comes from the platform's own counter. Where that counter
// answers 0 (Wine leaves PrivateUsage, the handle count and the GUI resource
// counts at 0), a second source is used when one exists, and the output says
// which: the commit charge (PagefileUsage, which Windows documents as the
// same figure as PrivateUsage), handle values probed one by one, and the
// process's GDI handle table. USER objects have no second source.

#include <windows.h>
#include <psapi.h>
#include <winternl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <qorv/unique_handle.h>

namespace bench {

enum class Source { None, Platform, Fallback };

struct Resources {
    unsigned long long privateBytes = 0;
    unsigned long handles = 0;
    unsigned long gdiObjects = 0;
    unsigned long userObjects = 0;
};

struct Sources {
    Source privateBytes = Source::None;
    Source handles = Source::None;
    Source gdiObjects = Source::None;
    Source userObjects = Source::None;
};

inline Sources g_sources;

// Handle values are multiples of 4; this counts the ones that name an open
// handle. Slow (one query per value), so only for a few samples.
inline unsigned long ProbeHandles() noexcept
{
    unsigned long n = 0;
    for (ULONG_PTR value = 4; value < 0x40000; value += 4) {
        DWORD flags = 0;
        if (::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++n;
    }
    return n;
}

// The process's GDI handle table, as the PEB publishes it: 0x10000 entries
// of 24 bytes, the object type in byte 14, 0 for a free entry. Only read
// when the platform does not count GDI objects itself, and only after
// CheckGdiTable has seen it follow objects being made and deleted.
inline const unsigned char* GdiTable() noexcept
{
#ifdef _WIN64
    using QueryFn = NTSTATUS(NTAPI*)(HANDLE, PROCESSINFOCLASS, PVOID, ULONG, PULONG);
    const auto query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic = {};
    if (!query || query(::GetCurrentProcess(), ProcessBasicInformation, &basic, sizeof(basic), nullptr) != 0)
        return nullptr;
    const auto* peb = reinterpret_cast<const unsigned char*>(basic.PebBaseAddress);
    if (!peb) return nullptr;
    const unsigned char* table = nullptr;
    std::memcpy(&table, peb + 0xF8, sizeof(table));
    if (!table) return nullptr;
    MEMORY_BASIC_INFORMATION region = {};
    if (!::VirtualQuery(table, &region, sizeof(region)) || region.State != MEM_COMMIT) return nullptr;
    const size_t usable = region.RegionSize - (table - static_cast<const unsigned char*>(region.BaseAddress));
    if (usable < 0x10000u * 24u || !(region.Protect & (PAGE_READONLY | PAGE_READWRITE))) return nullptr;
    return table;
#else
    return nullptr;
#endif
}

inline unsigned long CountGdiTable(const unsigned char* table) noexcept
{
    unsigned long n = 0;
    for (size_t i = 0; i < 0x10000u; ++i)
        if (table[i * 24 + 14] != 0) ++n;
    return n;
}

inline bool CheckGdiTable() noexcept
{
    const unsigned char* table = GdiTable();
    if (!table) return false;
    constexpr int kProbe = 16;
    const unsigned long before = CountGdiTable(table);
    qorv::unique_hgdiobj brushes[kProbe];
    for (int i = 0; i < kProbe; ++i) brushes[i].reset(::CreateSolidBrush(RGB(i, 0, 0)));
    const unsigned long with = CountGdiTable(table);
    for (auto& brush : brushes) brush.reset();
    const unsigned long after = CountGdiTable(table);
    return with == before + kProbe && after == before;
}

inline unsigned long long PlatformPrivateBytes(unsigned long long* commitCharge) noexcept
{
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof(memory);
    if (!::GetProcessMemoryInfo(::GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                                sizeof(memory)))
        return 0;
    if (commitCharge) *commitCharge = memory.PagefileUsage;
    return memory.PrivateUsage;
}

inline void ChooseSources() noexcept
{
    unsigned long long commit = 0;
    if (PlatformPrivateBytes(&commit))
        g_sources.privateBytes = Source::Platform;
    else if (commit)
        g_sources.privateBytes = Source::Fallback;
    DWORD handles = 0;
    if (::GetProcessHandleCount(::GetCurrentProcess(), &handles) && handles)
        g_sources.handles = Source::Platform;
    else if (ProbeHandles())
        g_sources.handles = Source::Fallback;
    if (::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS))
        g_sources.gdiObjects = Source::Platform;
    else if (CheckGdiTable())
        g_sources.gdiObjects = Source::Fallback;
    if (::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS)) g_sources.userObjects = Source::Platform;
}

inline void PrintSources()
{
    const auto line = [](const char* what, Source s, const char* platform, const char* fallback) {
        std::printf("  %-14s %s\n", what,
                    s == Source::Platform ? platform
                    : s == Source::Fallback ? fallback
                                            : "not reported (the platform answers 0)");
    };
    line("private bytes", g_sources.privateBytes, "PrivateUsage (GetProcessMemoryInfo)",
         "commit charge, PagefileUsage (GetProcessMemoryInfo; PrivateUsage answers 0 here)");
    line("handles", g_sources.handles, "GetProcessHandleCount",
         "open handle values counted by probing (GetProcessHandleCount answers 0 here)");
    line("GDI objects", g_sources.gdiObjects, "GetGuiResources(GR_GDIOBJECTS)",
         "entries in use in the process's GDI handle table (GetGuiResources answers 0 here)");
    line("USER objects", g_sources.userObjects, "GetGuiResources(GR_USEROBJECTS)", "");
}

inline Resources SampleResources() noexcept
{
    Resources r;
    unsigned long long commit = 0;
    const unsigned long long priv = PlatformPrivateBytes(&commit);
    if (g_sources.privateBytes == Source::Platform) r.privateBytes = priv;
    if (g_sources.privateBytes == Source::Fallback) r.privateBytes = commit;
    if (g_sources.handles == Source::Platform) {
        DWORD handles = 0;
        ::GetProcessHandleCount(::GetCurrentProcess(), &handles);
        r.handles = handles;
    }
    if (g_sources.handles == Source::Fallback) r.handles = ProbeHandles();
    if (g_sources.gdiObjects == Source::Platform) r.gdiObjects = ::GetGuiResources(::GetCurrentProcess(), GR_GDIOBJECTS);
    if (g_sources.gdiObjects == Source::Fallback) r.gdiObjects = CountGdiTable(GdiTable());
    if (g_sources.userObjects == Source::Platform)
        r.userObjects = ::GetGuiResources(::GetCurrentProcess(), GR_USEROBJECTS);
    return r;
}

inline void PrintCount(const char* what, unsigned long long before, unsigned long long after, Source source)
{
    if (source == Source::None) {
        std::printf("  %-14s not reported (the platform answers 0)\n", what);
        return;
    }
    std::printf("  %-14s before %12llu   after %12llu   difference %+lld\n", what, before, after,
                static_cast<long long>(after) - static_cast<long long>(before));
}

inline std::string Cell(unsigned long long value, Source source)
{
    return source == Source::None ? std::string("-") : std::to_string(value);
}

inline void PrintResourceRow(int repaints, const Resources& r)
{
    std::printf("  %9d %16s %9s %9s %9s\n", repaints, Cell(r.privateBytes, g_sources.privateBytes).c_str(),
                Cell(r.handles, g_sources.handles).c_str(), Cell(r.gdiObjects, g_sources.gdiObjects).c_str(),
                Cell(r.userObjects, g_sources.userObjects).c_str());
}

} // namespace bench
