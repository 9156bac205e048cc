// Filter parameters wired the way the work object wires them, over the built-in coefficient
// tables, for the LCC filter tests and benchmarks.
#ifndef ZV_TESTS_COLOUR_ZVXPKE_LCCF_FIXTURE_H
#define ZV_TESTS_COLOUR_ZVXPKE_LCCF_FIXTURE_H

#include <array>
#include <cstdint>

#include "colour/ZvXPKE/ke_defaults.h"
#include "colour/ZvXPKE/lccf.h"

namespace zv::test {

struct FilterSetup {
    tagDatKEFilter1 edge{
        6, 3, 3, 168, 54, 0, const_cast<int16_t *>(KE_Default_LCCP_base_filter[0])};
    tagDatKEFilter2 blur{6,  200, 140, 450,
                         60, 2,   0,   const_cast<int16_t *>(KE_Default_LCCP_blur_filter)};
    tagDatKEDpiPower dpi{6, 0, const_cast<int16_t *>(KE_Default_DpiPower)};
    tagDatKEData set{};
    _LCCFparam fp{};
    tagKEWork work{};
    KEImage image{};

    explicit FilterSetup(int level, int reso, uint8_t order = 0) {
        set.lpEdgeFilter = &edge;
        set.lpBlurFilter = &blur;
        set.lpDpiPower = &dpi;
        set.dwGrayPowerDivideNum = 102;
        set.dwGrayPowerDivideByNum = 128;
        set.iEdgeUI[0] = 3, set.iEdgeUI[1] = 5;
        work.lpDatData = &set;
        work.lccFparam = &fp;
        work.UIParam.chUILevel = static_cast<int8_t>(level);
        image.wXreso = image.wYreso = static_cast<uint16_t>(reso);
        image.chOrder = order;
    }
    std::array<int32_t, 6> Filter() const {
        return {fp.filter[0], fp.filter[1], fp.filter[2], fp.filter[3], fp.filter[4], fp.filter[5]};
    }
};

// Curves shaped like the defaults: enough to drive every branch of the edge filters.
struct Curves {
    std::array<uint16_t, 129> hi, low;
    std::array<int16_t, 128> white;
    Curves() {
        for (int i = 0; i < 129; ++i) hi[i] = static_cast<uint16_t>(64 - i / 4), low[i] = 128;
        for (int i = 0; i < 128; ++i)
            white[i] = static_cast<int16_t>(i < 96 ? 64 : 64 - 2 * (i - 96));
    }
    void Use(_LCCFparam &fp) const {
        fp.lut_hi = hi.data(), fp.lut_low = low.data(), fp.lut_white = white.data();
        fp.dwSuppressionValue = 2048;
        for (auto &r : fp.aiNoiseReductionRate) r = 16;
    }
};

}  // namespace zv::test

#endif
