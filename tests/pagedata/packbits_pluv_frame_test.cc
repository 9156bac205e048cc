// PackBits runs against the byte-wise run rules (the encoder scans words), band-codec frames, and
// the band codec over the model table's parameter rows. The PackBits example cases and the
// worst-case bound are tested with the job tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "codec/pluvqlm_api.h"
#include "pagedata/band_encoders.h"
#include "pagedata/kernels/packbits.h"
#include "pagedata/band_pipeline.h"
#include "pagedata/model_table.h"
#include "pagedata/printer_context.h"
#include "tests/codec/sample_pages.h"
#include "tools/oracles/packbits_reference.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes pack(const Bytes &in) {
    const std::size_t room = packbitsWorstCase(in.size());
    Bytes out(room + 16, 0xEE);
    const std::size_t n = packbitsCompress(out.data(), in.data(), in.size());
    EXPECT_LE(n, room);
    // The encoder may use its whole room as scratch, but nothing after it.
    for (std::size_t t = room; t < out.size(); ++t)
        EXPECT_EQ(out[t], 0xEE) << "byte " << t << " past the room";
    out.resize(n);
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
        const Bytes code = pack(in);
        ASSERT_EQ(code, zvtest::referencePack(in)) << "trial " << trial;
        ASSERT_EQ(zvtest::referenceUnpack(code), in) << "trial " << trial;
    }
}

TEST(PackBits, TheSpanFormCodesLikeThePointerFormAndRefusesTooLittleRoom) {
    Bytes in(300);
    for (std::size_t t = 0; t < in.size(); ++t) in[t] = static_cast<std::uint8_t>(t % 7 ? t : 0);
    const Bytes expected = zvtest::referencePack(in);
    const std::size_t room = packbitsWorstCase(in.size());

    Bytes out(room, 0xEE);
    const std::size_t n =
        packbitsCompress(std::span<std::uint8_t>(out), std::span(std::as_const(in)));
    ASSERT_EQ(n, expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));

    // One byte short of the worst case: nothing is coded and nothing written, whatever the input.
    Bytes tight(room - 1, 0xEE);
    EXPECT_EQ(packbitsCompress(std::span<std::uint8_t>(tight), std::span(std::as_const(in))), 0u);
    EXPECT_EQ(tight, Bytes(room - 1, 0xEE));
    EXPECT_EQ(packbitsCompress(std::span<std::uint8_t>(out), std::span<const std::uint8_t>()), 0u);
}

TEST(PackBits, MatchesTheRunRulesOnLongAndAdversarialInput) {
    // The encoder looks at pairs of equal bytes in windows of some thousand bytes and 64-bit
    // words: runs, pairs and literal stretches are placed across every such edge, in inputs long
    // enough to need several windows, and in text-like lines of zeros and short marks.
    std::mt19937 rng(29);
    std::vector<Bytes> inputs;
    for (std::size_t length :
         {4095u, 4096u, 4097u, 4223u, 4224u, 4225u, 8191u, 8192u, 8193u, 20000u}) {
        for (std::size_t edge :
             {std::size_t{63}, std::size_t{64}, std::size_t{127}, std::size_t{128},
              std::size_t{3967}, std::size_t{3968}, std::size_t{4031}, std::size_t{4032},
              std::size_t{4095}, std::size_t{4096}}) {
            for (std::size_t shift = 0; shift < 3; ++shift) {
                // Noise with no equal neighbours, one run that ends at the edge and one that
                // starts there, and a lone pair just before it.
                Bytes in(length);
                for (std::size_t t = 0; t < length; ++t) in[t] = static_cast<std::uint8_t>(t % 251);
                const std::size_t at = std::min(length - 1, edge + shift);
                for (std::size_t t = at >= 200 ? at - 200 : 0; t < at; ++t) in[t] = 0x55;
                for (std::size_t t = at; t < std::min(length, at + 130); ++t) in[t] = 0xAA;
                if (at >= 300) in[at - 300] = in[at - 299] = 0x33;
                inputs.push_back(in);
            }
        }
    }
    for (int trial = 0; trial < 200; ++trial) {
        // Text-like lines: zeros with short marks, and mixed stretches, up to three windows long.
        Bytes in(1 + rng() % 13000);
        const bool text = trial % 2 == 0;
        for (std::size_t t = 0; t < in.size();) {
            const std::size_t len = 1 + rng() % (text ? 12 : 300);
            const unsigned kind = rng() % 3;
            const std::uint8_t v = static_cast<std::uint8_t>(rng() % (text ? 3 : 256));
            for (std::size_t u = 0; u < len && t < in.size(); ++u, ++t) {
                in[t] = kind == 0   ? 0
                        : kind == 1 ? v
                                    : static_cast<std::uint8_t>(rng() % (text ? 4 : 256));
            }
        }
        inputs.push_back(in);
    }
    inputs.push_back(Bytes(20000, 0));
    inputs.push_back(Bytes{});
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const Bytes code = pack(inputs[i]);
        ASSERT_EQ(code, zvtest::referencePack(inputs[i])) << "input " << i;
        ASSERT_EQ(zvtest::referenceUnpack(code), inputs[i]) << "input " << i;
    }
}

// The eight parameter bytes as the two little-endian words the frame builder takes.
void paramWords(const BrntRefParams &p, std::uint32_t &low, std::uint32_t &high) {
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
        const char *what;
        bool endsPage;
        std::uint32_t modelMethod2;
        Bytes tail;  // after the more-flag, length and codec bytes
    };
    const std::vector<Case> cases = {
        {"a frame inside the page", false, 0x4, {0x80}},
        {"the page's last frame", true, 0x4, {0xBD, 0x3C, 0xBC, 0xBC, 0x80}},
        {"the page's last frame without the parameter-option bit",
         true,
         0,
         {0xBD, 0x3C, 0xBC, 0xDC, 0x80}},
    };
    for (const auto &c : cases) {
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
    for (const ModelRow &row : modelTable()) {
        if (row.compressKind != kCompressPluv) continue;
        for (const PluvParamBytes *bytes : {&row.pluvGrad, &row.pluvTone}) {
            ++rows;
            BrntRefParams params;
            std::memcpy(&params, bytes->data(), sizeof params);
            for (const Page &page : pages) {
                SCOPED_TRACE(std::string(row.name) +
                             (bytes == &row.pluvGrad ? " gradation" : " tone"));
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
                    const unsigned char *pos = stream.data();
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
