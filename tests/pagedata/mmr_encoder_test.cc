#include "pagedata/kernels/mmr_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/gs_render.h"
#include "tools/oracles/tiff_g4.h"

namespace zv::pagedata {
namespace {

// Packs codes written as '0'/'1' text (spaces ignored), first bit first, into bytes least
// significant bit first, the way the coder writes them.
std::vector<std::uint8_t> lsbFirst(const std::string &bits) {
    std::vector<std::uint8_t> out;
    std::size_t n = 0;
    for (char c : bits) {
        if (c == ' ') continue;
        if (n % 8 == 0) out.push_back(0);
        if (c == '1') out.back() |= static_cast<std::uint8_t>(1u << (n % 8));
        ++n;
    }
    return out;
}

const std::string kEofb = "000000000001 000000000001";

std::vector<std::uint8_t> encode(const std::vector<std::uint8_t> &page, std::size_t lineBytes,
                                 std::size_t lines, std::size_t capacity) {
    std::vector<std::uint8_t> out(capacity);
    const std::size_t n = encode_to_MMR(page, lineBytes, lines, out);
    out.resize(n);
    return out;
}

TEST(MmrEncoder, CodesKnownLinesBitExactly) {
    struct Case {
        const char *what;
        std::size_t lineBytes;
        std::vector<std::uint8_t> page;
        std::string bits;
    };
    std::vector<std::uint8_t> startsBlack(8, 0);
    startsBlack[0] = 0xF0;
    std::vector<std::uint8_t> longWhite(376, 0);
    longWhite[375] = 0xFF;  // 3000 white pixels, then 8 black
    std::vector<std::uint8_t> twoLines(8, 0);
    twoLines[1] = 0x0F;  // line 0: black at 12..15
    twoLines[5] = 0x1F;  // line 1: black at 11..15 (a1 one left of b1, a2 = b2)
    const std::vector<Case> cases = {
        {"an all-white page is one V0 per line, then EOFB", 4, std::vector<std::uint8_t>(12, 0),
         "1 1 1 " + kEofb},
        {"a line starting black opens with a white run of 0; the white line below passes", 4,
         startsBlack, "001 00110101 011 1 0001 1 " + kEofb},
        {"a long white run takes make-up 2560, make-up 384 and 56", 376, longWhite,
         "001 000000011111 00110111 01011001 000101 " + kEofb},
        {"vertical modes follow the reference line", 4, twoLines,
         // line 0: H, white 12, black 4, then V0 at the line end; line 1: VL1, V0, V0
         "001 001000 011 1 010 1 1 " + kEofb},
    };
    for (const auto &c : cases) {
        const auto coded = encode(c.page, c.lineBytes, c.page.size() / c.lineBytes, c.page.size());
        EXPECT_EQ(coded, lsbFirst(c.bits)) << c.what;
    }
}

TEST(MmrEncoder, RefusesPagesItCannotCodeWithinTheRawSize) {
    const std::vector<std::uint8_t> white(12, 0);
    std::vector<std::uint8_t> out(12);
    // Zero lines: nothing is coded, the raw page (0 bytes) goes out instead.
    EXPECT_EQ(encode_to_MMR(white, 4, 0, out), 0u);
    // Three white lines need 27 bits: 4 bytes fit exactly, 3 do not.
    EXPECT_EQ(encode_to_MMR(white, 4, 3, std::span(out).first(4)), 4u);
    EXPECT_EQ(encode_to_MMR(white, 4, 3, std::span(out).first(3)), 0u);
    // Wider than the coder's limit of 32767 pixels.
    const std::vector<std::uint8_t> wide(4096, 0);
    std::vector<std::uint8_t> wideOut(4096);
    EXPECT_EQ(encode_to_MMR(wide, 4096, 1, wideOut), 0u);
    // A page buffer shorter than lines x line bytes.
    EXPECT_EQ(encode_to_MMR(std::span(white).first(11), 4, 3, out), 0u);
}

TEST(MmrEncoder, RefusesALineWithMoreRunsThanItsRunListHolds) {
    std::vector<std::uint8_t> out(1024);
    // 0x55 on 32 pixels: 31 changes, 32 runs; with the end mark they exceed 32 entries.
    std::vector<std::uint8_t> page = {0x00, 0x00, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55};
    std::size_t coded = 99;
    EXPECT_EQ(encode_to_MMR(page, 4, 2, out, &coded), 0u);
    EXPECT_EQ(coded, 1u);
    // Two changes fewer fits: the line is coded.
    page[4] = 0x05;
    EXPECT_GT(encode_to_MMR(page, 4, 2, out, &coded), 0u);
    EXPECT_EQ(coded, 2u);
}

// Random pages of several textures; each must decode with libtiff to the input and match
// libtiff's own G4 coding byte for byte.
TEST(MmrEncoder, RandomPagesDecodeWithLibtiffAndMatchItsCoder) {
    std::mt19937 rng(7);
    struct Shape {
        std::size_t lineBytes, lines;
        int texture;  // 0 sparse runs, 1 noise, 2 vertical bars that drift, 3 long runs
    };
    const std::vector<Shape> shapes = {{1, 5, 1},    {4, 40, 0},   {7, 33, 1},  {8, 64, 2},
                                       {9, 50, 3},   {13, 20, 0},  {64, 30, 2}, {376, 12, 3},
                                       {620, 40, 0}, {620, 40, 2}, {1000, 8, 3}};
    for (const auto &s : shapes) {
        std::vector<std::uint8_t> page(s.lineBytes * s.lines, 0);
        const std::size_t width = s.lineBytes * 8;
        auto set = [&](std::size_t y, std::size_t x) {
            page[y * s.lineBytes + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
        };
        for (std::size_t y = 0; y < s.lines; ++y) {
            if (s.texture == 1) {
                for (std::size_t i = 0; i < s.lineBytes; ++i)
                    page[y * s.lineBytes + i] = rng() & 0xFF;
            } else {
                std::size_t x = rng() % (s.texture == 3 ? width : 40);
                bool black = true;
                while (x < width) {
                    const std::size_t run = s.texture == 3   ? 1 + rng() % 4000
                                            : s.texture == 2 ? 3 + (y % 5) + rng() % 3
                                                             : 1 + rng() % 70;
                    for (std::size_t k = x; k < std::min(width, x + run); ++k) {
                        if (black) set(y, k);
                    }
                    x += run;
                    black = !black;
                }
            }
        }
        std::vector<std::uint8_t> out(page.size() * 2 + 64);
        const std::size_t n = encode_to_MMR(page, s.lineBytes, s.lines, out);
        if (n == 0) {
            // Only noise may fail to code within the capacity; it must then be no smaller raw.
            EXPECT_EQ(s.texture, 1) << s.lineBytes;
            continue;
        }
        out.resize(n);
        const auto decoded = testing::tiffDecodeG4(out, static_cast<std::uint32_t>(width),
                                                   static_cast<std::uint32_t>(s.lines));
        ASSERT_TRUE(decoded.has_value()) << s.lineBytes << "x" << s.lines;
        EXPECT_EQ(*decoded, page) << s.lineBytes << "x" << s.lines << " texture " << s.texture;
        const auto reference = testing::tiffEncodeG4(page, static_cast<std::uint32_t>(width),
                                                     static_cast<std::uint32_t>(s.lines));
        ASSERT_TRUE(reference.has_value());
        EXPECT_EQ(out, *reference) << s.lineBytes << "x" << s.lines << " texture " << s.texture;
    }
}

// Pages rendered by Ghostscript from a real PDF and from a text page.
TEST(MmrEncoder, RenderedDocumentPagesDecodeWithLibtiff) {
    char dir[] = "/tmp/zv-mmr.XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::vector<std::string> documents = {"/usr/share/cups/data/default-testpage.pdf",
                                                testing::writeTextPagePostScript(dir)};
    for (const auto &doc : documents) {
        const auto page = testing::renderFirstPage(doc, 600);
        if (!page) GTEST_SKIP() << "Ghostscript could not render " << doc;
        // The coder works on whole bytes, as the aligned page lines are.
        const std::size_t lines = page->height;
        std::vector<std::uint8_t> out(page->bits.size());
        const std::size_t n = encode_to_MMR(page->bits, page->lineBytes, lines, out);
        ASSERT_GT(n, 0u) << doc;
        EXPECT_LT(n, page->bits.size() / 4) << doc;
        out.resize(n);
        const auto decoded =
            testing::tiffDecodeG4(out, static_cast<std::uint32_t>(page->lineBytes * 8),
                                  static_cast<std::uint32_t>(lines));
        ASSERT_TRUE(decoded.has_value()) << doc;
        EXPECT_TRUE(*decoded == page->bits) << doc;
    }
    std::remove((std::string(dir) + "/text-page.ps").c_str());
    rmdir(dir);
}

}  // namespace
}  // namespace zv::pagedata
