// The patch calibration module and its T586SA variant, on buffers laid out as the engine
// functions lay them out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "colourdata/ipt_calib.h"
#include "colourdata/ipt_calib_t586.h"

namespace {

// Every buffer of one IPTCalibrationModul call.
struct Calibration {
    // The work area and the soft tables are heap blocks because they are large: the result tables
    // alone are 2 sets x 4 channels x 4081 words.
    std::unique_ptr<IptCalibWork> work = std::make_unique<IptCalibWork>();
    IptSensors soft[4] = {};
    IptSensors engine[4] = {};
    IptWord veltra[4] = {};
    std::unique_ptr<IptTable[]> soft0 = std::make_unique<IptTable[]>(4);
    std::unique_ptr<IptTable[]> soft1 = std::make_unique<IptTable[]>(4);
    IptByte fValues[4] = {};

    // An all-zero work area also means that no VELTRA-lite standard is on record. Types 4 and 11
    // fail from this state, so a test that wants them to succeed must store a standard before
    // calling Run.
    Calibration() { std::memset(work.get(), 0, sizeof *work); }

    // Passes every buffer to one driver call. With fValid at 1 the toner step runs and the driver
    // rewrites fValues in place, so a second Run on the same object sees the corrected bytes and
    // the tables left by the first. The five trailing pointers are null, so a test can judge only
    // the return value and the buffers.
    IptBool Run(IptDword type, IptByte fValid) {
        IptCalibWork &w = *work;
        return IPTCalibrationModul(
            1, type, soft, engine, veltra, w.standardDensities, w.standardLevels, w.standardVeltra,
            w.tables, w.dhalf, soft0.get(), soft1.get(), w.densAdd, w.smoothing, fValid,
            w.tonerWork, fValues, nullptr, nullptr, nullptr, nullptr, nullptr);
    }
    // Returns the first of 4081 entries and checks neither index: set must be 0 or 1, channel 0 to
    // 3.
    IptWord *Table(int set, int channel) { return work->tables[set][channel]; }
};

// Readings of a printer close to its target: highlights above 23 from the third patch on, main
// patches rising, a solid patch dense enough and a VELTRA-lite patch.
void GoodReadings(IptSensors *readings) {
    // Index 0 is the solid patch, 1 to 5 the highlights, 6 to 8 and 9 to 11 the main patches of
    // the two sets, and 12 the VELTRA-lite patch. Other tests rely on these positions, for example
    // on 30 as the first highlight above 23 and on 90 as the VELTRA-lite reading.
    const IptWord row[13] = {200, 10, 20, 30, 40, 50, 110, 140, 170, 112, 142, 172, 90};
    for (int c = 0; c < 4; ++c) std::memcpy(readings[c], row, sizeof row);
}

// A soft table per set that rises a little faster than the identity.
void SoftTables(IptTable *table, int bend) {
    // The added term is a parabola that is zero at both ends: with bend 300, entry 2040 becomes
    // 2040 + 306 = 2346. Bend 0 gives the identity. The product is computed in int and peaks at
    // bend x 2040 x 2040, so a bend above 516 would overflow.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 4081; ++i)
            table[c][i] = static_cast<IptWord>(std::min(4080, i + bend * i * (4080 - i) / 4080000));
}

// Equal neighbours count as rising, since limited tables have flat stretches. Entry 0 needs no
// limit check of its own: it is at most entry 1, which is checked against 4080.
bool Rising(const IptWord *table) {
    for (int i = 1; i < 4081; ++i)
        if (table[i] < table[i - 1] || table[i] > 4080) return false;
    return true;
}

// The loop covers 4081 entries because both ends, 0 and 4080 (8-bit level 255 x 16), are valid
// inputs.
bool IsIdentity(const IptWord *table) {
    for (int i = 0; i < 4081; ++i)
        if (table[i] != i) return false;
    return true;
}

TEST(IptCalibDriver, LinearTypeGivesIdentitiesAndTheTonerStepScalesTheInput) {
    for (IptDword type : {10u, 25u}) {
        Calibration cal;
        // Nonzero filler in all 2 x 3 x 1009 words, so that the zeros checked below can only come
        // from the driver clearing the buffer.
        std::fill_n(&cal.work->densAdd[0][0][0], 2 * 3 * 1009, IptWord{9});
        cal.work->standardVeltra[0] = 77;
        cal.fValues[0] = 16;  // F + 9: F = 7
        cal.fValues[1] = 9;   // F = 0
        cal.fValues[2] = 17;  // out of range: counts as 0
        cal.fValues[3] = 200;
        ASSERT_EQ(cal.Run(type, 1), 1);
        EXPECT_EQ(cal.work->standardVeltra[0], 0);
        // The end pointer is one past the last word of the last row, which is also the end of the
        // whole array, so a single pass covers both sets.
        EXPECT_TRUE(std::all_of(&cal.work->densAdd[0][0][0], &cal.work->densAdd[1][2][1009],
                                [](IptWord v) { return v == 0; }));
        for (int s = 0; s < 2; ++s) {
            // The factor 192 / 128 is applied to the index of an identity table: entry 100 reads
            // 150, and from entry 2720 on (2720 x 1.5 = 4080) the result stays at the limit.
            for (int i = 0; i < 4081; ++i)
                ASSERT_EQ(cal.Table(s, 0)[i], std::min(i * 192 / 128, 4080)) << i;
            EXPECT_TRUE(IsIdentity(cal.Table(s, 1)));
            EXPECT_TRUE(IsIdentity(cal.Table(s, 2)));
            EXPECT_TRUE(IsIdentity(cal.Table(s, 3)));
        }
        // Out-of-range bytes are not only ignored for the calculation: the replacement 0 is
        // written back to the caller's array.
        EXPECT_EQ(cal.fValues[2], 0);
        EXPECT_EQ(cal.fValues[3], 0);
    }
}

TEST(IptCalibDriver, TypesOutsideTheTableRunOnlyTheTonerStep) {
    // These values have no calibration step of their own, yet the call still succeeds instead of
    // reporting an unknown type.
    for (IptDword type : {0u, 12u, 13u, 14u, 15u, 26u, 1000u}) {
        SCOPED_TRACE(type);
        Calibration cal;
        // A table of half slope shows that the toner step reads the existing table at a scaled
        // index. Had it started from the identity, entry 1000 would become 1500 and not 750.
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 4; ++c)
                for (int i = 0; i < 4081; ++i) cal.Table(s, c)[i] = static_cast<IptWord>(i / 2);
        cal.work->dhalf[0][0][5] = 55;
        cal.work->densAdd[1][2][7] = 66;
        ASSERT_EQ(cal.Run(type, 0), 1);
        EXPECT_EQ(cal.Table(1, 3)[4080], 2040);  // unchanged without the toner step
        // Only channel 3 gets a factor. The other bytes are still 0, which leaves their tables
        // alone, as the check on channel 2 shows.
        cal.fValues[3] = 16;
        ASSERT_EQ(cal.Run(type, 1), 1);
        EXPECT_EQ(cal.Table(1, 3)[1000], 750);  // table[1000 * 192 / 128] = 1500 / 2
        EXPECT_EQ(cal.Table(1, 2)[1000], 500);
        // The marks set before the first call survive both calls, so neither the missing
        // calibration step nor the toner step writes to these two buffers.
        EXPECT_EQ(cal.work->dhalf[0][0][5], 55);
        EXPECT_EQ(cal.work->densAdd[1][2][7], 66);
    }
}

// Every type on readings of a printer near its target gives rising tables inside 0 .. 4080, and
// the same tables on a second run.
TEST(IptCalibDriver, EveryTypeGivesRisingTablesOnGoodReadings) {
    for (IptDword type = 1; type <= 11; ++type) {
        SCOPED_TRACE(type);
        std::vector<IptWord> first;
        // Each run builds a fresh Calibration. Tables that differ between the runs would point to
        // state kept between calls or to a read of memory that nobody has set.
        for (int run = 0; run < 2; ++run) {
            Calibration cal;
            GoodReadings(cal.soft);
            GoodReadings(cal.engine);
            for (int c = 0; c < 4; ++c) cal.veltra[c] = 95;
            SoftTables(cal.soft0.get(), 300);
            SoftTables(cal.soft1.get(), 400);
            // Without this record types 4 and 11 return 0, as the failure test below shows, so it
            // has to be stored before Run.
            if (type == 4 || type == 8 || type == 11) {
                // These start from a standard VELTRA-lite record of an earlier calibration.
                const IptSensors *readings = cal.engine;
                IPTCalibStandardVELTRAliteSet(readings, cal.work->standardVeltra,
                                              IPTCalibVELTRAliteDensTable,
                                              IPTCalibDensityToDesityLevelTable);
                IPTCalibBufferClear(cal.work->dhalf);
            }
            // The soft standard is taken from cal.soft, which holds the same values as cal.engine,
            // so the printer has not drifted from its standard. Type 8 passes through both blocks,
            // and the VELTRA-lite record filled by the first is handed on to this one.
            if (type == 2 || type == 8) {
                IptCalibWork &w = *cal.work;
                const IptSensors *soft = cal.soft;
                IPTCalibDhalfStandardSet(soft, w.standardDensities, w.standardLevels,
                                         w.standardVeltra, cal.soft0.get(), cal.soft1.get(),
                                         IPTCalibSoftLevelDataS, IPTCalibDhalf_densTable);
                IPTCalibBufferClear(w.dhalf);
            }
            ASSERT_EQ(cal.Run(type, 0), 1);
            for (int s = 0; s < 2; ++s)
                for (int c = 0; c < 4; ++c) EXPECT_TRUE(Rising(cal.Table(s, c))) << s << c;
            const IptWord *begin = &cal.work->tables[0][0][0];
            // Copies both sets as one flat run of 2 x 4 x 4081 words, because the Calibration that
            // owns them ends with this pass of the loop.
            std::vector<IptWord> tables(begin, begin + 2 * 4 * 4081);
            if (run == 0)
                first = tables;
            else
                EXPECT_EQ(tables, first);
        }
    }
}

TEST(IptCalibDriver, AFailingStepEndsTheCallWithZero) {
    struct Case {
        const char *what;
        IptDword type;
        // A plain function pointer is enough because the lambdas below capture nothing.
        void (*spoil)(Calibration &);
    };
    // The first three cases each spoil one reading of an otherwise good set: a zero main patch,
    // main patches 112, 112, 172 that no longer rise, and a zero VELTRA-lite reading. The last two
    // change nothing, because the zeroed work area already lacks the standard they need.
    const Case cases[] = {
        {"engine reading of 0", 3, [](Calibration &c) { c.engine[2][7] = 0; }},
        {"soft readings not rising", 2, [](Calibration &c) { c.engine[1][10] = c.engine[1][9]; }},
        {"VELTRA-lite reading of 0", 9, [](Calibration &c) { c.veltra[3] = 0; }},
        {"no VELTRA-lite standard", 4, [](Calibration &) {}},
        {"no VELTRA-lite standard after a soft table", 11, [](Calibration &) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Calibration cal;
        GoodReadings(cal.soft);
        GoodReadings(cal.engine);
        for (IptWord &v : cal.veltra) v = 95;
        SoftTables(cal.soft0.get(), 0);
        SoftTables(cal.soft1.get(), 0);
        // The spoiling must come after the good readings are filled in, or they would overwrite
        // it.
        c.spoil(cal);
        EXPECT_EQ(cal.Run(c.type, 0), 0);
    }
}

// Any readings, F values and soft tables give tables; nothing outside the buffers is touched
// (the buffers are separate blocks, so the address sanitizer sees any overrun).
TEST(IptCalibDriver, HostileInputsStayInsideTheBuffers) {
    std::mt19937 random(35);
    // Full 16-bit values reach the extremes, while 0 to 300 stays near real readings, so that more
    // calls get past the reading checks and into the table building. The fixed seed above keeps a
    // failure repeatable.
    std::uniform_int_distribution<int> word(0, 65535), small(0, 300);
    // The type is round % 27, so 60 rounds try each of 0 to 26 at least twice. Rounds t and t + 27
    // differ in parity, so each type meets both wide and small readings. Changing either number
    // can lose that pairing.
    for (int round = 0; round < 60; ++round) {
        Calibration cal;
        const bool wide = round % 2 == 0;
        for (auto &row : cal.soft)
            for (IptWord &v : row) v = static_cast<IptWord>(wide ? word(random) : small(random));
        for (auto &row : cal.engine)
            for (IptWord &v : row) v = static_cast<IptWord>(wide ? word(random) : small(random));
        for (IptWord &v : cal.veltra) v = static_cast<IptWord>(word(random));
        for (IptTable *soft : {cal.soft0.get(), cal.soft1.get()})
            for (int c = 0; c < 4; ++c)
                for (IptWord &v : soft[c]) v = static_cast<IptWord>(word(random));
        for (IptWord &v : cal.work->standardVeltra) v = static_cast<IptWord>(word(random));
        for (IptByte &f : cal.fValues) f = static_cast<IptByte>(word(random));
        // A return of 0 is acceptable for such input. The F values are checked only after a 1,
        // because a failing step ends the call and may leave the bytes as they were given.
        if (cal.Run(static_cast<IptDword>(round % 27), 1) == 1) {
            for (IptByte f : cal.fValues) EXPECT_LE(f, 16);
        }
    }
}

TEST(IptCalibTables, SmoothingMatchesTheWindowSumTermByTerm) {
    std::vector<IptWord> table(4081), buffer(4081);
    for (int i = 0; i < 4081; ++i) table[i] = static_cast<IptWord>(i);
    // The identity has to come out unchanged: in the middle the window adds 127 neighbours with
    // mean i plus i once more, so 128 x i >> 7 = i.
    IPTCalibSMLUT(table.data(), buffer.data());
    for (int i = 0; i < 4081; ++i) ASSERT_EQ(table[i], i);

    std::mt19937 random(9135);
    for (int round = 0; round < 40; ++round) {
        std::vector<IptWord> t(4081);
        // Even rounds stay in range. Odd rounds go up to 65535 and so exercise the limit to 4080
        // as well.
        const int top = round % 2 == 0 ? 4080 : 65535;
        for (IptWord &v : t) v = static_cast<IptWord>(random() % (top + 1));
        // Sorting every fourth round covers input that already rises. Unsorted random values soon
        // reach a high running maximum and leave most of the table flat.
        if (round % 4 == 1) std::sort(t.begin(), t.end());
        // Term by term: rising and limited, the 128-term window, the running maximum.
        std::vector<uint32_t> m(4081), b(4081, 0);
        m[0] = std::min<uint32_t>(t[0], 4080);
        for (int i = 1; i < 4081; ++i)
            m[i] = std::min<uint32_t>(std::max<uint32_t>(t[i], m[i - 1]), 4080);
        for (int i = 1; i < 4081; ++i) {
            // Near the ends the window would leave the table, so the limited value is used as it
            // is. The last averaged entry is 4016, whose window ends at 4079.
            if (i < 63 || i > 4016) {
                b[i] = m[i];
                continue;
            }
            // Starting the sum with m[i] counts the centre twice. That makes 128 terms out of 127
            // entries, so the shift by 7 is an exact division by the number of terms.
            uint32_t sum = m[i];
            for (int j = i - 63; j <= i + 63; ++j) sum += m[j];
            b[i] = sum >> 7;
        }
        std::vector<IptWord> expected(4081, 0);
        // The running maximum is needed where copied entries meet averaged ones. If m is 0 up to
        // entry 61 and 128 from 62 on, b[62] is 128 but b[63] is only 66, and the table would
        // fall. Entry 0 is left out of the loop and stays 0 whatever the input was.
        uint32_t running = 0;
        for (int i = 1; i < 4081; ++i)
            expected[i] = static_cast<IptWord>(running = std::max(running, b[i]));
        IPTCalibSMLUT(t.data(), buffer.data());
        ASSERT_EQ(t, expected) << round;
    }
}

TEST(IptCalibTables, InterpolatedTablesSkipPointsThatDoNotAdvanceAndStayInside) {
    std::vector<IptWord> table(4081, 0xEEEE);
    // The third point repeats x = 100 and the fourth goes back to 50, so both are dropped along
    // with their y values. The next segment runs from (100, 50) to (4080, 4080), which is where
    // 4030 / 3980 below comes from.
    const int32_t x[] = {0, 100, 100, 50, 4080};
    const int32_t y[] = {0, 50, 80, 90, 4080};
    IPTCalibMakeSoftOutputTemporaryTable(x, y, 5, table.data());
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[99], 99 * 50 / 100);
    EXPECT_EQ(table[100], 50);
    EXPECT_EQ(table[101], 50 + 1 * 4030 / 3980);
    EXPECT_EQ(table[4080], 4080);

    // Engine form: the last entry is the target whatever the last point says.
    IPTCalibMakeOutputTemporaryTable(x, y, 5, 3500, table.data());
    // The segment is still followed up to entry 4079, which gives 4078. Only the last entry is
    // replaced, so the table may drop there, here to 3500.
    EXPECT_EQ(table[4079], 50 + 3979 * 4030 / 3980);
    EXPECT_EQ(table[4080], 3500);

    // Points outside 0 .. 4080 are held inside it; a list that stops short ends with its last y.
    std::vector<IptWord> guarded(4081 + 8, 0xEEEE);
    // After limiting, the two points are (0, 0) and (4080, 4080).
    const int32_t wx[] = {-50, 9000};
    const int32_t wy[] = {-7, 70000};
    IPTCalibMakeVELTRAliteTemporaryTable(wx, wy, 2, guarded.data());
    EXPECT_EQ(guarded[0], 0);
    EXPECT_EQ(guarded[4080], 4080);
    for (std::size_t i = 4081; i < guarded.size(); ++i) EXPECT_EQ(guarded[i], 0xEEEE);
    const int32_t sx[] = {0, 1000};
    const int32_t sy[] = {0, 700};
    IPTCalibMakeSoftOutputTemporaryTable(sx, sy, 2, table.data());
    EXPECT_EQ(table[999], 999 * 700 / 1000);
    EXPECT_EQ(table[1000], 700);
}

TEST(IptCalibTables, AddDmaxTablesFollowTheEndValues) {
    auto tables = std::make_unique<IptTableSet[]>(2);
    auto densAdd = std::make_unique<IptDensAddSet[]>(2);
    auto fill = [&](IptWord end) {
        for (int s = 0; s < 2; ++s)
            for (int c = 0; c < 4; ++c) tables[s][c][4080] = end;
    };
    // The gap 4080 - 3080 = 1000 is spread over the 1009 entries: entry k is (k + 1) x 1000 /
    // 1009, rounded to nearest. Entry 504 is 500.495, so 500, and the last entry is the whole gap.
    fill(3080);
    IPTCalibMakeAdditionalDmaxTable(tables.get(), densAdd.get());
    for (int s = 0; s < 2; ++s) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(densAdd[s][c][0], 1);
            EXPECT_EQ(densAdd[s][c][504], 505 * 1000 / 1009 + (505 * 1000 % 1009 * 2 >= 1009));
            EXPECT_EQ(densAdd[s][c][1008], 1000);
        }
    }
    // One table of the eight now misses 4080 by 1009. That is enough to clear the entries of both
    // sets, although the other seven tables still have the accepted gap of 1000.
    tables[1][0][4080] = 3071;
    IPTCalibMakeAdditionalDmaxTable(tables.get(), densAdd.get());
    EXPECT_TRUE(
        std::all_of(&densAdd[0][0][0], &densAdd[1][2][1009], [](IptWord v) { return v == 0; }));

    fill(4080);
    tables[0][1][4080] = 60000;  // a soft table's end above 4080 counts as 4080
    // A leftover value, to prove that a gap of 0 writes zeros instead of leaving the old entries
    // in place.
    densAdd[0][1][3] = 5;
    IPTCalibMakeAdditionalDmaxTable(tables.get(), densAdd.get());
    EXPECT_EQ(densAdd[0][1][3], 0);
    EXPECT_EQ(densAdd[0][1][1008], 0);
}

TEST(IptCalibTables, CompositionsClampTheirIndicesAndIgnoreOtherSets) {
    std::vector<IptWord> dst(4081), inner(4081), soft0(4081), soft1(4081);
    for (int i = 0; i < 4081; ++i) {
        // One inner value lies far outside the soft tables. Used directly as an index it would
        // read beyond their 4081 entries.
        inner[i] = static_cast<IptWord>(i == 5 ? 65535 : i);
        soft0[i] = static_cast<IptWord>(4080 - i);
        soft1[i] = static_cast<IptWord>(i / 2);
    }
    IPTCalibDownLoadComposite2LUT(1, dst.data(), inner.data(), soft0.data(), soft1.data());
    // Set 1 goes through soft 1: soft1[inner[10]] = 10 / 2 = 5. Entry 5 meets the value 65535,
    // which is read as 4080 and gives 2040.
    EXPECT_EQ(dst[10], 5);
    EXPECT_EQ(dst[5], 2040);
    const auto before = dst;
    // A set other than 0 or 1, and a missing soft table in the call after it, must leave the
    // destination as it was.
    IPTCalibDownLoadComposite2LUT(2, dst.data(), inner.data(), soft0.data(), soft1.data());
    IPTCalibDownLoadComposite3LUT(0, dst.data(), inner.data(), nullptr, soft1.data());
    EXPECT_EQ(dst, before);
    IPTCalibDownLoadComposite3LUT(0, dst.data(), inner.data(), soft0.data(), soft1.data());
    EXPECT_EQ(dst[10], 0);    // soft0[inner[5]], the out-of-range inner value read as 4080
    EXPECT_EQ(dst[4], 4078);  // soft0[inner[soft1[inner[4]] = 2]]
    // This composition works in place, so the old content of the destination is the index and
    // needs the same limit: 9000 is read as 4080, and soft1[4080] is 2040.
    dst[0] = 9000;
    IPTCalibCompositeLUT(dst.data(), soft1.data());
    EXPECT_EQ(dst[0], 2040);
}

TEST(IptCalibMessages, TextsAreNulTerminatedSixtyFourByteEntries) {
    // The ruler has 63 characters and fills an entry completely up to its terminating zero, which
    // makes it the longest text that fits.
    const std::string ruler = "----+----1----+----2----+----3----+----4----+----5----+----6---";
    EXPECT_EQ(IPTCalibSubMessageTable[0], ruler);
    EXPECT_EQ(IPTCalibErrorMessageTable[0], ruler);
    EXPECT_STREQ(IPTCalibSubMessageTable[8], " [CalibModule] No Message... ");
    EXPECT_STREQ(IPTCalibSubMessageTable[2],
                 " [ERROR] Soft Calibration Error! --- Interrupted VELTRAlite ---");
    EXPECT_STREQ(IPTCalibErrorMessageTable[7], " [DHALF] Sfot Dhalf Error!! ");
    EXPECT_STREQ(IPTCalibErrorMessageTable[42], " [ERROR] This CaibratinMode is not supported ");
    EXPECT_STREQ(IPTCalibErrorMessageTable[51],
                 " [TONER-DENSITY] Make Toner Density Table --- Abort ");
    // These numbers carry no text but still take up an entry, so later messages such as 42 and 51
    // keep their index.
    for (int empty : {20, 32, 33, 34, 35, 39, 40, 44, 45})
        EXPECT_STREQ(IPTCalibErrorMessageTable[empty], "");
    for (const auto &entry : IPTCalibErrorMessageTable) EXPECT_EQ(entry[63], '\0');
    for (const auto &entry : IPTCalibSubMessageTable) EXPECT_EQ(entry[63], '\0');
}

TEST(IptCalibEngineDhalf, HighlightIsTheFirstReadingAbove23) {
    struct Case {
        IptWord highlights[5];
        IptWord reading, level;
    };
    // The comparison is strict: 24 is taken at once with level 24, while 23 is passed over. If no
    // reading qualifies, the fifth is used with level 96, however small it is.
    const Case cases[] = {
        {{10, 20, 30, 40, 50}, 30, 48},
        {{24, 20, 30, 40, 50}, 24, 24},
        {{23, 23, 23, 23, 23}, 23, 96},
        {{0, 0, 0, 0, 9}, 9, 96},
    };
    for (const Case &c : cases) {
        IptSensors sensors[4] = {};
        GoodReadings(sensors);
        // Only colour 1 gets the case's highlights. Colour 0 keeps the good ones, so its value of
        // 30 shows that the choice is made per colour.
        std::memcpy(&sensors[1][1], c.highlights, sizeof c.highlights);
        IptWord readings[4][8], levels[4][8];
        IPTCalibSetDhalfSensorValue(sensors, IPTCalibLevelDataS, IPTCalibHighLightLevelDataS,
                                    readings, levels);
        // The chosen highlight opens both groups of four. The groups differ only in their three
        // main patches.
        const IptWord expectedReadings[8] = {c.reading, 110, 140, 170, c.reading, 112, 142, 172};
        const IptWord expectedLevels[8] = {c.level, 128, 164, 200, c.level, 128, 164, 200};
        EXPECT_EQ(std::memcmp(readings[1], expectedReadings, sizeof expectedReadings), 0)
            << c.reading;
        EXPECT_EQ(std::memcmp(levels[1], expectedLevels, sizeof expectedLevels), 0);
        EXPECT_EQ(readings[0][0], 30);
    }
}

TEST(IptCalibEngineDhalf, ReadingCheckRepairsOrFails) {
    struct Case {
        const char *what;
        IptWord in[4], levels[4];
        IptResult result;
        IptWord out[4];
    };
    // In "interpolated" the second reading is rebuilt between its neighbours by level: 40 + 61 x
    // 80 / 116 = 82. In "scaled down" the third reading lies below the first, so the first two
    // become shares of it: 35 x 48 / 164 = 10 and 35 x 128 / 164 = 27. The last case interpolates
    // to 40 + 150 x 152 / 52 = 478, which is held at 255.
    const Case cases[] = {
        {"rising", {40, 100, 140, 150}, {48, 128, 164, 200}, 0, {40, 100, 140, 150}},
        {"interpolated", {40, 100, 101, 150}, {48, 128, 164, 200}, 0, {40, 82, 101, 150}},
        {"scaled down", {40, 120, 35, 150}, {48, 128, 164, 200}, 0, {10, 27, 35, 150}},
        {"reading of 0", {40, 0, 140, 150}, {48, 128, 164, 200}, 1021, {}},
        {"levels falling", {40, 100, 99, 150}, {48, 128, 20, 200}, 1021, {}},
        // Equal levels would divide by zero when interpolating; the readings are scaled instead.
        {"equal levels", {40, 100, 101, 150}, {48, 48, 48, 200}, 0, {101, 101, 101, 150}},
        {"interpolated above 255",
         {40, 200, 190, 250},
         {48, 200, 100, 220},
         0,
         {40, 255, 190, 250}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        IptWord readings[4][8], levels[4][8];
        for (int colour = 0; colour < 4; ++colour) {
            // Both groups of every colour get the same row, so a result of 0 also requires that
            // each of the eight groups was repaired alike.
            for (int s = 0; s < 2; ++s) {
                std::memcpy(&readings[colour][4 * s], c.in, sizeof c.in);
                std::memcpy(&levels[colour][4 * s], c.levels, sizeof c.levels);
            }
        }
        ASSERT_EQ(IPTCalibDhalfEngSensorCheck(readings, levels, 4), c.result);
        // Failing cases have no expected readings, so the buffers are not compared after them.
        if (c.result != 0) continue;
        for (int colour = 0; colour < 4; ++colour)
            for (int s = 0; s < 2; ++s)
                EXPECT_EQ(std::memcmp(&readings[colour][4 * s], c.out, sizeof c.out), 0);
    }
}

TEST(IptCalibEngineDhalf, TargetDmaxFollowsTheLineToTheStandardMaximum) {
    EXPECT_EQ(IPTCalibGetEngDmax(0, 10, IPTCalibDmaxDensityPredictionTable), 255);  // below 163
    EXPECT_EQ(IPTCalibGetEngDmax(0, 255, IPTCalibDmaxDensityPredictionTable), 238);
    EXPECT_EQ(IPTCalibGetEngDmax(9, 255, IPTCalibDmaxDensityPredictionTable), 248);
    struct Case {
        IptWord colour, predicted, density200, target;
    };
    // The line runs from the level-200 patch to the predicted maximum at level 255, and the target
    // is where it meets the standard, 163 for colour 0 and 169 for colour 1. The level is rounded
    // to a whole number before scaling by 16: 234.65 gives 235 x 16 = 3760, and 254.1 gives 254 x
    // 16 = 4064.
    const Case cases[] = {
        {0, 255, 100, 4080},  // predicted maximum below the standard
        {0, 150, 150, 4080},  // the level-200 patch already at the predicted maximum
        {0, 150, 170, 4080}, {0, 200, 163, 3456},  // level 200 exactly: 3200 raised to 3456
        {0, 200, 100, 3760},                       // 200 + 55 x 63 / 100 = 234.65
        {1, 200, 100, 3808},                       // 200 + 55 x 69 / 100 = 237.95
        {0, 164, 100, 4064},                       // 200 + 55 x 63 / 64 = 254.1
        {0, 171, 170, 4080},                       // the line reaches 163 below level 0
        {3, 200, 100, 4080},                       // K always ends at 4080
    };
    for (const Case &c : cases)
        EXPECT_EQ(IPTCalibTargetDmaxSet(c.colour, c.predicted, c.density200), c.target)
            << c.colour << " " << c.predicted << " " << c.density200;
}

TEST(IptCalibEngineDhalf, PointsAreLimitedTowardTheirLevels) {
    int32_t x[6] = {0, 1000, 900, 3000, 3000, 4080};
    const int32_t y[6] = {0, 500, 1500, 2900, 3100, 4000};
    // Limits are in 8-bit levels and are scaled by 16 to match the points: 24 becomes 384 and 32
    // becomes 512. Four limits serve the four inner points, so limit 0 belongs to point 1 and the
    // end points have none.
    const IptWord up[4] = {24, 32, 32, 32}, down[4] = {24, 32, 32, 48};
    IPTCalibSetLevLimit(x, y, up, down, 4);
    EXPECT_EQ(x[1], 500 + 384);   // pulled down to y + up
    EXPECT_EQ(x[2], 1500 - 512);  // pulled up to y - down
    EXPECT_EQ(x[3], 3000);        // inside the limit
    EXPECT_EQ(x[4], 3000);
    EXPECT_EQ(x[5], 4080);
}

TEST(IptCalibSoftDhalf, RevDataAndTheMoveOfAStandardLevel) {
    // The difference is multiplied by about 1.538, then 0.5 is added and the fraction dropped: 13
    // gives 19.99 + 0.5, cut to 20.
    EXPECT_EQ(IPTCalibMakeRevData(13), 20);
    EXPECT_EQ(IPTCalibMakeRevData(0), 0);
    EXPECT_EQ(IPTCalibMakeRevData(1), 2);  // 1.538 + 0.5
    // Direction 1 moves x up, 0 moves it down and 2 leaves it. A difference of 13 becomes 20
    // levels, or 320 in table units. The y values stay at the standard levels, and the end points
    // 0 and 4080 are added around the three.
    const IptWord differences[3] = {13, 13, 0}, directions[3] = {1, 0, 2};
    const IptWord levels[3] = {2048, 2624, 3200};
    int32_t x[5], y[5];
    IPTCalibDownloadDensToLev(differences, directions, levels, x, y);
    const int32_t ex[5] = {0, 2048 + 320, 2624 - 320, 3200, 4080};
    const int32_t ey[5] = {0, 2048, 2624, 3200, 4080};
    EXPECT_EQ(std::memcmp(x, ex, sizeof ex), 0);
    EXPECT_EQ(std::memcmp(y, ey, sizeof ey), 0);

    // The starting value 9 is none of the three directions, so the first check proves that the
    // function has written one.
    IptWord direction = 9;
    EXPECT_EQ(IPTCalibCheckDensityDiff(120, 100, &direction), 20);
    EXPECT_EQ(direction, 1);
    // The raw difference is 90, but with a standard of 100 no more than 50 is returned.
    EXPECT_EQ(IPTCalibCheckDensityDiff(10, 100, &direction), 50);  // limited to half the standard
    EXPECT_EQ(direction, 0);
    EXPECT_EQ(IPTCalibCheckDensityDiff(100, 100, &direction), 0);
    EXPECT_EQ(direction, 2);
}

TEST(IptCalibSoftDhalf, WithoutASoftStandardTheDhalfBufferStaysAndTheVeltraStandardIsRefilled) {
    Calibration cal;
    GoodReadings(cal.engine);
    SoftTables(cal.soft0.get(), 0);
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 4081; ++i) cal.soft1[c][i] = static_cast<IptWord>(4080 - i);
    IptCalibWork &w = *cal.work;
    // A quarter-slope buffer is easy to recognise after composition: entry 4000 holds 1000, so the
    // results below can be told apart from ones built on a fresh identity. Soft 0 is the identity
    // and soft 1 falls, which also tells the two sets apart.
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < 4081; ++i) w.dhalf[s][c][i] = static_cast<IptWord>(i / 4);
    // A first density of 0 stands for a missing soft standard. The step then returns 21, which is
    // a success with its own number, and not an error.
    w.standardDensities[0][0][0] = 0;
    const IptResult result = IPTCalibSoftDhalfProc(
        cal.engine, w.standardDensities, w.standardLevels, w.standardVeltra, w.tables, w.dhalf,
        w.densAdd, cal.soft0.get(), cal.soft1.get(), w.smoothing, IPTCalibSoftLevelDataS,
        IPTCalibDhalf_DensMaxMin, IPTCalibSoftDhalfUpLimit, IPTCalibSoftDhalfDownLimit,
        IPTCalibDhalf_densTable, IPTCalibDensityToDesityLevelTable, IPTCalibVELTRAliteDensTable);
    EXPECT_EQ(result, 21);
    EXPECT_EQ(w.dhalf[1][2][4000], 1000);
    EXPECT_EQ(w.tables[0][1][4000], 1000);         // soft 0 (identity) after the kept buffer
    EXPECT_EQ(w.tables[1][1][4000], 4080 - 1000);  // soft 1 after the kept buffer
    // The refilled record holds the readings from index 0, the densities looked up from them from
    // index 4, and from index 8 the levels of those densities, shifted by 4 bits down to the 8-bit
    // scale.
    EXPECT_EQ(w.standardVeltra[0], 90);
    EXPECT_EQ(w.standardVeltra[4], IPTCalibVELTRAliteDensTable[0][90]);
    EXPECT_EQ(w.standardVeltra[8], IPTCalibDensityToDesityLevelTable[0][w.standardVeltra[4]] >> 4);

    // A soft table that never reaches a main patch level: the soft standard is dropped, the step
    // still succeeds.
    for (int c = 0; c < 4; ++c) std::fill(cal.soft0[c], cal.soft0[c] + 4081, IptWord{100});
    // A nonzero mark makes the standard look present, so the 0 checked below shows that the step
    // itself removed it.
    w.standardDensities[0][0][0] = 5;
    EXPECT_EQ(
        IPTCalibSetSoftTableProc(cal.soft, w.standardDensities, w.standardLevels, w.standardVeltra,
                                 w.tables, cal.soft0.get(), cal.soft1.get(), w.dhalf, w.densAdd,
                                 IPTCalibSoftLevelDataS, IPTCalibDhalf_densTable,
                                 IPTCalibDensityToDesityLevelTable, IPTCalibVELTRAliteDensTable),
        11);
    EXPECT_EQ(w.standardDensities[0][0][0], 0);
    EXPECT_EQ(w.standardVeltra[0], 0);
    // The quarter-slope buffer kept by the first half of the test is replaced here by the
    // identity.
    EXPECT_TRUE(IsIdentity(w.dhalf[1][3]));
}

TEST(IptCalibVeltra, MiddlePointMovesOnlyInTheNamedCases) {
    // A level row whose density d gives the 8-bit level d.
    std::vector<IptWord> row(256);
    for (int d = 0; d < 256; ++d) row[d] = static_cast<IptWord>(d * 16);
    struct Case {
        IptWord density, standardLevel, direction;
        int32_t x, y;
    };
    // The move is the difference between the measured and the standard level, applied to an anchor
    // of 72 or 159: 170 against 150 gives x = 159 + 20 = 179 with y = 159. Where the direction
    // contradicts the levels, as with 100 against 120 and direction 1, the point stays at the
    // measured and the standard level.
    const Case cases[] = {
        {120, 130, 2, 120, 130},  // equal densities: (L, Sl)
        {170, 150, 1, 159 + 20, 159}, {100, 60, 1, 72 + 40, 72},
        {100, 120, 1, 100, 120},      {60, 90, 0, 72 - 30, 72},
        {100, 170, 0, 159 - 70, 159}, {10, 200, 0, 0, 72},  // x held at 0
        {250, 0, 1, 255, 159},                              // x held at 255
    };
    for (const Case &c : cases) {
        int32_t x[3], y[3];
        IPTCalibVELTRAliteDensToLev(c.density, c.standardLevel, c.direction, row.data(), x, y);
        EXPECT_EQ(x[1], c.x * 16) << c.density << " " << c.standardLevel;
        EXPECT_EQ(y[1], c.y * 16) << c.density << " " << c.standardLevel;
        EXPECT_EQ(x[2], 4080);
        EXPECT_EQ(y[2], 4080);
    }
}

// ---- T586SA ----

struct CalibrationT586 {
    std::unique_ptr<IptCalibWorkT586> work = std::make_unique<IptCalibWorkT586>();
    IptSensorsT586 engine[4] = {};
    IptByte fValues[4] = {};
    // The 7 is a marker: a word that still holds it after a call was not written by that call.
    IptDword messages[5] = {7, 7, 7, 7, 7};

    CalibrationT586() { std::memset(work.get(), 0, sizeof *work); }
    IptBool Run(IptDword type, IptByte fValid) {
        IptCalibWorkT586 &w = *work;
        return IPTCalibrationModul_T586(4, type, engine, w.unusedAreas[0], w.unusedAreas[1],
                                        w.tables, w.dhalf, w.smoothing, fValid, w.tonerWork,
                                        fValues, &messages[0], &messages[1], &messages[2],
                                        &messages[3], &messages[4]);
    }
};

void GoodReadingsT586(IptSensorsT586 *readings) {
    // Four patches for each of the two sets, without highlights. Those start at index 8 and are
    // not touched here, so they stay 0 unless a test sets them.
    const IptWord row[8] = {50, 96, 144, 176, 52, 98, 146, 178};
    for (int c = 0; c < 4; ++c) std::memcpy(readings[c], row, sizeof row);
}

TEST(IptCalibT586, HighlightStartSetsTheFirstOutputOfEachColour) {
    CalibrationT586 cal;
    GoodReadingsT586(cal.engine);
    // Each of these two colours gets a single nonzero highlight. The start value is its position
    // counted from 1, and a colour without one gets 0.
    cal.engine[0][8 + 3] = 5;  // h = 4
    cal.engine[2][8] = 1;      // h = 1
    IptWord readings[4][8], start[4];
    IPTCalibSetDhalfSensorValue_T586(cal.engine, readings, start);
    EXPECT_EQ(start[0], 4);
    EXPECT_EQ(start[1], 0);
    EXPECT_EQ(start[2], 1);
    EXPECT_EQ(start[3], 0);

    const IptWord densities[4] = {10, 20, 30, 40}, levels[4] = {48, 96, 144, 176};
    // Six points come from four patches: a start point, the patches and the end point (4080,
    // 4080). The start has an output of 48, so the table built from it does not begin at 0.
    int32_t x[6], y[6];
    IPTCalibDensToLev_T586(densities, levels, 4, IPTCalibDensityToDensityLevelTable_T586[0], x, y);
    EXPECT_EQ(y[0], 48);
    EXPECT_EQ(x[5], 4080);
    EXPECT_EQ(y[5], 4080);
    std::vector<IptWord> temporary(4081);
    IPTCalibMakeOutputTemporaryTable_T586(x, y, 6, temporary.data());
    EXPECT_EQ(temporary[0], 48);
    EXPECT_EQ(temporary[4080], 4080);

    ASSERT_EQ(cal.Run(3, 0), 1);
    for (int s = 0; s < 2; ++s) {
        EXPECT_GE(cal.work->tables[s][0][1], 48);  // the smoothing sets entry 0 to 0
        EXPECT_LT(cal.work->tables[s][1][1], 16);  // all-zero highlights start at 0
        EXPECT_LT(cal.work->tables[s][2][1], 16);
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(Rising(cal.work->tables[s][c]));
        // The finished tables are also kept in the dhalf buffer, so both must agree byte for byte
        // after the call.
        EXPECT_EQ(std::memcmp(cal.work->dhalf[s], cal.work->tables[s], sizeof(IptTableSet)), 0);
    }
    EXPECT_EQ(cal.messages[4], 4);
}

TEST(IptCalibT586, LinearTypeWithoutFValuesSkipsTheTonerStep) {
    CalibrationT586 cal;
    // The tables alone could not show that the step was skipped, since a factor of 1 would also
    // give identities. The untouched mark in its work buffer does.
    cal.work->tonerWork[0][0][10] = 1234;
    ASSERT_EQ(cal.Run(10, 0), 1);
    for (int s = 0; s < 2; ++s)
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(IsIdentity(cal.work->tables[s][c]));
    EXPECT_EQ(cal.work->tonerWork[0][0][10], 1234);
}

TEST(IptCalibT586, FValueEightScalesTheInputBy200Over128) {
    CalibrationT586 cal;
    cal.fValues[0] = 16;  // the Y byte alone switches the toner step on
    cal.fValues[2] = 12;  // F = 4: 160 / 128
    cal.fValues[3] = 99;  // above 16: index 0, no change
    // The valid flag is 0 here, yet the step runs because the first F byte is nonzero, and it then
    // applies to the other colours too.
    ASSERT_EQ(cal.Run(25, 0), 1);
    // With 200 / 128 the output reaches the limit from entry 2612 on, with 160 / 128 from entry
    // 3264 on.
    for (int i = 0; i < 4081; ++i) {
        ASSERT_EQ(cal.work->tables[1][0][i], std::min(i * 200 / 128, 4080));
        ASSERT_EQ(cal.work->tables[0][2][i], std::min(i * 160 / 128, 4080));
        ASSERT_EQ(cal.work->tables[0][3][i], i);
    }
    EXPECT_EQ(cal.fValues[3], 0);
}

TEST(IptCalibT586, FailingEngineStepClearsTheFourthWordWithTheTonerFlag) {
    CalibrationT586 cal;
    GoodReadingsT586(cal.engine);
    // Index 6 is the third patch of the second set. Spoiling it in the last colour shows that the
    // reading check covers both sets and all the way to colour 3.
    cal.engine[3][6] = 0;
    EXPECT_EQ(cal.Run(18, 0), 0);
    // The order of the two calls matters, because the words are not reset between them: the marker
    // must still be here after the call without the flag, before the call with the flag sets it to
    // 0.
    EXPECT_EQ(cal.messages[3], 7);
    EXPECT_EQ(cal.messages[4], 4);
    EXPECT_EQ(cal.Run(3, 1), 0);
    EXPECT_EQ(cal.messages[3], 0);
    EXPECT_EQ(cal.messages[1], 7);
    // Null message words are allowed.
    IptCalibWorkT586 &w = *cal.work;
    // The two area pointers may be null as well. The reading of 0 is still in place, so the call
    // returns 0 by the same path as before.
    EXPECT_EQ(IPTCalibrationModul_T586(4, 3, cal.engine, nullptr, nullptr, w.tables, w.dhalf,
                                       w.smoothing, 1, w.tonerWork, cal.fValues, nullptr, nullptr,
                                       nullptr, nullptr, nullptr),
              0);
}

}  // namespace
