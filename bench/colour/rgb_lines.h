// Source lines of the colour-table kernel benchmarks: one line of A4 width at 600 dpi.
#ifndef ZV_BENCH_COLOUR_RGB_LINES_H
#define ZV_BENCH_COLOUR_RGB_LINES_H

#include <algorithm>
#include <cmath>
#include <cstddef>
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

// Bands of the benchmarks that walk several lines, so that the branch predictor cannot learn one
// line by heart.
inline constexpr int kLines = 64;

// A photograph on a 600 dpi page: a scene at 300 dpi (smooth light with detail at a few scales
// and sensor grain). Ghostscript's default rendering repeats each scene pixel twice along the line;
// with image interpolation on, every second pixel lies between two scene pixels instead.
inline double Scene(int channel, int x, int y) {
    const double phase = 1.7 * channel;
    return 128 + 70 * std::sin(x / 225.0 + phase) * std::cos(y / 190.0 - phase) +
           30 * std::sin(x / 30.5 + 2 * phase + y / 48.5) + 12 * std::sin(x / 4.75 - y / 6.5);
}

// Kinds of band: 0 random colours, 1 a photograph as Ghostscript renders it, 2 one flat colour,
// 3 the photograph with image interpolation.
inline std::vector<uint8_t> RgbBand(int kind) {
    std::mt19937 random(3);
    std::normal_distribution<double> grain(0, 2.5);
    std::vector<uint8_t> band(size_t{3} * kPixels * kLines);
    std::vector<double> scene(3 * (kPixels / 2 + 2));
    for (int y = 0; y < kLines; ++y) {
        // The scene's line, each of its pixels with its own grain.
        for (size_t i = 0; i < scene.size(); ++i)
            scene[i] = std::clamp(Scene(int(i % 3), int(i / 3), y / 2) + grain(random), 0.0, 255.0);
        for (int x = 0; x < kPixels; ++x) {
            uint8_t *p = &band[3 * (size_t(y) * kPixels + x)];
            const double *here = &scene[3 * size_t(x / 2)];
            for (int c = 0; c < 3; ++c) {
                double v = 40 + 90 * c;
                if (kind == 0) v = random() & 0xFF;
                if (kind == 1) v = here[c];
                if (kind == 3) v = x % 2 == 0 ? here[c] : (here[c] + here[c + 3]) / 2;
                p[c] = static_cast<uint8_t>(v + 0.5);
            }
        }
    }
    return band;
}

}  // namespace zv::bench

#endif  // ZV_BENCH_COLOUR_RGB_LINES_H
