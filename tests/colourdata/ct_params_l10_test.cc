// Colour-table parameters of level 10: the colour balance curves on their own, then the getters
// through the module's entry table, on work records holding images of colour-table records.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "colour/calib_records.h"
#include "colour/portability/wcl.h"
#include "colourdata/cmi_work.h"
#include "colourdata/ct_cbc.h"
#include "colourdata/ct_params_l10.h"
#include "colourdata/soft_tor.h"
#include "tests/colourdata/ct_fixture.h"

// Checks level-10 colour-table handling by building small record images, running the module on
// them and comparing its output tables with values worked out here. A Work turns a list of records
// into an image and hangs it on a work record, which is what the getters read. Chain then feeds
// the colour balance getters into ctL10_MakeCBCLut directly, while Params calls the full getters
// through the entry table. In both, settings go in after the object is made and before the call,
// and the curves are read from the same object afterwards. Many cases pair a usable record with a
// refused or absent one, so the built-in values are tested too.
extern "C" void *CMI_GetEntryPoint(uint32_t kind, int32_t level);

namespace {

using zv::test::Bytes;
using zv::test::CmdfBlock;
using zv::test::CmdfFamily;
using zv::test::CtFile;
using zv::test::CtPayload12;
using zv::test::CtPayload16;
using zv::test::CtRecordSpec;
using zv::test::CtWords;

// Entries per channel: tones run from 0 to 4080, which is 255 x 16, so an 8-bit level v sits at
// tone 16 * v and 4080 is the last valid index.
constexpr int kN = 4081;

// Appends low byte first whatever the host's byte order: 0x10064 becomes 64 00 01 00.
void PutLE32(Bytes &out, uint32_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(uint8_t(v >> (8 * b)));
}
void PutLE16(Bytes &out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// A CBC table record of kind k (part 0 offset, 1 gain, 2 divisor): 4 channels x count values.
CtRecordSpec Cbc(uint32_t kind, uint32_t part, uint32_t count, std::vector<uint32_t> values,
                 uint32_t type = 2) {
    // The values lie channel after channel, count entries for one before the next. Nothing here
    // checks their number against 4 x count, so a caller can build a record that contradicts its
    // own header.
    Bytes payload;
    for (uint32_t v : values) PutLE32(payload, v);
    // The part moves the top byte of the identifier and the kind the second one: kind 6, part 1
    // gives 0x0E070000. The block's own kind moves with the part as well, from 13 to 15.
    return {0x0D010000u + part * 0x01000000u + kind * 0x10000u,
            {CmdfFamily::kColourTable, 13 + part, type, {0, 0, 4, count}, payload}};
}
// One run of count entries for each of the four channels, so entry i of channel c is at c * count
// + i.
std::vector<uint32_t> Filled(uint32_t count, uint32_t value) {
    return std::vector<uint32_t>(4 * count, value);
}

// A record with payload from byte 20 (toner-tune rates and signals).
CtRecordSpec Payload20(uint32_t id, Bytes payload) {
    return {id, {CmdfFamily::kColourTable, 21, {}, {0, 0, 0, 0}, std::move(payload)}};
}

// A control-point grid of one-byte elements where every node holds the same points.
CtRecordSpec ControlPoints(std::vector<std::pair<uint8_t, uint8_t>> points, std::size_t extra = 0) {
    // 4913 is 17 x 17 x 17, one node for each combination of three tune steps from -8 to 8. A node
    // takes 21 bytes: a count, ten x slots from byte 1 and ten y slots from byte 11. The extra
    // bytes go after the last node and serve to make the length wrong.
    Bytes grid(4913 * 21 + extra, 0);
    for (std::size_t node = 0; node < 4913; ++node) {
        uint8_t *at = grid.data() + 21 * node;
        at[0] = uint8_t(points.size());
        // At most ten points fit: an eleventh x would land on the first y slot, and its y on the
        // next node's count.
        for (std::size_t i = 0; i < points.size(); ++i) {
            at[1 + i] = points[i].first;
            at[11 + i] = points[i].second;
        }
    }
    return CtPayload12(0x17000000, 0, grid);
}

// A level-10 work record over an image of the records; released at the end.
struct Work {
    // Kept as a void pointer because the getters and Release take the address of the handle, not
    // the record itself.
    void *record = nullptr;
    const CT_LEVEL_10 *table = static_cast<const CT_LEVEL_10 *>(CMI_GetEntryPoint(2, 10));

    // The printer name goes into the image, so a test must ask the getters for the same name to
    // reach the records.
    explicit Work(const std::vector<CtRecordSpec> &records, const std::string &printer = "P") {
        auto *work = static_cast<CmiWorkCT10 *>(zrwclGlobalAlloc(0, sizeof(CmiWorkCT10)));
        const Bytes bytes = CtFile(records, 10, printer);
        // The image is allocated with the module's own allocator, as the work record is. This
        // struct has no free call of its own for either; its destructor leaves both to Release.
        work->lpCMDF = zv::cmdf::MakeImage(std::as_bytes(std::span(bytes)),
                                           [](std::size_t n) { return zrwclGlobalAlloc(0, n); });
        work->bFreeCMDF = 1;
        record = work;
    }
    // One Work releases one record, so hand it on by reference; a copy would release the same
    // handle again.
    ~Work() { table->Release(&record); }
};

using Table = std::vector<uint16_t>;  // 4 x 4081

Table Identity() {
    // Output equals input for all four channels, so a difference found later was made by the
    // chain.
    Table t(4 * kN);
    for (int c = 0; c < 4; ++c)
        for (int v = 0; v < kN; ++v) t[c * kN + v] = uint16_t(v);
    return t;
}

// Runs the CBC chain on identity tables (or the given ones).
struct Chain {
    // One table per object, changed in place by Run; the expected values are compared with these.
    std::array<Table, 3> tables = {Identity(), Identity(), Identity()};
    CALIB4 calib = {};
    TONERTUNEPARAM tune = {};
    TONERSAVEPARAM save = {};
    // Both pointers start null, which leaves toner tune and toner save out. A case switches one on
    // by pointing it at tune or save of this same Chain, so the Chain must stay where it is until
    // Run has returned.
    CTPARAMOPTION option = {1, nullptr, nullptr};

    int32_t Run(Work &work, int16_t mode, const char *printer = "P") {
        // Starts zeroed; the getter puts allocated value tables into it, and these belong to the
        // caller from then on.
        CBCPARAM cbc = {};
        ctL10_GetCBCParm(&work.record, printer, &cbc);
        TONERTUNEBLOCK block = {};
        ctL10_GetTonerTuneParam(&work.record, printer, &block);
        CONTROLPOINTBLOCK points = {};
        const CONTROLPOINTBLOCK *cp = nullptr;
        // The grid is looked up only when toner tune is on, and the lookup also clamps the steps
        // in tune. It answers 0 without a record and -1 for a refused one; both leave cp null, so
        // the chain runs without control points.
        if (option.lpTonerTuneParam != nullptr &&
            ctL10_GetControlPoint(&work.record, printer, &points, tune.chTonerTune) == 1)
            cp = &points;
        uint16_t *t[3] = {tables[0].data(), tables[1].data(), tables[2].data()};
        // The result is held back so that the value tables can be freed before returning, whether
        // or not the chain succeeded.
        const int32_t result =
            ctL10_MakeCBCLut(&calib, mode, &cbc, t, &option, &block, printer, cp);
        // The block itself was not allocated here; free its tables only.
        for (auto &kind : cbc.table)
            for (CBCTABLE &table : kind) zrwclGlobalFree(table.lpValues);
        return result;
    }
};

TEST(ColourBalanceCurves, ChainStepsFollowTheirRecordsAndSettings) {
    auto identity = [](int, int, int m) { return m; };
    struct Case {
        const char *name;
        std::vector<CtRecordSpec> records;
        // Bit 0x01 is set for colour; bit 0x20 is needed for toner save to take effect, as the
        // cases with and without it show.
        int16_t mode;
        std::function<void(Chain &)> set;
        // Gives the wanted output for input tone m; a negative answer means that tone is not
        // compared.
        std::function<int(int object, int colour, int m)> expect;
    };
    // Kinds 6 to 8 (toner-save rates) halve, quarter and three-quarter at entry 3 only.
    std::vector<CtRecordSpec> rates;
    // Over the divisor of 256 these are factors of 0.5, 0.25 and 0.75, different for each object
    // so that a mix-up of kinds would show.
    const uint32_t gains[3] = {128, 64, 192};
    for (uint32_t k = 0; k < 3; ++k) {
        std::vector<uint32_t> gain = Filled(10, 256);
        // The other nine entries stay at 256 / 256, which changes nothing, so reading any entry
        // but 3 would leave the curve as it was.
        for (int c = 0; c < 4; ++c) gain[c * 10 + 3] = gains[k];
        rates.push_back(Cbc(6 + k, 1, 10, gain));
        rates.push_back(Cbc(6 + k, 2, 10, Filled(10, 256)));
    }
    // F values: offsets 256, divisors 128, gains 128 but 144 at entry 10 of channel C.
    std::vector<uint32_t> fGain = Filled(17, 128);
    // An F value f reads entry f + 8, so +2 reads entry 10. There the factor is 144 / 128 = 1.125,
    // against 128 / 128 = 1 elsewhere.
    fGain[0 * 17 + 10] = 144;
    // An offset of 256 adds nothing. The case with a rejected offset record stores zeros in it and
    // expects the same curve, which shows that the built-in 256 was used instead.
    const std::vector<CtRecordSpec> fRecords = {
        Cbc(0, 0, 17, Filled(17, 256)), Cbc(0, 1, 17, fGain), Cbc(0, 2, 17, Filled(17, 128))};
    // Special image 1 halves.
    const std::vector<CtRecordSpec> special = {Cbc(2, 1, 1, Filled(1, 128)),
                                               Cbc(2, 2, 1, Filled(1, 256))};
    const std::vector<Case> cases = {
        {"no records, no options", {}, 0x21, [](Chain &) {}, identity},
        {"F value +2 on C", fRecords, 0x01,
         [](Chain &c) {
             // C is channel 0: tone 100 becomes 112 (112.5 cut off), and tone 4000 would be 4500
             // but stops at 4080. The other channels keep an F value of 0 and a factor of 1.
             c.calib.chFvalue_C = 2;
             // The curves expected do not depend on this filling, so the chain must start them
             // afresh rather than build on what the tables held.
             for (auto &t : c.tables) std::fill(t.begin(), t.end(), 77);
         },
         [](int, int colour, int m) { return colour == 0 ? std::min(int(m * 1.125), 4080) : m; }},
        {"an F offset record whose word 0 is not 2 is ignored",
         {Cbc(0, 0, 17, Filled(17, 0), 3), Cbc(0, 1, 17, fGain), Cbc(0, 2, 17, Filled(17, 128))},
         0x01,
         [](Chain &c) { c.calib.chFvalue_C = 2; },
         [](int, int colour, int m) { return colour == 0 ? std::min(int(m * 1.125), 4080) : m; }},
        {"toner-save pattern 3 per object", rates, 0x21,
         [](Chain &c) {
             // The pattern number is the entry read from the rate records, here the one entry
             // whose gain is not 256.
             c.save.chTonerSavePattern = 3;
             c.option.lpTonerSaveParam = &c.save;
         },
         [](int object, int, int m) {
             // Objects 0, 1 and 2 take kinds 6, 7 and 8. The product is cut off, not rounded: tone
             // 4001 gives 2000, 1000 and 3000.
             return int(m * (object == 0 ? 0.5 : object == 1 ? 0.25 : 0.75));
         }},
        {"toner-save pattern without mode bit", rates, 0x01,
         [](Chain &c) {
             // Same settings and records as the case before, but the mode lacks 0x20, so the
             // pattern must have no effect.
             c.save.chTonerSavePattern = 3;
             c.option.lpTonerSaveParam = &c.save;
         },
         identity},
        {"coverage 70, 70, 70, 100", special, 0x01,
         [](Chain &c) {
             // This exact set of coverages selects the special-image records of kind 2, whose
             // factor is 128 / 256.
             c.calib.dwCoverage_Y = c.calib.dwCoverage_M = c.calib.dwCoverage_C = 70;
             c.calib.dwCoverage_K = 100;
         },
         [](int, int, int m) { return m / 2; }},
        {"coverage 70, 70, 70, 99", special, 0x01,
         [](Chain &c) {
             c.calib.dwCoverage_Y = c.calib.dwCoverage_M = c.calib.dwCoverage_C = 70;
             // One point off in K alone is enough to lose the match, and the curves stay as they
             // were.
             c.calib.dwCoverage_K = 99;
         },
         identity},
        {"control points (0,0)-(4080,2048)",
         {ControlPoints({{0, 0}, {255, 128}})},
         0x01,
         [](Chain &c) { c.option.lpTonerTuneParam = &c.tune; },
         [](int, int, int m) { return m >= 128 && m <= 3952 ? (m - 1) / 2 : -1; }},
        {"control points (0,0)-(4080,4080)",
         {ControlPoints({{0, 0}, {255, 255}})},
         0x01,
         [](Chain &c) { c.option.lpTonerTuneParam = &c.tune; },
         [](int, int, int m) { return m >= 128 && m <= 3952 ? m : -1; }},
        {"control-point record one byte too long",
         {ControlPoints({{0, 0}, {255, 128}}, 1)},
         0x01,
         [](Chain &c) { c.option.lpTonerTuneParam = &c.tune; },
         identity},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Work and Chain are made anew for each case, so no curve or setting carries over.
        Work work(test.records);
        Chain chain;
        test.set(chain);
        // The chain answers 1 even with no records at all or with a refused one, since it falls
        // back or skips the step.
        ASSERT_EQ(chain.Run(work, test.mode), 1);
        for (int o = 0; o < 3; ++o)
            for (int c = 0; c < 4; ++c)
                for (int m = 0; m < kN; ++m) {
                    const int want = test.expect(o, c, m);
                    // Control-point cases compare just tones 128 to 3952 and leave both ends of
                    // the curve open.
                    if (want < 0) continue;
                    ASSERT_EQ(chain.tables[o][c * kN + m], want) << o << " " << c << " " << m;
                }
    }
}

TEST(ColourBalanceCurves, ControlPointsAreReadFromTheNodeOfTheClampedTuneSteps) {
    Work work({ControlPoints({{0, 0}, {255, 128}})});
    TONERTUNEPARAM tune = {};
    // One step beyond either limit in different bands and colours. The getter writes the clamped
    // steps back into the caller's array, so 12 must come back as 8 and -9 as -8.
    tune.chTonerTune[0][0] = 12;
    tune.chTonerTune[2][3] = -9;
    CONTROLPOINTBLOCK block = {};
    EXPECT_EQ(ctL10_GetControlPoint(&work.record, "P", &block, tune.chTonerTune), 1);
    EXPECT_EQ(tune.chTonerTune[0][0], 8);
    EXPECT_EQ(tune.chTonerTune[2][3], -8);
    EXPECT_EQ(block.colour[0].count, 2);
    // Stored bytes are scaled by 16: 255 becomes 4080 and 128 becomes 2048.
    EXPECT_EQ(block.colour[0].x[1], 4080);
    EXPECT_EQ(block.colour[0].y[1], 2048);

    // A single surplus byte is enough for the length check to refuse the grid.
    Work tooLong({ControlPoints({{0, 0}, {255, 128}}, 1)});
    EXPECT_EQ(ctL10_GetControlPoint(&tooLong.record, "P", &block, tune.chTonerTune), -1);
    // Here the length is right but the node's count is 0, which is refused with the same -1.
    Work zeroCount({ControlPoints({})});
    EXPECT_EQ(ctL10_GetControlPoint(&zeroCount.record, "P", &block, tune.chTonerTune), -1);
    Work none({});
    // Clamping does not depend on a record: with none in the image the answer is 0, yet 100 still
    // comes back as 8.
    tune.chTonerTune[1][1] = 100;
    EXPECT_EQ(ctL10_GetControlPoint(&none.record, "P", &block, tune.chTonerTune), 0);
    EXPECT_EQ(tune.chTonerTune[1][1], 8);
}

TEST(ColourBalanceCurves, ControlPointsThatStopEarlyKeepTheLastOutput) {
    CONTROLPOINTBLOCK block = {};
    // C rises to (2000, 1000) and stops; M has a point behind the one before; the unused
    // entries of Y hold a stray point that must not count.
    block.colour[0] = {2, {0, 2000}, {0, 1000}};
    // The third point steps back from x = 1000 to 500. The curve must end at the second point, so
    // its 4000 must not appear and the output stays at 1000.
    block.colour[1] = {3, {0, 1000, 500}, {0, 1000, 4000}};
    // With a count of 1 the curve has just its point at the origin and stays at 0; counting the
    // stray point would give 2000 at tone 2000.
    block.colour[2] = {1, {0, 4080}, {0, 4080}};
    // K runs the full range and serves as the control: a straight line that must give back its
    // input.
    block.colour[3] = {2, {0, 4080}, {0, 4080}};
    std::vector<uint16_t> lut(4 * kN);
    ASSERT_EQ(ctL10_MakeCPTonerTuneLut(&block, lut.data()), 1);
    EXPECT_EQ(lut[0 * kN + 4080], 1000);
    EXPECT_EQ(lut[0 * kN + 3000], 1000);
    EXPECT_EQ(lut[1 * kN + 4080], 1000);
    EXPECT_EQ(lut[2 * kN + 4080], 0);
    EXPECT_EQ(lut[2 * kN + 2000], 0);
    EXPECT_EQ(lut[3 * kN + 2000], 2000);
}

TEST(ColourBalanceCurves, ToneBandsMoveTonesByTheirSignalsAndRates) {
    Work work({});
    TONERTUNEBLOCK block = {};
    // With no records in the image the getter fills in the built-in signals and rates.
    ctL10_GetTonerTuneParam(&work.record, "P", &block);
    // The built-in bells: their bounds and peaks.
    const int bounds[3][3] = {{2, 719, 1660}, {1078, 2196, 3170}, {2063, 3728, 4080}};
    const int peaks[3] = {365, 701, 773};
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        // The first and last bounds are the outermost tones with a signal, so the neighbour
        // outside must be 0 while the bound itself is not.
        EXPECT_EQ(block.signal[r][bounds[r][0] - 1], 0);
        EXPECT_GT(block.signal[r][bounds[r][0]], 0);
        EXPECT_GT(block.signal[r][bounds[r][2]], 0);
        // The third bell reaches tone 4080, the last entry, so there is no neighbour above it to
        // read.
        if (bounds[r][2] < 4080) EXPECT_EQ(block.signal[r][bounds[r][2] + 1], 0);
        EXPECT_EQ(block.signal[r][bounds[r][1]], peaks[r]);
        EXPECT_EQ(*std::max_element(block.signal[r], block.signal[r] + kN), peaks[r]);
    }
    // Rates are indexed by step + 8: entry 16 belongs to step +8 and entry 0 to step -8.
    EXPECT_EQ(block.rate[0][16], 140);
    EXPECT_EQ(block.rate[2][0], -160);

    // Rates and signals from records: 256 added to every rate; low 16 bits of every signal.
    Bytes rates, signals;
    // 51 values are 3 bands of 17 steps. A rate is stored with 256 added so that negative ones
    // fit: step +3 is entry 11, stored as 286 and read back as 30.
    for (int i = 0; i < 51; ++i) PutLE32(rates, uint32_t(256 + (i % 17 - 8) * 10));
    // Only band 1 has a signal. 0x10064 has a bit above the low 16, which must be dropped to leave
    // 100.
    for (int i = 0; i < 3 * kN; ++i) PutLE32(signals, i / kN == 1 ? 0x10064u : 0u);
    Work recorded({Payload20(0x15000000, rates), Payload20(0x16000000, signals)});
    Chain chain;
    chain.tune.chTonerTune[1][2] = 3;  // band 1 of Y: rate 30 over signal 100
    chain.option.lpTonerTuneParam = &chain.tune;
    ASSERT_EQ(chain.Run(recorded, 0x01), 1);
    for (int o = 0; o < 3; ++o) {
        // Tone 100 moves up by 30; tone 4070 would pass the end and stops at 4080. C has no step
        // set and keeps its tones, and the three objects behave alike.
        EXPECT_EQ(chain.tables[o][2 * kN + 100], 130);
        EXPECT_EQ(chain.tables[o][2 * kN + 4070], 4080);
        EXPECT_EQ(chain.tables[o][0 * kN + 100], 100);
    }
    // Short rate records are refused for the built-ins.
    rates.resize(rates.size() - 4);
    Work shortRates({Payload20(0x15000000, rates)});
    ctL10_GetTonerTuneParam(&shortRates.record, "P", &block);
    // Had the record been taken, this entry would be 80 (336 - 256) instead of the built-in 140.
    EXPECT_EQ(block.rate[0][16], 140);
}

TEST(ColourBalanceCurves, CbcRecordsTooShortForTheirStepsAreRefused) {
    struct Case {
        const char *name;
        CtRecordSpec record;
        bool taken;
    };
    // Writes a header that promises count entries per channel and a payload of a separately chosen
    // number of values, so the two can disagree. F values reach index 16, so 17 entries and 4 x 17
    // = 68 values are needed.
    auto withCount = [](uint32_t count, std::size_t values) {
        std::vector<uint32_t> v(values, 300);
        Bytes payload;
        for (uint32_t x : v) PutLE32(payload, x);
        return CtRecordSpec{0x0D010000,
                            {CmdfFamily::kColourTable, 13, 2, {0, 0, 4, count}, payload}};
    };
    const std::vector<Case> cases = {
        {"whole", withCount(17, 68), true},
        {"fewer entries than F + 8 reads", withCount(16, 64), false},
        {"fewer values than channels x entries", withCount(17, 67), false},
        {"more values than channels x entries", withCount(17, 69), false},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Work work({test.record});
        CBCPARAM cbc = {};
        ctL10_GetCBCParm(&work.record, "P", &cbc);
        // 300 comes from the record and 256 from the built-in table, so the first value tells
        // which was used. The entry count is 17 either way.
        EXPECT_EQ(cbc.table[0][0].lpValues[0], test.taken ? 300 : 256);
        EXPECT_EQ(cbc.table[0][0].dwCount, 17u);
        // The getter hands out tables for refused records too, so they are freed in every round.
        for (auto &kind : cbc.table)
            for (CBCTABLE &table : kind) zrwclGlobalFree(table.lpValues);
    }
}

// The engine's record members the level-10 getters fill.
struct Params : zv::test::CtEngineTables {
    CALIB4 calib4 = {};
    int16_t ditherEx[3] = {0, 0, 0};
    uint32_t transferID[3] = {5, 5, 5};
    LUTPARAM lutparam[3] = {};
    uint32_t cadModeType = 0;
    uint32_t grayToKID[3] = {};
    MONOLUTPARAM mono[3] = {};
    LUTPARAMHQ lutHQ[3] = {};
    int32_t outBitCount[3] = {};
    // The pointers in this and the other curve members start null and are set by the getter,
    // unlike table2, table3 and the add-Dmax tables, whose storage the base struct supplies.
    void *gamma[3] = {};
    USERCALIBINFO user = {};
    uint32_t userCalibType = 0;
    uint16_t *cbc[3] = {};
    GAMMALUTPARAM gammas[3] = {};
    TORPARAM tor = {};
    // Points at this object's own tor. The base struct forbids copying, so the pointer cannot end
    // up referring to another Params.
    CTPARAMMAIN main = {1, &tor};
    TONERTUNEPARAM tune = {};
    TONERSAVEPARAM save = {};
    CTPARAMOPTION option = {1, nullptr, nullptr};
    uint32_t *types = nullptr;

    int32_t Get(Work &work, const char *printer, int16_t mode, bool edge = false) {
        // Both getters share one signature, so the same argument list serves the main and the edge
        // variant.
        const LPFN_CTGETPARAMETERL10 fn =
            edge ? work.table->lpfnGetEdgeParameterL10 : work.table->lpfnCTGetParameterL10;
        return fn(&work.record, printer, 0xD000, nullptr, mode, &calib4, ditherEx, transferID,
                  lutparam, table2.data(), &cadModeType, table3, grayToKID, mono, lutHQ,
                  outBitCount, addDmaxPointers, gamma, &user, userCalibType, cbc, gammas, &main,
                  &option, types);
    }
};

// A default calibration record: depths, then 4 x 2^in little-endian entries value(c, j).
CtRecordSpec DefaultRecord(uint32_t id, uint32_t in, uint32_t out,
                           const std::function<uint16_t(int, int)> &value) {
    // Channel after channel, 16 bits an entry: an input depth of 8 gives 4 x 256 entries, or 2048
    // bytes.
    Bytes payload;
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j < (1 << in); ++j) PutLE16(payload, value(c, j));
    return CtPayload16(id, {0, in, out}, payload);
}

// A user table of 4 x 2^depth entries, stored little-endian as the engine keeps them.
std::vector<uint16_t> UserTable(int depth, const std::function<uint16_t(int, int)> &value) {
    // Channel c starts at c << depth; a depth of 8 gives 1024 entries.
    std::vector<uint16_t> t(4u << depth);
    for (int c = 0; c < 4; ++c)
        for (int j = 0; j < (1 << depth); ++j) t[(c << depth) + j] = value(c, j);
    return t;
}

uint16_t Curve(const uint16_t *table, int c, int j) {
    return table[c * kN + j];
}

TEST(ColourTableLevel10, GettersFillCurvesTorAndUserCalibration) {
    auto ramp = [](int c, int j) { return uint16_t(j + c); };
    struct Case {
        const char *name;
        std::string printer;
        std::vector<CtRecordSpec> records;
        int16_t mode;
        // The second argument collects the user tables. The calibration entries hold plain
        // pointers into them, so they must live until the check has run.
        std::function<void(Params &, std::vector<std::vector<uint16_t>> &)> set;
        std::function<void(Params &, const std::vector<std::vector<uint16_t>> &)> check;
        bool edge = false;
    };
    const std::vector<Case> cases = {
        {"colour, no records",
         "P",
         {},
         0x01,
         [](Params &, auto &) {},
         [](Params &p, auto &) {
             for (int o = 0; o < 3; ++o)
                 for (int c = 0; c < 4; ++c)
                     for (int v = 0; v < kN; v += 7) {
                         ASSERT_EQ(Curve(p.cbc[o], c, v), v);
                         ASSERT_EQ(Curve(p.gammas[o].lpDhalfLUT, c, v), v);
                         ASSERT_EQ(Curve(p.gammas[o].lpCorvitLUT, c, v), v);
                         // Default curves come out in 8 bits here, so 4080 becomes 255, while the
                         // other curves keep the full 0 to 4080 range.
                         ASSERT_EQ(Curve(p.gammas[o].lpDefaultLUT, c, v), v >> 4);
                     }
             EXPECT_EQ(p.tor.dwTORLimit, 8161u);
             for (int c = 0; c < 4; ++c)
                 for (int l = 0; l < kN; ++l) {
                     // The tone is rounded to an 8-bit level, looked up in the built-in curve and
                     // scaled back: tone 2040 reads entry 128. The comparison is exact, so the
                     // float arithmetic must keep this order.
                     const auto a = uint32_t(float(l) / 4080.0f * 255.0f + 0.5f);
                     ASSERT_EQ(
                         p.tor.dwTORPreLut[c][l],
                         uint32_t(float(preLut_Default[c * 256 + a]) / 255.0f * 4080.0f + 0.5f));
                     ASSERT_EQ(
                         p.tor.dwTORPostLut[c][l],
                         uint32_t(float(postLut_Default[c * 256 + a]) / 255.0f * 4080.0f + 0.5f));
                 }
         }},
        {"high precision: Default curves v >> 2",
         "P",
         {},
         0x81,
         [](Params &, auto &) {},
         [](Params &p, auto &) { EXPECT_EQ(Curve(p.gammas[1].lpDefaultLUT, 2, 4080), 1020); }},
        {"TOR curves above 255 count as 255, limit from its record",
         "P",
         {CtWords(0x12000000, 0, 301),
          [] {
              Bytes payload;
              // 1024 values are 4 colours of 256 levels. Only the first 16 stay within 255 (15 x
              // 17 = 255); all later ones must be cut to it.
              for (int i = 0; i < 1024; ++i) PutLE32(payload, uint32_t(i * 17));
              return CtPayload16(0x10000000, {0}, payload);
          }()},
         0x01,
         [](Params &, auto &) {},
         [](Params &p, auto &) {
             // The limit follows from word 1 of the record: (301 - 1) x 16 + 1 = 4801.
             EXPECT_EQ(p.tor.dwTORLimit, 300u * 16 + 1);
             for (int c = 0; c < 4; ++c)
                 for (int l = 0; l < kN; ++l) ASSERT_LE(p.tor.dwTORPreLut[c][l], 4080u);
             EXPECT_EQ(p.tor.dwTORPreLut[3][4080], 4080u);
             // Tone 16 is level 1, whose stored value is 17, and 17 / 255 x 4080 gives 272.
             EXPECT_EQ(p.tor.dwTORPreLut[0][16], uint32_t(17.0f / 255.0f * 4080.0f + 0.5f));
         }},
        {"a printer with toner tune and save switched off ignores both",
         "Zorvan LBP-C1060 KD",
         {Cbc(6, 1, 10, Filled(10, 128)), Cbc(6, 2, 10, Filled(10, 256))},
         0x21,
         [](Params &p, auto &) {
             // Pattern 0 reads entry 0, which would halve object 0, and a tune step is set as
             // well. An unchanged curve therefore shows that the printer's name switched off both.
             p.save.chTonerSavePattern = 0;
             p.option.lpTonerSaveParam = &p.save;
             p.tune.chTonerTune[0][0] = 8;
             p.option.lpTonerTuneParam = &p.tune;
         },
         [](Params &p, auto &) {
             for (int v = 0; v < kN; ++v) ASSERT_EQ(Curve(p.cbc[0], 0, v), v);
         }},
        {"the same settings for another printer change the text object",
         "P",
         {Cbc(6, 1, 10, Filled(10, 128)), Cbc(6, 2, 10, Filled(10, 256))},
         0x21,
         [](Params &p, auto &) {
             p.save.chTonerSavePattern = 0;
             p.option.lpTonerSaveParam = &p.save;
         },
         [](Params &p, auto &) {
             EXPECT_EQ(Curve(p.cbc[0], 0, 4000), 2000);
             // The records cover kind 6 alone, so object 1 finds no rates and keeps its tones.
             EXPECT_EQ(Curve(p.cbc[1], 0, 4000), 4000);
         }},
        {"Corvit user table of a printer without object tables",
         "Zorvan LBP-C1030 KD",
         {},
         0x01,
         [&](Params &p, auto &tables) {
             tables.push_back(UserTable(8, [](int c, int j) { return uint16_t(j + 10 * c); }));
             // Static because p.user keeps its address after this lambda has returned; the getter
             // reads it later.
             static USERCALIBTBL entry;
             // The second member is the object the table is for, which is why object 1 changes
             // below and object 0 does not.
             entry = {1, 1, 0, tables[0].data()};
             p.user = {1, 8, 8, &entry};
             p.userCalibType = 1;
         },
         [](Params &p, auto &) {
             // Tones drop to 8 bits, go through the user table and are scaled back, with a cap:
             // channel 1 at tone 160 gives (10 + 10) x 16 = 320, and channel 3 at 4080 would give
             // 4560 but stops at 4080.
             for (int c = 0; c < 4; ++c)
                 for (int j = 0; j < kN; ++j)
                     ASSERT_EQ(Curve(p.gammas[1].lpCorvitLUT, c, j),
                               std::min(((j >> 4) + 10 * c) << 4, 4080));
             EXPECT_EQ(Curve(p.gammas[0].lpCorvitLUT, 0, 100), 100);
         }},
        {"default LUT row, colour: record 0x1301GGTT",
         "Zorvan MF-C1011 KD",
         {DefaultRecord(0x13010103, 8, 8, ramp)},
         0x01,
         [](Params &p, auto &) { p.ditherEx[2] = 0x01; },
         [](Params &p, auto &) {
             // Values above 255 are passed on uncapped: channel 3 at tone 4080 gives 258.
             for (int c = 0; c < 4; ++c)
                 for (int j = 0; j < kN; ++j)
                     ASSERT_EQ(Curve(p.gammas[2].lpDefaultLUT, c, j), (j >> 4) + c);
             EXPECT_EQ(Curve(p.gammas[1].lpDefaultLUT, 0, 4080), 255);
         }},
        {"default LUT row, monochrome: record 0x1304GGTT",
         "Zorvan MF-C1011 KD",
         {DefaultRecord(0x13040003, 8, 8, ramp)},
         0x00,
         [](Params &p, auto &) { p.ditherEx[2] = 0x01; },
         [](Params &p, auto &) { EXPECT_EQ(Curve(p.gammas[2].lpDefaultLUT, 3, 4080), 255 + 3); }},
        {"table types {2, 7, 1, 7}",
         "P",
         {DefaultRecord(0x13010105, 8, 8, [](int, int j) { return uint16_t(255 - j); })},
         0x01,
         [](Params &p, auto &tables) {
             for (int k = 0; k < 4; ++k)
                 tables.push_back(UserTable(8, [k](int, int j) { return uint16_t(j / (k + 1)); }));
             static USERCALIBTBL entries[4];
             // Entries 0 and 3 are both for object 0. One supplies its Default curve and the other
             // its Corvit curve, so the two do not overwrite each other.
             for (uint32_t k = 0; k < 4; ++k) entries[k] = {0, k == 3 ? 0 : k, 0, tables[k].data()};
             p.user = {4, 8, 8, entries};
             p.userCalibType = 2;
             // Type 2 takes the default record and type 1 the entry's own table as a Corvit curve.
             // An entry of type 7 ends up like the one before it, so the four act as 2, 2, 1, 1.
             static uint32_t types[4] = {2, 7, 1, 7};
             p.types = types;
         },
         [](Params &p, const auto &tables) {
             // Entries 0 and 1: the default record through their own tables.
             EXPECT_EQ(Curve(p.gammas[0].lpDefaultLUT, 0, 0), 255);
             EXPECT_EQ(Curve(p.gammas[1].lpDefaultLUT, 0, 0), 255);
             // The record's depths match the user's, and its values are written into the user
             // table itself: this entry was 0 before the call.
             EXPECT_EQ(tables[1][0], 255);
             // Entries 2 and 3: their own tables as Corvit curves.
             EXPECT_EQ(Curve(p.gammas[2].lpCorvitLUT, 0, 4080), 255 / 3 << 4);
             // Tone 4080 is level 255; the fourth table gives 255 / 4 = 63, and 63 << 4 is 1008.
             EXPECT_EQ(Curve(p.gammas[0].lpCorvitLUT, 0, 4080), 255 / 4 << 4);
             // Object 2 keeps its built-in Default curve; the falling record would give 0 here.
             EXPECT_EQ(Curve(p.gammas[2].lpDefaultLUT, 0, 4080), 255);
             EXPECT_EQ(Curve(p.gammas[1].lpCorvitLUT, 0, 4080), 4080);
         }},
        {"a default record of other depths is resampled with its own",
         "P",
         {DefaultRecord(0x13010105, 8, 8, [](int, int j) { return uint16_t(j); })},
         0x01,
         [](Params &p, auto &tables) {
             // A recognisable filling, so that any write into the user table shows up in the
             // check.
             tables.push_back(std::vector<uint16_t>(4u << 10, 0xABCD));
             static USERCALIBTBL entry;
             entry = {0, 0, 0, tables[0].data()};
             // The user's depths are 10 and 12 while the record has 8 and 8, so the record cannot
             // be put into the user table as in the case above.
             p.user = {1, 10, 12, &entry};
             p.userCalibType = 2;
             static uint32_t types[1] = {2};
             p.types = types;
         },
         [](Params &p, const auto &tables) {
             for (int j = 0; j < kN; ++j) ASSERT_EQ(Curve(p.gammas[0].lpDefaultLUT, 1, j), j >> 4);
             EXPECT_TRUE(std::all_of(tables[0].begin(), tables[0].end(),
                                     [](uint16_t v) { return v == 0xABCD; }));
         }},
        {"a user entry without table answers FALSE but fills the others",
         "P",
         {DefaultRecord(0x13010105, 8, 8, [](int, int) { return uint16_t(9); })},
         0x01,
         [](Params &p, auto &tables) {
             tables.push_back(UserTable(8, [](int, int) { return uint16_t(0); }));
             static USERCALIBTBL entries[2];
             // No table for object 0: this alone makes the getter answer 0, but it must still go
             // on to the entry for object 1.
             entries[0] = {0, 0, 0, nullptr};
             entries[1] = {0, 1, 0, tables[0].data()};
             p.user = {2, 8, 8, entries};
             p.userCalibType = 2;
             static uint32_t types[2] = {2, 2};
             p.types = types;
         },
         [](Params &p, auto &) { EXPECT_EQ(Curve(p.gammas[1].lpDefaultLUT, 0, 100), 9); }},
        {"edge getter, printer without object tables: only the first entry",
         "Zorvan LBP-C1030 KD",
         {DefaultRecord(0x13010105, 8, 8, [](int, int) { return uint16_t(7); })},
         0x01,
         [](Params &p, auto &tables) {
             for (int k = 0; k < 3; ++k)
                 tables.push_back(UserTable(8, [](int, int) { return uint16_t(1); }));
             static USERCALIBTBL entries[3];
             for (uint32_t k = 0; k < 3; ++k) entries[k] = {0, k, 0, tables[k].data()};
             p.user = {3, 8, 8, entries};
             p.userCalibType = 2;
         },
         [](Params &p, const auto &tables) {
             EXPECT_EQ(Curve(p.gammas[0].lpDefaultLUT, 0, 100), 7);
             // Objects 1 and 2 have entries too, but they are passed over: object 1 keeps its
             // built-in curve, and its user table still holds 1.
             EXPECT_EQ(Curve(p.gammas[1].lpDefaultLUT, 0, 4080), 255);
             EXPECT_EQ(tables[1][0], 1);
             EXPECT_EQ(p.tor.dwTORLimit, 0u);  // the edge getter writes no TOR
         },
         true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        Work work(test.records, test.printer);
        Params p;
        std::vector<std::vector<uint16_t>> tables;
        tables.reserve(8);
        test.set(p, tables);
        // The one case that expects 0 is recognised by its name, so renaming it means changing
        // this string as well.
        const bool missing =
            test.name ==
            std::string("a user entry without table answers FALSE but fills the others");
        // A mismatch here does not stop the case, and the check also runs after an answer of 0,
        // because the remaining curves must be filled even then.
        EXPECT_EQ(p.Get(work, test.printer.c_str(), test.mode, test.edge), missing ? 0 : 1);
        test.check(p, tables);
    }
}

TEST(ColourTableLevel10, CalibrationIdentifiersOfMainAndEdge) {
    struct Case {
        int16_t mode, dither;
        uint32_t media, target, id, edgeID;
    };
    // The second byte is media + 1 in colour and media + 4 in monochrome. The edge identifier
    // differs in the third byte alone: groups 01 to 06 move up by 6, 0D to 0F by 3, and 00 stays.
    // So 0x13020604 becomes 0x13020C04.
    const Case cases[] = {
        {0x01, 0x0000, 0, 1, 0x13010106, 0x13010706}, {0x01, 0x0014, 1, 2, 0x13020604, 0x13020C04},
        {0x01, 0x0030, 2, 1, 0x13030F06, 0x13031206}, {0x01, 0x00A0, 0, 1, 0x13010E06, 0x13011106},
        {0x01, 0x2020, 0, 1, 0x13010D0F, 0x1301100F}, {0x00, 0x0000, 0, 1, 0x13040006, 0x13040006},
        {0x00, 0x0012, 1, 1, 0x13050306, 0x13050906}, {0x00, 0x0082, 2, 3, 0x13060205, 0x13060805},
        {0x00, 0x0020, 0, 1, 0x13040D06, 0x13041006},
    };
    for (const Case &c : cases) {
        // The table pointer may be null, since the identifier depends on target, media, mode and
        // dither and not on the table's contents.
        USERCALIBTBL entry = {c.target, 0, c.media, nullptr};
        USERCALIBINFO info = {1, 8, 8, &entry};
        EXPECT_EQ(ctL10_GetCalibDataID(&info, c.mode, c.dither, 0), c.id) << std::hex << c.id;
        EXPECT_EQ(ctL10_GetEdgeCalibDataID(&info, c.mode, c.dither, 0), c.edgeID)
            << std::hex << c.id;
    }
    // Without calibration information there is no identifier, and the answer is 0.
    EXPECT_EQ(ctL10_GetCalibDataID(nullptr, 1, 0, 0), 0u);
}

TEST(ColourTableLevel10, EdgeFlagAndMonochromeLuts) {
    Work flagged({CtWords(0x14000000, 0, 1)});
    EXPECT_EQ(flagged.table->lpfnCTL10GetEdgeFlag(&flagged.record, "P", 0), 1);
    Work plain({CtWords(0x14000000, 0, 0)});
    EXPECT_EQ(plain.table->lpfnCTL10GetEdgeFlag(&plain.record, "P", 0), 0);
    // A null handle is answered like a cleared flag.
    EXPECT_EQ(plain.table->lpfnCTL10GetEdgeFlag(nullptr, "P", 0), 0);

    // Grey-to-K switch 1: the payload's 16-bit entries come out of their little-endian storage;
    // any other switch: the falling built-in line.
    Bytes lut;
    // Entry 200 holds 600, well away from the 880 that the built-in line gives there, so the two
    // sources cannot be confused.
    for (int k = 0; k < 256; ++k) PutLE16(lut, uint16_t(k * 3));
    for (uint32_t sw : {1u, 0u}) {
        Work work({CtWords(0x07000000, 0, sw), CtPayload16(0x08010000, {42}, lut)});
        Params p;
        EXPECT_EQ(p.Get(work, "P", 0x00), 1);
        // The identifier in word 0 is reported for both switch values, even when the record's
        // curve is not used.
        EXPECT_EQ(p.grayToKID[1], 42u);
        // Stops the test on a null pointer, because the next check reads through it.
        ASSERT_NE(p.mono[1].lpMonoLut, nullptr);
        // With the switch at 0 the line falls by 16 a level from 4080 at level 0, which gives 55 x
        // 16 = 880 at level 200.
        EXPECT_EQ(p.mono[1].lpMonoLut[200], sw == 1 ? 600 : (255 - 200) * 16);
    }
}

}  // namespace
