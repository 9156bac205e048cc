// Tests for runs of one byte value a word at a time, for the kernels that skip white stretches.
#ifndef ZV_COLOUR_CMLIB32_BLANK_SPAN_H
#define ZV_COLOUR_CMLIB32_BLANK_SPAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zv::cmlib {

// Whether the `words` 8-byte words at p all hold the byte `value` in every position.
inline bool WordsAllAre(const uint8_t *p, std::size_t words, uint8_t value) {
    const uint64_t pattern = uint64_t{value} * 0x0101010101010101u;
    uint64_t differ = 0;
    for (std::size_t i = 0; i < words; ++i) {
        uint64_t w;
        std::memcpy(&w, p + 8 * i, sizeof w);  // lines need not be aligned
        differ |= w ^ pattern;
    }
    return differ == 0;
}

}  // namespace zv::cmlib

#endif
