// The USB plug-in's job entries against a private CUPS server holding a job in processing (the
// test "usb" backend keeps it running while its hold file exists) and the simulated printer's
// USB link front. Runs in the sandbox: the first job write starts the relay under /var/cache.
#include <cups/cups.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "comm/common/comm_context.h"
#include "comm/usbmux/usbmux.h"
#include "comm/usbmux/usbmuxr.h"
#include "tests/support/cupsd_fixture.h"
#include "tests/support/test_util.h"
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

const char kPpd[] =
    "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
    "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"ZVUSBJOB.PPD\"\n"
    "*Manufacturer: \"Zorvan\"\n*Product: \"(QX Test)\"\n*ModelName: \"Zorvan QX Test\"\n"
    "*ShortNickName: \"Zorvan QX Test\"\n*NickName: \"Zorvan QX Test\"\n"
    "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
    "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
    "*OpenUI *PageSize/Page Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
    "*DefaultPageSize: A4\n*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
    "*CloseUI: *PageSize\n*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n"
    "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n";

bool WaitFor(const std::function<bool()> &condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return condition();
}

ipp_jstate_t StateOf(int job) {
    cups_job_t *jobs = nullptr;
    const int count = cupsGetJobs(&jobs, kQueue, 0, CUPS_WHICHJOBS_ALL);
    ipp_jstate_t state = IPP_JSTATE_PENDING;
    for (int i = 0; i < count; ++i)
        if (jobs[i].id == job) state = jobs[i].state;
    cupsFreeJobs(count, jobs);
    return state;
}

Bytes Pattern(std::size_t n) {
    Bytes b(n);
    uint32_t seed = 7;
    for (auto &byte : b) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    return b;
}

TEST(UsbJob, WritesTheJobOnChannelOneUntilCupsCancelsIt) {
    if (std::getenv("ZV_IN_SANDBOX") == nullptr) GTEST_SKIP() << "needs the sandbox";
    zv::test::TempDir control("zvusbjob");
    std::filesystem::permissions(control.path(), std::filesystem::perms::all);
    zv::test::CupsdOptions options;
    options.backends = {ZV_USB_BACKEND};
    options.env = {"ZVUSBBACKEND_CONTROL=" + control.path()};
    zv::test::CupsdFixture cups(options);
    ::setenv("CUPS_SERVER", cups.server().c_str(), 1);
    cupsSetServer(cups.server().c_str());
    { std::ofstream(control.file("q.ppd")) << kPpd; }
    { std::ofstream(control.file("hold")) << "INFO: held by the test"; }
    { std::ofstream(control.file("data")) << "data"; }
    std::filesystem::permissions(control.file("q.ppd"), std::filesystem::perms::all);
    std::filesystem::permissions(control.file("hold"), std::filesystem::perms::all);
    cups.addQueue(kQueue, control.file("q.ppd"), "usb://Zorvan/QX?serial=64");
    const int job = cups.print(kQueue, control.file("data"), {"-o", "raw"});
    ASSERT_TRUE(WaitFor([&] { return StateOf(job) == IPP_JSTATE_PROCESSING; })) << cups.errorLog();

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

        const Bytes data = Pattern(100000);
        int32_t length = static_cast<int32_t>(data.size());
        ASSERT_EQ(jobWrite(&context, data.data(), &length), 0);
        EXPECT_EQ(length, 100000);

        cups.runClient({"cancel", std::to_string(job)});
        ASSERT_TRUE(WaitFor([&] { return StateOf(job) != IPP_JSTATE_PROCESSING; }));
        length = 1000;
        EXPECT_EQ(jobWrite(&context, data.data(), &length), -1);
        EXPECT_EQ(length, 0);
        EXPECT_EQ(g_usbport.m_bClosing.load(), 1u) << "a cancelled job ends the port";
        p.finish();
        EXPECT_EQ(p.printed, data);
    }));
    std::filesystem::remove(control.file("hold"));
}

}  // namespace
