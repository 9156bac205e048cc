// Fuzzes the patch calibration module and its T586SA variant: types, readings, F values, the
// standard records and the soft tables all come from the input. Every buffer is its own block of
// exactly the size the engine functions hand over, so any access outside one is caught.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "colourdata/ipt_calib.h"
#include "colourdata/ipt_calib_t586.h"

namespace {

// Hands out the input's bytes in order; once they run out, a generator seeded from them fills
// the large tables so short inputs still reach every step.
class Feed {
public:
    Feed(const uint8_t *data, size_t size) : data_(data), size_(size) {
        for (size_t i = 0; i < size; ++i) state_ = state_ * 31 + data[i];
    }
    uint8_t Byte() {
        if (pos_ < size_) return data_[pos_++];
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint8_t>(state_ >> 56);
    }
    IptWord Word() {
        // Mostly readings and levels in range, sometimes anything.
        const uint8_t kind = Byte();
        const IptWord value = static_cast<IptWord>(Byte() << 8 | Byte());
        if (kind < 200) return static_cast<IptWord>(value % 256);
        if (kind < 240) return static_cast<IptWord>(value % 4081);
        return value;
    }
    template <typename T>
    void Fill(T *block, size_t count) {
        for (size_t i = 0; i < count; ++i) block[i] = static_cast<T>(Word());
    }
    // A soft table: rising from a fuzzed start with fuzzed steps, or raw words.
    void FillTable(IptWord *table) {
        if (Byte() < 128) {
            Fill(table, kIptEntries);
            return;
        }
        uint32_t value = Byte();
        const uint8_t step = Byte() % 4;
        for (size_t i = 0; i < kIptEntries; ++i) {
            value += (Byte() & 3) == 0 ? step : 1;
            table[i] = static_cast<IptWord>(value);
        }
    }

private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
    uint64_t state_ = 1;
};

template <typename T>
std::unique_ptr<T[]> Block(size_t count) {
    return std::make_unique<T[]>(count);
}

void RunMain(Feed &feed) {
    const IptDword type = feed.Byte() % 28;
    const IptByte fValid = feed.Byte() % 2;
    auto work = std::make_unique<IptCalibWork>();
    std::memset(work.get(), 0, sizeof *work);
    auto soft = Block<IptSensors>(4), engine = Block<IptSensors>(4);
    auto veltra = Block<IptWord>(4);
    auto soft0 = Block<IptTable>(4), soft1 = Block<IptTable>(4);
    auto fValues = Block<IptByte>(4);
    feed.Fill(&soft[0][0], 4 * kIptReadings);
    feed.Fill(&engine[0][0], 4 * kIptReadings);
    feed.Fill(veltra.get(), 4);
    feed.Fill(work->standardVeltra, 12);
    feed.Fill(&work->standardDensities[0][0][0], 2 * 4 * 3);
    for (size_t c = 0; c < 4; ++c) {
        feed.FillTable(soft0[c]);
        feed.FillTable(soft1[c]);
    }
    for (size_t c = 0; c < 4; ++c) fValues[c] = feed.Byte();
    IPTCalibrationModul(1, type, soft.get(), engine.get(), veltra.get(), work->standardDensities,
                        work->standardLevels, work->standardVeltra, work->tables, work->dhalf,
                        soft0.get(), soft1.get(), work->densAdd, work->smoothing, fValid,
                        work->tonerWork, fValues.get(), nullptr, nullptr, nullptr, nullptr,
                        nullptr);
}

void RunT586(Feed &feed) {
    const IptDword type = feed.Byte() % 28;
    const IptByte fValid = feed.Byte() % 2;
    auto work = std::make_unique<IptCalibWorkT586>();
    std::memset(work.get(), 0, sizeof *work);
    auto engine = Block<IptSensorsT586>(4);
    auto fValues = Block<IptByte>(4);
    auto messages = Block<IptDword>(5);
    feed.Fill(&engine[0][0], 4 * kIptReadingsT586);
    for (size_t c = 0; c < 4; ++c) fValues[c] = feed.Byte();
    IPTCalibrationModul_T586(4, type, engine.get(), work->unusedAreas[0], work->unusedAreas[1],
                             work->tables, work->dhalf, work->smoothing, fValid, work->tonerWork,
                             fValues.get(), &messages[0], &messages[1], &messages[2], &messages[3],
                             &messages[4]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Feed feed(data, size);
    if (feed.Byte() % 2 == 0)
        RunMain(feed);
    else
        RunT586(feed);
    return 0;
}
