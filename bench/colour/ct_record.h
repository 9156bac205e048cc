// The colour-table record of the kernel benchmarks: a version-2 record with the tables of the
// look-up types 6 to 10 for every kind, as a colour module hands them out.
#ifndef ZV_BENCH_COLOUR_CT_RECORD_H
#define ZV_BENCH_COLOUR_CT_RECORD_H

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "tests/colour/CMLIB32/ctconv_fixture.h"

namespace zv::bench {

// A version-2 record with the tables of types 9 and 10 for every kind, and high-quality caches.
struct CtRecord {
    std::unique_ptr<CTPARAMEX2> rec = zv::test::StartedRecord<CTPARAMEX2>();
    std::vector<uint8_t> nodes = std::vector<uint8_t>(16 * 16 * 16 * 4);
    // Four sets of four curves lie back to back here, and the constructor points a different
    // record member at the start of each set.
    std::vector<uint16_t> curves = std::vector<uint16_t>(4 * 4 * CT_TABLE_ENTRIES);
    std::vector<uint16_t> user = std::vector<uint16_t>(4 * 256);
    std::vector<USERCALIBTBL> rows = std::vector<USERCALIBTBL>(3);
    std::vector<COLCACHE_T2> caches = std::vector<COLCACHE_T2>(6 * CT_CACHE_SLOTS);
    std::vector<uint16_t> calib = std::vector<uint16_t>(CT_TABLE_ENTRIES);
    std::vector<uint8_t> gamma8 = std::vector<uint8_t>(4 * CT_TABLE_ENTRIES);
    std::vector<uint16_t> gamma16 = std::vector<uint16_t>(4 * CT_TABLE_ENTRIES);
    // The record keeps the address of this member, so a CtRecord must stay where it was built: a
    // move would carry the vectors' buffers along but leave lpTORParam pointing into the old
    // object.
    TORPARAM tor{};

    explicit CtRecord(bool highQuality) {
        std::mt19937 random(4);
        for (uint8_t &v : nodes) v = static_cast<uint8_t>(random());
        // Curves rise smoothly, as the module's calibration curves do.
        for (size_t i = 0; i < curves.size(); ++i) {
            // A slope of 15/16 plus 0 to 31 of noise: entry 160 gives 150 to 181.
            const int v = static_cast<int>(i % CT_TABLE_ENTRIES) * 15 / 16 + random() % 32;
            curves[i] = static_cast<uint16_t>(v > 4080 ? 4080 : v);
        }
        for (uint16_t &v : user) v = static_cast<uint16_t>(random() % 4096);
        tor.dwTORLimit = 8000;
        for (int x = 0; x < 4; ++x)
            for (uint32_t i = 0; i < CT_TABLE_ENTRIES; ++i) {
                // The first table maps each value to itself, while the second lowers it by a
                // thirty-second, so 320 becomes 310.
                tor.dwTORPreLut[x][i] = i;
                tor.dwTORPostLut[x][i] = i * 31 / 32;
            }
        for (COLCACHE_T2 &slot : caches) slot.dwcolor = 0xFFFFFF;
        for (int i = 0; i < CT_TABLE_ENTRIES; ++i) calib[i] = static_cast<uint16_t>(i);
        // Both widths get the same byte, so the 16-bit tables also stay within 0 to 255.
        for (size_t i = 0; i < gamma8.size(); ++i) gamma16[i] = gamma8[i] = uint8_t(random());
        rec->TonerClipInfo = {4080, 4080, 4080, 4080};
        rec->ctParamMain.lpTORParam = &tor;
        rec->userCalibInfo = {3, 8, 12, rows.data()};
        for (int o = 0; o < 3; ++o) {
            rows[o] = {1, static_cast<uint32_t>(o), 0, user.data()};
            rec->lutparam[o].lpLut1 = rec->lutparam[o].lpLut2 = nodes.data();
            rec->lutparamHQ[o].lpLut1 = rec->lutparamHQ[o].lpLut2 = nodes.data();
            // Each kind has two caches of its own; kind 2 takes blocks 4 and 5, the last of the
            // six.
            rec->lutparamHQ[o].lpdt_ColorCache[0] = &caches[(2 * o) * CT_CACHE_SLOTS];
            rec->lutparamHQ[o].lpdt_ColorCache[1] = &caches[(2 * o + 1) * CT_CACHE_SLOTS];
            for (auto &row : rec->lpdt_CalOutputTABLE3[o]) row = calib.data();
            // The member is an untyped pointer, so highQuality must agree with the entry width the
            // kernel under test reads. The cast gives both branches a common type.
            rec->lpDitherGamma[o] =
                highQuality ? static_cast<void *>(gamma16.data()) : gamma8.data();
            rec->lpCBCLUT[o] = &curves[0];
            rec->gammalutparam[o].lpDhalfLUT = &curves[4 * CT_TABLE_ENTRIES];
            rec->gammalutparam[o].lpCorvitLUT = &curves[8 * CT_TABLE_ENTRIES];
            rec->gammalutparam[o].lpDefaultLUT = &curves[12 * CT_TABLE_ENTRIES];
        }
    }
};

}  // namespace zv::bench

#endif  // ZV_BENCH_COLOUR_CT_RECORD_H
