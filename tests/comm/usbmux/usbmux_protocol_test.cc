// The link's packets, the split rule, the reply checks, the timer's wrap arithmetic, and the
// recursive lock and list the port is built on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "comm/usbmux/mlp.h"
#include "comm/usbmux/oscommon.h"

namespace {

using namespace zv::usbmux;
using Bytes = std::vector<uint8_t>;

// The lengths include the 6-byte header. The rows fit this rule: while the rest and a header
// exceed the largest packet, the next packet is half of that sum, held between 7 and the largest.
// For 300 bytes at 100: 306 / 2 is over 100, so 100 goes and 206 bytes remain; 212 / 2 is still
// over, so 100 again; then 118 / 2 gives 59, and the last 59 bytes make 65.
TEST(SplitRule, PacketLengthsOfAWrite) {
    const struct {
        uint64_t n;
        // Counts the header too: at 100 a packet carries 94 bytes, so 94 fit in one packet and 95
        // need two.
        uint32_t largest;
        std::vector<uint32_t> lengths;
    } cases[] = {
        {150, 100, {78, 84}},
        {300, 100, {100, 100, 59, 65}},
        {94, 100, {100}},
        {95, 100, {50, 57}},
        {0, 100, {6}},
        {1, 7, {7}},
        // Half of a short remainder would be below a header: at least one data byte goes.
        {2, 7, {7, 7}},
        {5, 8, {7, 7, 7, 8}},
        {0x10000, 0xFFFF, {32771, 32777}},
        {0x20000, 0xFFFF, {0xFFFF, 32774, 32781}},
    };
    for (const auto &c : cases) {
        const std::vector<uint32_t> got = SplitWrite(c.n, c.largest);
        EXPECT_EQ(got, c.lengths) << c.n << " bytes at " << c.largest;
        // Whatever the split, the data parts must add up to the write, with no byte lost or sent
        // twice.
        uint64_t data = 0;
        for (uint32_t t : got) {
            EXPECT_GE(t, kHeaderSize);
            EXPECT_LE(t, c.largest);
            data += t - kHeaderSize;
        }
        EXPECT_EQ(data, c.n);
    }
}

TEST(Header, EncodesAndDecodesBigEndianLength) {
    const Header h{2, 0x20, 0x1234, 1, kControlEnd};
    const auto bytes = EncodeHeader(h);
    // The length travels high byte first: 0x1234 becomes 0x12, 0x34.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), (Bytes{0x02, 0x20, 0x12, 0x34, 0x01, 0x02}));
    const Header back = DecodeHeader(bytes);
    EXPECT_EQ(back.length, 0x1234);
    EXPECT_TRUE(HeaderFitsChannel(back, 2));

    // A header fits when its first byte is the channel, its second is the channel times 16, and
    // its length is at least the header's own 6 bytes.
    const struct {
        Header h;
        uint8_t channel;
        bool fits;
    } cases[] = {
        {{2, 0x20, 6, 1, 0}, 2, true},   // header-only
        {{2, 0x20, 5, 1, 0}, 2, false},  // length below the header
        {{2, 0x10, 9, 1, 0}, 2, false},  // another channel's socket
        {{1, 0x10, 9, 1, 0}, 2, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(HeaderFitsChannel(c.h, c.channel), c.fits) << int(c.h.psid) << " " << c.h.length;
    }
}

TEST(ControlTransactions, RequestBytes) {
    const auto init = InitRequest();
    // Init is a complete packet with its own header, whose length field holds 8. The requests
    // below are packet data alone, beginning with their code.
    EXPECT_EQ(Bytes(init.begin(), init.end()), (Bytes{0, 0, 0, 8, 1, 0, 0, 8}));
    EXPECT_EQ(OpenRequest(2), (Bytes{0x01, 2, 0x20, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(CloseRequest(3), (Bytes{0x02, 3, 0x30}));
    EXPECT_EQ(GetServiceNameRequest(0x10), (Bytes{0x0A, 0x10}));
}

TEST(ControlTransactions, ReplyChecks) {
    // The code in a reply is the request's with the top bit set, here 0x80 for 0. The 0xAB and
    // 0xCD show that the fifth and sixth bytes aren't checked, while the length, result and
    // revision are.
    EXPECT_TRUE(InitReplyOk(Bytes{0, 0, 0, 9, 0xAB, 0xCD, 0x80, 0, 8}));
    EXPECT_FALSE(InitReplyOk(Bytes{0, 0, 0, 9, 0, 0, 0x80, 1, 8}));     // result 1
    EXPECT_FALSE(InitReplyOk(Bytes{0, 0, 0, 9, 0, 0, 0x80, 0, 7}));     // revision 7
    EXPECT_FALSE(InitReplyOk(Bytes{0, 0, 0, 10, 0, 0, 0x80, 0, 8}));    // length field
    EXPECT_FALSE(InitReplyOk(Bytes{0, 0, 0, 9, 0, 0, 0x80, 0, 8, 0}));  // 10 bytes

    // After the code come the result, channel and socket, then the two packet sizes, high byte
    // first. The row with four 9s shows the last four bytes are ignored, though the length of 12
    // is required. A size of 6 has no room for data, so 7 is the smallest accepted.
    const struct {
        Bytes data;
        uint32_t result, h2d, d2h;
    } open[] = {
        {{0x81, 0, 2, 0x20, 0x40, 0x00, 0x10, 0x00, 9, 9, 9, 9}, kOk, 0x4000, 0x1000},
        {{0x81, 3, 2, 0x20, 0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0}, kOpenRefused, 0, 0},
        {{0x81, 0, 2, 0x20, 0x00, 0x06, 0x10, 0x00, 0, 0, 0, 0}, kLinkFailure, 0, 0},
        {{0x81, 0, 2, 0x20, 0x00, 0x07, 0x10, 0x00, 0, 0, 0, 0}, kOk, 7, 0x1000},
        {{0x81, 0, 3, 0x30, 0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0}, kLinkFailure, 0, 0},  // channel 3
        {{0x82, 0, 2, 0x20, 0x40, 0x00, 0x10, 0x00, 0, 0, 0, 0}, kLinkFailure, 0, 0},
        {{0x81, 0, 2, 0x20, 0x40, 0x00, 0x10, 0x00, 0, 0, 0}, kLinkFailure, 0, 0},  // 11 bytes
    };
    for (const auto &c : open) {
        const OpenReply r = CheckOpenReply(c.data, 2);
        EXPECT_EQ(r.result, c.result) << testing::PrintToString(c.data);
        // The sizes count only in an accepted reply; the zeros in the other rows are never
        // compared.
        if (r.result == kOk) {
            EXPECT_EQ(r.hostToDevice, c.h2d);
            EXPECT_EQ(r.deviceToHost, c.d2h);
        }
    }

    EXPECT_TRUE(CloseReplyOk(Bytes{0x82, 0, 2, 0x20}, 2));
    EXPECT_FALSE(CloseReplyOk(Bytes{0x82, 1, 2, 0x20}, 2));
    EXPECT_FALSE(CloseReplyOk(Bytes{0x82, 0, 2, 0x20, 0}, 2));
    EXPECT_FALSE(CloseReplyOk(Bytes{0x82, 0, 3, 0x30}, 2));

    // Starts with a value so that the first call has to replace it. The second must clear the "pr"
    // left by the first: a nonzero result means no name and is still a sound reply, whereas a
    // short reply, a wrong code or another socket is a link failure.
    std::optional<std::string> name = "old";
    EXPECT_EQ(CheckServiceNameReply(Bytes{0x8A, 0, 0x10, 'p', 'r'}, 0x10, &name), kOk);
    EXPECT_EQ(name, "pr");
    EXPECT_EQ(CheckServiceNameReply(Bytes{0x8A, 1, 0x10}, 0x10, &name), kOk);
    EXPECT_FALSE(name.has_value());
    EXPECT_EQ(CheckServiceNameReply(Bytes{0x8A, 0}, 0x10, &name), kLinkFailure);
    EXPECT_EQ(CheckServiceNameReply(Bytes{0x8B, 0, 0x10}, 0x10, &name), kLinkFailure);
    EXPECT_EQ(CheckServiceNameReply(Bytes{0x8A, 0, 0x20}, 0x10, &name), kLinkFailure);
}

TEST(TimerArithmetic, DeadlineAcrossTheWrap) {
    constexpr uint32_t period = 5000;
    // Adding the period here gives exactly 0, the value that means disarmed, so the deadline is
    // moved to 1. One tick later the sum is 1 by itself, so both starts share a deadline.
    constexpr uint32_t wrapAt = 0u - period;  // 2^32 - period
    EXPECT_EQ(TimerDeadline(wrapAt, period), 1u);
    EXPECT_EQ(TimerDeadline(wrapAt + 1, period), 1u);
    EXPECT_EQ(TimerDeadline(100, period), 5100u);

    const uint32_t deadline = TimerDeadline(0xFFFFFF00u, period);  // armed just before the wrap
    // 5000 - 256 = 4744. The clock value at arming is numerically far above that, so a plain
    // comparison of the two would report the timer expired at once.
    EXPECT_EQ(deadline, period - 0x100);
    EXPECT_FALSE(TimerReached(0xFFFFFF00u, deadline));
    EXPECT_FALSE(TimerReached(0xFFFFFFFFu, deadline));
    EXPECT_FALSE(TimerReached(3, deadline));
    EXPECT_TRUE(TimerReached(deadline, deadline));
    EXPECT_TRUE(TimerReached(deadline + 1000, deadline));
    EXPECT_FALSE(TimerReached(12345, 0)) << "a deadline of 0 is not armed";

    C_Timer timer;
    timer.ArmAt(wrapAt, period);
    EXPECT_EQ(timer.m_dwDeadline, 1u) << "armed, not mistaken for disarmed";
    EXPECT_FALSE(timer.ExpiredAt(wrapAt + 10));
    EXPECT_TRUE(timer.ExpiredAt(1));
    EXPECT_FALSE(timer.ExpiredAt(2)) << "the expired test disarms";
}

TEST(CriticalSection, RecursionReleasesOnlyAtTheLastLeave) {
    C_CriticalSection cs;
    ASSERT_TRUE(cs.EnterCritical());
    ASSERT_TRUE(cs.EnterCritical());
    EXPECT_EQ(cs.m_dwCriticalCount, 2u);

    // Goes to 1 just before the other thread asks for the lock and to 2 once it holds it, so a
    // value stuck at 1 means the thread is blocked.
    std::atomic<int> stage{0};
    std::thread other([&] {
        stage = 1;
        C_Lock lock(&cs);
        stage = 2;
    });
    while (stage.load() == 0) std::this_thread::yield();
    // Time for the other thread to get through if the lock were wrongly free.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(stage.load(), 1);
    cs.LeaveCritical();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(stage.load(), 1) << "the first leave of two released the lock";
    cs.LeaveCritical();
    other.join();
    EXPECT_EQ(stage.load(), 2);
    // An owner of 0 means the lock is free. It is read after the join, when the other thread's
    // scoped lock has been released.
    EXPECT_EQ(cs.m_dwThreadId.load(), 0u);
}

TEST(RecvList, FifoLinkAndUnlink) {
    C_ListRoot list;
    // Clearing a list that never held a node must be harmless.
    list.DeleteAll();
    EXPECT_TRUE(list.Empty());
    // The list takes ownership; the returned pointer is good only until the node is unlinked.
    C_USBRecvBuf *a = InsertList(std::make_unique<C_USBRecvBuf>(3), list);
    EXPECT_EQ(list.m_pHead, a);
    EXPECT_EQ(list.m_pTail, a);
    C_USBRecvBuf *b = InsertList(std::make_unique<C_USBRecvBuf>(4), list);
    C_USBRecvBuf *c = InsertList(std::make_unique<C_USBRecvBuf>(5), list);
    // Removes the middle node, then the head, then the only one left, so each way of repairing the
    // neighbours or the list's ends is exercised. Only the node is passed, yet the list's head and
    // tail must follow.
    UnlinkAndDelete(b);
    EXPECT_EQ(a->m_pNext, c);
    EXPECT_EQ(c->m_pPrev, a);
    UnlinkAndDelete(a);
    EXPECT_EQ(list.m_pHead, c);
    UnlinkAndDelete(c);
    EXPECT_EQ(list.m_pHead, nullptr);
    EXPECT_EQ(list.m_pTail, nullptr);
    InsertList(std::make_unique<C_USBRecvBuf>(1), list);
    InsertList(std::make_unique<C_USBRecvBuf>(1), list);
    list.DeleteAll();
    EXPECT_TRUE(list.Empty());
}

}  // namespace
