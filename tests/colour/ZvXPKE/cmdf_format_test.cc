// The file format checked from outside the builder and the reader: a file written by hand from
// the layout tables, and a reader written separately in Python.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/colour/ZvXPKE/cmdf_test_util.h"

namespace zv::test {
namespace {

Bytes FromHex(const std::string &text) {
    Bytes out;
    std::string digits;
    for (char c : text)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(uint8_t(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(CmdfFormat, HandWrittenFileEqualsTheBuildersAndReadsBack) {
    // Printer "P" uses data table 1, whose halftone row (level 2) names index table 1, where
    // data ID 7 is block 1: a type-2 halftone block with its size word at byte 12 and 2 bytes.
    const Bytes hand =
        FromHex("434D4446" + std::string(120, '0') +   // signature, 60 unread bytes
                "00000004 00000000"                    // tag count, reserved
                "50524E54 00000078 00000018"           // PRNT at 120, 24 bytes
                "44415454 00000090 0000002C"           // DATT at 144, 44 bytes
                "48544454 000000BC 00000028"           // HTDT at 188, 40 bytes
                "48545F44 000000E4 00000030"           // HT_D at 228, 48 bytes
                "50524E54 00000000 00000001"           // printers: one
                "00000001 00000002 5000 0000"          //   table 1, name "P" and its zero, padding
                "44415454 00000000 00000001"           // data tables: one
                "00000001 00000000 00000010 0000001C"  //   no 1, type, size 16, sub-table at 28
                "00000001 00000001 00000002 00000001"  //   one row: kind 1, level 2, index table 1
                "48544454 00000000 00000001"           // halftone index: one
                "00000001 00000000 0000000C 0000001C"  //   no 1, type, size 12, sub-table at 28
                "00000001 00000007 00000001"           //   one row: data ID 7, block 1
                "48545F44 00000000 00000001"           // halftone data: one
                "00000001 00000002 00000012 0000001C"  //   no 1, type 2, size 18, block at 28
                "00000000 00000000 00000000 00000002"  //   header, data size 2 at byte 12
                "ABCD 0000");                          //   data, padding
    ASSERT_EQ(hand.size(), 276u);

    const Bytes built =
        CmdfFile()
            .Add(PrinterTable({{"P", 1}}))
            .Add(DataTables({{{1, 2, 1}}}))
            .Add(KindIndex(Sig("HTDT"), {{{7, 1}}}))
            .Add(KindData(Sig("HT_D"), {{CmdfFamily::kHalftone, 2, {}, {}, {0xAB, 0xCD}}}))
            .Build();
    EXPECT_EQ(built, hand);

    const LoadedCmdf image(hand);
    const void *block = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(ke_CMDFIF_GetHTdata(image.get(), "P", 7, &block, &size), 1);
    EXPECT_EQ(static_cast<const uint8_t *>(block), image.bytes() + 256);
    EXPECT_EQ(size, 2u);
    uint32_t level = 0;
    EXPECT_EQ(ke_CMDFIF_GetLevelInfo(image.get(), "P", 1, &level), 1);
    EXPECT_EQ(level, 2u);
}

const char *FamilyName(CmdfFamily family) {
    switch (family) {
        case CmdfFamily::kHalftone: return "ht";
        case CmdfFamily::kColourTable: return "ct";
        case CmdfFamily::kColourMatching: return "cms";
        case CmdfFamily::kColourBalance: return "cbc";
        case CmdfFamily::kCalibration: return "calib";
        case CmdfFamily::kImageEnhancement: return "ke";
    }
    return "";
}

// What the C++ reader says of the file, in the Python reader's lines. dataIDs lists, per kind,
// the IDs the file's index tables hold.
std::vector<std::string> ListWithReader(const LoadedCmdf &image,
                                        const std::vector<std::pair<uint32_t, uint32_t>> &ids) {
    std::vector<std::string> lines;
    const uint32_t count = ke_CMDFIF_GetPrinterCount(image.get());
    std::vector<std::string> names;
    for (uint32_t n = 1; n <= count; ++n) {
        const char *name = ke_CMDFIF_GetPrinterName(image.get(), n);
        names.emplace_back(name);
        // The row's own number is only visible for a printer whose row comes first.
        lines.push_back("printer " + names.back());
    }
    for (const std::string &name : names) {
        const uint32_t table = ke_CMDFIF_GetDataTblNo(image.get(), name.c_str());
        for (uint32_t kind : {1u, 2u, 3u, 4u, 5u, 6u}) {
            uint32_t level = 0;
            if (ke_CMDFIF_GetXXDataTblInfo(image.get(), table, kind, &level, nullptr))
                lines.push_back("level " + name + " " + std::to_string(kind) + " " +
                                std::to_string(level));
        }
        for (CmdfFamily family : {CmdfFamily::kHalftone, CmdfFamily::kColourTable,
                                  CmdfFamily::kColourMatching, CmdfFamily::kColourBalance,
                                  CmdfFamily::kCalibration, CmdfFamily::kImageEnhancement}) {
            for (const auto &[kind, id] : ids) {
                if (kind != TagsOf(family).kind) continue;
                const void *block = nullptr;
                uint32_t size = 0;
                const int found = GetBlock(family, image.get(), name.c_str(), id, &block, &size);
                if (!found) continue;
                lines.push_back(
                    "block " + name + " " + FamilyName(family) + " " + std::to_string(id) + " " +
                    std::to_string(static_cast<const uint8_t *>(block) - image.bytes()) + " " +
                    std::to_string(size));
            }
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

std::vector<std::string> ListWithPython(const Bytes &file) {
    TempDir dir("zvcmdfdump");
    writeFile(dir.file("colour.dat"), std::string(file.begin(), file.end()));
    const RunResult run = runProgram({ZV_PYTHON3, ZV_CMDF_DUMP, dir.file("colour.dat")});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines;
    for (std::string line : splitLines(run.out)) {
        if (line.empty()) continue;
        // The C++ side has no call that shows a row's own table number.
        if (line.starts_with("printer ")) line = line.substr(0, line.rfind(" table "));
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(CmdfFormat, PythonReaderListsWhatTheReaderFinds) {
    using F = CmdfFamily;
    const Bytes payload = {9, 8, 7, 6, 5, 4, 3};
    // Three printers over two data tables, with the default serving "Third"; every kind, blocks
    // of several types, shared between the tables at different levels and IDs.
    const Bytes file =
        CmdfFile()
            .Add(KindData(Sig("CT_D"), {{F::kColourTable, 3, 2, {}, payload},
                                        {F::kColourTable, 14, 2, {7, 7}, payload},
                                        {F::kColourTable, 3, 9, {}, payload}}))
            .Add(PrinterTable({{"First", 1}, {"DefaultPrinter", 2}, {"Second", 0}, {"Third", 0}}))
            .Add(DataTables({{{1, 1, 1}, {2, 3, 1}, {4, 1, 1}, {6, 2, 1}},
                             {{1, 2, 2}, {2, 4, 2}, {3, 1, 1}, {5, 7, 1}}}))
            .Add(KindIndex(Sig("HTDT"), {{{1, 1}, {2, 2}}, {{1, 3}, {2, 0}}}))
            .Add(KindData(Sig("HT_D"), {{F::kHalftone, 1, 6, {1, 2, 3}, payload},
                                        {F::kHalftone, 2, {}, {}, payload},
                                        {F::kHalftone, 4, {}, {}, {}}}))
            .Add(KindIndex(Sig("CTDT"), {{{1, 1}, {2, 2}}, {{1, 3}, {3, 2}}}))
            .Add(KindIndex(Sig("CMDT"), {{{5, 1}, {6, 2}}}))
            .Add(KindData(Sig("CMSD"), {{F::kColourMatching, 7, {}, {}, payload},
                                        {F::kColourMatching, 4, {}, {}, payload}}))
            .Add(KindIndex(Sig("CBDT"), {{{1, 1}, {2, 2}}}))
            .Add(KindData(Sig("CB_D"), {{F::kColourBalance, 3, {}, {}, payload},
                                        {F::kCalibration, 2, {}, {}, payload}}))
            .Add(KindIndex(Sig("KEDT"), {{{0x01010000, 1}, {0x05010000, 2}}}))
            .Add(KindData(Sig("KE_D"), {{F::kImageEnhancement, 1, 2, {}, payload},
                                        {F::kImageEnhancement, 5, {}, {0, 44}, {}}}))
            .Build();
    const LoadedCmdf image(file);
    const std::vector<std::pair<uint32_t, uint32_t>> ids = {
        {1, 1}, {1, 2}, {2, 1}, {2, 2},          {2, 3},         {3, 5},
        {3, 6}, {4, 1}, {4, 2}, {6, 0x01010000}, {6, 0x05010000}};
    const auto cxx = ListWithReader(image, ids);
    EXPECT_EQ(ListWithPython(file), cxx);
    // Both found something of every kind, so the comparison is not of two empty lists.
    for (const char *family : {" ht ", " ct ", " cms ", " cbc ", " calib ", " ke "})
        EXPECT_TRUE(std::any_of(cxx.begin(), cxx.end(), [&](const std::string &line) {
            return line.find(family) != std::string::npos;
        })) << family;
}

}  // namespace
}  // namespace zv::test
