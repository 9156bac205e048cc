// The calibration XML text: exact bytes at its ends, the 36 items read back with libxml2 and
// their Base64 values decoded by a decoder written here from the alphabet, and xmllint's verdict.
#include "pkmodule/calib_xml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "tests/pkmodule/test_support.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Decodes padded Base64; false for any character outside the alphabet or a bad length.
bool DecodeBase64(const std::string &text, Bytes *out) {
    // A character's position in this string is its 6-bit value, so find() does the decoding.
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    out->clear();
    if (text.size() % 4 != 0) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); i += 4) {
        uint32_t group = 0;
        int pad = 0;
        for (int j = 0; j < 4; ++j) {
            const char c = text[i + j];
            if (c == '=') {
                ++pad;
                // Padding still shifts the group, so that four characters fill 24 bits and the
                // byte positions below stay fixed. "Zg==" gives 25 and 32, then two empty places:
                // 0x660000, whose top byte is "f".
                group <<= 6;
                continue;
            }
            const std::size_t at = alphabet.find(c);
            // Once a "=" has been seen, another alphabet character in the same group is an error.
            if (at == std::string::npos || pad > 0) {
                return false;
            }
            group = group << 6 | static_cast<uint32_t>(at);
        }
        out->push_back(static_cast<unsigned char>(group >> 16));
        // One "=" means the group carries two bytes and two mean it carries one, so the low bytes
        // that padding filled are left out.
        if (pad < 2) out->push_back(static_cast<unsigned char>(group >> 8));
        if (pad < 1) out->push_back(static_cast<unsigned char>(group));
    }
    return true;
}

// One item of the file as libxml2 reads it.
struct Item {
    std::string name;
    std::string kind;  // the value element's name
    std::string text;  // its text
    bool empty_tag;    // the value element has no child at all
};

// Parses the text with libxml2 and lists the root's children.
std::vector<Item> ReadItems(const std::string &xml, std::string *root_name) {
    std::vector<Item> items;
    xmlDocPtr doc = xmlReadMemory(xml.data(), static_cast<int>(xml.size()), "calib.xml", nullptr,
                                  XML_PARSE_NONET);
    if (doc == nullptr) {
        return items;
    }
    xmlNodePtr root = xmlDocGetRootElement(doc);
    *root_name = reinterpret_cast<const char *>(root->name);
    for (xmlNodePtr node = root->children; node != nullptr; node = node->next) {
        // Text nodes between elements are also children in libxml2 and would shift the positions
        // that the tests rely on.
        if (node->type != XML_ELEMENT_NODE) continue;
        Item item{reinterpret_cast<const char *>(node->name), "", "", true};
        xmlNodePtr value = node->children;
        if (value != nullptr && value->type == XML_ELEMENT_NODE) {
            item.kind = reinterpret_cast<const char *>(value->name);
            item.empty_tag = value->children == nullptr;
            // xmlNodeGetContent returns a newly allocated string, which has to be copied into the
            // item before xmlFree releases it.
            xmlChar *content = xmlNodeGetContent(value);
            item.text = reinterpret_cast<const char *>(content);
            xmlFree(content);
        }
        items.push_back(item);
    }
    // The items hold their own copies of names and text, so they stay valid after the document and
    // its nodes are gone.
    xmlFreeDoc(doc);
    return items;
}

// The order matters, because the tests address items by position: 0 to 13 are the plain tables, 14
// to 17 the coverages, 18 to 21 the F values, 22 and 23 the depths. From 24 on come three groups
// of four, so group n has its three numbers at 24 + 4n to 26 + 4n and its table at 27 + 4n.
const std::array<const char *, 36> kNames{"cyan_dhalf",
                                          "magenta_dhalf",
                                          "yellow_dhalf",
                                          "black_dhalf",
                                          "cyan_dhalf_lite",
                                          "magenta_dhalf_lite",
                                          "yellow_dhalf_lite",
                                          "black_dhalf_lite",
                                          "cyan_dhalf_soft",
                                          "magenta_dhalf_soft",
                                          "yellow_dhalf_soft",
                                          "black_dhalf_soft",
                                          "data1",
                                          "data2",
                                          "cyan_coverage",
                                          "magenta_coverage",
                                          "yellow_coverage",
                                          "black_coverage",
                                          "cyan_fvalue",
                                          "magenta_fvalue",
                                          "yellow_fvalue",
                                          "black_fvalue",
                                          "input_data_depth",
                                          "output_data_depth",
                                          "density_characteristic",
                                          "handle",
                                          "target_medium_type",
                                          "table",
                                          "density_characteristic1",
                                          "handle1",
                                          "target_medium_type1",
                                          "table1",
                                          "density_characteristic2",
                                          "handle2",
                                          "target_medium_type2",
                                          "table2"};

// A record with three depth-8 tables, coverages, F values and two of the fourteen tables.
struct Record {
    // The members below point into each other: entries to these bytes, info to entries, and calib
    // to info and dhalf. A copy of a Record would still point into the one it was copied from, so
    // the tests build each Record in place.
    std::array<Bytes, 3> tables;
    std::array<USERCALIBTBL, 3> entries{};
    USERCALIBINFO info{};
    ZRCalib4 calib{};
    unsigned char dhalf = 0;

    explicit Record(uint32_t count = 3, uint32_t depth = 8) {
        for (uint32_t n = 0; n < 3; ++n) {
            // A table holds 8 << depth bytes, 2048 at depth 8. Depths above 16 get 8 bytes, so a
            // test can pass a huge depth without a huge allocation.
            tables[n].resize(std::size_t{8} << (depth > 16 ? 0 : depth));
            for (std::size_t i = 0; i < tables[n].size(); ++i)
                tables[n][i] = static_cast<unsigned char>(i * 3 + n);
            entries[n] = {n + 1, 100 + n, 7 + n, tables[n].data()};
        }
        // The count is passed through unchecked while there are exactly three entries, which lets
        // a test declare fewer or more tables than the array holds.
        info = {count, depth, 10, entries.data()};
        // One byte is enough to stand for a present table, because these tables have no known
        // length and just the pointer being set or null decides what is written.
        calib.pDhalf_C_Current = &dhalf;
        calib.pCalibTable_SoftCalib_1 = &dhalf;
        calib.dwCoverage_C = 250;
        calib.dwCoverage_M = 0xFFFFFFFFul;
        calib.dwCoverage_Y = 0x100000005ul;  // only the low 32 bits are written
        calib.dwCoverage_K = 0;
        // 0xF6 is 246, which as a signed byte is 246 - 256 = -10, the text expected in the file.
        calib.chFvalue_C = static_cast<signed char>(0xF6);
        calib.chFvalue_K = 127;
        calib.pUserCalibInfo = &info;
    }
};

TEST(CalibXml, TheFileIsOneLineWithTheFixedHeaderAndTrailer) {
    Record record;
    const auto xml = calib_xml_text(record.calib);
    ASSERT_TRUE(xml);
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ZVXML>";
    // The declaration takes 38 characters and the root's opening tag 7, so the first item starts
    // at offset 45.
    EXPECT_EQ(header.size(), 45u);
    EXPECT_EQ(xml->substr(0, 45), header);
    EXPECT_EQ(xml->substr(xml->size() - 8), "</ZVXML>");
    EXPECT_EQ(xml->find('\n'), std::string::npos);
    // Present tables of unknown length are written as empty values, missing ones as empty tags.
    const std::string first_item = "<cyan_dhalf><binary></binary></cyan_dhalf>";
    EXPECT_EQ(xml->substr(45, first_item.size()), first_item);
    EXPECT_NE(xml->find("<magenta_dhalf><binary/></magenta_dhalf>"), std::string::npos);
    EXPECT_NE(xml->find("<cyan_fvalue><byte>-10</byte></cyan_fvalue>"), std::string::npos);
    EXPECT_NE(xml->find("<magenta_coverage><integer>-1</integer></magenta_coverage>"),
              std::string::npos);
}

TEST(CalibXml, LibxmlReadsBackEveryItemInOrder) {
    Record record;
    const auto xml = calib_xml_text(record.calib);
    ASSERT_TRUE(xml);
    std::string root;
    const auto items = ReadItems(*xml, &root);
    EXPECT_EQ(root, "ZVXML");
    ASSERT_EQ(items.size(), kNames.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i].name, kNames[i]) << i;
    }
    // Positions 27, 31 and 35 are missing here because they hold tables, which are checked
    // separately below. Item 16 reads 5 because the upper half of 0x100000005 is dropped, and
    // items 19 and 20 are the F values that Record leaves at zero.
    const std::vector<std::pair<std::size_t, std::string>> numbers{
        {14, "250"}, {15, "-1"}, {16, "5"},  {17, "0"},   {18, "-10"}, {19, "0"}, {20, "0"},
        {21, "127"}, {22, "8"},  {23, "10"}, {24, "1"},   {25, "100"}, {26, "7"}, {28, "2"},
        {29, "101"}, {30, "8"},  {32, "3"},  {33, "102"}, {34, "9"}};
    for (const auto &[index, text] : numbers) {
        EXPECT_EQ(items[index].kind, index >= 18 && index <= 21 ? "byte" : "integer")
            << kNames[index];
        EXPECT_EQ(items[index].text, text) << kNames[index];
    }
    for (std::size_t n = 0; n < 3; ++n) {
        const Item &table = items[27 + 4 * n];
        EXPECT_EQ(table.kind, "binary");
        // 2048 bytes are 2732 characters, padded with one "=".
        EXPECT_EQ(table.text.size(), 2732u);
        EXPECT_EQ(table.text.back(), '=');
        Bytes decoded;
        ASSERT_TRUE(DecodeBase64(table.text, &decoded));
        // Decoding with the test's own decoder, not with the code under test, keeps an encoding
        // mistake from cancelling itself out.
        EXPECT_EQ(decoded, record.tables[n]) << n;
    }
}

TEST(CalibXml, MissingTablesAndCountsOtherThanThreeGiveEmptyItems) {
    struct Case {
        uint32_t count;
        bool null_tables;
        int empty_binaries;  // "<binary/>" items
        int described;       // tables 0..2 whose numbers are written
        int present_tables;  // tables 0..2 written with data
    };
    // Two of the fourteen plain tables are set, which leaves 12 empty tags, and each absent user
    // table adds one. Count 1 gives 12 + 2 = 14, and with every pointer null it is 14 + 3 = 17.
    const std::vector<Case> cases{
        {3, true, 17, 3, 0},  // every pointer null
        {1, false, 12 + 2, 1, 1},
        {0, false, 12 + 3, 0, 0},
        {5, false, 12, 3, 3},  // only three tables have items
    };
    for (const Case &c : cases) {
        Record record(c.count);
        if (c.null_tables) {
            record.calib.pDhalf_C_Current = nullptr;
            record.calib.pCalibTable_SoftCalib_1 = nullptr;
            // Just the data pointers are cleared. The entries still count as described, so their
            // numbers must be written although their tables are empty.
            for (auto &entry : record.entries) entry.lpCalibrationTable = nullptr;
        }
        const auto xml = calib_xml_text(record.calib);
        ASSERT_TRUE(xml) << c.count;
        int empty = 0;
        // The search matches the self-closing form alone, so the two present tables, written as an
        // opening and a closing tag, are not counted.
        for (std::size_t at = xml->find("<binary/>"); at != std::string::npos;
             at = xml->find("<binary/>", at + 1)) {
            ++empty;
        }
        EXPECT_EQ(empty, c.empty_binaries) << c.count;
        std::string root;
        const auto items = ReadItems(*xml, &root);
        ASSERT_EQ(items.size(), 36u);
        for (std::size_t n = 0; n < 3; ++n) {
            const bool present = static_cast<int>(n) < c.present_tables;
            EXPECT_EQ(items[27 + 4 * n].text.empty(), !present) << c.count << " table " << n;
            const bool described = static_cast<int>(n) < c.described;
            // Record gives entry n the density type n + 1, so a described table shows 1, 2 or 3
            // and an undescribed one shows 0.
            EXPECT_EQ(items[24 + 4 * n].text, described ? std::to_string(n + 1) : "0")
                << c.count << " table " << n;
        }
    }
}

TEST(CalibXml, RecordsThatCannotBeWrittenAreRefused) {
    // One step above the limit is the smallest depth that has to be refused.
    Record deep(3, static_cast<uint32_t>(kMaxCalibrationDepth) + 1);
    EXPECT_FALSE(calib_xml_text(deep.calib));
    Record unaddressed;
    // The count still says three tables, so accepting this record would mean reading entries
    // through a null pointer.
    unaddressed.info.lpUserCalibTable = nullptr;
    EXPECT_FALSE(calib_xml_text(unaddressed.calib));
    Record no_info;
    no_info.calib.pUserCalibInfo = nullptr;
    EXPECT_FALSE(calib_xml_text(no_info.calib));
    // Without tables the depth is never used.
    Record none(0, 200);
    EXPECT_TRUE(calib_xml_text(none.calib));
    EXPECT_EQ(make_xmldata(nullptr, "/nonexistent/x.xml"), -1);
}

TEST(CalibXml, Base64FollowsTheStandardVectors) {
    // The first entries cover the three possible lengths of the last group. The final one has
    // bytes above 0x7F and splits into 63, 63, 59 and 61, which reaches the last character of the
    // alphabet.
    const std::vector<std::pair<std::string, std::string>> vectors{{"", ""},
                                                                   {"f", "Zg=="},
                                                                   {"fo", "Zm8="},
                                                                   {"foo", "Zm9v"},
                                                                   {"foob", "Zm9vYg=="},
                                                                   {"fooba", "Zm9vYmE="},
                                                                   {"foobar", "Zm9vYmFy"},
                                                                   {"\xff\xfe\xfd", "//79"}};
    for (const auto &[plain, encoded] : vectors) {
        EXPECT_EQ(calib_base64(std::span(reinterpret_cast<const unsigned char *>(plain.data()),
                                         plain.size())),
                  encoded);
    }
}

TEST(CalibXml, PathsStayInsideTheQueuesCacheFolder) {
    EXPECT_EQ(calib_xml_path("q", "calib"), "/var/cache/Zorvan/CUPS_QLMR/PrinterInfo/q/calib.xml");
    // Each name is tried both as the file and as the queue, since either one could lead out of the
    // folder.
    for (const char *bad : {"", ".", "..", "a/b", "../x"}) {
        EXPECT_FALSE(calib_xml_path("q", bad)) << bad;
        EXPECT_FALSE(calib_xml_path(bad, "calib")) << bad;
    }
}

TEST(CalibXml, XmllintAcceptsTheFile) {
    Record record;
    const auto xml = calib_xml_text(record.calib);
    ASSERT_TRUE(xml);
    zvtest::TempDir dir;
    dir.Write("calib.xml", *xml);
    const std::string path = (dir.path / "calib.xml").string();
    const pid_t pid = fork();
    // The child does nothing but replace itself with xmllint. If that fails, _exit ends it without
    // running the test program's exit handlers or flushing its copied output buffers, and status
    // 127 makes the check below fail.
    if (pid == 0) {
        const char *argv[] = {"xmllint", "--noout", path.c_str(), nullptr};
        execv("/usr/bin/xmllint", const_cast<char **>(argv));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The exit status has a meaning only after a normal exit, so a death by signal must be ruled
    // out first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
