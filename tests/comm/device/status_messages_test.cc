/*
 * Checks how a numeric printer status code becomes a message, from the key names up to the
 * finished texts. The plain tests cover the steps that need no device: building keys, choosing a
 * locale folder, vetting templates and the contents of the name tables. The StatusMessages fixture
 * makes a device record, builds the test message file with that record's own library handle and
 * attaches a reader for it. Its tests then convert codes through the record and compare texts,
 * names and buffer limits with the shared case table.
 */
#include "comm/device/status_messages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "comm/device/bidi_common.h"
#include "tests/comm/common/temp_driver_folder.h"
#include "tests/comm/device/status_message_file.h"

namespace {

// The base key of a code.
std::string BaseKey(int code) {
    // Four buffers for the main, sub, graphic and icon keys, zeroed so that a failed call leaves
    // empty strings.
    char keys[4][64] = {};
    int row = 0;
    EXPECT_EQ(z_MakeStatusCodeKeyString(code, false, keys[0], keys[1], keys[2], keys[3], &row), 0);
    std::string main = keys[0];
    const std::size_t end = main.find("_MainMsgKey");
    // The expectation does not stop the helper; with npos, substr returns the whole string, so the
    // caller's comparison still runs and fails visibly.
    EXPECT_NE(end, std::string::npos);
    // The icon key must have the same base as the main key, or text and icon would come from
    // different rows of the file.
    EXPECT_EQ(std::string(keys[3]), main.substr(0, end) + "_IconNoKey");
    return main.substr(0, end);
}

// Pins the choice between an exact base and a shared one. 0x01031007 keeps all its digits, while
// its neighbour 0x01031008 gives E01031xxx. The code -1 shows that a negative value is formatted
// as its unsigned 32-bit pattern, EFFFFFFFF.
TEST(StatusMessageKeys, BaseKeysOfCodes) {
    const struct {
        int code;
        const char *base;
    } cases[] = {
        {0x01031007, "E01031007"}, {0x01031008, "E01031xxx"}, {0x01060123, "E01060xyy"},
        {0x04001234, "E0400xxxx"}, {0x0400FFFF, "E0400xxxx"}, {0x01042345, "E01042m45"},
        {0x01042000, "E01042000"}, {0x03050003, "E03050003"}, {0x03050006, "E03050m06"},
        {0x01040123, "E010401xn"}, {0x01040120, "E01040120"}, {0x01040203, "E0104020n"},
        {0x01040412, "E010404mn"}, {0x010405F3, "E010405Fn"}, {0x01040521, "E010405x1"},
        {0x01040522, "E01040522"}, {0x030405F1, "E030405F1"}, {0x01040023, "E01040023"},
        {0x01180208, "E01180x08"}, {0x01180301, "E01180n01"}, {0x01180005, "E01180005"},
        {0x01010FFF, "E01010FFF"}, {0x01012044, "E01012xxx"}, {0x01033007, "E01033m07"},
        {0x01033002, "E01033xxx"}, {0x01033001, "E01033001"}, {0x03021003, "E0302100x"},
        {0x03021000, "E03021000"}, {0x01160005, "E01160x05"}, {0x01090030, "E010900n0"},
        {0x01170212, "E011702n2"}, {0x01170300, "E01170300"}, {0x01045003, "E01045x0n"},
        {0x01045013, "E01045m13"}, {0x01045030, "E01045x30"}, {0x01045061, "E01045m61"},
        {0x03340455, "E033404xx"}, {0x03340403, "E03340403"}, {0x03340E0C, "E03340E0x"},
        {0x03340E0E, "E03340E0E"}, {0x01340000, "E0134090x"}, {0x01999999, "E01999999"},
        {-1, "EFFFFFFFF"},
    };
    for (const auto &c : cases) EXPECT_EQ(BaseKey(c.code), c.base) << std::hex << c.code;

    char keys[4][64] = {};
    // Starts at a value other than -1, so that the check below proves the call wrote it.
    int row = 5;
    // With the flag set, the code no longer matters: even 0x01031008, which has a shared row,
    // gives the keys of the fallback E0XXXXXXX.
    EXPECT_EQ(z_MakeStatusCodeKeyString(0x01031008, true, keys[0], keys[1], keys[2], keys[3], &row),
              0);
    EXPECT_STREQ(keys[0], "E0XXXXXXX_MainMsgKey");
    EXPECT_STREQ(keys[2], "E0XXXXXXX_GraphNoKey");
    EXPECT_EQ(row, -1);
    EXPECT_EQ(zMakeJamStatusCode(0x01010021, nullptr), -1);
}

// A name is accepted as a two- or three-letter lower-case language, optionally with an upper-case
// country and ".UTF-8"; the suffix is added when absent, so "fr" gives "fr.UTF-8". Null, empty,
// path-like and otherwise malformed names give en_US.UTF-8, so no part of them reaches a path.
TEST(StatusMessageKeys, LocaleFoldersAreCheckedBeforeTheyBecomePaths) {
    const struct {
        const char *locale, *folder;
    } cases[] = {
        {"ja_JP", "ja_JP.UTF-8"},    {"ja_JP.UTF-8", "ja_JP.UTF-8"},
        {"fr", "fr.UTF-8"},          {"ast_ES", "ast_ES.UTF-8"},
        {nullptr, "en_US.UTF-8"},    {"../../x", "en_US.UTF-8"},
        {"ja_JP/..", "en_US.UTF-8"}, {"ja_jp", "en_US.UTF-8"},
        {"abcd", "en_US.UTF-8"},     {"de_DE.ISO-8859-1", "en_US.UTF-8"},
        {"", "en_US.UTF-8"},         {".UTF-8", "en_US.UTF-8"},
    };
    // The message swaps a null locale for the word "null", because streaming a null character
    // pointer is undefined.
    for (const auto &c : cases)
        EXPECT_EQ(zv::comm::MessageLocaleFolder(c.locale), c.folder)
            << (c.locale ? c.locale : "null");
}

// kinds has one letter for each argument on offer, s for a string and d for an int. A template may
// use fewer than offered, and %% uses none, but a surplus or mismatched conversion would make
// printf read an argument that was not passed. %n is refused because it writes to memory, %*
// because it takes an extra int, and %ld because it reads a long instead of an int.
TEST(StatusMessageKeys, TemplatesTakeOnlyWhatTheirFillerSupplies) {
    const struct {
        const char *format, *kinds;
        bool ok;
    } cases[] = {
        {"[%s]", "s", true},       {"no conversion", "ss", true},
        {"%s and %s", "ss", true}, {"100%% [%-10.5s]", "s", true},
        {"[%08X]", "d", true},     {"%+5d %o", "dd", true},
        {"%s%s%n", "ss", false},   {"%n", "d", false},
        {"%*d", "d", false},       {"%.*s", "s", false},
        {"%d", "s", false},        {"%s", "d", false},
        {"%s %s", "s", false},     {"%ld", "d", false},
        {"%1$s", "s", false},      {"%f", "d", false},
        {"%p", "d", false},        {"trailing %", "s", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(zv::comm::TemplateTakes(c.format, c.kinds), c.ok) << c.format << " " << c.kinds;
}

// A device record whose status messages are the test file.
class StatusMessages : public ::testing::Test {
protected:
    void SetUp() override {
        // The library has to be in the folder before the record is created from that folder's
        // path.
        folder_.Place(VLPD_UTILR_PATH, "libvlpd_utilr.so");
        record_ = zv::comm::NewBidiCommonRec("u", folder_.Path().c_str(), "none");
        ASSERT_NE(record_, nullptr);
        // Written through the handle of the record, which is why the record must exist first.
        const std::string doc = zv::test::StatusMessageFile(record_->bidi);
        record_->statusMessages =
            Bidi_zvxmlwrapGet_New(record_->bidi, doc.data(), static_cast<int>(doc.size()));
        ASSERT_NE(record_->statusMessages, nullptr);
    }
    void TearDown() override { zv::comm::FreeBidiCommonRec(record_); }

    // Members are destroyed only after TearDown has run, so the folder is still there while the
    // record is freed.
    zv::test::TempDriverFolder folder_;
    BidiCommonRec *record_ = nullptr;
};

TEST_F(StatusMessages, CodesGiveTheirMessagesAndNames) {
    for (const auto &c : zv::test::StatusMessageCases()) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        // Larger than the 2048 bytes of a full message with its terminator, and zeroed, so that a
        // write past the limit shows up and a failing code is seen to leave empty texts.
        std::vector<char> main(2100, 0), sub(2100, 0), graphic(64, 0), icon(64, 0);
        EXPECT_EQ(convertCodeToStatusInfo(record_, c.code, main.data(), sub.data(), graphic.data(),
                                          icon.data()),
                  c.result);
        EXPECT_EQ(std::string(main.data()), c.main);
        EXPECT_EQ(std::string(sub.data()), c.sub);
        EXPECT_EQ(std::string(graphic.data()), c.graphic);
        EXPECT_EQ(std::string(icon.data()), c.icon);
        // Nothing is written past the 2047 bytes a message may take.
        for (std::size_t i = 2047; i < main.size(); ++i) ASSERT_EQ(main[i], 0) << i;
    }
}

// The 200-byte name for value 5 must end up as 127 bytes and a terminator, exactly filling the
// 128-byte buffer.
TEST_F(StatusMessages, SubTextsAreCutToTheirBuffer) {
    char out[128];
    // Filled with a non-zero byte so that the terminator found afterwards can only come from the
    // call.
    std::memset(out, 'Z', sizeof out);
    EXPECT_EQ(GetSubString(record_, JamErrorCode_0X012_Table.rows, 50, "JAM0X012_", 5, out), 0);
    EXPECT_EQ(std::string(out), std::string(127, 'b'));
    // The value is in the table but no key with this prefix is in the file, so the lookup of the
    // text is what fails.
    EXPECT_EQ(GetSubString(record_, PaperSourceTable.rows, 14, "Missing_", 1, out), -1);
    EXPECT_EQ(GetSubString(nullptr, PaperSourceTable.rows, 14, "PaperSource_", 1, out), -1);
    std::string main = "[%s]", sub = "[%s]";
    EXPECT_EQ(zJamStatusProc(record_, 0x01020000, main, sub), -1);  // not a jam group
    // On failure the template is left unchanged.
    EXPECT_EQ(main, "[%s]");
}

TEST(StatusMessageTables, NameTablesHoldTheirRows) {
    const struct {
        // A reference, so the checks run on the real tables and not on copies.
        const NameTable &table;
        std::size_t rows;
        const char *first, *last;
    } cases[] = {
        {PaperSourceTable, 14, "P1", "C8"},
        {PaperSizeTable, 115, "paper00", "F4A"},
        {PaperTypeTable, 64, "paper", "SpecialPaper2"},
        {JamErrorCode_0X010_Table, 48, "000", "EEE"},
        {JamErrorCode_0X012_Table, 50, "m00", "EEE"},
        {JamErrorCode_0X014_Table, 9, "000", "008"},
        {JamErrorCode_0X015_Table, 1, "EEE", "EEE"},
        {CoverErrorCode_0X031_Table, 24, "000", "01C"},
        {CoverErrorCode_0X033_Table, 27, "m00", "m22"},
        {CoverErrorCode_0X035_Table, 3, "000", "002"},
        {CoverErrorCode_0X036_Table, 4, "m00", "m03"},
        {OUTErrorCode_0X040_Table, 4, "000", "003"},
        {OUTErrorCode_0X045_Table, 4, "000", "003"},
        {CartridgeErrorCode_Table, 4, "001", "004"},
    };
    for (const auto &c : cases) {
        // Asserted before indexing, because a shorter table would make the read of its last row
        // run out of bounds.
        ASSERT_EQ(c.table.count, c.rows) << c.table.prefix;
        EXPECT_STREQ(c.table.rows[0].name, c.first) << c.table.prefix;
        EXPECT_STREQ(c.table.rows[c.rows - 1].name, c.last) << c.table.prefix;
    }
    // Both tables end in a row called EEE, but its value is 0xEE in the one and 0xEEE in the
    // other, so the name alone does not give the value.
    EXPECT_EQ(JamErrorCode_0X012_Table.rows[49].value, 0xEE);
    EXPECT_EQ(JamErrorCode_0X010_Table.rows[47].value, 0xEEE);
}

}  // namespace
