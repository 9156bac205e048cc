// The converters the colour engine library exports, reached through the library as loaded.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/library.h"
#include "colour/CMLIB32/ctconv.h"

namespace {

using zv::base::Library;

// Opens the colour engine library, binds three converters by their exported names and calls each
// beside the linked function of the same name on identical arguments, expecting equal results. The
// pointers take their types from the header's declarations. Opening and binding are asserted
// first, because the comparisons call through those pointers.
TEST(ColourEngineConverters, ExportedFormsMatchTheRecordForms) {
    Library engine = Library::Open(ZV_COLOUR_ENGINE);
    ASSERT_TRUE(engine) << Library::LastError();
    decltype(&ct_RF) rf = nullptr;
    decltype(&ct_SIMPLE) simple = nullptr;
    decltype(&ct_SIMPLEHQ) simpleHq = nullptr;
    ASSERT_TRUE(engine.Bind("ct_RF", rf));
    ASSERT_TRUE(engine.Bind("ct_SIMPLE", simple));
    ASSERT_TRUE(engine.Bind("ct_SIMPLEHQ", simpleHq));

    std::vector<uint8_t> rows[4];
    std::vector<uint16_t> tables[4];
    for (int x = 0; x < 4; ++x) {
        rows[x].resize(CT_TABLE_ENTRIES);
        tables[x].resize(CT_TABLE_ENTRIES);
        for (int i = 0; i < CT_TABLE_ENTRIES; ++i) {
            // Each row has its own slope, so exchanging two rows changes the result.
            rows[x][i] = static_cast<uint8_t>(i * (x + 1) + 3);
            // The largest product is 4080 * 8 = 32640, so no entry wraps in 16 bits.
            tables[x][i] = static_cast<uint16_t>(i * (x + 5));
        }
    }
    const uint8_t colours[][3] = {{0, 0, 0}, {255, 0, 0}, {12, 200, 90}, {255, 255, 255}};
    for (const auto &c : colours) {
        RGB8COLOR colour{c[0], c[1], c[2]};
        EXPECT_EQ(rf(&colour), ct_RF(&colour));
        EXPECT_EQ(simple(c[0], c[1], c[2], rows[0].data(), rows[1].data(), rows[2].data(),
                         rows[3].data()),
                  ct_SIMPLE(c[0], c[1], c[2], rows[0].data(), rows[1].data(), rows[2].data(),
                            rows[3].data()));
        // Each side writes its own four values, and they are compared together, so a failure
        // prints all channels.
        uint32_t got[4], want[4];
        simpleHq(c[0], c[1], c[2], &got[0], &got[1], &got[2], &got[3], tables[0].data(),
                 tables[1].data(), tables[2].data(), tables[3].data(), 10);
        ct_SIMPLEHQ(c[0], c[1], c[2], &want[0], &want[1], &want[2], &want[3], tables[0].data(),
                    tables[1].data(), tables[2].data(), tables[3].data(), 10);
        EXPECT_EQ(std::vector<uint32_t>(got, got + 4), std::vector<uint32_t>(want, want + 4));
    }
    // A black with its complement rows: K from index 4080, the rest from index 0.
    EXPECT_EQ(simple(0, 0, 0, rows[0].data(), rows[1].data(), rows[2].data(), rows[3].data()),
              rows[2][0] | rows[1][0] << 8 | rows[0][0] << 16 | uint32_t{rows[3][4080]} << 24);
    // Null arguments are refused rather than read.
    EXPECT_EQ(rf(nullptr), 0u);
    // A single null row is enough for the result 0, although the other three rows are valid.
    EXPECT_EQ(simple(0, 0, 0, nullptr, rows[1].data(), rows[2].data(), rows[3].data()), 0u);
}

}  // namespace
