// Level questions, entry tables and the lifecycle of the work records, on files written by the
// colour-data fixture builder.
#include <gtest/gtest.h>

#include <string>

#include "colour/portability/wcl.h"
#include "colourdata/cmi_module.h"
#include "tests/support/cmdf_builder.h"
#include "tests/support/test_util.h"

namespace zv::test {
namespace {

// Runs the module's level lookup, entry tables and work records against small data files made for
// each test. DataFolder writes a file under a name the model table tries for kPrinter, and the
// functions under test find it through the folder path. Levels() gathers the Setup, Release and
// FreeCMDF functions of each level, so the same lifecycle checks run over all of them. Setup hands
// out a record, FreeCMDF drops only the file image, and Release frees the rest and clears the
// caller's pointer. The leak and double-free checks depend on a sanitizer build.
constexpr const char *kPrinter = "Zorvan LBP-C510";

// A data folder whose model-table file lists `printer` with one level per kind.
class DataFolder {
public:
    // The printer written inside the file and the name of the file are separate arguments. A test
    // can so have the file found for kPrinter while its rows name another printer.
    explicit DataFolder(const std::vector<CmdfKindRow> &levels,
                        const std::string &printer = kPrinter,
                        const std::string &file = "ZvKD_01A.DAT") {
        CmdfFile cmdf;
        cmdf.Add(PrinterTable({{printer, 1}})).Add(DataTables({levels}));
        const Bytes bytes = cmdf.Build();
        writeFile(dir_.file(file), std::string(bytes.begin(), bytes.end()));
    }
    const char *path() const { return dir_.path().c_str(); }

private:
    TempDir dir_{"zvcmi"};
};

// Each row starts with a kind and its level. Kind 3 is given level 5, for which CMI_GetEntryPoint
// offers no table, so the level question must answer from the file alone. The lifecycle tests use
// this same data for every level, so Setup must succeed for levels that are not listed here.
const std::vector<CmdfKindRow> kLevels = {{1, 3, 1}, {2, 10, 1}, {3, 5, 1}, {4, 2, 1}};

TEST(LevelInfo, AnswersTheFileLevelOfEachKind) {
    DataFolder folder(kLevels);
    const CmiLong expected[] = {0, 3, 10, 5, 2, 0};  // kinds 0 to 5; 0 and 5 are not listed
    for (CmiDword kind = 0; kind < std::size(expected); ++kind) {
        EXPECT_EQ(CMI_GetLevelInfo(kPrinter, 0xD000, kind, folder.path()), expected[kind])
            << "kind " << kind;
    }
    // The PDL identifier does not change the answer.
    EXPECT_EQ(CMI_GetLevelInfo(kPrinter, 0, 1, folder.path()), 3);
}

TEST(LevelInfo, FallsBackToTheDefaultPrinterRowOfTheFile) {
    // The file is still found by the name kPrinter; only the row inside it is called
    // DefaultPrinter.
    DataFolder folder({{1, 2, 1}}, "DefaultPrinter");
    EXPECT_EQ(CMI_GetLevelInfo(kPrinter, 0xD000, 1, folder.path()), 2);
}

TEST(LevelInfo, AnswersNoneWithoutUsableData) {
    // The file exists under the right name but has neither a row for kPrinter nor a DefaultPrinter
    // row, so the answer is 0.
    DataFolder folder(kLevels, "Zorvan LBP-C999");  // a file without the printer's row
    TempDir empty("zvcmi");
    EXPECT_EQ(CMI_GetLevelInfo(kPrinter, 0xD000, 1, folder.path()), 0);
    EXPECT_EQ(CMI_GetLevelInfo(kPrinter, 0xD000, 1, empty.path().c_str()), 0);
    EXPECT_EQ(CMI_GetLevelInfo(nullptr, 0xD000, 1, folder.path()), 0);
    EXPECT_EQ(CMI_GetLevelInfo(kPrinter, 0xD000, 1, nullptr), 0);

    TempDir broken("zvcmi");
    writeFile(broken.file("ZvKD_01A.DAT"), "not a colour data file");
    EXPECT_EQ(CMI_GetLevelInfo(kPrinter, 0xD000, 1, broken.path().c_str()), 0);

    // The built-in table lists no printer: its lookup fails but writes the end row's 0.
    CmiLong level = -7;
    EXPECT_EQ(cmi_GetLevelInfo(kPrinter, 0xD000, 1, &level), 0);
    EXPECT_EQ(level, 0);
    level = -7;
    // A null printer is turned away before anything is written, so -7 must survive.
    EXPECT_EQ(cmi_GetLevelInfo(nullptr, 0xD000, 1, &level), 0);
    EXPECT_EQ(level, -7);
}

TEST(EntryPoint, OffersTablesForTheBuiltLevelsOnly) {
    for (CmiDword kind = 0; kind <= 5; ++kind) {
        // The loops run past both ends of the offered kinds and levels, so a table offered by
        // mistake for a neighbour is caught. Kind 2, for example, must refuse levels 5 and 11.
        for (CmiLong level = -1; level <= 12; ++level) {
            const bool offered = (kind == 1 && (level == 2 || level == 3)) ||
                                 (kind == 2 && level >= 6 && level <= 10) ||
                                 (kind == 3 && level >= 2 && level <= 4);
            EXPECT_EQ(CMI_GetEntryPoint(kind, level) != nullptr, offered)
                << "kind " << kind << " level " << level;
        }
    }
    // Both levels use the same struct type, so this makes sure that each has its own table.
    EXPECT_NE(CMI_GetEntryPoint(2, 6), CMI_GetEntryPoint(2, 7));
}

// One level's lifecycle functions, taken from its entry table.
struct Lifecycle {
    const char *name;
    CmiSetup setup;
    CmiRelease release;
    CmiFreeCMDF freeCMDF;  // null where the level has none
};

// Each cast must name the struct that belongs to that kind and level, because CMI_GetEntryPoint
// returns an untyped pointer and the compiler cannot check it. The list has eleven rows, one for
// each level.
std::vector<Lifecycle> Levels() {
    std::vector<Lifecycle> levels;
    auto *ht2 = static_cast<const HT_LEVEL_2 *>(CMI_GetEntryPoint(1, 2));
    levels.push_back({"HT2", ht2->Setup, ht2->Release, nullptr});
    auto *ht3 = static_cast<const HT_LEVEL_3 *>(CMI_GetEntryPoint(1, 3));
    levels.push_back({"HT3", ht3->Setup, ht3->Release, ht3->FreeCMDF});
    for (CmiLong level = 6; level <= 9; ++level) {
        auto *ct = static_cast<const CT_LEVEL_N *>(CMI_GetEntryPoint(2, level));
        levels.push_back({"CT6-9", ct->Setup, ct->Release, ct->FreeCMDF});
    }
    auto *ct10 = static_cast<const CT_LEVEL_10 *>(CMI_GetEntryPoint(2, 10));
    levels.push_back({"CT10", ct10->Setup, ct10->Release, ct10->FreeCMDF});
    auto *cms2 = static_cast<const CMS_LEVEL_2 *>(CMI_GetEntryPoint(3, 2));
    levels.push_back({"CMS2", cms2->Setup, cms2->Release, nullptr});
    for (CmiLong level = 3; level <= 4; ++level) {
        auto *cms = static_cast<const CMS_LEVEL_N *>(CMI_GetEntryPoint(3, level));
        levels.push_back({"CMS3-4", cms->Setup, cms->Release, cms->FreeCMDF});
    }
    // Level 5 has no entry table, so its functions are named directly. Its FreeCMDF stays null
    // here because it takes the record itself, not the address of the caller's pointer, and has
    // its own test.
    levels.push_back({"CMS5", CMSL5_Setup, CMSL5_Release, nullptr});
    return levels;
}

// The image pointer sits first in every record but level 5's.
void *ImageOf(const Lifecycle &level, void *work) {
    // The label decides how the record is read, so it must stay the same as the one given in
    // Levels().
    if (std::string(level.name) == "CMS5") return static_cast<CmiWorkCMS5 *>(work)->lpCMDF;
    return static_cast<CmiWorkImage *>(work)->lpCMDF;
}

TEST(Lifecycle, SetupLoadsTheImageAndReleaseFreesItOnce) {
    DataFolder folder(kLevels);
    for (const Lifecycle &level : Levels()) {
        SCOPED_TRACE(level.name);
        void *work = nullptr;
        EXPECT_EQ(level.setup(&work, kPrinter, folder.path()), 1);
        ASSERT_NE(work, nullptr);
        EXPECT_NE(ImageOf(level, work), nullptr);
        if (level.freeCMDF != nullptr) {
            // Dropping the image must leave the record in place, since Release still needs it to
            // free whatever else it holds.
            level.freeCMDF(&work);
            ASSERT_NE(work, nullptr) << "the record stays until Release";
            EXPECT_EQ(ImageOf(level, work), nullptr);
            level.freeCMDF(&work);  // a second drop finds nothing to free
        }
        level.release(&work);  // ASan reports a second free of the image here
        EXPECT_EQ(work, nullptr);
        level.release(&work);  // a cleared record: nothing to do
        level.release(nullptr);
    }
}

// Setup answers 0 here but still allocates a record with a null image. A caller must therefore
// call Release after a failed Setup too, or the record leaks.
TEST(Lifecycle, AMissingFileStillHandsOutARecord) {
    TempDir empty("zvcmi");
    for (const Lifecycle &level : Levels()) {
        SCOPED_TRACE(level.name);
        void *work = nullptr;
        EXPECT_EQ(level.setup(&work, kPrinter, empty.path().c_str()), 0);
        ASSERT_NE(work, nullptr) << "the engines test the record, not the answer";
        EXPECT_EQ(ImageOf(level, work), nullptr);
        if (level.freeCMDF != nullptr) level.freeCMDF(&work);
        level.release(&work);
        EXPECT_EQ(work, nullptr);
    }
}

TEST(Lifecycle, ReleaseFreesTheBlocksTheGettersLeftInTheRecord) {
    // Getters park per-object tables in the record; LeakSanitizer fails the run if Release
    // forgets any of them.
    DataFolder folder(kLevels);
    void *work = nullptr;
    ASSERT_EQ(CTL10_Setup(&work, kPrinter, folder.path()), 1);
    auto *ct10 = static_cast<CmiWorkCT10 *>(work);
    // The blocks come from zrwclGlobalAlloc, the module's own allocation layer, so that Release
    // can free them the way it frees blocks left by the getters. Filling every place shows a loop
    // in Release that stops too early.
    for (auto &row : ct10->lpTables)
        for (void *&block : row) block = zrwclGlobalAlloc(0, 16);
    for (auto &row : ct10->lpCurves)
        for (void *&block : row) block = zrwclGlobalAlloc(0, 16);
    CTL10_FreeCMDF(&work);
    EXPECT_NE(ct10->lpTables[3][2], nullptr) << "FreeCMDF keeps what was handed out";
    CTL10_Release(&work);

    ASSERT_EQ(CMSL3_Setup(&work, kPrinter, folder.path()), 1);
    auto *cms = static_cast<CmiWorkCMS *>(work);
    for (auto &row : cms->lpBuffers)
        for (void *&block : row) block = zrwclGlobalAlloc(0, 16);
    CMSL3_Release(&work);

    ASSERT_EQ(CTL6_Setup(&work, kPrinter, folder.path()), 1);
    // Only one place is filled, so Release must also cope with a table where the other places are
    // empty.
    static_cast<CmiWorkCT *>(work)->lpTables[0][0] = zrwclGlobalAlloc(0, 16);
    CTL6_Release(&work);
}

TEST(Lifecycle, MatchingLevelFiveChecksItsArguments) {
    DataFolder folder(kLevels);
    EXPECT_EQ(CMSL5_Setup(nullptr, kPrinter, folder.path()), 0);
    void *work = nullptr;
    // With a null printer or folder the answer is 0, yet a record is handed out and has to be
    // released. Only a null address for the record leaves nothing to free.
    EXPECT_EQ(CMSL5_Setup(&work, nullptr, folder.path()), 0);
    ASSERT_NE(work, nullptr);
    CMSL5_Release(&work);
    EXPECT_EQ(CMSL5_Setup(&work, kPrinter, nullptr), 0);
    CMSL5_Release(&work);

    ASSERT_EQ(CMSL5_Setup(&work, kPrinter, folder.path()), 1);
    EXPECT_EQ(static_cast<CmiWorkCMS5 *>(work)->dwZero, 0u);
    // The call gets a copy of the pointer, so it can clear the image inside the record but not the
    // caller's variable. That is why work can still be read on the next line and passed to
    // Release.
    CMSL5_FreeCMDF(work);  // takes the record itself
    EXPECT_EQ(static_cast<CmiWorkCMS5 *>(work)->lpCMDF, nullptr);
    CMSL5_FreeCMDF(work);
    CMSL5_FreeCMDF(nullptr);
    CMSL5_Release(&work);
    EXPECT_EQ(work, nullptr);
}

TEST(Lifecycle, HalftoneLevelThreeSetsItsFreeFlag) {
    DataFolder folder(kLevels);
    void *work = nullptr;
    HTL3_Setup(&work, kPrinter, folder.path());
    auto *record = static_cast<CmiWorkHT3 *>(work);
    // Setup turns the flag on, so by default FreeCMDF does drop the image, as the shared lifecycle
    // test expects.
    EXPECT_EQ(record->bFreeCMDF, 1u);
    // With the flag cleared the image is kept until Release.
    record->bFreeCMDF = 0;
    HTL3_FreeCMDF(&work);
    EXPECT_NE(record->lpCMDF, nullptr);
    HTL3_Release(&work);
}

}  // namespace
}  // namespace zv::test
