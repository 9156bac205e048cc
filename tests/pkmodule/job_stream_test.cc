/*
 * Checks the packet stream of a job, from option list to bytes. Options pass through
 * set_com_params, set_job_params and set_exec_method_params into parameter records; the create_*
 * functions and send_new turn those into chains of packets, and the tests inspect these either as
 * raw bytes or after parsing by the separate zvjobdump reader. Page data takes another path:
 * SendDataBuffer gathers it into blocks and hands finished packets to a callback, here the
 * Collector. The tests for write_packet_list steer the service double through environment
 * variables, which are process-wide and so are unset when each test ends.
 */
#include "pkmodule/job_stream.h"

#include "devinfo/info_api.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "pkmodule/job_params.h"
#include "pkmodule/private_file.h"
#include "tests/pkmodule/test_support.h"
#include "tools/zvjob-dump/job_stream_reader.h"

namespace {

using zvtest::MakeOptions;
using zvtest::Packets;
using zvtest::TempDir;
using Bytes = std::vector<uint8_t>;

// The initialiser is positional: the first value is model_method, the fourth the department id and
// the fifth its pin. Reordering the fields of CommonParams would silently change what these tests
// feed in.
CommonParams NoDepartment(uint32_t model_method = 0) {
    return CommonParams{model_method, 0, 0, kNoDepartment, 0, 0};
}

// A job header built from options, with a fixed clock and node name.
ZvpkJobHeaderPtr Header(const OptionList *options, const CommonParams &com, uint16_t copies = 1) {
    // Parameters are filled from the options first, because create_zvpk_job_header reads the
    // finished job record and not the option list.
    JobParams job;
    set_job_params(options, com, &job);
    ZvpkBindHeaderPtr binder(new ZvpkBindHeader{});
    // The clock stands for Tuesday 5 March 2024, 13:45:30. tm_mon counts from 0, so March is 2,
    // and tm_wday is set by hand because nothing here normalises the struct; the weekday ends up
    // in the packed date.
    std::tm utc{};
    utc.tm_year = 2024 - 1900;
    utc.tm_mon = 2;
    utc.tm_mday = 5;
    utc.tm_hour = 13;
    utc.tm_min = 45;
    utc.tm_sec = 30;
    utc.tm_wday = 2;
    return create_zvpk_job_header(job, copies, binder, com,
                                  JobStartClock{utc, "printhost-with-a-long-name"});
}

// The packets of a chain, read back by the independent reader.
std::vector<zvjobdump::Packet> Read(const buflist *chain) {
    const auto stream = zvjobdump::read_job_stream(zvtest::Stream(chain));
    // A non-void helper cannot use ASSERT, so a parse error is recorded as a failure and the
    // packets read so far are still returned. Callers that index the result check its size first
    // where a short list would matter.
    EXPECT_EQ(stream.error, "");
    return stream.packets;
}

// The attribute numbers of a SetJob chain, in order.
std::vector<uint16_t> SetNumbers(const buflist *chain) {
    // Attributes of all packets are flattened into one list, so the result shows their order but
    // not how they are divided among packets.
    std::vector<uint16_t> numbers;
    for (const auto &p : Read(chain)) {
        for (const auto &a : p.attributes) numbers.push_back(a.number);
    }
    return numbers;
}

// Pins the raw layout without the reader: a 20-byte header whose bytes 8 and 9 hold the big-endian
// body length. The first packet has length 0x000D, giving 20 + 13 = 33 bytes; the second has
// length 3, giving 23.
TEST(JobStream, PlainJobHeaderIsTheGoldenJobStartThenStartMode) {
    auto options = MakeOptions({});
    const auto header = Header(options.get(), NoDepartment());
    ASSERT_TRUE(header);
    const auto packets = Packets(header->chain.get());
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0],
              (Bytes{0xCD, 0xCA, 0x10, 0x00, 0x00, 0x11, 0x00, 0x00, 0x00, 0x0D, 0xFF,
                     0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    // The three body bytes are attribute number 0x000D and its value 4, the start mode that
    // set_job_params gives a job without options.
    EXPECT_EQ(packets[1],
              (Bytes{0xCD, 0xCA, 0x10, 0x00, 0x00, 0x12, 0x00, 0x00, 0x00, 0x03, 0xFF, 0xFF,
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0D, 0x04}));
    // The header takes over the binder that was passed to its creation, so it must still hold one
    // here.
    EXPECT_TRUE(header->binder);
}

TEST(JobStream, HeadersCarryRequestNumberAndDepartmentWords) {
    for (uint32_t mm : {0u, 0x1000u}) {
        // The id is wider than 32 bits on purpose: 0x123456789 must reach the header as its low
        // word 0x23456789, while the pin travels whole in the second user word.
        CommonParams com{mm, 0, 0, 0x123456789ULL, 4321, 0};
        BuflistPtr node(send_new(nullptr, 0, 0, com));
        ASSERT_TRUE(node);
        const auto p = Read(node.get());
        ASSERT_EQ(p.size(), 1u);
        EXPECT_EQ(p[0].request, mm != 0 ? 1 : 0);
        EXPECT_EQ(p[0].user0, 0x23456789u);
        EXPECT_EQ(p[0].user1, 4321u);
        EXPECT_EQ(p[0].status, 0);
        EXPECT_EQ(p[0].version, 0x10);
    }
}

TEST(JobStream, DataPacketsHoldAtMost65534BytesAndFlagMore) {
    // One byte more than a packet can take. The body starts with a flag byte, so 65534 data bytes
    // make a body of 65535, the largest value of the 16-bit length; 65535 data bytes would need
    // 65536.
    const Bytes data(65535, 0xAB);
    const CommonParams com = NoDepartment();
    BuflistPtr full(send_new(data.data(), 65534, 1, com));
    ASSERT_TRUE(full);
    auto p = Read(full.get());
    EXPECT_EQ(p[0].operation, 26);
    EXPECT_EQ(p[0].flags, 2);
    EXPECT_EQ(p[0].body_length, 65535);
    EXPECT_EQ(p[0].data, Bytes(data.begin(), data.begin() + 65534));
    // Data that is too long is refused with a null result; it is neither cut nor split, so the
    // splitting is left to the caller.
    EXPECT_EQ(send_new(data.data(), 65535, 1, com), nullptr);
    BuflistPtr last(send_new(nullptr, 0, 0, com));
    p = Read(last.get());
    EXPECT_EQ(p[0].flags, 0);
    // A packet without data still has its flag byte, hence length 1 and not 0.
    EXPECT_EQ(p[0].body_length, 1);
    EXPECT_TRUE(p[0].data.empty());
}

// A packet appears when its bit in execute_method is set and the option has a value that the code
// recognises. Each row gives the enabling bits, the options, and the texts and environment numbers
// expected in packet order.
TEST(JobStream, ExecuteMethodPacketsFollowTheEnabledSlots) {
    // texts and env_numbers run in parallel, one entry for each expected packet. An environment
    // number of 0 marks the packet that uses method 8192 in place of 143 and has an empty first
    // text.
    struct Case {
        uint32_t execute_method;
        std::vector<std::pair<const char *, const char *>> options;
        std::vector<std::vector<std::string>> texts;
        std::vector<uint16_t> env_numbers;
    };
    // Some rows prove absence: with 0x0 the colour option yields nothing, with bit 0x400 masked
    // out of 0x3FFF the colour option is ignored, and the unknown value "maybe" for toner saving
    // sends no packet. Others show one option giving two packets, as mode3 does under 0x6.
    const std::vector<Case> cases{
        {0x400, {{"ZVColorMode", "Mono"}}, {{"D-SELECT-COLOR-MODE", "MONO"}}, {255}},
        {0x1001,
         {{"ZVTonerSaving", "True"}, {"ZVPaperSave", "ON"}},
         {{"", "TONER-SAVING", "ON"}, {"PAPER-SAVE", "ON"}},
         {0, 131}},
        {0x2, {{"ZVSpecialPrintMode", "Mode2"}}, {}, {}},
        {0x6,
         {{"ZVSpecialPrintMode", "mode3"}},
         {{"PRINT-SP-LEVEL", "MODE2"}, {"PRINT-SP-LEVEL", "MODE3"}},
         {255, 255}},
        {0x10,
         {{"ZVSpecialPrintAdjustmentA", "Off"}, {"ZVSpecialPrintAdjustmentB", "Mode3"}},
         {{"PRINT-SP-LEVEL", "OFF"}, {"PRINT-SP-LEVEL2", "MODE3"}},
         {255, 255}},
        {0x3FFF & ~0x400u,
         {{"ZVColorMode", "mono"}, {"ZVDetectPaperSize", "False"}, {"ZVTonerSaving", "maybe"}},
         {{"CHKPAPERSIZE", "OFF"}},
         {255}},
        {0x0, {{"ZVColorMode", "mono"}}, {}, {}},
    };
    for (const Case &c : cases) {
        OptionList *list = nullptr;
        for (const auto &[k, v] : c.options) option_list_add(&list, k, v, 1);
        zvtest::Options options(list);
        CommonParams com = NoDepartment();
        com.execute_method = c.execute_method;
        ExecMethodParams params;
        set_exec_method_params(options.get(), com, &params);
        BuflistPtr chain(create_execute_method(params, com));
        const auto packets = Read(chain.get());
        // The size must match before the loop, since i also indexes texts and env_numbers.
        ASSERT_EQ(packets.size(), c.texts.size()) << std::hex << c.execute_method;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            EXPECT_EQ(packets[i].operation, 29);
            EXPECT_EQ(packets[i].object, 0u);
            EXPECT_EQ(packets[i].method, c.env_numbers[i] == 0 ? 8192 : 143);
            EXPECT_EQ(packets[i].env_number, c.env_numbers[i]);
            EXPECT_EQ(packets[i].texts, c.texts[i]);
        }
    }
    // The bytes of one environment packet.
    auto options = MakeOptions({{"ZVColorMode", "mono"}});
    CommonParams com = NoDepartment();
    com.execute_method = 0x400;
    ExecMethodParams params;
    set_exec_method_params(options.get(), com, &params);
    BuflistPtr chain(create_execute_method(params, com));
    const auto bytes = Packets(chain.get())[0];
    // After the header come a four-byte object 0, method 0x008F (143), environment number 0x00FF
    // (255) and the text length 0x13 (19). The explicit count 9 is needed because the literal
    // contains NUL bytes, and the text stays a separate literal because its leading D would
    // otherwise extend the hex escape.
    const std::string tail = std::string("\x00\x00\x00\x00\x00\x8F\x00\xFF\x13", 9) +
                             "D-SELECT-COLOR-MODE" + "\x04" + "MONO";
    EXPECT_EQ(std::string(bytes.begin() + 20, bytes.end()), tail);
    // Byte 9 is the low byte of the body length. The tail is 9 + 19 + 1 + 4 = 33 bytes, so the
    // high byte is not needed.
    EXPECT_EQ(bytes[9], tail.size());
}

TEST(JobParams, MailboxHoldAndSecuredJobsFillTheJobRecord) {
    // The fields after the options are the expected values of the job record members of the same
    // names.
    struct Case {
        std::vector<std::pair<const char *, const char *>> options;
        uint8_t exec_mode, box_kind;
        uint32_t box_word2, box_word;
        uint16_t box_count, box_number;
        uint8_t start_mode;
        std::string password;
    };
    // A mailbox number is combined with the high bit: 7 gives 0x80000007, while 100 is not
    // accepted as a number and gives 0x80000000 with box number 0. The exec mode is matched
    // without regard to case, and an unknown mode gives exec_mode 0 but still fills the box word
    // and count. A secured job gets start mode 6 and the first seven characters of its
    // ten-character password; with mode "print" the password is ignored.
    const std::vector<Case> cases{
        {{}, 1, 3, 0, 0, 0, 0, 4, ""},
        {{{"ZVMailBox", "7"}}, 1, 3, 0, 0x80000007, 1, 7, 4, ""},
        {{{"ZVMailBox", "100"}}, 1, 3, 0, 0x80000000, 1, 0, 4, ""},
        {{{"ZVJobExecMode", "HOLD"}}, 3, 2, 4041, 0x80000000, 1, 0, 4, ""},
        {{{"ZVJobExecMode", "store"}}, 3, 3, 0, 0x80000000, 1, 0, 4, ""},
        {{{"ZVJobExecMode", "other"}}, 0, 3, 0, 0x80000000, 1, 0, 4, ""},
        {{{"ZVJobExecMode", "secured"}, {"ZVSecuredPrint", "0123456789"}},
         1,
         3,
         0,
         0,
         0,
         0,
         6,
         "0123456"},
        {{{"ZVJobExecMode", "print"}, {"ZVSecuredPrint", "0123"}}, 1, 3, 0, 0, 0, 0, 4, ""},
    };
    for (const Case &c : cases) {
        OptionList *list = nullptr;
        for (const auto &[k, v] : c.options) option_list_add(&list, k, v, 1);
        zvtest::Options options(list);
        JobParams job;
        set_job_params(options.get(), NoDepartment(), &job);
        // The value of the first option labels a failure, since the rows have no names of their
        // own.
        const std::string name = c.options.empty() ? "none" : std::string(c.options[0].second);
        EXPECT_EQ(job.exec_mode, c.exec_mode) << name;
        EXPECT_EQ(job.box_kind, c.box_kind) << name;
        EXPECT_EQ(job.box_word2, c.box_word2) << name;
        EXPECT_EQ(job.box_word, c.box_word) << name;
        EXPECT_EQ(job.box_count, c.box_count) << name;
        EXPECT_EQ(job.box_number, c.box_number) << name;
        EXPECT_EQ(job.start_mode, c.start_mode) << name;
        EXPECT_EQ(job.password, c.password) << name;
        // The stored length must be that of the shortened password, 7 for the secured row, not
        // that of the option.
        EXPECT_EQ(job.password_length, c.password.size()) << name;
    }
}

TEST(JobParams, JobStart2CarriesTheIdentificationAttributesInOrder) {
    auto options = MakeOptions({{"ZVDocName", "abc"}});
    // Bit 0x4 selects the start packet with operation 107, which carries the identification
    // attributes itself. Bit 0x8000000 adds attributes 2007 and 305 to the SetJob chain.
    const auto header = Header(options.get(), NoDepartment(0x8000004));
    ASSERT_TRUE(header);
    const auto packets = Read(header->chain.get());
    ASSERT_GE(packets.size(), 1u);
    const auto &start = packets[0];
    EXPECT_EQ(start.operation, 107);
    // The count is a field written in the packet, so it is compared separately from the attributes
    // that the reader actually found.
    EXPECT_EQ(start.declared_count, 7);
    std::vector<uint16_t> numbers;
    for (const auto &a : start.attributes) numbers.push_back(a.number);
    EXPECT_EQ(numbers, (std::vector<uint16_t>{240, 13, 4, 279, 280, 12, 9}));
    // The text value is the two bytes 0x03F2, a length byte 3 and then the characters without a
    // terminator. Attribute 279 repeats the same value.
    EXPECT_EQ(start.attributes[2].value, (Bytes{0x03, 0xF2, 0x03, 'a', 'b', 'c'}));
    EXPECT_EQ(start.attributes[3].value, start.attributes[2].value);
    EXPECT_EQ(start.attributes[5].value, Bytes{50});
    // These are the date and time words of the fixed clock, high byte first: 0x7E832A00 followed
    // by 0x0D2D7530.
    EXPECT_EQ(start.attributes[6].value, (Bytes{0x7E, 0x83, 0x2A, 0x00, 0x0D, 0x2D, 0x75, 0x30}));
    // The 64 bytes fall into 16-byte fields. The second is zero, and the third and fourth both
    // hold the node name, cut to 15 characters so that a NUL still fits: "printhost-with-".
    const Bytes &client = start.attributes[4].value;
    ASSERT_EQ(client.size(), 64u);
    EXPECT_EQ(Bytes(client.begin() + 16, client.begin() + 32), Bytes(16, 0));
    const std::string node(client.begin() + 32, client.begin() + 48);
    EXPECT_EQ(node, std::string("printhost-with-") + '\0');
    EXPECT_EQ(Bytes(client.begin() + 32, client.begin() + 48),
              Bytes(client.begin() + 48, client.end()));
    // The SetJob chain of this form has no identification attributes.
    std::vector<uint16_t> set_jobs;
    for (std::size_t i = 1; i < packets.size(); ++i)
        set_jobs.push_back(packets[i].attributes.at(0).number);
    EXPECT_EQ(set_jobs, (std::vector<uint16_t>{2007, 305}));
}

TEST(JobParams, ContainerAndBoxAttributesOfJobStart2) {
    auto hold = MakeOptions({{"ZVJobExecMode", "hold"}});
    auto header = Header(hold.get(), NoDepartment(0xC));
    ASSERT_TRUE(header);
    auto start = Read(header->chain.get())[0];
    ASSERT_EQ(start.attributes.size(), 3u);
    EXPECT_EQ(start.attributes[0].value, Bytes{3});
    EXPECT_EQ(start.attributes[1].number, 304);
    // The value holds the box fields of a hold job in big-endian order: kind 2, count 0x0001, then
    // the word 0x00000FC9, which is 4041, followed by six zero bytes.
    EXPECT_EQ(start.attributes[1].value, (Bytes{0x02, 0x00, 0x01, 0x00, 0x00, 0x0F, 0xC9, 0x00,
                                                0x00, 0x00, 0x00, 0x00, 0x00}));

    // Mailbox, secured print and accounting options are given together to show that their
    // attributes coexist and keep a fixed order.
    auto box = MakeOptions({{"ZVMailBox", "7"},
                            {"ZVJobExecMode", "secured"},
                            {"ZVSecuredPrint", "pw"},
                            {"ZVDisableJobAccountingBW", "TRUE"},
                            {"ZVColorMode", "MONO"},
                            {"ZVUsrName", "u"}});
    header = Header(box.get(), NoDepartment(0x104));
    ASSERT_TRUE(header);
    start = Read(header->chain.get())[0];
    std::vector<uint16_t> numbers;
    for (const auto &a : start.attributes) numbers.push_back(a.number);
    EXPECT_EQ(numbers, (std::vector<uint16_t>{240, 285, 13, 19, 6, 2287}));
    EXPECT_EQ(start.attributes[1].value,
              (Bytes{0x02, 0x80, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00}));
    // The password is a length byte followed by its characters, so "pw" takes three bytes. It
    // lacks the two leading bytes that the user name below has.
    EXPECT_EQ(start.attributes[3].value, (Bytes{0x02, 'p', 'w'}));
    EXPECT_EQ(start.attributes[4].value, (Bytes{0x03, 0xF2, 0x01, 'u'}));
    EXPECT_EQ(start.attributes[5].value, Bytes{1});
}

TEST(JobParams, SetJobChainFollowsTheModelFlags) {
    // mm and mm2 are the two model flag words; numbers lists the attributes expected across the
    // whole chain, in order.
    struct Case {
        uint32_t mm;
        uint32_t mm2;
        std::vector<uint16_t> numbers;
    };
    auto options = MakeOptions({{"ZVDocName", "d"},
                                {"ZVUsrName", "u"},
                                {"ZVJobNote", "n"},
                                {"ZVJobDetails", "dd"},
                                {"ZVJobExecMode", "secured"},
                                {"ZVSecuredPrint", "1"}});
    // Reading the rows against each other shows the flags: 0x8000000 appends 2007 and 305, adding
    // 0x10000000 drops 2007, and bit 2 of value 2 in the second word drops 305. With 0x4 the
    // attributes 13, 19, 4 and 6 leave this chain, because the start packet carries them, but the
    // note in attribute 7 stays.
    for (const Case &c :
         {Case{0, 0, {13, 19, 4, 6, 7}}, Case{0x8000000, 0, {13, 19, 4, 6, 7, 2007, 305}},
          Case{0x18000000, 0, {13, 19, 4, 6, 7, 305}}, Case{0x8000000, 2, {13, 19, 4, 6, 7, 2007}},
          Case{0x8000004, 2, {7, 2007}}}) {
        CommonParams com = NoDepartment(c.mm);
        com.model_method2 = c.mm2;
        JobParams job;
        set_job_params(options.get(), com, &job);
        BuflistPtr chain(create_set_jobs(job, 3, com));
        EXPECT_EQ(SetNumbers(chain.get()), c.numbers) << std::hex << c.mm;
    }
    CommonParams com = NoDepartment(0x8000000);
    JobParams job;
    set_job_params(options.get(), com, &job);
    BuflistPtr chain(create_set_jobs(job, 3, com));
    const auto packets = Read(chain.get());
    // In a SetJob packet the text is prefixed with 0x0003, where the start packet with operation
    // 107 uses 0x03F2.
    EXPECT_EQ(packets[2].attributes[0].value, (Bytes{0x00, 0x03, 0x01, 'd'}));
    // Note and details share one value, each ended by a NUL. The length byte counts both
    // terminators: 1 + 1 + 2 + 1 = 5.
    EXPECT_EQ(packets[4].attributes[0].value, (Bytes{0x00, 0x03, 0x05, 'n', 0x00, 'd', 'd', 0x00}));
    EXPECT_EQ(packets[5].attributes[0].value, (Bytes{0x00, 0x03}));
    const Bytes &v305 = packets[6].attributes[0].value;
    // One count byte and three 43-byte records make 130 bytes. The size is asserted first because
    // the checks below slice the value.
    ASSERT_EQ(v305.size(), 1u + 3 * 43);
    EXPECT_EQ(v305[0], 3);
    EXPECT_EQ(Bytes(v305.begin() + 1, v305.begin() + 12),
              (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x03, 32}));
}

TEST(JobParams, FooterCarriesImpressionsSizeColourThenJobEnd) {
    // Flag 0x40000000 removes attribute 2414, so the footer has three packets instead of four and
    // the other packets keep their order.
    for (uint32_t mm : {0u, 0x40000000u}) {
        ZvpkBindFooterPtr binder(new ZvpkBindFooter{});
        // The third argument is wider than the attribute that carries it: 0x100000005 is sent as
        // its low 32 bits, 5.
        const auto footer = create_zvpk_job_footer(binder, 6, 0x100000005ULL, 0, NoDepartment(mm));
        ASSERT_TRUE(footer);
        // Creating the footer moves the binder out of the caller's pointer and into the footer, so
        // the caller must not use it afterwards.
        EXPECT_FALSE(binder);
        EXPECT_TRUE(footer->binder);
        const auto packets = Read(footer->chain.get());
        ASSERT_EQ(packets.size(), mm == 0 ? 4u : 3u);
        EXPECT_EQ(packets[0].attributes[0].number, 275);
        EXPECT_EQ(packets[0].attributes[0].value, (Bytes{0, 0, 0, 6}));
        EXPECT_EQ(packets[1].attributes[0].number, 2006);
        EXPECT_EQ(packets[1].attributes[0].value, (Bytes{0, 0, 0, 5}));
        if (mm == 0) {
            EXPECT_EQ(packets[2].attributes[0].number, 2414);
            EXPECT_EQ(packets[2].attributes[0].value, Bytes{3});
        }
        EXPECT_EQ(packets.back().operation, 19);
        EXPECT_EQ(packets.back().body, Bytes{0});
    }
}

// The date word holds the year in 12 bits, the month in 4, the day in 5 and the weekday in 3,
// above a zero byte: 0x7E8, 3, then 5 and 2 packed as 0x2A. The time word holds hour, minute and
// milliseconds: 0x0D, 0x2D and 0x7530, which is 30000.
TEST(JobParams, TimeAttributeWordsPackDateAndTime) {
    struct Case {
        int year, month, day, hour, minute, second;
        uint32_t date, time;
    };
    // The second date is a Sunday. Its byte 0x57 is day 10 with weekday 7, so the tm_wday value 0
    // has to be turned into 7.
    for (const Case &c : {Case{2024, 3, 5, 13, 45, 30, 0x7E832A00, 0x0D2D7530},
                          Case{2024, 3, 10, 0, 0, 0, 0x7E835700, 0}}) {
        std::tm t{};
        t.tm_year = c.year - 1900;
        t.tm_mon = c.month - 1;
        t.tm_mday = c.day;
        t.tm_hour = c.hour;
        t.tm_min = c.minute;
        t.tm_sec = c.second;
        // The round trip through timegm and gmtime_r fills in tm_wday, which the date word needs
        // and the case does not set.
        const time_t when = timegm(&t);
        std::tm utc{};
        gmtime_r(&when, &utc);
        EXPECT_EQ(job_date_word(utc), c.date);
        EXPECT_EQ(job_time_word(utc), c.time);
    }
}

TEST(CommonParams, DepartmentComesFromTheAccountFilesOfTheJobUser) {
    TempDir dir;
    // The status file switches accounting on or off for each queue, and the user's file holds an
    // id and a password for each queue. A department is used when the queue is on and the job user
    // has a file.
    dir.Write("status", "<q1>ON\n<q2>ON\n<q3>OFF\n");
    dir.Write("alice.conf",
              "<q1>\nid=1234\npassword=4321\n</q1>\n<q2>\nid=12345678\npassword=99\n</"
              "q2>\n<q3>\nid=5\n</q3>\n");
    struct Case {
        const char *queue;
        std::vector<std::pair<const char *, const char *>> options;
        uint64_t id;
        uint64_t pin;
    };
    // The eight-digit id of q2 becomes 0 while its pin 99 is kept. q3 is off, and a missing or
    // unknown user has no account, so these give kNoDepartment. Accounting disabled for BW drops
    // the department just when the colour mode is mono; with "color" the id 1234 remains.
    const std::vector<Case> cases{
        {"q1", {{"ZVJobUser", "alice"}}, 1234, 4321},
        {"q2", {{"ZVJobUser", "alice"}}, 0, 99},
        {"q3", {{"ZVJobUser", "alice"}}, kNoDepartment, 0},
        {"q1", {}, kNoDepartment, 0},
        {"q1", {{"ZVJobUser", "bob"}}, kNoDepartment, 0},
        {"q1",
         {{"ZVJobUser", "alice"}, {"ZVDisableJobAccountingBW", "TRUE"}, {"ZVColorMode", "MONO"}},
         kNoDepartment,
         0},
        {"q1",
         {{"ZVJobUser", "alice"}, {"ZVDisableJobAccountingBW", "true"}, {"ZVColorMode", "color"}},
         1234,
         4321},
    };
    for (const Case &c : cases) {
        OptionList *list = nullptr;
        for (const auto &[k, v] : c.options) option_list_add(&list, k, v, 1);
        // Number parsing stops at the first character that is not a digit, so "4096x" reads as
        // 4096, and "-1" wraps to 0xFFFFFFFF, which sets all 32 bits. An option that is absent, as
        // for model_method2, gives 0.
        option_list_add(&list, "ZVModelMethod", "4096x", 1);
        option_list_add(&list, "ZVExecuteMethod", "-1", 1);
        zvtest::Options options(list);
        CommonParams com{};
        CommonParamsSource source;
        source.printer = c.queue;
        source.account_folder = dir.path.string();
        set_com_params(options.get(), &com, source);
        EXPECT_EQ(com.department_id, c.id) << c.queue << " " << c.options.size();
        EXPECT_EQ(com.department_pin, c.pin) << c.queue;
        EXPECT_EQ(com.model_method, 4096u);
        EXPECT_EQ(com.model_method2, 0u);
        EXPECT_EQ(com.execute_method, 0xFFFFFFFFu);
        // Without the debug option the descriptor stays 0, so 0 means that no debug file is open.
        EXPECT_EQ(com.debug_fd, 0);
    }
}

TEST(CommonParams, DebugFileIsCreatedPrivatelyAndNeverReplaced) {
    TempDir dir;
    auto options = MakeOptions({{"ZV_Zvpkmodule_DebugMode", "1"}});
    CommonParamsSource source;
    source.printer = "q";
    source.account_folder = dir.path.string();
    source.debug_folder = dir.path.string();
    CommonParams com{};
    set_com_params(options.get(), &com, source);
    ASSERT_GT(com.debug_fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(com.debug_fd, &st), 0);
    // The mode is write-only for the owner: not even the owner can reopen the file for reading
    // without changing its mode first.
    EXPECT_EQ(st.st_mode & 07777, 0200u);
    close(com.debug_fd);
    // The same name laid down first (here: by the call above) is not opened again.
    for (const auto &entry : std::filesystem::directory_iterator(dir.path)) {
        std::filesystem::remove(entry.path());
        // The link replaces the file under the same name. Creation must fail on a name that
        // already exists, even a link to a writable target, instead of following it.
        std::filesystem::create_symlink("/dev/null", entry.path());
        const int fd = create_private_file(entry.path().c_str(), 0200);
        EXPECT_EQ(fd, -1);
    }
}

TEST(DebugCopy, HidesThePinAndThePasswordButSendsThemUnchanged) {
    auto options = MakeOptions({{"ZVJobExecMode", "secured"}, {"ZVSecuredPrint", "secret1"}});
    // The two flag values put the password in different places, in a SetJob packet for 0 and in
    // the start packet for 0x4, and both have to be masked.
    for (uint32_t mm : {0u, 0x4u}) {
        CommonParams com{mm, 0, 0, 1234, 4321, 0};
        const auto header = Header(options.get(), com);
        ASSERT_TRUE(header);
        const Bytes sent = zvtest::Stream(header->chain.get());
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // Masking keeps all lengths, so the copy has as many bytes as the stream. Writing before
        // anything reads works because this small chain fits in the pipe's buffer.
        EXPECT_EQ(write_debug_copy(header->chain.get(), fds[1]), static_cast<long>(sent.size()));
        close(fds[1]);
        // The extra byte lets a copy that is too long show up as a larger read count.
        Bytes copy(sent.size() + 1);
        EXPECT_EQ(read(fds[0], copy.data(), copy.size()), static_cast<ssize_t>(sent.size()));
        close(fds[0]);
        copy.resize(sent.size());
        // The chain is serialised again after the debug copy to prove that masking worked on a
        // copy and did not alter the packets still to be sent.
        EXPECT_EQ(zvtest::Stream(header->chain.get()), sent);
        const std::string text(copy.begin(), copy.end());
        EXPECT_EQ(text.find("secret1"), std::string::npos);
        EXPECT_NE(std::string(sent.begin(), sent.end()).find("secret1"), std::string::npos);
        const auto stream = zvjobdump::read_job_stream(copy);
        ASSERT_EQ(stream.error, "");
        for (const auto &p : stream.packets) {
            // The department id stays visible in the copy; the pin in the second user word is
            // replaced by 0.
            EXPECT_EQ(p.user0, 1234u);
            EXPECT_EQ(p.user1, 0u);
        }
    }
}

}  // namespace

namespace {

TEST(PacketList, GoesToTheInformationServicePacketByPacketAndStopsAtAFailure) {
    TempDir dir;
    const std::string log = (dir.path / "packets").string();
    setenv("ZVDOUBLE_PACKET_LOG", log.c_str(), 1);
    InfoSession session = Info_Initialize_FilterCalled("/root", "q", "none", 1);
    ASSERT_NE(session, nullptr);
    auto options = MakeOptions({{"ZVDocName", "doc"}});
    // With these flags the chain has three packets: the start packet and the SetJob packets for
    // 2007 and 305. The failure position below depends on that number.
    const auto header = Header(options.get(), NoDepartment(0x8000004));
    ASSERT_TRUE(header);
    EXPECT_EQ(write_packet_list(session, header->chain.get(), 0), 0);
    std::ifstream in(log, std::ios::binary);
    const Bytes logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(logged, zvtest::Stream(header->chain.get()));

    setenv("ZVDOUBLE_FAIL_WRITE_AT", "5", 1);  // the second packet of the second list
    EXPECT_EQ(write_packet_list(session, header->chain.get(), 0), 5);
    std::ifstream again(log, std::ios::binary);
    const Bytes both((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    const auto stream = zvjobdump::read_job_stream(both);
    EXPECT_EQ(stream.error, "");
    // Three packets from the first list and one from the second were logged before write 5 failed.
    // The empty reader error shows that the log ends on a packet boundary, and nothing follows the
    // failed packet.
    EXPECT_EQ(stream.packets.size(), 4u);
    unsetenv("ZVDOUBLE_FAIL_WRITE_AT");
    unsetenv("ZVDOUBLE_PACKET_LOG");
    Info_Terminate(session);
}

TEST(PacketList, ReachesThePlugInWholeWhateverPartOfEachWriteItTakes) {
    // take tells the double how much of each write to accept, or which interruption to simulate.
    struct TakeCase {
        const char *take;
        int result;  // of write_packet_list
    };
    // Short writes and a single EINTR or EAGAIN have to be absorbed by continuing with the
    // remaining bytes. A receiver that takes nothing must end in -1 instead of an endless retry.
    const TakeCase cases[] = {
        {"", 0},           {"one", 0},         {"half", 0},     {"all-but-one", 0},
        {"eintr-once", 0}, {"eagain-once", 0}, {"nothing", -1},
    };
    auto options = MakeOptions({{"ZVDocName", "doc"}});
    const auto header = Header(options.get(), NoDepartment(0x8000004));
    ASSERT_TRUE(header);
    const Bytes whole = zvtest::Stream(header->chain.get());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.take);
        TempDir dir;
        const std::string log = (dir.path / "packets").string();
        setenv("ZVDOUBLE_PACKET_LOG", log.c_str(), 1);
        setenv("ZVDOUBLE_TAKE", c.take, 1);
        InfoSession session = Info_Initialize_FilterCalled("/root", "q", "none", 1);
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(
            write_packet_list(session, header->chain.get(), 0, std::chrono::milliseconds(100)),
            c.result);
        Info_Terminate(session);
        std::ifstream in(log, std::ios::binary);
        const Bytes logged((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (c.result == 0) {
            // Comparing whole streams catches both bytes lost after a short write and bytes sent
            // twice on a retry.
            EXPECT_EQ(logged, whole);
        } else {
            EXPECT_TRUE(logged.empty());
        }
    }
    unsetenv("ZVDOUBLE_TAKE");
    unsetenv("ZVDOUBLE_PACKET_LOG");
}

}  // namespace

namespace {

// Collects every packet handed to it; fails the chosen packets.
struct Collector {
    std::vector<Bytes> packets;
    std::vector<std::size_t> fail_at;
    // A static function with a void pointer fits the plain callback that SendDataBuffer takes. The
    // bytes are copied because the buffer reuses its storage, and a packet is recorded before it
    // is failed, so failed attempts count as positions too.
    static int Send(void *self, const buflist *packet) {
        auto *c = static_cast<Collector *>(self);
        c->packets.emplace_back(packet->data, packet->data + packet->size);
        for (std::size_t n : c->fail_at) {
            if (n == c->packets.size()) return 3;
        }
        return 0;
    }
};

TEST(SendData, SplitsPageDataAt65534BytesWithMoreFlagOnAllButTheLast) {
    Bytes data(2 * 65534 + 100);
    // The pattern repeats after 256 bytes, which does not divide 65534, so a lost, shifted or
    // swapped block changes the joined data.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 31 + 7);
    const CommonParams com = NoDepartment();
    auto buffer = std::make_unique<SendDataBuffer>();
    Collector sink;
    // Pieces of odd sizes, as the client's 4096-byte pieces never line up with the blocks.
    std::size_t at = 0;
    for (std::size_t piece : {4096u, 1u, 65533u, 70000u, 10u}) {
        // The pieces add up to more than the data. After 69630 bytes the 70000-byte piece is cut
        // to 61538, and the last piece becomes an empty span, which append must accept.
        const std::size_t n = std::min(piece, data.size() - at);
        EXPECT_EQ(buffer->append(std::span(data.data() + at, n), com, &Collector::Send, &sink), 0);
        at += n;
    }
    EXPECT_EQ(at, data.size());
    EXPECT_EQ(buffer->held(), 100u);
    // total() counts bytes in full blocks already handed on, so the 100 held bytes are not in it.
    EXPECT_EQ(buffer->total(), 2u * 65534);
    EXPECT_EQ(buffer->finish(com, &Collector::Send, &sink), 0);
    EXPECT_EQ(buffer->held(), 0u);

    Bytes all;
    for (const Bytes &p : sink.packets) all.insert(all.end(), p.begin(), p.end());
    const auto stream = zvjobdump::read_job_stream(all);
    ASSERT_EQ(stream.error, "");
    ASSERT_EQ(stream.packets.size(), 3u);
    Bytes joined;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(stream.packets[i].operation, 26);
        EXPECT_EQ(stream.packets[i].flags, i < 2 ? 2 : 0);
        EXPECT_EQ(stream.packets[i].data.size(), i < 2 ? 65534u : 100u);
        joined.insert(joined.end(), stream.packets[i].data.begin(), stream.packets[i].data.end());
    }
    EXPECT_EQ(joined, data);
}

// Reading page data straight into the buffer must cut the same packets as appending copies.
TEST(SendData, BytesWrittenIntoTheBufferMakeTheSamePacketsAsAppendedOnes) {
    Bytes data(3 * 65534 + 777);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 17 + 3);
    const CommonParams com = NoDepartment();
    // The sizes lie around the edges: single bytes, one below a block, exactly a block, and a
    // piece that spans more than one block.
    for (std::size_t piece : {1u, 4096u, 65533u, 65534u, 100000u}) {
        SCOPED_TRACE(piece);
        auto appended = std::make_unique<SendDataBuffer>();
        auto written = std::make_unique<SendDataBuffer>();
        Collector byAppend, byCommit;
        for (std::size_t at = 0; at < data.size();) {
            const std::size_t n = std::min(piece, data.size() - at);
            EXPECT_EQ(
                appended->append(std::span(data.data() + at, n), com, &Collector::Send, &byAppend),
                0);
            // space() offers just the room left in the current block, so one piece may need
            // several rounds. Each commit that fills the block sends it and makes room again; the
            // check for an empty span keeps a fault there from looping forever.
            for (std::size_t left = n; left > 0;) {
                const std::span<uint8_t> room = written->space();
                ASSERT_FALSE(room.empty());
                const std::size_t take = std::min(left, room.size());
                std::memcpy(room.data(), data.data() + at + (n - left), take);
                EXPECT_EQ(written->commit(take, com, &Collector::Send, &byCommit), 0);
                left -= take;
            }
            at += n;
        }
        EXPECT_EQ(written->held(), appended->held());
        EXPECT_EQ(written->total(), appended->total());
        EXPECT_EQ(written->finish(com, &Collector::Send, &byCommit), 0);
        EXPECT_EQ(appended->finish(com, &Collector::Send, &byAppend), 0);
        EXPECT_EQ(byCommit.packets, byAppend.packets);
        // Three full blocks and a last packet of 777 bytes.
        EXPECT_EQ(byCommit.packets.size(), 4u);
    }
    // A failed packet still empties the buffer and counts as sent, as with append.
    auto buffer = std::make_unique<SendDataBuffer>();
    Collector failing;
    failing.fail_at = {1};
    // A fresh buffer offers a whole block, so 65534 bytes fit into its space in one go.
    std::memset(buffer->space().data(), 0x11, 65534);
    EXPECT_EQ(buffer->commit(65534, com, &Collector::Send, &failing), -1);
    EXPECT_EQ(buffer->held(), 0u);
    EXPECT_EQ(buffer->total(), 65534u);
}

// The packet is built in the buffer that the next page data reuses: a short packet after a full
// one carries only its own bytes, and every packet has the header of a separately built one.
TEST(SendData, ReusedBufferCarriesOnlyTheNewBytesWithTheJobsHeader) {
    for (uint32_t mm : {0u, 0x1000u}) {
        SCOPED_TRACE(mm);
        const CommonParams com{mm, 0, 0, 0x123456789ULL, 4321, 0};
        const Bytes first(65534 + 40, 0xAA);  // one full block, 40 bytes held
        const Bytes second(7, 0x11);
        auto buffer = std::make_unique<SendDataBuffer>();
        Collector sink;
        ASSERT_EQ(buffer->append(first, com, &Collector::Send, &sink), 0);
        // The flush sends the 40 held bytes with the more flag still set, because the job goes on;
        // finish later clears it.
        ASSERT_EQ(buffer->flush(com, &Collector::Send, &sink), 0);
        ASSERT_EQ(buffer->append(second, com, &Collector::Send, &sink), 0);
        ASSERT_EQ(buffer->finish(com, &Collector::Send, &sink), 0);
        // An empty last packet after a full buffer carries no stale byte either.
        ASSERT_EQ(buffer->append(std::span(first.data(), 65534), com, &Collector::Send, &sink), 0);
        ASSERT_EQ(buffer->finish(com, &Collector::Send, &sink), 0);

        // The first value of each pair is the more argument for send_new. The 7-byte packet after
        // larger ones is the critical case: an old length or old 0xAA bytes would show up in it.
        const std::vector<std::pair<int, Bytes>> expected = {{1, Bytes(65534, 0xAA)},
                                                             {1, Bytes(40, 0xAA)},
                                                             {0, second},
                                                             {1, Bytes(65534, 0xAA)},
                                                             {0, Bytes{}}};
        ASSERT_EQ(sink.packets.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(i);
            const auto &[more, data] = expected[i];
            BuflistPtr alone(send_new(data.data(), data.size(), more, com));
            ASSERT_TRUE(alone);
            // Comparing raw bytes with a packet from send_new ties both ways of building a packet
            // to the same header, including the parts that the reader does not check here.
            EXPECT_EQ(sink.packets[i], Bytes(alone->data, alone->data + alone->size));
            const auto read = zvjobdump::read_job_stream(sink.packets[i]);
            ASSERT_EQ(read.error, "");
            ASSERT_EQ(read.packets.size(), 1u);
            EXPECT_EQ(read.packets[0].data, data);
            EXPECT_EQ(read.packets[0].request, mm != 0 ? 1 : 0);
            EXPECT_EQ(read.packets[0].user0, 0x23456789u);
            EXPECT_EQ(read.packets[0].user1, 4321u);
        }
    }
}

TEST(SendData, BlockBoundariesFlushesAndFailures) {
    const CommonParams com = NoDepartment();
    const Bytes block(65534, 0x5A);
    {
        auto buffer = std::make_unique<SendDataBuffer>();
        Collector sink;
        EXPECT_EQ(buffer->append(std::span(block.data(), 65533), com, &Collector::Send, &sink), 0);
        // One byte short of a block sends nothing; the next byte completes it and sends it at
        // once, without waiting for more data.
        EXPECT_TRUE(sink.packets.empty());
        EXPECT_EQ(buffer->append(std::span(block.data(), 1), com, &Collector::Send, &sink), 0);
        EXPECT_EQ(sink.packets.size(), 1u);
        EXPECT_EQ(buffer->held(), 0u);
        // A job whose data ended on a block boundary ends with an empty last packet.
        EXPECT_EQ(buffer->finish(com, &Collector::Send, &sink), 0);
        const auto last = zvjobdump::read_job_stream(sink.packets.back()).packets.at(0);
        EXPECT_EQ(last.flags, 0);
        EXPECT_EQ(last.body_length, 1);
    }
    {
        auto buffer = std::make_unique<SendDataBuffer>();
        Collector sink;
        // Packet 1 is the full block and packet 2 the first flush; the second flush is packet 3
        // and succeeds.
        sink.fail_at = {1, 2};
        // The callback's own result 3 is not passed on; callers see -1 for a failed send.
        EXPECT_EQ(buffer->append(block, com, &Collector::Send, &sink), -1);
        EXPECT_EQ(buffer->total(), 65534u);  // the block counts as sent
        // The earlier failure does not stick: the buffer was emptied, so new bytes are accepted
        // and the call succeeds.
        EXPECT_EQ(buffer->append(std::span(block.data(), 5), com, &Collector::Send, &sink), 0);
        EXPECT_EQ(buffer->flush(com, &Collector::Send, &sink), -1);
        EXPECT_EQ(buffer->held(), 5u);  // a failed flush keeps the bytes
        EXPECT_EQ(buffer->flush(com, &Collector::Send, &sink), 0);
        EXPECT_EQ(buffer->held(), 0u);
        const auto flushed = zvjobdump::read_job_stream(sink.packets.back()).packets.at(0);
        EXPECT_EQ(flushed.flags, 2);
        EXPECT_EQ(flushed.data, Bytes(5, 0x5A));
        EXPECT_EQ(buffer->total(), 65534u);  // flushed bytes are not counted
    }
}

}  // namespace
