// The USB plug-in's job write when the printer stops taking print data for longer than a channel
// write waits: the write comes back partial, and the job write asks CUPS again and sends the rest.
// Runs in the sandbox against a private CUPS server holding a job in processing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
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

constexpr char kQueue[] = "zvusbslow";

TEST(UsbJobSlow, AWriteCutShortByAStalledPrinterGoesOnAfterAskingCupsAgain) {
    if (std::getenv("ZV_IN_SANDBOX") == nullptr) GTEST_SKIP() << "needs the sandbox";
    zv::test::HeldUsbJob held(kQueue);
    ASSERT_TRUE(held.processing()) << held.cups().errorLog();

    zv::test::UsbOptions usb;
    usb.rawPrintSink = true;
    // Packets of 6000 data bytes; the printer sits on its answer to the tenth for longer than
    // the channel write's 5 s, so the first channel write ends after exactly 60 000 bytes.
    usb.state = "fault link-open-size 6006\n";
    bool paused = false;
    usb.onPrinted = [&paused](const std::vector<uint8_t> &printed) {
        if (paused || printed.size() != 60000) return;
        paused = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(6000));
    };
    EXPECT_TRUE(zv::test::InUsbChild(usb, [&](zv::test::UsbPrinter &p) {
        std::string queue = kQueue;
        CommContext context{};
        context.queueName = queue.data();
        ASSERT_EQ(jobStart(&context), 0);
        zv::test::g_cupsJobAsks = 0;
        const std::vector<uint8_t> data = zv::test::Pattern(100000);
        int32_t length = static_cast<int32_t>(data.size());
        ASSERT_EQ(jobWrite(&context, data.data(), &length), 0);
        EXPECT_EQ(length, 100000);
        EXPECT_EQ(zv::test::g_cupsJobAsks.load(), 2) << "CUPS is asked before each channel write";
        EXPECT_EQ(jobEnd(&context), 0);
        p.finish();
        EXPECT_EQ(p.printed, data);
    }));
}

}  // namespace
