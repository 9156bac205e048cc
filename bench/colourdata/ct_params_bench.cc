// The colour-table parameters at every page start, on one core: a level-9 start on a full
// fixture (Setup, the getter, the sub-objects, FreeCMDF and Release; target at most 5 ms), the
// software toner limit SoftTOR2 (at most 1 ms), the T521 calibration output (at most 3 ms) and a
// level-10 start with every record present (at most 5 ms).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/heap.h"
#include "base/io.h"
#include "base/unique_fd.h"
#include "colour/calib_records.h"
#include "colourdata/ct_engines.h"
#include "colourdata/ct_params.h"
#include "colourdata/ct_params_l10.h"
#include "colourdata/soft_tor.h"
#include "tests/colourdata/ct_fixture.h"

// Declared by hand, so the signatures must be kept equal to the definitions: with C linkage the
// linker does not compare parameter types. Setup is read below as returning zero on failure.
extern "C" int32_t CTL9_Setup(void **work, const char *printerName, const char *dataFolder);
extern "C" void CTL9_Release(void **work);
extern "C" void CTL9_FreeCMDF(void **work);
extern "C" int32_t CTL10_Setup(void **work, const char *printerName, const char *dataFolder);
extern "C" void CTL10_Release(void **work);
extern "C" void CTL10_FreeCMDF(void **work);

namespace {

// The host filter keeps page-sized blocks in its heap from its start; these page benchmarks
// allocate as it does.
[[maybe_unused]] const bool kHeapAsHostFilter = (zv::base::KeepPageBuffersInHeap(), true);

using zv::test::Bytes;
using zv::test::CtPayload12;
using zv::test::CtPayload16;
using zv::test::CtRecordSpec;
using zv::test::CtWords;

// The data files are built under this name and the engines look it up again, so both uses have to
// share it.
constexpr const char *kPrinter = "Zorvan LBP-C510";

Bytes Lut() {
    Bytes lut(kColourLutBytes);
    // Gives a repeatable, uneven byte pattern: entry 8 is 37, and entry 100 is 462, which wraps to
    // 206.
    for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<uint8_t>(i * 37 >> 3);
    return lut;
}

// Every record a level-9 start reads.
std::vector<CtRecordSpec> FullRecords() {
    Bytes curve(4 * 256 * 4);
    // Sets just the first byte of each four-byte entry, which makes little-endian words that count
    // from 0 to 255 and start again for each of the four blocks.
    for (std::size_t i = 0; i < curve.size(); i += 4) curve[i] = static_cast<uint8_t>(i / 4);
    // With every byte 1, a 16-bit entry reads 0x0101 in either byte order.
    Bytes table(4 * 256 * 2, 1);
    return {CtPayload12(0x01010101, 4, Lut()),
            CtPayload12(0x01010201, 4, Lut()),
            CtWords(0x0B000000, 0, 1),
            CtWords(0x12000000, 0, 511),
            CtPayload16(0x10000000, {}, curve),
            CtPayload16(0x11000000, {}, curve),
            CtPayload16(0x0A010000, {1, 0x8101, 1, 300, 600, 1200}, Bytes(4, 0)),
            CtPayload16(0x0A020000, {1, 0x8201, 1, 300, 600, 1200}, Bytes(4, 0)),
            CtPayload16(0x13010106, {0, 8, 12}, table)};
}

// Owns a temporary folder with one colour data file in it. The benchmarks keep it in a static, so
// the file is written once and removed at normal exit; a failure while building it aborts the run.
class Folder {
public:
    // The level goes into the file along with the records, so a caller that passes other records
    // must pass the level that fits them.
    explicit Folder(const std::vector<CtRecordSpec> &records = FullRecords(), uint32_t level = 9) {
        char pattern[] = "/tmp/zvctbench.XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        folder_ = pattern;
        const Bytes file = zv::test::CtFile(records, level, kPrinter);
        path_ = folder_ + "/ZvKD_01A.DAT";
        zv::base::UniqueFd fd(open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!fd || !zv::base::WriteAll(fd.get(), file.data(), file.size())) std::abort();
    }
    ~Folder() {
        // The file has to go first, because rmdir removes only an empty folder.
        unlink(path_.c_str());
        rmdir(folder_.c_str());
    }
    const char *path() const { return folder_.c_str(); }

private:
    std::string folder_, path_;
};

using EngineTables = zv::test::CtEngineTables;

// The engine's record members a getter fills, fresh for each start.
struct GetterOutputs {
    int16_t ditherEx[3] = {0, 0, 0};
    uint32_t transferID[3] = {}, cad = 0, grey[3] = {};
    LUTPARAM lut[3] = {};
    LUTPARAMHQ lutHQ[3] = {};
    MONOLUTPARAM mono[3] = {};
    int32_t bits[3] = {};
    void *gamma[3] = {};
};

void BM_Level9Start(benchmark::State &state) {
    // The library may call this function several times while it settles the iteration count; a
    // static keeps the file from being written again and leaves that work out of the timed loop.
    static const Folder folder;
    EngineTables out;
    std::vector<uint16_t> user(4 * 256);
    USERCALIBTBL entry = {1, 0, 0, user.data()};
    USERCALIBINFO info = {1, 8, 12, &entry};
    for (auto _ : state) {
        CALIB4 calib = {};
        calib.chFvalue_C = 2;
        // Built anew on each pass, so no pointer or count from the previous start is still there
        // when the getter runs.
        GetterOutputs o;
        void *work = nullptr;
        if (!CTL9_Setup(&work, kPrinter, folder.path())) state.SkipWithError("no data file");
        CT_GetParameterL9(&work, kPrinter, 0xD000, nullptr, 0x01, &calib, o.ditherEx, o.transferID,
                          o.lut, out.table2.data(), &o.cad, out.table3, o.grey, o.mono, o.lutHQ,
                          o.bits, nullptr, o.gamma, &info, 2);
        // Receives the seven results of a sub-object query; each index overwrites those of the one
        // before, as only the time of the calls matters.
        uint32_t w[7];
        for (uint32_t index = 1; index <= 3; ++index)
            CTL9_GetSubObjectData(&work, kPrinter, 0xD000, index, &w[0], &w[1], &w[2], &w[3], &w[4],
                                  &w[5], &w[6]);
        // The order is fixed: FreeCMDF works on the handle that Release then takes back, so it
        // must come first.
        CTL9_FreeCMDF(&work);
        CTL9_Release(&work);
    }
}
BENCHMARK(BM_Level9Start)->Unit(benchmark::kMillisecond);

void BM_SoftTOR2(benchmark::State &state) {
    // The image is built once outside the loop, which leaves only the SoftTOR2 call and its small
    // argument array in the measured time.
    const zv::test::CtImage image(zv::test::CtFile(FullRecords(), 9, kPrinter));
    for (auto _ : state) {
        char f[4] = {0, 0, 2, 0};
        benchmark::DoNotOptimize(SoftTOR2(image.get(), kPrinter, 0x01, f));
    }
}
BENCHMARK(BM_SoftTOR2)->Unit(benchmark::kMicrosecond);

void BM_GetCalOutputTbl_T521(benchmark::State &state) {
    CALIB3 calib = {};
    std::array<std::vector<uint8_t>, 12> readings;
    // The addresses of the twelve reading pointers, in three groups of four: current, VELTRAlite
    // and soft calibration. One loop can then fill them, and the index tells the group.
    void **slots[12] = {
        &calib.lpDhalf_Y_Current,   &calib.lpDhalf_M_Current,   &calib.lpDhalf_C_Current,
        &calib.lpDhalf_K_Current,   &calib.lpVELTRAlite_Y,      &calib.lpVELTRAlite_M,
        &calib.lpVELTRAlite_C,      &calib.lpVELTRAlite_K,      &calib.lpDhalf_Y_SoftCalib,
        &calib.lpDhalf_M_SoftCalib, &calib.lpDhalf_C_SoftCalib, &calib.lpDhalf_K_SoftCalib};
    const uint8_t row[13] = {200, 10, 20, 30, 40, 50, 110, 140, 170, 112, 142, 172, 90};
    for (std::size_t i = 0; i < 12; ++i) {
        readings[i].assign(row, row + 13);
        // The soft calibration rows start at index 8. Their eighth reading drops from 140 to 136,
        // so that they differ from the current readings.
        if (i >= 8) readings[i][7] -= 4;
        *slots[i] = readings[i].data();
    }
    std::array<std::vector<uint16_t>, 2> soft;
    for (std::size_t s = 0; s < 2; ++s) {
        soft[s].resize(4 * 4081);
        for (std::size_t i = 0; i < soft[s].size(); ++i) {
            // Each of the four 4081-entry blocks is a rising line; the second set lies 30 higher
            // and is capped, so entry 4070 gives 4080 and not 4100.
            const uint16_t v =
                static_cast<uint16_t>(std::min<std::size_t>(4080, i % 4081 + s * 30));
            // Swaps the two bytes, so that a little-endian host stores the high byte first: 4080,
            // or 0x0FF0, becomes 0xF00F.
            soft[s][i] = static_cast<uint16_t>(v >> 8 | v << 8);
        }
    }
    calib.lpCalibTable_SoftCalib_0 = soft[0].data();
    calib.lpCalibTable_SoftCalib_1 = soft[1].data();
    EngineTables out;
    int16_t ditherEx[3] = {0, 0x0001, 0x2000};
    for (auto _ : state) {
        const int32_t ok =
            GetCalOutputTbl_T521(&calib, ditherEx, out.table2.data(), nullptr, kPrinter, 0x01,
                                 out.table3, nullptr, out.addDmaxPointers);
        // Success is exactly 1 here; any other result marks the benchmark as failed.
        if (ok != 1) state.SkipWithError("no tables");
    }
}
BENCHMARK(BM_GetCalOutputTbl_T521)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

void PutLE32(Bytes &out, uint32_t v) {
    // Shifting writes the low byte first whatever the host's byte order: 250 becomes FA 00 00 00.
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
}

// A CBC table record: 4 channels x count values.
CtRecordSpec Cbc(uint32_t kind, uint32_t part, uint32_t count, uint32_t value) {
    Bytes payload;
    // The entries cycle through value, value + 1 and value + 2, so a table is not constant unless
    // it has a single entry.
    for (uint32_t i = 0; i < 4 * count; ++i) PutLE32(payload, value + i % 3);
    // The part moves the top byte of the id and the kind the next one: part 2 of kind 8 gives
    // 0x0F090000. The second number, 13 + part, equals that top byte.
    return {0x0D010000u + part * 0x01000000u + kind * 0x10000u,
            {zv::test::CmdfFamily::kColourTable, 13 + part, 2, {0, 0, 4, count}, payload}};
}

// Every record a level-10 start reads: the level-9 ones, CBC tables of every kind, tone-band
// rates and signals, control points and three default calibration tables.
std::vector<CtRecordSpec> Level10Records() {
    std::vector<CtRecordSpec> records = FullRecords();
    // Entries per channel for kinds 0 to 8. Each kind gets one record in each of the three parts,
    // 27 in all.
    const uint32_t counts[9] = {17, 1, 1, 1, 1, 1, 10, 10, 10};
    for (uint32_t k = 0; k < 9; ++k) {
        records.push_back(Cbc(k, 0, counts[k], 250));
        records.push_back(Cbc(k, 1, counts[k], 130));
        records.push_back(Cbc(k, 2, counts[k], 128));
    }
    Bytes rates, signals;
    // The rates run from 248 to 264 in steps of one, and the 51 entries hold that run three times.
    for (int i = 0; i < 51; ++i) PutLE32(rates, static_cast<uint32_t>(256 + i % 17 - 8));
    for (int i = 0; i < 3 * 4081; ++i) PutLE32(signals, static_cast<uint32_t>(i % 500));
    const auto payload20 = [](uint32_t id, Bytes payload) {
        return CtRecordSpec{
            id, {zv::test::CmdfFamily::kColourTable, 21, {}, {0, 0, 0, 0}, std::move(payload)}};
    };
    records.push_back(payload20(0x15000000, rates));
    records.push_back(payload20(0x16000000, signals));
    // There are 17 x 17 x 17 nodes of 21 bytes: a count, ten bytes for the first coordinates and
    // ten for the second. With four points set, the remaining places stay zero.
    Bytes grid(4913 * 21, 0);
    for (std::size_t node = 0; node < 4913; ++node) {
        uint8_t *at = grid.data() + 21 * node;
        const uint8_t points[4][2] = {{0, 0}, {64, 70}, {192, 180}, {255, 255}};
        at[0] = 4;
        for (int i = 0; i < 4; ++i) {
            at[1 + i] = points[i][0];
            at[11 + i] = points[i][1];
        }
    }
    records.push_back(CtPayload12(0x17000000, 0, grid));
    Bytes table(4 * 256 * 2, 1);
    // These two join the 0x13010106 table that FullRecords already supplied, which makes the three
    // default calibration tables.
    records.push_back(CtPayload16(0x13010105, {0, 8, 8}, table));
    records.push_back(CtPayload16(0x13020105, {0, 8, 8}, table));
    return records;
}

// Setup, both getters (the edge one on its own work record), the sub-objects, FreeCMDF and
// Release, with three user tables and toner-tune and toner-save options.
void BM_Level10Start(benchmark::State &state) {
    static const Folder folder(Level10Records(), 10);
    EngineTables out;
    std::array<std::vector<uint16_t>, 3> user;
    USERCALIBTBL entries[3];
    for (uint32_t k = 0; k < 3; ++k) {
        // Each user table is flat, at 0, 40 and 80, so the three can be told apart by content.
        user[k].assign(4 * 256, static_cast<uint16_t>(k * 40));
        entries[k] = {1, k, k % 2, user[k].data()};
    }
    uint32_t types[3] = {2, 1, 2};
    // Allocated once, zeroed, and shared by all passes; main only borrows it.
    auto tor = std::make_unique<TORPARAM>();
    for (auto _ : state) {
        USERCALIBINFO info = {3, 8, 8, entries};
        CALIB4 calib = {};
        calib.chFvalue_C = 2;
        calib.dwCoverage_Y = calib.dwCoverage_M = calib.dwCoverage_C = 70;
        calib.dwCoverage_K = 100;
        TONERTUNEPARAM tune = {};
        tune.chTonerTune[0][1] = 3;
        TONERSAVEPARAM save = {};
        save.chTonerSavePattern = 4;
        CTPARAMMAIN main = {1, tor.get()};
        // The option record points at the tune and save objects of this pass, so they must be
        // declared before it and live until both getters have returned.
        CTPARAMOPTION option = {1, &tune, &save};
        GetterOutputs o;
        uint16_t *cbc[3] = {};
        GAMMALUTPARAM gammas[3] = {};
        void *work = nullptr, *edge = nullptr;
        if (!CTL10_Setup(&work, kPrinter, folder.path())) state.SkipWithError("no data file");
        CT_GetParameterL10(&work, kPrinter, 0xD000, nullptr, 0x21, &calib, o.ditherEx, o.transferID,
                           o.lut, out.table2.data(), &o.cad, out.table3, o.grey, o.mono, o.lutHQ,
                           o.bits, nullptr, o.gamma, &info, 2, cbc, gammas, &main, &option, types);
        // The edge getter has its own handle but is given the same output objects as the first
        // call, so after it they hold whatever it wrote last.
        CTL10_Setup(&edge, kPrinter, folder.path());
        CT_GetEdgeParameterL10(&edge, kPrinter, 0xD000, nullptr, 0x21, &calib, o.ditherEx,
                               o.transferID, o.lut, out.table2.data(), &o.cad, out.table3, o.grey,
                               o.mono, o.lutHQ, o.bits, nullptr, o.gamma, &info, 2, cbc, gammas,
                               &main, &option, types);
        uint32_t w[7];
        for (uint32_t index = 1; index <= 3; ++index)
            CTL10_GetSubObjectData(&work, kPrinter, 0xD000, index, &w[0], &w[1], &w[2], &w[3],
                                   &w[4], &w[5], &w[6]);
        benchmark::DoNotOptimize(cbc[0]);
        // Both handles are freed of their file data before either is released, and the releases
        // run in the reverse order of the two Setup calls.
        CTL10_FreeCMDF(&work);
        CTL10_FreeCMDF(&edge);
        CTL10_Release(&edge);
        CTL10_Release(&work);
    }
}
BENCHMARK(BM_Level10Start)->Unit(benchmark::kMillisecond);

}  // namespace
