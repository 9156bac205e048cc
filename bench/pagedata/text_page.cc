/*
 * Supplies one shared page bitmap, built on the first call of textPage600 and kept until the
 * process ends.
 */
#include "bench/pagedata/text_page.h"

#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>

namespace zv::bench {
namespace {

zv::testing::BitmapPage makePage() {
    char dir[] = "/tmp/zv-bench.XXXXXX";
    if (mkdtemp(dir)) {
        const std::string ps = zv::testing::writeTextPagePostScript(dir);
        auto page = zv::testing::renderFirstPage(ps, 600);
        std::remove(ps.c_str());
        // rmdir removes only an empty folder, so the PostScript file goes first.
        rmdir(dir);
        if (page) return *page;
    }
    std::fprintf(stderr, "Ghostscript unavailable: using a synthetic page\n");
    zv::testing::BitmapPage page;
    page.width = 4960;
    page.height = 7016;
    page.lineBytes = 620;
    page.bits.assign(page.lineBytes * page.height, 0);
    // The fixed seed repeats the same page in every run.
    std::mt19937 rng(1);
    for (int n = 0; n < 200000; ++n) {
        // Strokes stay inside the page: the lowest row is 6699 + 11 = 6710, the rightmost column
        // 4499.
        const std::size_t y = 300 + rng() % 6400, x = 400 + rng() % 4100;
        for (std::size_t k = 0; k < 1 + rng() % 12; ++k) {
            // The leftmost pixel is the high bit: x = 403 sets 0x10 in byte 50.
            page.bits[(y + k) * page.lineBytes + x / 8] |=
                static_cast<std::uint8_t>(0x80u >> (x % 8));
        }
    }
    return page;
}

}  // namespace

const zv::testing::BitmapPage &textPage600() {
    static const zv::testing::BitmapPage page = makePage();
    return page;
}

}  // namespace zv::bench
