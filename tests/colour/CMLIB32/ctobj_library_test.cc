// The primitives of types 9 and 10 and the high-quality primitives as the colour engine library
// exports them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "base/library.h"
#include "colour/CMLIB32/ctlut.h"

namespace {

using zv::base::Library;

// Each primitive is fetched from the library by name and called beside the copy linked into the
// test, with equal arguments. The check is for agreement between the two, so it does not tell
// whether their common result is right.
TEST(ColourEngineWideLookUp, ExportedPrimitivesMatchTheLinkedOnes) {
    Library engine = Library::Open(ZV_COLOUR_ENGINE);
    ASSERT_TRUE(engine) << Library::LastError();
    // The pointer types come from the header's declarations, so a bound function is called with
    // the linked one's signature. LUT9HQ shares the type of LUT9, and LUT7HQ that of LUT6HQ.
    decltype(&ct_LUT9) lut9 = nullptr, lut9hq = nullptr;
    decltype(&ct_LUT10) lut10 = nullptr;
    decltype(&ct_LUT10HQ) lut10hq = nullptr;
    decltype(&ct_LUT6HQ) lut6hq = nullptr, lut7hq = nullptr;
    decltype(&ct_LUT8HQ) lut8hq = nullptr;
    // ASSERT ends the test at a name that cannot be bound, before a null pointer could be called.
    ASSERT_TRUE(engine.Bind("ct_LUT9", lut9));
    ASSERT_TRUE(engine.Bind("ct_LUT9HQ", lut9hq));
    ASSERT_TRUE(engine.Bind("ct_LUT10", lut10));
    ASSERT_TRUE(engine.Bind("ct_LUT10HQ", lut10hq));
    ASSERT_TRUE(engine.Bind("ct_LUT6HQ", lut6hq));
    ASSERT_TRUE(engine.Bind("ct_LUT7HQ", lut7hq));
    ASSERT_TRUE(engine.Bind("ct_LUT8HQ", lut8hq));

    std::mt19937 rng(7);
    std::vector<uint8_t> nodes(32 * 32 * 32 * 4);
    for (uint8_t &v : nodes) v = uint8_t(rng());
    std::vector<uint16_t> rows[4][4];  // CBC, Dhalf, Corvit, Default; C, M, Y, K
    for (auto &kind : rows)
        for (auto &row : kind) {
            row.resize(CT_TABLE_ENTRIES);
            // Values stop at 4080 so that what one row gives is still a valid index into the next
            // row of a chain.
            for (uint16_t &v : row) v = uint16_t(rng() % 4081);
        }
    std::vector<uint32_t> curves[8];
    uint32_t *pre[4], *post[4];
    for (int x = 0; x < 8; ++x) {
        curves[x].resize(CT_TABLE_ENTRIES);
        for (uint32_t &v : curves[x]) v = rng() % 4081;
        (x < 4 ? pre[x] : post[x - 4]) = curves[x].data();
    }
    std::vector<uint16_t> add(1009);
    for (uint16_t &v : add) v = uint16_t(rng() % 500);
    const TONERCLIPINFO clip{4080, 4000, 3000, 4080};
    for (int i = 0; i < 200; ++i) {
        const uint8_t r = uint8_t(rng()), g = uint8_t(rng()), b = uint8_t(rng());
        // With input depth 12 a component is shifted left by 4, so 255 reads entry 4080, which a
        // row of CT_TABLE_ENTRIES still holds.
        uint16_t *t[4] = {rows[0][0].data(), rows[0][1].data(), rows[0][2].data(),
                          rows[0][3].data()};
        std::array<uint32_t, 4> a{}, e{};
        lut9(r, g, b, &a[0], &a[1], &a[2], &a[3], t[0], t[1], t[2], t[3], 12, 10);
        ct_LUT9(r, g, b, &e[0], &e[1], &e[2], &e[3], t[0], t[1], t[2], t[3], 12, 10);
        EXPECT_EQ(a, e);
        lut9hq(r, g, b, &a[0], &a[1], &a[2], &a[3], t[0], t[1], t[2], t[3], 12, 18);
        ct_LUT9HQ(r, g, b, &e[0], &e[1], &e[2], &e[3], t[0], t[1], t[2], t[3], 12, 18);
        EXPECT_EQ(a, e);
#define ZV_ROWS(w) rows[w][0].data(), rows[w][1].data(), rows[w][2].data(), rows[w][3].data()
        // LUT10 returns its four bytes packed in one value, so the results are compared directly.
        // Four values of up to 4080 can total 16320, well over the limit of 6000.
        EXPECT_EQ(lut10(r, g, b, nodes.data(), ZV_ROWS(0), ZV_ROWS(1), ZV_ROWS(2), ZV_ROWS(3), 6000,
                        pre, post),
                  ct_LUT10(r, g, b, nodes.data(), ZV_ROWS(0), ZV_ROWS(1), ZV_ROWS(2), ZV_ROWS(3),
                           6000, pre, post));
        lut10hq(r, g, b, &a[0], &a[1], &a[2], &a[3], nodes.data(), ZV_ROWS(0), ZV_ROWS(1),
                ZV_ROWS(2), ZV_ROWS(3), 6000, pre, post);
        ct_LUT10HQ(r, g, b, &e[0], &e[1], &e[2], &e[3], nodes.data(), ZV_ROWS(0), ZV_ROWS(1),
                   ZV_ROWS(2), ZV_ROWS(3), 6000, pre, post);
        EXPECT_EQ(a, e);
        // Types 6 and 7 take the same arguments, so one body serves both. The one add table is
        // passed for all three that they expect.
        for (auto [exported, linked] : {std::pair{lut6hq, &ct_LUT6HQ}, {lut7hq, &ct_LUT7HQ}}) {
            exported(nodes.data(), r, g, b, &a[0], &a[1], &a[2], &a[3], ZV_ROWS(1), 2, add.data(),
                     add.data(), add.data(), ZV_ROWS(3), clip);
            linked(nodes.data(), r, g, b, &e[0], &e[1], &e[2], &e[3], ZV_ROWS(1), 2, add.data(),
                   add.data(), add.data(), ZV_ROWS(3), clip);
            EXPECT_EQ(a, e);
        }
        lut8hq(nodes.data(), r, g, b, &a[0], &a[1], &a[2], &a[3], ZV_ROWS(2));
        ct_LUT8HQ(nodes.data(), r, g, b, &e[0], &e[1], &e[2], &e[3], ZV_ROWS(2));
        EXPECT_EQ(a, e);
#undef ZV_ROWS
    }
}

}  // namespace
