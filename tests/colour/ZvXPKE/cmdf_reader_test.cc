// The colour data reader over builder-made files: printer rules, numbered lookups, the block
// size table and files broken on purpose.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "colour/ZvXPKE/cmi_memory.h"
#include "tests/colour/ZvXPKE/cmdf_test_util.h"

namespace zv::test {
namespace {

using F = CmdfFamily;

// Builds small colour data files, loads them through the real loader and checks what the reader
// answers for printers, table rows and blocks. A block lookup runs in stages: the printer name
// gives a data table number, that table's row for a kind gives a level and an index number, the
// index's row for the data ID gives a block number, and that number picks the block. Some tests
// ask one stage directly, others run the whole chain. Many output variables start with a junk
// value, so a result the reader failed to write shows up.
constexpr F kFamilies[] = {F::kHalftone,      F::kColourTable, F::kColourMatching,
                           F::kColourBalance, F::kCalibration, F::kImageEnhancement};

// The length is deliberately unlike any header word the tests use. In the sound file further down,
// the file runs three bytes beyond these five, so a halftone block of type 2 has 8 bytes from its
// data start to the file's end.
const Bytes kPayload = {1, 2, 3, 4, 5};

// Blocks with a readable size of every family, reachable as data ID 1 (per kind) for "P".
std::vector<CmdfBlock> OneBlockPerFamily() {
    // Calibration has no block here, so a test that loops over kFamilies must leave it out when it
    // expects a block to be found.
    return {{F::kHalftone, 2, {}, {}, kPayload},
            {F::kColourTable, 1, {}, {}, kPayload},
            {F::kColourMatching, 2, {}, {}, kPayload},
            {F::kColourBalance, 1, {}, {}, kPayload},
            {F::kImageEnhancement, 2, {}, {}, kPayload}};
}

// The rows are in file order, which matters because the lookup stops at the printer's own row. A
// null printer is a legal input.
struct PrinterCase {
    const char *what;
    std::vector<CmdfPrinter> rows;
    const char *printer;
    uint32_t expected;
};

// The rows are read from the top. A "DefaultPrinter" row replaces the fallback held so far, and
// the printer's own row ends the search. If that row holds 0, the fallback seen up to then is the
// answer: with default 3, "P" 0, default 9, the result is 3, because the 9 is never reached. With
// no fallback yet the result stays 0.
TEST(CmdfReader, PrinterFindsItsDataTableByTheDefaultPrinterRules) {
    const PrinterCase cases[] = {
        {"own row", {{"A", 4}, {"P", 5}}, "P", 5},
        {"own row before the default", {{"P", 5}, {"DefaultPrinter", 3}}, "P", 5},
        {"own row of 0 after the default", {{"DefaultPrinter", 3}, {"P", 0}}, "P", 3},
        {"a default after an own row of 0 is not seen",
         {{"DefaultPrinter", 3}, {"P", 0}, {"DefaultPrinter", 9}},
         "P",
         3},
        {"own row of 0 with no default before it", {{"P", 0}, {"DefaultPrinter", 9}}, "P", 0},
        {"later default replaces earlier", {{"DefaultPrinter", 3}, {"DefaultPrinter", 4}}, "Q", 4},
        {"no row and no default", {{"A", 1}, {"B", 2}}, "Q", 0},
        {"names match case-sensitively", {{"p", 2}}, "P", 0},
        {"a longer row name is another printer", {{"PP", 2}}, "P", 0},
        {"null printer name takes the default", {{"A", 1}, {"DefaultPrinter", 6}}, nullptr, 6},
    };
    for (const auto &c : cases) {
        const LoadedCmdf image(CmdfFile().Add(PrinterTable(c.rows)).Build());
        EXPECT_EQ(ke_CMDFIF_GetDataTblNo(image.get(), c.printer), c.expected) << c.what;
    }
}

TEST(CmdfReader, PrinterWithoutRowOrDefaultFindsNoBlockAndLevelZero) {
    Bytes file = OnePrinterFile(OneBlockPerFamily(), "Other");
    const LoadedCmdf image(file);
    for (F family : kFamilies) {
        // The pointer starts as its own address and the size as 99, so the checks below prove that
        // a failed lookup clears both outputs and does not merely leave them alone.
        const void *block = &block;
        uint32_t size = 99;
        EXPECT_EQ(GetBlock(family, image.get(), "P", 1, &block, &size), 0);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(size, 0u);
        // The printer the file does serve finds its block, so the file itself is sound.
        if (family != F::kCalibration) {
            EXPECT_EQ(GetBlock(family, image.get(), "Other", 1, &block, &size), 1);
        }
    }
    // An unknown printer is not an error for the level call: it returns 1 and writes level 0.
    // Return value 0 is kept for an image that is not a colour data file, as a later test shows.
    uint32_t level = 99;
    EXPECT_EQ(ke_CMDFIF_GetLevelInfo(image.get(), "P", 1, &level), 1);
    EXPECT_EQ(level, 0u);
    EXPECT_EQ(ke_CMDFIF_GetLevelInfo(image.get(), "Other", 1, &level), 1);
    EXPECT_EQ(level, 1u);
}

// Each signature that appears twice carries different content, so the answer tells which copy was
// read. The first printer table sends "P" to data table 1, the second to data table 2; those
// tables hold levels 1 and 2, and the data blocks are filled with 0xAA and 0xBB. The tables are
// also out of lookup order, so the reader must find them by signature and not by position.
TEST(CmdfReader, FirstOfTwoTagsWithOneSignatureCounts) {
    const auto data = [](uint8_t fill) {
        return KindData(Sig("HT_D"), {{F::kHalftone, 2, {}, {}, Bytes(3, fill)}});
    };
    const Bytes file = CmdfFile()
                           .Add(KindIndex(Sig("HTDT"), {{{1, 1}}}))
                           .Add(PrinterTable({{"P", 1}}))
                           .Add(data(0xAA))
                           .Add(PrinterTable({{"P", 2}}))
                           .Add(DataTables({{{1, 1, 1}}, {{1, 2, 1}}}))
                           .Add(data(0xBB))
                           .Build();
    const LoadedCmdf image(file);
    EXPECT_EQ(ke_CMDFIF_GetTagCount(image.get()), 6u);
    EXPECT_EQ(ke_CMDFIF_GetDataTblNo(image.get(), "P"), 1u);
    const auto *first = static_cast<const uint8_t *>(ke_CMDFIF_GetTagPtr(image.get(), Sig("HT_D")));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::memcmp(first, "HT_D", 4), 0);
    const void *block = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(ke_CMDFIF_GetHTdata(image.get(), "P", 1, &block, &size), 1);
    EXPECT_EQ(size, 3u);
    // The data of a halftone block of type 2 starts at byte 16, after its header. The value 0xAA
    // means that the first "HT_D" table supplied the block.
    EXPECT_EQ(static_cast<const uint8_t *>(block)[16], 0xAA);
    uint32_t level = 0;
    ke_CMDFIF_GetLevelInfo(image.get(), "P", 1, &level);
    EXPECT_EQ(level, 1u);
    EXPECT_EQ(ke_CMDFIF_GetTagPtr(image.get(), Sig("KE_D")), nullptr);
}

// kSize: found, with the size taken from the word the type names. kZero: found, but the size is
// reported as 0. kValue: found, and the word at byte 4 is reported as the size even though it does
// not match the payload. kNone: not found, both outputs cleared. kNoneKeepsStart: the call returns
// 0 and size 0 but still hands out the block's start, so a caller must test the return value and
// not the pointer.
enum class Outcome { kSize, kZero, kValue, kNone, kNoneKeepsStart };

// An empty sub means that the case gives the builder no sub-type, which differs from giving
// sub-type 0: colour table type 3 with sub-type 0 is a case of its own.
struct SizeCase {
    F family;
    uint32_t type;
    std::optional<uint32_t> sub;
    Outcome outcome;
};

// Every row of the data-size table, and the types around it that are not found. The size word
// is the only non-zero header word, so reading any other place gives a wrong size.
TEST(CmdfReader, BlockDataSizeComesFromTheWordItsTypeNames) {
    using O = Outcome;
    // Sub-types matter for some types and not for others. Colour table type 3 has a size for
    // sub-types 1 to 4 and reports 0 for 0 and 5, while types 13 to 15 give a size with each
    // sub-type tried. Halftone type 3 has a size for sub-type 1, but sub-type 2 is the one case
    // that is refused with its start still set.
    std::vector<SizeCase> cases = {
        {F::kHalftone, 1, 1, O::kSize},           {F::kHalftone, 1, 3, O::kSize},
        {F::kHalftone, 1, 2, O::kSize},           {F::kHalftone, 1, 4, O::kSize},
        {F::kHalftone, 1, 5, O::kSize},           {F::kHalftone, 1, 7, O::kSize},
        {F::kHalftone, 1, 6, O::kSize},           {F::kHalftone, 1, 8, O::kSize},
        {F::kHalftone, 1, 9, O::kNone},           {F::kHalftone, 1, 0, O::kNone},
        {F::kHalftone, 2, {}, O::kSize},          {F::kHalftone, 3, 1, O::kSize},
        {F::kHalftone, 3, 2, O::kNoneKeepsStart}, {F::kHalftone, 4, {}, O::kSize},
        {F::kHalftone, 0, {}, O::kNone},          {F::kHalftone, 5, {}, O::kNone},
        {F::kColourTable, 3, 1, O::kSize},        {F::kColourTable, 3, 3, O::kSize},
        {F::kColourTable, 3, 2, O::kSize},        {F::kColourTable, 3, 4, O::kSize},
        {F::kColourTable, 3, 5, O::kZero},        {F::kColourTable, 3, 0, O::kZero},
        {F::kColourTable, 13, 2, O::kSize},       {F::kColourTable, 14, 2, O::kSize},
        {F::kColourTable, 15, 2, O::kSize},       {F::kColourTable, 13, 1, O::kSize},
        {F::kColourTable, 14, 3, O::kSize},       {F::kColourTable, 15, 0, O::kSize},
        {F::kColourTable, 0, {}, O::kNone},       {F::kColourTable, 24, {}, O::kNone},
        {F::kColourMatching, 2, {}, O::kSize},    {F::kColourMatching, 7, {}, O::kSize},
        {F::kColourMatching, 8, {}, O::kSize},    {F::kColourMatching, 0, {}, O::kNone},
        {F::kColourMatching, 9, {}, O::kNone},    {F::kColourBalance, 6, {}, O::kSize},
        {F::kColourBalance, 0, {}, O::kNone},     {F::kColourBalance, 7, {}, O::kNone},
        {F::kCalibration, 1, {}, O::kSize},       {F::kCalibration, 2, {}, O::kSize},
        {F::kCalibration, 0, {}, O::kNone},       {F::kCalibration, 3, {}, O::kNone},
        {F::kImageEnhancement, 1, 1, O::kSize},   {F::kImageEnhancement, 1, 2, O::kSize},
        {F::kImageEnhancement, 1, 3, O::kSize},   {F::kImageEnhancement, 2, {}, O::kSize},
        {F::kImageEnhancement, 3, {}, O::kSize},  {F::kImageEnhancement, 4, {}, O::kSize},
        {F::kImageEnhancement, 8, {}, O::kSize},  {F::kImageEnhancement, 9, {}, O::kSize},
        {F::kImageEnhancement, 5, {}, O::kValue}, {F::kImageEnhancement, 6, {}, O::kValue},
        {F::kImageEnhancement, 7, {}, O::kValue}, {F::kImageEnhancement, 0, {}, O::kNone},
        {F::kImageEnhancement, 10, {}, O::kNone},
    };
    // The remaining colour table types need no sub-type. Together with types 3, 13, 14 and 15
    // above they fill the range 1 to 23, and the cases for 0 and 24 mark its two ends.
    for (uint32_t type : {1, 6, 12, 23, 4, 8, 16, 17, 19, 21, 22, 2, 5, 7, 9, 10, 11, 18, 20})
        cases.push_back({F::kColourTable, type, {}, O::kSize});
    for (uint32_t type : {1, 3, 4, 5, 6}) cases.push_back({F::kColourMatching, type, {}, O::kZero});
    for (uint32_t type : {1, 2, 3, 4, 5}) cases.push_back({F::kColourBalance, type, {}, O::kSize});

    for (const SizeCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "family " << int(c.family) << " type " << c.type
                                        << " sub-type " << c.sub.value_or(0));
        // 0x1234 is 4660, which cannot be mistaken for the payload size 5 or for the 0 of the
        // other outcomes.
        const uint32_t kValue = 0x1234;
        // Types whose word at byte 4 is a value: the header word after word 0.
        const std::vector<uint32_t> header = c.outcome == Outcome::kValue
                                                 ? std::vector<uint32_t>{0, kValue}
                                                 : std::vector<uint32_t>{};
        // The same description is built twice, once inside the file and once alone as
        // expectedBlock, so the comparison covers header and payload and also proves that the
        // returned pointer is the block's first byte.
        const CmdfBlock made{c.family, c.type, c.sub, header, kPayload};
        if (c.outcome == Outcome::kSize) {
            // The builder and this table agree on where a size word is.
            ASSERT_TRUE(CmdfSizeWordAt(c.family, c.type, c.sub).has_value());
        }
        const LoadedCmdf image(OnePrinterFile({made}));
        const void *block = nullptr;
        uint32_t size = 99;
        const int found = GetBlock(c.family, image.get(), "P", 1, &block, &size);
        const Bytes expectedBlock = BuildBlock(made);
        // The three found outcomes share their checks and differ just in the expected size: 5,
        // 4660 or 0.
        switch (c.outcome) {
            case Outcome::kSize:
            case Outcome::kZero:
            case Outcome::kValue:
                EXPECT_EQ(found, 1);
                ASSERT_NE(block, nullptr);
                EXPECT_EQ(std::memcmp(block, expectedBlock.data(), expectedBlock.size()), 0);
                EXPECT_EQ(size, c.outcome == Outcome::kSize    ? kPayload.size()
                                : c.outcome == Outcome::kValue ? kValue
                                                               : 0u);
                break;
            case Outcome::kNone:
                EXPECT_EQ(found, 0);
                EXPECT_EQ(block, nullptr);
                EXPECT_EQ(size, 0u);
                break;
            case Outcome::kNoneKeepsStart:
                EXPECT_EQ(found, 0);
                ASSERT_NE(block, nullptr);
                EXPECT_EQ(std::memcmp(block, expectedBlock.data(), expectedBlock.size()), 0);
                EXPECT_EQ(size, 0u);
                break;
        }
    }
}

// The default row is counted and named like any other row. Numbers 0 and 4 lie just outside the
// three rows and must give null, not a neighbouring name.
TEST(CmdfReader, PrinterNamesAreNumberedFromOneUpToTheCount) {
    const LoadedCmdf image(
        CmdfFile().Add(PrinterTable({{"First", 1}, {"DefaultPrinter", 2}, {"Last", 3}})).Build());
    EXPECT_EQ(ke_CMDFIF_GetPrinterCount(image.get()), 3u);
    const struct {
        uint32_t number;
        const char *name;
    } cases[] = {{0, nullptr}, {1, "First"}, {2, "DefaultPrinter"}, {3, "Last"}, {4, nullptr}};
    for (const auto &c : cases) {
        const char *name = ke_CMDFIF_GetPrinterName(image.get(), c.number);
        if (c.name == nullptr)
            EXPECT_EQ(name, nullptr) << c.number;
        else
            EXPECT_STREQ(name, c.name) << c.number;
    }
}

TEST(CmdfReader, NumberedTablesAnswerOnlyForTheirOwnNumber) {
    // Data table 2 carries number 7: neither 2 nor 7 finds it. Kind index 1 has rows for 10, 11.
    const Bytes file =
        CmdfFile()
            .Add(PrinterTable({{"P", 1}}))
            .Add(IndexedTable(Sig("DATT"), {{KindRows({{1, 3, 1}, {2, 4, 2}, {1, 9, 9}})},
                                            {KindRows({{1, 5, 1}}), 0, 7}}))
            .Add(KindIndex(Sig("HTDT"), {{{10, 1}, {11, 0}}}))
            .Build();
    const LoadedCmdf image(file);
    struct {
        uint32_t table, kind;
        int found;
        uint32_t level, xx;
    } tables[] = {{1, 1, 1, 3, 1}, {1, 2, 1, 4, 2}, {1, 6, 0, 0, 0},
                  {2, 1, 0, 0, 0}, {7, 1, 0, 0, 0}, {0, 1, 0, 0, 0}};
    // Table 1 has two rows for kind 1, and the first one, level 3 and index 1, wins over the later
    // 9 and 9. Kind 6 has no row, so both outputs become 0. Tables 2, 7 and 0 fail before any row
    // is read, because a table must sit at the position it is asked by and carry that same number.
    for (const auto &c : tables) {
        uint32_t level = 99, xx = 99;
        EXPECT_EQ(ke_CMDFIF_GetXXDataTblInfo(image.get(), c.table, c.kind, &level, &xx), c.found);
        EXPECT_EQ(level, c.level);
        EXPECT_EQ(xx, c.xx);
    }
    // Both outputs are optional: a caller who wants to know just whether the row exists may pass
    // null for them.
    EXPECT_EQ(ke_CMDFIF_GetXXDataTblInfo(image.get(), 1, 1, nullptr, nullptr), 1);

    struct {
        uint32_t xx, id;
        int found;
        uint32_t dataNo;
    } rows[] = {{1, 10, 1, 1}, {1, 11, 1, 0}, {1, 12, 0, 0}, {2, 10, 0, 0}, {0, 10, 0, 0}};
    // Found and a data number of 0 are separate answers. ID 11 has a row that holds 0, so the call
    // returns 1 and writes 0; ID 12 has no row, so it returns 0 and writes 0 as well.
    for (const auto &c : rows) {
        uint32_t dataNo = 99;
        EXPECT_EQ(ke_CMDFIF_GetXXDataInfo(image.get(), c.xx, Sig("HTDT"), c.id, &dataNo), c.found);
        EXPECT_EQ(dataNo, c.dataNo);
    }
    // The count comes from the index table itself, so it includes the row that holds 0. A missing
    // index number and a missing signature both count as 0 rows.
    EXPECT_EQ(ke_CMDFIF_GetXXDataCount(image.get(), 1, Sig("HTDT")), 2u);
    EXPECT_EQ(ke_CMDFIF_GetXXDataCount(image.get(), 2, Sig("HTDT")), 0u);
    EXPECT_EQ(ke_CMDFIF_GetXXDataCount(image.get(), 1, Sig("CTDT")), 0u);

    // Data ID 11 names block 0: nothing, even without a data table to look in.
    const void *block = &block;
    uint32_t size = 99;
    EXPECT_EQ(ke_CMDFIF_GetHTdata(image.get(), "P", 11, &block, &size), 0);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(CmdfReader, ImageThatIsNotCmdfAnswersEmpty) {
    Bytes file = OnePrinterFile(OneBlockPerFamily());
    // Changing one letter of the signature leaves the rest of the file intact. The loader still
    // accepts it, so the refusals below come from each entry point checking the signature for
    // itself. Null must give the same answers.
    std::memcpy(file.data(), "CMDX", 4);
    const LoadedCmdf image(file);
    ASSERT_NE(image.get(), nullptr);
    for (const void *candidate : {image.get(), static_cast<const void *>(nullptr)}) {
        EXPECT_EQ(ke_CMDFIF_IsCMDF(candidate), 0);
        EXPECT_EQ(ke_CMDFIF_GetTagCount(candidate), 0u);
        EXPECT_EQ(ke_CMDFIF_GetTagPtr(candidate, Sig("PRNT")), nullptr);
        EXPECT_EQ(ke_CMDFIF_GetPrinterCount(candidate), 0u);
        EXPECT_EQ(ke_CMDFIF_GetPrinterName(candidate, 1), nullptr);
        EXPECT_EQ(ke_CMDFIF_GetDataTblNo(candidate, "P"), 0u);
        // The level call leaves its output alone when the image is refused, so 77 must survive.
        // The block getters behave differently: on the same image they set the pointer to null and
        // the size to 0.
        uint32_t level = 77;
        EXPECT_EQ(ke_CMDFIF_GetLevelInfo(candidate, "P", 1, &level), 0);
        EXPECT_EQ(level, 77u);
        for (F family : kFamilies) {
            const void *block = &level;
            uint32_t size = 5;
            EXPECT_EQ(GetBlock(family, candidate, "P", 1, &block, &size), 0);
            EXPECT_EQ(block, nullptr);
            EXPECT_EQ(size, 0u);
        }
    }
}

// Each variant breaks one field of a sound file; the block of "P" must then be "not found" and
// nothing may read outside the image (the sanitizers watch).
TEST(CmdfReader, BrokenFilesFindNothing) {
    // The slots are fixed, and replace() depends on them: 0 is the printer table, 1 the data
    // tables, 2 the halftone index and 3 the halftone data. The data must stay last, because the
    // size checks at the end of the file rely on it.
    const auto sound = [](std::optional<uint32_t> printerCount = {}) {
        return std::vector<CmdfTable>{
            PrinterTable({{"P", 1}}, printerCount),
            DataTables({{{1, 1, 1}}}),
            KindIndex(Sig("HTDT"), {{{1, 1}}}),
            KindData(Sig("HT_D"), {{F::kHalftone, 2, {}, {}, kPayload}}),
        };
    };
    const auto build = [](const std::vector<CmdfTable> &tables) {
        CmdfFile file;
        for (const CmdfTable &table : tables) file.Add(table);
        return file.Build();
    };
    struct Variant {
        const char *what;
        Bytes file;
    };
    std::vector<Variant> variants;
    // Starts from a fresh sound set each time, so a variant never inherits the damage of the one
    // before it.
    const auto replace = [&](const char *what, std::size_t slot, CmdfTable table) {
        auto tables = sound();
        tables[slot] = std::move(table);
        variants.push_back({what, build(tables)});
    };
    replace("printer count past the end", 0, PrinterTable({{"P", 1}}, 1000));
    replace("printer name without its zero", 0, PrinterTable({{"P", 1, {}, false}}));
    replace("printer name longer than the file", 0, PrinterTable({{"P", 1, 0x7FFFFFF0}}));
    // The table stands first but carries number 2, so the lookup for table 1 must refuse it.
    replace("data table with a wrong number", 1,
            IndexedTable(Sig("DATT"), {{KindRows({{1, 1, 1}}), 0, 2}}));
    replace("data table count past the end", 1,
            IndexedTable(Sig("DATT"), {{KindRows({{1, 1, 1}})}}, 0xFFFFFFFF));
    // The offset is so close to the 32-bit limit that adding 16 to it gives 0. A range check that
    // let the sum wrap would take it for a place inside the file.
    replace("data table offset outside the file", 1,
            IndexedTable(Sig("DATT"), {{KindRows({{1, 1, 1}}), 0, {}, 0xFFFFFFF0}}));
    // 0x40000000 times 4, or times any multiple of 4, is 0 in 32 bits, so a row area computed in
    // 32 bits would look empty and pass a range check.
    replace("kind rows past the end", 1,
            IndexedTable(Sig("DATT"), {{KindRows({{1, 1, 1}}, 0x40000000)}}));
    replace("kind index with a wrong number", 2,
            IndexedTable(Sig("HTDT"), {{DataRows({{1, 1}}), 0, 9}}));
    // Here the wrap leaves a small number instead of 0: 0x20000001 times 8 is 0x100000008, which
    // is 8 once cut to 32 bits.
    replace("data rows past the end", 2,
            IndexedTable(Sig("HTDT"), {{DataRows({{1, 1}}, 0x20000001)}}));
    replace("kind index offset outside the file", 2,
            IndexedTable(Sig("HTDT"), {{DataRows({{1, 1}}), 0, {}, 0x80000000}}));
    replace("block with a wrong number", 3,
            IndexedTable(Sig("HT_D"), {{BuildBlock({F::kHalftone, 2, {}, {}, kPayload}), 2, 3}}));
    replace("block offset outside the file", 3,
            IndexedTable(Sig("HT_D"),
                         {{BuildBlock({F::kHalftone, 2, {}, {}, kPayload}), 2, {}, 0xFFFFFFFC}}));
    replace("data size past the end", 3,
            KindData(Sig("HT_D"), {{F::kHalftone, 2, {}, {}, kPayload, 0xFFFFFFF0}}));
    // The data starts at byte 16 of the block and the file holds 8 bytes from there, 5 of payload
    // and 3 after it. Size 9 therefore ends exactly one byte too far.
    replace("data size one byte more than the file holds", 3,
            KindData(Sig("HT_D"), {{F::kHalftone, 2, {}, {}, kPayload, 9}}));
    {
        CmdfFile file;
        for (const CmdfTable &table : sound()) file.Add(table);
        variants.push_back({"tag count past the end", file.TagCount(0x7FFFFFFF).Build()});
        CmdfFile moved;
        const auto tables = sound();
        // The first three tables keep their places and just the data tag's offset is replaced, so
        // the lookup succeeds up to its last stage.
        moved.Add(tables[0]).Add(tables[1]).Add(tables[2]).Add(tables[3], 0xFFFFFFFF);
        variants.push_back({"tag offset outside the file", moved.Build()});
    }

    // The sound file finds the block; it is the last thing in the file, so the "one byte more"
    // variant above really does reach one byte past the end.
    const Bytes soundFile = build(sound());
    {
        const LoadedCmdf image(soundFile);
        const void *block = nullptr;
        uint32_t size = 0;
        // Without this check the broken variants could pass for the wrong reason, for instance
        // because the builder's file never worked at all.
        ASSERT_EQ(ke_CMDFIF_GetHTdata(image.get(), "P", 1, &block, &size), 1);
        ASSERT_EQ(static_cast<const uint8_t *>(block) + 16 + size,
                  image.bytes() + soundFile.size() - 3);
    }
    // Cutting the file anywhere before the block's end loses the block.
    for (std::size_t length = 1; length < soundFile.size() - 3; ++length)
        variants.push_back({"truncated", Bytes(soundFile.begin(), soundFile.begin() + length)});

    // The truncated lengths start at 1 because the loader gives null for an empty file, while each
    // variant here must load. They end at the file size less 4, which cuts off just the last
    // payload byte.
    for (const Variant &v : variants) {
        SCOPED_TRACE(testing::Message() << v.what << ", " << v.file.size() << " bytes");
        const LoadedCmdf image(v.file);
        ASSERT_NE(image.get(), nullptr);
        const void *block = &block;
        uint32_t size = 99;
        EXPECT_EQ(ke_CMDFIF_GetHTdata(image.get(), "P", 1, &block, &size), 0);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(size, 0u);
        // The other entry points read the same broken tables.
        ke_CMDFIF_GetPrinterName(image.get(), ke_CMDFIF_GetPrinterCount(image.get()));
        // The results of these calls are not compared, since they depend on which table is broken.
        // What counts is that they return without reading outside the image.
        uint32_t level = 0;
        ke_CMDFIF_GetLevelInfo(image.get(), "P", 1, &level);
        ke_CMDFIF_GetXXDataCount(image.get(), 1, Sig("HTDT"));
    }
}

TEST(CmdfReader, LoaderRefusesWhatIsNotAWholeRegularFile) {
    TempDir dir("zvcmdfload");
    const std::string big = dir.file("big.dat");
    {
        // Four bytes are written and the file is then stretched to one byte over the limit. Its
        // signature is correct, so the length is the one reason left to refuse it.
        const int fd = open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, "CMDF", 4), 4);
        ASSERT_EQ(ftruncate(fd, off_t(zv::cmdf::kMaxFileSize) + 1), 0);
        close(fd);
    }
    writeFile(dir.file("empty.dat"), "");
    for (const std::string &path :
         {dir.file("missing.dat"), dir.path(), dir.file("empty.dat"), big}) {
        // The loader must give null for a missing file, a folder, an empty file and an oversized
        // one. Freeing that null is allowed, so callers need no test of their own.
        void *image = ke_CMDFIF_LoadFile(path.c_str());
        EXPECT_EQ(image, nullptr) << path;
        ke_CMDFIF_Free(image);
    }
    EXPECT_EQ(ke_CMDFIF_LoadFile(nullptr), nullptr);
    EXPECT_EQ(ke_CMDFIF_Free(nullptr), 1);

    // At the limit itself the file loads, every byte of it.
    ASSERT_EQ(truncate(big.c_str(), off_t(zv::cmdf::kMaxFileSize)), 0);
    void *image = ke_CMDFIF_LoadFile(big.c_str());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(zv::cmdf::ImageBytes(image).size(), zv::cmdf::kMaxFileSize);
    EXPECT_EQ(ke_CMDFIF_IsCMDF(image), 1);
    EXPECT_EQ(ke_CMDFIF_Free(image), 1);
}

// Freeing null returns 0 here, whereas ke_CMDFIF_Free returns 1 for null, so the two return values
// cannot be read the same way.
TEST(CmdfReader, WorkMemoryIsZeroFilledAndRefusesSizeZero) {
    EXPECT_EQ(CMI_ALLOCMEM(0), nullptr);
    EXPECT_EQ(CMI_FREEMEM(nullptr), 0);
    auto *block = static_cast<uint8_t *>(CMI_ALLOCMEM(64));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
    EXPECT_EQ(CMI_FREEMEM(block), 1);
}

}  // namespace
}  // namespace zv::test
