// Source lines of the colour-table kernel benchmarks: one line of A4 width at 600 dpi.
#ifndef ZV_BENCH_COLOUR_RGB_LINES_H
#define ZV_BENCH_COLOUR_RGB_LINES_H

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace zv::bench {

inline constexpr int kPixels = 4961;

// 0: random colours (nearly every pixel a cache miss); 1: a smooth photo-like line; 2: one flat
// colour (cache hits).
inline std::vector<uint8_t> RgbLine(int kind) {
    std::mt19937 random(3);
    std::vector<uint8_t> line(3 * kPixels);
    for (int i = 0; i < kPixels; ++i) {
        uint8_t *p = &line[3 * i];
        if (kind == 0) {
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(random());
        } else if (kind == 1) {
            // Slow gradients with a little noise, as a rendered photograph gives.
            const double x = i / 300.0;
            p[0] = static_cast<uint8_t>(128 + 100 * std::sin(x) + random() % 3);
            p[1] = static_cast<uint8_t>(128 + 90 * std::sin(0.7 * x + 1) + random() % 3);
            p[2] = static_cast<uint8_t>(128 + 80 * std::cos(0.4 * x) + random() % 3);
        } else {
            p[0] = 40, p[1] = 120, p[2] = 220;
        }
    }
    return line;
}

}  // namespace zv::bench

#endif  // ZV_BENCH_COLOUR_RGB_LINES_H
