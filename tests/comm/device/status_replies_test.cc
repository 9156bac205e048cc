/*
 * Checks the XML replies for printer status, consumables and job lists that are built from raw
 * result words. Most tests feed hand-made words to the reply writers through the real wrapper
 * library, then parse the document with a separate XML reader and compare one line per element.
 * That way the expected text depends on content and order, not on formatting. Others cover missing
 * arguments and the release of job entries, and the last one takes its record from a simulated
 * printer session instead of from constants.
 */
#include "comm/device/status_replies.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "comm/device/bidi_common.h"
#include "comm/linker/comm_api.h"
#include "tests/comm/common/temp_driver_folder.h"
#include "tests/comm/device/sim_session.h"
#include "tests/comm/device/xml_readback.h"
#include "tests/support/test_util.h"

namespace {

// A device record on the real wrapper library; replies are read back by xml.etree.
class StatusReplies : public ::testing::Test {
protected:
    void SetUp() override {
        folder_.Place(VLPD_UTILR_PATH, "libvlpd_utilr.so");
        record_ = zv::comm::NewBidiCommonRec("u", folder_.Path().c_str(), "none");
        ASSERT_NE(record_, nullptr);
    }
    void TearDown() override { zv::comm::FreeBidiCommonRec(record_); }

    // The etree lines of the document that write makes.
    std::string Lines(const std::function<int(char **, int *)> &write) {
        // Stays null if the writer fails, which gives "(no document)" instead of a read through a
        // null pointer.
        char *text = nullptr;
        int length = 0;
        EXPECT_EQ(write(&text, &length), 0);
        if (text == nullptr) return "(no document)";
        const std::string doc(text, std::size_t(length));
        // The document belongs to the caller; it is already copied, so it can be released before
        // the parse.
        std::free(text);
        return zv::test::EtreeLines(doc);
    }

    zv::test::TempDriverFolder folder_;
    BidiCommonRec *record_ = nullptr;
};

// The length is held in one byte, so a text of more than 255 bytes would wrap. An empty text
// becomes a null pointer with length 0. The cast only fits the field's type: the bytes are still
// the caller's constants, so nothing may write to or free them.
ordoExString Text(const char *text) {
    return {106, uint8_t(std::strlen(text)),
            std::strlen(text) != 0 ? const_cast<char *>(text) : nullptr};
}

TEST_F(StatusReplies, StatusRepliesFromResultRecords) {
    uint32_t words[22] = {};
    // Bits 0, 7 and 10 are set, which give the three Operation entries of the first case.
    words[3] = 0x481;
    uint32_t waitWords[22] = {};
    // Word 0 selects the StatusGroup text and word 1 the Status text; 12 gives "Printing" and 802
    // gives "PRINTING".
    waitWords[0] = 12;
    waitWords[1] = 802;
    // Bits 4, 5 and 7, for three waits whose expected order follows the name table and not the bit
    // positions.
    waitWords[12] = 0xB0;
    // The only word set here that is zero in the other arrays' place, and the only case that
    // expects a ModelCode line.
    waitWords[18] = 0x00010002;
    uint32_t fullWords[22] = {};
    fullWords[0] = 9;        // no group of that number
    fullWords[2] = 0x10005;  // MPTray, CS1, Duplex
    fullWords[5] = 0x8009;   // Toner_Black, Toner_Yellow, OPC
    fullWords[10] = 0x2100;  // order of the table: JM_RearCover before JM_FrontCover
    // Bits 0, 2 and 5, for the three cover positions.
    fullWords[11] = 0x25;
    // Bits 6, 7 and 8, for the three OtherWar names.
    fullWords[13] = 0x1C0;
    // A single bit, 11, which must give an array with the one entry "Drum_Yellow".
    fullWords[17] = 0x800;
    // Two papers of seven words each, starting with source, size, type and orientation. The first,
    // 101, 2, 11, 1, has a name for each of them. The second has size 999 and orientation 3, which
    // have no name, so those two lines are left out, while its type 0 gives "Type_Unknown".
    const uint32_t papers[14] = {101, 2, 11, 1, 0, 0, 0, 7, 999, 0, 3, 0, 0, 0};
    // Each code is written as two groups of four hex digits, so 0x00050012 becomes "0005 0012".
    const uint32_t codes[2] = {0x00050012, 0xABCD0001};
    // The first four words are the job's id, status, total pages and printed pages; status 7 gives
    // "Executing".
    uint32_t jobWords[8] = {77, 7, 10, 4, 0, 0, 0, 0};
    // The size 32 matches eight 4-byte words. The empty document name comes out as a single space.
    ordoExJobDetail job{32, jobWords, Text(""), Text("alice")};
    ordoExJobEntry current{60, &job};
    // The result word holds a command kind in its low byte, an error in the next byte and a count
    // in the upper half. Kind 1 is reported as Command 0, kind 2 as 1 and kind 9 as 7.
    const uint32_t command0 = 1, count1 = 1u << 16;

    const struct {
        const char *name;
        std::function<int(char **, int *)> write;
        std::string lines;
    } cases[] = {
        {"operation word in table order",
         [&](char **t, int *l) {
             // Word 0 is zero and still yields the group "Idle", so zero is a real group number
             // and not a missing value.
             return bidi_mirva_makexmldata_for_GetStatus(record_, command0 | count1, words, 0,
                                                         nullptr, 0, nullptr, 0, nullptr, nullptr,
                                                         t, l, nullptr);
         },
         "/Command long 0\n/StatusGroup string \"Idle\"\n/Operation array\n"
         "/Operation[0] string \"ErrorSkip\"\n/Operation[1] string \"Consumable\"\n"
         "/Operation[2] string \"NeedSetTime\"\n"},
        {"waits in table order, not bit order; texts of group, detail and model",
         [&](char **t, int *l) {
             return bidi_mirva_makexmldata_for_GetStatus(record_, 9 | count1, waitWords, 0, nullptr,
                                                         0, nullptr, 0, nullptr, nullptr, t, l,
                                                         "Europe");
         },
         "/Command long 7\n/StatusGroup string \"Printing\"\n/Status string \"PRINTING\"\n"
         "/WaitDetail array\n/WaitDetail[0] string \"WT_Regi\"\n"
         "/WaitDetail[1] string \"WT_EjectPaper\"\n/WaitDetail[2] string \"WT_LiftUp\"\n"
         "/ModelCode string \"ZV-L1200\"\n/AreaInfo string \"Europe\"\n"},
        {"every bit table, error paper, service errors and the current job",
         [&](char **t, int *l) {
             // One error paper is passed and the count of listed papers is 0, so only the first of
             // the two papers appears, under ErrorPaperStatus. No StatusGroup line is expected,
             // since group 9 is unknown.
             return bidi_mirva_makexmldata_for_GetStatus(record_, 2 | count1, fullWords, 1, papers,
                                                         0, nullptr, 2, codes, &current, t, l,
                                                         nullptr);
         },
         "/Command long 1\n/Equipment array\n/Equipment[0] string \"MPTray\"\n"
         "/Equipment[1] string \"CS1\"\n/Equipment[2] string \"Duplex\"\n"
         "/TonerLifenoticeWarning array\n/TonerLifenoticeWarning[0] string \"Toner_Black\"\n"
         "/TonerLifenoticeWarning[1] string \"Toner_Yellow\"\n"
         "/TonerLifenoticeWarning[2] string \"OPC\"\n"
         "/JamAccess array\n/JamAccess[0] string \"JM_RearCover\"\n"
         "/JamAccess[1] string \"JM_FrontCover\"\n"
         "/CoverPos array\n/CoverPos[0] string \"CV_Front\"\n/CoverPos[1] string \"CV_Upper\"\n"
         "/CoverPos[2] string \"CV_Rear\"\n"
         "/OtherWar array\n/OtherWar[0] string \"OW_CRG_Access\"\n"
         "/OtherWar[1] string \"OW_CISSensorNG\"\n/OtherWar[2] string \"OW_FUserLifeWarn\"\n"
         "/TonerAccess array\n/TonerAccess[0] string \"Drum_Yellow\"\n"
         "/ErrorPaperStatus#0 dict index=0\n/ErrorPaperStatus#0/PaperSource string \"CS1\"\n"
         "/ErrorPaperStatus#0/PaperSize string \"Size_A4\"\n"
         "/ErrorPaperStatus#0/PaperType string \"Type_Recycled\"\n"
         "/ErrorPaperStatus#0/Orientation string \"Orientation_Short_Edge\"\n"
         "/ServiceErrorCode#0 dict index=0\n/ServiceErrorCode#0/Code string \"0005 0012\"\n"
         "/ServiceErrorCode#1 dict index=1\n/ServiceErrorCode#1/Code string \"ABCD 0001\"\n"
         "/Document string \" \"\n/User string \"alice\"\n/JobID long 77\n"
         "/JobStatus string \"Executing\"\n/TotalPage long 10\n/PrintedPage long 4\n"},
        {"an error byte writes only the command and the error",
         [&](char **t, int *l) {
             // Error byte 2 is reported as Error 4. Papers, codes, job and area are all supplied,
             // to prove that an error suppresses them.
             return bidi_mirva_makexmldata_for_GetStatus(record_, 1 | 2 << 8 | count1, words, 1,
                                                         papers, 2, papers, 2, codes, &current, t,
                                                         l, "Asia");
         },
         "/Command long 0\n/Error long 4\n"},
        {"no status words but two papers",
         [&](char **t, int *l) {
             // The upper half is zero, so the status words are skipped although word 3 has bits
             // set; the paper list does not depend on that count.
             return bidi_mirva_makexmldata_for_GetStatus(record_, command0, words, 0, nullptr, 2,
                                                         papers, 0, nullptr, nullptr, t, l,
                                                         nullptr);
         },
         "/Command long 0\n/PaperList#0 dict index=0\n/PaperList#0/PaperSource string \"CS1\"\n"
         "/PaperList#0/PaperSize string \"Size_A4\"\n"
         "/PaperList#0/PaperType string \"Type_Recycled\"\n"
         "/PaperList#0/Orientation string \"Orientation_Short_Edge\"\n"
         "/PaperList#1 dict index=1\n/PaperList#1/PaperSource string \"MPTray\"\n"
         "/PaperList#1/PaperType string \"Type_Unknown\"\n"},
    };
    // The case name identifies the failing row, since the comparison itself shows only the two
    // texts.
    for (const auto &c : cases) EXPECT_EQ(Lines(c.write), c.lines) << c.name;
}

TEST_F(StatusReplies, ConsumableReplies) {
    // Words 0, 2, 4 and 9 are bit sets, and those left at zero give no array. The last two pack
    // four percentages or levels, one per byte, with yellow in the lowest: 0x11223344 gives Y 0x44
    // = 68, M 51, C 34 and K 17. The top byte 0xFF must come out as 255, not as a negative number.
    uint32_t values[12] = {0x1, 0, 0x8000, 0, 0x0F, 0, 0, 0, 0, 0x100, 0x11223344, 0xFF000102};
    EXPECT_EQ(Lines([&](char **t, int *l) {
                  return bidi_mirva_makexmldata_for_GetConsumableStatus(record_, 2 | 1u << 16,
                                                                        values, t, l);
              }),
              "/Command long 1\n/Warning1 array\n/Warning1[0] string \"Toner_Black\"\n"
              "/Warning3 array\n/Warning3[0] string \"OPC\"\n"
              "/Absent array\n/Absent[0] string \"Toner_Black\"\n/Absent[1] string \"Toner_Cyan\"\n"
              "/Absent[2] string \"Toner_Magenta\"\n/Absent[3] string \"Toner_Yellow\"\n"
              "/Warning5 array\n/Warning5[0] string \"Drum_Black\"\n"
              "/Remain_Y long 68\n/Remain_M long 51\n/Remain_C long 34\n/Remain_K long 17\n"
              "/DrumRemain_Y long 2\n/DrumRemain_M long 1\n/DrumRemain_C long 0\n"
              "/DrumRemain_K long 255\n");
    // Error byte 255 is reported as Error 2, and the same filled values are left out.
    EXPECT_EQ(Lines([&](char **t, int *l) {
                  return bidi_mirva_makexmldata_for_GetConsumableStatus(record_, 2 | 255 << 8,
                                                                        values, t, l);
              }),
              "/Command long 1\n/Error long 2\n");
}

TEST_F(StatusReplies, JobEntriesWithOddPrinterTextsStillGiveAValidDocument) {
    // Status 99 has no name, so the reply has no JobStatus line. The user text below is split
    // after \x01 because a following d would be read as another hex digit of the escape.
    uint32_t jobWords[8] = {5, 99, 1, 0, 0, 0, 0, 0};
    // "<", "&", a control byte and a byte sequence that is not UTF-8.
    const char user[] =
        "a<b&c\x01"
        "d\xC3(e\xFF";
    // The control byte, the stray \xC3 and the \xFF each become "?", while the "(" after \xC3 is
    // kept. The < and & survive the round trip, so they must have been escaped in the document.
    ordoExJobDetail odd{32, jobWords, Text("report.pdf"), Text(user)};
    // Without words there are no id or page lines, but the texts are still written, with a space
    // for the empty user.
    ordoExJobDetail bare{0, nullptr, Text("x"), Text("")};
    // The entry without a detail still takes its place as an empty dict, so the index of the third
    // one stays 2.
    ordoExJobEntry entries[3] = {{50, &odd}, {0, nullptr}, {12, &bare}};
    EXPECT_EQ(Lines([&](char **t, int *l) {
                  // The result word has kind 0 here, so the Command 10 in the reply comes from the
                  // last argument.
                  return bidi_mirva_makexmldata_for_GetJobInfo(record_, 3u << 16, entries, t, l,
                                                               10);
              }),
              "/Command long 10\n/JobList#0 dict index=0\n"
              "/JobList#0/Document string \"report.pdf\"\n"
              "/JobList#0/User string \"a<b&c?d?(e?\"\n/JobList#0/JobID long 5\n"
              "/JobList#0/TotalPage long 1\n/JobList#0/PrintedPage long 0\n"
              "/JobList#1 dict index=1\n/JobList#2 dict index=2\n"
              "/JobList#2/Document string \"x\"\n/JobList#2/User string \" \"\n");
    EXPECT_EQ(Lines([&](char **t, int *l) {
                  // Error byte 5 is reported as Error 7, and none of the three entries is written.
                  return bidi_mirva_makexmldata_for_GetJobInfo(record_, 3 | 5 << 8 | 3u << 16,
                                                               entries, t, l, 3);
              }),
              "/Command long 3\n/Error long 7\n");
}

TEST_F(StatusReplies, MissingArgumentsFailAndJobEntriesAreFreed) {
    char *text = nullptr;
    int length = 0;
    uint32_t words[22] = {};
    // These calls each leave out a different pointer: the record here, then the text output, then
    // the entries and the length output.
    EXPECT_EQ(bidi_mirva_makexmldata_for_GetStatus(nullptr, 0, words, 0, nullptr, 0, nullptr, 0,
                                                   nullptr, nullptr, &text, &length, nullptr),
              -1);
    EXPECT_EQ(bidi_mirva_makexmldata_for_GetConsumableStatus(record_, 0, words, nullptr, &length),
              -1);
    EXPECT_EQ(bidi_mirva_makexmldata_for_GetJobInfo(record_, 0, nullptr, &text, nullptr, 3), -1);
    // The helpers that add to a reply must report a missing writer too, not only the functions
    // that make whole documents.
    EXPECT_EQ(setPaperStatusInfo(record_, nullptr, "k", 0, nullptr), -1);
    EXPECT_EQ(setOtherWarning(record_, nullptr, "k", 1), -1);
    EXPECT_EQ(setJobInfo(nullptr, nullptr, 1, nullptr), -1);

    // Entries as the extended query makes them; the leak checker sees them all released.
    auto *entries = static_cast<ordoExJobEntry *>(std::calloc(2, sizeof(ordoExJobEntry)));
    auto *detail = static_cast<ordoExJobDetail *>(std::calloc(1, sizeof(ordoExJobDetail)));
    detail->words = static_cast<uint32_t *>(std::calloc(8, sizeof(uint32_t)));
    // Must be heap memory, because z_FreeJobInfo releases the text; a literal or the result of
    // Text would not do.
    detail->text1 = {106, 3, strdup("doc")};
    entries[0] = {40, detail};
    z_FreeJobInfo(entries, 2);
    // A null array must be accepted even with a count of 3, without stepping through entries.
    z_FreeJobInfo(nullptr, 3);
}

// One status row as the simulated printer answers it through the sim plug-in that the real front
// end loaded: the plug-in's extended query fills the record, the reply is written from it.
TEST(StatusRepliesFromTheSimulatedPrinter, TheQueriedRecordGivesTheSameReply) {
    zv::test::TempDir dir("zvsim-status");
    // Declared outside the block so that the reply outlives the session, which is closed before
    // the document is parsed.
    std::string text;
    {
        // Word 2 is 0x8, bit 3, which stands for CS2 in the reply. The entry with source 102
        // matches it and is kept; the one with 104 has no bit set and must not appear.
        zv::test::SimSession sim(
            "ex-status-count 1\nex-status-word 2 0x8\nex-status-word 3 0x481\n"
            "ex-status-entry 102 13 3 2 0 0 0\nex-status-entry 104 2 3 1 0 0 0\n");
        ASSERT_TRUE(sim.ready());
        BidiCommonRec *record = sim.record();
        // The type given here is not checked against the plug-in, so it has to be kept equal to
        // the real signature by hand.
        auto getStatus =
            sim.named<int32_t (*)(ordoGlueRec *, uint8_t, ordoExStatus *)>("glue_exGetStatus");
        auto freeStatus = sim.named<void (*)(ordoExStatus *)>("glue_exFreeStatus");
        ASSERT_NE(getStatus, nullptr);
        ASSERT_NE(freeStatus, nullptr);
        // Starts out all zero, so no pointer in the record is left indeterminate before the query
        // fills it.
        ordoExStatus status{};
        ASSERT_EQ(getStatus(sim.control, 1, &status), 0);
        char *reply = nullptr;
        int length = 0;
        // Packs the fields into the layout the reply writer expects; kind 1, result 0 and valueA 1
        // would give 0x10001. The cast makes the shift by 16 unsigned.
        const uint32_t result = status.kind | status.result << 8 | uint32_t(status.valueA) << 16;
        EXPECT_EQ(bidi_mirva_makexmldata_for_GetStatus(
                      record, result, status.statusWords, status.blockLength, status.block,
                      status.jobEntryCount, status.jobEntries, status.valueCount, status.values,
                      status.jobSize, &reply, &length, nullptr),
                  0);
        // Freed before the next assertion, which would otherwise leave the test with the record
        // still allocated. The reply is a separate allocation and stays valid.
        freeStatus(&status);
        ASSERT_NE(reply, nullptr);
        text.assign(reply, std::size_t(length));
        std::free(reply);
    }
    zv::test::writeFile(dir.file("r.xml"), text);
    // The parser runs as its own process, so its error output is added to the failure message
    // below.
    const auto run =
        zv::test::runProgram({"/usr/bin/python3", DICT_READER_SCRIPT, dir.file("r.xml")});
    // Only the entry whose tray bit is set in word 2 is kept by the query; the printer's current
    // job has no texts and no status of a name.
    EXPECT_EQ(run.out,
              "/Command long 0\n/StatusGroup string \"Idle\"\n/Equipment array\n"
              "/Equipment[0] string \"CS2\"\n/Operation array\n"
              "/Operation[0] string \"ErrorSkip\"\n/Operation[1] string \"Consumable\"\n"
              "/Operation[2] string \"NeedSetTime\"\n/PaperList#0 dict index=0\n"
              "/PaperList#0/PaperSource string \"CS2\"\n"
              "/PaperList#0/PaperSize string \"Size_Letter\"\n"
              "/PaperList#0/PaperType string \"Type_Stationary\"\n"
              "/PaperList#0/Orientation string \"Orientation_Long_Edge\"\n"
              "/Document string \" \"\n/User string \" \"\n/JobID long 0\n/TotalPage long 0\n"
              "/PrintedPage long 0\n")
        << run.err;
}

}  // namespace
