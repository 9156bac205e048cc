// Which colour data file the module picks for a printer: the checksum-named file, the model table
// with prefixes either way, the fallback, and folders too long for the path buffer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "colourdata/cmi_module.h"
#include "tests/support/test_util.h"

namespace zv::test {
namespace {

// The family's checksum from the textbook CRC-16/ARC table, built bit by bit, with its one
// changed entry: the table is linear, so each byte's entry is the sum of its two nibbles' entries.
std::string ReferenceChecksumFile(const std::string &name) {
    auto arc = [](uint32_t index) {
        uint32_t crc = index;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        return crc;
    };
    uint32_t sum = 0;
    for (const char c : name) {
        const uint32_t t = (sum ^ uint8_t(c)) & 0xFF;
        const uint32_t high = (t & 0xF0) == 0xF0 ? 0x4600 : arc(t & 0xF0);
        sum = (sum >> 8) ^ arc(t & 0x0F) ^ high;
    }
    char file[32];
    std::snprintf(file, sizeof file, "ZvKD%04X.DAT", unsigned(sum & 0xFFFF));
    return file;
}

std::string Choose(const std::string &printer, const std::string &folder) {
    std::vector<char> path(kCmiPathSize, '\0');
    std::string name = printer;
    EXPECT_EQ(GetCMDFFileName(name.data(), folder.c_str(), path.data()), path.data());
    return path.data();
}

TEST(ChecksumName, NamesTheFileAfterTheChecksumOfThePrinterName) {
    // "123456789" tells the family's table from the textbook one, whose check value is 0xBB3D.
    const struct {
        const char *printer;
        const char *file;
    } cases[] = {{"abc", "ZvKD9738.DAT"}, {"123456789", "ZvKD593C.DAT"}, {"", "ZvKD0000.DAT"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.printer);
        EXPECT_EQ(ReferenceChecksumFile(c.printer), c.file);
        TempDir dir("zvcmi");
        std::string printer = c.printer;
        char path[kCmiPathSize] = {};
        EXPECT_EQ(GetCMDFCRCName(printer.data(), dir.path().c_str(), path), 0);
        EXPECT_STREQ(path, "") << "written although the file is missing";
        writeFile(dir.file(c.file), "x");
        EXPECT_EQ(GetCMDFCRCName(printer.data(), dir.path().c_str(), path), 1);
        EXPECT_EQ(std::string(path), dir.file(c.file));
    }
}

TEST(ChecksumName, BytesAboveSevenBitsCountUnsigned) {
    // Signed bytes would index the tables out of range and give another name.
    TempDir dir("zvcmi");
    std::string printer = "\xE9";
    // 0xE9 through both tables by hand: t = 0xE9, low[9] ^ high[0xE] = 0x06C0 ^ 0x8801.
    writeFile(dir.file("ZvKD8EC1.DAT"), "x");
    EXPECT_EQ(Choose(printer, dir.path()), dir.file("ZvKD8EC1.DAT"));
}

TEST(ModelTable, PicksTheFirstRowEitherNameIsAPrefixOf) {
    TempDir dir("zvcmi");
    for (const char *file : {"ZvKD_01A.DAT", "ZvKD_03A.DAT", "ZvKD_04A.DAT", "ZvKD_05A.DAT"}) {
        writeFile(dir.file(file), "x");
    }
    const struct {
        const char *printer;
        const char *file;
    } cases[] = {
        {"Zorvan LBP-C510", "ZvKD_01A.DAT"},         // whole name
        {"Zorvan LBP-C510 TEMSLX", "ZvKD_01A.DAT"},  // the model is a prefix of the queue's
        {"Zorvan LBP-C51", "ZvKD_01A.DAT"},          // the queue's is a prefix of the model
        {"Zorvan LBP-C5", "ZvKD_01A.DAT"},           // several rows match: the first wins
        {"Zorvan LBP-C5000", "ZvKD_05A.DAT"},        // a later row that shares a shorter prefix
        {"Zorvan LBP-C50", "ZvKD_05A.DAT"},
        {"Zorvan LBP-C520", "ZvKD_03A.DAT"},  // first file absent: the second
        {"Zorvan MF-C730 PS", "ZvKD_04A.DAT"},
        {"", "ZvKD_01A.DAT"},                // empty name: the first row
        {"Another Maker", "CMDFKDK.DAT"},    // no row: the fallback
        {"zorvan lbp-c510", "CMDFKDK.DAT"},  // case counts
    };
    writeFile(dir.file("CMDFKDK.DAT"), "x");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.printer);
        EXPECT_EQ(Choose(c.printer, dir.path()), dir.file(c.file));
    }
}

TEST(ModelTable, WithoutAnyFileTheBufferHoldsTheLastNameTried) {
    TempDir dir("zvcmi");
    EXPECT_EQ(Choose("Zorvan LBP-C520", dir.path()), dir.file("ZvKD_03A.DAT"));
    EXPECT_EQ(Choose("Zorvan LBP-C510", dir.path()), dir.file("ZvKD_01A.DAT"));
    EXPECT_EQ(Choose("Another Maker", dir.path()), dir.file("CMDFKDK.DAT"));
}

TEST(ModelTable, TheChecksumNamedFileWinsOverTheTable) {
    TempDir dir("zvcmi");
    writeFile(dir.file("ZvKD_01A.DAT"), "x");
    const std::string crcFile = ReferenceChecksumFile("Zorvan LBP-C510");
    EXPECT_EQ(Choose("Zorvan LBP-C510", dir.path()), dir.file("ZvKD_01A.DAT"));
    writeFile(dir.file(crcFile), "x");
    EXPECT_EQ(Choose("Zorvan LBP-C510", dir.path()), dir.file(crcFile));
}

TEST(ModelTable, NullArgumentsLeaveTheBufferAsGiven) {
    char path[kCmiPathSize] = "untouched";
    EXPECT_EQ(GetCMDFName(nullptr, "/tmp", path), path);
    EXPECT_STREQ(path, "untouched");
    EXPECT_EQ(GetCMDFName("Zorvan LBP-C510", "/tmp", nullptr), nullptr);
    EXPECT_EQ(GetCMDFFileName(nullptr, "/tmp", path), path);
    EXPECT_STREQ(path, "untouched");
}

TEST(PathBuffer, AFolderTooLongForThePathCountsAsMissingAndIsNeverCut) {
    TempDir dir("zvcmi");
    // The longest folder whose paths still fit, and one byte more. Real folders that long cannot
    // be made (a name part is at most 255 bytes), so the long one is spelled with "/./" runs
    // that lead back to the short folder itself.
    const std::string file = "/CMDFKDK.DAT";
    std::string folder = dir.path();
    while (folder.size() + file.size() < kCmiPathSize - 1) folder += "/.";
    folder.resize(kCmiPathSize - 1 - file.size());
    if (folder.back() == '/') folder.back() = '.';
    writeFile(dir.file("CMDFKDK.DAT"), "x");
    ASSERT_EQ((folder + file).size(), kCmiPathSize - 1);
    const std::string fits = Choose("Another Maker", folder);
    EXPECT_EQ(fits, folder + file);
    EXPECT_EQ(IsExistFile(fits.c_str()), 1);
    EXPECT_EQ(Choose("Another Maker", folder + "/."), "");
    std::string printer = "abc";
    char path[kCmiPathSize] = {};
    EXPECT_EQ(GetCMDFCRCName(printer.data(), (folder + "/.").c_str(), path), 0);
}

TEST(PathBuffer, ANullFolderFindsNoFile) {
    // Without a folder the name would be looked up at the root of the file system.
    char path[kCmiPathSize] = {};
    EXPECT_EQ(GetCMDFName("Another Maker", nullptr, path), path);
    EXPECT_STREQ(path, "");
}

TEST(IsExistFile, NeedsAReadableFile) {
    TempDir dir("zvcmi");
    writeFile(dir.file("present"), "");
    EXPECT_EQ(IsExistFile(dir.file("present").c_str()), 1);
    EXPECT_EQ(IsExistFile(dir.file("absent").c_str()), 0);
    EXPECT_EQ(IsExistFile(nullptr), 0);
    EXPECT_EQ(IsExistFile(""), 0);
}

TEST(PrinterList, CountsTheModelRowsAndNamesEach) {
    EXPECT_EQ(GetPrnCount(), 4);
    char name[256];
    EXPECT_EQ(GetPrnName(0, name), 15);
    EXPECT_STREQ(name, "Zorvan LBP-C510");
    EXPECT_EQ(GetPrnName(GetPrnCount() - 1, name), 16);
    EXPECT_STREQ(name, "Zorvan LBP-C5000");
    std::strcpy(name, "kept");
    for (int index : {-1, GetPrnCount(), 1 << 30}) {
        EXPECT_EQ(GetPrnName(index, name), 0) << index;
    }
    EXPECT_STREQ(name, "kept");
    EXPECT_EQ(GetPrnName(0, nullptr), 0);
}

TEST(PrinterList, ThePdlCodeIsKD) {
    char code[8] = "xxxxxxx";
    GetPDLString(code);
    EXPECT_STREQ(code, "KD");
}

}  // namespace
}  // namespace zv::test
