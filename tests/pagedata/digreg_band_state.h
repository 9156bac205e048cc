// A registration job's state for the band path, set up by hand as the job and page hooks leave
// it, shared by the band path's tests and benchmarks.
#ifndef ZV_TESTS_PAGEDATA_DIGREG_BAND_STATE_H
#define ZV_TESTS_PAGEDATA_DIGREG_BAND_STATE_H

#include <cstdlib>

#include "pagedata/DIGREG/digreg_state.h"
#include "pagedata/printer_context.h"

namespace zv::test {

// Stores a fresh state and band set in the context (pdl_endjob_for_digreg releases both): blocks
// of 64 pixels, 128 at most, AJLN 24, EXLN 48, bands of 70 lines, every driver shift AJLN.
inline DigregInfo *MakeBandState(PrinterContext &context, int imageType, int width, int lines,
                                 bool colour) {
    auto *s = static_cast<DigregInfo *>(std::calloc(1, sizeof(DigregInfo)));
    auto *set = static_cast<HTIBandSet *>(std::calloc(1, sizeof(HTIBandSet)));
    if (s == nullptr || set == nullptr) std::abort();
    context.digregInfo = s;
    context.digregPage = set;
    s->bandSet = set;
    s->sfwd = 64;
    s->sgmx = 128;
    s->ajln = 24;
    s->exln = 48;
    s->bkpx = 32;
    s->bdmx = s->bcmx = s->bpmx = s->btmx = 70;
    s->boundaryBits = 32;
    s->imageType = imageType;
    s->planeOrder = (imageType & 0x80) != 0 ? 128 : 0;
    const int low = imageType & 0x7F;
    s->depth = low == 3 || low == 6 ? 1 : low == 4 || low == 7 ? 2 : 4;
    s->depthByte = static_cast<uint8_t>(s->depth);
    s->topx = s->depth == 1 ? 16 : 4;
    s->tomd = 1;
    s->planeCount = low <= 5 ? 4 : 1;
    s->colorMode = colour ? 1 : 0;
    s->imageWidth = s->pageWidth = width;
    s->pageLines = s->imageLines = lines;
    s->blockCount = (width + 63) / 64;
    for (uint8_t *&shifts : s->drvGaps) {
        shifts = static_cast<uint8_t *>(std::malloc(128));
        if (shifts == nullptr) std::abort();
        for (int j = 0; j < 128; ++j) shifts[j] = static_cast<uint8_t>(s->ajln);
    }
    return s;
}

}  // namespace zv::test

#endif
