// The simulated printer through the in-process transport hook: one table of exchanges a host
// makes, each against the base state plus the fault rules of its row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_util.h"
#include "tests/tools/zvsimprinter/packets.h"
#include "tools/zvjob-dump/control_packet_reader.h"
#include "tools/zvsimprinter/state.h"
#include "tools/zvsimprinter/zrio_front.h"

namespace {

using zvjobdump::Direction;
using zvsimtest::be;
using zvsimtest::Bytes;
using zvsimtest::framed_job;
using zvsimtest::packet;
using zvsimtest::raw_page_data;
using zvsimtest::text;
using zvsimtest::operator+;

// The text ends in a newline, so a row's fault rules can be appended as lines of their own.
// Elements and resource parts keep the order written here, while ListObjects2 gives 501, 601 and
// 2012, the order of their numbers. The method line answers parameters that begin with byte 00,
// which is why the row sending 0x00 0x0C gets 0x01.
constexpr const char *kBaseState = R"(# two objects, a list, a three-part resource
object 601 class 1
attr 601 1 u16:7
attr 601 2 text:ready
object 501 class 2
attr 501 1 u32:0x12345678
object 2012 class 2
element 601 5 hex:A1A1
element 601 5 hex:A2A2
element 601 5 hex:A3A3
element 601 5 hex:A4A4
element 601 5 hex:A5A5
resource 2001 text:part1
resource 2001 text:part2
resource 2001 text:part3
method 0 8192 hex:00 1 u8:1
clock 2020-03-04 14:30:30
password user 1 1234
)";

// Get2 of the given objects and attributes, reply limit 492.
Bytes get2(std::vector<uint32_t> objects, std::vector<uint16_t> ids, uint16_t number = 1) {
    // Each pair given to be() is a value and its width in bytes. The fields are the limit, a zero
    // byte, an empty string with length 0, then the objects and the attributes. Both counts come
    // from the vectors, so they match what follows them; a wrong count has to be built by hand, as
    // the malformed-packet test does.
    Bytes body = be({{492, 2}, {0, 1}, {0, 1}, {static_cast<uint32_t>(objects.size()), 2}});
    for (uint32_t o : objects) body = body + be({{o, 4}});
    body = body + be({{static_cast<uint32_t>(ids.size()), 2}});
    for (uint16_t id : ids) body = body + be({{id, 2}});
    return packet(102, body, 0x04, number);
}

// Asks for attribute 5 of object 601 with a reply limit of 20. The reply's fixed fields take 15
// bytes, so two 2-byte elements make 19 and a third would make 21: the five elements come as pages
// of two, two and one. Mode 1 starts the list, and mode 3 goes on from the key that the last reply
// gave.
Bytes list_element(uint16_t key, uint8_t mode, uint16_t number) {
    return packet(103, be({{key, 2}, {20, 2}, {mode, 1}, {0, 1}, {0, 1}, {601, 4}, {5, 2}, {0, 2}}),
                  0x04, number);
}

// With the same limit of 20, the reply's fixed fields and count take 16 bytes, which leaves room
// for one 4-byte object number a page.
Bytes list_objects(uint16_t key, uint8_t mode, uint16_t number) {
    return packet(114, be({{key, 2}, {20, 2}, {mode, 1}, {0, 2}, {0, 1}, {0, 4}, {0, 4}, {0, 2}}),
                  0x04, number);
}

// One exchange: the request written (nothing when empty), then every reply read until a read
// fails. Replies read as "#number status [more] fields".
struct Step {
    // The row with the three-part resource uses channel 2; the other rows of the table use 1.
    int channel;
    Bytes request;
    // A code other than 0 ends the exchange before any read, so such a step lists no replies and a
    // read_code of 0.
    int write_code;
    std::vector<std::string> replies;
    int read_code;  // what ended the reads
};

// What exchange() saw, in the same terms as the expectations of Step. The zeros stand when a
// failed write ends the exchange early.
struct Outcome {
    int write_code = 0;
    std::vector<std::string> replies;
    int read_code = 0;
};

// Reads exactly `n` bytes in as many reads as the transport needs.
int read_exactly(void *h, int channel, Bytes &out, std::size_t n) {
    // Appends to what out already holds, which lets the caller read a header and then its body
    // into one buffer. On failure out is cut back to the bytes that really came and the
    // transport's code is returned. With n at 0 nothing is read and the result is 0, as a reply
    // without a body needs.
    const std::size_t start = out.size();
    out.resize(start + n);
    std::size_t got = 0;
    while (got < n) {
        // The length goes in as the room left and comes back as the bytes delivered, so it is set
        // afresh for each read.
        int32_t length = static_cast<int32_t>(n - got);
        const int code = zvsim::zrioRead(h, channel, out.data() + start + got, &length, 100);
        if (code != 0) {
            out.resize(start + got);
            return code;
        }
        got += static_cast<std::size_t>(length);
    }
    return 0;
}

// Reads the 20-byte header, asks announced_packet_size for the whole length and then reads the
// rest. The loop ends only when a read fails, so a step that went well also ends with a timeout. A
// reply cut short is not listed, because the failing read returns before its line is made.
Outcome exchange(void *h, const Step &step) {
    Outcome o;
    if (!step.request.empty()) {
        int32_t length = static_cast<int32_t>(step.request.size());
        o.write_code = zvsim::zrioWrite(h, step.channel, step.request.data(), &length, 100);
        if (o.write_code != 0) return o;
        EXPECT_EQ(length, static_cast<int32_t>(step.request.size()));
    }
    for (;;) {
        Bytes p;
        if ((o.read_code = read_exactly(h, step.channel, p, 20)) != 0) return o;
        const std::size_t size = zvjobdump::announced_packet_size(p);
        if ((o.read_code = read_exactly(h, step.channel, p, size - 20)) != 0) return o;
        const auto r = zvjobdump::read_control_packet(p, Direction::reply);
        // Flag 0x02 means that more packets follow for the same request. A reply without fields
        // leaves just number and status, as in "#2 13".
        std::string line = "#" + std::to_string(r.packet.request) + " " +
                           std::to_string(r.packet.status) + (r.packet.flags & 0x02 ? " more" : "");
        const std::string described =
            zvjobdump::describe_control_packet(r.packet, Direction::reply);
        // The space found here is kept and parts the status from the fields.
        const std::size_t fields = described.find(' ', described.find("length="));
        if (!r.ok()) line += " bad: " + r.error;
        if (fields != std::string::npos) line += described.substr(fields);
        o.replies.push_back(line);
    }
}

// Transport codes are 4096 plus an errno value: 4206 is 4096 + 110, ETIMEDOUT on Linux. The 4107
// expected of the blocked write is 4096 + 11, EAGAIN, in the same way.
constexpr int kTimedOut = 4206;

// Each row gets an engine and a handle of its own, so fault counters and values written by Set2 do
// not reach the next row. The steps of one row share them, and their order matters: paging keys,
// request numbers and fault counts carry over from step to step.
TEST(InProcessHook, AnswersFromTheStateAndShowsEveryFaultRule) {
    struct Row {
        const char *what;
        // Lines in the state file's own syntax, added after the base state; empty for a row
        // without faults.
        const char *faults;
        std::vector<Step> steps;
    };
    const Bytes echo_version = packet(1, {});
    // Takes number 2 because it follows echo_version on the same channel, and a number lower than
    // the last is refused. The same number may come again: the row with the dropped reply sends
    // number 1 twice and is answered the second time.
    const Bytes echo_capability = packet(1, text("capability text"), 0x04, 2);
    // Get2 leaves out what the state lacks: object 999 is missing from the reply, the count is 2,
    // and 501 lists no attribute 2. A list page has status 29 while more remains, and the last has
    // status 1 and key 0. In the clock's answer 0x7E4 is 2020, the next digit is month 3, 0x0E and
    // 0x1E are 14 and 30, and 0x7530 is 30000, the 30 seconds in milliseconds. An empty request
    // only reads again, which is how the third step collects the reply held back by two timeouts.
    const std::vector<Row> rows = {
        {"Get2 from the state",
         "",
         {{1,
           get2({601, 501, 999}, {1, 2}),
           0,
           {"#1 1 count=2 object=601 entries={1:0x0007,2:0x7265616479} object=501 "
            "entries={1:0x12345678}"},
           kTimedOut}}},
        {"GetListElement paged by the reply size",
         "",
         {{1,
           list_element(0, 1, 1),
           0,
           {"#1 29 key=2 f2=0 f3=601 f4=5 f5=0 f6=0 count=2 data=0xA1A1A2A2"},
           kTimedOut},
          {1,
           list_element(2, 3, 2),
           0,
           {"#2 29 key=4 f2=0 f3=601 f4=5 f5=0 f6=0 count=2 data=0xA3A3A4A4"},
           kTimedOut},
          {1,
           list_element(4, 3, 3),
           0,
           {"#3 1 key=0 f2=0 f3=601 f4=5 f5=0 f6=0 count=1 data=0xA5A5"},
           kTimedOut}}},
        {"ListObjects2 paged by the reply size",
         "",
         {{1,
           list_objects(0, 1, 1),
           0,
           {"#1 29 key=1 f2=0 f3=0 f4=0 f5=0 f6=0 f7=0 objects=[501]"},
           kTimedOut},
          {1,
           list_objects(1, 3, 2),
           0,
           {"#2 29 key=2 f2=0 f3=0 f4=0 f5=0 f6=0 f7=0 objects=[601]"},
           kTimedOut},
          {1,
           list_objects(2, 3, 3),
           0,
           {"#3 1 key=0 f2=0 f3=0 f4=0 f5=0 f6=0 f7=0 objects=[2012]"},
           kTimedOut}}},
        {"a three-part resource on channel 2",
         "",
         {{2,
           packet(49, be({{2001, 4}})),
           0,
           {"#1 1 more f1=2001 data=\"part1\"", "#1 1 more f1=2001 data=\"part2\"",
            "#1 1 f1=2001 data=\"part3\""},
           kTimedOut}}},
        {"Echo version, then the capability answer",
         "",
         {{1, echo_version, 0, {"#1 1 answer=0x10"}, kTimedOut},
          {1, echo_capability, 0, {"#2 1 answer=0x79657300"}, kTimedOut}}},
        {"Set2 is read back by Get2, the clock by GetDateTime",
         "",
         {{1,
           packet(105, be({{0, 1}, {0, 1}, {501, 4}, {9, 2}}) + text("hi")),
           0,
           {"#1 1 object=501 attribute=9 data=\"hi\""},
           kTimedOut},
          {1, get2({501}, {9}, 2), 0, {"#2 1 count=1 object=501 entries={9:0x6869}"}, kTimedOut},
          {1,
           packet(16, {}, 0x04, 3),
           0,
           {"#3 1 datetime=0x7E4320000E1E7530 f2=0 f3=0"},
           kTimedOut}}},
        {"a method's canned reply by its leading parameter bytes",
         "",
         {{1,
           packet(29, be({{0, 4}, {8192, 2}, {0, 1}, {12, 1}})),
           0,
           {"#1 1 object=0 method=8192 result=0x01"},
           kTimedOut}}},
        {"a password check",
         "",
         {{1, packet(80, be({{1, 4}, {1234, 4}})), 0, {"#1 1 f1=1 f2=1 f3=0"}, kTimedOut},
          {1, packet(80, be({{1, 4}, {1235, 4}}), 0x04, 2), 0, {"#2 13"}, kTimedOut}}},
        {"a status for an operation and object",
         "fault status Get2 34 object 501",
         {{1, get2({601}, {1}), 0, {"#1 1 count=1 object=601 entries={1:0x0007}"}, kTimedOut},
          {1, get2({601, 501}, {1}, 2), 0, {"#2 34"}, kTimedOut}}},
        {"34 when Get2 asks for more than one object",
         "fault get2-limit 1 34",
         {{1, get2({601, 501}, {1}), 0, {"#1 34"}, kTimedOut}}},
        {"a stale request number",
         "fault stale-number 2",
         {{1, echo_version, 0, {"#1 1 answer=0x10"}, kTimedOut},
          {1, echo_capability, 0, {"#1 1 answer=0x79657300"}, kTimedOut}}},
        {"a truncated reply", "fault truncate-reply 1", {{1, echo_capability, 0, {}, kTimedOut}}},
        {"a dropped reply, then the resend is answered",
         "fault drop-reply 1",
         {{1, echo_version, 0, {}, kTimedOut},
          {1, echo_version, 0, {"#1 1 answer=0x10"}, kTimedOut}}},
        {"one byte per read still makes whole packets",
         "fault trickle",
         {{1,
           get2({601}, {2}),
           0,
           {"#1 1 count=1 object=601 entries={2:0x7265616479}"},
           kTimedOut}}},
        {"4206 on the first two reads",
         "fault timeout-reads 2",
         {{1, echo_version, 0, {}, kTimedOut},
          {1, {}, 0, {}, kTimedOut},
          {1, {}, 0, {"#1 1 answer=0x10"}, kTimedOut}}},
        {"4107 on the first write", "fault would-block-write 1", {{1, echo_version, 4107, {}, 0}}},
        {"a transport failure at the second request",
         "fault transport-failure 2 4101",
         {{1, echo_version, 0, {"#1 1 answer=0x10"}, kTimedOut},
          {1, echo_capability, 4101, {}, 0}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        std::string error;
        auto state = zvsim::parse_state(std::string(kBaseState) + row.faults + "\n", error);
        // Stops at a state that did not parse, since the next line takes the value out of it.
        ASSERT_TRUE(state) << error;
        zvsim::Engine engine(std::move(*state));
        void *h = zvsim::zrio_attach(engine);
        // The handle works on this engine, so the engine must outlive it; zrioDestroy comes last
        // in the loop body, before the engine goes out of scope.
        ASSERT_EQ(zvsim::zrioOpen(h, 1, 0, nullptr, 1000), 0);
        // 258 is 0x102. The resource row reads and writes with plain 2, but opening and closing
        // use the full number.
        ASSERT_EQ(zvsim::zrioOpen(h, 258, 0, nullptr, 1000), 0);
        for (std::size_t i = 0; i < row.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i));
            const Step &step = row.steps[i];
            const Outcome o = exchange(h, step);
            EXPECT_EQ(o.write_code, step.write_code);
            EXPECT_EQ(o.replies, step.replies);
            EXPECT_EQ(o.read_code, step.read_code);
        }
        // The faults are the printer's doing, so even with them no request may be refused. The
        // message after << is built only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(engine.refusals().empty()) << engine.refusals().front().reason;
        EXPECT_EQ(zvsim::zrioClose(h, 258), 0);
        EXPECT_EQ(zvsim::zrioClose(h, 1), 0);
        zvsim::zrioDestroy(h);
    }
}

// A test changes the printer between queries by rewriting its state file: the change shows in the
// next answer, a rewrite that does not parse keeps the state that was, and a later good one is
// read again.
TEST(InProcessHook, AChangedStateFileIsReadBeforeTheNextRequest) {
    zv::test::TempDir temp("zvsim-reread");
    const std::string path = temp.path() + "/state";
    // Builds a complete state in which only attribute 2 of object 601 varies, so an answer shows
    // which version of the file it came from.
    const auto state_with = [](const char *value) {
        return std::string("object 601 class 1\nattr 601 2 text:") + value + "\n";
    };
    zv::test::writeFile(path, state_with("ready"));
    std::string error;
    auto state = zvsim::load_state(path, error);
    ASSERT_TRUE(state) << error;
    zvsim::Engine engine(std::move(*state));
    // The engine starts from the state already loaded; it is this call that tells it which file to
    // look at again.
    engine.watch_state_file(path);
    void *h = zvsim::zrio_attach(engine);
    ASSERT_EQ(zvsim::zrioOpen(h, 1, 0, nullptr, 1000), 0);
    // Only the channel and the request of this Step matter, because exchange() does not look at
    // the expected values. A missing reply gives an empty string, which fails the comparison
    // instead of reading from an empty list. The numbers go up from 1 to 4, as the engine demands.
    const auto ask = [&](uint16_t number) {
        const Outcome o = exchange(h, {1, get2({601}, {2}, number), 0, {}, 0});
        return o.replies.empty() ? std::string() : o.replies.front();
    };
    const std::string ready = "entries={2:0x7265616479}";  // "ready"
    const std::string low = "entries={2:0x6C6F77}";        // "low"
    EXPECT_NE(ask(1).find(ready), std::string::npos);
    zv::test::writeFile(path, state_with("low"));
    EXPECT_NE(ask(2).find(low), std::string::npos);
    zv::test::writeFile(path, "attr 601 2 nonsense:1\n");
    // The rewrite before this does not parse, so the answer still comes from the state with "low".
    EXPECT_NE(ask(3).find(low), std::string::npos);
    zv::test::writeFile(path, state_with("ready"));
    EXPECT_NE(ask(4).find(ready), std::string::npos);
    bool kept = false;
    // Looks for a log line that begins with "state: kept". It shows that the bad file was read and
    // turned down, which the unchanged answer alone would not prove.
    for (const std::string &line : engine.lines()) kept |= line.rfind("state: kept", 0) == 0;
    EXPECT_TRUE(kept);
    zvsim::zrioDestroy(h);
}

TEST(InProcessHook, OpenAndCloseFaults) {
    std::string error;
    // The first rule makes the print channel, 0, refuse to open, while channel 1 still opens. The
    // second names the channel and the code that its close returns.
    auto state = zvsim::parse_state("fault busy-print-open\nfault refuse-close 1 4112\n", error);
    ASSERT_TRUE(state) << error;
    zvsim::Engine engine(std::move(*state));
    void *h = zvsim::zrio_attach(engine);
    EXPECT_EQ(zvsim::zrioOpen(h, 0, 0, nullptr, 1000), 4112);
    EXPECT_EQ(zvsim::zrioOpen(h, 1, 0, nullptr, 1000), 0);
    EXPECT_EQ(zvsim::zrioClose(h, 1), 4112);
    zvsim::zrioDestroy(h);
}

// The refusal does not show in the write, which returns 0. It shows in the next read, which fails
// with a reset and a length of 0, and in the engine's list of refusals.
TEST(InProcessHook, AMalformedPacketGetsNoReplyAndClosesTheConnection) {
    std::string error;
    auto state = zvsim::parse_state("", error);
    zvsim::Engine engine(std::move(*state));
    void *h = zvsim::zrio_attach(engine);
    ASSERT_EQ(zvsim::zrioOpen(h, 1, 0, nullptr, 1000), 0);
    // The object count says 5, but only 601 and an attribute count of 0 follow.
    Bytes bad = packet(102, be({{492, 2}, {0, 1}, {0, 1}, {5, 2}, {601, 4}, {0, 2}}));
    int32_t length = static_cast<int32_t>(bad.size());
    EXPECT_EQ(zvsim::zrioWrite(h, 1, bad.data(), &length, 100), 0);
    uint8_t buffer[64];
    length = sizeof(buffer);
    EXPECT_EQ(zvsim::zrioRead(h, 1, buffer, &length, 100), 4096 + ECONNRESET);
    EXPECT_EQ(length, 0);
    ASSERT_EQ(engine.refusals().size(), 1u);
    EXPECT_EQ(engine.refusals()[0].reason, "Get2: objects count 5 runs past the body");
    // 20 bytes of header, 2 of limit, 1 for the zero byte, 1 for the empty string's length and 2
    // of count: the place where the objects begin.
    EXPECT_EQ(engine.refusals()[0].offset, 26u);
    // So is a request number that goes back.
    zvsim::Engine second(std::move(*zvsim::parse_state("", error)));
    void *h2 = zvsim::zrio_attach(second);
    ASSERT_EQ(zvsim::zrioOpen(h2, 1, 0, nullptr, 1000), 0);
    for (uint16_t number : {5, 4}) {
        const Bytes echo = packet(1, {}, 0x04, number);
        length = static_cast<int32_t>(echo.size());
        // The result is left unchecked because the engine's list of refusals, read after the loop,
        // is what tells whether number 4 was turned down.
        zvsim::zrioWrite(h2, 1, echo.data(), &length, 100);
    }
    ASSERT_EQ(second.refusals().size(), 1u);
    EXPECT_EQ(second.refusals()[0].reason, "request number 4 after 5");
    zvsim::zrioDestroy(h);
    zvsim::zrioDestroy(h2);
}

TEST(InProcessHook, EventsAreDeliveredOnceInAFreshBuffer) {
    std::string error;
    // The typed values make up the event's body in order: word 5, one record, number 24, length 3
    // and its three bytes.
    auto state = zvsim::parse_state("event u32:5 u8:1 u16:24 u8:3 hex:000107\n", error);
    ASSERT_TRUE(state) << error;
    zvsim::Engine engine(std::move(*state));
    void *h = zvsim::zrio_attach(engine);
    void *buffer = nullptr;
    // Goes in as the largest packet the caller accepts and comes back as the size of the one
    // delivered.
    int32_t length = 4096;
    ASSERT_EQ(zvsim::zrioEventRead(h, 1, &buffer, &length, 0), 0);
    ASSERT_NE(buffer, nullptr);
    const auto r = zvjobdump::read_event_packet(
        std::span(static_cast<const uint8_t *>(buffer), static_cast<std::size_t>(length)));
    // The buffer handed out by zrioEventRead belongs to the caller and is released with free.
    std::free(buffer);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.packet.find("event")->number, 24u);
    // Set again because the call before overwrote it. With no event left the call still returns 0,
    // and only the length of 0 says that nothing came.
    length = 4096;
    EXPECT_EQ(zvsim::zrioEventRead(h, 1, &buffer, &length, 0), 0);
    EXPECT_EQ(length, 0);
    zvsim::zrioDestroy(h);
}

TEST(InProcessHook, AnEventLargerThanTheCallersBufferStaysQueued) {
    std::string error;
    zvsim::Engine engine(std::move(*zvsim::parse_state("event u32:5 u8:0\n", error)));
    void *h = zvsim::zrio_attach(engine);
    void *buffer = nullptr;
    // 20 bytes of header, 4 for the word and 1 for the record count make 25, so 24 is one too few.
    int32_t length = 24;  // the event packet is 25 bytes
    // A refused read must hand out no buffer and set the length to 0, so there is nothing to free
    // before the second try.
    EXPECT_NE(zvsim::zrioEventRead(h, 1, &buffer, &length, 0), 0);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(length, 0);
    // The same event now fits exactly, which shows that the failed read did not take it off the
    // queue.
    length = 25;
    ASSERT_EQ(zvsim::zrioEventRead(h, 1, &buffer, &length, 0), 0);
    EXPECT_EQ(length, 25);
    std::free(buffer);
    zvsim::zrioDestroy(h);
}

}  // namespace

namespace {

// A job-stream packet as the job writers make it: flags 0 (2 on Send while more follows), number 1.
Bytes job_packet(uint16_t op, const Bytes &body, uint8_t flags = 0) {
    return packet(op, body, flags, 1);
}

// A job whose page data comes in two data packets.
Bytes whole_job(const Bytes &page_data) {
    // The page data must hold at least 5 bytes, because the unsigned subtraction would wrap around
    // below that.
    return framed_job(page_data, page_data.size() - 5);
}

// Two jobs go back to back down one channel, cut without regard to packets, so a piece can end
// inside a header or hold the end of one job and the start of the next. The engine has to join the
// pieces and still record two separate jobs.
TEST(InProcessHook, JobStreamsAreTakenWholeWhateverTheirPieces) {
    std::string error;
    zvsim::Engine engine(std::move(*zvsim::parse_state("", error)));
    void *h = zvsim::zrio_attach(engine);
    ASSERT_EQ(zvsim::zrioOpen(h, 0, 0, nullptr, 1000), 0);
    const Bytes first = raw_page_data();
    // Page data of its own lets the checks below tell the second job from the first.
    const Bytes second = raw_page_data({0x0F, 0xF0, 0xFF, 0x00});
    const Bytes job = whole_job(first) + whole_job(second);
    // Print data comes in pieces of any size, here 7 bytes at a time.
    for (std::size_t at = 0; at < job.size(); at += 7) {
        int32_t length = static_cast<int32_t>(std::min<std::size_t>(7, job.size() - at));
        ASSERT_EQ(zvsim::zrioWrite(h, 0, job.data() + at, &length, 300), 0);
    }
    ASSERT_TRUE(engine.refusals().empty()) << engine.refusals().front().reason;
    ASSERT_EQ(engine.jobs().size(), 2u);
    // The bytes keep the job's packets as they were sent, while page_data holds only what the data
    // packets carried, joined again without their framing.
    EXPECT_EQ(engine.jobs()[0].bytes, whole_job(first));
    EXPECT_EQ(engine.jobs()[0].page_data, first);
    EXPECT_EQ(engine.jobs()[1].page_data, second);
    // Listings count packets from 0, so this JobEnd is the thirteenth packet.
    EXPECT_NE(engine.jobs()[0].listing.find("#12 JobEnd"), std::string::npos)
        << engine.jobs()[0].listing;
    zvsim::zrioDestroy(h);
}

TEST(InProcessHook, JobStreamBracketsOutOfOrderAreRefused) {
    // In each row the last packet is the one that breaks a rule, and those before it are accepted.
    // The last row also sends its Send outside a document, yet the reason names the body, so a
    // packet's own form is checked before its place in the job.
    const struct {
        const char *what;
        Bytes stream;
        std::string reason;
    } cases[] = {
        {"Send before any document", job_packet(107, be({{0, 2}})) + job_packet(26, {1}),
         "Send outside a document"},
        {"a document outside a binder", job_packet(17, Bytes(13, 0)) + job_packet(23, be({{0, 4}})),
         "DocumentStart outside a binder or inside a document"},
        {"JobEnd with a binder open",
         job_packet(17, Bytes(13, 0)) + job_packet(20, be({{0, 4}})) + job_packet(19, {0}),
         "JobEnd with no job or an open binder"},
        {"a control request on the print channel", packet(102, be({{0, 2}})),
         "unknown job-stream operation 102"},
        {"a malformed Send", job_packet(107, be({{0, 2}})) + job_packet(26, {2}),
         "packet 0: Send body does not start with 0x01 or 0x06"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        zvsim::Engine engine(std::move(*zvsim::parse_state("", error)));
        // Works on a Channel directly, without a transport handle, so closed() can be asked after
        // the write.
        zvsim::Channel channel(engine, zvsim::kPrintChannel);
        channel.write(c.stream);
        EXPECT_TRUE(channel.closed());
        ASSERT_EQ(engine.refusals().size(), 1u);
        EXPECT_EQ(engine.refusals()[0].reason, c.reason);
        // A job that was opened but refused before its JobEnd must not be recorded, not even in
        // part.
        EXPECT_TRUE(engine.jobs().empty());
    }
}

}  // namespace
