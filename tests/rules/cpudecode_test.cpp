// CPU decoding without the processor: what the identification leaves say,
// fed any values.

#include <gtest/gtest.h>

#include <cstdint>

#include "rules/cpudecode.h"

namespace {

constexpr uint32_t kData = 1, kUnified = 3;

// A leaf-4 cache descriptor.
CpuidRegs Cache(uint32_t type, uint32_t level, uint32_t ways, uint32_t lineSize, uint32_t sets,
                uint32_t sharing = 1, uint32_t partitions = 1)
{
    return CpuidRegs{type | level << 5 | (sharing - 1) << 14,
                     (lineSize - 1) | (partitions - 1) << 12 | (ways - 1) << 22, sets - 1, 0};
}

TEST(CpuDescription, CacheSizeHoldsForTheLargestFields)
{
    EXPECT_EQ(256u, CacheKilobytes(Cache(kUnified, 2, 8, 64, 512)));
    EXPECT_EQ(8192u, CacheKilobytes(Cache(kUnified, 3, 16, 64, 8192)));
    EXPECT_EQ(1u, CacheKilobytes(Cache(kData, 1, 4, 32, 8, 1, 1))) << "32 x 4 x 8 bytes";
    EXPECT_EQ(0u, CacheKilobytes(Cache(kData, 1, 1, 1, 1))) << "one byte rounds down";
    // Every field at its widest: 4096 x 1024 x 1024 x 2^32 bytes is 2^54 kilobytes.
    EXPECT_EQ(uint64_t{1} << 54, CacheKilobytes(CpuidRegs{0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0}));
}

} // namespace
