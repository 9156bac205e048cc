// Each operation through a bound session over the recording hook: the request as the independent
// reader decodes it, and the scripted reply as the operation's reader hands it out.
#include "comm/ordo/ordo_ops.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/comm/ordo/hook_double.h"
#include "tools/zvjob-dump/control_packet_reader.h"

namespace zv::ordo::test {
namespace {

// Checks the operations against scripted answers, so that odd, short and refused replies can be
// tried as well as good ones. A Session binds over a recording hook; a test queues a reply, calls
// an operation, then compares the recorded request and the output record with known values.
// Replies are matched by request number, so the queued number has to follow the session's counter,
// which starts at 1. Some tests skip the session and call a reader or writer directly on a packet.
// The two user words differ in every byte, so swapped words or bytes would show.
const _UserInfo kUser{0x0A0B0C0Du, 0x01020304u};

// A control session whose every answer the test scripts.
struct Session {
    HookDouble hook;
    ordoGlueRec glue{};
    ordoBindParams params{};
    _EndPoint peer{};
    ordoSessionRec *session = nullptr;

    // Points g_hook at this object's hook before binding. A second Session alive at the same time
    // would take g_hook over, so the tests use one at a time.
    Session() {
        g_hook = &hook;
        hook.open_result = 0;
        params.address = "usb://sim";
        params.transport = &hook;
        params.glue = &glue;
        params.bindMode = ORDO_BIND_CONTROL;
        params.endPoint.type = ORDO_EP_USB;
        EXPECT_EQ(ORDO_Bind(&params, &params.endPoint, &peer, nullptr, &session), 1);
    }
    // hook.closes is emptied before the unbind, so entries left there by a test play no part in
    // it. The transport information is released with std::free once the session is gone.
    ~Session() {
        if (session != nullptr) {
            hook.closes.clear();
            ORDO_Unbind(session);
        }
        std::free(glue.transportInformation);
    }
    // The last request written, decoded.
    zvjobdump::ControlPacket lastRequest() {
        const auto writes = hook.on("write");
        // An EXPECT followed by a plain return, since a gtest ASSERT cannot be used in a function
        // that returns a value. The test is marked as failed and goes on with an empty packet.
        EXPECT_FALSE(writes.empty());
        if (writes.empty()) return {};
        const auto result =
            zvjobdump::read_control_packet(writes.back().bytes, zvjobdump::Direction::request);
        EXPECT_TRUE(result.ok()) << result.error;
        return result.packet;
    }
};

using Fields = std::vector<std::pair<std::string, uint32_t>>;

// Request and reply are set independently and often differ: CancelJob sends job 7 and is answered
// with 8. An output that was merely copied from the input would then be noticed.
struct Case {
    const char *name;
    uint16_t operation;
    Fields request;  // fields of the request as decoded
    Bytes reply;     // the reply body
    // Calls the operation and checks its output record; returns the status.
    std::function<int16_t(ordoSessionRec *)> call;
};

// A case is called three times on one session: twice with its full reply, and a third time with
// the last byte of the reply removed.
TEST(OrdoOperations, EachFixedOperationWritesItsFieldsAndReadsItsReply) {
    const Case cases[] = {
        {"Delete",
         11,
         {{"object", 0x11223344}},
         {0x11, 0x22, 0x33, 0x44},
         [](ordoSessionRec *s) {
             const _ParamObject in{0x11223344};
             _ParamObject out{};
             const int16_t rc = ORDO_Delete(s, &kUser, &in, &out);
             // The record is examined only on status 1, because the same lambda also runs with the
             // shortened reply, where the call returns 2. The other cases have this condition for
             // the same reason.
             if (rc == 1) {
                 EXPECT_EQ(out.object, 0x11223344u);
             }
             return rc;
         }},
        {"CancelJob",
         31,
         {{"job", 7}},
         {0, 0, 0, 8},
         [](ordoSessionRec *s) {
             const _ParamObject in{7};
             _ParamObject out{};
             const int16_t rc = ORDO_CancelJob(s, &kUser, &in, &out);
             if (rc == 1) {
                 EXPECT_EQ(out.object, 8u);
             }
             return rc;
         }},
        {"PauseJob",
         32,
         {{"job", 9}},
         {0, 0, 1, 0},
         [](ordoSessionRec *s) {
             const _ParamObject in{9};
             _ParamObject out{};
             const int16_t rc = ORDO_PauseJob(s, &kUser, &in, &out);
             if (rc == 1) {
                 // Numbers arrive high byte first, so 0, 0, 1, 0 is 256.
                 EXPECT_EQ(out.object, 256u);
             }
             return rc;
         }},
        {"ResumeJob",
         33,
         {{"job", 10}},
         {0x80, 0, 0, 0},
         [](ordoSessionRec *s) {
             const _ParamObject in{10};
             _ParamObject out{};
             const int16_t rc = ORDO_ResumeJob(s, &kUser, &in, &out);
             if (rc == 1) {
                 // The top bit is set to show that the number is handled as unsigned.
                 EXPECT_EQ(out.object, 0x80000000u);
             }
             return rc;
         }},
        {"PromoteJob",
         34,
         {{"job", 5}, {"f2", 6}},
         {0, 0, 0, 1, 0, 0, 0, 2},
         [](ordoSessionRec *s) {
             const _ParamObjectx2 in{5, 6};
             _ParamObjectx2 out{};
             const int16_t rc = ORDO_PromoteJob(s, &kUser, &in, &out);
             if (rc == 1) {
                 EXPECT_EQ(out.object, 1u);
                 EXPECT_EQ(out.second, 2u);
             }
             return rc;
         }},
        {"Enable",
         38,
         {{"object", 3}},
         {0, 0, 0, 3},
         [](ordoSessionRec *s) {
             const _ParamObject in{3};
             _ParamObject out{};
             const int16_t rc = ORDO_Enable(s, &kUser, &in, &out);
             if (rc == 1) {
                 EXPECT_EQ(out.object, 3u);
             }
             return rc;
         }},
        {"Disable",
         39,
         {{"object", 4}},
         {0, 0, 0, 4},
         [](ordoSessionRec *s) {
             const _ParamObject in{4};
             _ParamObject out{};
             const int16_t rc = ORDO_Disable(s, &kUser, &in, &out);
             if (rc == 1) {
                 EXPECT_EQ(out.object, 4u);
             }
             return rc;
         }},
        {"Reset",
         42,
         {{"object", 12}, {"mode", 2}},
         {0, 0, 0, 12, 3},
         [](ordoSessionRec *s) {
             const _ParamObjectWithMode in{12, 2};
             _ParamObjectWithMode out{};
             const int16_t rc = ORDO_Reset(s, &kUser, &in, &out);
             if (rc == 1) {
                 EXPECT_EQ(out.object, 12u);
                 // The request carried mode 2 and the reply 3, so this value can only have come
                 // from the reply.
                 EXPECT_EQ(out.mode, 3);
             }
             return rc;
         }},
        {"CheckFileBoxPassword",
         70,
         {{"box", 21}, {"password", 1234}},
         {0, 0, 0, 21, 2},
         [](ordoSessionRec *s) {
             const _ParamObjectWithPassword in{21, 1234};
             _ParamObjectWithAuthority out{};
             const int16_t rc = ORDO_CheckFileBoxPassword(s, &kUser, &in, &out);
             if (rc == 1) {
                 EXPECT_EQ(out.object, 21u);
                 EXPECT_EQ(out.authority, 2);
             }
             return rc;
         }},
        {"ChangeFileBoxPassword",
         71,
         {{"box", 22}, {"f2", 1}, {"f3", 2}, {"f4", 3}, {"f5", 1}},
         {0, 0, 0, 22, 1},
         [](ordoSessionRec *s) {
             const _InParamChangeFileBoxPassword in{22, 1, 2, 3, 1};
             _ParamObjectWithMode out{};
             const int16_t rc = ORDO_ChangeFileBoxPassword(s, &kUser, &in, &out);
             if (rc == 1) {
                 EXPECT_EQ(out.object, 22u);
                 EXPECT_EQ(out.mode, 1);
             }
             return rc;
         }},
        {"CheckUserPassword",
         80,
         {{"user", 500}, {"password", 99}},
         {0, 0, 1, 0xF4, 1, 0},
         [](ordoSessionRec *s) {
             const _ParamUserIDPassword in{500, 99};
             _OutParamCheckUserPassword out{};
             const int16_t rc = ORDO_CheckUserPassword(s, &kUser, &in, &out);
             if (rc == 1) {
                 // 0x01F4 is 500; the two bytes after it go to first and second.
                 EXPECT_EQ(out.value, 500u);
                 EXPECT_EQ(out.first, 1);
                 EXPECT_EQ(out.second, 0);
             }
             return rc;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Session s;
        // Two requests in a row: numbers 1 and 2, each reply matched to its own number.
        for (uint16_t number = 1; number <= 2; ++number) {
            // The reply is queued before the call, because the operation writes its request and
            // reads the answer within one call.
            s.hook.reads.push_back({0, reply_packet(number, 1, c.reply)});
            EXPECT_EQ(c.call(s.session), 1);
            const auto request = s.lastRequest();
            EXPECT_EQ(request.operation, c.operation);
            EXPECT_EQ(request.request, number);
            EXPECT_EQ(request.flags, kOrdoFlagRequest);
            EXPECT_EQ(request.user0, kUser.word0);
            EXPECT_EQ(request.user1, kUser.word1);
            for (const auto &[field, value] : c.request) {
                // A field the decoded packet lacks would give 0xDEADBEEF, which no case expects,
                // and so cannot be mistaken for a match.
                EXPECT_EQ(request.number(field, 0xDEADBEEF), value) << field;
            }
        }
        // A reply one byte short of its fixed fields is malformed.
        Bytes shorter(c.reply.begin(), c.reply.end() - 1);
        // This is the session's third request, so the reply must carry 3; its length is then the
        // one thing wrong with it.
        s.hook.reads.push_back({0, reply_packet(3, 1, shorter)});
        EXPECT_EQ(c.call(s.session), 2);
    }
}

// Calls the reader directly, with the expected request number as third argument. The 77 in the
// record is a marker: as long as it is there, nothing was written.
TEST(OrdoOperations, ReadersKeepTheRecordOnRefusalsAndWrongNumbers) {
    _ParamObject out{77};
    const Bytes refused = reply_packet(4, 9, {0, 0, 0, 1});
    // A status of refusal is returned as it came, here 9, although the body holds a well-formed
    // object number.
    EXPECT_EQ(get_Delete(refused.data(), refused.size(), 4, &out), 9);
    EXPECT_EQ(out.object, 77u);
    const Bytes other = reply_packet(5, 1, {0, 0, 0, 1});
    // The packet is numbered 5 and 4 is expected: status 12, even though the printer's own status
    // is 1.
    EXPECT_EQ(get_Delete(other.data(), other.size(), 4, &out), 12);
    EXPECT_EQ(out.object, 77u);
    // The body the header announces is longer than what arrived.
    EXPECT_EQ(get_Delete(other.data(), other.size() - 1, 5, &out), 2);
    EXPECT_EQ(out.object, 77u);
    // An accepted empty body fills nothing.
    const Bytes empty = reply_packet(6, 1, {});
    // Status 1 therefore does not prove that the record was filled. An empty body passes, whereas
    // a body that is merely too short gives 2.
    EXPECT_EQ(get_Delete(empty.data(), empty.size(), 6, &out), 1);
    EXPECT_EQ(out.object, 77u);
}

// The counter's value is the request number, except that a counter at 0 (fresh, or wrapped past
// 65535) is written as 1; the reply check then expects the number that was written.
TEST(OrdoOperations, ACounterAtZeroIsWrittenAsOne) {
    const struct {
        // counter is the value before the call, written the number in the packet, and after the
        // value left behind. From 65535 the 16-bit counter wraps to 0, and from 0 the number
        // written is 1, so the next value is 2.
        uint16_t counter, written, after;
    } rows[] = {{0, 1, 2}, {1, 1, 2}, {65535, 65535, 0}, {300, 300, 301}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.counter);
        uint8_t buffer[64] = {};
        uint16_t counter = row.counter;
        const _ParamObject in{601};
        // The 24 bytes are the 20-byte header and one 32-bit object number.
        ASSERT_EQ(make_Delete(buffer, sizeof buffer, &counter, &kUser, &in), 24);
        // The request number is in bytes 6 and 7, high byte first: 300 is 0x01 and 0x2C.
        EXPECT_EQ(buffer[6] << 8 | buffer[7], row.written);
        EXPECT_EQ(counter, row.after);
    }

    // Through a session: the request after number 65535 carries 1 and its reply is matched.
    Session s;
    // Sets the counter directly to its last value, which saves sending 65534 requests to reach the
    // wrap.
    s.session->nextRequest = 65535;
    s.hook.reads.push_back({0, reply_packet(65535, 1, {0, 0, 0, 1})});
    s.hook.reads.push_back({0, reply_packet(1, 1, {0, 0, 0, 2})});
    const _ParamObject in{601};
    _ParamObject out{};
    EXPECT_EQ(ORDO_Delete(s.session, &kUser, &in, &out), 1);
    EXPECT_EQ(out.object, 1u);
    EXPECT_EQ(ORDO_Delete(s.session, &kUser, &in, &out), 1);
    EXPECT_EQ(out.object, 2u);
    EXPECT_EQ(s.lastRequest().request, 1);
}

// Status 4 on a list page means "more follows": the ListObjects2 and GetListElement readers hand
// out what the page carries, as they do for 29; any other reader returns 4 as a failure.
TEST(OrdoOperations, StatusFourIsAListPageOnlyForTheListReaders) {
    // ListObjects2: key 0x0011, four fixed fields, count 2, objects 1 and 2.
    const Bytes objects{0x00, 0x11, 0,    0,    0, 0, 0, 0, 0, 0, 0, 0,
                        0,    0,    0x00, 0x02, 0, 0, 0, 1, 0, 0, 0, 2};
    // The same body is read under the three statuses, and the status comes back unchanged, so a
    // caller can tell a page with more to come from the last one.
    for (const uint16_t status : {uint16_t(4), uint16_t(29), uint16_t(1)}) {
        SCOPED_TRACE(status);
        const Bytes packet = reply_packet(7, status, objects);
        _OutParamListObjects2 listed{};
        ASSERT_EQ(get_listObject2(packet.data(), packet.size(), 7, &listed), status);
        EXPECT_EQ(listed.key, 0x11);
        ASSERT_EQ(listed.count, 2);
        // The pointer is checked with ASSERT because the lines below read through it.
        ASSERT_NE(listed.objects, nullptr);
        EXPECT_EQ(listed.objects[0], 1u);
        EXPECT_EQ(listed.objects[1], 2u);
        ORDO_FreeMemory(listed.objects);
    }
    // GetListElement: key 7, object 601, attribute 9, two fixed words, count 2, four data bytes.
    const Bytes elements{0, 7, 0, 0, 0, 2, 0x59, 0, 9, 0, 0, 0, 0, 0, 2, 0xAA, 0xBB, 0xCC, 0xDD};
    const Bytes page = reply_packet(8, 4, elements);
    _OutParamList list{};
    ASSERT_EQ(get_getListElement(page.data(), page.size(), 8, &list), 4);
    EXPECT_EQ(list.key, 7);
    EXPECT_EQ(list.object, 601u);
    EXPECT_EQ(list.count, 2);
    // count is in elements and length in bytes: two elements, four bytes.
    ASSERT_EQ(list.length, 4u);
    EXPECT_EQ(Bytes(list.data, list.data + list.length), (Bytes{0xAA, 0xBB, 0xCC, 0xDD}));
    ORDO_FreeMemory(list.data);

    // The same status to a Get2 or a Delete is a refusal: nothing handed out.
    const Bytes answered = reply_packet(9, 4, {0, 1, 0, 0, 0x02, 0x59, 0, 0});
    _OutParamGet2 get2{};
    // The body would be a valid answer (one object, 601, with no entries), so the status alone is
    // what keeps the data back.
    EXPECT_EQ(get_get2(answered.data(), answered.size(), 9, &get2), 4);
    EXPECT_EQ(get2.data, nullptr);
    EXPECT_EQ(get2.count, 0);
    _ParamObject deleted{77};
    const Bytes gone = reply_packet(10, 4, {0, 0, 0, 1});
    EXPECT_EQ(get_Delete(gone.data(), gone.size(), 10, &deleted), 4);
    EXPECT_EQ(deleted.object, 77u);
}

// The shape of the output depends on the reply length: one byte goes into single, a longer reply
// into an allocated block, and an empty one leaves both clear.
TEST(OrdoOperations, EchoAnswersAByteOrABlock) {
    Session s;
    const Bytes ping{1, 2, 3};
    const _InParamEcho in{ping.data(), 3};

    s.hook.reads.push_back({0, reply_packet(1, 1, {0x10})});
    _OutParamEcho out{};
    EXPECT_EQ(ORDO_Echo(s.session, &kUser, &in, &out), 1);
    EXPECT_EQ(out.single, 16);
    EXPECT_EQ(out.answer, nullptr);
    EXPECT_EQ(s.lastRequest().find("bytes")->bytes, ping);

    s.hook.reads.push_back({0, reply_packet(2, 1, {7, 8, 9})});
    EXPECT_EQ(ORDO_Echo(s.session, &kUser, &in, &out), 1);
    ASSERT_NE(out.answer, nullptr);
    EXPECT_EQ(out.length, 3u);
    EXPECT_EQ(Bytes(out.answer, out.answer + 3), (Bytes{7, 8, 9}));
    // Released before the record is used again: the next call leaves the pointer null, and the
    // block could no longer be reached.
    ORDO_FreeMemory(out.answer);

    s.hook.reads.push_back({0, reply_packet(3, 1, {})});
    EXPECT_EQ(ORDO_Echo(s.session, &kUser, &in, &out), 1);
    EXPECT_EQ(out.answer, nullptr);
    // single is 0 here, so the 16 of the first reply has not survived in the reused record.
    EXPECT_EQ(out.single, 0);
}

TEST(OrdoOperations, ARequestThatDoesNotFitIsNotSent) {
    Session s;
    const int32_t capacity = SendPacketSize(s.session);
    ASSERT_GT(capacity, 20);
    // The header takes 20 bytes, so this payload is one byte more than a packet can carry. With a
    // 512-byte packet, 492 bytes fit and 493 do not.
    Bytes big(std::size_t(capacity) - 20 + 1, 0x42);
    const _InParamEcho tooBig{big.data(), uint16_t(big.size())};
    _OutParamEcho out{};
    EXPECT_EQ(ORDO_Echo(s.session, &kUser, &tooBig, &out), -108);
    // The request is turned down with -108 before anything reaches the hook, and so no reply was
    // queued for it.
    EXPECT_TRUE(s.hook.on("write").empty());
    // The number is not used up: the next request still carries 1.
    const _InParamEcho fits{big.data(), uint16_t(big.size() - 1)};
    // Numbered 1 although this is the second call; a number spent on the refused request would
    // make this reply fail to match.
    s.hook.reads.push_back({0, reply_packet(1, 1, {1})});
    EXPECT_EQ(ORDO_Echo(s.session, &kUser, &fits, &out), 1);
    EXPECT_EQ(s.lastRequest().request, 1);
    // A missing pointer with a length is refused the same way.
    const _InParamEcho missing{nullptr, 4};
    EXPECT_EQ(ORDO_Echo(s.session, &kUser, &missing, &out), -108);
}

// Covers a good answer with its request, three malformed bodies and a request too large to send.
TEST(OrdoOperations, Get2WritesItsListsAndHandsOutCheckedAttributeData) {
    Session s;
    const Bytes name{'j', 'o', 'b'};
    const uint32_t objects[] = {0x00010001u, 0x00010002u};
    // 0x0102 has two different bytes, so a wrong byte order in the list would be seen.
    const uint16_t attributes[] = {5, 0x0102};
    const _InParamGet2 in{492, 0, 3, name.data(), 2, objects, 2, attributes};
    // Two objects: the first with one entry of two bytes, the second with none.
    const Bytes answer{0, 2, 0, 1, 0, 1, 0, 1, 0, 5, 0, 2, 0xAB, 0xCD, 0, 1, 0, 2, 0, 0};
    // The 20 bytes are: count 2; object 0x00010001 with one entry, attribute 5, length 2, AB CD;
    // object 0x00010002 with 0 entries. The reader walks through this structure before handing
    // anything out.
    s.hook.reads.push_back({0, reply_packet(1, 1, answer)});
    _OutParamGet2 out{};
    ASSERT_EQ(ORDO_Get2(s.session, &kUser, &in, &out), 1);
    const auto request = s.lastRequest();
    EXPECT_EQ(request.operation, 102);
    EXPECT_EQ(request.number("f1"), 492u);
    EXPECT_EQ(request.number("f2"), 0u);
    EXPECT_EQ(request.find("string")->bytes, name);
    EXPECT_EQ(request.find("objects")->numbers, (std::vector<uint32_t>{0x00010001u, 0x00010002u}));
    EXPECT_EQ(request.find("attributes")->numbers, (std::vector<uint32_t>{5, 0x0102}));
    EXPECT_EQ(out.count, 2);
    // The two count bytes are left off, so 18 of the 20 bytes are handed out, still in wire order.
    ASSERT_EQ(out.length, answer.size() - 2);
    EXPECT_EQ(Bytes(out.data, out.data + out.length), Bytes(answer.begin() + 2, answer.end()));
    ORDO_FreeMemory(out.data);

    // An entry running past the body, or fewer objects than the count: malformed, nothing out.
    const Bytes shortReplies[] = {
        {0, 1, 0, 1, 0, 1, 0, 1, 0, 5, 0, 3, 0xAB, 0xCD},
        {0, 3, 0, 1, 0, 1, 0, 0, 0, 1, 0, 2, 0, 0},
        {0},
    };
    // Number 1 was used by the good request. The bodies fail in turn because an entry claims 3
    // bytes where 2 are left, because 3 objects are announced and 2 present, and because one byte
    // cannot hold the count.
    uint16_t number = 2;
    for (const Bytes &body : shortReplies) {
        s.hook.reads.push_back({0, reply_packet(number++, 1, body)});
        _OutParamGet2 none{};
        EXPECT_EQ(ORDO_Get2(s.session, &kUser, &in, &none), 2);
        EXPECT_EQ(none.data, nullptr);
        EXPECT_EQ(none.count, 0);
    }

    // 120 objects need 2 + 1 + 4 + 2 + 480 + 2 + 4 = 495 body bytes: over the 512-byte packet.
    std::vector<uint32_t> many(120, 7);
    const _InParamGet2 tooMany{492, 0, 3, name.data(), 120, many.data(), 2, attributes};
    // The writes so far are counted and compared after the call, which shows that the oversized
    // request never reached the hook. A 512-byte packet leaves 492 bytes for the body, 3 fewer
    // than needed.
    const std::size_t writes = s.hook.on("write").size();
    EXPECT_EQ(ORDO_Get2(s.session, &kUser, &tooMany, &out), -108);
    EXPECT_EQ(s.hook.on("write").size(), writes);
}

// Request and reply share one layout of ten bytes, date, time and two single bytes, so the same
// array serves as reply and as expected request body.
TEST(OrdoOperations, DateTimeRoundTripAndTheMoreFlag) {
    Session s;
    const Bytes wire{0x7E, 0x43, 0x22, 0x00, 0x0E, 0x1E, 0x75, 0x30, 1, 2};
    const _ParamDateTime set{0x7E432200u, 0x0E1E7530u, 1, 2};
    s.hook.reads.push_back({0, reply_packet(1, 1, wire)});
    _ParamDateTime out{};
    EXPECT_EQ(ORDO_SetDateTime(s.session, &kUser, &set, &out), 1);
    EXPECT_EQ(s.lastRequest().operation, 15);
    EXPECT_EQ(Bytes(s.lastRequest().body), wire);
    EXPECT_EQ(out.date, 0x7E432200u);
    EXPECT_EQ(out.time, 0x0E1E7530u);
    EXPECT_EQ(out.second, 2);

    Bytes more = reply_packet(2, 1, wire);
    // Byte 3 of the header holds the flags. The packet's own status stays 1, and the flag alone
    // turns the result into 29; the record is filled as usual.
    more[3] |= kOrdoFlagMore;
    s.hook.reads.push_back({0, more});
    const _ParamNone none{};
    EXPECT_EQ(ORDO_GetDateTime(s.session, &kUser, &none, &out), 29);
    EXPECT_EQ(s.lastRequest().operation, 16);
    EXPECT_TRUE(s.lastRequest().body.empty());
    EXPECT_EQ(out.date, 0x7E432200u);

    // The record is cleared even when the reply is refused.
    s.hook.reads.push_back({0, reply_packet(3, 7, {})});
    // out still held the date of the previous reply, so the 0 below shows the clearing. This
    // differs from get_Delete called directly, which leaves its record untouched on a refusal.
    EXPECT_EQ(ORDO_GetDateTime(s.session, &kUser, &none, &out), 7);
    EXPECT_EQ(out.date, 0u);
}

TEST(OrdoOperations, ReserveAndUnreserveCarryDescriptorsByKind) {
    Session s;
    const _InParamReserve in{3, 0x01020304u, 9};
    _OutParamReserve out{};
    // After first (3) and second (1) comes the descriptor: kind 1, length 6, four single bytes and
    // one 16-bit word, 4 + 2 = 6.
    s.hook.reads.push_back(
        {0, reply_packet(1, 1, {0, 3, 0, 0, 0, 1, 0, 1, 6, 10, 11, 12, 13, 0x12, 0x34})});
    ASSERT_EQ(ORDO_Reserve(s.session, &kUser, &in, &out), 1);
    auto request = s.lastRequest();
    EXPECT_EQ(request.operation, 2);
    EXPECT_EQ(request.number("f1"), 3u);
    EXPECT_EQ(request.number("f2"), 0x01020304u);
    EXPECT_EQ(request.number("f3"), 9u);
    EXPECT_EQ(out.first, 3);
    EXPECT_EQ(out.second, 1u);
    EXPECT_EQ(out.descriptor.kind, 1);
    EXPECT_EQ(out.descriptor.u.k1.d, 13);
    EXPECT_EQ(out.descriptor.u.k1.e, 0x1234);

    // Kind 19 arrives in a record of its own.
    Bytes kind19{0, 3, 0, 0, 0, 1, 0, 19, 22};
    // The length byte 22 covers 16 id bytes, a 32-bit value (0, 0, 1, 0 is 256) and a 16-bit extra
    // of 7: 16 + 4 + 2.
    for (uint8_t i = 0; i < 16; ++i) kind19.push_back(i);
    kind19.insert(kind19.end(), {0, 0, 1, 0, 0, 7});
    s.hook.reads.push_back({0, reply_packet(2, 1, kind19)});
    ASSERT_EQ(ORDO_Reserve(s.session, &kUser, &in, &out), 1);
    // For this kind the descriptor holds a pointer to an allocated record, which the caller must
    // free; kind 1 keeps its fields in the descriptor.
    ASSERT_NE(out.descriptor.u.k19, nullptr);
    EXPECT_EQ(out.descriptor.u.k19->id[15], 15);
    EXPECT_EQ(out.descriptor.u.k19->value, 256u);
    EXPECT_EQ(out.descriptor.u.k19->extra, 7);

    // Sent back in an Unreserve, it is the same 25 bytes.
    const _ParamUnreserve back{out.descriptor};
    _ParamUnreserve echoed{};
    // Skipping 6 bytes drops first (2) and second (4), which an Unreserve does not carry. Kind
    // (2), length (1) and the 22 bytes of fields remain, 25 in all.
    s.hook.reads.push_back({0, reply_packet(3, 1, Bytes(kind19.begin() + 6, kind19.end()))});
    ASSERT_EQ(ORDO_Unreserve(s.session, &kUser, &back, &echoed), 1);
    request = s.lastRequest();
    EXPECT_EQ(request.operation, 63);
    EXPECT_EQ(request.body, Bytes(kind19.begin() + 6, kind19.end()));
    // The descriptor sent back is a plain copy that shares this pointer, so the record is freed
    // after the call and just once. The echoed descriptor has a record of its own, released
    // separately below.
    ORDO_FreeMemory(out.descriptor.u.k19);
    ASSERT_EQ(echoed.descriptor.kind, 19);
    EXPECT_EQ(echoed.descriptor.u.k19->value, 256u);
    ORDO_FreeMemory(echoed.descriptor.u.k19);

    // Unknown kind, a length that does not match the kind, fields that run short: all 2.
    const Bytes bad[] = {
        {0, 3, 0, 0, 0, 1, 0, 5, 0},
        {0, 3, 0, 0, 0, 1, 0, 1, 4, 1, 2, 3, 4},
        {0, 3, 0, 0, 0, 1, 0, 1, 6, 1, 2, 3, 4, 5},
        {0, 3, 0, 0, 0, 1, 0, 19, 22, 1},
    };
    // Three requests have gone out, so the next is number 4. Each reply in the loop must carry the
    // current number for its malformed descriptor to be the cause of the 2.
    uint16_t number = 4;
    for (const Bytes &body : bad) {
        s.hook.reads.push_back({0, reply_packet(number++, 1, body)});
        _OutParamReserve none{};
        EXPECT_EQ(ORDO_Reserve(s.session, &kUser, &in, &none), 2);
        // The kind stays 0 after a failure, also for the cut kind 19, so a caller going by the
        // kind finds no record to free.
        EXPECT_EQ(none.descriptor.kind, 0);
    }

    // A kind-19 descriptor without its record is not sent.
    const _ParamUnreserve missing{{19, 22, {}}};
    EXPECT_EQ(ORDO_Unreserve(s.session, &kUser, &missing, &echoed), -108);
}

TEST(OrdoOperations, ExecuteMethodAndDeleteFilesHandOutOnlyWhatArrived) {
    Session s;
    Bytes params{0, 0x8F, 2, 'P', 'S'};
    const _ParamExecuteMethod in{0x00010002u, 143, params.data(), 5};
    _ParamExecuteMethod out{};
    // Status 4 is used here on purpose: this operation returns it together with the object, the
    // method and the result bytes.
    s.hook.reads.push_back({0, reply_packet(1, 4, {0, 1, 0, 2, 0, 143, 0xAA, 0xBB})});
    ASSERT_EQ(ORDO_ExecuteMethod(s.session, &kUser, &in, &out), 4);
    auto request = s.lastRequest();
    EXPECT_EQ(request.operation, 29);
    EXPECT_EQ(request.number("object"), 0x00010002u);
    EXPECT_EQ(request.number("method"), 143u);
    EXPECT_EQ(request.find("params")->bytes, params);
    EXPECT_EQ(out.object, 0x00010002u);
    EXPECT_EQ(out.method, 143);
    // Object (4) and method (2) take six of the eight body bytes; what is left over is the data.
    ASSERT_EQ(out.length, 2);
    EXPECT_EQ(Bytes(out.data, out.data + 2), (Bytes{0xAA, 0xBB}));
    ORDO_FreeMemory(out.data);

    // A packet cut short of its announced body.
    const Bytes cut = reply_packet(9, 1, {0, 1, 0, 2, 0, 143, 0xAA, 0xBB});
    _ParamExecuteMethod none{};
    // The reader is called directly so that the size can be given one byte too small while the
    // header still announces the full body. No memory is handed out.
    EXPECT_EQ(get_ExecuteMethod(cut.data(), cut.size() - 1, 9, &none), 2);
    EXPECT_EQ(none.data, nullptr);

    const uint32_t files[] = {5, 6, 7};
    const _InParamDeleteFiles del{3, files, 0x10};
    _OutParamDeleteFiles gone{};
    // Three files were named and the reply lists two, 5 and 7. Count and array therefore describe
    // the reply and not the request.
    s.hook.reads.push_back({0, reply_packet(2, 1, {0, 2, 0, 0, 0, 5, 0, 0, 0, 7})});
    ASSERT_EQ(ORDO_DeleteFiles(s.session, &kUser, &del, &gone), 1);
    request = s.lastRequest();
    EXPECT_EQ(request.operation, 95);
    EXPECT_EQ(request.find("files")->numbers, (std::vector<uint32_t>{5, 6, 7}));
    EXPECT_EQ(request.number("f2"), 0x10u);
    ASSERT_EQ(gone.count, 2);
    // size is in bytes, two numbers of four; the array itself holds host values and can be indexed
    // directly.
    EXPECT_EQ(gone.size, 8u);
    EXPECT_EQ(gone.files[0], 5u);
    EXPECT_EQ(gone.files[1], 7u);
    ORDO_FreeMemory(gone.files);

    // A count larger than the body holds.
    s.hook.reads.push_back({0, reply_packet(3, 1, {0, 3, 0, 0, 0, 5, 0, 0, 0, 7})});
    // The reply announces 3 files, or 12 bytes, but has 8. The record stays without an array
    // instead of holding the two that did arrive.
    _OutParamDeleteFiles nothing{};
    EXPECT_EQ(ORDO_DeleteFiles(s.session, &kUser, &del, &nothing), 2);
    EXPECT_EQ(nothing.files, nullptr);
}

}  // namespace
}  // namespace zv::ordo::test
