// The USB port under the vendor backend: raw link bytes as relay requests on descriptor 1, the
// simulated printer's relay front answering on descriptor 3, one child process per scenario.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "comm/usbmux/backend_relay.h"
#include "comm/usbmux/mlp.h"
#include "comm/usbmux/usb_sock.h"
#include "comm/usbmux/usbmux.h"
#include "tests/comm/usbmux/usb_test_packets.h"
#include "tests/support/held_usb_job.h"
#include "tests/support/usb_scenario.h"

namespace {

using namespace zv::usbmux;
using zv::test::EchoRequest;
using zv::test::InUsbChild;
using zv::test::Relay;
using zv::test::SockRequest;
using zv::test::UsbOptions;
using zv::test::UsbPrinter;
using Bytes = std::vector<uint8_t>;

// Counts matching log lines, not matches: a line counts once wherever the text stands in it. The
// trailing space in patterns such as "type=0x3 " keeps a longer type number with the same first
// digit from matching.
std::size_t Count(const UsbPrinter &p, const std::string &line) {
    return std::count_if(p.engine.lines().begin(), p.engine.lines().end(),
                         [&](const std::string &l) { return l.find(line) != std::string::npos; });
}

TEST(UsbBackend, ABusyReplySendsTheSameBytesAgainAndTheLinkComesUp) {
    EXPECT_TRUE(InUsbChild(Relay("fault relay-busy 1\n"), [](UsbPrinter &p) {
        g_usbport.Initialize(1);
        ASSERT_EQ(g_usbport.OpenChannel(2), kOk);
        const Bytes echo = EchoRequest(1);
        Bytes reply(4096);
        uint32_t got = 0;
        ASSERT_EQ(g_usbport.WriteReadChannel(2, echo.data(), echo.size(), reply.data(),
                                             reply.size(), &got, 3000),
                  kOk);
        // An Echo answer is a 20-byte header followed by its body, so more than 20 bytes proves
        // the body came too.
        EXPECT_GT(got, 20u);
        g_usbport.ClosePort();
        p.finish();
        EXPECT_EQ(Count(p, "link: Init"), 1u) << "the busy Init went again and was taken once";
        // The Init alone takes two write requests, the one answered busy and its repeat. The bound
        // is a minimum because opening the channel and the Echo write more.
        EXPECT_GE(Count(p, "relay: <- type=0x3 "), 2u);
    }));
}

TEST(UsbBackend, EmptyReadRepliesAreNothingReadYetUntilTheReadsOwnDeadline) {
    EXPECT_TRUE(InUsbChild(Relay(""), [](UsbPrinter &p) {
        g_usbport.Initialize(1);
        ASSERT_EQ(g_usbport.OpenChannel(2), kOk);
        uint8_t header[6];
        uint32_t got = 0;
        const auto start = std::chrono::steady_clock::now();
        // The whole wait must last at least 90 ms, so an empty reply that ended the read at once
        // would fail here even though it gave the same kReadTimeout.
        EXPECT_EQ(g_usbport.ReadPort(header, sizeof header, &got, 5), kReadTimeout);
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
        EXPECT_EQ(got, 0u);
        // A timeout belongs to the one read that ran out of time. The receiver thread has to
        // outlive it, unlike after a broken reply, which ends the thread.
        EXPECT_TRUE(g_usbport.m_BackChannelThread.Running());
        g_usbport.ClosePort();
        p.finish();
        EXPECT_GE(Count(p, "relay: <- type=0x4 "), 2u) << "an empty reply is asked again";
    }));
}

TEST(UsbBackend, CloseAgainRepliesRepeatTheCloseAfterAPause) {
    EXPECT_TRUE(InUsbChild(Relay("fault relay-close-again 2\n"), [](UsbPrinter &p) {
        g_usbport.Initialize(1);
        const auto start = std::chrono::steady_clock::now();
        g_usbport.ClosePort();
        // Two close-again replies mean two pauses between three close requests, so 300 ms in total
        // asks for about 150 ms a pause.
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
        p.finish();
        EXPECT_EQ(Count(p, "relay: <- type=0xA "), 3u) << "0x4001, 0x4001, then 0 ends it";
    }));
}

// Replies that break the back channel's stream end the receiver: every waiter gives up with the
// relay's failure and the link goes down.
TEST(UsbBackend, ABrokenReplyStreamEndsTheReceiverAndTheLink) {
    for (const char *fault : {"relay-short-total 2", "relay-wrong-type 2", "relay-bad-magic 2"}) {
        SCOPED_TRACE(fault);
        EXPECT_TRUE(InUsbChild(Relay(std::string("fault ") + fault + "\n"), [](UsbPrinter &p) {
            g_usbport.Initialize(1);
            // The Init's write reply is the first, its read reply the broken second.
            EXPECT_EQ(g_usbport.OpenChannel(2), kLinkFailure);
            // The receiver ends on its own thread, so its state is polled. Only once it has
            // stopped does the write below show what a caller meets when nobody is left to take in
            // replies.
            EXPECT_TRUE(zv::test::WaitFor([] { return !g_usbport.m_BackChannelThread.Running(); }));
            uint32_t error = 0;
            const uint8_t byte = 0;
            EXPECT_EQ(g_usbport.WriteViaUktBackend(&byte, 1, &error), -1);
            EXPECT_EQ(error, C_USBPort::kRelayFailure);
            EXPECT_FALSE(g_usbport.LinkUp());
            g_usbport.ClosePort();
            p.finish();
        }));
    }
}

TEST(UsbBackend, SocketRequestsComeThroughTheBackendAndRejectedOnesGetNoReply) {
    UsbOptions options = Relay("");
    // Direction 0 writes and 1 reads. The first request names channel 0 and is rejected; the
    // second writes a 20-byte Echo to channel 1; the third reads that Echo's 21-byte answer, so it
    // has to come after the write.
    options.sockRequests = {SockRequest(0, 0, 30, 0, EchoRequest(1)),
                            SockRequest(0, 1, 30, 0, EchoRequest(1)), SockRequest(1, 1, 30, 21)};
    // The replies are checked inside the scenario's body because it runs in a child process, and
    // what the callback adds there does not show in the parent's vector.
    std::vector<Bytes> replies;
    options.onSockReply = [&replies](const Bytes &reply) { replies.push_back(reply); };
    EXPECT_TRUE(InUsbChild(options, [&](UsbPrinter &p) {
        g_usbport.Initialize(1);
        ASSERT_EQ(g_usbport.OpenChannel(2), kOk);
        // The owner is set before Start so that the thread finds its port from its first step. The
        // test starts the thread itself, as no job write runs here to do it.
        g_usbport.m_SockThread.m_pOwner = &g_usbport;
        g_usbport.m_SockThread.Start("ORDOSock");
        // Three requests give two replies, so waiting for a third would run into the time limit.
        // The port must stay open until both have gone out.
        EXPECT_TRUE(zv::test::WaitFor([&] { return Count(p, "relay: <- type=0xB ") >= 2; }));
        g_usbport.ClosePort();
        p.finish();
        ASSERT_EQ(replies.size(), 2u) << "the request for channel 0 gets none";
        const SockReply written = ReadSockReply(replies[0], 20, false);
        EXPECT_EQ(written.result, 0);
        EXPECT_EQ(written.count, 20u);
        // The Echo's answer: its header and the one-byte version.
        const SockReply read = ReadSockReply(replies[1], 21, true);
        EXPECT_EQ(read.result, 0);
        ASSERT_EQ(read.count, 21u);
        EXPECT_EQ(read.data[0], 0xCD);
    }));
}

}  // namespace
