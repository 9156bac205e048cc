// The USB plug-in's job entries against a private CUPS server holding a job in processing (the
// test "usb" backend keeps it running while its hold file exists) and the simulated printer's
// USB link front. Runs in the sandbox: the first job write starts the relay under /var/cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "comm/common/comm_context.h"
#include "comm/usbmux/usbmux.h"
#include "comm/usbmux/usbmuxr.h"
#include "tests/comm/usbmux/cups_asks.h"
#include "tests/support/held_usb_job.h"
#include "tests/support/usb_scenario.h"

extern "C" {
int32_t jobStart(CommContext *context);
int32_t jobWrite(CommContext *context, const void *data, int32_t *length);
int32_t jobEnd(CommContext *context);
}

namespace {

using zv::test::UsbPrinter;
using Bytes = std::vector<uint8_t>;

constexpr char kQueue[] = "zvusbjob";

TEST(UsbJob, WritesTheJobOnChannelOneUntilCupsCancelsIt) {
    if (std::getenv("ZV_IN_SANDBOX") == nullptr) GTEST_SKIP() << "needs the sandbox";
    zv::test::HeldUsbJob held(kQueue);
    ASSERT_TRUE(held.processing()) << held.cups().errorLog();
    const int job = held.job();
    zv::test::CupsdFixture &cups = held.cups();

    zv::test::UsbOptions usb;
    usb.rawPrintSink = true;
    EXPECT_TRUE(zv::test::InUsbChild(usb, [&](UsbPrinter &p) {
        std::string queue = kQueue;
        CommContext context{};
        context.queueName = queue.data();
        EXPECT_EQ(jobStart(nullptr), -1);
        ASSERT_EQ(jobStart(&context), 0);
        EXPECT_EQ(curJobId, job);
        for (uint32_t channel = 1; channel <= 3; ++channel)
            EXPECT_TRUE(g_usbport.m_Channel[channel].IsOpen()) << channel;
        EXPECT_EQ(jobStart(&context), 0) << "the same queue again opens nothing";

        // Nothing to write asks CUPS nothing.
        zv::test::g_cupsJobAsks = 0;
        int32_t none = 0;
        EXPECT_EQ(jobWrite(&context, "", &none), 0);
        EXPECT_EQ(none, 0);
        EXPECT_EQ(zv::test::g_cupsJobAsks.load(), 0);

        const Bytes data = zv::test::Pattern(100000);
        int32_t length = static_cast<int32_t>(data.size());
        ASSERT_EQ(jobWrite(&context, data.data(), &length), 0);
        EXPECT_EQ(length, 100000);
        EXPECT_EQ(zv::test::g_cupsJobAsks.load(), 1) << "one ask per channel write";

        cups.runClient({"cancel", std::to_string(job)});
        ASSERT_TRUE(zv::test::WaitFor([&] { return held.state() != IPP_JSTATE_PROCESSING; }));
        length = 1000;
        EXPECT_EQ(jobWrite(&context, data.data(), &length), -1);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(g_usbport.m_bClosing.load(), 1u) << "a cancelled job ends the port";
        p.finish();
        EXPECT_EQ(p.printed, data);
    }));
}

// Under the vendor backend ("USEZORVANUKTBACKEND" says yes) every raw step of the link is a relay
// round trip through the backend's relay front; the print data still arrive byte for byte.
TEST(UsbJob, UnderTheVendorBackendEightMebibytesReachThePrinterByteForByte) {
    if (std::getenv("ZV_IN_SANDBOX") == nullptr) GTEST_SKIP() << "needs the sandbox";
    zv::test::HeldUsbJob held("zvusbrelay");
    ASSERT_TRUE(held.processing()) << held.cups().errorLog();

    zv::test::UsbOptions usb;
    usb.rawPrintSink = true;
    usb.relay = true;
    EXPECT_TRUE(zv::test::InUsbChild(usb, [&](UsbPrinter &p) {
        ::setenv("USEZORVANUKTBACKEND", "yes", 1);
        std::string queue = "zvusbrelay";
        CommContext context{};
        context.queueName = queue.data();
        ASSERT_EQ(jobStart(&context), 0);
        EXPECT_EQ(g_usbport.m_bUseBackend, 1u);
        const Bytes data = zv::test::Pattern(8 << 20);
        for (std::size_t at = 0; at < data.size(); at += 1 << 20) {
            int32_t length = 1 << 20;
            ASSERT_EQ(jobWrite(&context, data.data() + at, &length), 0);
            ASSERT_EQ(length, 1 << 20);
        }
        EXPECT_EQ(jobEnd(&context), 0);
        p.finish();
        EXPECT_TRUE(p.printed == data) << p.printed.size() << " bytes printed";
        EXPECT_EQ(std::count(p.engine.lines().begin(), p.engine.lines().end(),
                             std::string("relay: <- type=0xA total=52 a=0 text=0 data=0 extra=0")),
                  1)
            << "the port's close is told to the backend once";
    }));
}

}  // namespace
