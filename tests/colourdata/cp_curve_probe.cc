// Reads point sets, one per line ("n x0 y0 ... x9 y9", ten pairs always), and writes the
// module's smoothed control-point curve for each as 4081 numbers on one line.
#include <cstdio>
#include <vector>

#include "colourdata/ct_cbc.h"

int main() {
    unsigned n;
    while (std::scanf("%u", &n) == 1) {
        CONTROLPOINTBLOCK block = {};
        for (CONTROLPOINT &colour : block.colour) colour.count = static_cast<uint8_t>(n);
        for (int i = 0; i < 10; ++i) {
            unsigned x, y;
            if (std::scanf("%u %u", &x, &y) != 2) return 1;
            for (CONTROLPOINT &colour : block.colour) {
                colour.x[i] = static_cast<uint16_t>(x);
                colour.y[i] = static_cast<uint16_t>(y);
            }
        }
        std::vector<uint16_t> lut(4 * kCbcEntries);
        if (!ctL10_MakeCPTonerTuneLut(&block, lut.data())) return 1;
        for (uint32_t m = 0; m < kCbcEntries; ++m) std::printf(m ? " %u" : "%u", lut[m]);
        std::printf("\n");
    }
    return 0;
}
