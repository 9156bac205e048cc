// Registration correction's job set-up: options and their scaling, the parameter file, the
// interpolation flags, the helpers, the shift profiles with the blend-patch revision, and the job,
// page and end-of-job hooks on a context of their own.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "pagedata/DIGREG/digreg_state.h"
#include "pagedata/model_table.h"
#include "pagedata/printer_context.h"
#include "tests/frontend/option_chain.h"

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// The shared test chain, built from a vector of pairs.
struct OptionChain : zv::test::OptionChain {
    // Pairs enter the chain in vector order. Order matters where a key appears twice: the refused
    // set-ups put their own pairs before the base options so that theirs take effect.
    explicit OptionChain(const Options &options) {
        for (const auto &[key, value] : options) add(key, value);
    }
};

// Releases what a test state owns: the three groups of gap arrays, the parameter file name and
// then the struct itself. The struct has to go last, because the earlier calls still read their
// pointers out of it.
struct StateFree {
    void operator()(DigregInfo *s) const {
        FreeCmdGapArrayMemory(s);
        FreeDrvGapArrayMemory(s);
        FreeBeforeCorrectGapArrayMemory(s);
        std::free(s->parameterFile);
        std::free(s);
    }
};
using State = std::unique_ptr<DigregInfo, StateFree>;

// The zeroed memory makes each pointer start as null and each count as 0, so a state can be
// released even when a test fills in only a few fields. It comes from calloc because StateFree
// hands it to std::free.
State NewState() {
    return State(static_cast<DigregInfo *>(std::calloc(1, sizeof(DigregInfo))));
}

// A folder of its own holding parameter files, removed with everything in it.
class TempFolder {
public:
    // mkdtemp writes the unique ending over the six X characters in place, so the template has to
    // be a writable local array and not a pointer to a literal.
    TempFolder() {
        char name[] = "/tmp/zv-digreg.XXXXXX";
        path_ = mkdtemp(name);
    }
    // rmdir removes only an empty directory, so the recorded files have to go first. For a
    // symbolic link, unlink removes the link and leaves its target alone.
    ~TempFolder() {
        for (const std::string &file : files_) unlink((path_ + "/" + file).c_str());
        rmdir(path_.c_str());
    }
    // The stream is a temporary that closes at the end of its statement, so the text is on file
    // before the code under test opens it. The name is recorded for the destructor to delete.
    void Write(const std::string &name, const std::string &text) {
        std::ofstream(path_ + "/" + name) << text;
        files_.push_back(name);
    }
    // A failed assertion returns from this method at once, so a link that was not made is not
    // recorded. It does not stop the calling test, which goes on with the failure noted.
    void Link(const std::string &name, const std::string &target) {
        ASSERT_EQ(symlink(target.c_str(), (path_ + "/" + name).c_str()), 0);
        files_.push_back(name);
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> files_;
};

constexpr const char *kGoodFile = "Fill=1,2,3,4\nText=5\n";

// ---- Options ---------------------------------------------------------------------------------

TEST(DigregOptions, DefaultsScaleWithResolutionAndTheBandHeightsGetTheirFloor) {
    // Lengths are given for 600 dpi and scaled by resolution / 600: sfwd 64 becomes 128 at 1200
    // dpi and 32 at 300. A trll of -3 halves to -1.5 and ends at -2. The columns sflt and topx
    // keep their value at each resolution. In the fourth case a bdmx of 10 ends at 58, which is 10
    // plus the trlu of 48.
    struct Case {
        int resolution;
        Options options;
        int sfwd, sgmx, ajln, exln, bkpx, trll, trlu, bdmx, sflt, topx;
    } cases[] = {
        {600, {}, 64, 128, 24, 48, 32, 0, 48, 70, -105, 4},
        {1200, {}, 128, 256, 48, 96, 64, 0, 96, 166, -105, 4},
        {300, {}, 32, 64, 12, 24, 16, 0, 24, 70, -105, 4},
        {600,
         {{"ZVDR_SFWD", "32"}, {"ZVDR_BDMX", "10"}, {"ZVDR_TOPX", "8"}},
         32,
         128,
         24,
         48,
         32,
         0,
         48,
         58,
         -105,
         8},
        {300, {{"ZVDR_TRLL", "-3"}}, 32, 64, 12, 24, 16, -2, 24, 70, -105, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.resolution);
        OptionChain chain(c.options);
        State s = NewState();
        DigregInterpParams interp{};
        // The resolution is set by hand because these two calls run without the job hook. It has
        // to be there before ScaleDigregOptions, which rewrites in place the values that
        // ReadDigregOptions has just stored.
        s->resolution = c.resolution;
        ASSERT_EQ(ReadDigregOptions(chain.head(), s.get(), &interp), 0);
        ASSERT_EQ(ScaleDigregOptions(s.get()), 0);
        EXPECT_EQ(s->sfwd, c.sfwd);
        EXPECT_EQ(s->sgmx, c.sgmx);
        EXPECT_EQ(s->ajln, c.ajln);
        EXPECT_EQ(s->exln, c.exln);
        EXPECT_EQ(s->bkpx, c.bkpx);
        EXPECT_EQ(s->trll, c.trll);
        EXPECT_EQ(s->trlu, c.trlu);
        EXPECT_EQ(s->bdmx, c.bdmx);
        EXPECT_EQ(s->sflt, c.sflt);
        EXPECT_EQ(s->topx, c.topx);
        EXPECT_STREQ(s->parameterFile, "ZvQX8INK.DAT");
        EXPECT_EQ(interp.finm, 6);
        EXPECT_EQ(interp.binm, 19);
        EXPECT_EQ(interp.atnm, 4);
    }
}

// ---- Parameter file --------------------------------------------------------------------------

TEST(DigregParameterFile, LinesStoreHexValuesByKeyAndWrongCountsFailTheFile) {
    // Values are hexadecimal, so 1F gives 31, and a byte field keeps the low eight bits, so 1FF
    // gives FF. A count other than four for Fill, or other than one for Text, fails the read.
    // Lines starting with a bracket or semicolon, lines without a key and keys with an empty value
    // are passed over without an error, and a repeated key overwrites the earlier one.
    struct Case {
        const char *text;
        bool ok;
        std::vector<uint8_t> fill;  // first four bytes
        std::vector<uint8_t> textLarge;
        int32_t text32;
    } cases[] = {
        {"Fill=10,20,30,40\n", true, {0x10, 0x20, 0x30, 0x40}, {0, 0, 0, 0}, 0},
        {"Fill=10,20,30\n", false, {}, {}, 0},
        {"Fill=10,20,30,40,50\n", false, {}, {}, 0},
        {"Text=1F\n", true, {0, 0, 0, 0}, {0, 0, 0, 0}, 31},
        {"TextLarge=1,2,3,4\n", true, {0, 0, 0, 0}, {1, 2, 3, 4}, 0},
        {"[Fill=1,2,3,4]\n;Fill=1,2,3,4\nFill=\n", true, {0, 0, 0, 0}, {0, 0, 0, 0}, 0},
        {"Fill=1,2,3,4\nFill=5,6,7,1FF\n", true, {5, 6, 7, 0xFF}, {0, 0, 0, 0}, 0},
        {"no key here\n  Fill = 9,8,7,6\n", true, {9, 8, 7, 6}, {0, 0, 0, 0}, 0},
        {"Text=1,2\n", false, {}, {}, 0},
    };
    TempFolder folder;
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const std::string name = "p" + std::to_string(index++);
        folder.Write(name, c.text);
        DigregInterpParams interp{};
        const int rc = cups_common_read_text_file_by_one_line(
            (folder.path() + "/" + name).c_str(), DigregSkipLine, DigregParseLine, &interp);
        ASSERT_EQ(rc == 0, c.ok);
        // After a failed read only the result code is checked; what the struct holds by then is
        // left open.
        if (!c.ok) continue;
        EXPECT_EQ(std::vector<uint8_t>(interp.fill, interp.fill + 4), c.fill);
        EXPECT_EQ(std::vector<uint8_t>(interp.textLarge, interp.textLarge + 4), c.textLarge);
        EXPECT_EQ(interp.text, c.text32);
        EXPECT_EQ(interp.reserved0[0], 0);  // never written past the key's field
        // Bytes 4 and 5 of a field carry the flags that SetDigregInterpData sets, so the parser
        // has to stop after its four values.
        EXPECT_EQ(interp.fill[4], 0);
    }
    DigregInterpParams interp{};
    EXPECT_NE(cups_common_read_text_file_by_one_line((folder.path() + "/missing").c_str(),
                                                     DigregSkipLine, DigregParseLine, &interp),
              0);
}

// ---- Interpolation flags and helpers ---------------------------------------------------------

TEST(DigregInterpData, FlagBytesFollowTheSpecialSmoothWord) {
    // Each flag is the inverse of one bit of the word, lowest bit first: entry n takes bit 2n for
    // byte 4 and bit 2n + 1 for byte 5. In 0x3155 the low byte 55 has its even bits set, which
    // gives 0,1 four times. The high byte 31 has bits 8, 12 and 13 set, which gives 0,1 then 1,1
    // then 0,0 then 1,1.
    struct Case {
        int smdt, mode;
        std::vector<int> flags;  // byte 4 and 5 of the eight entries
    } cases[] = {
        {0, 0, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 0, 1, 1}},  // 0x3155
        {1, 0, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 0, 1, 1}},  // row 1 counts as 0
        {0, 3, std::vector<int>(16, 0)},                           // Mode4: 0xFFFF
        {0, 2, std::vector<int>(16, 1)},                           // Mode3: 0x0000
        {0, 9, {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 1, 0, 0, 1, 1}},  // mode out of range
    };
    for (const Case &c : cases) {
        State s = NewState();
        s->smdt = c.smdt;
        s->smoothMode = c.mode;
        DigregInterpParams interp{};
        ASSERT_EQ(SetDigregInterpData(s.get(), &interp), 0);
        // The order of this list is the order in which the entries take their bit pairs, so moving
        // one here would compare it with another entry's flags.
        const uint8_t *entries[8] = {interp.fill,      interp.textLarge,   interp.textSmall,
                                     interp.lineThick, interp.lineThin,    interp.bmpImg,
                                     interp.bmpEdge,   interp.bmpIsolation};
        std::vector<int> got;
        for (const uint8_t *e : entries) {
            got.push_back(e[4]);
            got.push_back(e[5]);
        }
        EXPECT_EQ(got, c.flags) << c.smdt << " " << c.mode;
    }
    EXPECT_NE(SetDigregInterpData(nullptr, nullptr), 0);
}

TEST(DigregHelpers, WidthsDepthsColoursAndTurns) {
    // 4961 pixels of 2 bits are 9922 bits. Rounded up to a 256-bit boundary that is 39 x 256 =
    // 9984 bits, or 1248 bytes; on a 32-bit boundary it is 311 x 32 = 9952 bits, or 1244 bytes. A
    // boundary of 0 gives the same result as 32.
    EXPECT_EQ(GetAppointedBoundaryWidthByteFromPaperPixelWidth(4961, 2, 256), 1248);
    EXPECT_EQ(GetAppointedBoundaryWidthByteFromPaperPixelWidth(4961, 2, 0), 1244);
    EXPECT_EQ(GetAppointedBoundaryWidthByteFromPaperPixelWidth(4961, 2, 32), 1244);

    // Mode 0 counts one colour and mode 1 counts four, whatever the plane count says. Mode 2 goes
    // by the planes: four planes give four colours, three give one.
    struct ColourCase {
        int mode, planes, expected;
    } colours[] = {{0, 4, 1}, {1, 1, 4}, {1, 4, 4}, {2, 3, 1}, {2, 4, 4}};
    for (const ColourCase &c : colours) {
        DigregInfo s{};
        s.colorMode = c.mode;
        s.planeCount = c.planes;
        EXPECT_EQ(GetColorMaxCount(&s), c.expected) << c.mode << " " << c.planes;
    }
    // With plane order 128 the four colours are stored back to front, so colour 0 lies at offset
    // 3. In mode 0 there is a single colour, and the offset is 0 even when colour 2 is asked for.
    DigregInfo reversed{};
    reversed.colorMode = 1;
    reversed.planeOrder = 128;
    EXPECT_EQ(GetColorOffset(&reversed, 0), 3);
    reversed.colorMode = 0;
    EXPECT_EQ(GetColorOffset(&reversed, 2), 0);

    for (auto [type, bits] : {std::pair{3, 1}, {134, 1}, {7, 2}, {132, 2}, {5, 4}, {136, 4}}) {
        int got = -1;
        EXPECT_EQ(CheckInputImageTypeAndGetPlaneBit(type, &got), 0);
        EXPECT_EQ(got, bits) << type;
    }
    // Starting from -1 shows that a refused type still writes its output: the caller finds 0 bits
    // there, not the old value.
    int got = -1;
    EXPECT_NE(CheckInputImageTypeAndGetPlaneBit(9, &got), 0);
    EXPECT_EQ(got, 0);

    // (64 x 128 / 4) / 2 = 1024 blend pixels; (32 + 1024 + 0 + 33) x 2 bits in 32-bit units.
    EXPECT_EQ(GetBlendPixels(2, 4, 64, 128), 1024);
    EXPECT_EQ(GetExtraBytes(2, 4, 64, 128, 32, 0, 32), 276);
    // Here the blend pixels are 64 x 128 / 16 / 1 = 512, so the sum is 32 + 512 + 128 + 33 = 705
    // bits. That rounds up to three units of 256 bits, at 32 bytes each, giving 96 bytes.
    EXPECT_EQ(GetExtraBytes(1, 16, 64, 128, 256, 128, 32), (32 + 512 + 128 + 33 + 255) / 256 * 32);

    // One quarter turn moves top to left, left to bottom, bottom to right and right to top, so
    // 1,2,3,4 becomes 4,3,1,2 and edge 1 becomes 2. A second argument of 1 turns the other way,
    // which is why the next call restores the starting values.
    int margins[4] = {1, 2, 3, 4};  // top, bottom, left, right
    int edge = 1;
    DecideMarginAndBindEdgeByPaperRotationInfo(1, 0, margins, &edge);
    EXPECT_EQ(edge, 2);
    EXPECT_EQ(std::vector<int>(margins, margins + 4), (std::vector<int>{4, 3, 1, 2}));
    DecideMarginAndBindEdgeByPaperRotationInfo(1, 1, margins, &edge);
    EXPECT_EQ(edge, 1);
    EXPECT_EQ(std::vector<int>(margins, margins + 4), (std::vector<int>{1, 2, 3, 4}));
    // Three quarter turns take edge 4 past the end of the range and round to 3. The margins may be
    // null when just the edge is wanted.
    edge = 4;
    DecideMarginAndBindEdgeByPaperRotationInfo(3, 0, nullptr, &edge);
    EXPECT_EQ(edge, 3);
}

TEST(DigregBuffers, GrowOnlyWhenTooSmallAndClearOnRequest) {
    BandDataBuffer buffer{};
    ASSERT_EQ(GetOneColorCombineBandDataMemory(&buffer, 10, 4), 0);
    ASSERT_NE(buffer.data, nullptr);
    // The 40 bytes of the 10 x 4 buffer are marked so that the next two calls can be told apart:
    // one keeps the contents of a buffer that is large enough, the other clears it.
    std::memset(buffer.data, 7, 40);
    ASSERT_EQ(GetOneColorImageBufferMemory(&buffer, 5, 2), 0);  // fits: kept as it is
    EXPECT_EQ(buffer.width, 10);
    EXPECT_EQ(buffer.data[39], 7);
    ASSERT_EQ(GetOneColorCombineBandDataMemory(&buffer, 5, 2), 0);
    // Byte 39 lies beyond the 5 x 2 that was asked for, so the clearing covers the whole
    // allocation and not just the requested part.
    EXPECT_EQ(buffer.data[39], 0);
    EXPECT_NE(GetBandDataBuffer(&buffer, -1, 4, false), 0);
    EXPECT_EQ(buffer.width, 10);  // a failed request leaves the record as it was
    FreeBandDataBuffer(&buffer);
    EXPECT_EQ(buffer.data, nullptr);

    // The growth buffers are kept per colour, here for colour 1. A request for 3 lines gives a
    // work buffer of 5 lines and a previous buffer of 1. Releasing them also resets the line
    // counter, so that a later job does not start from the 9 set here.
    DigregInfo s{};
    ASSERT_EQ(GetGrowthInterpolateFlagMemory(&s, 1, 8, 3), 0);
    EXPECT_EQ(s.growthWork[1].lines, 5);
    EXPECT_EQ(s.growthPrevious[1].lines, 1);
    s.growthLines[1] = 9;
    FreeDigregInfoMemory(&s);
    EXPECT_EQ(s.growthWork[1].data, nullptr);
    EXPECT_EQ(s.growthLines[1], 0);
}

// ---- Shift profiles --------------------------------------------------------------------------

// A job state at 600 dpi with the default options across an A4 width.
State ProfileState(std::array<int16_t, 3> gapsOfEveryColour, int width = 4961) {
    State s = NewState();
    s->resolution = s->resolution2 = 600;
    // These lengths are already in 600 dpi units, because the profile tests call
    // SetDigregShiftData directly and skip the scaling step. They match the 600 dpi row of the
    // options test.
    s->sfwd = 64;
    s->sgmx = 128;
    s->ajln = 24;
    s->trll = 0;
    s->trlu = 48;
    s->sflt = -105;
    s->sfct = 0;
    s->sfrt = 105;
    s->axisWidth = width;
    s->bindEdge = 2;
    // The gaps lie colour by colour, three to each, measured at the positions sflt, sfct and sfrt.
    // Colour 1 therefore starts at index 3.
    for (int c = 0; c < 4; ++c) {
        for (int p = 0; p < 3; ++p) s->gaps.gaps[3 * c + p] = gapsOfEveryColour[p];
    }
    return s;
}

// One colour's result, block by block. The first two lists and the slopes come from the job state,
// and data is what the caller is handed. Slope 1 means flat, 2 rising and 4 falling, all taken
// from the gap before it is negated into a shift.
struct Shifts {
    std::vector<int> command, driver, data, slope;
};

// Computes the profile and copies one colour out before the shift data is released. The state
// keeps its own arrays, so a test can still look into them afterwards. The check is an EXPECT
// because an ASSERT cannot be used in a function that returns a value.
Shifts RunProfile(DigregInfo *s, int colour = 0) {
    DigregShiftData out{};
    Shifts r;
    EXPECT_EQ(SetDigregShiftData(s, &out), 0);
    for (int i = 0; i < s->blockCount; ++i) {
        r.command.push_back(s->cmdGaps[colour][i]);
        r.driver.push_back(s->drvGaps[colour][i]);
        r.slope.push_back(s->beforeGaps[colour][i].slope);
    }
    for (int i = 0; i < out.blockCount; ++i) r.data.push_back(out.shifts[colour][i]);
    FreeDigregShiftData(&out);
    return r;
}

std::vector<int> Repeat(int value, size_t count) {
    return std::vector<int>(count, value);
}

// Shifts given as runs of {value, count}.
std::vector<int> Runs(std::initializer_list<std::pair<int, size_t>> runs) {
    std::vector<int> out;
    for (auto [value, count] : runs) out.insert(out.end(), count, value);
    return out;
}

TEST(DigregShiftProfile, FlatAndTiltedGapsGiveTheirShiftsAndSlopes) {
    // Gaps are in micrometres and a shift is the negated, rounded gap in lines: 100 x 600 / 25400
    // = 2.362 gives -2, and -200 gives 4.72 and so 5. The lowest shift is trll - ajln = 0 - 24 =
    // -24 and the highest is one below trlu - ajln, 48 - 24 - 1 = 23.
    struct Case {
        std::array<int16_t, 3> gaps;
        int firstShift, lastShift, slope;
        bool plusOneInData;
    } cases[] = {
        {{0, 0, 0}, 0, 0, 1, false},
        {{100, 100, 100}, -2, -2, 1, false},  // 2.362 px
        {{-200, 0, 200}, 5, -5, 2, true},
        {{1693, 1693, 1693}, -24, -24, 1, false},   // 40 lines, limited at TRLL - AJLN
        {{-1693, -1693, -1693}, 23, 23, 1, false},  // limited below TRLU - AJLN
        // 6000 um = 141.7 lines: narrowed before the limit it would wrap to +114 and land at +23.
        {{6000, 6000, 6000}, -24, -24, 1, false},
        {{-6000, -6000, -6000}, 23, 23, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.gaps[0] << "/" << c.gaps[1] << "/" << c.gaps[2]);
        State s = ProfileState(c.gaps);
        const Shifts r = RunProfile(s.get());
        // 4961 pixels in blocks of 64 are 77.5 blocks, and the part block at the edge counts as a
        // whole one.
        ASSERT_EQ(r.command.size(), 78u);
        EXPECT_NEAR(r.command.front(), c.firstShift, 1);
        EXPECT_NEAR(r.command.back(), c.lastShift, 1);
        if (c.firstShift == c.lastShift) {
            EXPECT_EQ(r.command, Repeat(c.firstShift, 78));
        }
        EXPECT_EQ(r.slope, Repeat(c.slope, 78));
        for (size_t i = 0; i < r.command.size(); ++i) {
            // The driver's shift is the command shift moved up by ajln. The limits of -24 and 23
            // thus become 0 and 47, which keeps it from going negative. The caller's data carries
            // one line more than the command where the slope is rising.
            EXPECT_EQ(r.driver[i], r.command[i] + 24);
            EXPECT_EQ(r.data[i], r.command[i] + (c.plusOneInData ? 1 : 0));
        }
    }
}

TEST(DigregShiftProfile, TiltedProfileRunsMonotonicallyAcrossThePage) {
    State s = ProfileState({-200, 0, 200});
    const Shifts r = RunProfile(s.get());
    EXPECT_EQ(r.command.front(), 5);
    EXPECT_EQ(r.command.back(), -5);
    // Neighbours may be equal, since 78 blocks share just the eleven values from 5 down to -5.
    for (size_t i = 1; i < r.command.size(); ++i) EXPECT_LE(r.command[i], r.command[i - 1]);
}

TEST(DigregShiftProfile, ABowlRisesItsMinimumPlateauAndTurnsItsSlopeAtTheVertex) {
    State s = ProfileState({100, 0, 100});
    const Shifts r = RunProfile(s.get());
    // A positive leading coefficient means that the curve opens upwards, so it has a lowest point
    // for the search below to find.
    const double a = s->profile[0][0];
    ASSERT_GT(a, 0);
    // The minimum block is the one nearest the centre; x0 = -2480, so block 39 (x = 16).
    int m = 0;
    // The strict comparison keeps the first of equal values. The blocks next to the centre lie at
    // x = -48, 16 and 80, so block 39 is the nearest.
    for (int i = 1; i < 78; ++i) {
        if (s->beforeGaps[0][i].value < s->beforeGaps[0][m].value) m = i;
    }
    EXPECT_EQ(m, 39);
    for (int i = 0; i < 78; ++i) {
        // The gap falls up to the vertex and rises from the vertex block on, so block 39 itself
        // already has slope 2 and takes the extra line in the data checked below.
        EXPECT_EQ(r.slope[i], i < m ? 4 : 2) << i;
        const double y = s->beforeGaps[0][i].value;
        const int rounded = static_cast<int>(std::lround(y));
        // The plateau of the minimum's rounded value (0) is raised by 1 before negation.
        EXPECT_EQ(r.command[i], rounded == 0 ? -1 : -rounded) << i;
        EXPECT_EQ(r.data[i], r.command[i] + (i < m ? 0 : 1)) << i;
    }
}

TEST(DigregShiftProfile, RightBindingDropsTheGutterBlocksAndRepeatsTheLastEntry) {
    State wide = ProfileState({-200, 0, 200});
    const Shifts unbound = RunProfile(wide.get());

    State s = ProfileState({-200, 0, 200});
    s->bindEdge = 4;
    // The gutter is rounded up to whole blocks of 64: 100 becomes 128, which is two blocks.
    s->gutterPx = 100;
    DigregShiftData out{};
    ASSERT_EQ(SetDigregShiftData(s.get(), &out), 0);
    EXPECT_EQ(s->gutterPx, 128);
    EXPECT_EQ(s->droppedBlocks, 2);
    EXPECT_EQ(s->bindMode, 1);
    EXPECT_EQ(s->blockCount, 78);
    EXPECT_EQ(out.blockCount, 78);
    // The profile itself moved by the gutter: compare with the state's own shift data.
    std::vector<int> data(out.shifts[0], out.shifts[0] + 78);
    // The command arrays start two blocks into the profile, while the caller's data still holds
    // all 78 blocks. Command block i therefore matches data block i + 2, once the extra line of a
    // rising slope is taken off.
    for (int i = 0; i < 76; ++i) {
        EXPECT_EQ(s->cmdGaps[0][i], data[i + 2] - (s->beforeGaps[0][i].slope == 2 ? 1 : 0)) << i;
    }
    // After the drop, entries 76 and 77 have no profile block of their own. They repeat entry 75,
    // so the block count can stay at 78.
    EXPECT_EQ(s->cmdGaps[0][76], s->cmdGaps[0][75]);
    EXPECT_EQ(s->cmdGaps[0][77], s->cmdGaps[0][75]);
    EXPECT_EQ(s->drvGaps[0][77], s->drvGaps[0][75]);
    FreeDigregShiftData(&out);
    (void)unbound;
}

// Runs the revision on four equal colours; the revised shifts of the first (all must agree).
std::vector<int> Revise(int resolution, const std::vector<int> &shifts,
                        const std::vector<int> &slopes) {
    State s = NewState();
    s->resolution = resolution;
    s->blockCount = static_cast<int>(shifts.size());
    DigregShiftData out{};
    for (int col = 0; col < 4; ++col) {
        // The arrays come from calloc because others release them: FreeDigregShiftData takes the
        // shifts and the state's deleter takes the slopes. 64 entries are enough for the longest
        // case, which has 40 blocks.
        out.shifts[col] = static_cast<int8_t *>(std::calloc(64, 1));
        s->beforeGaps[col] =
            static_cast<BeforeCorrectGap *>(std::calloc(64, sizeof(BeforeCorrectGap)));
        for (size_t i = 0; i < shifts.size(); ++i) {
            out.shifts[col][i] = static_cast<int8_t>(shifts[i]);
            s->beforeGaps[col][i].slope = static_cast<uint8_t>(slopes[i]);
        }
    }
    // A profile that the revision refuses also returns 0; a refusal shows only in the shifts
    // staying as they were.
    EXPECT_EQ(TesmoPatchRivise(s.get(), &out, 0), 0);
    std::vector<int> revised(out.shifts[0], out.shifts[0] + shifts.size());
    for (int col = 1; col < 4; ++col) {
        EXPECT_EQ(std::vector<int>(out.shifts[col], out.shifts[col] + shifts.size()), revised);
    }
    FreeDigregShiftData(&out);
    return revised;
}

TEST(DigregShiftProfile, BlendPatchRevisionMovesRunsOutOfTheUnwantedLengths) {
    // A revision moves the border between runs but never changes the number of blocks: 14 + 10
    // becomes 13 + 11, and 6 + 14 + 20 becomes 7 + 13 + 17 + 3. At 1200 dpi the same 14-block run
    // is left as it is.
    struct Case {
        int resolution;
        std::vector<int> shifts;
        std::vector<int> slopes;
        std::vector<int> expected;
    } cases[] = {
        // 14 lies in (13, 15): 13; the second run takes the block: 11.
        {600, Runs({{5, 14}, {4, 10}}), Repeat(2, 24), Runs({{5, 13}, {4, 11}})},
        {1200, Runs({{5, 14}, {4, 10}}), Repeat(2, 24), Runs({{5, 14}, {4, 10}})},
        // Flat profiles are left alone.
        {600, Runs({{5, 14}, {4, 10}}), Repeat(1, 24), Runs({{5, 14}, {4, 10}})},
        // 30 lies in (29, 31): the freed block gets the last run's shift minus 1 (rising)...
        {600, Runs({{3, 30}}), Repeat(2, 30), Runs({{3, 29}, {2, 1}})},
        // ... or plus 1 (falling).
        {600, Runs({{3, 30}}), Repeat(4, 30), Runs({{3, 29}, {4, 1}})},
        // A minimum turn at block 20 revises both sides. Right: 20 lies in (17, 21): 17, and
        // blocks 37 to 39 get 3 - 1. Left, counted down from block 19: 14 in (13, 15) gives 13,
        // then 6 becomes 7 and the side is full.
        {600, Runs({{1, 6}, {2, 14}, {3, 20}}), Runs({{4, 20}, {2, 20}}),
         Runs({{1, 7}, {2, 13}, {3, 17}, {2, 3}})},
        // Two turns, or a slope change other than a turn, are refused and change nothing.
        {600, Runs({{1, 14}, {2, 10}}), Runs({{4, 5}, {2, 5}, {4, 14}}), Runs({{1, 14}, {2, 10}})},
        {600, Runs({{1, 14}, {2, 10}}), Runs({{1, 5}, {2, 19}}), Runs({{1, 14}, {2, 10}})},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Revise(c.resolution, c.shifts, c.slopes), c.expected) << c.resolution;
    }
}

// ---- Hooks -----------------------------------------------------------------------------------

struct Job {
    PrinterContext context;
    ZROEFDev device{};
    // After a successful start registrationData holds the parameter block, which belongs to the
    // caller, so its shift arrays are released before the block itself. After a refused start it
    // is null and there is nothing to free. The job state goes last, through the end-of-job hook,
    // while the context member still exists.
    ~Job() {
        if (auto *block = static_cast<DigregParamBlock *>(device.registrationData)) {
            FreeDigregShiftData(&block->shift);
            std::free(block);
        }
        std::free(device.calibrationData);
        pdl_endjob_for_digreg(&context);
    }
};

class DigregHooks : public ::testing::Test {
protected:
    // The file has the default parameter file name, so a job that names no file of its own finds
    // it in the driver root folder.
    void SetUp() override { folder_.Write("ZvQX8INK.DAT", kGoodFile); }

    Options Base() const {
        return {
            {"ZVDriverRootPath", folder_.path()}, {"ZVPageWidth", "595"}, {"ZVPageLength", "842"}};
    }

    // Starts a job on a fresh context; the hook's result.
    int Start(Job &job, const Options &options, DigregGapData gaps = {}) {
        job.context.modelIndex = getPrinterID("Zorvan LBP-C510");
        // The gap block has to come from malloc, because the start hook reads it, frees it and
        // puts its own parameter block in the same pointer. With no gaps given, all values are 0
        // and the profiles are flat.
        auto *block = static_cast<DigregGapData *>(std::malloc(sizeof(DigregGapData)));
        *block = gaps;
        job.device.registrationData = block;
        OptionChain chain(options);
        return pdl_startjob_for_digreg(&job.context, chain.head(), &job.device);
    }

    TempFolder folder_;
};

TEST_F(DigregHooks, AStartedJobHandsBackTheParameterBlockAndKeepsItsState) {
    Job job;
    ASSERT_EQ(Start(job, Base()), 0);
    auto *block = static_cast<DigregParamBlock *>(job.device.registrationData);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->interp.fill[0], 1);
    EXPECT_EQ(block->interp.text, 5);
    EXPECT_EQ(block->interp.finm, 6);
    EXPECT_EQ(block->shift.blockWidth, 64);
    // 595 / 72 x 600 = 4958.3, cut to 4958. Divided into blocks of 64 that is 77.5, hence 78
    // blocks.
    EXPECT_EQ(block->shift.axisWidth, 4958);  // 595 pt at 600 dpi
    EXPECT_EQ(block->shift.blockCount, 78);
    ASSERT_NE(job.context.digregInfo, nullptr);
    ASSERT_NE(job.context.digregPage, nullptr);
    // The state and the context point to one and the same band set, so it must be released once
    // only.
    EXPECT_EQ(job.context.digregInfo->bandSet, job.context.digregPage);
    EXPECT_EQ(job.context.digregInfo->boundaryBits % 32, 0);
}

TEST_F(DigregHooks, JobOptionsSetResolutionBindEdgeAndGutter) {
    // With no options the job gets 600 dpi and bind edge 2, and a resolution of 400 also ends at
    // 600. A top edge becomes 4 when the orientation is 4, or when it is 3 with two pages to a
    // sheet. A shift of 10 mm is 10 / 25.4 x 600 = 236.2 dots, cut to 236.
    struct Case {
        Options extra;
        int resolution, jobBindEdge, gutterPx;
    } cases[] = {
        {{{"Resolution", "400"}}, 600, 2, 0},
        {{{"Resolution", "1200"}}, 1200, 2, 0},
        {{{"BindEdge", "b"}}, 600, 3, 0},
        {{{"BindEdge", "Leftmost"}}, 600, 2, 0},
        {{{"BindEdge", "Top"}, {"orientation-requested", "4"}}, 600, 4, 0},
        {{{"BindEdge", "Top"}, {"orientation-requested", "3"}, {"number-up", "2"}}, 600, 4, 0},
        {{{"ZVBindEdgeShift", "10"}}, 600, 2, 236},
        {{{"ZVUSType", "true"}, {"ZVMaxGutter", "1.5"}, {"ZVBindEdgeShift", "3"}}, 600, 2, 708},
        {{{"ZVUSType", "True"}, {"ZVMaxGutter", "2"}, {"ZVBindEdgeShift", "3"}}, 600, 2, 1181},
        {{{"ZVUSType", "True"}, {"ZVBindEdgeShift", "0.01"}}, 600, 2, 0},     // below 1 mm
        {{{"Resolution", "1200"}, {"ZVDR_SFRT", "2000000000"}}, 1200, 2, 0},  // a far position
    };
    for (const Case &c : cases) {
        Options options = Base();
        options.insert(options.end(), c.extra.begin(), c.extra.end());
        SCOPED_TRACE(c.extra.front().first + "=" + c.extra.front().second);
        Job job;
        ASSERT_EQ(Start(job, options), 0);
        const DigregInfo *s = job.context.digregInfo;
        EXPECT_EQ(s->resolution, c.resolution);
        EXPECT_EQ(s->jobBindEdge, c.jobBindEdge);
        EXPECT_EQ(s->gutterPx, c.gutterPx);
    }
}

TEST_F(DigregHooks, ThePaperTurnsTheBindEdgeAndPicksTheShiftAxis) {
    Options options = Base();
    options.push_back({"PageSize", "A4"});
    // The list holds a feed direction for each paper name, and the entry matching PageSize is
    // taken: A4 gives 1. The job's own edge stays at 1, while the working edge is turned with the
    // paper. The shift axis then runs along the length, 842 / 72 x 600 = 7016.
    options.push_back({"ZVFeedDirection", "Letter:0,A4:1"});
    options.push_back({"BindEdge", "Top"});
    Job job;
    ASSERT_EQ(Start(job, options), 0);
    const DigregInfo *s = job.context.digregInfo;
    EXPECT_EQ(s->feedDirection, 1);
    EXPECT_EQ(s->jobBindEdge, 1);
    EXPECT_EQ(s->bindEdge, 2);      // one quarter turn
    EXPECT_EQ(s->axisWidth, 7016);  // the page length: fed across
}

TEST_F(DigregHooks, PagesSetTheirBindingRunListsAndDepth) {
    Job job;
    // Only the first three gaps are given. The other colours are filled with zeros, which gives
    // one tilted colour and flat ones to compare it with.
    ASSERT_EQ(Start(job, Base(), DigregGapData{{-200, 0, 200}}), 0);
    DigregInfo *s = job.context.digregInfo;
    HTIBandSet *set = job.context.digregPage;

    // Simplex, edge 1, gutter 100 lines: blank lines on top and a top offset.
    s->bindEdge = 1;
    // The binding is changed on the state after the job has started, so that the page hook has to
    // pick it up when the page begins.
    s->gutterPx = 100;
    job.context.pageDesc[PDL_PAGE_IMAGE_TYPE] = 6;
    PdlPageDesc page = {4958, 7016, 6, 0, 0};
    ASSERT_EQ(pdl_startpage_for_digreg(&job.context, &page), 0);
    EXPECT_EQ(s->topInsertLines, 100);
    EXPECT_EQ(s->topDropLines, 0);
    EXPECT_EQ(set->topOffset, 100);
    EXPECT_EQ(set->leftOffset, 0);
    EXPECT_EQ(s->planeCount, 1);
    // The page start raises topx from the default 4 to 16. The blend length in params[5] depends
    // on it: with 4 it would be 2048, not 512.
    EXPECT_EQ(s->topx, 16);
    EXPECT_EQ(set->params[0], 48u);
    EXPECT_EQ(set->params[1], 24u);
    EXPECT_EQ(set->params[3], 64u);
    EXPECT_EQ(set->params[5], 512u);  // 64 x 128 / 16 / 1
    EXPECT_EQ(set->params[6], 32u);
    // Black runs: the tilted profile, colours Y, M, C flat at 0.
    ASSERT_NE(set->runLists[0], nullptr);
    // Neighbouring blocks with the same shift are joined into one run. The lengths must therefore
    // add up to the full 78 blocks, and each run must differ from the one before it, which on this
    // tilt means a strictly lower shift.
    int blocks = 0;
    for (uint32_t i = 0; i < set->runLists[0]->count; ++i) {
        const ShiftRun &run = set->runLists[0]->runs[i];
        blocks += run.length;
        EXPECT_EQ(run.slope, 2);
        EXPECT_EQ(run.zero, 0);
        if (i > 0) {
            EXPECT_LT(run.shift, set->runLists[0]->runs[i - 1].shift);
        }
    }
    EXPECT_EQ(blocks, 78);
    EXPECT_EQ(set->runLists[0]->lastIndex + 1, set->runLists[0]->count);
    ASSERT_NE(set->runLists[1], nullptr);
    // A flat colour has nothing to split it, so all 78 blocks form a single run.
    EXPECT_EQ(set->runLists[1]->count, 1u);
    EXPECT_EQ(set->runLists[1]->runs[0].length, 78);
    EXPECT_EQ(set->runLists[1]->runs[0].slope, 1);

    // A mono 1-bit reversed page, and a second page start replacing the unsent lists.
    PdlPageDesc mono = {4958, 7016, 134, 0, 0};
    job.context.pageDesc[PDL_PAGE_IMAGE_TYPE] = 134;
    ASSERT_EQ(pdl_startpage_for_digreg(&job.context, &mono), 0);
    EXPECT_EQ(s->planeCount, 1);
    EXPECT_EQ(s->topx, 16);
    EXPECT_EQ(s->planeOrder, 128);
    EXPECT_EQ(s->pageNumber, 2);

    // 130 and 137 are 2 and 9 with 128 added, so a reversed plane order does not make a refused
    // type acceptable.
    for (int bad : {2, 9, 130, 137}) {
        PdlPageDesc refused = {4958, 7016, bad, 0, 0};
        EXPECT_NE(pdl_startpage_for_digreg(&job.context, &refused), 0) << bad;
    }
    PdlPageDesc word3 = {4958, 7016, 6, 255, 0};
    EXPECT_NE(pdl_startpage_for_digreg(&job.context, &word3), 0);
    // A colour can have at most 128 blocks of 64 dots, which is 8192. One dot more would need a
    // 129th block.
    PdlPageDesc tooWide = {64 * 128 + 1, 7016, 6, 0, 0};
    EXPECT_NE(pdl_startpage_for_digreg(&job.context, &tooWide), 0);
}

TEST_F(DigregHooks, RefusedSetUpsFailWithTheErrorLineAndLeaveNothingBehind) {
    // The target has valid contents, so the cases with a full path and with a link are refused for
    // the kind of name they give and not for what the file says.
    folder_.Write("real", kGoodFile);
    folder_.Link("link", folder_.path() + "/real");
    // Many cases sit on or just past a limit. A trll of 48 equals the default trlu and leaves no
    // range, an sfrt of 0 falls on the centre position, and an sgmx of 10 covers 640 dots of a
    // page 4958 wide. A binding shift of 300 mm is 7086 dots, again more than the page has.
    struct Case {
        Options extra;
    } cases[] = {
        {{{"ZVDR_SFWD", "0"}}},
        {{{"ZVDR_SFWD", "-1"}}},
        {{{"ZVDR_SGMX", "10"}}},
        {{{"ZVDR_TRLU", "1000"}}},
        {{{"ZVDR_SFRT", "0"}}},
        {{{"ZVDR_TRLL", "48"}}},
        {{{"ZVDR_AJLN", "-1"}}},
        {{{"ZVDR_AJLN", "200"}, {"ZVDR_TRLU", "256"}}},
        {{{"ZVDR_EXBP", "1"}, {"ZVDR_NGTN", "1"}}},
        {{{"ZVDR_TOPX", "0"}}},
        {{{"ZVDR_BDMX", "-100"}}},
        // Band heights that would ask for gigabyte buffers.
        {{{"ZVDR_BDMX", "899999999"}}},
        {{{"ZVDR_BCMX", "70000"}}},
        {{{"ZVDR_BPMX", "65536"}}},
        {{{"ZVDR_BTMX", "1000000"}}},
        {{{"ZVDR_EXLN", "-1"}}},
        {{{"ZVDR_EXLN", "70000"}}},
        {{{"ZVDR_THNP", "../x"}}},
        {{{"ZVDR_THNP", folder_.path() + "/real"}}},
        {{{"ZVDR_THNP", "link"}}},
        {{{"ZVDR_THNP", "."}}},
        {{{"ZVDR_THNP", ".hidden"}}},
        {{{"ZVDR_THNP", std::string(300, 'a')}}},
        {{{"ZVDR_THNP", "missing"}}},
        {{{"ZVPageWidth", "0"}}},
        {{{"ZVPageWidth", "nan"}}},
        {{{"ZVPageWidth", "1e300"}}},
        {{{"ZVBindEdgeShift", "300"}}},  // 300 mm: wider than the page
        {{{"ZVBindEdgeShift", "-5"}}},
        {{{"ZVUSType", "True"}, {"ZVMaxGutter", "1e300"}}},
        {{{"orientation-requested", "7"}}},
        {{{"orientation-requested", "2"}}},
        {{{"ZVSpecialSmooth", "Mode7"}}},
        {{{"ZVFeedDirection", "A4:9"}, {"PageSize", "A4"}}},
    };
    for (const Case &c : cases) {
        Options options = c.extra;  // first, so that they win over the base
        for (const auto &pair : Base()) options.push_back(pair);
        SCOPED_TRACE(c.extra.front().first + "=" + c.extra.front().second.substr(0, 40));
        Job job;
        // The capture has to begin before the start and end after it, because the error line is
        // written to stderr during the call.
        testing::internal::CaptureStderr();
        EXPECT_NE(Start(job, options), 0);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("ERROR: src = DIGREG/libzorvan_"), std::string::npos) << log;
        EXPECT_EQ(job.device.registrationData, nullptr);  // the gap block was read and freed
    }
    // Sanity: the base options start.
    Job job;
    EXPECT_EQ(Start(job, Base()), 0);
}

TEST_F(DigregHooks, JobEndReleasesAHalfStartedJobAndToleratesNone) {
    {
        PrinterContext context;
        context.modelIndex = getPrinterID("Zorvan LBP-C510");
        ZROEFDev device{};  // no gap block: the start fails after the state was made
        testing::internal::CaptureStderr();
        OptionChain chain(Base());
        EXPECT_NE(pdl_startjob_for_digreg(&context, chain.head(), &device), 0);
        testing::internal::GetCapturedStderr();
        // A failed start leaves its partly built state on the context, so the end-of-job hook must
        // be called after a failure too. It clears both pointers, which is what makes the second
        // call harmless.
        EXPECT_NE(context.digregInfo, nullptr);
        EXPECT_EQ(pdl_endjob_for_digreg(&context), 0);
        EXPECT_EQ(context.digregInfo, nullptr);
        EXPECT_EQ(context.digregPage, nullptr);
        EXPECT_EQ(pdl_endjob_for_digreg(&context), 0);
    }
    {
        // A started job whose page lists and band images were never sent.
        Job job;
        ASSERT_EQ(Start(job, Base()), 0);
        job.context.pageDesc[PDL_PAGE_IMAGE_TYPE] = 3;
        PdlPageDesc page = {4958, 7016, 3, 0, 0};
        ASSERT_EQ(pdl_startpage_for_digreg(&job.context, &page), 0);
        // The plane pointer refers to the same memory as the entry's buffer. Releasing the job
        // must free the buffer once and leave the plane pointer alone.
        HTI &entry = job.context.digregPage->entries[5];
        entry.buffer = static_cast<uint8_t *>(std::malloc(16));
        entry.planes[0].data = entry.buffer;
        ASSERT_EQ(GetOneColorImageBufferMemory(&job.context.digregInfo->image.filling[2], 8, 8), 0);
        // A second job on the same context releases the first one's state (the parameter
        // block is the caller's).
        auto *block = static_cast<DigregParamBlock *>(job.device.registrationData);
        // The next start overwrites registrationData with a new gap block, so the first parameter
        // block has to be released here or its pointer would be lost. The state on the context is
        // left in place on purpose, for the second start to release.
        FreeDigregShiftData(&block->shift);
        std::free(block);
        job.device.registrationData = nullptr;
        ASSERT_EQ(Start(job, Base()), 0);
    }
    testing::internal::CaptureStderr();
    // A null context is reported as an error and not followed. The capture keeps the message out
    // of the test output.
    EXPECT_NE(pdl_endjob_for_digreg(nullptr), 0);
    testing::internal::GetCapturedStderr();
}

}  // namespace
