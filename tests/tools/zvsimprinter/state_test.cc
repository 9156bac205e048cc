// The state file's text form: typed values and the line that a fault is reported on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/zvsimprinter/state.h"

namespace {

TEST(SimState, TypedValuesJoinIntoTheirWireBytes) {
    std::string error;
    // The values of one attr line are joined in order with no padding, numbers high byte first: 1
    // + 2 + 4 + 2 + 2 + 3 = 14 bytes. text adds its characters alone, while str8 puts a length
    // byte before them.
    const auto s = zvsim::parse_state(
        "attr 601 3 u8:1 u16:0x0203 u32:4 hex:AbCd text:hi str8:ok  # trailing comment\n"
        "element 601 5 u16:1\nelement 601 5 u16:2\n"
        "reserve 7 u16:9 u8:1 u8:2\n",
        error);
    ASSERT_TRUE(s) << error;
    const zvsim::Object &o = s->objects.at(601);
    EXPECT_EQ(o.attributes.at(3),
              (zvsim::Bytes{1, 2, 3, 0, 0, 0, 4, 0xAB, 0xCD, 'h', 'i', 2, 'o', 'k'}));
    // A second element line with the same object and list number adds to the list instead of
    // replacing its first element.
    EXPECT_EQ(o.lists.at(5).size(), 2u);
    EXPECT_EQ(s->reserve_kind, 7);
    // The first four bytes pack the date: 2020 (0x7E4) in the top 12 bits, 3 in the next 4 and 4
    // in the next 5, giving 0x7E432000. Then come 14 and 30 as one byte each and 30000 (0x7530) as
    // two.
    EXPECT_EQ(zvsim::encode_date_time(2020, 3, 4, 14, 30, 30000),
              (zvsim::Bytes{0x7E, 0x43, 0x20, 0x00, 0x0E, 0x1E, 0x75, 0x30}));
}

TEST(SimState, ExtendedStatusLinesSetTheStatusReply) {
    std::string error;
    const auto s = zvsim::parse_state(
        "ex-status-count 2\nex-status-word 21 0xFFFFFFFF\nex-consumable 11 7\n"
        "ex-status-entry 101 2 3 4 5 6 7\n",
        error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->extended.status_word_count, 2);
    // Index 21 is the highest that is taken; the table of faulty lines below has 22 refused.
    EXPECT_EQ(s->extended.status_words[21], 0xFFFFFFFFu);
    EXPECT_EQ(s->extended.consumables[11], 7u);
    EXPECT_EQ(s->extended.status_entries,
              (std::vector<std::vector<uint32_t>>{{101, 2, 3, 4, 5, 6, 7}}));
}

TEST(SimState, DataItemAndJobEntryLinesFillTheExtendedState) {
    std::string error;
    const auto s =
        zvsim::parse_state("ex-data 44 u32:2\nex-job 12\nex-job 13 hex:0004AABBCCDD\n", error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->extended.data_items.at(44), (zvsim::Bytes{0, 0, 0, 2}));
    // An ex-job line may stop after its number and then makes an empty entry, but an ex-data line
    // without a value is a fault, as the loop below checks.
    EXPECT_TRUE(s->extended.job_entries.at(12).empty());
    EXPECT_EQ(s->extended.job_entries.at(13), (zvsim::Bytes{0, 4, 0xAA, 0xBB, 0xCC, 0xDD}));
    for (const char *bad : {"ex-data 44\n", "ex-job\n", "ex-data x u8:1\n", "ex-job 1 u8:300\n"}) {
        EXPECT_FALSE(zvsim::parse_state(bad, error)) << bad;
    }
}

TEST(SimState, FaultyLinesAreReportedWithTheirNumber) {
    const struct {
        // A std::string because one case builds its text from 256 characters, one more than the
        // length byte of str8 can state. Other cases also sit just past a limit: u8:256, a count
        // of 65536, six words where seven belong.
        std::string text;
        std::string error;
    } cases[] = {
        {"object 1\nattr 1 2 u8:256\n", "line 2: attr OBJECT ID VALUE..."},
        {"attr 1 2 hex:ABC\n", "line 1: attr OBJECT ID VALUE..."},
        {"attr 1 2 u16:-1\n", "line 1: attr OBJECT ID VALUE..."},
        {"\n\nfrobnicate\n", "line 3: unknown line 'frobnicate'"},
        {"clock 2020-13-01 00:00:00\n", "line 1: clock YYYY-MM-DD HH:MM:SS"},
        {"fault status Nope 34\n",
         "line 1: fault status OPERATION STATUS [object H] [attribute ID]"},
        {"fault status Get2 34 object\n", "line 1: fault status: a qualifier without its value"},
        {"fault drop-reply 0\n", "line 1: fault drop-reply N"},
        {"fault refuse-close 3 4112\n", "line 1: fault refuse-close CHANNEL CODE"},
        {"fault melt\n", "line 1: unknown fault 'melt'"},
        {"fault link-silence-from 0\n", "line 1: fault link-silence-from N"},
        {"fault link-hold-print 2\n", "line 1: fault link-hold-print takes nothing more"},
        {"attr 1 2 str8:" + std::string(256, 'x') + "\n", "line 1: attr OBJECT ID VALUE..."},
        {"ex-status-word 22 1\n", "line 1: ex-status-word INDEX VALUE"},
        {"ex-consumable 3\n", "line 1: ex-consumable INDEX VALUE"},
        {"ex-status-count 65536\n", "line 1: ex-status-count N"},
        {"ex-status-entry 1 2 3 4 5 6\n", "line 1: ex-status-entry W1 ... W7"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(zvsim::parse_state(c.text, error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
