/*
 * Tests the option list built from a PPD file, the helpers that search, extend and free it, the
 * two line splitters that separate keys from values, and the conversion of hexadecimal texts to
 * sorted number lists. The first tests feed literal PPD text through a temporary file, while the
 * last two ask a private cupsd for a queue's PPD and watch which copy is read and what is left on
 * disk. Lists are held in owning pointers and flattened into standard containers for comparison.
 * The cupsd tests work through process-wide environment variables, so they have to unset what they
 * set.
 */
#include "devinfo/ppd_optlist.h"

#include <cups/cups.h>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devinfo/job_ppd.h"
#include "tests/support/cupsd_fixture.h"
#include "tests/support/test_util.h"

namespace {

// Lets a unique_ptr free the whole linked list from its head. unique_ptr skips the deleter for a
// null pointer, so a reader that returns no list needs no special case.
struct ListDeleter {
    void operator()(OptionListItem *list) const { info_common_optlist_destroy(list); }
};
using OptionList = std::unique_ptr<OptionListItem, ListDeleter>;

struct LongListDeleter {
    void operator()(LongValueList *list) const { info_common_long_val_list_free(list); }
};
using LongList = std::unique_ptr<LongValueList, LongListDeleter>;

// Writes `text` to a temporary PPD file and reads it the way the information service does.
OptionList ReadPpd(const std::string &text) {
    // mkstemp writes the final name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char path[] = "/tmp/zv_ppd_optlist_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
    cups_file_t *file = cupsFileOpen(path, "r");
    OptionList list(zv::devinfo::OptionListFromPpdFile(file));
    cupsFileClose(file);
    // The list is complete by now and the file closed, so the name can go before the caller looks
    // at the result.
    unlink(path);
    return list;
}

// Keeps the list's own order, which the tests compare. Null keys and values become visible text,
// because a std::string must not be built from a null pointer.
std::vector<std::pair<std::string, std::string>> Items(const OptionListItem *list) {
    std::vector<std::pair<std::string, std::string>> items;
    for (; list; list = list->next) {
        items.emplace_back(list->key ? list->key : "<null>", list->value ? list->value : "<null>");
    }
    return items;
}

// The returned text belongs to the caller and came from malloc, hence free as the deleter. A
// missing key gives "<absent>", so it can't be mistaken for a key with an empty value.
std::string Value(const OptionListItem *list, const char *key) {
    std::unique_ptr<char, decltype(&free)> value(info_common_optlist_getvalue(list, key), free);
    return value ? value.get() : "<absent>";
}

std::vector<long> Values(const LongValueList *list) {
    std::vector<long> values;
    for (; list; list = list->next) values.push_back(list->value);
    return values;
}

// Each part exercises one rule of the reader: ZVFoo occurs twice, ZVInsideGroup stands between
// OpenUI and CloseUI and must not be listed, and the UI value hides in a comment line. Of the
// three groups, ZVSpecID and ZVPlatformVersion yield a joined choice list, ZVColorMode yields
// nothing. Changing a line here also changes the expected items, the item count of 8 further down
// and the queue tests.
const char kPpd[] =
    "*PPD-Adobe: \"4.3\"\n"
    "*ZVFoo: \"A\"\n"
    "*ZVInfo_AnalyzeLibPath: \"/usr/lib/Zorvan/CUPS_QLMR/Libs/libinfo_digest.so\"\n"
    "*ZVAnlz_DriverName: Q300\n"
    "*%ZVUIValue: Paper Size(A4)\n"
    "*OpenUI *ZVSpecID/Spec ID: PickOne\n"
    "*OrderDependency: 10 AnySetup *ZVSpecID\n"
    "*DefaultZVSpecID: 0100\n"
    "*ZVSpecID 0100/Version 1: \"\"\n"
    "*ZVSpecID 0200/Version 2: \"\"\n"
    "*ZVInsideGroup: \"never\"\n"
    "*CloseUI: *ZVSpecID\n"
    "*OpenUI *ZVColorMode/Colour: PickOne\n"
    "*ZVColorMode Mono/Mono: \"\"\n"
    "*CloseUI: *ZVColorMode\n"
    "*OpenUI *ZVPlatformVersion/Platform: PickOne\n"
    "*DefaultZVPlatformVersion: 0300\n"
    "*ZVPlatformVersion 0300/Three: \"\"\n"
    "*CloseUI: *ZVPlatformVersion\n"
    "*ZVCommDoReserveOperation: True\n"
    "*ZVFoo: \"B\"\n";

TEST(PpdOptionList, ReadsKeysOutsideGroupsAndChoiceListsNewestFirst) {
    OptionList list = ReadPpd(kPpd);
    // New keys go to the front, so this is the file read backwards. ZVFoo was the first key and
    // therefore comes last; its second line replaced "A" with "B" without moving the item.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"ZVCommDoReserveOperation", "True"},
        {"ZVValueListPlatformVersion", "0300"},
        {"ZVValueListSpecID", "0100,0200"},
        {"PaperSize", "A4"},
        {"ZVAnlz_DriverName", "Q300"},
        {"ZVInfo_AnalyzeLibPath", "/usr/lib/Zorvan/CUPS_QLMR/Libs/libinfo_digest.so"},
        {"ZVFoo", "B"},
    };
    EXPECT_EQ(Items(list.get()), expected);
}

// The two lookups differ in case as well as in length: find takes a case-sensitive prefix,
// getvalue a whole key in either case. So "zvcomm" finds nothing, while "zvfoo" gives "B".
TEST(PpdOptionList, FindMatchesPrefixesWhileGetValueNeedsTheWholeKey) {
    OptionList list = ReadPpd(kPpd);
    OptionListItem *found = info_common_optlist_find(list.get(), "ZVComm");
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(found->key, "ZVCommDoReserveOperation");
    EXPECT_EQ(info_common_optlist_find(list.get(), "zvcomm"), nullptr);
    EXPECT_EQ(Value(list.get(), "ZVComm"), "<absent>");
    EXPECT_EQ(Value(list.get(), "zvfoo"), "B");
}

TEST(PpdOptionList, AddingAnExistingKeyReplacesItsValueAndANewKeyGoesLast) {
    OptionList list = ReadPpd(kPpd);
    info_common_optlist_additem_back(list.get(), "zvfoo", "C");
    info_common_optlist_additem_back(list.get(), "ZVNew", "D");
    const auto items = Items(list.get());
    // Seven items were read; "zvfoo" matched ZVFoo despite its case and added none, so only ZVNew
    // makes it eight.
    EXPECT_EQ(items.size(), 8u);
    EXPECT_EQ(items.back(), std::make_pair(std::string("ZVNew"), std::string("D")));
    EXPECT_EQ(Value(list.get(), "ZVFoo"), "C");

    // A key that only begins like an existing one is a key of its own.
    info_common_optlist_additem_back(list.get(), "ZVComm", "E");
    EXPECT_EQ(Value(list.get(), "ZVComm"), "E");
    EXPECT_EQ(Value(list.get(), "ZVCommDoReserveOperation"), "True");

    info_common_optlist_additem_back(nullptr, "ZVFoo", "x");  // an empty list is left alone
    OptionListItem *front = nullptr;
    info_common_optlist_additem_front(&front, "K", "1");
    info_common_optlist_additem_front(&front, "L", "2");
    // Ownership is taken after both insertions, since each one changes the head that the deleter
    // must start from.
    OptionList owner(front);
    EXPECT_EQ(Items(front),
              (std::vector<std::pair<std::string, std::string>>{{"L", "2"}, {"K", "1"}}));
}

// On success the result is the length of the value plus one: "bar baz" has 7 characters and gives
// 8, an empty value gives 1. An unquoted value ends at a tab or line end but may hold blanks, and
// a later quote ends it too, which is why "Choice/Text: " keeps its trailing blank.
TEST(PpdOptionList, KeywordLinesSplitIntoKeyAndValue) {
    struct Case {
        const char *line;
        long result;
        const char *key;
        const char *value;
    };
    const Case cases[] = {
        {"ZVFoo: \"bar baz\"", 8, "ZVFoo", "bar baz"},
        {"ZVFoo", 1, "ZVFoo", ""},
        {"ZVFoo  :  \"\"v1\"", 3, "ZVFoo", "v1"},
        {"ZVFoo Choice/Text: \"x\"", 14, "ZVFoo", "Choice/Text: "},
        {"ZVFoo: value\twith tab", 6, "ZVFoo", "value"},
        {"ZVFoo:\r\n", 1, "ZVFoo", ""},
        // After the character that ends the key: blanks, colons, blanks, then quotes.
        {"ZVKey: :v", 2, "ZVKey", "v"},
        {"ZVKey: : \"v\"", 2, "ZVKey", "v"},
        {"ZVKey\":v", 2, "ZVKey", "v"},
        {"ZVKey::\t\"\"v", 2, "ZVKey", "v"},
        {"ZVKey \t: \t\"v\"", 2, "ZVKey", "v"},
        {"ZVKey:v: w", 5, "ZVKey", "v: w"},
        {"ZVKey: \" :v\"", 4, "ZVKey", " :v"},
        {"ZVKey\n", 1, "ZVKey", ""},
        {"ZVKey: \"\"", 1, "ZVKey", ""},
    };
    for (const Case &c : cases) {
        // Cleared for each case, so text left by the previous line can't satisfy a comparison.
        char key[256] = "", value[256] = "";
        EXPECT_EQ(info_common_optlist_getoptkeyandvalue(c.line, key, value, 256), c.result)
            << c.line;
        EXPECT_STREQ(key, c.key) << c.line;
        EXPECT_STREQ(value, c.value) << c.line;
    }
    // With a size of 8, the nine-character key is refused. A value may have six characters, giving
    // 7, but seven are already refused with -1.
    char key[8], value[8];
    EXPECT_EQ(info_common_optlist_getoptkeyandvalue("ZVLongKey: x", key, value, 8), -1);
    EXPECT_EQ(info_common_optlist_getoptkeyandvalue("ZV: \"1234567\"", key, value, 8), -1);
    EXPECT_EQ(info_common_optlist_getoptkeyandvalue("ZV: \"123456\"", key, value, 8), 7);
}

// This splitter takes no buffer size, so its limits are fixed and the caller has to supply room
// for them; 256 bytes are used here. Blanks and asterisks are dropped from the key, a missing
// bracket leaves the value empty, and a missing closing bracket ends the value at the end of the
// text.
TEST(PpdOptionList, UiValueLinesSplitIntoKeyAndValueWithinTheirBuffers) {
    char key[256], value[256];
    EXPECT_EQ(info_common_optlist_cnuivalue_getoptkeyandvalue(" Paper *Size(A4)", key, value), 3);
    EXPECT_STREQ(key, "PaperSize");
    EXPECT_STREQ(value, "A4");
    EXPECT_EQ(info_common_optlist_cnuivalue_getoptkeyandvalue("NoValue", key, value), 1);
    EXPECT_STREQ(value, "");
    EXPECT_EQ(info_common_optlist_cnuivalue_getoptkeyandvalue("Open(abc", key, value), 4);
    EXPECT_STREQ(value, "abc");
    // The limits from both sides: 255 characters are refused for a key and for a value, while a
    // value of 254 is accepted and gives 255.
    const std::string longKey(255, 'k');
    EXPECT_EQ(
        info_common_optlist_cnuivalue_getoptkeyandvalue((longKey + "(v)").c_str(), key, value), -1);
    const std::string longValue = "K(" + std::string(255, 'v') + ")";
    EXPECT_EQ(info_common_optlist_cnuivalue_getoptkeyandvalue(longValue.c_str(), key, value), -1);
    const std::string fits = "K(" + std::string(254, 'v') + ")";
    EXPECT_EQ(info_common_optlist_cnuivalue_getoptkeyandvalue(fits.c_str(), key, value), 255);
}

TEST(PpdOptionList, OverlongLinesNeverOverrunTheKeyOrValueBuffers) {
    // A key of over 600 characters, a value of 300 and a UI value of 400, followed by an ordinary
    // line that proves reading goes on after them. The overlong value is dropped with its key, not
    // cut short.
    const std::string ppd = "*ZV" + std::string(600, 'K') + ": x\n*ZVShort: \"" +
                            std::string(300, 'v') + "\"\n*%ZVUIValue: " + std::string(400, 'u') +
                            "\n*ZVOk: yes\n";
    OptionList list = ReadPpd(ppd);
    EXPECT_EQ(Value(list.get(), "ZVOk"), "yes");
    EXPECT_EQ(Value(list.get(), "ZVShort"), "<absent>");
}

TEST(PpdOptionList, HexadecimalTextsBecomeAscendingLists) {
    struct Case {
        const char *text;
        std::vector<long> values;
    };
    // Numbers are hexadecimal with or without 0x, so "a,,0x1F,3" gives 10, 31 and 3, sorted to 3,
    // 10, 31. Empty pieces are skipped, duplicates stay, and a leading blank is allowed.
    const Case cases[] = {
        {"a,,0x1F,3", {3, 10, 31}},
        {"0300,0100,0200,0100", {0x100, 0x100, 0x200, 0x300}},
        {",,,", {}},
        {"", {}},
        {" 12", {0x12}},
    };
    for (const Case &c : cases) {
        LongList list(info_common_convert_hex_string_to_long_val_list(c.text));
        EXPECT_EQ(Values(list.get()), c.values) << c.text;
    }
    EXPECT_EQ(info_common_convert_hex_string_to_long_val_list(nullptr), nullptr);
}

TEST(PpdOptionList, PpdCacheStubsKeepTheirConstantAnswers) {
    char *value = nullptr;
    EXPECT_EQ(info_common_write_data_for_ppd("q", "k", "v"), -1);
    EXPECT_EQ(info_common_read_data_from_ppd("q", "k", &value), -1);
    EXPECT_EQ(info_common_exist_data_from_ppd("q", "k"), 0);
    EXPECT_EQ(info_common_is_ppd_cache("q"), 0);
}

// A private cupsd with the queue "zvppdq" on kPpd, and a fresh TMPDIR for the copies it hands
// out (unset again at the end).
struct ServedQueue {
    zv::test::CupsdFixture cups;
    zv::test::TempDir ppdDir{"zvppd"};
    zv::test::TempDir temp{"zvppdtmp"};
    ServedQueue() {
        zv::test::writeFile(ppdDir.file("q.ppd"),
                            std::string(kPpd) +
                                "*Manufacturer: \"Zorvan\"\n*ModelName: \"QX\"\n"
                                "*NickName: \"QX\"\n");
        cups.addQueue("zvppdq", ppdDir.file("q.ppd"),
                      zv::test::CupsdFixture::backendUri("/dev/null"));
        cupsSetServer(cups.server().c_str());
        // With a directory of its own for temporary files, an empty directory afterwards shows
        // that the fetched copy was removed.
        setenv("TMPDIR", temp.path().c_str(), 1);
    }
    ~ServedQueue() { unsetenv("TMPDIR"); }
};

TEST(PpdOptionList, AQueuesPpdIsFetchedFromCupsAndItsTemporaryCopyRemoved) {
    ServedQueue served;

    OptionList list(info_common_optlist_create("zvppdq"));
    EXPECT_EQ(Value(list.get(), "ZVValueListSpecID"), "0100,0200");
    EXPECT_EQ(Value(list.get(), "ZVFoo"), "B");
    EXPECT_EQ(info_common_optlist_create("no-such-queue"), nullptr);
    EXPECT_EQ(info_common_optlist_create(nullptr), nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(served.temp.path()))
        << "a temporary PPD copy was left behind";
}

// Inside a job of the queue, the PPD cupsd named in "PPD" is read in place and left where it is;
// another queue's job, or a name that gives nothing or cannot be read, fetches the queue's PPD
// from the server as before (and removes that copy).
TEST(PpdOptionList, InsideAJobOfTheQueueTheServersPpdIsReadInPlace) {
    ServedQueue served;
    const std::string jobPpd = served.ppdDir.file("job.ppd");
    // ZVFoo is "Job" here and "B" in the queue's PPD, so this one value tells which of the two was
    // read.
    zv::test::writeFile(jobPpd, "*PPD-Adobe: \"4.3\"\n*ZVFoo: \"Job\"\n");

    struct Case {
        const char *printer;  // null: unset
        const char *ppd;
        const char *foo;  // what the list holds
    };
    const std::string missing = served.ppdDir.file("missing.ppd");
    const Case cases[] = {{"zvppdq", jobPpd.c_str(), "Job"},
                          {"other", jobPpd.c_str(), "B"},
                          {nullptr, jobPpd.c_str(), "B"},
                          {"zvppdq", missing.c_str(), "B"},
                          {"zvppdq", "", "B"},
                          {"zvppdq", nullptr, "B"}};
    for (const Case &c : cases) {
        c.printer ? setenv("PRINTER", c.printer, 1) : unsetenv("PRINTER");
        c.ppd ? setenv("PPD", c.ppd, 1) : unsetenv("PPD");
        // Only the names decide whether a job path is reported. The missing file is therefore
        // still named, and it is the list creation that falls back to the server when it can't be
        // opened.
        const bool named = c.printer && std::string(c.printer) == "zvppdq" && c.ppd && *c.ppd;
        EXPECT_EQ(zv::devinfo::JobPpdPath("zvppdq").value_or("-"), named ? c.ppd : "-");
        OptionList list(info_common_optlist_create("zvppdq"));
        EXPECT_EQ(Value(list.get(), "ZVFoo"), c.foo)
            << (c.printer ? c.printer : "(unset)") << " " << (c.ppd ? c.ppd : "(unset)");
        EXPECT_TRUE(std::filesystem::exists(jobPpd)) << "the server's PPD was removed";
        EXPECT_TRUE(std::filesystem::is_empty(served.temp.path()))
            << "a fetched copy was left behind";
    }
    // The environment outlives this test, and a leftover job would change what later lookups in
    // the process read.
    unsetenv("PRINTER");
    unsetenv("PPD");
}

}  // namespace
