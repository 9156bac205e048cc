// The job's calibration record from the queue's calibration cache file, inside zv-sandbox (the
// cache and the default-file folder are the production paths): the record of each type, the
// fallbacks to the defaults, and that names from the job or the environment never make the
// reader open, or the deletion remove, anything but the queue's own cache file.
#include "pagedata/calib_params.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/base64.h"
#include "pagedata/model_method.h"
#include "pagedata/model_table.h"
#include "pagedata/pdl_job.h"
#include "pagedata/printer_context.h"
#include "pkmodule/calib_xml.h"
#include "tests/frontend/option_chain.h"
#include "tests/support/test_util.h"

namespace zv::pagedata {
namespace {

namespace fs = std::filesystem;

constexpr char kInfoRoot[] = "/var/cache/Zorvan/CUPS_QLMR/PrinterInfo/";
// The path is the root, then the queue name from PRINTER ("zvq"), then printerInfoPath ("calib")
// with ".xml" added; SetUp supplies both names.
constexpr char kCacheFile[] = "/var/cache/Zorvan/CUPS_QLMR/PrinterInfo/zvq/calib.xml";

std::string Item(const std::string &name, const std::string &kind, const std::string &value) {
    return "<" + name + "><" + kind + ">" + value + "</" + kind + "></" + name + ">";
}

// One repeated fill byte marks where a table came from: 1 for curves, 2 for data1, 3 for data2 and
// 6 for user tables. A test can then tell from a single byte which item was read.
std::string Binary(const std::string &name, std::size_t n, uint8_t fill) {
    const std::vector<unsigned char> bytes(n, fill);
    return Item(name, "binary", zv::base64::Encode(bytes));
}

// The defaults describe a complete file; a test changes one field to damage one item and leaves
// the rest valid.
struct FileShape {
    bool cyanFvalue = true;
    // Only the full 32648 bytes count as a table here; the soft table test sets 100 to make the
    // item unusable.
    std::size_t data2Bytes = 32648;
    std::size_t userTableBytes = 2048;  // 0: written empty
};

// A calibration file with every item: curves of 20 bytes, soft tables, coverages 80, F values -3,
// three user tables of depth 8 and density type 7.
std::string CalibFile(const FileShape &shape = {}) {
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ZVXML>";
    for (const std::string colour : {"cyan", "magenta", "yellow", "black"})
        for (const char *suffix : {"_dhalf", "_dhalf_lite", "_dhalf_soft"})
            s += Binary(colour + suffix, 20, 1);
    s += Binary("data1", 8192, 2) + Binary("data2", shape.data2Bytes, 3);
    for (const std::string colour : {"cyan", "magenta", "yellow", "black"}) {
        s += Item(colour + "_coverage", "integer", "80");
        // Leaving out this single item is enough to make the whole file incomplete for the type 5
        // reader.
        if (shape.cyanFvalue || colour != "cyan") s += Item(colour + "_fvalue", "byte", "-3");
    }
    s += Item("input_data_depth", "integer", "8") + Item("output_data_depth", "integer", "8");
    // The empty suffix, "1" and "2" belong to rows 0, 1 and 2 of the user table array.
    for (const std::string suffix : {"", "1", "2"}) {
        s += Item("density_characteristic" + suffix, "integer", "7") +
             Item("handle" + suffix, "integer", "4") +
             Item("target_medium_type" + suffix, "integer", "1");
        // With size 0 the item is still present but carries no bytes, which differs from an item
        // that is missing altogether.
        s += shape.userTableBytes ? Binary("table" + suffix, shape.userTableBytes, 6)
                                  : "<table" + suffix + "><binary/></table" + suffix + ">";
    }
    return s + "</ZVXML>";
}

void Write(const std::string &path, const std::string &text) {
    fs::create_directories(fs::path(path).parent_path());
    zv::test::writeFile(path, text);
}

class CalibParams : public ::testing::Test {
protected:
    // The skip leaves SetUp before the context is made, and gtest still calls TearDown, which is
    // why that tests context_ for null.
    void SetUp() override {
        const char *sandbox = std::getenv("ZV_IN_SANDBOX");
        if (sandbox == nullptr || std::string(sandbox) != "1")
            GTEST_SKIP() << "needs the private mount namespace of zv-sandbox";
        setenv("PRINTER", "zvq", 1);
        context_ = CreatePrinterContext(-1);
        ASSERT_NE(context_, nullptr);
        context_->printerInfoPath = "calib";
        context_->modelIndex = getPrinterID("Zorvan LBP-M100");
    }
    void TearDown() override {
        unsetenv("PRINTER");
        if (context_ != nullptr) {
            // The record hangs on the context, so it is released while the context still exists.
            ReleaseCalibRecord(context_);
            DeletePrinterContext(context_);
        }
        std::error_code ignored;
        fs::remove_all(kInfoRoot, ignored);
        fs::remove_all("/usr/share/zvpkbidir", ignored);
    }
    // Runs one job and gives GetORDOParam's result: 1 when the job was handled, 0 when nothing
    // could be built. The option chain lives only for this call, while the device and the context
    // stay for the checks afterwards.
    int Run(std::vector<std::pair<std::string, std::string>> options, int status = 0) {
        zv::test::OptionChain chain;
        for (const auto &[key, value] : options) chain.add(key, value);
        // The slot starts with a non-null pointer on every run, so a null found later proves that
        // the call cleared it and did not just leave it alone.
        device_ = ZROEFDev{nullptr, &stale_};
        return GetORDOParam(context_, chain.head(), &device_, 0, status);
    }
    // The cast holds only for calibVersion 4, the Plus record. The checks here do not stop the
    // test, so a caller that goes on to use the result depends on a successful Run before it.
    ZRCalib4Plus *Plus() {
        EXPECT_EQ(context_->calibVersion, 4);
        EXPECT_EQ(device_.calibrationData, context_->calibRecord);
        return static_cast<ZRCalib4Plus *>(context_->calibRecord);
    }

    PrinterContext *context_ = nullptr;
    ZROEFDev device_{};
    int stale_ = 0;  // what the host's slot held before: never handed on
};

// Each default differs from what CalibFile writes: coverage 100 against 80, F value 0 against -3,
// input depth 12 against 8, and object IDs 0, 1, 2 against 4. A value leaking in from a rejected
// file therefore shows.
void ExpectDefaultCalib4(const ZRCalib4 &calib) {
    EXPECT_EQ(calib.dwCoverage_C, 100u);
    EXPECT_EQ(calib.dwCoverage_K, 100u);
    EXPECT_EQ(calib.chFvalue_C, 0);
    EXPECT_EQ(calib.pDhalf_C_Current, nullptr);
    ASSERT_NE(calib.pUserCalibInfo, nullptr);
    const USERCALIBINFO &info = *calib.pUserCalibInfo;
    EXPECT_EQ(info.dwCalibrationTableNum, 3u);
    EXPECT_EQ(info.dwInputCalibrationDepth, 12u);
    EXPECT_EQ(info.dwOutputCalibrationDepth, 8u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(info.lpUserCalibTable[i].dwObjectID, i);
        EXPECT_EQ(info.lpUserCalibTable[i].lpCalibrationTable, nullptr);
    }
}

TEST_F(CalibParams, TypeFiveTakesThePrintersCalibrationAndDeletesTheCacheFile) {
    Write(kCacheFile, CalibFile());
    // The draft option is given so that the second additional parameter gets filled; its "mode2"
    // comes back as pattern 2 below.
    ASSERT_EQ(Run({{"ZVOptCalibType", "5"}, {"ZVDraftModeTwo", "mode2"}}), 1);
    ZRCalib4Plus *plus = Plus();
    ASSERT_NE(plus, nullptr);
    const ZRCalib4 &calib = *plus->pZRCalib4;
    EXPECT_EQ(calib.dwCoverage_M, 80u);
    EXPECT_EQ(calib.chFvalue_K, -3);
    ASSERT_NE(calib.pVELTRAlite_Y, nullptr);
    // Index 19 is the last byte of the 20-byte curve, so this shows that the whole item was
    // copied, as index 32647 does for data2.
    EXPECT_EQ(static_cast<const uint8_t *>(calib.pVELTRAlite_Y)[19], 1);
    ASSERT_NE(calib.pCalibTable_SoftCalib_1, nullptr);
    EXPECT_EQ(static_cast<const uint8_t *>(calib.pCalibTable_SoftCalib_1)[32647], 3);
    const USERCALIBINFO &info = *calib.pUserCalibInfo;
    EXPECT_EQ(info.dwInputCalibrationDepth, 8u);
    for (uint32_t i = 0; i < 3; ++i) {
        ASSERT_NE(info.lpUserCalibTable[i].lpCalibrationTable, nullptr);
        EXPECT_EQ(info.lpUserCalibTable[i].dwTargetDensityType, 7u) << "a printer's table keeps it";
        // The file's handle value is 4 in all three rows, whereas the defaults number the rows 0
        // to 2.
        EXPECT_EQ(info.lpUserCalibTable[i].dwObjectID, 4u);
    }
    // Slot 0 holds the toner tune parameter and slot 1 the toner save parameter, and each one's
    // dwID equals its slot.
    const auto *tune = static_cast<const TONERTUNEPARAM *>(plus->pAddtionalParam->lpParam[0]);
    ASSERT_NE(tune, nullptr);
    EXPECT_EQ(tune->dwID, 0u);
    const auto *save = static_cast<const TONERSAVEPARAM *>(plus->pAddtionalParam->lpParam[1]);
    ASSERT_NE(save, nullptr);
    EXPECT_EQ(save->dwID, 1u);
    EXPECT_EQ(save->chTonerSavePattern, 2);
    EXPECT_FALSE(fs::exists(kCacheFile));
}

// The packet module program's writer and this reader agree on every item kind: integers (the
// low 32 bits), signed bytes, tables of the depth's length, present tables written without bytes
// and missing ones.
TEST_F(CalibParams, WhatThePacketModuleWritesReadsBackItemForItem) {
    // At input depth 8 a table has 2048 bytes, that is 256 input values times 8 bytes.
    std::vector<uint8_t> table0(2048), table1(2048);
    for (std::size_t i = 0; i < table0.size(); ++i) {
        // Both patterns wrap every 256 bytes but start differently, table0 with 0, 7, 14 and
        // table1 with 255, 254, 253. Swapped, shifted or cut tables would fail the comparison.
        table0[i] = uint8_t(i * 7);
        table1[i] = uint8_t(255 - i);
    }
    // Each row carries its own values, so rows read in the wrong order are noticed; the third has
    // no table at all.
    USERCALIBTBL rows[3] = {{2, 0, 5, table0.data()}, {1, 1, 6, table1.data()}, {0, 2, 7, nullptr}};
    // Input depth 8 and output depth 10 differ from each other and from the defaults of 12 and 8,
    // so neither a swap nor a fallback can pass unnoticed.
    USERCALIBINFO info{3, 8, 10, rows};
    // Any non-null pointer will do for these fields: the writer records only that a table exists,
    // as the record holds no length for it.
    char present[4] = {};
    ZRCalib4 written{};
    written.pDhalf_C_Current = present;
    written.pCalibTable_SoftCalib_1 = present;
    written.dwCoverage_C = 250;
    // All 32 bits set is the value that a signed reading would turn into -1; it must come back as
    // the same bits. 0x7FFFFFFF below is the largest value that is positive either way.
    written.dwCoverage_M = 0xFFFFFFFFu;
    written.dwCoverage_Y = 0;
    written.dwCoverage_K = 0x7FFFFFFF;
    written.chFvalue_C = -10;
    // 127 and -128 are the two ends of a signed byte.
    written.chFvalue_M = 127;
    written.chFvalue_Y = -128;
    written.chFvalue_K = 0;
    written.pUserCalibInfo = &info;
    // The writer reports success with 0, while GetORDOParam in Run reports it with 1.
    ASSERT_EQ(make_xmldata(&written, kCacheFile), 0);

    ASSERT_EQ(Run({{"ZVOptCalibType", "5"}}), 1);
    const ZRCalib4 &read = *Plus()->pZRCalib4;
    EXPECT_EQ(read.dwCoverage_C, 250u);
    EXPECT_EQ(read.dwCoverage_M, 0xFFFFFFFFu);
    EXPECT_EQ(read.dwCoverage_Y, 0u);
    EXPECT_EQ(read.dwCoverage_K, 0x7FFFFFFFu);
    EXPECT_EQ(read.chFvalue_C, -10);
    EXPECT_EQ(read.chFvalue_M, 127);
    EXPECT_EQ(read.chFvalue_Y, -128);
    EXPECT_EQ(read.chFvalue_K, 0);
    // Tables of unknown length travel as presence only, which reads as no table.
    EXPECT_EQ(read.pDhalf_C_Current, nullptr);
    EXPECT_EQ(read.pCalibTable_SoftCalib_1, nullptr);
    const USERCALIBINFO &got = *read.pUserCalibInfo;
    EXPECT_EQ(got.dwInputCalibrationDepth, 8u);
    EXPECT_EQ(got.dwOutputCalibrationDepth, 10u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got.lpUserCalibTable[i].dwTargetDensityType, rows[i].dwTargetDensityType);
        EXPECT_EQ(got.lpUserCalibTable[i].dwObjectID, rows[i].dwObjectID);
        EXPECT_EQ(got.lpUserCalibTable[i].dwMediaType, rows[i].dwMediaType);
    }
    ASSERT_NE(got.lpUserCalibTable[0].lpCalibrationTable, nullptr);
    ASSERT_NE(got.lpUserCalibTable[1].lpCalibrationTable, nullptr);
    EXPECT_EQ(std::memcmp(got.lpUserCalibTable[0].lpCalibrationTable, table0.data(), 2048), 0);
    EXPECT_EQ(std::memcmp(got.lpUserCalibTable[1].lpCalibrationTable, table1.data(), 2048), 0);
    EXPECT_EQ(got.lpUserCalibTable[2].lpCalibrationTable, nullptr);
    EXPECT_FALSE(fs::exists(kCacheFile));
}

// Type 5 can do without a usable file: the job still succeeds, with the default record, and
// whatever cache file was there is gone afterwards.
TEST_F(CalibParams, TypeFiveFallsBackToTheDefaultsAndDeletesTheFileEvenWhenNobodyReportedWriting) {
    struct Case {
        const char *what;
        bool file;
        FileShape shape;
        int status;
    };
    // The last case has a complete file, so only the failed status of -1 can be what keeps its
    // values out.
    const Case cases[] = {
        {"no file", false, {}, 0},
        {"no cyan F value", true, {.cyanFvalue = false}, 0},
        {"the calibration request failed", true, {}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        context_->printerInfoPath = "calib";  // a missing file cleared it; each job sets it anew
        if (c.file) Write(kCacheFile, CalibFile(c.shape));
        ASSERT_EQ(Run({{"ZVOptCalibType", "5"}}, c.status), 1);
        ZRCalib4Plus *plus = Plus();
        ASSERT_NE(plus, nullptr);
        ExpectDefaultCalib4(*plus->pZRCalib4);
        EXPECT_NE(plus->pAddtionalParam->lpParam[0], nullptr);
        // Unlike the first type 5 test, this job sets no ZVDraftModeTwo, and the toner save slot
        // stays null.
        EXPECT_EQ(plus->pAddtionalParam->lpParam[1], nullptr);
        EXPECT_FALSE(fs::exists(kCacheFile)) << "the file of an earlier job stays";
        // If the check above failed, a leftover file would otherwise spill into the next case.
        fs::remove(kCacheFile);
    }
}

TEST_F(CalibParams, OtherTypesNeedTheirFileOrBuildNothing) {
    EXPECT_EQ(Run({{"ZVOptCalibType", "3"}}), 0) << "type 3 without a file";
    EXPECT_EQ(Run({}), 0) << "no calibration type";
    // The runs above found no file and cleared the name, so it has to be set again before the
    // cache file can be found.
    context_->printerInfoPath = "calib";

    Write(kCacheFile, CalibFile());
    ASSERT_EQ(Run({{"ZVOptCalibType", "3"}}), 1);
    // The version tells which record type the pointer leads to: 2 is ZRCalib3, 3 is ZRCalib4 and 4
    // is ZRCalib4Plus. The casts in this test depend on it.
    EXPECT_EQ(context_->calibVersion, 2);
    const auto *calib3 = static_cast<const ZRCalib3 *>(device_.calibrationData);
    ASSERT_NE(calib3, nullptr);
    EXPECT_EQ(calib3->dwCoverage_C, 100u) << "type 3 takes no coverage from the file";
    EXPECT_NE(calib3->pDhalf_K_SoftCalib, nullptr);
    EXPECT_FALSE(fs::exists(kCacheFile));

    // Without table bytes the density type follows the halftone, so ColorTone1 gives 2 in place of
    // the file's 7.
    Write(kCacheFile, CalibFile({.userTableBytes = 0}));
    ASSERT_EQ(Run({{"ZVOptCalibType", "4"}, {"ZVHalftone", "ColorTone1"}}), 1);
    EXPECT_EQ(context_->calibVersion, 3);
    const auto *calib4 = static_cast<const ZRCalib4 *>(device_.calibrationData);
    ASSERT_NE(calib4, nullptr);
    EXPECT_EQ(calib4->pUserCalibInfo->lpUserCalibTable[2].dwTargetDensityType, 2u);

    Write(kCacheFile, CalibFile());
    ASSERT_EQ(Run({{"ZVOptCalibType", "2"}}), 1);
    // Type 2 succeeds without a record. The slot held the stale pointer before the call, and the
    // context still held the type 4 record, so both must have been cleared.
    EXPECT_EQ(device_.calibrationData, nullptr);
    EXPECT_EQ(context_->calibRecord, nullptr);
    EXPECT_FALSE(fs::exists(kCacheFile)) << "type 2 still deletes the file";
}

TEST_F(CalibParams, UserTablesWithoutPrinterTablesTakeTheHalftoneDensityType) {
    struct Case {
        const char *model;
        const char *halftone;  // nullptr: no option
        uint32_t type;
    };
    // The type depends on model and halftone together: resolution gives 1 on the first model and 2
    // on the other. With no halftone option the 7 from the file is kept.
    const Case cases[] = {
        {"Zorvan LBP-M100", "resolution", 1},        {"Zorvan LBP-M100", "ColorTone", 2},
        {"Zorvan LBP-M100", "Gradation", 0},         {"Zorvan LBP-M100", nullptr, 7},
        {"Zorvan LBP-C520 TEMSLX", "Resolution", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.model) + " " + (c.halftone ? c.halftone : "-"));
        context_->modelIndex = getPrinterID(c.model);
        // Every successful run deletes the cache file, so each case writes its own.
        Write(kCacheFile, CalibFile({.userTableBytes = 0}));
        std::vector<std::pair<std::string, std::string>> options = {{"ZVOptCalibType", "5"}};
        if (c.halftone) options.emplace_back("ZVHalftone", c.halftone);
        ASSERT_EQ(Run(options), 1);
        const USERCALIBINFO &info = *Plus()->pZRCalib4->pUserCalibInfo;
        for (uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(info.lpUserCalibTable[i].dwTargetDensityType, c.type);
    }
}

TEST_F(CalibParams, SoftTableRoadCopiesTheSoftTableOfTheHalftone) {
    // The bit is set on this test's own context; the fixture makes a new one for each test, so it
    // does not carry over.
    context_->modelMethod2 = kMethodCalibType5;
    struct Case {
        const char *what;
        FileShape shape;
        std::vector<std::pair<std::string, std::string>> options;
        int rc;
        uint8_t fill;  // 0: default tables
    };
    // A colour job looks at ZVColorHalftone and not at ZVHalftone, which is why the last case
    // finds no halftone and builds nothing. A data2 of 100 bytes counts as missing, yet the job
    // still succeeds with default tables.
    const Case cases[] = {
        {"resolution: data2", {}, {{"ZVHalftone", "Resolution"}}, 1, 3},
        {"gradation: data1", {}, {{"ZVHalftone", "Gradation"}}, 1, 2},
        {"colour job", {}, {{"ZVColorMode", "color"}, {"ZVColorHalftone", "Resolution"}}, 1, 3},
        {"short data2", {.data2Bytes = 100}, {{"ZVHalftone", "Resolution"}}, 1, 0},
        {"no halftone", {}, {{"ZVColorMode", "color"}, {"ZVHalftone", "Resolution"}}, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Write(kCacheFile, CalibFile(c.shape));
        auto options = c.options;
        options.emplace_back("ZVOptCalibType", "3");  // the model's bit makes it type 5
        ASSERT_EQ(Run(options), c.rc);
        if (c.rc == 0) {
            EXPECT_EQ(context_->calibRecord, nullptr);
            continue;
        }
        const USERCALIBINFO &info = *Plus()->pZRCalib4->pUserCalibInfo;
        // The one chosen soft table is copied into all three user rows, so each row must show the
        // same fill.
        for (uint32_t i = 0; i < 3; ++i) {
            const auto *table =
                static_cast<const uint8_t *>(info.lpUserCalibTable[i].lpCalibrationTable);
            if (c.fill == 0) {
                EXPECT_EQ(table, nullptr);
                continue;
            }
            ASSERT_NE(table, nullptr);
            EXPECT_EQ(table[0], c.fill);
            // Input depth 10 needs 1024 times 8, or 8192 bytes, so this is the last byte of the
            // table. Of data2's 32648 bytes only this much is looked at.
            EXPECT_EQ(table[8191], c.fill);
        }
        EXPECT_EQ(info.dwInputCalibrationDepth, c.fill ? 10u : 12u);
    }
    // The last case built nothing, so its file may still be there. With it removed, this road
    // returns 0 even for type 5, which elsewhere falls back to defaults.
    fs::remove(kCacheFile);
    EXPECT_EQ(Run({{"ZVOptCalibType", "5"}, {"ZVHalftone", "Resolution"}}), 0) << "needs a file";
}

TEST_F(CalibParams, NamesFromTheJobOrTheQueueNeverLeadOutsideTheirFolders) {
    // Readable calibration files where an unchecked name would lead.
    const std::string decoys[] = {
        std::string(kInfoRoot) + "x.xml",           // ZV_PrinterInfo_Path "../x"
        "/var/cache/Zorvan/CUPS_QLMR/calib.xml",    // PRINTER ".."
        "/usr/share/x.xml",                         // ZV_PrinterInfo_DefaultPath "../x"
        std::string(kInfoRoot) + "zvq/target.xml",  // behind a link in the cache's place
    };
    // The decoys are complete files, so following any of these names would make Run return 1 and
    // not 0.
    for (const std::string &decoy : decoys) Write(decoy, CalibFile());
    // A path with ".." resolves only through a folder that exists; without this one the "../x"
    // default would fail for the wrong reason.
    fs::create_directories("/usr/share/zvpkbidir");
    // The folder takes 21 characters, the name 230 and ".xml" 4, which makes 255 and with the
    // terminator 256, one more than is accepted.
    const std::string longName(230, 'n');  // its path needs 256 bytes with the terminator
    Write("/usr/share/zvpkbidir/" + longName + ".xml", CalibFile());
    // The relative target resolves beside the link, to the decoy in the same queue folder, so the
    // link itself is intact and only the refusal to follow it gives 0.
    fs::create_symlink("target.xml", kCacheFile);

    struct Case {
        const char *what;
        const char *printer;
        const char *infoName;
        std::vector<std::pair<std::string, std::string>> options;
    };
    // The default path is reached here by leaving PRINTER unset, so no cache file comes first. The
    // other cases name no default, so there is nothing to fall back to.
    const Case cases[] = {
        {"info name ../x", "zvq", "../x", {}},
        {"info name with a folder", "zvq", "zvq/target", {}},
        {"queue ..", "..", "calib", {}},
        {"cache file is a link", "zvq", "calib", {}},
        {"default ../x", nullptr, "calib", {{"ZV_PrinterInfo_DefaultPath", "../x"}}},
        {"default too long", nullptr, "calib", {{"ZV_PrinterInfo_DefaultPath", longName}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.printer)
            setenv("PRINTER", c.printer, 1);
        else
            unsetenv("PRINTER");
        // A run that reads no file clears the name, so each case sets its own.
        context_->printerInfoPath = c.infoName;
        auto options = c.options;
        options.emplace_back("ZVOptCalibType", "3");
        EXPECT_EQ(Run(options), 0) << "no file may be read";
    }
    for (const std::string &decoy : decoys) EXPECT_TRUE(fs::exists(decoy)) << decoy;
    // is_symlink looks at the link and not its target, so this shows that the deletion left the
    // link alone too.
    EXPECT_TRUE(fs::is_symlink(kCacheFile));
}

TEST_F(CalibParams, WithoutAQueueTheDefaultFileIsReadAndNothingDeleted) {
    unsetenv("PRINTER");
    // 21 for the folder, 229 for the name and 4 for ".xml" make 254, and the terminator brings it
    // to 255: the longest name that still works.
    const std::string name(229, 'd');  // its path fills the 255 bytes with the terminator
    const std::string defaultFile = "/usr/share/zvpkbidir/" + name + ".xml";
    Write(defaultFile, CalibFile());
    // This valid cache file is there only to prove that, with no queue named, it is not deleted.
    Write(kCacheFile, CalibFile());
    ASSERT_EQ(Run({{"ZVOptCalibType", "3"}, {"ZV_PrinterInfo_DefaultPath", name}}), 1);
    const auto *calib3 = static_cast<const ZRCalib3 *>(device_.calibrationData);
    ASSERT_NE(calib3, nullptr);
    EXPECT_NE(calib3->pCalibTable_SoftCalib_0, nullptr);
    EXPECT_TRUE(fs::exists(defaultFile));
    EXPECT_TRUE(fs::exists(kCacheFile));
}

TEST_F(CalibParams, ACacheFileThatDoesNotParseIsNeverDeletedButTheDefaultServes) {
    Write(kCacheFile, "<ZVXML><unclosed>");
    fs::create_directories("/usr/share/zvpkbidir");
    Write("/usr/share/zvpkbidir/dflt.xml", CalibFile());
    // The job succeeds only because a default is named; type 3 without any readable file returns
    // 0.
    ASSERT_EQ(Run({{"ZVOptCalibType", "3"}, {"ZV_PrinterInfo_DefaultPath", "dflt"}}), 1);
    EXPECT_NE(device_.calibrationData, nullptr);
    EXPECT_TRUE(fs::exists(kCacheFile));
    // The failed read has cleared the cache's name even though the default then served the job.
    EXPECT_TRUE(context_->printerInfoPath.empty());
}

}  // namespace
}  // namespace zv::pagedata
