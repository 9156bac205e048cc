/*
 * Holds each band back for one step so the filter can run with real lines on both sides of it. A
 * step lays the new band's first lines behind the pending one, filters the work area, sends the
 * pending part and then moves the new band into its place. The carry is taken from the stored band
 * before any filtering, so the next band sees unfiltered lines above it. With bands of 128 lines,
 * a 300-line page sends nothing at the first step, 128 lines at the second, and 128 and then 44 at
 * the last.
 */
#include "pagedata/kernels/jbig_staging.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace zv::pagedata {
namespace {

// Keeps the last `overlap` lines of the stored band; a band of `overlap` lines or fewer goes
// whole to the start of the carry, the rest of it staying blank.
void takeCarry(RetouchBand &rb, const StoredBandRef &store) {
    const std::size_t L = store.lineBytes;
    const std::size_t overlap = static_cast<std::size_t>(rb.overlap);
    std::fill(rb.carry.begin(), rb.carry.end(), std::uint8_t{0});
    if (store.count > overlap) {
        std::memcpy(rb.carry.data(), store.lines.data() + (store.count - overlap) * L, overlap * L);
    } else {
        std::memcpy(rb.carry.data(), store.lines.data(), store.count * L);
    }
}

// True when the stored band's lines lie inside its buffer and fit the pending-band area.
bool storeFits(const RetouchBand &rb, const StoredBandRef &store) {
    const std::size_t L = store.lineBytes;
    if (L == 0 || static_cast<std::int32_t>(L) != rb.lineBytes) return false;
    // Dividing keeps this test free of the overflow that multiplying count by line length could
    // bring.
    if (store.lines.size() / L < store.count) return false;
    return rb.band + store.count * L + kJbigLookaheadLines * L <= rb.work.size();
}

// Clears the stored band so the intake can fill it again.
void clearStore(StoredBandRef &store) {
    // The count is a reference, so zeroing it resets the caller's own counter although the struct
    // is passed by value.
    std::fill(store.lines.begin(), store.lines.end(), std::uint8_t{0});
    store.count = 0;
}

}  // namespace

int jbigRetouchOverlap(int overlapOption) {
    return overlapOption > 0 ? overlapOption : kDefaultRetouchOverlap;
}

std::unique_ptr<RetouchBand> Retouch_memory_allocation(std::uint32_t lineBytes, std::uint32_t count,
                                                       int overlap, int bandHeight) {
    if (lineBytes == 0 || overlap <= 0 || bandHeight <= 0 ||
        count > static_cast<std::uint32_t>(bandHeight)) {
        return nullptr;
    }
    // Computed in 64 bits because a 32-bit product could wrap and slip under the limit below; the
    // size must also fit the record's 32-bit field.
    const std::uint64_t workLines = static_cast<std::uint64_t>(overlap) +
                                    static_cast<std::uint64_t>(bandHeight) + kJbigLookaheadLines;
    const std::uint64_t workSize = workLines * lineBytes;
    if (workSize > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return nullptr;
    }
    auto rb = std::unique_ptr<RetouchBand>(new (std::nothrow) RetouchBand);
    if (!rb) return nullptr;
    try {
        rb->work.assign(static_cast<std::size_t>(workSize), 0);
        rb->carry.assign(static_cast<std::size_t>(overlap) * lineBytes, 0);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
    rb->workSize = static_cast<std::int32_t>(workSize);
    rb->overlap = overlap;
    rb->lineBytes = static_cast<std::int32_t>(lineBytes);
    rb->band = static_cast<std::size_t>(overlap) * lineBytes;
    // For 600-byte lines, overlap 16 and 128 lines, the band starts at 9600 and the look-ahead at
    // 86400; its 8 lines end at 91200, the size of the work area for a band height of 128.
    rb->lookahead = rb->band + static_cast<std::size_t>(count) * lineBytes;
    return rb;
}

std::unique_ptr<RetouchBand> Retouch_first_band(StoredBandRef store, int overlap, int bandHeight) {
    auto rb = Retouch_memory_allocation(store.lineBytes, store.count, overlap, bandHeight);
    if (!rb || !storeFits(*rb, store)) return nullptr;
    // The new work area is zeroed, so the page's first band has blank overlap lines above it.
    std::memcpy(rb->work.data() + rb->band, store.lines.data(),
                static_cast<std::size_t>(store.count) * store.lineBytes);
    takeCarry(*rb, store);
    rb->lines = static_cast<std::int32_t>(store.count);
    clearStore(store);
    return rb;
}

int StoreDataCopy(RetouchBand &rb, StoredBandRef store) {
    if (!storeFits(rb, store)) return -1;
    std::fill(rb.work.begin(), rb.work.end(), std::uint8_t{0});
    // The old carry must reach the work area before takeCarry overwrites it with lines of the new
    // band.
    std::memcpy(rb.work.data(), rb.carry.data(), rb.carry.size());
    std::memcpy(rb.work.data() + rb.band, store.lines.data(),
                static_cast<std::size_t>(store.count) * store.lineBytes);
    takeCarry(rb, store);
    rb.lines = static_cast<std::int32_t>(store.count);
    return 0;
}

int zrqlJbigRetouchBandStep(std::unique_ptr<RetouchBand> &rb, StoredBandRef store, bool lastLine,
                            int overlapOption, int bandHeight, const JbigRetouchFn &retouch,
                            const JbigSendBandFn &send, std::uint32_t &linesSent, bool &release) {
    release = false;
    const int overlap = jbigRetouchOverlap(overlapOption);
    int rc = 0;
    auto sendPending = [&] {
        // Overlap and look-ahead lines are left out here, as they belong to neighbouring bands.
        const std::size_t bytes = static_cast<std::size_t>(rb->lines) * rb->lineBytes;
        if (send(std::span<const std::uint8_t>(rb->work).subspan(rb->band, bytes), rb->lines,
                 rb->lineBytes) != 0) {
            return false;
        }
        linesSent += static_cast<std::uint32_t>(rb->lines);
        return true;
    };
    auto filter = [&](int lines) {
        const std::size_t bytes = static_cast<std::size_t>(lines) * rb->lineBytes;
        return retouch(std::span(rb->work).first(bytes), rb->lineBytes, lines) == 0;
    };

    // A page that fits in one band is stored here and sent by the last-line block in the same
    // call.
    if (!rb) {
        rb = Retouch_first_band(store, overlap, bandHeight);
        if (!rb) rc = -1;
    } else if (!storeFits(*rb, store)) {
        rc = -1;
    } else {
        // The first lines of the band below, so the filter sees where the pending band's runs end.
        const std::size_t L = store.lineBytes;
        const std::size_t ahead = std::min<std::size_t>(kJbigLookaheadLines, store.count);
        std::memcpy(rb->work.data() + rb->lookahead, store.lines.data(), ahead * L);
        // If 3 lines are stored, 5 blank ones fill up the look-ahead.
        std::fill_n(rb->work.data() + rb->lookahead + ahead * L, (kJbigLookaheadLines - ahead) * L,
                    std::uint8_t{0});
        // The order matters: StoreDataCopy wipes the work area, so the pending band must be
        // filtered and sent first.
        if (!filter(rb->overlap + rb->lines + kJbigLookaheadLines) || !sendPending() ||
            StoreDataCopy(*rb, store) != 0) {
            rc = -1;
        }
    }

    if (rc == 0 && lastLine) {
        rb->lastBand = 1;
        // Nothing follows the last band, so the filter gets no look-ahead lines.
        if (!filter(rb->overlap + rb->lines) || !sendPending()) rc = -1;
        rb.reset();
        release = true;
    }
    // A failure drops the pending band, while lines already sent stay counted.
    if (rc != 0) {
        rb.reset();
        release = true;
    }
    // StoreDataCopy leaves the store filled, so it is emptied here, on failure too.
    clearStore(store);
    return rc;
}

}  // namespace zv::pagedata
