#include "pagedata/kernels/jbig_staging.h"

#include <gtest/gtest.h>

#include <vector>

namespace zv::pagedata {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kL = 2;  // line bytes

// Line i of the page: both bytes hold i + 1, so every line is told apart and none is blank.
Bytes pageLines(std::uint32_t from, std::uint32_t count) {
    Bytes out;
    for (std::uint32_t i = from; i < from + count; ++i)
        out.insert(out.end(), kL, std::uint8_t(i + 1));
    return out;
}

// Drives the staging the way the raster intake does: lines are stored one by one, and a step
// runs when the band is full or the page's last line has been stored.
struct Harness {
    int bandHeight;
    int overlapOption;
    Bytes storeBuf;
    std::uint32_t count = 0;
    std::unique_ptr<RetouchBand> rb;
    std::uint32_t linesSent = 0;
    std::vector<Bytes> filtered;  // what the filter saw, per call
    std::vector<Bytes> sent;      // what was sent, per band
    int failFilterAt = -1, failSendAt = -1;
    bool released = false;

    Harness(int band, int overlap)
        : bandHeight(band), overlapOption(overlap), storeBuf((band + 1) * kL, 0) {}

    int runPage(std::uint32_t lines) {
        for (std::uint32_t y = 0; y < lines; ++y) {
            std::copy_n(pageLines(y, 1).begin(), kL, storeBuf.begin() + count * kL);
            ++count;
            const bool last = y + 1 == lines;
            if (count == static_cast<std::uint32_t>(bandHeight) || last) {
                auto retouch = [&](std::span<std::uint8_t> buf, int lb, int n) {
                    EXPECT_EQ(lb, static_cast<int>(kL));
                    filtered.emplace_back(buf.begin(), buf.begin() + n * lb);
                    if (failFilterAt == static_cast<int>(filtered.size()) - 1) return -1;
                    // Mark the filtered lines so the test sees that the sent band is the filtered one.
                    for (auto &b : buf) b |= 0x80;
                    return 0;
                };
                auto send = [&](std::span<const std::uint8_t> band, int n, int lb) {
                    sent.emplace_back(band.begin(), band.end());
                    EXPECT_EQ(band.size(), static_cast<std::size_t>(n * lb));
                    return failSendAt == static_cast<int>(sent.size()) - 1 ? -1 : 0;
                };
                StoredBandRef store{storeBuf, count, kL};
                bool release = false;
                const int rc = zrqlJbigRetouchBandStep(rb, store, last, overlapOption, bandHeight,
                                                       retouch, send, linesSent, release);
                EXPECT_EQ(count, 0u);
                released = release;
                if (rc != 0) return rc;
            }
        }
        return 0;
    }
};

Bytes marked(Bytes b) {
    for (auto &x : b) x |= 0x80;
    return b;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto &p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(JbigStaging, OneBandPageIsSentAtItsLastLineOverWhiteOverlap) {
    Harness h(64, 0);
    ASSERT_EQ(h.runPage(10), 0);
    ASSERT_EQ(h.filtered.size(), 1u);
    EXPECT_EQ(h.filtered[0], concat({Bytes(16 * kL, 0), pageLines(0, 10)}));
    ASSERT_EQ(h.sent.size(), 1u);
    EXPECT_EQ(h.sent[0], marked(pageLines(0, 10)));
    EXPECT_EQ(h.linesSent, 10u);
    EXPECT_TRUE(h.released);
    EXPECT_EQ(h.rb, nullptr);
}

TEST(JbigStaging, TwoFullBandsSendTheFirstWithLookaheadAndTheSecondAtOnce) {
    Harness h(64, 0);
    ASSERT_EQ(h.runPage(128), 0);
    ASSERT_EQ(h.filtered.size(), 2u);
    // First band: white overlap, the band, then 8 look-ahead lines of the second band.
    EXPECT_EQ(h.filtered[0], concat({Bytes(16 * kL, 0), pageLines(0, 64), pageLines(64, 8)}));
    // Second band: the first band's last 16 lines as they were stored, the band, no look-ahead.
    EXPECT_EQ(h.filtered[1], concat({pageLines(48, 16), pageLines(64, 64)}));
    ASSERT_EQ(h.sent.size(), 2u);
    EXPECT_EQ(h.sent[0], marked(pageLines(0, 64)));
    EXPECT_EQ(h.sent[1], marked(pageLines(64, 64)));
    EXPECT_EQ(h.linesSent, 128u);
    EXPECT_TRUE(h.released);
}

TEST(JbigStaging, OverlapOptionSetsTheCarriedLines) {
    Harness h(64, 4);
    ASSERT_EQ(h.runPage(64 * 2 + 5), 0);
    ASSERT_EQ(h.filtered.size(), 3u);
    EXPECT_EQ(h.filtered[0], concat({Bytes(4 * kL, 0), pageLines(0, 64), pageLines(64, 8)}));
    EXPECT_EQ(h.filtered[1],
              concat({pageLines(60, 4), pageLines(64, 64), pageLines(128, 5), Bytes(3 * kL, 0)}));
    EXPECT_EQ(h.filtered[2], concat({pageLines(124, 4), pageLines(128, 5)}));
    ASSERT_EQ(h.sent.size(), 3u);
    EXPECT_EQ(h.sent[2], marked(pageLines(128, 5)));
    EXPECT_EQ(h.linesSent, 133u);
}

TEST(JbigStaging, AFailingFilterOrSendEndsThePageStaging) {
    for (const auto &[filterFail, sendFail] :
         std::vector<std::pair<int, int>>{{0, -1}, {-1, 0}, {1, -1}}) {
        Harness h(64, 0);
        h.failFilterAt = filterFail;
        h.failSendAt = sendFail;
        EXPECT_EQ(h.runPage(128), -1) << filterFail << "/" << sendFail;
        EXPECT_TRUE(h.released);
        EXPECT_EQ(h.rb, nullptr);
    }
}

TEST(JbigStaging, RefusesBandsThatDoNotFitTheRecord) {
    Bytes buf(65 * kL, 1);
    std::uint32_t count = 65;  // more than the band height
    EXPECT_EQ(Retouch_first_band(StoredBandRef{buf, count, kL}, 16, 64), nullptr);
    count = 64;
    auto rb = Retouch_first_band(StoredBandRef{buf, count, kL}, 16, 64);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->workSize, static_cast<int>((16 + 64 + 8) * kL));
    // A later band of another line length is not mixed into the record.
    Bytes wide(65 * 4, 1);
    std::uint32_t wideCount = 10;
    EXPECT_EQ(StoreDataCopy(*rb, StoredBandRef{wide, wideCount, 4}), -1);
    // A count larger than the store's buffer holds is refused.
    std::uint32_t tooMany = 64;
    EXPECT_EQ(StoreDataCopy(*rb, StoredBandRef{std::span(buf).first(10), tooMany, kL}), -1);
}

}  // namespace
}  // namespace zv::pagedata
