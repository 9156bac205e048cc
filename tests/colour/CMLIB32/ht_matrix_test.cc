// Matrix installation, rotation, per-plane patterns, tiling and the two reports.
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>
#include <vector>

#include "colour/CMLIB32/halftone.h"
#include "tests/colour/CMLIB32/ht_test_support.h"

namespace zv::ht::test {
namespace {

TEST(Rotation, QuarterTurnsMoveWholeCells) {
    struct Row {
        int angle;
        std::vector<uint8_t> expect;
    };
    // [a b; c d] with two thresholds per cell.
    const std::vector<uint8_t> start = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<Row> rows = {
        {0, start},
        {1, {5, 6, 1, 2, 7, 8, 3, 4}},  // [c a; d b]
        {2, {7, 8, 5, 6, 3, 4, 1, 2}},  // [d c; b a]
        {3, {3, 4, 7, 8, 1, 2, 5, 6}},  // [b d; a c]
        {4, start},
    };
    for (const Row &row : rows) {
        auto m = start;
        ht_RotateDither2(m.data(), 2, 2, 1, row.angle);
        EXPECT_EQ(m, row.expect) << row.angle;
        std::vector<uint16_t> wide(start.begin(), start.end());
        ht_RotateDither2HQ(wide.data(), 2, 2, 1, row.angle);
        EXPECT_EQ(std::vector<uint8_t>(wide.begin(), wide.end()), row.expect) << row.angle;
    }
    // Each plane turns on its own.
    std::vector<uint8_t> two = {1, 2, 3, 4, 5, 6, 7, 8};
    ht_RotateDither2(two.data(), 2, 1, 2, 2);
    EXPECT_EQ(two, (std::vector<uint8_t>{4, 3, 2, 1, 8, 7, 6, 5}));
}

TEST(SetDitherInfo, RefusesBadDescriptionsAndKeepsWhatTheRecordHad) {
    std::vector<uint8_t> cells(64, 1);
    struct Row {
        const char *why;
        uint32_t version, colours, width, height, depth;
        bool matrix;
    };
    const std::vector<Row> rows = {
        {"version 0", 0, 1, 4, 4, 1, true},
        {"version 7", 7, 1, 4, 4, 1, true},
        {"bit depth 3", 1, 1, 4, 4, 3, true},
        {"bit depth 8", 3, 1, 4, 4, 8, true},
        {"three colours", 1, 3, 4, 4, 1, true},
        {"side 0", 1, 1, 0, 0, 1, true},
        {"side 1025", 5, 1, 1025, 1025, 1, true},
        {"height below width", 3, 1, 4, 3, 1, true},
        {"no matrix", 1, 1, 4, 4, 1, false},
        {"huge side overflowing 32 bits", 1, 4, 0x10000, 0x10000, 4, true},
    };
    for (const Row &row : rows) {
        MatrixRecord rec(0, 0);
        ASSERT_TRUE(ht_SetDefaultDither(&rec.r));
        void *before = rec.r.lpMatrix;
        // Versions 1 and 3 lie in the front of version 5's layout only for the shared fields,
        // so each is filled in its own form.
        union {
            DITHERINFO v1;
            DITHERV3 v3;
            DITHERV5 v5;
        } u{};
        void *matrix = row.matrix ? cells.data() : nullptr;
        if (row.version == 3)
            u.v3 = DITHERV3{3, row.colours, row.width, row.height, row.depth, 0, 0, matrix};
        else if (row.version == 5)
            u.v5 = DITHERV5{5, row.colours, row.width, row.height, 0, 0, row.depth, 0, 0, matrix};
        else
            u.v1 =
                DITHERINFO{row.version, row.colours, row.width, row.height, row.depth, 0, matrix};
        EXPECT_FALSE(ht_SetDitherInfo(&rec.r, &u)) << row.why;
        EXPECT_EQ(rec.r.lpMatrix, before) << row.why;
        EXPECT_EQ(rec.r.info.nMatrixSize, 16) << row.why;
        EXPECT_EQ(rec.r.ucp.dither, 0) << row.why;
    }
    // Per-plane descriptions are checked plane by plane.
    MatrixRecord rec(HT_MODE_COLOUR, 0);
    DITHERV2 v2{2,           4, 4, 4, 4, 4, 3, 4, 4, 1, 0, cells.data(), cells.data(), cells.data(),
                cells.data()};
    EXPECT_FALSE(ht_SetDitherInfo(&rec.r, &v2));
    EXPECT_EQ(rec.r.lpMatrix, nullptr);
    EXPECT_EQ(rec.r.info.nMatrixSize, 0);
}

TEST(SetDitherInfo, Version1SetsModeDepthAndRotation) {
    // Four colours, two bits, side 2 on a high-quality record: the record becomes a byte colour
    // record screening 2-bit, each plane turned a half turn.
    std::vector<uint8_t> cells(4 * 4 * 3);
    std::iota(cells.begin(), cells.end(), 0);
    DITHERINFO d{1, 4, 2, 2, 2, 2, cells.data()};
    MatrixRecord rec(int16_t(HT_MODE_HQ), HT_DITHER_4BIT);
    ASSERT_TRUE(ht_SetDitherInfo(&rec.r, &d));
    EXPECT_EQ(rec.r.ucp.mode, 1);
    EXPECT_EQ(rec.r.ucp.dither, HT_DITHER_2BIT);
    EXPECT_EQ(rec.r.info.nMatrixSize, 2);
    EXPECT_EQ(rec.r.setFlag, 1);
    const auto *m = static_cast<const uint8_t *>(rec.r.lpMatrix);
    // Plane 1's first cell is the plane's last before the turn.
    EXPECT_EQ(std::vector<uint8_t>(m + 12, m + 15), (std::vector<uint8_t>{21, 22, 23}));

    // With 0x8000 the matrix stays as given.
    MatrixRecord straight(0, int16_t(HT_DITHER_UNROTATED));
    ASSERT_TRUE(ht_SetDitherInfo(&straight.r, &d));
    EXPECT_EQ(std::memcmp(straight.r.lpMatrix, cells.data(), cells.size()), 0);
}

TEST(SetDitherInfo, LaterVersionsKeepWideValuesBitCountAndShift) {
    std::vector<uint16_t> wide(3 * 4 * 15);  // width 3, height 4
    std::iota(wide.begin(), wide.end(), 500);
    DITHERV5 d{5, 1, 3, 4, 7, 12, 4, 0, 10, wide.data()};
    MatrixRecord rec(int16_t(HT_MODE_HQ), 0);
    ASSERT_TRUE(ht_SetDitherInfo(&rec.r, &d));
    EXPECT_EQ(rec.r.ucp.mode, HT_MODE_HQ);
    EXPECT_EQ(rec.r.ucp.dither, HT_DITHER_4BIT);
    EXPECT_EQ(rec.r.info.dwInBitCount, 10u);
    EXPECT_EQ(rec.r.sfDitherInfo.dwShift, 7u);
    EXPECT_EQ(rec.r.sfDitherInfo.dwMatrixBaseWidth, 12u);
    // Copied as 16-bit values: width x height x levels of them.
    EXPECT_EQ(std::memcmp(rec.r.lpMatrix, wide.data(), wide.size() * 2), 0);

    // Version 6: per-plane patterns with their sides, offsets and shift records.
    std::vector<uint8_t> k(4, 1), y(9, 2), m(16, 3), c(1, 4);
    DITHERV6 v6{};
    v6.dwVersion = 6;
    const uint32_t sides[4] = {2, 3, 4, 1};
    for (int p = 0; p < 4; ++p) v6.plane[p] = DITHERV6PLANE{sides[p], sides[p], uint32_t(p), 0, 9};
    v6.dwBitDepth = 1;
    v6.lpDitherMatrixK = k.data();
    v6.lpDitherMatrixY = y.data();
    v6.lpDitherMatrixM = m.data();
    v6.lpDitherMatrixC = c.data();
    MatrixRecord planes(0, HT_DITHER_2BIT);
    ASSERT_TRUE(ht_SetDitherInfo(&planes.r, &v6));
    EXPECT_EQ(planes.r.info.nMatrixSize, -1);
    EXPECT_EQ(planes.r.ucp.mode, HT_MODE_COLOUR);
    EXPECT_EQ(planes.r.ucp.dither, 0);
    const uint32_t offsets[4] = {0, 4, 13, 29};
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(planes.r.info.patinfo[p].dwSizeW, sides[p]);
        EXPECT_EQ(planes.r.info.patinfo[p].dwOffset, offsets[p]);
        EXPECT_EQ(static_cast<const uint8_t *>(planes.r.lpMatrix)[offsets[p]], p + 1);
    }
    EXPECT_EQ(planes.r.sfDitherInfo.dwShiftK, 0u);  // zero is not stored
    EXPECT_EQ(planes.r.sfDitherInfo.dwShiftC, 3u);
    EXPECT_EQ(planes.r.sfDitherInfo.dwMatrixBaseHeightM, 9u);
}

TEST(SetDitherInfo, AOneColourMatrixServesEveryPlaneOfAColourRecord) {
    // Versions 3 and 5 only add the colour bit, so a colour record keeps it with one plane.
    std::vector<uint8_t> cells(4 * 4 * 3);
    std::iota(cells.begin(), cells.end(), 10);
    DITHERV3 d{3, 1, 4, 4, 2, 0, 8, cells.data()};
    MatrixRecord rec(HT_MODE_COLOUR, 0);
    ASSERT_TRUE(ht_SetDitherInfo(&rec.r, &d));
    EXPECT_EQ(rec.r.ucp.mode, HT_MODE_COLOUR);
    EXPECT_EQ(rec.r.info.nMatrixSize, -1);
    rec.Geometry(0, 0, 16, 0);
    std::vector<uint8_t> src(16 * 4);
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 5);
    std::vector<uint8_t> plane0(4), plane3(4);
    // The same source values screened as plane 0 and as plane 3 meet the same thresholds.
    ht1R_2bitEx(&rec.r, src.data(), plane0.data(), 0, 1);
    ht1R_2bitEx(&rec.r, src.data(), plane3.data(), 3, 1);
    EXPECT_EQ(plane3, plane0);
    EXPECT_NE(plane0, std::vector<uint8_t>(4, 0));
}

TEST(MatrixCopies, CopyModuleMatricesWhereverTheyLie) {
    // A module's 16-bit matrix inside a data image starts on any byte.
    std::vector<uint8_t> image(1 + 2 * 5);
    const uint16_t values[5] = {0, 1, 0x1234, 1016, 0xFFFF};
    std::memcpy(image.data() + 1, values, sizeof values);
    uint16_t *wide = ht_GetDitherHQ(image.data() + 1, 5);
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::vector<uint16_t>(wide, wide + 5), std::vector<uint16_t>(values, values + 5));
    zrwclGlobalFree(wide);

    uint8_t *bytes = ht_GetDither(image.data() + 1, 3);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 3),
              std::vector<uint8_t>(image.begin() + 1, image.begin() + 4));
    zrwclGlobalFree(bytes);

    EXPECT_EQ(ht_GetDither(nullptr, 3), nullptr);
    EXPECT_EQ(ht_GetDither(image.data(), 0), nullptr);
    EXPECT_EQ(ht_GetDitherHQ(nullptr, 3), nullptr);

    uint16_t copy[5] = {};
    ht_fmemcpyHQ(copy, values, 5);
    EXPECT_EQ(std::memcmp(copy, values, sizeof copy), 0);

    // An unaligned high-quality description installs through the same reader.
    DITHERV3 d{3, 1, 1, 1, 2, 0, 10, image.data() + 1};
    MatrixRecord rec(int16_t(HT_MODE_HQ), 0);
    ASSERT_TRUE(ht_SetDitherInfo(&rec.r, &d));
    EXPECT_EQ(std::memcmp(rec.r.lpMatrix, values, 3 * sizeof(uint16_t)), 0);
}

TEST(Reports, GetMatrix2SizesAndContent) {
    MatrixRecord colour(HT_MODE_COLOUR, 0);
    EXPECT_EQ(HT_GetMatrix2(&colour.r, nullptr, 0, 0), 16 + 4 * (28 + 256));
    EXPECT_EQ(colour.r.setFlag, 1);  // prepared on the way

    std::vector<uint8_t> buf(16 + 4 * (28 + 256));
    ASSERT_EQ(HT_GetMatrix2(&colour.r, buf.data(), 2, 0), 0);
    std::vector<uint32_t> head(4);
    std::memcpy(head.data(), buf.data(), 16);
    EXPECT_EQ(head, (std::vector<uint32_t>{1, 16, 4, 1}));
    for (int p = 0; p < 4; ++p) {
        const uint8_t *rec = buf.data() + 16 + p * (28 + 256);
        uint32_t f[7];
        std::memcpy(f, rec, 28);
        EXPECT_EQ(std::vector<uint32_t>(f, f + 7),
                  (std::vector<uint32_t>{284, 1, 1, 8, 1, 16, 16}));
        // Rotated a half turn: the report's first cell is the plane's last.
        EXPECT_EQ(rec[28], Dither_Color_1bit[p * 256 + 255]);
        EXPECT_EQ(rec[28 + 255], Dither_Color_1bit[p * 256]);
    }

    // 4-bit, 10-bit input: two bytes a value, the matrix padded to 4 bytes.
    MatrixRecord hq(HT_MODE_HQ, HT_DITHER_4BIT);
    int32_t size = HT_GetMatrix2(&hq.r, nullptr, 0, 0);
    EXPECT_EQ(size, 16 + 28 + 8 * 8 * 30);
    buf.assign(size_t(size), 0xEE);
    ASSERT_EQ(HT_GetMatrix2(&hq.r, buf.data(), 0, 0), 0);
    uint16_t first;
    std::memcpy(&first, buf.data() + 44, 2);
    EXPECT_EQ(first, Dither_Mono_4bitHQ[0]);

    // No screening: a 16 x 16 zero matrix.
    MatrixRecord none(0, HT_DITHER_NONE | HT_DITHER_2BIT);
    EXPECT_EQ(HT_GetMatrix2(&none.r, nullptr, 0, 0), 16 + 28 + 256 * 3);

    HTparmED ed{};
    ed.ucp.dither = HT_DITHER_ED;
    HTparmTBIC tbic{};
    tbic.ucp.dither = HT_DITHER_TBIC;
    EXPECT_EQ(HT_GetMatrix2(&ed, nullptr, 0, 0), -1);
    EXPECT_EQ(HT_GetMatrix2(&tbic, nullptr, 0, 0), -1);
    EXPECT_EQ(HT_GetMatrix2(nullptr, nullptr, 0, 0), -1);
    EXPECT_EQ(HT_GetMatrix(&ed, nullptr, 1), -1);
    EXPECT_EQ(HT_GetMatrix(nullptr, nullptr, 1), -1);
}

TEST(Reports, OlderReportTilesPerPlanePatterns) {
    std::vector<uint8_t> a(16), b(36);
    std::iota(a.begin(), a.end(), 0);
    std::iota(b.begin(), b.end(), 100);
    DITHERV2 d{2, 4, 4, 6, 6, 4, 4, 6, 6, 1, 0, a.data(), b.data(), a.data(), b.data()};
    MatrixRecord rec(0, 0);
    ASSERT_TRUE(ht_SetDitherInfo(&rec.r, &d));
    int bytes = HT_GetMatrix(&rec.r, nullptr, 1);
    EXPECT_EQ(bytes, 6 + 4 * 12 * 12);
    std::vector<uint8_t> buf(static_cast<size_t>(bytes));
    ASSERT_EQ(HT_GetMatrix(&rec.r, buf.data(), 1), bytes);
    uint16_t head[3];
    std::memcpy(head, buf.data(), 6);
    EXPECT_EQ(head[0], 4);
    EXPECT_EQ(head[1], 12);
    EXPECT_EQ(head[2], 12);
    // Plane Y (side 6) at row 7, column 9 repeats its row 1, column 3.
    EXPECT_EQ(buf[6 + 144 + 7 * 12 + 9], b[1 * 6 + 3]);
    // Plane K (side 4) at row 5, column 10 repeats row 1, column 2.
    EXPECT_EQ(buf[6 + 5 * 12 + 10], a[1 * 4 + 2]);
}

TEST(Reports, OlderReportFormsByColourCount) {
    MatrixRecord mono(0, 0);
    EXPECT_EQ(HT_GetMatrix(&mono.r, nullptr, 0), 6 + 256);
    std::vector<uint8_t> buf(6 + 256);
    HT_GetMatrix(&mono.r, buf.data(), 0);
    EXPECT_EQ(buf[6], 254 - Dither_Mono_1bit[0]);
    EXPECT_EQ(buf[6 + 17], 254 - Dither_Mono_1bit[17]);

    // Three colours repeat the first plane for every colour.
    MatrixRecord colour(HT_MODE_COLOUR, 0);
    ASSERT_EQ(HT_GetMatrix(&colour.r, nullptr, 0), 6 + 3 * 256);
    buf.assign(6 + 3 * 256, 0);
    HT_GetMatrix(&colour.r, buf.data(), 0);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; i += 37)
            EXPECT_EQ(buf[6 + c * 256 + i], 254 - Dither_Color_1bit[i]) << c << " " << i;

    // A monochrome record asked for four colours reports its one plane four times.
    buf.assign(6 + 4 * 256, 0);
    ASSERT_EQ(HT_GetMatrix(&mono.r, buf.data(), 1), 6 + 4 * 256);
    EXPECT_EQ(buf[6 + 3 * 256 + 5], Dither_Mono_1bit[5]);

    MatrixRecord none(HT_MODE_COLOUR, HT_DITHER_NONE | HT_DITHER_4BIT);
    EXPECT_EQ(HT_GetMatrix(&none.r, nullptr, 1), 15 * 4 * 256 + 6);
    buf.assign(15 * 3 * 256 + 6, 0);
    HT_GetMatrix(&none.r, buf.data(), 0);
    EXPECT_EQ(buf[6], 254);
    EXPECT_EQ(buf.back(), 254);
}

TEST(Tiling, CommonSideAndRecordSide) {
    std::vector<uint8_t> a(4, 1), b(9, 2);
    MatrixRecord rec(HT_MODE_COLOUR, 0);
    uint8_t *t =
        ht_expandWithRotate2(&rec.r, 0, 1, a.data(), 2, b.data(), 3, a.data(), 2, b.data(), 3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(rec.r.info.nMatrixSize, 6);
    EXPECT_EQ(t[35], 1);
    EXPECT_EQ(t[36], 2);
    zrwclGlobalFree(t);
    EXPECT_EQ(ht_GCD(12, 18), 6u);
    EXPECT_EQ(ht_GCD(7, 0), 7u);
    // Sides whose common multiple is far beyond any matrix are refused.
    std::vector<uint8_t> big(1021 * 1021);
    EXPECT_EQ(ht_expandWithRotate2(nullptr, 0, 1, big.data(), 1021, big.data(), 1019, big.data(),
                                   1013, big.data(), 1009),
              nullptr);
}

}  // namespace
}  // namespace zv::ht::test
