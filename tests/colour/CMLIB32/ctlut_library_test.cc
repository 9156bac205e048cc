// The look-up primitives as the colour engine library exports them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "base/library.h"
#include "colour/CMLIB32/ctlut.h"

namespace {

using zv::base::Library;

// Binds the look-up primitives of the colour engine library by name and runs each beside its
// linked counterpart on the same random tables and colours. The function arrays on the two sides
// are filled in the same order, so equal indexes mean equal names. The tables are filled once and
// passed to all primitives, and only the colour changes from round to round. Agreement with the
// linked code is what is tested here, not the interpolation itself.
TEST(ColourEngineLookUp, ExportedPrimitivesMatchTheLinkedOnes) {
    Library engine = Library::Open(ZV_COLOUR_ENGINE);
    ASSERT_TRUE(engine) << Library::LastError();
    decltype(&ct_LUT) lut1 = nullptr;
    decltype(&ct_LUT2) lut2 = nullptr;
    // The calibrated and CAD primitives share the signature of ct_LUT3, which lets one array type
    // hold them all.
    decltype(&ct_LUT3) calibrated[3] = {};
    ASSERT_TRUE(engine.Bind("ct_LUT", lut1));
    ASSERT_TRUE(engine.Bind("ct_LUT2", lut2));
    ASSERT_TRUE(engine.Bind("ct_LUT3", calibrated[0]));
    ASSERT_TRUE(engine.Bind("ct_LUT4", calibrated[1]));
    ASSERT_TRUE(engine.Bind("ct_LUT5", calibrated[2]));
    decltype(&ct_LUT3) cad[6] = {};
    const char *cadNames[6] = {"ct_LUT3_CAD",       "ct_LUT4_CAD",       "ct_LUT5_CAD",
                               "ct_LUT3_CAD_Type2", "ct_LUT4_CAD_Type2", "ct_LUT5_CAD_Type2"};
    for (int t = 0; t < 6; ++t) ASSERT_TRUE(engine.Bind(cadNames[t], cad[t])) << cadNames[t];
    decltype(&ct_LUT3) linked[3] = {ct_LUT3, ct_LUT4, ct_LUT5};
    decltype(&ct_LUT3) linkedCad[6] = {ct_LUT3_CAD,       ct_LUT4_CAD,       ct_LUT5_CAD,
                                       ct_LUT3_CAD_Type2, ct_LUT4_CAD_Type2, ct_LUT5_CAD_Type2};

    decltype(&ct_LUT6) dmax[2] = {};
    decltype(&ct_LUT8) lut8 = nullptr;
    ASSERT_TRUE(engine.Bind("ct_LUT6", dmax[0]));
    ASSERT_TRUE(engine.Bind("ct_LUT7", dmax[1]));
    ASSERT_TRUE(engine.Bind("ct_LUT8", lut8));
    decltype(&ct_LUT6) linkedDmax[2] = {ct_LUT6, ct_LUT7};

    // A fixed seed repeats the same tables and colours on every run, so a failure can be
    // reproduced.
    std::mt19937 rng(5);
    std::vector<uint16_t> nodes(32 * 32 * 32 * 4);  // large enough for every type
    // The modulus limits the nodes to 0xFF00, the full scale of the 16-bit tables. The 8-bit types
    // read the same memory as bytes.
    for (uint16_t &v : nodes) v = uint16_t(rng() % 0xFF01);
    std::vector<uint8_t> rows[4];
    for (auto &row : rows) {
        row.resize(CT_TABLE_ENTRIES);
        for (uint8_t &v : row) v = uint8_t(rng());
    }
    // The additional tables have 1009 entries, one for each intermediate from 3072 to 4080.
    std::vector<uint16_t> wide[4], add(1009);
    for (auto &row : wide) {
        row.resize(CT_TABLE_ENTRIES);
        // Calibrated values stay within 0 to 4080 here, but an addition of up to 999 can still
        // carry them past the last gamma entry.
        for (uint16_t &v : row) v = uint16_t(rng() % 4081);
    }
    for (uint16_t &v : add) v = uint16_t(rng() % 1000);
    // The fields stand in the order Y, M, C, K, so magenta is held at 3500 and cyan at 4000.
    const TONERCLIPINFO clip{4080, 3500, 4000, 3900};
    for (int i = 0; i < 200; ++i) {
        RGB8COLOR rgb{uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        // Random colours are hardly ever pure, so every third one is drawn from black, red, green
        // and yellow to reach the fixed codes of the CAD primitives.
        if (i % 3 == 0) rgb = {uint8_t(rng() & 1 ? 255 : 0), uint8_t(rng() & 1 ? 255 : 0), 0};
        CMYK8COLOR viaLibrary{}, direct{};
        lut1(nodes.data(), &rgb, &viaLibrary);
        ct_LUT(nodes.data(), &rgb, &direct);
        EXPECT_EQ(std::vector<uint8_t>({viaLibrary.c, viaLibrary.m, viaLibrary.y, viaLibrary.k}),
                  std::vector<uint8_t>({direct.c, direct.m, direct.y, direct.k}));
        EXPECT_EQ(lut2(nodes.data(), rgb.r, rgb.g, rgb.b),
                  ct_LUT2(nodes.data(), rgb.r, rgb.g, rgb.b));
        for (int t = 0; t < 3; ++t) {
            EXPECT_EQ(calibrated[t](nodes.data(), rgb.r, rgb.g, rgb.b, rows[0].data(),
                                    rows[1].data(), rows[2].data(), rows[3].data()),
                      linked[t](nodes.data(), rgb.r, rgb.g, rgb.b, rows[0].data(), rows[1].data(),
                                rows[2].data(), rows[3].data()));
        }
        for (int t = 0; t < 2; ++t) {
            // Status 1 never adds from the additional tables, and 2 adds only under conditions on
            // the intermediates, so both decisions pass through the library.
            for (uint32_t status : {1u, 2u}) {
                EXPECT_EQ(dmax[t](nodes.data(), rgb.r, rgb.g, rgb.b, wide[0].data(), wide[1].data(),
                                  wide[2].data(), wide[3].data(), status, add.data(), add.data(),
                                  add.data(), rows[0].data(), rows[1].data(), rows[2].data(),
                                  rows[3].data(), clip),
                          linkedDmax[t](nodes.data(), rgb.r, rgb.g, rgb.b, wide[0].data(),
                                        wide[1].data(), wide[2].data(), wide[3].data(), status,
                                        add.data(), add.data(), add.data(), rows[0].data(),
                                        rows[1].data(), rows[2].data(), rows[3].data(), clip));
            }
        }
        // Nothing is preset in these arrays, so both sides have to write all four outputs for the
        // comparison to hold.
        uint32_t viaLibrary8[4], direct8[4];
        lut8(nodes.data(), rgb.r, rgb.g, rgb.b, &viaLibrary8[0], &viaLibrary8[1], &viaLibrary8[2],
             &viaLibrary8[3], wide[0].data(), wide[1].data(), wide[2].data(), wide[3].data());
        ct_LUT8(nodes.data(), rgb.r, rgb.g, rgb.b, &direct8[0], &direct8[1], &direct8[2],
                &direct8[3], wide[0].data(), wide[1].data(), wide[2].data(), wide[3].data());
        EXPECT_EQ(std::vector<uint32_t>(viaLibrary8, viaLibrary8 + 4),
                  std::vector<uint32_t>(direct8, direct8 + 4));
        // The CAD primitives get the 8-bit rows, like ct_LUT3 to ct_LUT5, and not the 16-bit ones
        // used just above.
        for (int t = 0; t < 6; ++t) {
            EXPECT_EQ(cad[t](nodes.data(), rgb.r, rgb.g, rgb.b, rows[0].data(), rows[1].data(),
                             rows[2].data(), rows[3].data()),
                      linkedCad[t](nodes.data(), rgb.r, rgb.g, rgb.b, rows[0].data(),
                                   rows[1].data(), rows[2].data(), rows[3].data()));
        }
    }
}

}  // namespace
