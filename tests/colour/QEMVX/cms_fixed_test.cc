// The fixed conversions against the values they are known by, their rules over every input, the
// 16-node look-up against a plain reference, and the file and name utilities.
#include <gtest/gtest.h>

#include <array>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "colour/QEMVX/cms_fixed.h"
#include "colour/QEMVX/cms_records.h"
#include "colour/portability/wcl.h"
#include "tests/support/test_util.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

// The conversion rewrites its three arguments in place, so it works on the by-value copy and the
// caller's colour stays as it was.
Rgb ToKwtRgb(Rgb c) {
    KWTconv_sRGBtoKWTRGB(&c[0], &c[1], &c[2]);
    return c;
}

// Mid grey shows the difference between the two KWT greys: 128 taken as sRGB becomes 103, while
// 128 already in KWT RGB stays 128. The three GrayConv functions share one expected value, which
// also fixes that sRGB2dGray without a table returns the plain grey.
TEST(CmsFixed, KnownValuesOfTheGreyAndKwtConversions) {
    struct Case {
        Rgb in;
        uint8_t kwtGreyOfSrgb, kwtGreyOfKwt, srgbGrey;
        Rgb kwtRgb;
    } cases[] = {
        {{255, 0, 0}, 102, 127, 53, {201, 17, 23}},
        {{0, 255, 0}, 196, 181, 184, {123, 249, 53}},
        {{0, 0, 255}, 78, 73, 18, {33, 28, 241}},
        {{128, 128, 128}, 103, 128, 128, {103, 103, 103}},
        {{0, 0, 0}, 0, 0, 0, {0, 0, 0}},
        {{255, 255, 255}, 255, 255, 255, {255, 255, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.in[0]) << "," << int(c.in[1]) << "," << int(c.in[2]));
        EXPECT_EQ(KWTconv_sRGBtoKWTGray(c.in[0], c.in[1], c.in[2]), c.kwtGreyOfSrgb);
        EXPECT_EQ(KWTconv_KWTRGBtoKWTGray(c.in[0], c.in[1], c.in[2]), c.kwtGreyOfKwt);
        EXPECT_EQ(GrayConv_sRGB2sGray(c.in[0], c.in[1], c.in[2]), c.srgbGrey);
        EXPECT_EQ(GrayConv_dRGB2dGray(c.in[0], c.in[1], c.in[2]), c.srgbGrey);
        EXPECT_EQ(GrayConv_sRGB2dGray(nullptr, c.in[0], c.in[1], c.in[2]), c.srgbGrey);
        EXPECT_EQ(ToKwtRgb(c.in), c.kwtRgb);
    }
}

TEST(CmsFixed, NeutralsKeepTheirValueAndTheGreyTableIsApplied) {
    std::array<uint8_t, 256> inverse;
    // With an inverting table a skipped table step shows at once, since the result would be v
    // instead of 255 - v.
    for (int v = 0; v < 256; ++v) inverse[v] = uint8_t(255 - v);
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(GrayConv_sRGB2sGray(v, v, v), v);
        EXPECT_EQ(GrayConv_sRGB2dGray(inverse.data(), v, v, v), 255 - v);
        // The 0.6 power table has no entry for 1, so the smallest KWT grey steps from 0 to 2.
        if (v != 1) {
            EXPECT_EQ(KWTconv_KWTRGBtoKWTGray(v, v, v), v) << v;
        }
    }
    EXPECT_EQ(KWTconv_KWTRGBtoKWTGray(1, 1, 1), 0);
}

TEST(CmsFixed, GammaCurvesFollowTheirExponents) {
    // Curve 0 is the identity, which the gamma path relies on to leave colours unchanged.
    for (int v = 0; v < 256; ++v) EXPECT_EQ(Gamm[0][v], v);
    // 255 * (128 / 255) ^ 2.2 is about 56, and the same with exponent 1.4 is about 97, the value
    // of curve 1 below.
    EXPECT_EQ(Gamm[3][128], 56);
    EXPECT_EQ(Gamm[1][128], 97);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(Gamm[c][0], 0);
        EXPECT_EQ(Gamm[c][255], 255);
    }
}

// Builds a 4096-node table with r running fastest: node (1, 2, 3) lands at 1 + 32 + 768 = 801. The
// 0xEE in each top byte must never reach a result. Nodes are requested in index order, so a seeded
// random generator yields the same table every time.
std::vector<uint32_t> Grid(auto node) {
    std::vector<uint32_t> lut(kLutNodes);
    for (uint32_t b = 0; b < 16; ++b)
        for (uint32_t g = 0; g < 16; ++g)
            for (uint32_t r = 0; r < 16; ++r) {
                const Rgb v = node(r, g, b);
                lut[r + 16 * g + 256 * b] = v[0] | v[1] << 8 | v[2] << 16 | 0xEE000000u;
            }
    return lut;
}

// A plain reference: the tetrahedron by sorting the three weights, corners stepped in that order.
Rgb ReferenceLookUp(const std::vector<uint32_t> &lut, Rgb in) {
    // Nodes are 17 apart, so 128 splits into node 7 and weight 9.
    int node[3], next[3], weight[3], order[3] = {0, 1, 2};
    for (int c = 0; c < 3; ++c) {
        node[c] = in[c] / 17;
        // The neighbour stops at 15. That is harmless because node 15 is reached by 255 alone,
        // whose weight is 0.
        next[c] = std::min(node[c] + 1, 15);
        weight[c] = in[c] % 17;
    }
    // Sorting by falling weight selects the tetrahedron: the walk from the lower corner steps
    // along the heaviest channel first.
    std::stable_sort(order, order + 3, [&](int a, int b) { return weight[a] > weight[b]; });
    int corner[3] = {node[0], node[1], node[2]};
    int sums[3] = {};
    auto add = [&](int w) {
        const uint32_t entry = lut[corner[0] + 16 * corner[1] + 256 * corner[2]];
        for (int c = 0; c < 3; ++c) sums[c] += w * int(entry >> (8 * c) & 0xFF);
    };
    // The four corner weights add up to 17. Channel weights 9, 5 and 0 give 8, 4, 5 and 0, so
    // dividing the sums by 17 yields a weighted mean.
    add(17 - weight[order[0]]);
    corner[order[0]] = next[order[0]];
    add(weight[order[0]] - weight[order[1]]);
    corner[order[1]] = next[order[1]];
    add(weight[order[1]] - weight[order[2]]);
    corner[order[2]] = next[order[2]];
    add(weight[order[2]]);
    // The largest sum is 17 * 255, so the quotient fits a byte. The division truncates, and
    // cms_Lut_Type1 has to truncate alike to agree.
    return {uint8_t(sums[0] / 17), uint8_t(sums[1] / 17), uint8_t(sums[2] / 17)};
}

TEST(CmsFixed, LookUpOfTheIdentityGridKeepsEveryInput) {
    const std::vector<uint32_t> lut = Grid([](uint32_t r, uint32_t g, uint32_t b) {
        return Rgb{uint8_t(17 * r), uint8_t(17 * g), uint8_t(17 * b)};
    });
    for (int v = 0; v < 256; ++v) {
        // The three channels move differently, and v * 7 wraps at 256, so many weight orders
        // occur. The identity grid gives exact results: 128 is (8 * 119 + 9 * 136) / 17 = 128.
        Rgb c{uint8_t(v), uint8_t(255 - v), uint8_t(v * 7)};
        const Rgb in = c;
        ASSERT_EQ(cms_Lut_Type1(lut.data(), &c[0], &c[1], &c[2]), 1);
        EXPECT_EQ(c, in) << v;
    }
    // 255 sits on node 15 with weight 0: the node's bytes come back exactly.
    std::vector<uint32_t> odd = Grid([](uint32_t r, uint32_t g, uint32_t b) {
        // Blue jumps from 14 at node 14 to 250 at node 15, so any share of the neighbouring node
        // would show in the result.
        return Rgb{uint8_t(r * 3 + 1), uint8_t(g * 5 + 2), uint8_t(b == 15 ? 250 : b)};
    });
    Rgb top{255, 255, 255};
    cms_Lut_Type1(odd.data(), &top[0], &top[1], &top[2]);
    EXPECT_EQ(top, (Rgb{46, 77, 250}));
}

TEST(CmsFixed, LookUpAgreesWithAPlainReferenceOnRandomTablesAndColours) {
    std::mt19937 random(7);
    const std::vector<uint32_t> lut = Grid([&](uint32_t, uint32_t, uint32_t) {
        return Rgb{uint8_t(random()), uint8_t(random()), uint8_t(random())};
    });
    // ASSERT ends the run at the first difference, which keeps a broken look-up from printing
    // thousands of failures.
    for (int i = 0; i < 100000; ++i) {
        const Rgb in{uint8_t(random()), uint8_t(random()), uint8_t(random())};
        Rgb got = in;
        cms_Lut_Type1(lut.data(), &got[0], &got[1], &got[2]);
        ASSERT_EQ(got, ReferenceLookUp(lut, in))
            << int(in[0]) << "," << int(in[1]) << "," << int(in[2]);
    }
}

// Ties between weights leave the order of the stepped channels open; every order must give the
// reference's result. Weights here: 5 (22), 9 (26), 16 (16, 33, 67, 84, 101), 0 (0, 34, 255).
TEST(CmsFixed, LookUpWithTiedWeightsAgreesWithThePlainReference) {
    std::mt19937 random(11);
    const std::vector<uint32_t> lut = Grid([&](uint32_t, uint32_t, uint32_t) {
        return Rgb{uint8_t(random()), uint8_t(random()), uint8_t(random())};
    });
    const Rgb cases[] = {
        {22, 22, 22},   {22, 22, 26},  {22, 26, 22},   {26, 22, 22},  {26, 26, 22},
        {26, 22, 26},   {22, 26, 26},  {33, 33, 33},   {33, 34, 33},  {34, 34, 33},
        {255, 255, 22}, {22, 255, 22}, {255, 22, 255}, {34, 34, 34},  {255, 255, 255},
        {0, 0, 0},      {16, 33, 16},  {33, 16, 33},   {67, 84, 101}, {101, 84, 67},
    };
    // With a tie, the corner between the two equal steps gets weight 0. For 22,22,26 the channel
    // weights are 5, 5 and 9 and the corner weights 8, 4, 0 and 5, so it does not matter which
    // equal channel is stepped first.
    for (const Rgb &in : cases) {
        Rgb got = in;
        cms_Lut_Type1(lut.data(), &got[0], &got[1], &got[2]);
        EXPECT_EQ(got, ReferenceLookUp(lut, in))
            << int(in[0]) << "," << int(in[1]) << "," << int(in[2]);
    }
}

TEST(CmsFixed, LookUpRefusesNullPointersAndChangesNothing) {
    std::vector<uint32_t> lut(kLutNodes, 0);
    uint8_t r = 9, g = 8, b = 7;
    EXPECT_EQ(cms_Lut_Type1(nullptr, &r, &g, &b), 0);
    EXPECT_EQ(cms_Lut_Type1(lut.data(), nullptr, &g, &b), 0);
    EXPECT_EQ(cms_Lut_Type1(lut.data(), &r, &g, nullptr), 0);
    // 9 + 8 + 7 is 24, so the refused calls left the colour alone.
    EXPECT_EQ(r + g + b, 24);
}

// Widens character by character, which is enough for the ASCII paths used here.
std::wstring Wide(const std::string &text) {
    return std::wstring(text.begin(), text.end());
}

TEST(CmsFixed, MapFileMapsWholeFilesAndLeavesOutputsOnFailure) {
    zv::test::TempDir dir;
    zv::test::writeFile(dir.file("profile"), "ABCDEFGH");
    zv::test::writeFile(dir.file("empty"), "");
    void *view = nullptr;
    uint8_t *data = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(MAPFILE(Wide(dir.file("profile")).c_str(), &view, &data, &size), 1);
    EXPECT_EQ(size, 8u);
    // The whole file is mapped from its start, so the data pointer equals the view. The view is
    // what has to be passed to the unmap call.
    EXPECT_EQ(view, data);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(data), 8), "ABCDEFGH");
    EXPECT_EQ(zrwclUnmapViewOfFile(view), 1);
    for (const char *name : {"missing", "empty"}) {
        // The address of size serves as a recognisable non-null marker, so a failing call that
        // cleared or replaced the outputs would be noticed. An empty file counts as a failure just
        // like an absent one, and the size output may be null.
        void *keptView = &size;
        uint8_t *keptData = reinterpret_cast<uint8_t *>(&size);
        EXPECT_EQ(MAPFILE(Wide(dir.file(name)).c_str(), &keptView, &keptData, nullptr), 0) << name;
        EXPECT_EQ(keptView, &size) << name;
        EXPECT_EQ(keptData, reinterpret_cast<uint8_t *>(&size)) << name;
    }
}

TEST(CmsFixed, NameConversionsRoundTripAndRefuseWhatDoesNotFit) {
    // Room for four bytes for each of the name's 17 characters, plus four more that cover the
    // terminator.
    char narrow[4 * 17 + 4];
    EXPECT_STREQ(toExANSI(narrow, L"libTintrelCqlm.so"), "libTintrelCqlm.so");
    wchar_t wide[32];
    EXPECT_STREQ(toExUNICODE(wide, "ZVL110A.icc"), L"ZVL110A.icc");
    EXPECT_STREQ(toExUNICODE(wide, ""), L"");

    // Seven characters and the terminator fill the buffer exactly. One more is refused, and the
    // buffer is left empty instead of holding a cut-off name.
    char small[8];
    EXPECT_TRUE(zv::cms::NarrowInto(small, L"1234567"));
    EXPECT_STREQ(small, "1234567");
    EXPECT_FALSE(zv::cms::NarrowInto(small, L"12345678"));
    EXPECT_STREQ(small, "");
    // The same limit counted in wide characters: three plus the terminator fit, four do not.
    wchar_t smallWide[4];
    EXPECT_TRUE(zv::cms::WidenInto(smallWide, "abc"));
    EXPECT_FALSE(zv::cms::WidenInto(smallWide, "abcd"));
    EXPECT_STREQ(smallWide, L"");
}

}  // namespace
