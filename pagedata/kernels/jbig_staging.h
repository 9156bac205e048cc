// JBIG band staging: every band is retouched before it is encoded, and the retouch filter must
// see the lines around it. One band is kept pending, with the last `overlap` lines of the band
// above in front of it and up to 8 look-ahead lines of the band below behind it, and released
// to the encoder when the next band has been stored or the page ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace zv::pagedata {

inline constexpr int kJbigLookaheadLines = 8;
inline constexpr int kDefaultRetouchOverlap = 16;

// The band store that the raster intake fills: (band height + 1) lines of `lineBytes`.
struct StoredBandRef {
    std::span<std::uint8_t> lines;
    std::uint32_t &count;
    std::uint32_t lineBytes;
};

// The pending band with its overlap and look-ahead lines.
struct RetouchBand {
    std::vector<std::uint8_t> work;   // overlap lines, the pending band, up to 8 look-ahead lines
    std::size_t band = 0;             // offset of the pending band's first line in `work`
    std::size_t lookahead = 0;        // offset just behind the first pending band
    std::vector<std::uint8_t> carry;  // the last `overlap` lines of the most recent band
    std::int32_t lines = 0;           // line count of the pending band
    std::int32_t lineBytes = 0;
    std::int32_t workSize = 0;
    std::int32_t lastBand = 0;  // 1 while the page's last band is filtered
    std::int32_t overlap = 0;
};

// Runs the retouch filter over lines of the work area: 0 or -1.
using JbigRetouchFn = std::function<int(std::span<std::uint8_t> buffer, int lineBytes, int lines)>;
// Encodes and sends one band: 0 or -1.
using JbigSendBandFn =
    std::function<int(std::span<const std::uint8_t> band, int lines, int lineBytes)>;

// Overlap in lines: the option when greater than 0, else 16.
int jbigRetouchOverlap(int overlapOption);

// Allocates the record for bands of `lineBytes` x `count` lines; none without memory.
std::unique_ptr<RetouchBand> Retouch_memory_allocation(std::uint32_t lineBytes, std::uint32_t count,
                                                       int overlap, int bandHeight);

// Makes the record from the page's first stored band, which it takes over and clears.
std::unique_ptr<RetouchBand> Retouch_first_band(StoredBandRef store, int overlap, int bandHeight);

// Makes the stored band the pending one, with the carried lines in front of it.
int StoreDataCopy(RetouchBand &rb, StoredBandRef store);

// One staging step, run when the stored band is full and at the page's last line. Sends the
// pending band (counting it in `linesSent`) once its successor is stored, and at the last line
// the final band. `release` is set when the page's staging has ended (last line or failure):
// the record is gone and the caller releases the stored band and the reply buffer. 0 or -1.
int zrqlJbigRetouchBandStep(std::unique_ptr<RetouchBand> &rb, StoredBandRef store, bool lastLine,
                            int overlapOption, int bandHeight, const JbigRetouchFn &retouch,
                            const JbigSendBandFn &send, std::uint32_t &linesSent, bool &release);

}  // namespace zv::pagedata
