#pragma once
// The processor description of the CPU page: the decoding rules
// (rules/cpudecode.h) and the brand text, which the system's code page turns
// into the page's text.

#include <windows.h>

#include "rules/cpudecode.h"

// The description the page draws. Every field is a finished text.
struct CpuDescription {
    wchar_t name[kNameUnits] = {};
    wchar_t specification[kNameUnits] = {};
    wchar_t family[kNumberUnits] = {};
    wchar_t model[kNumberUnits] = {};
    wchar_t stepping[kNumberUnits] = {};
    wchar_t extFamily[kNumberUnits] = {};
    wchar_t extModel[kNumberUnits] = {};
    wchar_t instructions[kInstructionUnits] = {};
    wchar_t cache[kCacheSlots][kCacheUnits] = {};
    wchar_t cores[kNumberUnits] = {};
    wchar_t threads[kNumberUnits] = {};
};

// The brand text as the processor spells it, at most 48 bytes (it need not
// end in a terminator), in the given ANSI code page.
void BrandText(const char (&brand)[kBrandBytes], UINT codePage, wchar_t (&out)[kNameUnits]) noexcept;

// Every field of the description.
void DescribeCpu(const CpuRecord& record, UINT codePage, CpuDescription& out) noexcept;
