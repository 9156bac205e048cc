/*
 * Runs the retouch filters over small bitmaps and compares the result byte for byte; the filters
 * thin out short vertical runs of black by replacing cells near the lower end with sparser bit
 * patterns. Most inputs are columns one cell wide, written as a list of cell values from top to
 * bottom and widened by a helper to the cell size of the filter. The filters work in place, so
 * each check keeps or rebuilds an untouched copy to compare with. The dispatcher is tested against
 * the filters themselves: its output must equal that of a direct call with the same settings, or
 * the unchanged input where it should run nothing.
 */
#include "pagedata/kernels/retouch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace zv::pagedata {
namespace {

using Filter = int (*)(const RetouchSettings &, std::span<std::uint8_t>, int, int);
using Bytes = std::vector<std::uint8_t>;

// One-cell-wide column, one byte per line (1-bit) or two equal bytes per line (2-bit).
Bytes column(const Bytes &cells, int cellBytes) {
    // Repeats each cell value cellBytes times, so {0, 0xFF} with two bytes per cell becomes 00 00
    // FF FF.
    Bytes out;
    for (auto c : cells) out.insert(out.end(), static_cast<std::size_t>(cellBytes), c);
    return out;
}

TEST(Retouch, EachMemberMasksTheLowestCellsOfShortRuns) {
    // The three settings differ in how a run at the buffer edge is seen and in the processing
    // mode. With wholePage set, the last line ends a run; without it, a run touching the last line
    // may go on in the next band and stays unmasked, as the paired Retouch17 cases below show.
    const RetouchSettings page{.wholePage = true};
    const RetouchSettings band{};
    const RetouchSettings mode129{.processingMode = 129};
    // in and expected hold one value per cell, not per byte, so the 1-bit and 2-bit cases can be
    // written alike. result is the return value of the filter, which is separate from whether it
    // changed anything.
    struct Case {
        const char *what;
        Filter filter;
        RetouchSettings settings;
        int cellBytes;
        Bytes in, expected;
        int result;
    };
    const std::vector<Case> cases = {
        {"Retouch12 on a run of five: 55/AA from the second lowest cell up to c = 4",
         Retouch12,
         page,
         1,
         {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0},
         {0, 0xFF, 0x55, 0xAA, 0x55, 0xFF, 0, 0},
         1},
        {"Retouch12 near the top uses 33/CC",
         Retouch12,
         page,
         1,
         {0xFF, 0xFF, 0xFF, 0xFF, 0},
         {0xFF, 0xCC, 0x33, 0xFF, 0},
         1},
        {"Retouch12 on a run of three starting at the first line",
         Retouch12,
         page,
         1,
         {0xFF, 0xFF, 0xFF, 0},
         {0xFF, 0xAA, 0xFF, 0},
         1},
        {"Retouch17: the middle cell of three takes 22, the top one only with black above",
         Retouch17,
         page,
         1,
         {0, 0xFF, 0xFF, 0xFF, 0},
         {0, 0xFF, 0x22, 0xFF, 0},
         1},
        {"Retouch17 with black above the top cell: 88 there",
         Retouch17,
         page,
         1,
         {0xFF, 0xFF, 0xFF, 0xFF, 0},
         {0xFF, 0x88, 0x22, 0xFF, 0},
         1},
        {"Retouch20 masks but always reports 0",
         Retouch20,
         page,
         1,
         {0, 0xFF, 0xFF, 0xFF, 0},
         {0, 0xFF, 0x55, 0xFF, 0},
         0},
        {"Retouch22 over a run of eight",
         Retouch22,
         page,
         1,
         {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0},
         {0, 0xAA, 0x55, 0x88, 0x55, 0xAA, 0x44, 0xAA, 0x55, 0},
         1},
        {"bRetouch12_600x400 masks only c = 2 with AA near the top",
         bRetouch12_600x400,
         mode129,
         1,
         {0, 0xFF, 0xFF, 0xFF, 0},
         {0, 0xFF, 0xAA, 0xFF, 0},
         1},
        {"bRetouch12_600x400 uses BB under five black cells",
         bRetouch12_600x400,
         mode129,
         1,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0},
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xBB, 0xFF, 0},
         1},
        {"bRetouch17_600x400 masks c = 2 with 88",
         bRetouch17_600x400,
         mode129,
         1,
         {0, 0xFF, 0xFF, 0xFF, 0},
         {0, 0xFF, 0x88, 0xFF, 0},
         1},
        {"bRetouch20_600x400 masks c = 2 and 3 with 55/AA",
         bRetouch20_600x400,
         mode129,
         1,
         {0, 0xFF, 0xFF, 0xFF, 0xFF, 0},
         {0, 0xFF, 0x55, 0xAA, 0xFF, 0},
         1},
        {"bRetouch12_600x600_2bit on two-byte cells",
         bRetouch12_600x600_2bit,
         band,
         2,
         {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0},
         {0, 0xFF, 0x33, 0xCC, 0x33, 0xFF, 0},
         1},
        {"bRetouch12_600x600_2bit near the top uses 0F/F0",
         bRetouch12_600x600_2bit,
         band,
         2,
         {0xFF, 0xFF, 0xFF, 0xFF, 0},
         {0xFF, 0xF0, 0x0F, 0xFF, 0},
         1},
        {"bRetouch17_600x600_2bit masks c = 2 with 0C and c = 3 with C0",
         bRetouch17_600x600_2bit,
         band,
         2,
         {0xFF, 0xFF, 0xFF, 0xFF, 0},
         {0xFF, 0xC0, 0x0C, 0xFF, 0},
         1},
        {"bRetouch20_600x600_2bit masks with 33/CC",
         bRetouch20_600x600_2bit,
         band,
         2,
         {0, 0xFF, 0xFF, 0xFF, 0},
         {0, 0xFF, 0x33, 0xFF, 0},
         1},
        // Runs that never reach a white cell below are left alone when counters start at FF.
        {"band mode: a run that continues below the buffer is not treated as ending",
         Retouch17,
         band,
         1,
         {0, 0xFF, 0xFF, 0xFF, 0xFF},
         {0, 0xFF, 0xFF, 0xFF, 0xFF},
         1},
        {"whole-page mode: the same run ends at the last line",
         Retouch17,
         page,
         1,
         {0, 0xFF, 0xFF, 0xFF, 0xFF},
         {0, 0xFF, 0x88, 0x22, 0xFF},
         1},
        {"a mixed cell below a run stops retouching",
         Retouch17,
         page,
         1,
         {0, 0xFF, 0xFF, 0xFF, 0x0F},
         {0, 0xFF, 0xFF, 0xFF, 0x0F},
         1},
    };
    for (const auto &c : cases) {
        Bytes buf = column(c.in, c.cellBytes);
        // Lines are counted from the cell list, not from the widened buffer, which is twice as
        // long for two-byte cells. As the column is one cell wide, cellBytes also serves as the
        // bytes per line.
        const int lines = static_cast<int>(c.in.size());
        EXPECT_EQ(c.filter(c.settings, buf, c.cellBytes, lines), c.result) << c.what;
        EXPECT_EQ(buf, column(c.expected, c.cellBytes)) << c.what;
    }
}

TEST(Retouch, LeavesSingleCellsAndTallRunsAlone) {
    const std::vector<std::pair<const char *, Filter>> members = {
        {"Retouch12", Retouch12},
        {"Retouch17", Retouch17},
        {"Retouch20", Retouch20},
        {"Retouch22", Retouch22},
        {"bRetouch12_600x400", bRetouch12_600x400},
        {"bRetouch17_600x400", bRetouch17_600x400},
        {"bRetouch20_600x400", bRetouch20_600x400},
        {"bRetouch12_600x600_2bit", bRetouch12_600x600_2bit},
        {"bRetouch17_600x600_2bit", bRetouch17_600x600_2bit},
        {"bRetouch20_600x600_2bit", bRetouch20_600x600_2bit},
    };
    for (const auto &[name, filter] : members) {
        // The cell width is taken from the label, so a two-byte filter added to this list needs
        // "2bit" in its name to get a matching buffer.
        const int cellBytes = std::string(name).find("2bit") != std::string::npos ? 2 : 1;
        // A single black cell between white cells.
        Bytes single = column({0, 0, 0xFF, 0, 0}, cellBytes);
        const Bytes singleBefore = single;
        // The last argument is the number of lines and has to match the cells listed above: five
        // here, eleven for the tall column.
        filter(RetouchSettings{.wholePage = true}, single, cellBytes, 5);
        EXPECT_EQ(single, singleBefore) << name;
        // A column black from the top with more than the threshold (overlap 4) above its lowest
        // cell, white below.
        Bytes tall =
            column({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}, cellBytes);
        const Bytes tallBefore = tall;
        // Ten black cells put nine above the lowest one, well past the overlap of 4. The white
        // cell at the bottom gives the run a real end, so it is left alone for its height and not
        // because it is still open.
        filter(RetouchSettings{.overlap = 4, .wholePage = true}, tall, cellBytes, 11);
        EXPECT_EQ(tall, tallBefore) << name;
    }
}

// Compares a dispatched call with a direct call on the same input, so that the table states only
// which filter is chosen and not what it draws.
TEST(Retouch, DispatcherPicksTheMemberByModeDepthAndKind) {
    struct Case {
        int mode, depth, kind;
        Filter expected;  // nullptr: nothing runs
        // The dispatcher reports 0 when a filter ran, even for filters that return 1 in the table
        // of the first test, and -1 for a combination it refuses.
        int result;
    };
    // Mode 129 selects the 600x400 filters at depth 1 and at depth 2, whereas mode 0 chooses by
    // depth. Kind 0 succeeds without touching the buffer, but depth 4 is refused even then. Kind
    // 20 has no filter at depth 1 in mode 0, and kind 22 has one only there.
    const std::vector<Case> cases = {
        {0, 1, 0, nullptr, 0},
        {0, 2, 0, nullptr, 0},
        {129, 1, 0, nullptr, 0},
        {0, 4, 0, nullptr, -1},
        {17, 1, 12, Retouch12, 0},
        {0, 1, 17, Retouch17, 0},
        {0, 1, 20, nullptr, -1},
        {0, 1, 22, Retouch22, 0},
        {0, 2, 12, bRetouch12_600x600_2bit, 0},
        {0, 2, 17, bRetouch17_600x600_2bit, 0},
        {0, 2, 20, bRetouch20_600x600_2bit, 0},
        {0, 2, 22, nullptr, -1},
        {129, 1, 12, bRetouch12_600x400, 0},
        {129, 2, 17, bRetouch17_600x400, 0},
        {129, 1, 20, bRetouch20_600x400, 0},
        {129, 1, 22, nullptr, -1},
        {0, 4, 12, nullptr, -1},
        {0, 1, 5, nullptr, -1},
    };
    // A dense random texture that every member changes somewhere.
    std::mt19937 rng(3);
    // 16 bytes per line and 40 lines. The fixed seed gives the same texture on each run, with
    // about a quarter of the bytes white so that many short runs occur.
    Bytes probe(16 * 40);
    for (auto &b : probe) b = (rng() % 4 == 0) ? 0 : 0xFF;
    for (const auto &c : cases) {
        const RetouchSettings s{.processingMode = c.mode, .depth = c.depth, .wholePage = true};
        Bytes viaDispatch = probe;
        EXPECT_EQ(zrqlRetouchBand(s, viaDispatch, 16, 40, c.kind), c.result)
            << c.mode << "/" << c.depth << "/" << c.kind;
        Bytes direct = probe;
        // Without an expected filter, direct stays equal to the probe, and the last comparison
        // then demands that the dispatcher left the buffer untouched.
        if (c.expected) {
            c.expected(s, direct, 16, 40);
            // Guards the comparison below: if the filter changed nothing, a dispatcher that ran
            // nothing would pass as well.
            EXPECT_NE(direct, probe) << c.mode << "/" << c.depth << "/" << c.kind;
        }
        EXPECT_EQ(viaDispatch, direct) << c.mode << "/" << c.depth << "/" << c.kind;
    }
}

TEST(Retouch, DispatcherRefusesMissingOrShortBuffers) {
    const RetouchSettings s{.depth = 1};
    // 40 bytes hold exactly 4 bytes by 10 lines. Eleven lines would need 44 and are refused, while
    // the exact fit in the last check is accepted.
    Bytes buf(40, 0xFF);
    EXPECT_EQ(zrqlRetouchBand(s, {}, 4, 10, 12), -1);
    EXPECT_EQ(zrqlRetouchBand(s, buf, 0, 10, 12), -1);
    EXPECT_EQ(zrqlRetouchBand(s, buf, 4, 0, 12), -1);
    EXPECT_EQ(zrqlRetouchBand(s, buf, 4, 11, 12), -1);
    EXPECT_EQ(zrqlRetouchBand(s, buf, 4, 10, 12), 0);
}

}  // namespace
}  // namespace zv::pagedata
