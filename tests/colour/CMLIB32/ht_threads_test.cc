// The four planes of one record screened on four threads give the bits of one thread.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "colour/CMLIB32/halftone.h"
#include "tests/colour/CMLIB32/ht_test_support.h"

namespace zv::ht::test {
namespace {

constexpr int kPixels = 3000;
constexpr int kLines = 24;
constexpr size_t kLineBytes = kPixels / 8 + 2;

using PlaneLine = std::function<void(const uint8_t *src, uint8_t *dst, int plane, int line)>;

// Runs every plane's lines, each plane on its own thread or all in turn; the lines clear
// between bands as the page code does, and the long line in the middle grows the state.
std::vector<uint8_t> ScreenPage(const std::vector<uint8_t> &page, bool threaded,
                                const PlaneLine &line, void *record) {
    std::vector<uint8_t> out(4 * kLines * kLineBytes, 0);
    auto plane = [&](int p) {
        for (int y = 0; y < kLines; ++y)
            line(page.data() + (size_t(y) * kPixels * 4) + p,
                 out.data() + (size_t(p) * kLines + y) * kLineBytes, p, y);
    };
    if (threaded) {
        std::vector<std::thread> threads;
        for (int p = 0; p < 4; ++p) threads.emplace_back(plane, p);
        for (auto &t : threads) t.join();
    } else {
        for (int p = 0; p < 4; ++p) plane(p);
    }
    HT_ClrErrBuf(record);
    return out;
}

TEST(Threads, FourPlanesOnFourThreadsMatchOneThread) {
    std::mt19937 rng(11);
    std::vector<uint8_t> page(size_t(kLines) * kPixels * 4);
    for (auto &b : page) b = uint8_t(rng() % 256);

    auto geometry = [](HTLInfo &g) {
        g.hposition = 40000;  // beyond the first line length: every plane grows its own lines
        g.srcpixels = kPixels;
    };
    {
        std::vector<uint8_t> first, second;
        for (bool threaded : {false, true}) {
            EdRecord rec(HT_MODE_COLOUR);
            geometry(rec.r.info);
            auto out = ScreenPage(
                page, threaded,
                [&rec](const uint8_t *s, uint8_t *d, int p, int y) {
                    ht1R_1bit_ED(&rec.r, const_cast<uint8_t *>(s), d, p, y);
                },
                &rec.r);
            (threaded ? second : first) = out;
        }
        EXPECT_EQ(first, second) << "error diffusion";
    }
    {
        std::vector<uint8_t> first, second;
        for (bool threaded : {false, true}) {
            TbicRecord rec(HT_MODE_COLOUR, 0);
            geometry(rec.r.info);
            auto out = ScreenPage(
                page, threaded,
                [&rec](const uint8_t *s, uint8_t *d, int p, int y) {
                    ht1R_1bit_TBIC(&rec.r, const_cast<uint8_t *>(s), d, p, y * 2);
                },
                &rec.r);
            (threaded ? second : first) = out;
        }
        EXPECT_EQ(first, second) << "TBIC";
    }
    {
        std::vector<uint8_t> first, second;
        for (bool threaded : {false, true}) {
            MatrixRecord rec(HT_MODE_COLOUR, 0);
            ASSERT_TRUE(ht_SetDefaultDither(&rec.r));
            rec.Geometry(40000, 0, kPixels, 0);
            auto out = ScreenPage(
                page, threaded,
                [&rec](const uint8_t *s, uint8_t *d, int p, int y) {
                    ht1R_1bit_16x16(&rec.r, const_cast<uint8_t *>(s), d, p, y);
                },
                &rec.r);
            (threaded ? second : first) = out;
        }
        EXPECT_EQ(first, second) << "matrix";
    }
}

}  // namespace
}  // namespace zv::ht::test
