// Synthetic pages: deterministic for a seed on every platform (own generator, no std
// distributions).
#include "tests/codec/sample_pages.h"

#include <array>
#include <cmath>

namespace zv::samples {

namespace {

// A small deterministic generator (xorshift) so pages are the same everywhere.
struct Rng {
    std::uint64_t s;
    // A xorshift state of zero would stay zero for ever, so the seed is mixed into a constant;
    // seed 0 starts from 0x9E3779B97F4A7C14.
    explicit Rng(unsigned seed) : s(0x9E3779B97F4A7C15ull ^ (seed * 0x100000001B3ull + 1)) {}
    std::uint32_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<std::uint32_t>(s >> 16);
    }
    // Gives 0 to n - 1, and n must not be 0. Pages depend on the order of draws: one extra draw
    // changes everything drawn after it.
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// Pixels beyond the right or bottom edge are dropped, so callers may draw past them. `width`
// counts bytes, hence the factor 8. For x = 10 the mask is 0x20 in byte 1 of the line.
void setPixel(Page &page, std::size_t x, std::size_t y) {
    if (x >= page.width * 8 || y >= page.lines) return;
    page.bytes[y * page.width + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
}

void fillRect(Page &page, std::size_t x0, std::size_t y0, std::size_t w, std::size_t h) {
    for (std::size_t y = y0; y < y0 + h; ++y)
        for (std::size_t x = x0; x < x0 + w; ++x) setPixel(page, x, y);
}

// A glyph: a few stems, bars and a bowl inside a cell of the given size.
struct Glyph {
    std::size_t w, h;
    std::vector<std::uint8_t> bits;  // w x h, one byte per pixel
};

// Strokes may overlap, and `rect` clips them to the cell. Both w and h must exceed `stem`, or the
// range given to `below` would be zero or wrap. A cell 36 wide gets a stem of 5.
Glyph makeGlyph(Rng &rng, std::size_t w, std::size_t h) {
    Glyph g{w, h, std::vector<std::uint8_t>(w * h)};
    auto rect = [&](std::size_t x0, std::size_t y0, std::size_t rw, std::size_t rh) {
        for (std::size_t y = y0; y < y0 + rh && y < h; ++y)
            for (std::size_t x = x0; x < x0 + rw && x < w; ++x) g.bits[y * w + x] = 1;
    };
    const std::size_t stem = std::max<std::size_t>(2, w / 7);
    const unsigned strokes = 2 + rng.below(3);
    for (unsigned i = 0; i < strokes; ++i) {
        switch (rng.below(4)) {
            case 0: rect(rng.below(static_cast<std::uint32_t>(w - stem)), 0, stem, h); break;
            case 1: rect(0, rng.below(static_cast<std::uint32_t>(h - stem)), w, stem); break;
            case 2: {  // a bowl
                const double cx = w / 2.0, cy = h * 0.65, r = w * 0.45;
                for (std::size_t y = 0; y < h; ++y)
                    for (std::size_t x = 0; x < w; ++x) {
                        // Stretching the vertical distance by 1.2 flattens the ring: for w = 36 it
                        // reaches 16.2 pixels sideways but 13.5 up and down.
                        const double d = std::hypot(x - cx, (y - cy) * 1.2);
                        if (d <= r && d >= r - stem) g.bits[y * w + x] = 1;
                    }
                break;
            }
            default: {  // a diagonal
                for (std::size_t y = 0; y < h; ++y) {
                    const std::size_t x = (w - stem) * y / h;
                    rect(x, y, stem, 1);
                }
            }
        }
    }
    return g;
}

}  // namespace

Page textPage(std::size_t width, std::size_t lines, unsigned seed) {
    Page page{width, lines, std::vector<std::uint8_t>(width * lines)};
    Rng rng(seed);
    // 10-point text at 600 dpi: cells of 42 x 70 pixels, a line every 100 pixels.
    const std::size_t cellW = 42, cellH = 70, advance = 46, pitch = 100;
    std::array<Glyph, 40> font;
    // The font is drawn before any text, 36 pixels wide and either 70 high (one draw in three) or
    // 48.
    for (auto &g : font) g = makeGlyph(rng, cellW - 6, cellH - (rng.below(3) == 0 ? 0 : 22));
    // At most a tenth of the page width, so `right - margin` cannot wrap on a narrow page.
    const std::size_t margin = std::min<std::size_t>(300, width * 8 / 10);
    const std::size_t marginY = std::min<std::size_t>(300, lines / 10);
    const std::size_t right = width * 8 - margin;
    for (std::size_t top = marginY; top + cellH + marginY <= lines; top += pitch) {
        if (rng.below(12) == 0) continue;  // paragraph gap
        std::size_t x = margin;
        while (x + advance < right) {
            const unsigned letters = 2 + rng.below(8);
            // A word is placed whole or not at all; one that would reach the right margin ends the
            // line.
            if (x + letters * advance >= right) break;
            for (unsigned i = 0; i < letters; ++i, x += advance) {
                const Glyph &g = font[rng.below(font.size())];
                // Aligns the glyphs at the bottom: one 48 high starts 22 pixels below `top`.
                const std::size_t y0 = top + (cellH - g.h);
                for (std::size_t y = 0; y < g.h; ++y)
                    for (std::size_t gx = 0; gx < g.w; ++gx)
                        if (g.bits[y * g.w + gx]) setPixel(page, x + gx, y0 + y);
            }
            x += advance;  // word space
        }
    }
    // A rule under the heading, as text pages often have.
    if (marginY >= 20) fillRect(page, margin, marginY - 20, right - margin, 4);
    return page;
}

Page halftonePage(std::size_t width, std::size_t lines, unsigned seed) {
    Page page{width, lines, std::vector<std::uint8_t>(width * lines)};
    static constexpr std::uint8_t bayer[8][8] = {
        {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
        {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
        {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
        {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
    Rng rng(seed);
    const double fx = 0.0011 + rng.below(100) * 1e-5, fy = 0.0017 + rng.below(100) * 1e-5;
    for (std::size_t y = 0; y < lines; ++y)
        for (std::size_t x = 0; x < width * 8; ++x) {
            // Tone 0..64: a photo-like blend of slow waves with fine texture and grain.
            const double v = 0.5 + 0.25 * std::sin(x * fx) * std::cos(y * fy) +
                             0.1 * std::sin((x + y) * 0.0007) +
                             0.08 * std::sin(x * 0.05) * std::sin(y * 0.043);
            // The cast comes before the subtraction because unsigned values would wrap below 4;
            // the grain is -4 to 4.
            const int grain = static_cast<int>(rng.below(9)) - 4;
            const int tone = static_cast<int>(v * 64) + grain;
            // The matrix holds 0 to 63 once each, so a steady tone of 32 sets 32 pixels of every 8
            // x 8 cell. v stays between 0.07 and 0.93, which keeps the tone within 0 to 63 even
            // with grain.
            if (tone > bayer[y % 8][x % 8]) setPixel(page, x, y);
        }
    return page;
}

Page randomPage(std::size_t width, std::size_t lines, unsigned seed) {
    Page page{width, lines, std::vector<std::uint8_t>(width * lines)};
    Rng rng(seed);
    for (auto &b : page.bytes) b = static_cast<std::uint8_t>(rng.next());
    return page;
}

Page blankPage(std::size_t width, std::size_t lines) {
    return Page{width, lines, std::vector<std::uint8_t>(width * lines)};
}

const Page &a4Sample(int kind) {
    // The first call builds all three pages, whichever kind it asks for, so a benchmark should
    // make it before timing starts. The references stay valid until the program ends.
    static const Page text = textPage(kA4Width, kA4Lines, 1);
    static const Page halftone = halftonePage(kA4Width, kA4Lines, 1);
    static const Page blank = blankPage(kA4Width, kA4Lines);
    return kind == 0 ? text : kind == 1 ? halftone : blank;
}

const char *a4SampleName(int kind) {
    return kind == 0 ? "text" : kind == 1 ? "halftone" : "blank";
}

}  // namespace zv::samples
