// The calibration XML reader: Base64 as Python's base64 writes it, items found by exact name in
// document order, values by kind, and tables padded to the colour engine's fixed reads.
#include "pagedata/calib_xml.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/base64.h"
#include "tests/support/test_util.h"

namespace zv::pagedata {
namespace {

// The buffer is copied only on success but freed either way, which works because the decoder
// leaves a null pointer on failure, as the test below checks.
std::vector<uint8_t> Decoded(const char *text, int &rc) {
    char *data = nullptr;
    int length = -1;
    rc = util_decodeBase64(text, &data, &length);
    std::vector<uint8_t> out;
    if (rc == 0) out.assign(data, data + length);
    std::free(data);
    return out;
}

TEST(CalibBase64, DecodesLikePythonAndIgnoresLineFeeds) {
    struct Case {
        const char *text;
        int rc;
        std::vector<uint8_t> bytes;
    };
    // Texts from Python's base64.b64encode.
    const Case cases[] = {
        {"TQ==", 0, {77}},
        {"TWE=", 0, {77, 97}},
        {"TWFu", 0, {77, 97, 110}},
        {"+vv8/f7/AAECAwQFBgcICQ==",
         0,
         {250, 251, 252, 253, 254, 255, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"TW\nFu\n", 0, {77, 97, 110}},
        {"\nTQ=\n=", 0, {77}},
        {"TWF", 1, {}},
        {"TWFu\nT", 1, {}},
        {"", 0, {}},
    };
    for (const Case &c : cases) {
        int rc = -1;
        EXPECT_EQ(Decoded(c.text, rc), c.bytes) << c.text;
        EXPECT_EQ(rc, c.rc) << c.text;
    }
    // A bogus pointer and length go in to show that a null input resets both outputs and does not
    // leave them as they were.
    char *data = reinterpret_cast<char *>(1);
    int length = 5;
    EXPECT_EQ(util_decodeBase64(nullptr, &data, &length), 1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);
}

// Callers pass temporary strings that are gone when the statement ends, so the reader must have
// taken what it needs by the time it is returned.
XmlReader *Parse(const std::string &text) {
    return zvxmlwrapGet_NewFromMemory(
        {reinterpret_cast<const uint8_t *>(text.data()), text.size()});
}

std::string B64(std::size_t n, uint8_t fill) {
    std::vector<unsigned char> bytes(n, fill);
    return zv::base64::Encode(bytes);
}

TEST(CalibXmlReader, FindsItemsByExactNameInDocumentOrder) {
    // The decoys for "handle" are a longer name that comes first (7), one in other case (9) and a
    // second exact match (4). Only the first exact match gives 3.
    XmlReader *r = Parse(
        "<calib><group><inner><handle1><integer>7</integer></handle1></inner></group>"
        "<Handle><integer>9</integer></Handle><handle><integer>3</integer></handle>"
        "<handle><integer>4</integer></handle>"
        "<cyan_coverage><integer>250</integer></cyan_coverage>"
        "<cyan_fvalue><byte>300</byte></cyan_fvalue>"
        "<table1><binary>TWFu</binary></table1><table><binary></binary></table>"
        "<empty/></calib>");
    ASSERT_NE(r, nullptr);
    int32_t v = -1;
    EXPECT_EQ(zvxmlwrapGet_Integer(r, "handle", &v, 0), 1);
    EXPECT_EQ(v, 3);
    // This item lies two levels down, so the search covers nested elements and not just the root's
    // children.
    EXPECT_EQ(zvxmlwrapGet_Integer(r, "handle1", &v, 0), 1);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(zvxmlwrapGet_Integer(r, "cyan_coverage", &v, 0), 1);
    EXPECT_EQ(v, 250);
    // A missing item returns 0 and an item without a value, as "empty" below, returns 1; both
    // store the default passed last.
    EXPECT_EQ(zvxmlwrapGet_Integer(r, "missing", &v, 0), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(zvxmlwrapGet_Integer(r, "empty", &v, 0), 1);
    EXPECT_EQ(v, 0);
    uint8_t b = 0;
    EXPECT_EQ(zvxmlwrapGet_Byte(r, "cyan_fvalue", &b, 0), 1);
    // 300 does not fit a byte and keeps its low eight bits: 300 - 256 = 44.
    EXPECT_EQ(b, 44);
    void *data = nullptr;
    std::size_t length = 9;
    // An empty binary counts as found but yields a null pointer and length 0, so callers cannot
    // take the return value alone as proof of data.
    EXPECT_EQ(zvxmlwrapGet_Binary(r, "table", &data, &length), 1);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(zvxmlwrapGet_Binary(r, "table1", &data, &length), 1);
    ASSERT_EQ(length, 3u);
    EXPECT_EQ(std::memcmp(data, "Man", 3), 0);
    std::free(data);
    EXPECT_EQ(zvxmlwrapGet_Destroy(r), 0);
    EXPECT_EQ(zvxmlwrapGet_Destroy(nullptr), 1);
    EXPECT_EQ(Parse("<unclosed>"), nullptr);
}

TEST(CalibXmlReader, TablesArePaddedToTheEngineReadsAndOddSoftTablesCountAsMissing) {
    XmlReader *r = Parse("<c><cyan_dhalf><binary>" + B64(4, 9) + "</binary></cyan_dhalf>" +
                         "<data1><binary>" + B64(8192, 5) + "</binary></data1>" +
                         "<data2><binary>" + B64(100, 5) + "</binary></data2></c>");
    ASSERT_NE(r, nullptr);
    ZRCalib3 calib{};
    // Because this call closes the reader, a Destroy afterwards would free it twice.
    zGetCalibrationData(r, &calib);  // closes the reader
    ASSERT_NE(calib.pDhalf_C_Current, nullptr);
    const auto *curve = static_cast<const uint8_t *>(calib.pDhalf_C_Current);
    EXPECT_EQ(curve[3], 9);
    // The file gave four bytes, and the rest up to the engine's fixed read length must be zero and
    // not leftover heap content.
    for (std::size_t i = 4; i < kCurveBytes; ++i) EXPECT_EQ(curve[i], 0) << i;
    ASSERT_NE(calib.pCalibTable_SoftCalib_0, nullptr);
    const auto *soft = static_cast<const uint8_t *>(calib.pCalibTable_SoftCalib_0);
    EXPECT_EQ(soft[8191], 5);
    // data1 carried 8192 bytes, so its last real byte is at 8191 and the end of the larger buffer
    // is padding.
    EXPECT_EQ(soft[kSoftTableBytes - 1], 0);
    // 100 bytes is not an accepted soft table length, so the item is dropped and not padded as the
    // short curve was.
    EXPECT_EQ(calib.pCalibTable_SoftCalib_1, nullptr);
    EXPECT_EQ(calib.pDhalf_Y_Current, nullptr);
    // The tables are separate heap blocks owned by whoever holds the record.
    std::free(calib.pDhalf_C_Current);
    std::free(calib.pCalibTable_SoftCalib_0);
}

// Curves, coverages, F values and both soft tables are all there, but no user tables; the flag
// leaves out just the cyan F value.
std::string MirvaFile(bool withCyanFvalue) {
    std::string s = "<calib>";
    for (const char *colour : {"cyan", "magenta", "yellow", "black"}) {
        for (const char *suffix : {"_dhalf", "_dhalf_lite", "_dhalf_soft"})
            s += "<" + std::string(colour) + suffix + "><binary>" + B64(20, 1) + "</binary></" +
                 colour + suffix + ">";
        s +=
            "<" + std::string(colour) + "_coverage><integer>80</integer></" + colour + "_coverage>";
        if (withCyanFvalue || std::string(colour) != "cyan")
            s += "<" + std::string(colour) + "_fvalue><byte>-3</byte></" + colour + "_fvalue>";
    }
    s += "<data1><binary>" + B64(8192, 2) + "</binary></data1>";
    s += "<data2><binary>" + B64(32648, 3) + "</binary></data2></calib>";
    return s;
}

TEST(CalibXmlReader, MirvaItemsFillTheRecordAndAMissingItemIsReported) {
    for (bool complete : {true, false}) {
        XmlReader *r = Parse(MirvaFile(complete));
        ASSERT_NE(r, nullptr);
        ZRCalib4 calib{};
        // The result is 1 only for the complete file; a single missing item turns it into 0.
        EXPECT_EQ(zGetCalibrationData_Mirva(r, &calib), complete ? 1 : 0);
        if (complete) {
            EXPECT_EQ(calib.dwCoverage_K, 80u);
            EXPECT_EQ(calib.chFvalue_C, -3);
            EXPECT_NE(calib.pCalibTable_SoftCalib_1, nullptr);
        }
        // Unlike zGetCalibrationData, this call leaves the reader open, so the test closes it.
        zvxmlwrapGet_Destroy(r);
        // An incomplete file may still have filled some tables before the gap was found, so all
        // fourteen pointers are freed for both results; free ignores the null ones.
        for (void *p :
             {calib.pDhalf_Y_Current, calib.pDhalf_M_Current, calib.pDhalf_C_Current,
              calib.pDhalf_K_Current, calib.pVELTRAlite_Y, calib.pVELTRAlite_M, calib.pVELTRAlite_C,
              calib.pVELTRAlite_K, calib.pDhalf_Y_SoftCalib, calib.pDhalf_M_SoftCalib,
              calib.pDhalf_C_SoftCalib, calib.pDhalf_K_SoftCalib, calib.pCalibTable_SoftCalib_0,
              calib.pCalibTable_SoftCalib_1})
            std::free(p);
    }
}

TEST(CalibXmlReader, UserTablesShorterThanTheirDepthCountAsMissing) {
    // At input depth 4 a table needs 16 times 8, or 128 bytes. The first has exactly that and the
    // second 127, one too few.
    const std::string file =
        "<c><input_data_depth><integer>4</integer></input_data_depth>"
        "<output_data_depth><integer>8</integer></output_data_depth>"
        "<density_characteristic><integer>2</integer></density_characteristic>"
        "<handle><integer>0</integer></handle>"
        "<target_medium_type><integer>1</integer></target_medium_type>"
        "<table><binary>" +
        B64(128, 6) + "</binary></table>" +
        "<density_characteristic1><integer>2</integer></density_characteristic1>"
        "<handle1><integer>1</integer></handle1>"
        "<target_medium_type1><integer>1</integer></target_medium_type1>"
        "<table1><binary>" +
        B64(127, 6) + "</binary></table1></c>";
    USERCALIBTBL rows[2] = {};
    // The depths start at 12 and 8, so the 4 read below must have come from the file.
    USERCALIBINFO info{2, 12, 8, rows};
    ZRCalib4 calib{};
    calib.pUserCalibInfo = &info;
    EXPECT_EQ(zGetCalibrationData_Calib4(Parse(file), &calib), 0);
    EXPECT_EQ(info.dwInputCalibrationDepth, 4u);
    EXPECT_EQ(rows[0].dwTargetDensityType, 2u);
    EXPECT_NE(rows[0].lpCalibrationTable, nullptr);
    EXPECT_EQ(rows[1].lpCalibrationTable, nullptr);
    // Only the short table is dropped; the other values of its row are still taken.
    EXPECT_EQ(rows[1].dwObjectID, 1u);
    std::free(rows[0].lpCalibrationTable);
}

TEST(CalibXmlReader, FilesAreReadWithoutFollowingLinks) {
    zv::test::TempDir dir("zvcalibxml");
    const std::string real = dir.file("real.xml");
    zv::test::writeFile(real, "<c><handle><integer>1</integer></handle></c>");
    const std::string link = dir.file("link.xml");
    ASSERT_EQ(symlink(real.c_str(), link.c_str()), 0);
    // Opening the real file first proves that it is readable, so the null for the link can only
    // come from the link. A folder is refused as well.
    XmlReader *r = zvxmlwrapGet_New(real.c_str());
    ASSERT_NE(r, nullptr);
    zvxmlwrapGet_Destroy(r);
    EXPECT_EQ(zvxmlwrapGet_New(link.c_str()), nullptr);
    EXPECT_EQ(zvxmlwrapGet_New(dir.path().c_str()), nullptr);
}

}  // namespace
}  // namespace zv::pagedata
