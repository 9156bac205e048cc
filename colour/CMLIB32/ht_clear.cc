// Clearing the error lines of the diffusion and TBIC records. Only planes whose lines ran since
// the last clearing are zeroed, each under its own mark, so planes screened on different threads
// never write each other's state.
#include <cstring>

#include "colour/CMLIB32/halftone.h"

extern "C" void HT_ClrErrBuf(void *lpHT) {
    if (lpHT == nullptr) return;
    // Every record form starts with setFlag and ucp, so the form can be told from there.
    const auto &head = *static_cast<const HTparmEx *>(lpHT);
    if (head.ucp.dither & HT_DITHER_ED) {
        auto &r = *static_cast<HTparmED *>(lpHT);
        for (int c = 0; c < 4; ++c) {
            if (r.bED_ErrBufAlreadyClear[c]) continue;
            if (r.lpErrBuf[c] != nullptr)
                std::memset(r.lpErrBuf[c], 0, size_t{3} * r.dwErrLineLen[c] * sizeof(int16_t));
            r.bED_ErrBufAlreadyClear[c] = 1;
        }
    } else if (head.ucp.dither & HT_DITHER_TBIC) {
        auto &r = *static_cast<HTparmTBIC *>(lpHT);
        for (int c = 0; c < 4; ++c) {
            if (r.bTBIC_ErrBufAlreadyClear[c]) continue;
            size_t len = r.dwLineLen[c];
            if (r.lpTBIC_ErrBuf[c] != nullptr)
                std::memset(r.lpTBIC_ErrBuf[c], 0, 3 * len * sizeof(int16_t));
            if (r.lpBI_DATA[c] != nullptr) std::memset(r.lpBI_DATA[c], 0, 3 * len);
            for (int k = 0; k < 2; ++k)
                if (r.lpTBIC_P[c][k] != nullptr)
                    std::memset(r.lpTBIC_P[c][k], 0, len * sizeof(int16_t));
            r.c_error2[c] = 0;
            r.bTBIC_ErrBufAlreadyClear[c] = 1;
        }
    }
}
