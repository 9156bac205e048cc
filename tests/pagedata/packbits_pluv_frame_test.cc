// PackBits runs and band-codec frames of the band encoders, and the band codec over the model
// table's parameter rows. PackBits output is read back by a decoder written from the run layout.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "codec/pluvqlm_api.h"
#include "pagedata/band_encoders.h"
#include "pagedata/band_pipeline.h"
#include "pagedata/model_table.h"
#include "pagedata/printer_context.h"
#include "tests/codec/sample_pages.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes pack(const Bytes& in) {
    Bytes out(packbitsWorstCase(in.size()) + 16, 0xEE);
    const std::size_t n = packbitsCompress(out.data(), in.data(), in.size());
    EXPECT_LE(n, packbitsWorstCase(in.size()));
    out.resize(n);
    return out;
}

// Runs back to bytes: 0..127 literal count - 1, 0x81..0xFF a repeat of 1 - h; 0x80 is never a
// run header. Empty on a malformed code.
Bytes unpack(const Bytes& code) {
    Bytes out;
    std::size_t i = 0;
    while (i < code.size()) {
        const int h = static_cast<std::int8_t>(code[i++]);
        if (h >= 0) {
            if (i + static_cast<std::size_t>(h) + 1 > code.size()) return {};
            out.insert(out.end(), code.begin() + static_cast<long>(i),
                       code.begin() + static_cast<long>(i) + h + 1);
            i += static_cast<std::size_t>(h) + 1;
        } else if (h == -128 || i >= code.size()) {
            return {};
        } else {
            out.insert(out.end(), static_cast<std::size_t>(1 - h), code[i++]);
        }
    }
    return out;
}

TEST(PackBits, CodesRunsAndLiteralsAsTheRunLayoutSays) {
    Bytes distinct129(129);
    for (int i = 0; i < 129; ++i) distinct129[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 2 % 256 + (i >= 128));
    Bytes expected129 = {0x7F};
    expected129.insert(expected129.end(), distinct129.begin(), distinct129.begin() + 128);
    expected129.push_back(0x00);
    expected129.push_back(distinct129[128]);
    struct Case {
        const char* what;
        Bytes in, out;
    };
    const std::vector<Case> cases = {
        {"a run of three then a literal of one", {0x61, 0x61, 0x61, 0x62}, {0xFE, 0x61, 0x00, 0x62}},
        {"130 equal bytes: a run of 128 and a run of 2", Bytes(130, 0x55), {0x81, 0x55, 0xFF, 0x55}},
        {"129 distinct bytes: a literal of 128 and one of 1", distinct129, expected129},
        {"a single byte", {0x42}, {0x00, 0x42}},
        {"nothing", {}, {}},
        {"two equal bytes are already a run", {0x07, 0x07}, {0xFF, 0x07}},
        {"a literal stops before a pair", {0x01, 0x02, 0x03, 0x03}, {0x01, 0x01, 0x02, 0xFF, 0x03}},
        {"the worst case: single literals between pairs",
         {0x61, 0x62, 0x62, 0x63, 0x62, 0x62},
         {0x00, 0x61, 0xFF, 0x62, 0x00, 0x63, 0xFF, 0x62}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pack(c.in), c.out) << c.what;
        EXPECT_EQ(unpack(c.out), c.in) << c.what;
    }
    std::uint8_t out[4];
    const std::uint8_t in[2] = {1, 2};
    EXPECT_EQ(packbitsCompress(nullptr, in, 2), 0u);
    EXPECT_EQ(packbitsCompress(out, nullptr, 2), 0u);
}

TEST(PackBits, WorstCaseBoundHoldsForEveryShortInputAndIsNearlyReached) {
    // Every input of up to 10 bytes over three values (pairs, singles and runs all occur).
    for (std::size_t n = 1; n <= 10; ++n) {
        std::size_t worst = 0;
        Bytes in(n, 0);
        while (true) {
            const Bytes code = pack(in);
            ASSERT_EQ(unpack(code), in);
            worst = std::max(worst, code.size());
            std::size_t i = 0;
            while (i < n && ++in[i] == 3) in[i++] = 0;
            if (i == n) break;
        }
        EXPECT_LE(worst, packbitsWorstCase(n)) << n;
        EXPECT_GE(worst + 1, packbitsWorstCase(n)) << n;  // the bound is not loose
    }
    // Long inputs: the repeated worst pattern and random bytes of every kind.
    Bytes pattern;
    for (int i = 0; i < 3000; ++i) pattern.push_back(i % 3 == 0 ? static_cast<std::uint8_t>(i / 3 % 100) : 0xAA);
    const Bytes code = pack(pattern);
    EXPECT_EQ(code.size(), 4000u);
    EXPECT_EQ(unpack(code), pattern);
    std::mt19937 rng(5);
    for (int trial = 0; trial < 200; ++trial) {
        Bytes in(rng() % 2000);
        const unsigned spread = 1 + rng() % 4;
        for (auto& b : in) b = static_cast<std::uint8_t>(rng() % (spread == 4 ? 256 : spread));
        const Bytes c = pack(in);
        ASSERT_EQ(unpack(c), in);
    }
}

// The run rules followed one byte at a time, as a reference for the encoder's faster scans.
Bytes referencePack(const Bytes& in) {
    Bytes out;
    const std::size_t n = in.size();
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i;
        while (j + 1 < n && in[j + 1] == in[j] && j - i + 1 < 128) ++j;
        if (j > i) {
            out.push_back(static_cast<std::uint8_t>(1 + i - j + 255));
            out.push_back(in[i]);
            i = j + 1;
            continue;
        }
        std::size_t k = i;
        while (k + 1 < n && k - i + 1 < 128) {
            if (k + 2 < n && in[k + 1] == in[k + 2]) break;
            ++k;
        }
        out.push_back(static_cast<std::uint8_t>(k - i));
        out.insert(out.end(), in.begin() + static_cast<long>(i), in.begin() + static_cast<long>(k) + 1);
        i = k + 1;
    }
    return out;
}

TEST(PackBits, MatchesTheRunRulesOnMixedInput) {
    std::mt19937 rng(17);
    for (int trial = 0; trial < 3000; ++trial) {
        // Stretches of runs, pairs, noise and repeats of every length around the 8 and 128 limits.
        Bytes in;
        const std::size_t target = rng() % 700;
        while (in.size() < target) {
            const unsigned kind = rng() % 4;
            const std::size_t len = 1 + rng() % (rng() % 2 ? 9 : 260);
            const std::uint8_t v = static_cast<std::uint8_t>(rng() % 4);
            for (std::size_t t = 0; t < len; ++t) {
                switch (kind) {
                    case 0: in.push_back(v); break;
                    case 1: in.push_back(static_cast<std::uint8_t>(rng())); break;
                    case 2: in.push_back(static_cast<std::uint8_t>(t / 2 % 3)); break;
                    default: in.push_back(static_cast<std::uint8_t>(t % 5 == 0 ? 7 : t)); break;
                }
            }
        }
        ASSERT_EQ(pack(in), referencePack(in)) << "trial " << trial;
    }
}

// The eight parameter bytes as the two little-endian words the frame builder takes.
void paramWords(const BrntRefParams& p, std::uint32_t& low, std::uint32_t& high) {
    std::uint8_t b[8];
    std::memcpy(b, &p, 8);
    low = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    high = b[4] | b[5] << 8 | b[6] << 16 | static_cast<std::uint32_t>(b[7]) << 24;
}

TEST(PluvFrame, FramesCarryParametersMoreFlagLengthAndPageEnd) {
    const BrntRefParams grad{3, 6, 1, 1, 0, -6, 80};
    const Bytes codec = {0xC0, 0xC1, 0xC2, 0xC3, 0xC4};
    const Bytes head = {0x03, 0x06, 0x01, 0x01, 0x00, 0xFA, 0x50, 0x00};
    struct Case {
        const char* what;
        bool endsPage;
        std::uint32_t modelMethod2;
        Bytes tail;  // after the more-flag, length and codec bytes
    };
    const std::vector<Case> cases = {
        {"a frame inside the page", false, 0x4, {0x80}},
        {"the page's last frame", true, 0x4, {0xBD, 0x3C, 0xBC, 0xBC, 0x80}},
        {"the page's last frame without the parameter-option bit", true, 0,
         {0xBD, 0x3C, 0xBC, 0xDC, 0x80}},
    };
    for (const auto& c : cases) {
        PrinterContext ctx;
        ctx.modelMethod2 = c.modelMethod2;
        std::uint32_t low, high;
        paramWords(grad, low, high);
        Bytes frame(codec.size() + 18, 0xEE);
        const std::size_t n =
            pluvCompressData(&ctx, low, high, frame.data(), codec.size(), codec.data(), c.endsPage);
        Bytes expected = head;
        expected.push_back(c.endsPage ? 0 : 1);
        expected.insert(expected.end(), {0x09, 0x00, 0x00, 0x00});
        expected.insert(expected.end(), codec.begin(), codec.end());
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        ASSERT_EQ(n, codec.size() + (c.endsPage ? 18 : 14)) << c.what;
        frame.resize(n);
        EXPECT_EQ(frame, expected) << c.what;
    }
}

TEST(PluvFrame, ModelTableParameterRowsRoundTripThroughTheCodec) {
    using namespace zv::samples;
    const std::vector<Page> pages = {textPage(620, 300, 9), halftonePage(620, 300, 9),
                                     randomPage(77, 50, 9), blankPage(620, 40)};
    int rows = 0;
    for (const ModelRow& row : modelTable()) {
        if (row.compressKind != kCompressPluv) continue;
        for (const PluvParamBytes* bytes : {&row.pluvGrad, &row.pluvTone}) {
            ++rows;
            BrntRefParams params;
            std::memcpy(&params, bytes->data(), sizeof params);
            for (const Page& page : pages) {
                SCOPED_TRACE(std::string(row.name) + (bytes == &row.pluvGrad ? " gradation" : " tone"));
                const long width = static_cast<long>(page.width);
                const long capacity = width * 256 * 3 / 2;  // as the band pipeline sizes it
                Bytes stream(static_cast<std::size_t>(capacity));
                Bytes back(page.bytes.size());
                long y = 0;
                while (y < static_cast<long>(page.lines)) {
                    const long chunk = std::min<long>(256, static_cast<long>(page.lines) - y);
                    long coded = 0;
                    const long n = lBrntCompEx(page.bytes.data() + y * width, stream.data(), width,
                                               chunk, capacity, 1, &coded, &params, 2, 0);
                    ASSERT_GT(n, 0);
                    ASSERT_GT(coded, 0);
                    const unsigned char* pos = stream.data();
                    long remaining = n;
                    ASSERT_EQ(lBrntDecode(&pos, back.data() + y * width, width, coded, &remaining,
                                          0, &params),
                              coded);
                    y += coded;
                }
                EXPECT_EQ(back, page.bytes);
            }
        }
    }
    EXPECT_GT(rows, 0);
}

}  // namespace
