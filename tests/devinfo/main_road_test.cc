// The whole road of a print job with real components only: a private cupsd with a queue on the
// sample PPD, `lp` of a real PDF, CUPS's own filters, the host filter, the front end, the page
// data generator, the packet module program, the information service, the communication front
// end and the standard-output job plug-in. The queue's device is the simulated printer (through
// the test backend's device form), which takes the job as a strict printer and records it. Its
// bytes are read back as packets by the job-stream reader; their data packets reassemble into a
// page-data stream that the stream reader decodes and that must equal, pixel for pixel, the
// raster CUPS makes of the same PDF for the same PPD; so must the pages the printer decoded.
// The same road runs to a usb:// queue, where the USB plug-in carries the job over the
// multi-channel link through the test backend as "usb" and the printer speaks the link: any stray
// byte on the link is a refusal that fails the test. And to a queue whose device is the printer
// maker's backend ("zorvanuktusb://usbSP/..."): the information service rewrites the URI and
// chooses the backend relay, and the test backend under that name carries the relay to the
// simulated printer's relay front.
//
// Runs inside tests/support/zv-sandbox so the driver runs from its production paths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/cupsd_fixture.h"
#include "tests/support/raster_pages.h"
#include "tests/support/test_util.h"
#include "tests/support/zvsim_fixture.h"
#include "tools/zvjob-dump/job_stream_reader.h"

namespace {

constexpr const char *kPdf = "/usr/share/cups/data/default-testpage.pdf";
constexpr const char *kPpd = ZV_SOURCE_DIR "/ppd/Zorvan-LBP-M100.ppd";
constexpr const char *kHostFilter = "/usr/lib/cups/filter/zvrastertozv";

std::vector<uint8_t> zBytes(const std::string &path) {
    const std::string text = zv::test::readFile(path);
    return {text.begin(), text.end()};
}

// The queue's device: the maker's file scheme (the job stream on standard output) or a USB
// printer (the fixture's own "usb" backend).
class MainRoad : public ::testing::TestWithParam<const char *> {};

TEST_P(MainRoad, PrintedPdfReachesTheDeviceAsPacketsWhosePageDataIsTheRasterCupsMade) {
    const char *flag = std::getenv("ZV_IN_SANDBOX");
    if (flag == nullptr || std::string(flag) != "1") {
        GTEST_SKIP() << "needs the private mount namespace of zv-sandbox";
    }
    const std::string scheme = GetParam();
    const bool vendor = scheme == "zorvanuktusb";
    const bool usb = scheme == "usb" || vendor;
    using Wire = zv::test::SimPrinter::Wire;
    // The sample PPD is two-way over USB: the packet module program keeps the printer's
    // information in the installed cache folders.
    zv::test::makeInstalledCacheFolders();
    zv::test::TempDir dir("zvroad");
    zv::test::SimPrinter printer(dir.path(), "",
                                 vendor ? Wire::usbRelay
                                 : usb  ? Wire::usbLink
                                        : Wire::packets);
    ASSERT_TRUE(printer.running());
    const std::string out = printer.record() + "/job-0.bin";

    zv::test::CupsdOptions options;
    options.filters = {kHostFilter};
    if (scheme != "usb")
        options.backends = {zv::test::SimPrinter::backendNamed(dir.path(), scheme)};
    zv::test::CupsdFixture cups(options);
    cups.addQueue("zvroad", kPpd, vendor ? printer.vendorUsbUri() : printer.deviceUri(scheme));
    const int job = cups.print("zvroad", kPdf);
    const zv::test::JobState state = cups.waitForJob(job, std::chrono::seconds(240));
    ASSERT_EQ(state, zv::test::JobState::Completed)
        << toString(state) << "\n"
        << cups.errorLog() << zv::test::readFile(printer.record() + "/packets.log");
    ASSERT_TRUE(printer.waitForJob(0, std::chrono::seconds(60)))
        << zv::test::readFile(printer.record() + "/packets.log");

    // Over USB the job went on link channel 1, opened once by the plug-in; through the vendor
    // backend every raw step was a relay request, and the port's close was told to it.
    const std::string log = zv::test::readFile(printer.record() + "/packets.log");
    if (usb) EXPECT_NE(log.find("link: Open channel 1 result 0"), std::string::npos);
    if (vendor) EXPECT_NE(log.find("relay: <- type=0xA "), std::string::npos) << log;

    // The device received packets, and nothing else.
    const std::vector<uint8_t> received = zBytes(out);
    ASSERT_FALSE(received.empty()) << cups.errorLog();
    const zvjobdump::Stream stream = zvjobdump::read_job_stream(received);
    ASSERT_TRUE(stream.error.empty()) << stream.error;
    std::vector<std::string> order;
    std::vector<uint8_t> pageData;
    size_t sends = 0;
    for (const zvjobdump::Packet &packet : stream.packets) {
        const std::string name = zvjobdump::operation_name(packet.operation);
        if (name == "Send") {
            pageData.insert(pageData.end(), packet.data.begin(), packet.data.end());
            EXPECT_LE(packet.data.size(), 65534u);
            ++sends;
        }
        if (order.empty() || order.back() != name) order.push_back(name);
    }
    ASSERT_GT(sends, 0u);
    // Job, binder and document open in that order around the data and close in reverse.
    const auto position = [&](const std::string &name) {
        return std::find(order.begin(), order.end(), name) - order.begin();
    };
    const auto jobStart = std::min(position("JobStart"), position("JobStart2"));
    EXPECT_LT(jobStart, position("BinderStart"));
    EXPECT_LT(position("BinderStart"), position("DocumentStart"));
    EXPECT_LT(position("DocumentStart"), position("Send"));
    EXPECT_LT(position("Send"), position("DocumentEnd"));
    EXPECT_LT(position("DocumentEnd"), position("BinderEnd"));
    EXPECT_LT(position("BinderEnd"), position("JobEnd"));
    EXPECT_EQ(order.back(), "JobEnd");

    // The page data decodes back to exactly the raster CUPS renders for this PPD.
    const std::string raster = dir.path() + "/cups.ras";
    const zv::test::RunResult filtered =
        zv::test::runProgram({"cupsfilter", "-p", kPpd, "-m", "application/vnd.cups-raster", kPdf});
    ASSERT_EQ(filtered.exitCode, 0) << filtered.err;
    zv::test::writeFile(raster, filtered.out);
    const std::vector<zv::test::RasterPage> pages = zv::test::readRasterPages(raster);
    ASSERT_FALSE(pages.empty());
    zv::test::expectStreamDecodesToPages(pageData, pages);

    // The printer decoded the same pages, pixel for pixel.
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        const auto &header = pages[i].header;
        ASSERT_EQ(header.cupsBitsPerPixel, 1u) << "this PPD rasters one bit per pixel";
        const zv::test::PageImage image =
            zv::test::readPageImage(printer.record() + "/job-0-page-" + std::to_string(i) + ".pbm");
        ASSERT_EQ(image.height, static_cast<int>(header.cupsHeight));
        ASSERT_GE(image.width, static_cast<int>(header.cupsWidth));
        size_t differ = 0;
        for (unsigned y = 0; y < header.cupsHeight; ++y) {
            const uint8_t *line = pages[i].lines.data() + y * header.cupsBytesPerLine;
            for (unsigned x = 0; x < header.cupsWidth; ++x) {
                const int want = (line[x / 8] >> (7 - x % 8)) & 1;
                differ += image.pixels[y * static_cast<size_t>(image.width) + x] != want;
            }
        }
        EXPECT_EQ(differ, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Devices, MainRoad, ::testing::Values("zvfile", "usb", "zorvanuktusb"));

}  // namespace
