// The strict control-packet reader against packets built by hand from the wire layout.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/tools/zvsimprinter/packets.h"
#include "tools/zvjob-dump/control_packet_reader.h"

namespace {

using zvjobdump::ControlResult;
using zvjobdump::Direction;
using zvsimtest::Bytes;

using zvsimtest::packet;

// The part of a listing after the header fields.
std::string fields_of(const ControlResult &r, Direction d) {
    // Cuts after the first space that follows "length=". An operation without fields, such as 16
    // with its empty body, has no such space and gives "".
    const std::string line = zvjobdump::describe_control_packet(r.packet, d);
    const std::size_t at = line.find("length=");
    const std::size_t space = line.find(' ', at);
    return space == std::string::npos ? "" : line.substr(space + 1);
}

// Each row goes through read_control_packet and is compared as listing text, so a change in a
// field's name, order, width or formatting shows up here.
TEST(ControlReader, HandBuiltRequestsDecodeToTheirFields) {
    struct Case {
        uint16_t op;
        Bytes body;
        std::string fields;
    };
    // Numbers are big-endian. In the row for 29, 0 0 0 7 is object 7, 0x20 0 is method 8192 and
    // the remaining bytes are the parameters. In the row for 112, after file 4 and f2 comes a
    // count of two entries: entry 9 has one attribute, id 5 with length 1 and value 0xAA, and
    // entry 8 has a count of 0 and lists as {}.
    const Case cases[] = {
        {1, {0x10, 'y', 'e', 's', 0}, "bytes=0x1079657300"},
        {2, {0, 1, 0, 0, 0, 2, 0, 3}, "f1=1 f2=2 f3=3"},
        {15,
         {0x7E, 0x43, 0x22, 0x00, 0x0E, 0x1E, 0x75, 0x30, 1, 0},
         "datetime=0x7E4322000E1E7530 f2=1 f3=0"},
        {16, {}, ""},
        {29, {0, 0, 0, 7, 0x20, 0, 'a', 'b'}, "object=7 method=8192 params=\"ab\""},
        {42, {0, 0, 0, 9, 2}, "object=9 mode=2"},
        {49, {0, 0, 0x07, 0xD1}, "object=2001"},
        // ListEx: the value's width follows its type (u16 for type 4, nothing for type 3).
        {56,
         {0, 0, 1, 0xEC, 1, 0, 0, 0, 5, 0, 4, 0xAB, 0xCD, 0, 9},
         "key=0 f2=492 mode=1 object=5 type=4 value=0xABCD f7=9"},
        {56,
         {0, 3, 1, 0xEC, 3, 0, 0, 0, 5, 0, 3, 0, 9},
         "key=3 f2=492 mode=3 object=5 type=3 value=\"\" f7=9"},
        {63, {0, 7, 4, 0, 1, 2, 3}, "kind=7 descriptor=0x00010203"},
        {95, {0, 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 9}, "files=[1,2] f2=9"},
        {102,
         {1, 0xEC, 0, 2, 'a', 'b', 0, 2, 0, 0, 2, 0x59, 0, 0, 0x01, 0xF5, 0, 3, 0, 1, 0, 2, 0, 3},
         "f1=492 f2=0 string=\"ab\" objects=[601,501] attributes=[1,2,3]"},
        {103,
         {0, 0, 1, 0xEC, 1, 0, 0, 0, 0, 0x02, 0x59, 0, 5, 0, 0},
         "key=0 f2=492 mode=1 f4=0 string=\"\" object=601 attribute=5 f8=0"},
        {105,
         {0, 0, 0, 0, 2, 0x59, 0, 7, 1, 2},
         "f1=0 string=\"\" object=601 attribute=7 value=0x0102"},
        {106,
         {0, 2, 0, 0, 0, 0x01, 0xF5, 0, 2, 0xEE},
         "f1=0 mode=2 string=\"\" object=501 attribute=2 value=0xEE"},
        {112,
         {0, 0, 0, 4, 1, 0, 2, 0, 0, 0, 9, 0, 1, 0, 5, 0, 1, 0xAA, 0, 0, 0, 8, 0, 0},
         "file=4 f2=1 entry=9 entries={5:0xAA} entry=8 entries={}"},
        {114,
         {0, 0, 1, 0xEC, 1, 0, 3, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         "key=0 f2=492 mode=1 f4=3 f5=2 f6=0 f7=0 f8=0"},
        // Passwords are only said to be set or not.
        {70, {0, 0, 0, 1, 0, 0, 0x30, 0x39}, "box=1 password=set"},
        {80, {0, 0, 0, 1, 0, 0, 0, 0}, "user=1 password=unset"},
        {131,
         {1, 0, 0, 0, 2, 3, 'b', 'o', 'b', 2, 'p', 'w', 0},
         "f1=1 f2=2 s1=set s2=set s3=unset"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        const ControlResult r =
            zvjobdump::read_control_packet(packet(c.op, c.body), Direction::request);
        // The fields mean something only after a successful read, so a refused packet ends the
        // test here and prints the reader's reason and offset.
        ASSERT_TRUE(r.ok()) << r.error << " at " << r.offset;
        EXPECT_EQ(r.packet.operation, c.op);
        EXPECT_EQ(fields_of(r, Direction::request), c.fields);
    }
}

// The direction chooses the layout: the body of operation 1 lists as "bytes" in a request but as
// "answer" in a reply. These packets are built with flag 0x01.
TEST(ControlReader, RepliesDecodeIncludingGet2GroupsAndPagedLists) {
    struct Case {
        uint16_t op;
        Bytes body;
        std::string fields;
    };
    // In the first row for 102, count 2 announces two groups. 0 0 2 0x59 is object 601 (2 * 256 +
    // 89), with one attribute, id 1, whose length 2 covers "ok", or 0x6F6B. Object 501 follows
    // with an attribute count of 0.
    const Case cases[] = {
        {1, {0x10}, "answer=0x10"},
        {2,
         {0, 1, 0, 0, 0, 2, 0, 1, 6, 1, 2, 3, 4, 0, 5},
         "f1=1 f2=2 kind=1 descriptor=0x010203040005"},
        {102,
         {0, 2, 0, 0, 2, 0x59, 0, 1, 0, 1, 0, 2, 'o', 'k', 0, 0, 1, 0xF5, 0, 0},
         "count=2 object=601 entries={1:0x6F6B} object=501 entries={}"},
        {103,
         {0, 7, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0xAA, 0xBB},
         "key=7 f2=0 f3=1 f4=0 f5=0 f6=0 count=2 data=0xAABB"},
        {114,
         {0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x2A},
         "key=9 f2=0 f3=0 f4=0 f5=0 f6=0 f7=0 objects=[42]"},
        // A refusal carries no body at all.
        {102, {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        const ControlResult r =
            zvjobdump::read_control_packet(packet(c.op, c.body, 0x01), Direction::reply);
        ASSERT_TRUE(r.ok()) << r.error << " at " << r.offset;
        EXPECT_EQ(fields_of(r, Direction::reply), c.fields);
    }
}

// Each damaged packet must give both a reason and the exact offset. Offsets count from the start
// of the packet, so those inside a body are written as 20, the header size, plus the place in the
// body.
TEST(ControlReader, MalformedPacketsAreRefusedWithReasonAndOffset) {
    // A valid Get2 body of 15 bytes. The copies made from it differ in one respect each, so the
    // reason reported can come only from that change.
    const Bytes get2 = {1, 0xEC, 0, 1, 'a', 0, 1, 0, 0, 2, 0x59, 0, 1, 0, 1};
    Bytes wrong_magic = packet(102, get2);
    wrong_magic[1] = 0xCB;
    Bytes version = packet(102, get2);
    version[2] = 0x11;
    Bytes short_by_one = packet(102, get2);
    short_by_one.pop_back();
    Bytes long_by_one = packet(102, get2);
    long_by_one.push_back(0);
    // A packet with an empty body is just the 20-byte header; taking one byte off leaves 19, which
    // is also the offset reported.
    Bytes nineteen = packet(16, {});
    nineteen.pop_back();
    struct Case {
        const char *what;
        Bytes bytes;
        Direction direction;
        // Looked for as a part of the reader's message, while the offset below must match exactly.
        std::string reason;
        std::size_t offset;
    };
    // A wrong body length is reported at 8, where the length field sits after magic, version,
    // flags, operation and request number. A count or length that runs too far is reported just
    // after itself: in "object count past the end" the limit takes 2 bytes, f2 and the empty
    // string 1 each and the count 2, which gives 20 + 6.
    const Case cases[] = {
        {"nineteen bytes", nineteen, Direction::request, "shorter than a header", 19},
        {"wrong magic", wrong_magic, Direction::request, "wrong magic", 0},
        {"version 0x11", version, Direction::request, "version 0x11", 2},
        {"a byte short", short_by_one, Direction::request, "body length 15 but 14 bytes came", 8},
        {"a byte long", long_by_one, Direction::request, "body length 15 but 16 bytes came", 8},
        {"unknown operation", packet(200, {}), Direction::request, "unknown operation 200", 4},
        {"job-stream operation on control", packet(26, {1}), Direction::request,
         "unknown operation 26", 4},
        {"request without flag 0x04", packet(16, {}, 0x00), Direction::request,
         "request flags 0x00", 3},
        {"object count past the end", packet(102, {1, 0xEC, 0, 0, 0, 5, 0, 0, 0, 1}),
         Direction::request, "Get2: objects count 5 runs past the body", 20 + 6},
        {"String8 past the end", packet(102, {1, 0xEC, 0, 9, 'a'}), Direction::request,
         "Get2: string String8 runs past the body", 20 + 4},
        {"fixed field missing", packet(42, {0, 0, 0, 9}), Direction::request,
         "Reset: mode runs past the body", 20 + 4},
        {"bytes left over", packet(11, {0, 0, 0, 1, 0}), Direction::request,
         "Delete: 1 bytes left over", 20 + 4},
        {"descriptor of the wrong length", packet(63, {0, 1, 4, 1, 2, 3, 4}), Direction::request,
         "resource descriptor of kind 1 has length 4", 20 + 3},
        {"attribute value past the end",
         packet(102, {0, 1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 9, 'x'}, 0x01), Direction::reply,
         "Get2: attribute 1 value of 9 bytes runs past the body", 20 + 12},
        {"Get2 reply count not the groups", packet(102, {0, 2, 0, 0, 0, 1, 0, 0}, 0x01),
         Direction::reply, "Get2: object count 2 but 1 objects came", 20 + 8},
        {"list count past the end",
         packet(114, {0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1}, 0x01),
         Direction::reply, "ListObjects2: objects count 2 runs past the body", 20 + 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ControlResult r = zvjobdump::read_control_packet(c.bytes, c.direction);
        EXPECT_FALSE(r.ok());
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        EXPECT_EQ(r.offset, c.offset) << r.error;
    }
}

TEST(ControlReader, EventPacketsSplitIntoRecords) {
    // Word 5, a count of 2, then the records, each a two-byte number, a one-byte length and that
    // many bytes: 24 with the three bytes 0 1 7, and 94 with none.
    const Bytes body = {0, 0, 0, 5, 2, 0, 24, 3, 0, 1, 7, 0, 94, 0};
    const ControlResult r = zvjobdump::read_event_packet(packet(0, body, 0x01));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.packet.number("word"), 5u);
    EXPECT_EQ(r.packet.number("count"), 2u);
    // The second argument of find picks among fields of the same name. This check comes first
    // because the lines below dereference the result.
    ASSERT_NE(r.packet.find("event", 1), nullptr);
    EXPECT_EQ(r.packet.find("event", 0)->number, 24u);
    EXPECT_EQ(r.packet.find("event", 0)->bytes, (Bytes{0, 1, 7}));
    EXPECT_EQ(r.packet.find("event", 1)->number, 94u);
    EXPECT_TRUE(r.packet.find("event", 1)->bytes.empty());

    Bytes three = body;
    // The count now promises a third record, but the body ends after the second, so the refusal
    // points at the end of the packet: 20 + 14 = 34.
    three[4] = 3;
    const ControlResult past = zvjobdump::read_event_packet(packet(0, three, 0x01));
    EXPECT_EQ(past.error, "event record 3 of 3 runs past the body");
    EXPECT_EQ(past.offset, 20 + body.size());
}

// The size comes from the header alone: 20 plus the body length 3 is 23. With 19 bytes the header
// is not complete, and with a wrong magic it is not a packet; both give 0, so the value alone does
// not tell the two apart.
TEST(ControlReader, AnnouncedSizeFramesAStream) {
    const Bytes p = packet(1, {1, 2, 3});
    EXPECT_EQ(zvjobdump::announced_packet_size(p), 23u);
    EXPECT_EQ(zvjobdump::announced_packet_size(std::span(p).first(19)), 0u);
    Bytes bad = p;
    bad[0] = 0;
    EXPECT_EQ(zvjobdump::announced_packet_size(bad), 0u);
}

}  // namespace
