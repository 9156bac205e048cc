// A colour A4 page at 600 dpi (4961 x 7016 pixels; the upper half a photo of slow gradients with
// noise, the lower half lines of black text strokes on white) through the colour API as the page
// data generator drives it: zrctConvertLine on a colour-table object that the colour data file
// gives look-up type 7, then zrhtConvertLine for each of the four planes, in milliseconds per
// page; and the peak resident size after 50 pages against one.
//
// The objects come from the built colour engine library, which loads the colour-data module by
// bare name from its own folder; the data file is written by the colour data builder into a
// private folder: a level-7 model row, both look-up tables with transfer type 7 and the dither
// gamma of the Gradation dither. The colour-table objects start with a soft calibration. A start
// that does not choose type 7 for every kind is an error, so the numbers never silently come from
// the plain kernel.
//
// The page is cut into bands of 256 lines; range(0) workers take bands in turn, each with a
// colour-table object and a halftone object of its own, and screen the four planes of their band.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/peak_rss.h"
#include "colour/CMLIB32/ct_records.h"
#include "colour/WRAPPER/zrapi.h"
#include "tests/colourdata/ct_fixture.h"

namespace {

constexpr int kWidth = 4961;
constexpr int kHeight = 7016;
constexpr int kBand = 256;
constexpr int kPlaneBytes = (kWidth + 7) / 8;

constexpr char kPrinter[] = "Zorvan LBP-C710 KD";  // a model row of colour-table level 7
constexpr short kColourMode = 0x01;
constexpr short kGradation = 0x20;  // the dither whose gamma the file holds
constexpr short kA4 = 9;
constexpr short kPdl = short(0xD000);  // the PDL whose colour module is libzvlumocmr.so
constexpr uint32_t kTransferType7 = 7;
constexpr short kSoftCalibVersion = 2;  // the calibration version of a ZRCalib3 record

// Line y of the page as packed RGB.
void PageLine(int y, std::vector<uint8_t> &line) {
    std::mt19937 random(static_cast<unsigned>(y));
    line.assign(3 * static_cast<size_t>(kWidth), 255);
    if (y < kHeight / 2) {
        for (int x = 0; x < kWidth; ++x) {
            const double u = x / 300.0, v = y / 250.0;
            uint8_t *p = &line[3 * static_cast<size_t>(x)];
            p[0] = static_cast<uint8_t>(128 + 100 * std::sin(u + v) + random() % 3);
            p[1] = static_cast<uint8_t>(128 + 90 * std::sin(0.7 * u - v + 1) + random() % 3);
            p[2] = static_cast<uint8_t>(128 + 80 * std::cos(0.4 * u + 0.5 * v) + random() % 3);
        }
        return;
    }
    // Text: rows of 80-pixel lines, strokes of 6 pixels in glyph cells of 60.
    if (y % 80 >= 60) return;
    for (int x = 0; x < kWidth; ++x) {
        if ((x % 60 < 6 || (y % 80) % 20 < 6) && (x / 60 + y / 80) % 7 != 0) {
            uint8_t *p = &line[3 * static_cast<size_t>(x)];
            p[0] = p[1] = p[2] = 0;
        }
    }
}

const std::vector<std::vector<uint8_t>> &Page() {
    static const std::vector<std::vector<uint8_t>> page = [] {
        std::vector<std::vector<uint8_t>> lines(kHeight);
        for (int y = 0; y < kHeight; ++y) PageLine(y, lines[static_cast<size_t>(y)]);
        return lines;
    }();
    return page;
}

// A look-up table of 64 x 64 x 64 nodes of four colours, smooth as a real one.
zv::test::Bytes Lut(int shift) {
    zv::test::Bytes lut(262144);
    for (std::size_t i = 0; i < lut.size(); ++i)
        lut[i] = static_cast<uint8_t>((i * 13 + static_cast<std::size_t>(shift)) >> 2);
    return lut;
}

// The data folder the objects start on: <folder>/qlm holds the colour data file. Removed at exit.
class DataFolder {
public:
    DataFolder() {
        char pattern[] = "/tmp/zvcolourpage.XXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        folder_ = pattern;
        if (mkdir((folder_ + "/qlm").c_str(), 0700) != 0) return;
        zv::test::Bytes gamma(4093);
        for (std::size_t i = 0; i < gamma.size(); ++i) gamma[i] = static_cast<uint8_t>(i / 16);
        const zv::test::Bytes file = zv::test::CtFile(
            {zv::test::CtPayload12(0x01010101, kTransferType7, Lut(0)),
             zv::test::CtPayload12(0x01010201, kTransferType7, Lut(1)),
             {0x03010200, {zv::test::CmdfFamily::kColourTable, 21, {}, {2, 0, 0, 8}, gamma}}},
            7, kPrinter);
        // The printer is in no model list of the module, so it reads the fallback file.
        std::ofstream out(File(), std::ios::binary);
        out.write(reinterpret_cast<const char *>(file.data()),
                  static_cast<std::streamsize>(file.size()));
        written_ = static_cast<bool>(out);
    }
    ~DataFolder() {
        unlink(File().c_str());
        rmdir((folder_ + "/qlm").c_str());
        rmdir(folder_.c_str());
    }
    bool ok() const { return written_; }
    std::string path() const { return folder_; }

private:
    std::string File() const { return folder_ + "/qlm/CMDFKDK.DAT"; }
    std::string folder_;
    bool written_ = false;
};

const DataFolder &Data() {
    static const DataFolder data;
    return data;
}

// True when the object runs the type-7 line kernel for every kind: the transfer type and every
// table that kernel needs (without one the object falls back to the plain kernel).
bool RunsType7(const ZRCTObj *obj) {
    const auto *rec = static_cast<const CTPARAMEX *>(obj);
    if ((rec->ucp.mode & ~kColourMode) != 0) return false;
    for (int k = 0; k < 3; ++k) {
        if (rec->dwColorTrasferID[k] != kTransferType7 || rec->pfnCT_1Raster[k] == nullptr ||
            rec->lutparam[k].lpLut1 == nullptr || rec->lutparam[k].lpLut2 == nullptr ||
            rec->lpDitherGamma[k] == nullptr)
            return false;
        for (const uint16_t *table : rec->lpdt_CalOutputTABLE3[k])
            if (table == nullptr) return false;
    }
    return true;
}

// The printer's soft calibration as the host hands it on (a ZRCalib3 record): the model row's
// engine builds the calibration output tables, which the type-7 kernel needs, only from these.
struct SoftCalibration {
    std::vector<uint8_t> dhalf = std::vector<uint8_t>(20);
    std::vector<uint16_t> soft[2];
    ZRCalib3 record{};

    SoftCalibration() {
        for (int s = 0; s < 2; ++s) {
            soft[s].resize(4 * 4081);
            for (std::size_t i = 0; i < soft[s].size(); ++i) {
                const auto v =
                    static_cast<uint16_t>(std::min<std::size_t>(4080, i % 4081 + 16 * s));
                soft[s][i] = static_cast<uint16_t>(v >> 8 | v << 8);  // stored big-endian
            }
        }
        void **dhalfSlots[] = {&record.pDhalf_Y_Current,   &record.pDhalf_M_Current,
                               &record.pDhalf_C_Current,   &record.pDhalf_K_Current,
                               &record.pDhalf_Y_SoftCalib, &record.pDhalf_M_SoftCalib,
                               &record.pDhalf_C_SoftCalib, &record.pDhalf_K_SoftCalib};
        for (void **slot : dhalfSlots) *slot = dhalf.data();
        record.pCalibTable_SoftCalib_0 = soft[0].data();
        record.pCalibTable_SoftCalib_1 = soft[1].data();
        record.dwCoverage_K = 100;
        record.dwCoverage_Y = record.dwCoverage_M = record.dwCoverage_C = 70;
    }
};

SoftCalibration &Calibration() {
    static SoftCalibration calibration;
    return calibration;
}

// One worker's objects, started as the page data generator starts them (each start gets its own
// copy of the printer name and folder, which the starts may cut), and its line buffers.
struct Worker {
    ZRCTObj *ct = nullptr;
    ZRHTObj *ht = nullptr;
    std::vector<uint8_t> kymc = std::vector<uint8_t>(4 * static_cast<size_t>(kWidth));
    std::vector<uint8_t> bits = std::vector<uint8_t>(4 * static_cast<size_t>(kPlaneBytes));

    Worker() {
        std::string name = kPrinter, folder = Data().path();
        ZRLUTInfo lut{};
        ct = zrctInitialize2(name.data(), kColourMode, 0, kA4, kGradation, kGradation, kGradation,
                             kSoftCalibVersion, &Calibration().record, &lut, kPdl, folder.data());
        name = kPrinter;
        folder = Data().path();
        ht = zrhtInitialize(name.data(), kColourMode, 0, kA4, kGradation, 0, kWidth, kPdl,
                            folder.data());
    }
    ~Worker() {
        if (ht != nullptr) zrhtTerminate(ht);
        if (ct != nullptr) zrctTerminate(ct);
    }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    bool ready() const { return ct != nullptr && ht != nullptr && RunsType7(ct); }

    // Lines are image objects (kind 2); each plane is screened from the interleaved line.
    bool Band(int first) {
        const auto &page = Page();
        for (int y = first; y < first + kBand && y < kHeight; ++y) {
            if (zrctConvertLine(ct, const_cast<uint8_t *>(page[static_cast<size_t>(y)].data()),
                                kymc.data(), kWidth, 0, 2, 0) != 1)
                return false;
            for (int plane = 0; plane < 4; ++plane)
                zrhtConvertLine(ht, kymc.data(),
                                bits.data() + static_cast<size_t>(plane) * kPlaneBytes, plane, y,
                                2);
            benchmark::DoNotOptimize(bits.data());
        }
        return true;
    }
};

void BM_ColourPage(benchmark::State &state) {
    const int workers = static_cast<int>(state.range(0));
    Page();
    if (!Data().ok()) {
        state.SkipWithError("no colour data file");
        return;
    }
    std::vector<std::unique_ptr<Worker>> engines;
    for (int w = 0; w < workers; ++w) {
        engines.push_back(std::make_unique<Worker>());
        if (!engines.back()->ready()) {
            state.SkipWithError("the objects did not start on the type-7 tables");
            return;
        }
    }
    bool converted = true;
    for (auto _ : state) {
        std::vector<char> ok(static_cast<size_t>(workers), 1);
        auto run = [&](int index) {
            for (int band = index * kBand; band < kHeight; band += workers * kBand)
                ok[static_cast<size_t>(index)] &= engines[static_cast<size_t>(index)]->Band(band);
        };
        std::vector<std::thread> pool;
        for (int w = 1; w < workers; ++w) pool.emplace_back(run, w);
        run(0);
        for (std::thread &t : pool) t.join();
        for (char o : ok) converted = converted && o;
    }
    if (!converted) state.SkipWithError("a line did not convert");
    state.counters["workers"] = workers;
}
// Wall time: with several workers the page's time is what the caller waits; the CPU time is the
// whole process's, all workers together.
BENCHMARK(BM_ColourPage)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The peak resident size after one page and after 50 on one worker, its objects started once.
void BM_ColourPeakRss(benchmark::State &state) {
    Page();
    if (!Data().ok()) {
        state.SkipWithError("no colour data file");
        return;
    }
    zv::bench::PeakRssAfterFiftyPages(state, [](int pages) {
        Worker worker;
        if (!worker.ready()) return false;
        for (int n = 0; n < pages; ++n)
            for (int band = 0; band < kHeight; band += kBand)
                if (!worker.Band(band)) return false;
        return true;
    });
}
BENCHMARK(BM_ColourPeakRss)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
