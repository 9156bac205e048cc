// The MMR coder and the retouch filters over arbitrary rasters and output capacities.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pagedata/kernels/mmr_encoder.h"
#include "pagedata/kernels/retouch.h"

// Cuts the input into a raster of arbitrary width, encodes it into an output of arbitrary
// capacity, then retouches it at both depths.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 3) return 0;
    // Widths run from 1 to 64, so the division below never meets zero.
    const std::size_t lineBytes = 1 + data[0] % 64;
    const std::size_t capacity = data[1] * 8u;
    const int kind = (const int[]){0, 12, 17, 20, 22}[data[2] % 5];
    std::vector<std::uint8_t> page(data + 3, data + size);
    const std::size_t lines = page.size() / lineBytes;
    std::vector<std::uint8_t> out(capacity);
    zv::pagedata::encode_to_MMR(page, lineBytes, lines, out);
    if (lines > 0) {
        for (int depth : {1, 2}) {
            // A fresh copy keeps the first depth's changes out of the second.
            std::vector<std::uint8_t> work = page;
            zv::pagedata::zrqlRetouchBand(
                {.depth = depth, .overlap = data[1] % 20, .wholePage = true}, work,
                static_cast<int>(lineBytes), static_cast<int>(lines), kind);
        }
    }
    return 0;
}
