// Records for the halftone tests, each owning what its start allocates.
#ifndef ZV_TESTS_COLOUR_CMLIB32_HT_TEST_SUPPORT_H
#define ZV_TESTS_COLOUR_CMLIB32_HT_TEST_SUPPORT_H

#include <cstdint>
#include <random>
#include <vector>

#include "colour/CMLIB32/halftone.h"
#include "colour/portability/wcl.h"

namespace zv::ht::test {

struct MatrixRecord {
    HTparmEx r{};
    // Sets no matrix and no geometry; both stay zero from the initialiser until the test fills
    // them in.
    MatrixRecord(int16_t mode, int16_t dither) {
        r.ucp.mode = mode;
        r.ucp.dither = dither;
        r.info.dwInBitCount = (mode & HT_MODE_HQ) ? 10 : 8;
    }
    ~MatrixRecord() { HT_FreeMatrix(&r); }
    // A copy would share lpMatrix and both destructors would pass it to HT_FreeMatrix.
    MatrixRecord(const MatrixRecord &) = delete;
    MatrixRecord &operator=(const MatrixRecord &) = delete;
    void Geometry(int h, int lw, int src, int rw) {
        r.info.hposition = h;
        r.info.leftwhite = lw;
        r.info.srcpixels = src;
        r.info.rightwhite = rw;
    }
};

struct EdRecord {
    HTparmED r{};
    explicit EdRecord(int16_t mode) {
        r.ucp.mode = mode;
        r.ucp.dither = HT_DITHER_ED;
        // The mode and dither are filled in first so that they are in place when ED_start runs,
        // and the error buffers are cleared only after it.
        ED_start(&r);
        HT_ClrErrBuf(&r);
    }
    ~EdRecord() { ED_end(&r); }
    EdRecord(const EdRecord &) = delete;
    EdRecord &operator=(const EdRecord &) = delete;
};

struct TbicRecord {
    HTparmTBIC r{};
    TbicRecord(int16_t mode, int16_t dither) {
        r.ucp.mode = mode;
        // Callers pass only the resolution flags; the TBIC flag is added here, before TBIC_start
        // sees the record.
        r.ucp.dither = static_cast<int16_t>(dither | HT_DITHER_TBIC);
        TBIC_start(&r);
        HT_ClrErrBuf(&r);
    }
    ~TbicRecord() { TBIC_end(&r); }
    TbicRecord(const TbicRecord &) = delete;
    TbicRecord &operator=(const TbicRecord &) = delete;
};

inline std::vector<uint8_t> RandomBytes(std::mt19937 &rng, size_t n) {
    std::vector<uint8_t> v(n);
    for (auto &b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// Packs one value of `bits` bits per pixel, most significant first, starting `skip` slots in.
inline std::vector<uint8_t> Pack(const std::vector<unsigned> &values, int bits, int skip) {
    size_t slots = skip + values.size();
    int perByte = 8 / bits;
    // Rounds up to whole bytes: 3 skipped slots and 5 one-bit values make one byte, 3 and 6 make
    // two.
    std::vector<uint8_t> out((slots + perByte - 1) / perByte, 0);
    for (size_t k = 0; k < values.size(); ++k) {
        size_t s = skip + k;
        // Values are not masked, so each must fit in bits. At 4 bits, slot 1 is shifted by 0 into
        // the low nibble and slot 0 by 4.
        out[s / perByte] |= static_cast<uint8_t>(values[k] << ((perByte - 1 - s % perByte) * bits));
    }
    return out;
}

}  // namespace zv::ht::test

#endif
