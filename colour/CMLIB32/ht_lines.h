// Per-plane line blocks of the diffusion and TBIC records: a block of `lines` lines of `len`
// values each, grown in place of a fixed page width so that any paper at any resolution fits.
#ifndef ZV_COLOUR_CMLIB32_HT_LINES_H
#define ZV_COLOUR_CMLIB32_HT_LINES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "colour/portability/wcl.h"

namespace zv::ht {

// Lines past this many pixels are refused: nothing of that size is a printable page line, and it
// keeps every index sum well inside int.
inline constexpr int64_t kMaxLinePixels = int64_t{1} << 20;

// True when the geometry lies on the page and inside kMaxLinePixels.
inline bool GeometryFits(int hposition, int leftwhite, int srcpixels) {
    return hposition >= 0 && leftwhite >= 0 && srcpixels >= 0 &&
           int64_t{hposition} + srcpixels <= kMaxLinePixels;
}

template <typename T>
T *AllocLines(uint32_t lines, uint32_t len) {
    return static_cast<T *>(zrwclGlobalAlloc(0x40, size_t{lines} * len * sizeof(T)));
}

inline void FreeBlock(void *block) {
    if (block != nullptr) zrwclGlobalFree(block);
}

// Makes each of the block's `lines` lines hold at least `need` values, keeping what they held
// and zeroing the new part. False when the memory is not there; the block is then unchanged.
template <typename T>
bool GrowLines(T *&block, uint32_t &len, uint32_t lines, uint32_t need) {
    if (block != nullptr && need <= len) return true;
    uint32_t newLen = need;
    if (block != nullptr && len + len / 2 > need) newLen = len + len / 2;
    T *grown = AllocLines<T>(lines, newLen);
    if (grown == nullptr) return false;
    if (block != nullptr) {
        for (uint32_t l = 0; l < lines; ++l)
            std::memcpy(grown + size_t{l} * newLen, block + size_t{l} * len,
                        size_t{len} * sizeof(T));
        FreeBlock(block);
    }
    block = grown;
    len = newLen;
    return true;
}

}  // namespace zv::ht

#endif
