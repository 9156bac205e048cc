// The port's behaviour over seconds: the keep-alive probe after a silence and the final close.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "comm/usbmux/usbmux.h"
#include "tests/comm/usbmux/usb_test_packets.h"
#include "tests/support/child_scenario.h"
#include "tests/support/usb_scenario.h"

namespace {

using namespace zv::usbmux;
using zv::test::InUsbChild;
using zv::test::UsbPrinter;
using Clock = std::chrono::steady_clock;

TEST(UsbPortSlow, KeepAliveProbeAfterFiveSecondsOfSilence) {
    // Host packets: 1 Init, 2 Open, 3 the reader's header-only turn, which the printer leaves
    // unanswered; the probe is packet 4.
    EXPECT_TRUE(InUsbChild({"fault link-silence 3"}, [](UsbPrinter &p) {
        g_usbport.Initialize(0);
        ASSERT_EQ(g_usbport.OpenChannel(2), kOk);
        uint8_t buffer[10];
        uint32_t got = 0;
        const auto start = Clock::now();
        EXPECT_EQ(g_usbport.ReadChannel(2, buffer, sizeof buffer, &got, 7500), kLinkFailure);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(7400));
        g_usbport.ClosePort();
        p.finish();
        const auto &lines = p.engine.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "link: GetServiceName socket 16"), 1)
            << "one probe on the control channel";
    }));
}

TEST(UsbPortSlow, ClosePortIsFinal) {
    EXPECT_TRUE(InUsbChild({}, [](UsbPrinter &) {
        g_usbport.Initialize(0);
        ASSERT_EQ(g_usbport.OpenChannel(2), kOk);
        auto start = Clock::now();
        EXPECT_EQ(g_usbport.ClosePort(), kOk);
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(6));
        EXPECT_EQ(g_usbport.m_SendThread.m_hThread, nullptr) << "sender not joined";
        EXPECT_EQ(g_usbport.m_RecvThread.m_hThread, nullptr) << "receiver not joined";

        // The channel is still open, but nothing sends any more.
        uint32_t written = 99;
        start = Clock::now();
        EXPECT_EQ(g_usbport.WriteChannel(2, "abc", 3, &written, 1), kPartialWrite);
        EXPECT_EQ(written, 0u);
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(4900));
        g_usbport.Initialize(0);
        EXPECT_EQ(g_usbport.m_SendThread.m_hThread, nullptr) << "threads started again";
    }));
}

TEST(UsbPortSlow, CloseGivesUpOnACreditThatNeverComes) {
    // Host packets: 1 Init, 2 Open, 3 a write the printer never answers.
    EXPECT_TRUE(InUsbChild({"fault link-silence 3"}, [](UsbPrinter &p) {
        g_usbport.Initialize(0);
        ASSERT_EQ(g_usbport.OpenChannel(2), kOk);
        // A whole request, so the printer takes the write and then falls silent.
        const std::vector<uint8_t> request = zv::test::EchoRequest();
        uint32_t written = 0;
        ASSERT_EQ(g_usbport.WriteChannel(2, request.data(), static_cast<uint32_t>(request.size()),
                                         &written, 1),
                  kOk);
        const auto start = Clock::now();
        EXPECT_EQ(g_usbport.CloseChannel(2), kOk);
        const auto waited = Clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(9900));
        EXPECT_LT(waited, std::chrono::seconds(13));
        EXPECT_EQ(g_usbport.m_Channel[2].m_dwState.load(), C_MLCChannel::kClosed);
        g_usbport.ClosePort();
        p.finish();
        const auto &lines = p.engine.lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "link: Close channel 2"), 0)
            << "a Close went out behind a packet the printer has not answered";
    }));
}

// A printer that takes no bytes: the raw write waits for room for its 5 s, then fails with what it
// wrote counted, instead of reporting a short write as whole.
TEST(UsbPortSlow, RawWriteFailsWhenNothingMoves) {
    EXPECT_TRUE(zv::test::InChildProcess([] {
        zv::base::UniqueFd readEnd, writeEnd;
        ASSERT_TRUE(zv::base::MakePipe(readEnd, writeEnd));
        ASSERT_EQ(::dup2(writeEnd.get(), 1), 1);
        ::fcntl(1, F_SETFL, O_NONBLOCK);
        const int capacity = ::fcntl(1, F_GETPIPE_SZ);
        ASSERT_GT(capacity, 0);
        C_USBPort port;
        std::vector<uint8_t> data(static_cast<size_t>(capacity) + 1000, 0x55);
        uint32_t written = 0;
        const auto start = Clock::now();
        EXPECT_EQ(port.WritePort(data.data(), data.size(), &written), kWouldBlock);
        EXPECT_EQ(written, static_cast<uint32_t>(capacity));
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(4900));
    }));
}

}  // namespace
