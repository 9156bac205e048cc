// Records as the object code starts them, for the converter tests and benchmarks.
#ifndef ZV_TESTS_COLOUR_CMLIB32_CTCONV_FIXTURE_H
#define ZV_TESTS_COLOUR_CMLIB32_CTCONV_FIXTURE_H

#include <cstdint>
#include <memory>

#include "colour/CMLIB32/ct_records.h"

namespace zv::test {

// A zero-filled record with identity calibration rows and empty colour caches.
template <class Rec>
std::unique_ptr<Rec> StartedRecord() {
    auto rec = std::make_unique<Rec>();
    for (auto &kind : rec->dt_CalOutputTABLE2) {
        for (auto &row : kind) {
            for (int i = 0; i < CT_TABLE_ENTRIES; ++i) row[i] = static_cast<uint8_t>((i + 8) >> 4);
        }
    }
    for (auto &lut : rec->lutparam) {
        for (auto &cache : lut.dt_ColorCache) {
            for (colcache_t &slot : cache) slot.dwcolor = 0xFFFFFF;
        }
    }
    for (int32_t &bits : rec->dwOutBitCount) bits = 10;
    return rec;
}

}  // namespace zv::test

#endif  // ZV_TESTS_COLOUR_CMLIB32_CTCONV_FIXTURE_H
