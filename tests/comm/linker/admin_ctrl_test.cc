// The request dispatch, the error reply and the clock and XML-command requests over an in-memory
// administrative table.
#include "comm/linker/admin_ctrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/comm/device/xml_readback.h"
#include "tests/comm/linker/in_memory_admin.h"

namespace {

using zv::test::EtreeLines;
using zv::test::InMemoryAdmin;

// A test sets result and kind before a request; the fake entries below find this object through
// the context they are given.
struct ClockFake : InMemoryAdmin {
    int32_t result = 0;
    int kind = 0;
    int analyzeLengthSeen = 0;
};

// The date is filled in even when result is a failure, so a handler that overlooked the result
// would write a reply the tests can see.
int32_t FakeGetDateTime(CommContext *context, int *kind, int *year, int *month, int *day,
                        char *weekday, int *hour, int *minute, int *second, int *millisecond) {
    const auto &fake = InMemoryAdmin::Of<ClockFake>(context);
    *kind = fake.kind;
    *year = 2026;
    *month = 12;
    *day = 18;
    // The caller's buffer must hold four bytes, the terminator included.
    std::strcpy(weekday, "Fri");
    *hour = 1;
    *minute = 2;
    *second = 3;
    *millisecond = 4;
    return fake.result;
}

int32_t FakeSetDateTime(CommContext *context, int *kind) {
    const auto &fake = InMemoryAdmin::Of<ClockFake>(context);
    *kind = fake.kind;
    return fake.result;
}

// Echoes the request as the reply, in a malloc'ed block that the caller frees. The 77 is there to
// be recognised when it comes back through the dispatch.
int32_t FakeAnalyzeXml(CommContext *context, const char *requestXml, int requestLength,
                       char **replyText, int *replyLength) {
    // Must come before the length is overwritten below, or the incoming value would be lost.
    InMemoryAdmin::Of<ClockFake>(context).analyzeLengthSeen = *replyLength;
    *replyText = strndup(requestXml, static_cast<size_t>(requestLength));
    *replyLength = requestLength;
    return 77;
}

class AdminCtrl : public ::testing::Test {
protected:
    AdminCtrl() {
        fake.table.getDateTime = &FakeGetDateTime;
        fake.table.setDateTime = &FakeSetDateTime;
        fake.table.analyzeXml = &FakeAnalyzeXml;
    }
    ClockFake fake;
};

// The 7 comes back as the first key of the clock reply.
constexpr const char *kCommand7 = "<dict><long key=\"Command\">7</long></dict>";

TEST_F(AdminCtrl, ClockReplyHoldsTheNineKeysInOrder) {
    const auto reply = fake.Request(0x1be00, kCommand7);
    ASSERT_EQ(reply.result, 0);
    // The whole text is compared, so the order of the keys counts as well as their values.
    EXPECT_EQ(EtreeLines(reply.text),
              "/Command long 7\n/Year long 2026\n/Month long 12\n/Day long 18\n"
              "/DayofWeek string \"Fri\"\n/Hour long 1\n/Minute long 2\n/Second long 3\n"
              "/MilliSecond long 4\n");
}

TEST_F(AdminCtrl, ClockErrorKindsAndFailures) {
    // A request without "Command" echoes 0; an error kind wins over the slot's result.
    fake.kind = 2;
    // Both are set at once: the reply with result 0 shows that the kind is looked at before the
    // -5.
    fake.result = -5;
    auto reply = fake.Request(0x1be00, "<dict/>");
    ASSERT_EQ(reply.result, 0);
    EXPECT_EQ(EtreeLines(reply.text), "/Command long 0\n/Error long 2\n");

    // No kind: a failure is returned without reply; protocol statuses count as success.
    fake.kind = 0;
    reply = fake.Request(0x1be00, kCommand7);
    EXPECT_EQ(reply.result, -5);
    EXPECT_FALSE(reply.written);
    // 36 is not zero, yet the request returns 0.
    fake.result = 36;
    EXPECT_EQ(fake.Request(0x1be00, kCommand7).result, 0);

    // The request text is needed.
    EXPECT_EQ(fake.Request(0x1be00, "").result, -1);
    EXPECT_EQ(fake.Request(0x1be00, "<dict>").result, -1);
}

TEST_F(AdminCtrl, SettingTheClockRepliesOnlyAnErrorKind) {
    // No kind is set yet, so -3 comes back as it is.
    fake.result = -3;
    auto reply = fake.Request(0x1be02, "");
    EXPECT_EQ(reply.result, -3);
    EXPECT_FALSE(reply.written);

    // The slot still returns -3, but the kind turns the request into a success. Unlike the clock
    // reply, this one has no "Command" key.
    fake.kind = 2;
    reply = fake.Request(0x1be02, "");
    ASSERT_EQ(reply.result, 0);
    EXPECT_EQ(EtreeLines(reply.text), "/Error long 2\n");
}

TEST_F(AdminCtrl, WriteThatWouldBlockBecomesAnErrorReply) {
    // Unlike -5, which is returned bare, 4107 gives result 0 and travels inside the reply.
    fake.result = 4107;
    const auto reply = fake.Request(0x1be00, kCommand7);
    ASSERT_EQ(reply.result, 0);
    EXPECT_EQ(EtreeLines(reply.text), "/result_error long 4107\n");

    // Without a device record even the error reply cannot be written.
    char *text = nullptr;
    int32_t length = 0;
    // Each call lacks one needed pointer, and text must still be null after all three.
    EXPECT_EQ(setResultErrorXML(nullptr, 4107, &text, &length), -1);
    EXPECT_EQ(setResultErrorXML(fake.context(), 4107, nullptr, &length), -1);
    EXPECT_EQ(setResultErrorXML(fake.context(), 4107, &text, nullptr), -1);
    EXPECT_EQ(text, nullptr);
}

TEST_F(AdminCtrl, XmlCommandsPassThroughUnchanged) {
    const std::string request = "<dict><long key=\"Command\">2</long></dict>";
    char *text = nullptr;
    // An unusual starting length, so that the check below can tell that the slot received the
    // caller's own value.
    int32_t length = 12345;
    EXPECT_EQ(commAdminCtrl(fake.context(), 0x1be01, request.c_str(),
                            static_cast<int32_t>(request.size()), &text, &length),
              77);
    EXPECT_EQ(fake.analyzeLengthSeen, 12345);
    ASSERT_NE(text, nullptr);
    // The length the slot reported bounds the text, not its terminator.
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), request);
    std::free(text);
}

TEST_F(AdminCtrl, MissingPiecesAnswerMinusOne) {
    // Reply pointers and the device record are needed by every handler.
    for (int32_t id : {0x1be00, 0x1be01, 0x1be02}) {
        char *text = nullptr;
        int32_t length = 0;
        EXPECT_EQ(commAdminCtrl(fake.context(), id, kCommand7, 40, nullptr, &length), -1) << id;
        EXPECT_EQ(commAdminCtrl(fake.context(), id, kCommand7, 40, &text, nullptr), -1) << id;
    }
    // Entries the table lacks fail through their wrappers.
    fake.table.getDateTime = nullptr;
    // The request itself is valid here, so the -1 can only come from the empty table entry.
    EXPECT_EQ(fake.Request(0x1be00, kCommand7).result, -1);
}

}  // namespace
