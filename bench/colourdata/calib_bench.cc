// The patch calibration module at a page start: the smoothing of one 4081-entry table (target at
// most 20 us) and a whole type-2 (soft Dhalf) calibration of both table sets (at most 2 ms), on
// one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "colourdata/ipt_calib.h"

namespace {

void BM_IPTCalibSMLUT(benchmark::State &state) {
    std::vector<IptWord> source(kIptEntries), table(kIptEntries), buffer(kIptEntries);
    for (size_t i = 0; i < kIptEntries; ++i)
        source[i] = static_cast<IptWord>(std::min<size_t>(4080, i + (i * 7919 % 97)));
    for (auto _ : state) {
        std::memcpy(table.data(), source.data(), sizeof(IptTable));
        IPTCalibSMLUT(table.data(), buffer.data());
        benchmark::DoNotOptimize(table.data());
    }
}
BENCHMARK(BM_IPTCalibSMLUT)->Unit(benchmark::kMicrosecond);

void BM_SoftDhalfCalibration(benchmark::State &state) {
    auto work = std::make_unique<IptCalibWork>();
    std::memset(work.get(), 0, sizeof *work);
    auto soft0 = std::make_unique<IptTable[]>(4), soft1 = std::make_unique<IptTable[]>(4);
    for (size_t c = 0; c < 4; ++c) {
        for (size_t i = 0; i < kIptEntries; ++i) {
            soft0[c][i] = static_cast<IptWord>(std::min<size_t>(4080, i + i * (4080 - i) / 20000));
            soft1[c][i] = static_cast<IptWord>(std::min<size_t>(4080, i + i * (4080 - i) / 15000));
        }
    }
    IptSensors sensors[4];
    const IptWord row[13] = {200, 10, 20, 30, 40, 50, 110, 140, 170, 112, 142, 172, 90};
    for (auto &r : sensors) std::memcpy(r, row, sizeof row);
    IptWord veltra[4] = {95, 95, 95, 95};
    IptByte fValues[4] = {};
    IptCalibWork &w = *work;
    IPTCalibDhalfStandardSet(sensors, w.standardDensities, w.standardLevels, w.standardVeltra,
                             soft0.get(), soft1.get(), IPTCalibSoftLevelDataS,
                             IPTCalibDhalf_densTable);
    // The current readings differ a little from the soft standard, so the step moves levels.
    IptSensors current[4];
    std::memcpy(current, sensors, sizeof current);
    for (auto &r : current) r[7] += 6;
    for (auto _ : state) {
        const IptBool ok = IPTCalibrationModul(
            1, 2, sensors, current, veltra, w.standardDensities, w.standardLevels, w.standardVeltra,
            w.tables, w.dhalf, soft0.get(), soft1.get(), w.densAdd, w.smoothing, 0, w.tonerWork,
            fValues, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (ok != 1) state.SkipWithError("the calibration failed");
        benchmark::DoNotOptimize(w.tables);
    }
}
BENCHMARK(BM_SoftDhalfCalibration)->Unit(benchmark::kMicrosecond);

}  // namespace
