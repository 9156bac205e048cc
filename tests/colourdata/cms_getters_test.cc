// The matching getters of levels 2 to 5 through the module's entry tables and level-5 names, on
// data files written by the colour-data fixture builder.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "colour/QEMVX/cms_records.h"
#include "colourdata/cmi_module.h"
#include "colourdata/cms_getters.h"
#include "tests/support/cmdf_builder.h"
#include "tests/support/test_util.h"

namespace zv::test {
namespace {

// Builds small colour-data files in temporary folders and reads them back through the getters
// under test. Names, Value, Gamma and Lut each make one block, DataFolder writes the blocks as a
// file, and Work fetches the entry table of a level, runs Setup on that folder and calls Release
// when it goes out of scope. Getters reached through a table take the address of the work pointer,
// because that is what Setup filled. The last test calls the level-5 functions by name, hands the
// getters the work pointer itself and pairs Setup with Release by hand.
constexpr const char *kPrinter = "Zorvan LBP-C510";
constexpr auto kCms = CmdfFamily::kColourMatching;

struct Block {
    uint32_t dataID;
    CmdfBlock block;
};

// A name block: kind, offset n, the first name from byte 8 and the second from byte 12 + n.
Block Names(uint32_t dataID, uint32_t kind, const std::string &first, const std::string &second) {
    Bytes payload(first.begin(), first.end());
    payload.resize(first.size() + 1);
    // The length counts the terminating zero. "Depth0.icc" has 10 characters, so n is 11, the
    // payload grows to 15 bytes, and the second name starts at payload byte 15, which is block
    // byte 23, or 12 + 11, since the two words fill the first 8 bytes.
    const uint32_t n = uint32_t(payload.size());  // byte 12 + n is just past 4 spare bytes
    payload.resize(n + 4, 0);
    payload.insert(payload.end(), second.begin(), second.end());
    payload.push_back(0);
    return {dataID, {kCms, 1, {}, {kind, n}, payload}};
}
// The block is made of words alone. The tests store the expected answer from word 1 on and leave
// word 0 as filler, except in the sub-object blocks, where word 0 is handed out too.
Block Value(uint32_t dataID, std::vector<uint32_t> words) {
    return {dataID, {kCms, 1, {}, words, {}}};
}
// Gamma tables: table g holds g + v for every v; the size word covers header and tables.
Block Gamma(uint32_t dataID, int tables) {
    Bytes payload;
    // Values wrap at 256, so table 3 ends with 258 - 256 = 2. Neighbouring tables differ by one at
    // the same index, which shows which table a getter picked.
    for (int g = 0; g < tables; ++g)
        for (int v = 0; v < 256; ++v) payload.push_back(uint8_t(g + v));
    // Four tables give 12 + 1024 = 1036 and two give 12 + 512 = 524.
    const uint32_t size = uint32_t(12 + payload.size());
    return {dataID, {kCms, 2, {}, {0, 0}, payload, size}};
}
Block Lut(uint32_t dataID, std::size_t length) {
    Bytes payload(length);
    for (std::size_t i = 0; i < length; ++i) payload[i] = uint8_t(i * 7);
    return {dataID, {kCms, 7, {}, {}, payload}};
}

// A data folder whose file gives kind 3 the level and holds the blocks under their identifiers;
// a spare block ends the file, so the reader's size rule never meets the file's end.
class DataFolder {
public:
    // The level is the one the file declares and need not match the level a Work asks for: the
    // kind 1 folder below declares 3 and is read through levels 2, 3 and 4.
    DataFolder(uint32_t level, std::vector<Block> blocks) {
        blocks.push_back(Value(0x7F000000, {0, 0, 0, 0}));
        std::vector<CmdfIdBlock> data;
        for (const Block &b : blocks) data.push_back({b.dataID, b.block});
        const Bytes bytes = KindFile(kCms, kPrinter, level, data);
        writeFile(dir_.file("ZvKD_01A.DAT"), std::string(bytes.begin(), bytes.end()));
    }
    const char *path() const { return dir_.path().c_str(); }

private:
    TempDir dir_{"zvcms"};
};

// A work record of one level's table, released at the end.
template <typename Table>
struct Work {
    // The Table argument must fit the level, as the cast in the constructor cannot check it: the
    // tests pair CMS_LEVEL_2 with 2 and CMS_LEVEL_N with 3 and 4.
    const Table *table;
    void *work = nullptr;
    Work(int level, const DataFolder &folder)
        : table(static_cast<const Table *>(CMI_GetEntryPoint(3, level))) {
        table->Setup(&work, kPrinter, folder.path());
    }
    ~Work() { table->Release(&work); }
    // Gives the tests a view of the record's state, such as the image pointer, the buffers and
    // bFreeCMDF, which the getters don't return.
    CmiWorkCMS *record() const { return static_cast<CmiWorkCMS *>(work); }
};

// A std::string must not be built from a null pointer, so a missing name becomes a marker that can
// be compared and printed.
std::string NameOf(char *answer) {
    return answer == nullptr ? "<none>" : answer;
}

// Kind 1 chooses by depth, kind 2 by the gross argument and kind 3 by the option. The rows also
// set arguments that the kind should ignore, such as gross 1 and option 4 for kind 1. Option 5
// gives the first name on level 2 but the second on level 3.
TEST(CmsGetters, ProfileNamesByKindAndSwitches) {
    const DataFolder kind1(3, {Names(0x01000000, 1, "Depth0.icc", "Depth1.icc")});
    const DataFolder kind2(3, {Names(0x01000000, 2, "Gross0.icc", "Gross1.icc")});
    const DataFolder kind3(2, {Names(0x01000000, 3, "First.icc", "Second.icc")});
    const DataFolder kind4(3, {Names(0x01000000, 4, "Four.icc", "")});
    const DataFolder kind5(3, {Names(0x01000000, 5, "Five.icc", "")});
    struct Case {
        const char *what;
        const DataFolder &folder;
        int level;
        uint32_t dmColor, depth, gross, option, mono;
        const char *want;
    } cases[] = {
        {"mono without the switch", kind1, 3, 1, 0, 0, 0, 0, "ZVLK.PRF"},
        {"other colour value", kind1, 2, 7, 0, 0, 0, 1, "ZVLK.PRF"},
        {"mono with the switch reads the file", kind1, 3, 1, 0, 0, 0, 1, "Depth0.icc"},
        {"kind 1, depth 0", kind1, 3, 2, 0, 1, 4, 0, "Depth0.icc"},
        {"kind 1, depth 8", kind1, 4, 2, 8, 0, 0, 0, "Depth1.icc"},
        {"kind 2, gross 0", kind2, 3, 2, 1, 0, 0, 0, "Gross0.icc"},
        {"kind 2, gross 1", kind2, 3, 2, 0, 1, 0, 0, "Gross1.icc"},
        {"kind 3, option 4 on level 2", kind3, 2, 2, 0, 0, 4, 0, "Second.icc"},
        {"kind 3, option 5 on level 2", kind3, 2, 2, 0, 0, 5, 0, "First.icc"},
        {"kind 3, option 5 on level 3", kind3, 3, 2, 0, 0, 5, 0, "Second.icc"},
        {"kind 3, option 100 on level 4", kind3, 4, 2, 0, 0, 100, 0, "Second.icc"},
        {"kind 3, option 1 on level 4", kind3, 4, 2, 0, 0, 1, 0, "First.icc"},
        {"kind 4 gives no name", kind4, 3, 2, 0, 0, 0, 0, "<none>"},
        {"kind 5 gives no name", kind5, 4, 2, 0, 0, 0, 0, "<none>"},
    };
    for (const Case &c : cases) {
        // Buffer and answer start afresh for each case, so a name left by an earlier row cannot
        // satisfy a later one.
        char name[kCmsNameSize] = {};
        char *answer = nullptr;
        if (c.level == 2) {
            Work<CMS_LEVEL_2> w(2, c.folder);
            answer = w.table->lpfnCMSL2GetProfileName(&w.work, kPrinter, 0xD000, c.dmColor, c.depth,
                                                      c.gross, c.option, c.mono, name);
        } else {
            Work<CMS_LEVEL_N> w(c.level, c.folder);
            answer = w.table->lpfnCMSGetProfileName(&w.work, kPrinter, 0xD000, c.dmColor, c.depth,
                                                    c.gross, c.option, c.mono, name);
        }
        EXPECT_EQ(NameOf(answer), c.want) << c.what;
        if (answer != nullptr) {
            // A name that is found must come back in the caller's buffer, not as a pointer into
            // the file image.
            EXPECT_EQ(answer, name) << c.what;
        }
    }
}

TEST(CmsGetters, ProfileName2ReadsTheDeviceFunctionBlockOnlyForVersion1) {
    const DataFolder folder(
        4, {Names(0x01000000, 1, "Plain.icc", "x"), Names(0x01010000, 1, "Device.icc", "x")});
    Work<CMS_LEVEL_N> w(4, folder);
    PROFILEHANDLING handling{7, 1};
    CMSPARAMOPTION option{};
    char name[kCmsNameSize];
    // Each question goes through the same work record, so a change of answer can come only from
    // what the test changed in option or handling.
    auto ask = [&] {
        return NameOf(w.table->lpfnCMSGetProfileName2(&w.work, kPrinter, 0xD000, 2, 0, 0, 0, 0,
                                                      name, &option));
    };
    EXPECT_EQ(ask(), "Plain.icc");
    option.lpProfileHandling = &handling;
    EXPECT_EQ(ask(), "Device.icc");
    // The handling record is still attached here; its version alone sends the getter back to the
    // plain block.
    handling.dwDeviceFunctionVersion = 2;
    EXPECT_EQ(ask(), "Plain.icc");
}

TEST(CmsGetters, NamesThatDoNotFitOrDoNotEndInTheFileCountAsMissing) {
    // The name has kCmsNameSize characters and needs one more byte for its terminator, so it is
    // too long by exactly one.
    const DataFolder folder(3, {Names(0x01000000, 1, std::string(kCmsNameSize, 'n'), "x")});
    Work<CMS_LEVEL_N> w(3, folder);
    char name[kCmsNameSize];
    EXPECT_EQ(w.table->lpfnCMSGetProfileName(&w.work, kPrinter, 0xD000, 2, 0, 0, 0, 0, name),
              nullptr);
    EXPECT_EQ(w.table->lpfnCMSGetProfileName(&w.work, kPrinter, 0xD000, 2, 0, 0, 0, 0, nullptr),
              nullptr);
    // An offset to the second name far past the file.
    const DataFolder far(3, {{0x01000000, {kCms, 1, {}, {1, 0x7FFFFFF0}, Bytes(8, 'a')}}});
    Work<CMS_LEVEL_N> f(3, far);
    // Depth 1 makes kind 1 follow the offset to the second name, whereas depth 0 would read the
    // first one and not touch the bad offset.
    EXPECT_EQ(f.table->lpfnCMSGetProfileName(&f.work, kPrinter, 0xD000, 2, 1, 0, 0, 0, name),
              nullptr);
}

TEST(CmsGetters, SimpleValuesAndLutIdentifiers) {
    const DataFolder folder(3, {Value(0x03000000, {0, 11, 22}), Value(0x04000000, {0, 2}),
                                Value(0x05000000, {0, 6}), Value(0x06000000, {0, 1})});
    const DataFolder empty(3, {});
    for (int level : {3, 4}) {
        Work<CMS_LEVEL_N> w(level, folder);
        EXPECT_EQ(w.table->lpfnCMSGetLutID(&w.work, kPrinter, 0xD000, 1), 11);
        // Colour value 1 takes word 1 and colour value 0 takes word 2. A null printer gives 0 even
        // though the block is there.
        EXPECT_EQ(w.table->lpfnCMSGetLutID(&w.work, kPrinter, 0xD000, 0), 22);
        EXPECT_EQ(w.table->lpfnCMSGetLutID(&w.work, nullptr, 0xD000, 0), 0);
        EXPECT_EQ(w.table->lpfnCMSGetGammaCorrection(&w.work, kPrinter, 0xD000), 2u);
        EXPECT_EQ(w.table->lpfnCMSGetRGBtoGray(&w.work, kPrinter, 0xD000), 6u);
        EXPECT_EQ(w.table->lpfnCMSGetUseColorPrfForMono(&w.work, kPrinter, 0xD000), 1u);
        // This file holds just the spare block, so the getters must fall back to 0 for a block
        // they cannot find.
        Work<CMS_LEVEL_N> none(level, empty);
        EXPECT_EQ(none.table->lpfnCMSGetLutID(&none.work, kPrinter, 0xD000, 1), 0);
        EXPECT_EQ(none.table->lpfnCMSGetRGBtoGray(&none.work, kPrinter, 0xD000), 0u);
    }
    Work<CMS_LEVEL_2> two(2, folder);
    EXPECT_EQ(two.table->lpfnCMSL2GetLutID(&two.work, kPrinter, 0xD000, 7), 11);
    EXPECT_EQ(two.table->lpfnCMSL2GetRGBtoGray(&two.work, kPrinter, 0xD000), 6u);
}

TEST(CmsGetters, GammaTablesPointIntoTheFileOnLevel2AndAreCopiedOnLevels3And4) {
    const DataFolder folder(3, {Gamma(0x02010000, 4), Gamma(0x02020000, 2)});
    Work<CMS_LEVEL_2> two(2, folder);
    // Colour value 2 reads the block of four tables and index 3 is its last, so entry 0 is 3 and
    // entry 255 has wrapped to 2.
    const uint8_t *colour = two.table->lpfnCMSL2GetGammaTable(&two.work, kPrinter, 0, 2, 3);
    ASSERT_NE(colour, nullptr);
    EXPECT_EQ(colour[0], 3);
    EXPECT_EQ(colour[255], uint8_t(258));
    EXPECT_EQ(two.table->lpfnCMSL2GetGammaTable(&two.work, kPrinter, 0, 1, 2), nullptr)
        << "table 2 lies past the mono block";

    Work<CMS_LEVEL_N> three(3, folder);
    // The last argument picks the buffer that receives the copy, here slot 2, and the one before
    // it picks table 1, whose entry 10 is 1 + 10 = 11.
    uint8_t *copy = three.table->lpfnCMSGetGammaTable(&three.work, kPrinter, 0, 1, 1, 2);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy, three.record()->lpBuffers[0][2]);
    EXPECT_EQ(copy[10], 11);
    // A successful copy sets the flag that lets FreeCMDF drop the image. After that the getter has
    // nothing to read and returns null, as the last check shows.
    EXPECT_EQ(three.record()->bFreeCMDF, 1u);
    three.table->FreeCMDF(&three.work);
    EXPECT_EQ(copy[10], 11) << "the copy outlives the file image";
    EXPECT_EQ(three.table->lpfnCMSGetGammaTable(&three.work, kPrinter, 0, 1, 1, 1), nullptr);
}

TEST(CmsGetters, LookUpTablesAreCopiedWholeAndAMissingBlockKeepsTheImage) {
    const DataFolder folder(4, {Lut(0x07010200, 100)});
    Work<CMS_LEVEL_N> w(4, folder);
    uint8_t *lut = w.table->lpfnCMSGetLut(&w.work, kPrinter, 0, 2, 1, 0);
    ASSERT_NE(lut, nullptr);
    // Byte 99 is the last one stored: 693 modulo 256 is 181. The bytes after it, up to the minimum
    // size, must be zero padding.
    EXPECT_EQ(lut[99], uint8_t(99 * 7));
    EXPECT_EQ(lut[kCmsLutMinBytes - 1], 0) << "padded to a whole grid";
    EXPECT_EQ(w.record()->bFreeCMDF, 1u);
    // No block answers these arguments. The failed request also clears the flag set by the copy
    // before it, so the FreeCMDF below leaves the image in place.
    EXPECT_EQ(w.table->lpfnCMSGetLut(&w.work, kPrinter, 0, 1, 1, 1), nullptr);
    EXPECT_EQ(w.record()->bFreeCMDF, 0u);
    w.table->FreeCMDF(&w.work);
    EXPECT_NE(w.record()->lpCMDF, nullptr) << "FreeCMDF keeps the image";
}

TEST(CmsGetters, SubObjectRulesTwoAndThreeOnly) {
    const DataFolder folder(3, {Value(0x08020000, {1, 0x8201, 2, 30, 60, 120, 240}),
                                Value(0x08030000, {0, 0x9000, 1, 3, 6, 12, 24})});
    Work<CMS_LEVEL_N> w(3, folder);
    EXPECT_EQ(w.table->lpfnCMSGetSubObjectCount(&w.work, kPrinter, 0), 2);
    // The filler 99 shows whether a refused index wrote to the outputs; indexes 1 and 4 are
    // refused.
    uint32_t out[7] = {99, 99, 99, 99, 99, 99, 99};
    auto ask = [&](uint32_t index) {
        return w.table->lpfnCMSGetSubObjectData(&w.work, kPrinter, 0, index, &out[0], &out[1],
                                                &out[2], &out[3], &out[4], &out[5], &out[6]);
    };
    EXPECT_EQ(ask(1), 0);
    EXPECT_EQ(out[0], 99u);
    EXPECT_EQ(ask(4), 0);
    ASSERT_EQ(ask(2), 1);
    // The first two words come out swapped: the block starts 1, 0x8201 while the outputs start
    // 0x8201, 1. The other five keep their order.
    EXPECT_EQ(std::vector<uint32_t>(out, out + 7),
              (std::vector<uint32_t>{0x8201, 1, 2, 30, 60, 120, 240}));
    ASSERT_EQ(ask(3), 1);
    EXPECT_EQ(out[0], 0x9000u);
}

TEST(CmsGetters, Level5NamesOnlyKind4AndGreyTypeByPdlIdentifier) {
    const DataFolder named(5, {Names(0x01000000, 4, "Truth.icc", ""), Value(0x05000000, {0, 7})});
    const DataFolder other(5, {Names(0x01000000, 1, "One.icc", "")});
    void *work = nullptr;
    ASSERT_EQ(CMSL5_Setup(&work, kPrinter, named.path()), 1);
    char name[kCmsNameSize] = {};
    uint32_t switches[3] = {};
    // Kind 4, which gives no name through the level 3 table, is the kind that does give one here.
    EXPECT_EQ(CMSL5_GetProfileName2(work, kPrinter, switches, name, nullptr), 1);
    EXPECT_STREQ(name, "Truth.icc");
    // A stored grey type wins over the PDL identifier: the block says 7, although identifier 0
    // alone would give 4, as the table below shows.
    EXPECT_EQ(CMSL5_GetRGBtoGray(work, kPrinter, 0), 7u);
    CMSL5_Release(&work);

    // The same pointer is used for a second Setup, which is why the first record had to be
    // released before this.
    ASSERT_EQ(CMSL5_Setup(&work, kPrinter, other.path()), 1);
    EXPECT_EQ(CMSL5_GetProfileName2(work, kPrinter, switches, name, nullptr), 0);
    for (auto [pdl, type] :
         {std::pair{0x110, 3u}, {0x100, 3u}, {0x200, 3u}, {0x6000, 2u}, {0, 4u}}) {
        EXPECT_EQ(CMSL5_GetRGBtoGray(work, kPrinter, uint16_t(pdl)), type) << pdl;
    }
    EXPECT_EQ(CMSL5_GetProfileName2(nullptr, kPrinter, switches, name, nullptr), 0);
    // The grey type still follows from the identifier without a work record, whereas the name
    // getter reports failure.
    EXPECT_EQ(CMSL5_GetRGBtoGray(nullptr, kPrinter, 0x110), 3u);
    CMSL5_Release(&work);
}

}  // namespace
}  // namespace zv::test
