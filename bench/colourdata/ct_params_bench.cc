// The colour-table parameters at every page start, on one core: a level-9 start on a full
// fixture (Setup, the getter, the sub-objects, FreeCMDF and Release; target at most 5 ms), the
// software toner limit SoftTOR2 (at most 1 ms) and the T521 calibration output (at most 3 ms).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/io.h"
#include "base/unique_fd.h"
#include "colour/calib_records.h"
#include "colourdata/ct_engines.h"
#include "colourdata/ct_params.h"
#include "colourdata/soft_tor.h"
#include "tests/colourdata/ct_fixture.h"

extern "C" int32_t CTL9_Setup(void **work, const char *printerName, const char *dataFolder);
extern "C" void CTL9_Release(void **work);
extern "C" void CTL9_FreeCMDF(void **work);

namespace {

using zv::test::Bytes;
using zv::test::CtPayload12;
using zv::test::CtPayload16;
using zv::test::CtRecordSpec;
using zv::test::CtWords;

constexpr const char *kPrinter = "Zorvan LBP-C510";

Bytes Lut() {
    Bytes lut(kColourLutBytes);
    for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<uint8_t>(i * 37 >> 3);
    return lut;
}

// Every record a level-9 start reads.
std::vector<CtRecordSpec> FullRecords() {
    Bytes curve(4 * 256 * 4);
    for (std::size_t i = 0; i < curve.size(); i += 4) curve[i] = static_cast<uint8_t>(i / 4);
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

class Folder {
public:
    Folder() {
        char pattern[] = "/tmp/zvctbench.XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        folder_ = pattern;
        const Bytes file = zv::test::CtFile(FullRecords(), 9, kPrinter);
        path_ = folder_ + "/ZvKD_01A.DAT";
        zv::base::UniqueFd fd(open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!fd || !zv::base::WriteAll(fd.get(), file.data(), file.size())) std::abort();
    }
    ~Folder() {
        unlink(path_.c_str());
        rmdir(folder_.c_str());
    }
    const char *path() const { return folder_.c_str(); }

private:
    std::string folder_, path_;
};

using EngineTables = zv::test::CtEngineTables;

void BM_Level9Start(benchmark::State &state) {
    static const Folder folder;
    EngineTables out;
    std::vector<uint16_t> user(4 * 256);
    USERCALIBTBL entry = {1, 0, 0, user.data()};
    USERCALIBINFO info = {1, 8, 12, &entry};
    for (auto _ : state) {
        CALIB4 calib = {};
        calib.chFvalue_C = 2;
        int16_t ditherEx[3] = {0, 0, 0};
        uint32_t transferID[3] = {}, cad = 0, grey[3] = {};
        LUTPARAM lut[3] = {};
        LUTPARAMHQ lutHQ[3] = {};
        MONOLUTPARAM mono[3] = {};
        int32_t bits[3] = {};
        void *gamma[3] = {};
        void *work = nullptr;
        if (!CTL9_Setup(&work, kPrinter, folder.path())) state.SkipWithError("no data file");
        CT_GetParameterL9(&work, kPrinter, 0xD000, nullptr, 0x01, &calib, ditherEx, transferID, lut,
                          out.table2.data(), &cad, out.table3, grey, mono, lutHQ, bits, nullptr,
                          gamma, &info, 2);
        uint32_t w[7];
        for (uint32_t index = 1; index <= 3; ++index)
            CTL9_GetSubObjectData(&work, kPrinter, 0xD000, index, &w[0], &w[1], &w[2], &w[3], &w[4],
                                  &w[5], &w[6]);
        CTL9_FreeCMDF(&work);
        CTL9_Release(&work);
    }
}
BENCHMARK(BM_Level9Start)->Unit(benchmark::kMillisecond);

void BM_SoftTOR2(benchmark::State &state) {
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
    void **slots[12] = {
        &calib.lpDhalf_Y_Current,   &calib.lpDhalf_M_Current,   &calib.lpDhalf_C_Current,
        &calib.lpDhalf_K_Current,   &calib.lpVELTRAlite_Y,      &calib.lpVELTRAlite_M,
        &calib.lpVELTRAlite_C,      &calib.lpVELTRAlite_K,      &calib.lpDhalf_Y_SoftCalib,
        &calib.lpDhalf_M_SoftCalib, &calib.lpDhalf_C_SoftCalib, &calib.lpDhalf_K_SoftCalib};
    const uint8_t row[13] = {200, 10, 20, 30, 40, 50, 110, 140, 170, 112, 142, 172, 90};
    for (std::size_t i = 0; i < 12; ++i) {
        readings[i].assign(row, row + 13);
        if (i >= 8) readings[i][7] -= 4;
        *slots[i] = readings[i].data();
    }
    std::array<std::vector<uint16_t>, 2> soft;
    for (std::size_t s = 0; s < 2; ++s) {
        soft[s].resize(4 * 4081);
        for (std::size_t i = 0; i < soft[s].size(); ++i) {
            const uint16_t v =
                static_cast<uint16_t>(std::min<std::size_t>(4080, i % 4081 + s * 30));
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
        if (ok != 1) state.SkipWithError("no tables");
    }
}
BENCHMARK(BM_GetCalOutputTbl_T521)->Unit(benchmark::kMillisecond);

}  // namespace
