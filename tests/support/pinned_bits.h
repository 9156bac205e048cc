// Checks a flag word's named bits: each name keeps its value, is one bit, and no two names of the
// word share a bit.
#ifndef ZV_TESTS_SUPPORT_PINNED_BITS_H
#define ZV_TESTS_SUPPORT_PINNED_BITS_H

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <span>

namespace zvtest {

struct PinnedBit {
    std::uint32_t value;
    std::uint32_t expected;
    const char *name;
};

inline void ExpectDistinctPinnedBits(std::span<const PinnedBit> bits) {
    std::uint32_t seen = 0;
    for (const PinnedBit &bit : bits) {
        SCOPED_TRACE(bit.name);
        EXPECT_EQ(bit.value, bit.expected);
        EXPECT_EQ(std::popcount(bit.value), 1);
        EXPECT_EQ(seen & bit.value, 0u) << "bit named twice";
        seen |= bit.value;
    }
}

}  // namespace zvtest

// A named bit with the value it must keep.
#define ZV_PIN_BIT(name, expected) \
    ::zvtest::PinnedBit {          \
        name, expected, #name      \
    }

#endif
