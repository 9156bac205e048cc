// The work object: level dispatch, the image check, and the three ways of feeding an image,
// which must agree with each other line for line.
#include "colour/ZvXPKE/ke_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

namespace {

struct WorkDeleter {
    void operator()(tagKEWork *w) const { EXPECT_EQ(KE_Finish(w), 0); }
};
using WorkPtr = std::unique_ptr<tagKEWork, WorkDeleter>;

// param ends with this call, so tests that need a setting afterwards read it from the object's own
// UIParam.
WorkPtr Prepare(int level, uint32_t version = 0) {
    KEParam param{};
    param.chUILevel = static_cast<int8_t>(level);
    param.dwFuncVersion = version;
    return WorkPtr(KE_Prepare(&param, "Any Printer", 0x0100, nullptr));
}

// Order 0 takes three bytes per pixel and other orders one; pad lengthens the line without adding
// pixels. Image(9, 7, 300, 0, 2) has 9 x 3 + 2 = 29 bytes per line.
KEImage Image(int w, int h, int reso, uint8_t order, uint32_t pad = 0) {
    KEImage im{};
    im.wWidth = static_cast<uint16_t>(w), im.wHeight = static_cast<uint16_t>(h);
    im.wXreso = im.wYreso = static_cast<uint16_t>(reso);
    im.chOrder = order;
    im.dwBytePerLine = static_cast<uint32_t>(w * (order == 0 ? 3 : 1)) + pad;
    return im;
}

TEST(KeObject, LevelDispatchOfTheBuiltInSet) {
    EXPECT_EQ(KE_Prepare(nullptr, "x", 0, nullptr), nullptr);
    EXPECT_EQ(Prepare(0), nullptr);
    EXPECT_EQ(Prepare(6), nullptr);
    WorkPtr through = Prepare(1);
    ASSERT_TRUE(through);
    EXPECT_TRUE(through->bKEThrough);
    KEImage im = Image(8, 8, 300, 0);
    std::vector<uint8_t> plane(im.dwBytePerLine * 8);
    EXPECT_EQ(KE_CheckParameter(through.get(), &im), 19);
    EXPECT_EQ(KE_Execute1PlaneS2S(through.get(), &im, plane.data()), 19);
    KEBandLine band{};
    // The five source pointers stay null, so the level has to be refused before a source line is
    // read.
    band.dwLineNum = 1;
    EXPECT_EQ(KE_Execute1BandLine(through.get(), &im, &band, plane.data()), 19);

    WorkPtr blur = Prepare(2);
    ASSERT_TRUE(blur);
    EXPECT_FALSE(blur->bKEThrough);
    EXPECT_EQ(blur->lccFparam->lut_hi, nullptr);
    // Indexed by level - 3: level 4 must begin its curve with 32 and end it, at index 128, with
    // 18.
    const uint16_t firstHi[] = {18, 32, 51}, lastHi[] = {7, 18, 30};
    for (int level = 3; level <= 5; ++level) {
        WorkPtr edge = Prepare(level);
        ASSERT_TRUE(edge);
        EXPECT_EQ(edge->lccFparam->lut_hi[0], firstHi[level - 3]);
        EXPECT_EQ(edge->lccFparam->lut_hi[128], lastHi[level - 3]);
        EXPECT_EQ(edge->lccFparam->dwSuppressionValue, 2048u);
    }
    WorkPtr v1 = Prepare(3, 1);
    EXPECT_EQ(v1->lccFparam->dwSuppressionValue, 4u);
    // The temporary owner lives to the end of the full expression, so the object is finished only
    // after its field has been compared.
    EXPECT_EQ(Prepare(3, 7)->UIParam.dwFuncVersion, 0u) << "versions above 1 count as 0";
}

// The rows sit on both sides of each limit: 4 pixels refused and 5 accepted, 60 dpi refused and 61
// accepted at level 3, 600 dpi refused at level 4 but accepted at levels 2 and 5. Code 18 stands
// for size, 19 for resolution, 17 for a bad order or line length, and 20 for raster operation or
// transparency.
TEST(KeObject, ImageChecks) {
    struct Case {
        int level, w, h, reso;
        uint8_t order;
        uint32_t version, transparency, rop, ropType;
        int pad, want;
    } cases[] = {
        {3, 4, 100, 300, 0, 0, 0, 0, 0, 0, 18},   {3, 100, 4, 300, 0, 0, 0, 0, 0, 0, 18},
        {3, 5, 5, 300, 0, 0, 0, 0, 0, 0, 0},      {3, 50, 50, 60, 0, 0, 0, 0, 0, 0, 19},
        {3, 50, 50, 61, 2, 0, 0, 0, 0, 0, 0},     {4, 50, 50, 600, 0, 0, 0, 0, 0, 0, 19},
        {5, 50, 50, 600, 0, 0, 0, 0, 0, 0, 0},    {2, 50, 50, 60, 0, 0, 0, 0, 0, 0, 19},
        {2, 50, 50, 600, 0, 0, 0, 0, 0, 0, 0},    {3, 50, 50, 300, 1, 0, 0, 0, 0, 0, 17},
        {3, 50, 50, 300, 0, 0, 0, 0, 0, -1, 17},  {3, 50, 50, 300, 0, 1, 1, 0xCC, 1, 0, 20},
        {3, 50, 50, 300, 0, 0, 1, 0, 0, 0, 0},    {3, 50, 50, 300, 0, 1, 0, 0x88, 1, 0, 20},
        {3, 50, 50, 300, 0, 1, 0, 0xCC, 1, 0, 0},
    };
    for (const auto &c : cases) {
        WorkPtr w = Prepare(c.level);
        KEImage im = Image(c.w, c.h, c.reso, c.order);
        // A pad of -1 wraps in the unsigned addition and shortens the line by one byte: 50 RGB
        // pixels need 150 bytes and get 149, which must give 17.
        im.dwBytePerLine += c.pad;
        // Transparency counts only from version 1 on: the same value 1 gives 20 with version 1 and
        // 0 with version 0.
        im.dwVersion = c.version, im.dwTransparency = c.transparency;
        im.dwROPCode = c.rop, im.dwROPType = c.ropType;
        EXPECT_EQ(KE_CheckParameter(w.get(), &im), c.want)
            << "level " << c.level << " " << c.w << "x" << c.h << " at " << c.reso;
    }
    EXPECT_EQ(KE_CheckParameter(nullptr, nullptr), 17);
}

// About one byte in four falls in 220 to 239 and the others in 40 to 59. The size comes from the
// line length, so padding bytes get random values too.
std::vector<uint8_t> RandomPlane(const KEImage &im, std::mt19937 &rng) {
    std::vector<uint8_t> p(std::size_t{im.dwBytePerLine} * im.wHeight);
    // Blocks with noise: edges for the filters to act on, flat parts for them to leave.
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<uint8_t>((rng() % 4 == 0 ? 220 : 40) + rng() % 20);
    return p;
}

TEST(KeObject, PlaneInPlaceAndBandLinesAgree) {
    std::mt19937 rng(34);
    struct Case {
        int level, w, h;
        uint8_t order;
        uint32_t pad;
    } cases[] = {{3, 5, 5, 0, 0},  {4, 9, 7, 0, 2}, {5, 6, 13, 2, 3},
                 {2, 11, 6, 0, 1}, {2, 7, 5, 2, 0}, {3, 33, 9, 2, 0}};
    for (const auto &c : cases) {
        // One object serves the three runs in turn, so state left by one run would show up as a
        // difference in the next.
        WorkPtr w = Prepare(c.level, 1);
        const KEImage im = Image(c.w, c.h, 300, c.order, c.pad);
        const auto src = RandomPlane(im, rng);
        std::vector<uint8_t> s2d(src.size(), 0), inplace = src;
        ASSERT_EQ(KE_Execute1PlaneS2D(w.get(), &im, src.data(), s2d.data()), 0);
        // Here the rows above the current one are already overwritten when the 5-row window needs
        // them. Equality with the reference holds only if the filter still works from their
        // original values.
        ASSERT_EQ(KE_Execute1PlaneS2S(w.get(), &im, inplace.data()), 0);
        // Only pixel bytes are compared below; the padding at the end of a line is left out. With
        // 9 RGB pixels and a pad of 2 that is 27 of 29 bytes.
        const std::size_t stride = im.dwBytePerLine, used = stride - c.pad;
        std::vector<uint8_t> bandOut(src.size(), 0);
        for (int n = 1; n <= c.h; ++n) {
            KEBandLine band{};
            band.dwLineNum = static_cast<uint32_t>(n);
            for (int s = 0; s < 5; ++s) {
                const int row = n - 1 - 2 + s;
                band.lpSrcLine[s] = row >= 0 && row < c.h
                                        ? const_cast<uint8_t *>(src.data() + row * stride)
                                        : nullptr;
            }
            ASSERT_EQ(KE_Execute1BandLine(w.get(), &im, &band, bandOut.data() + (n - 1) * stride),
                      0)
                << "line " << n;
        }
        // Guards against an empty success: three outputs that merely copied the source would agree
        // as well.
        bool changed = false;
        for (int y = 0; y < c.h; ++y)
            for (std::size_t x = 0; x < used; ++x) {
                const std::size_t i = y * stride + x;
                ASSERT_EQ(inplace[i], s2d[i]) << "in place, row " << y << " byte " << x;
                ASSERT_EQ(bandOut[i], s2d[i]) << "band line, row " << y << " byte " << x;
                changed |= s2d[i] != src[i];
            }
        EXPECT_TRUE(changed) << "level " << c.level << " left the image as it was";
    }
}

TEST(KeObject, FlatImagesStayFlat) {
    for (int level : {2, 3, 5})
        for (uint8_t order : {uint8_t{0}, uint8_t{2}}) {
            WorkPtr w = Prepare(level);
            const KEImage im = Image(7, 6, 300, order);
            std::vector<uint8_t> plane(im.dwBytePerLine * 6, 123), out(plane.size());
            // out starts at zero while the plane holds 123, so equality also proves that the whole
            // output was written. Whole vectors can be compared because these images have no
            // padding.
            ASSERT_EQ(KE_Execute1PlaneS2D(w.get(), &im, plane.data(), out.data()), 0);
            EXPECT_EQ(out, plane) << "level " << level;
        }
}

TEST(KeObject, BandLinesOutOfOrderAreRefusedWithoutHarm) {
    WorkPtr w = Prepare(3);
    const KEImage im = Image(6, 6, 300, 0);
    std::mt19937 rng(1);
    const auto src = RandomPlane(im, rng);
    const std::size_t stride = im.dwBytePerLine;
    auto band = [&](int n) {
        KEBandLine b{};
        b.dwLineNum = static_cast<uint32_t>(n);
        for (int s = 0; s < 5; ++s) {
            const int row = n - 3 + s;
            b.lpSrcLine[s] =
                row >= 0 && row < 6 ? const_cast<uint8_t *>(src.data() + row * stride) : nullptr;
        }
        return b;
    };
    std::vector<uint8_t> line(stride, 0xAB);
    EXPECT_EQ(KE_Execute1BandLine(w.get(), &im, nullptr, line.data()), 17);
    KEBandLine b = band(1);
    ASSERT_EQ(KE_Execute1BandLine(w.get(), &im, &b, line.data()), 0);
    std::vector<uint8_t> untouched(stride, 0xAB);
    b = band(3);
    EXPECT_EQ(KE_Execute1BandLine(w.get(), &im, &b, untouched.data()), 17);
    EXPECT_EQ(untouched, std::vector<uint8_t>(stride, 0xAB));
    b = band(7);
    EXPECT_EQ(KE_Execute1BandLine(w.get(), &im, &b, line.data()), 17);
    b = band(2);
    EXPECT_EQ(KE_Execute1BandLine(w.get(), &im, &b, line.data()), 0);
    // A narrow image is refused at line 1, and its later lines with it.
    const KEImage narrow = Image(4, 6, 300, 0);
    b = band(1);
    EXPECT_EQ(KE_Execute1BandLine(w.get(), &narrow, &b, line.data()), 18);
    b = band(2);
    EXPECT_EQ(KE_Execute1BandLine(w.get(), &narrow, &b, line.data()), 17);
}

}  // namespace
