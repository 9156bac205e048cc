// Total-output limit of one colour: common C, M, Y moves into K first, then C, M and Y are scaled
// to share what the limit leaves.
#include <cstdint>

#include "colour/CMLIB32/ctconv.h"
#include "colour/CMLIB32/ctconv_tor.h"

// Nearest 4080 x 256 / node, node (j + 1) x 512 and (j + 1) x 256; entries outside the range the
// interpolation uses are 0.
const int32_t g_TORLimitLut1[25] = {0,   0,   0,   510, 408, 340, 291, 255, 227, 204, 185, 170, 157,
                                    146, 136, 128, 120, 113, 107, 102, 97,  93,  89,  85,  0};
const int32_t g_TORLimitLut2[25] = {0, 2040, 1360, 1020, 816, 680, 583, 510};

void ProcessTOR(uint32_t cIn, uint32_t mIn, uint32_t yIn, uint32_t kIn, uint32_t *cOut,
                uint32_t *mOut, uint32_t *yOut, uint32_t *kOut, uint32_t limit, uint32_t **pre,
                uint32_t **post) {
    const uint32_t in[4] = {cIn, mIn, yIn, kIn};
    uint32_t out[4];
    zv::ctconv::LimitTotalOutput(in, out, limit, pre, post);
    *cOut = out[0];
    *mOut = out[1];
    *yOut = out[2];
    *kOut = out[3];
}
