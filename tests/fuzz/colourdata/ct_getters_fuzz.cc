// The colour-table getters of levels 6 to 10 under the colour-data fuzz target: a separate unit,
// as the engine's getter records and the module's entry tables are not declared together.
#include "tests/fuzz/colourdata/ct_getters_fuzz.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "colour/calib_records.h"
#include "colourdata/ct_params.h"
#include "colourdata/ct_params_l10.h"
#include "tests/colourdata/ct_fixture.h"

// Declared by hand, and C linkage carries no parameter types: if the module's signature changes,
// this still links, so keep the two in step.
extern "C" void *CMI_GetEntryPoint(uint32_t kind, int32_t level);

namespace {

// Keeps reads of handed-out tables from being dropped.
void Sink(uint32_t value) {
    // The empty assembly statement claims to use the value, so the compiler has to compute it and
    // with it every read that was added into it.
    asm volatile("" : : "r"(value));
}

}  // namespace

// A calibration record whose blocks are as large as the engine functions read, with the F values
// and a few readings taken from the input.
struct CtFuzzCalibration::Data {
    // Holds raw pointers into the vectors and arrays below, so a member-by-member copy of Data
    // still points into the object it was copied from.
    CALIB4 record = {};
    std::array<std::vector<uint8_t>, 12> readings;
    std::array<std::vector<uint16_t>, 2> soft;
    USERCALIBTBL entries[3] = {};
    std::array<std::vector<uint16_t>, 3> userTables;
    USERCALIBINFO user = {3, 8, 12, entries};
    TONERTUNEPARAM tune = {};
    TONERSAVEPARAM save = {};
    uint32_t tableTypes[3] = {};

    Data(const uint8_t *data, size_t size) {
        // Addresses of the record's pointer fields, so that one loop can fill all twelve; the
        // order decides which input bytes each field gets.
        void **slots[12] = {
            &record.lpDhalf_Y_Current,   &record.lpDhalf_M_Current,   &record.lpDhalf_C_Current,
            &record.lpDhalf_K_Current,   &record.lpVELTRAlite_Y,      &record.lpVELTRAlite_M,
            &record.lpVELTRAlite_C,      &record.lpVELTRAlite_K,      &record.lpDhalf_Y_SoftCalib,
            &record.lpDhalf_M_SoftCalib, &record.lpDhalf_C_SoftCalib, &record.lpDhalf_K_SoftCalib};
        for (size_t i = 0; i < 12; ++i) {
            readings[i].assign(20, 0);
            for (size_t k = 0; k < 20; ++k)
                readings[i][k] = size == 0 ? uint8_t(40 + 10 * k) : data[(i * 20 + k) % size];
            *slots[i] = readings[i].data();
        }
        for (size_t s = 0; s < 2; ++s) {
            // Four runs of 4081 words, one after the other.
            soft[s].assign(4 * 4081, 0);
            // A byte times 16 reaches at most 255 * 16 = 4080, the last index of a 4081-entry run.
            for (size_t i = 0; i < soft[s].size(); ++i)
                soft[s][i] = static_cast<uint16_t>(size == 0 ? i : data[i % size] * 16);
        }
        record.lpCalibTable_SoftCalib_0 = soft[0].data();
        record.lpCalibTable_SoftCalib_1 = soft[1].data();
        record.dwCoverage_Y = record.dwCoverage_M = record.dwCoverage_C = 70;
        record.dwCoverage_K = 100;
        // Indexes four fields through the first one, so they have to stay adjacent in the record.
        int8_t *f = &record.chFvalue_Y;
        // The remainder keeps the sign, giving -9 to 9: byte 0xF0 is -16 and becomes -6.
        for (size_t c = 0; c < 4; ++c) f[c] = size > c ? static_cast<int8_t>(data[c]) % 10 : 1;
        for (size_t k = 0; k < 3; ++k) {
            userTables[k].assign(4 * 256, 0);
            // Object ids are 0, 1, 2 or, when byte 5 is odd, 1, 2, 3.
            entries[k].dwObjectID = static_cast<uint32_t>(k + (size > 5 ? data[5] % 2 : 0));
            entries[k].lpCalibrationTable = userTables[k].data();
        }
        record.lpUserCalibInfo = &user;
        // Uses bytes 6 to 17, one for each value; those beyond the input's end become 0. Bytes 18
        // to 21 then supply the save pattern and the table types.
        for (size_t r = 0; r < 3; ++r)
            for (size_t c = 0; c < 4; ++c)
                tune.chTonerTune[r][c] = size > 6 + r * 4 + c ? int8_t(data[6 + r * 4 + c]) : 0;
        save.chTonerSavePattern = size > 18 ? int8_t(data[18] % 12) : 3;
        for (size_t k = 0; k < 3; ++k) tableTypes[k] = size > 19 + k ? data[19 + k] % 4 : k + 1;
    }
};

// The parameter getter of a colour-table level 6 to 9 on a work record after Setup, with every
// output the engine hands over.
void ExerciseCtGetters(int32_t level, void **work, const char *printer,
                       const CtFuzzCalibration &source, unsigned modeIndex) {
    // The level has to be one the module has a table for, as the result is used unchecked. This
    // view also serves the other levels for the sub-object calls at the end.
    const auto *table = static_cast<const CT_LEVEL_9 *>(CMI_GetEntryPoint(2, level));
    // Colour with CAD, monochrome, and high-precision colour with the half-input bit.
    constexpr int16_t kModes[] = {0x41, 0x00, 0xA1};
    // A list of one: modeIndex 4, for instance, gives 4 % 3 = 1 and so mode 0x00.
    for (int16_t mode : {kModes[modeIndex % 3]}) {
        // The getters work on a copy, but its pointers still lead into the source. The user table
        // links are redirected below; the readings and soft tables stay shared, so the source has
        // to outlive the calls.
        CtFuzzCalibration::Data calib = *source.data;
        calib.user.lpUserCalibTable = calib.entries;
        calib.record.lpUserCalibInfo = &calib.user;
        for (size_t k = 0; k < 3; ++k)
            calib.entries[k].lpCalibrationTable = calib.userTables[k].data();
        int16_t ditherEx[3] = {0x0201, 0x2000, 0x0010};
        uint32_t transferID[3] = {}, cadType = 0, grayToK[3] = {};
        LUTPARAM lutparam[3] = {};
        LUTPARAMHQ lutHQ[3] = {};
        MONOLUTPARAM mono[3] = {};
        int32_t outBits[3] = {};
        void *gamma[3] = {};
        zv::test::CtEngineTables out;
        uint16_t *cbc[3] = {};
        GAMMALUTPARAM gammas[3] = {};
        if (level == 10) {
            const auto *table10 = static_cast<const CT_LEVEL_10 *>(CMI_GetEntryPoint(2, 10));
            // make_unique zeroes the record, so the sums below read defined values even if the
            // getter fills nothing in.
            auto tor = std::make_unique<TORPARAM>();
            CTPARAMMAIN main = {1, tor.get()};
            CTPARAMOPTION option = {1, &calib.tune, &calib.save};
            // The main getter, then the edge getter (whose curves replace the main ones).
            table10->lpfnCTGetParameterL10(work, printer, 0xD000, nullptr, int16_t(mode | 0x320),
                                           &calib.record, ditherEx, transferID, lutparam,
                                           out.table2.data(), &cadType, out.table3, grayToK, mono,
                                           lutHQ, outBits, out.addDmaxPointers, gamma, &calib.user,
                                           2, cbc, gammas, &main, &option, calib.tableTypes);
            // The edge call takes the bare mode, while the main call adds 0x320 (0x41 becomes
            // 0x361). Its own gamma array keeps the main call's results from passing for edge
            // curves.
            GAMMALUTPARAM edgeGammas[3] = {};
            table10->lpfnGetEdgeParameterL10(work, printer, 0xD000, nullptr, mode, &calib.record,
                                             ditherEx, transferID, lutparam, out.table2.data(),
                                             &cadType, out.table3, grayToK, mono, lutHQ, outBits,
                                             out.addDmaxPointers, gamma, &calib.user, 1, cbc,
                                             edgeGammas, &main, &option, calib.tableTypes);
            uint32_t sum = table10->lpfnCTL10GetEdgeFlag(work, printer, 0xD000);
            for (size_t i = 0; i < 3; ++i) {
                // Index 4 * 4081 - 1 = 16323 is the last word of four full curves, so a shorter
                // buffer is overrun here. Null means that nothing was handed out.
                if (cbc[i] != nullptr) sum += cbc[i][4 * 4081 - 1];
                if (edgeGammas[i].lpDefaultLUT != nullptr)
                    sum += edgeGammas[i].lpDefaultLUT[4 * 4081 - 1];
            }
            for (size_t c = 0; c < 4; ++c)
                sum += tor->dwTORPreLut[c][4080] + tor->dwTORPostLut[c][0];
            Sink(sum);
        } else if (level == 9) {
            table->lpfnCTGetParameterL9(work, printer, 0xD000, nullptr, mode, &calib.record,
                                        ditherEx, transferID, lutparam, out.table2.data(), &cadType,
                                        out.table3, grayToK, mono, lutHQ, outBits,
                                        out.addDmaxPointers, gamma, &calib.user, 2);
        } else {
            // Levels 6 to 8 share the layout of level 6 and its getter type.
            const auto *low = static_cast<const CT_LEVEL_6 *>(CMI_GetEntryPoint(2, level));
            // This getter takes neither the user calibration nor the number after it that level 9
            // is given.
            low->lpfnCTGetParameterL6(work, printer, 0xD000, nullptr, mode, &calib.record, ditherEx,
                                      transferID, lutparam, out.table2.data(), &cadType, out.table3,
                                      grayToK, mono, lutHQ, outBits, out.addDmaxPointers, gamma);
        }
        // What was handed out is readable to its fixed sizes.
        uint32_t sum = 0;
        for (size_t i = 0; i < 3; ++i) {
            // Touching only the last byte is enough to show a table shorter than its fixed size;
            // null pointers are skipped.
            for (void *lut : {lutparam[i].lpLut1, lutparam[i].lpLut2, lutHQ[i].lpLut1})
                if (lut != nullptr) sum += static_cast<const uint8_t *>(lut)[kColourLutBytes - 1];
            if (mono[i].lpMonoLut != nullptr) sum += mono[i].lpMonoLut[255];
            if (gamma[i] != nullptr)
                sum += static_cast<const uint8_t *>(gamma[i])[kDitherGammaEntries - 1];
        }
        uint32_t w[7];
        // Reached through the level 9 view for every level, so these two slots must sit at the
        // same place in all the tables.
        const int32_t count = table->lpfnCTL9GetSubObjectCount(work, printer, 0xD000);
        // Asks for indices 0 to 4 without regard to the count, so those past the end are tried as
        // well.
        for (uint32_t index = 0; index <= 4; ++index)
            table->lpfnCTL9GetSubObjectData(work, printer, 0xD000, index, &w[0], &w[1], &w[2],
                                            &w[3], &w[4], &w[5], &w[6]);
        (void)count;
        Sink(sum);
    }
}

// Defined here because Data is complete only in this unit; the header merely declares it.
CtFuzzCalibration::CtFuzzCalibration(const uint8_t *bytes, size_t size)
    : data(std::make_unique<Data>(bytes, size)) {}
// Defaulting this in the header would not compile where Data is incomplete, since unique_ptr has
// to delete it.
CtFuzzCalibration::~CtFuzzCalibration() = default;

// The row numbers are fixed, so the tables must keep at least that many rows, each with a name
// that is not null. The caller picks a name modulo the list's length, so adding or removing one
// changes which printer a saved input exercises.
std::vector<std::string> CtModelNames() {
    return {CTL6_InfoTable[0].modelName,         CTL6_InfoTable[4].modelName,
            CTL7_InfoTable[0].modelName,         CTL7_InfoTable[5].modelName,
            CTL8_InfoTable[0].modelName,         CTL8_InfoTable[4].modelName,
            CtDefaultLutInfoL10[0].modelName,    CtDefaultLutInfoL10[2].modelName,
            CtNoObjectUserCalibrationTableL10[1]};
}
