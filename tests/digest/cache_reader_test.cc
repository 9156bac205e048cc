/*
 * Checks how cache files become readers and how values are taken out of them, then how option
 * entries are filled and formatted. A test writes a file, analyze_common_create_xmldata fills the
 * slot in ctx->readers with a reader and an entry count, and analyze_common_readxml or its list
 * variant copies values to the targets named by descriptors. Loading has to come before reading,
 * as the context starts without readers. The OptionEntries tests work on plain values and need
 * neither a context nor a file.
 */
#include "digest/cache_reader.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/digest/cache_fixture.h"

namespace zv::digest {
namespace {

using namespace zv::digest::testing;

class CacheReader : public ::testing::Test {
protected:
    Bidi bidi;
    CacheFolder folder;
    // Must be declared last: its initializer uses bidi and folder, which are built in order of
    // declaration, and it is destroyed before them.
    std::unique_ptr<AnalyzerContext> ctx = MakeContext(bidi.handle, folder, "QL9999");
};

TEST_F(CacheReader, MissingUnparsableAndListlessFilesLeaveTheirSlotsAsThePartsSay) {
    EXPECT_EQ(analyze_common_create_xmldata(ctx.get(), kSlotAccessories), -1);
    EXPECT_EQ(ctx->readers[kSlotAccessories].reader, nullptr);

    // The file opens but does not parse: the call returns 0 and the slot stays empty, so the
    // return value alone does not tell whether there is a reader.
    folder.Write("Accessories.xml", "this is not a dictionary <<<");
    EXPECT_EQ(analyze_common_create_xmldata(ctx.get(), kSlotAccessories), 0);
    EXPECT_EQ(ctx->readers[kSlotAccessories].reader, nullptr);

    // Parses but holds no list, so the slot gets a reader with a count of 0.
    folder.Write("Tray_list.xml", WriteDocument(bidi.handle, {{"unrelated", 1L}}));
    EXPECT_EQ(analyze_common_create_xmldata(ctx.get(), kSlotTrayList), 0);
    EXPECT_NE(ctx->readers[kSlotTrayList].reader, nullptr);
    EXPECT_EQ(ctx->readers[kSlotTrayList].count, 0);

    // Two of the three entries have no keys and still count.
    folder.Write("Bin_list.xml", WriteDocument(bidi.handle, {}, {{{"number", 1L}}, {}, {}}));
    folder.Write("Specid.xml", WriteDocument(bidi.handle, {{"version", 0x215L}}, {{}, {}}));
    EXPECT_EQ(analyze_common_create_xmldata(ctx.get(), kSlotBinList), 0);
    EXPECT_EQ(ctx->readers[kSlotBinList].count, 3);
    EXPECT_EQ(analyze_common_create_xmldata(ctx.get(), kSlotSpecId), 0);
    EXPECT_EQ(ctx->readers[kSlotSpecId].count, 0);  // not a list file

    EXPECT_EQ(analyze_common_create_all_xmldata(ctx.get()), -1);  // Functions.xml is missing
    // Clears the counts together with the readers, so no count outlives the reader it belongs to.
    EXPECT_EQ(analyze_common_destroy_all_xmldata(ctx.get()), 0);
    EXPECT_EQ(ctx->readers[kSlotBinList].reader, nullptr);
    EXPECT_EQ(ctx->readers[kSlotBinList].count, 0);
}

TEST_F(CacheReader, ATruncatedFileIsReadAsMissing) {
    const std::string full = WriteDocument(bidi.handle, {}, {{{"type", 15L}}, {{"type", 12L}}});
    // Half the text leaves the document unclosed. Nothing of it is kept, not even the first entry,
    // while the call returns 0 as for other text that does not parse.
    folder.Write("Finisher_list.xml", full.substr(0, full.size() / 2));
    EXPECT_EQ(analyze_common_create_xmldata(ctx.get(), kSlotFinisherList), 0);
    EXPECT_EQ(ctx->readers[kSlotFinisherList].reader, nullptr);
    EXPECT_EQ(ctx->readers[kSlotFinisherList].count, 0);
}

TEST_F(CacheReader, APathThatDoesNotFitTheBufferIsAFileThatCannotBeOpened) {
    // The last folder name alone has 1100 characters, and the result is the same -1 as for an
    // absent file.
    const std::string longFolder = folder.path + "/" + std::string(1100, 'd');
    ctx->cacheFolder = longFolder.c_str();
    EXPECT_EQ(analyze_common_create_xmldata(ctx.get(), kSlotDeviceName), -1);
}

TEST_F(CacheReader, ListEntriesAreReadIntoBoundedTargets) {
    folder.Write("Finisher_list.xml",
                 WriteDocument(bidi.handle, {},
                               {{{"type", 15L}, {"name", std::string("first")}},
                                {{"type", 12L},
                                 {"name", std::string("Saddle Finisher-S1")},
                                 {"alias", Longs{101, 102, 103, 104, 105}},
                                 {"func", Texts{"staple", "punch", "folding"}}}}));
    ASSERT_EQ(analyze_common_create_xmldata(ctx.get(), kSlotFinisherList), 0);

    // The starting values do not occur in the file, so they show afterwards which targets were
    // written.
    int64_t type = -1, binnum = -7, aliasCount = -1, funcCount = -1;
    std::optional<std::string> name, missing;
    // Room for three of the five aliases and, below, for two of the three functions. The element
    // descriptors are made from these arrays and so know their limits.
    std::array<int64_t, 3> aliases{};
    std::array<std::optional<std::string>, 2> funcs{};
    const XmlKeyDescriptor aliasElement = XmlIntegerElements(kSlotFinisherList, aliases);
    const XmlKeyDescriptor funcElement = XmlTextElements(kSlotFinisherList, funcs);
    // Descriptors nest: the list refers to the entry, whose array keys refer to an element
    // descriptor. They hold addresses of locals, which must live as long as the descriptors are
    // used.
    const XmlKeyDescriptor entry[] = {
        XmlInteger(kSlotFinisherList, "type", &type),
        XmlInteger(kSlotFinisherList, "binnum", &binnum),
        XmlText(kSlotFinisherList, "name", &name),
        XmlText(kSlotFinisherList, "detail", &missing),
        XmlArray(kSlotFinisherList, "alias", &aliasElement, &aliasCount),
        XmlArray(kSlotFinisherList, "func", &funcElement, &funcCount),
    };
    const XmlKeyDescriptor list[] = {XmlDict(kSlotFinisherList, "list", entry)};
    // The last argument is the index of the entry, counted from 0, so 1 selects the one with type
    // 12.
    ASSERT_EQ(analyze_common_readxml_for_list(ctx.get(), list, 1), 0);
    EXPECT_EQ(type, 12);
    EXPECT_EQ(binnum, -7);  // a missing key leaves its target as it was
    EXPECT_EQ(name, "Saddle Finisher-S1");
    EXPECT_EQ(missing, std::nullopt);
    EXPECT_EQ(aliasCount, 3);  // five reported, room for three
    EXPECT_EQ(aliases, (std::array<int64_t, 3>{101, 102, 103}));
    EXPECT_EQ(funcCount, 2);
    EXPECT_EQ(funcs[0], "staple");
    EXPECT_EQ(funcs[1], "punch");

    // An entry beyond the list reads nothing, not the keys of the level above.
    type = -1;
    EXPECT_EQ(analyze_common_readxml_for_list(ctx.get(), list, 5), 0);
    // The call still returned 0, so only the untouched -1 tells that nothing was read.
    EXPECT_EQ(type, -1);
    // The walker left every level it entered: the first entry reads as the first entry.
    EXPECT_EQ(analyze_common_readxml_for_list(ctx.get(), list, 0), 0);
    EXPECT_EQ(type, 15);
    // The first entry has no alias key. A missing array sets its count to 0, unlike a missing
    // integer, which leaves its target alone.
    EXPECT_EQ(aliasCount, 0);
}

TEST_F(CacheReader, ValuesOfTheWrongKindAreTreatedAsMissing) {
    folder.Write("Accessories.xml",
                 WriteDocument(bidi.handle, {{"hd", std::string("yes")}, {"memory", Longs{1, 2}}}));
    ASSERT_EQ(analyze_common_create_xmldata(ctx.get(), kSlotAccessories), 0);
    // In the file hd is a text and memory an array, so both starting values must survive the read.
    int64_t hd = 5, memory = 6;
    std::optional<std::string> text;
    const XmlKeyDescriptor keys[] = {XmlInteger(kSlotAccessories, "hd", &hd),
                                     XmlInteger(kSlotAccessories, "memory", &memory),
                                     XmlText(kSlotAccessories, "memory", &text)};
    EXPECT_EQ(analyze_common_readxml(ctx.get(), keys), 0);
    EXPECT_EQ(hd, 5);
    EXPECT_EQ(memory, 6);
    EXPECT_EQ(text, std::nullopt);

    XmlKeyDescriptor unknown = XmlInteger(kSlotAccessories, "hd", &hd);
    // A descriptor of a kind the reader does not know fails the whole call, while a value of the
    // wrong kind, as above, does not.
    unknown.kind = 3;
    EXPECT_EQ(analyze_common_readxml(ctx.get(), std::span(&unknown, 1)), -1);
}

TEST(OptionEntries, GettersReplaceValuesAndDefaultsFillTheRest) {
    OptionListPtr out = MakeList({{"ZVSpecID", "0200"}});
    // An entry keeps its default when its getter returns nothing, as for ZVKept, or when it has no
    // getter, as for ZVPlain. The third entry adds no option to the list although its getter
    // returns a value.
    OptionEntry entries[] = {
        {"ZVKept", {}, [] { return std::optional<std::string>(); }, "None"},
        {"ZVGot", {}, [] { return std::optional<std::string>("PUNU3"); }, "None"},
        {"", {}, [] { return std::optional<std::string>("x"); }, "None"},
        {"ZVPlain", {}, nullptr, "False"},
    };
    // Runs the getters and keeps their results in the entries, so it has to come before
    // zSetOptionList.
    EXPECT_EQ(zGetOptionString(entries), 0);
    EXPECT_EQ(zSetOptionList(entries, out.get()), 0);
    EXPECT_EQ(
        Items(out.get()),
        (Pairs{
            {"ZVSpecID", "0200"}, {"ZVKept", "None"}, {"ZVGot", "PUNU3"}, {"ZVPlain", "False"}}));
    EXPECT_EQ(zSetOptionList(entries, nullptr), -1);
}

TEST(OptionEntries, GettersFormatPrinterValues) {
    EXPECT_EQ(zGetBoolString(2), "True");
    EXPECT_EQ(zGetBoolString(0), "False");
    // Only the low 32 bits count, read as a signed number: 0x100000200 becomes 0x200, which is
    // 512, and 0xFFFFFFFF becomes -1.
    EXPECT_EQ(zGetBinaryString(0x100000200L), "512");
    EXPECT_EQ(zGetBinaryString(0xFFFFFFFFL), "-1");
    // Four digits are a minimum and not a limit: 0x2A is padded to 002A, while 0x12345 keeps its
    // five digits.
    EXPECT_EQ(zGetHexString(0x2A), "002A");
    EXPECT_EQ(zGetHexString(0x12345), "12345");
    EXPECT_EQ(zGetSpecIDString(0x100000215L), "0215");
    EXPECT_EQ(zGetString(std::string("mode1,mode4")), "mode1,mode4");
    // One control character, quote, colon or byte outside ASCII drops the whole text; it is
    // neither escaped nor shortened.
    for (const char *unsafe : {"mode1\n*ZVEvil: x", "a\"b", "a:b", "caf\xc3\xa9", "tab\there"}) {
        EXPECT_EQ(zGetString(std::string(unsafe)), std::nullopt) << unsafe;
    }
    EXPECT_EQ(zGetString(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace zv::digest
