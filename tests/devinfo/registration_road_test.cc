// The colour job with registration correction, end to end to the strict printer: a private
// cupsd with a queue on the colour sample PPD, `lp` of a real PDF, CUPS's own filters, the host
// filter and the whole driver, and the simulated printer behind the test backend's device form,
// which takes the job as a strict printer and decodes its registration pages itself. The page
// data it recorded rebuilds, plane for plane, the raster CUPS makes of the PDF. The device is
// one-way, so no printer reports gaps and no block is shifted.
//
// Runs inside tests/support/zv-sandbox so the driver runs from its production paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/hostfilter/road_support.h"
#include "tests/tools/zvsimprinter/packets.h"
#include "tests/support/cupsd_fixture.h"
#include "tests/support/raster_pages.h"
#include "tests/support/test_util.h"
#include "tests/support/zvsim_fixture.h"
#include "tools/zvstream-dump/pluv_decode.h"
#include "tools/zvstream-dump/registration_reader.h"
#include "tools/zvsimprinter/engine.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char *kPdf = "/usr/share/cups/data/default-testpage.pdf";
constexpr const char *kColourPpd = ZV_SOURCE_DIR "/ppd/Zorvan-LBP-C510.ppd";
constexpr const char *kHostFilter = "/usr/lib/cups/filter/zvrastertozv";

TEST(RegistrationToThePrinter, ItDecodesTheColourPagesThatRebuildTheRaster) {
    if (!zv::test::InSandbox()) GTEST_SKIP() << "needs the private mount namespace of zv-sandbox";
    zv::test::makeInstalledCacheFolders();
    zv::test::TempDir dir("zvregsim");
    zv::test::SimPrinter printer(dir.path(), "");
    ASSERT_TRUE(printer.running());

    zv::test::CupsdOptions options;
    options.filters = {kHostFilter};
    options.backends = {zv::test::SimPrinter::backendNamed(dir.path(), "zvfile")};
    zv::test::CupsdFixture cups(options);
    cups.addQueue("zvcolour", kColourPpd, printer.deviceUri("zvfile"));
    const int job = cups.print("zvcolour", kPdf);
    const std::string log = printer.record() + "/packets.log";
    const zv::test::JobState state = cups.waitForJob(job, std::chrono::seconds(300));
    ASSERT_EQ(state, zv::test::JobState::Completed) << toString(state) << "\n"
                                                    << cups.errorLog() << zv::test::readFile(log);
    ASSERT_TRUE(printer.waitForJob(0, std::chrono::seconds(60))) << zv::test::readFile(log);
    // The printer decoded the four planes of the page.
    EXPECT_TRUE(std::filesystem::exists(printer.record() + "/job-0-page-0-plane-3.pgm"))
        << zv::test::readFile(log);

    std::string error;
    const Bytes stream =
        zv::test::PageData(zv::test::readFile(printer.record() + "/job-0.bin"), error);
    ASSERT_TRUE(error.empty()) << error;
    const zvstream::ParseResult parsed = zvstream::Parse(stream);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const zvstream::RegistrationResult result =
        zvstream::DecodeRegistration(parsed, zvstream::PluvDecoder());
    ASSERT_TRUE(result.ok()) << result.error;

    const zv::test::RunResult filtered = zv::test::runProgram(
        {"cupsfilter", "-p", kColourPpd, "-m", "application/vnd.cups-raster", kPdf});
    ASSERT_EQ(filtered.exitCode, 0) << filtered.err;
    zv::test::writeFile(dir.path() + "/cups.ras", filtered.out);
    const std::vector<zv::test::RasterPage> pages =
        zv::test::readRasterPages(dir.path() + "/cups.ras");
    ASSERT_EQ(result.pages.size(), pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const zvstream::RegistrationPage &page = result.pages[i];
        const auto &h = pages[i].header;
        ASSERT_EQ(page.width, static_cast<int>(h.cupsWidth));
        ASSERT_EQ(page.height, static_cast<int>(h.cupsHeight));
        const std::size_t planeBytes = h.cupsBytesPerLine / 4;
        ASSERT_EQ(page.imageBytes, planeBytes);
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(std::string("colour ") + "KYMC"[c]);
            // The raster's planes arrive C, M, Y, K; the stream sends K first.
            Bytes plane(planeBytes * h.cupsHeight);
            for (unsigned y = 0; y < h.cupsHeight; ++y) {
                const uint8_t *from =
                    pages[i].lines.data() + y * h.cupsBytesPerLine + (3 - c) * planeBytes;
                std::copy(from, from + planeBytes, plane.begin() + y * planeBytes);
            }
            EXPECT_TRUE(page.plane[c] == plane) << "the rebuilt plane differs from the raster";
        }
        for (int c = 0; c < 4; ++c) {
            for (const zvstream::RegistrationRun &run : page.runs[c])
                EXPECT_EQ(run.shift, 0) << "no printer answers, so nothing is shifted";
        }
    }

    // The captured page data, changed once per rule, framed again and given to a printer: the
    // valid one is taken with its four planes, each changed one refused with its rule.
    std::size_t prepareAt = 0, bandAt = 0;  // the first halftone preparation, the first band's data
    for (const zvstream::Command &cmd : parsed.commands) {
        if (cmd.code == 0x61 && prepareAt == 0) prepareAt = cmd.offset;
        if (cmd.code == 0x62 && bandAt == 0) bandAt = cmd.offset + cmd.length - cmd.data.size();
    }
    ASSERT_NE(prepareAt, 0u);
    ASSERT_NE(bandAt, 0u);
    const struct {
        const char *what;
        std::size_t at;  // the byte made one larger
        std::string rule;
    } cases[] = {
        {"unchanged", 0, ""},
        // After 61 E6 80 d E5 s, 88 07 and the seven parameter words: 88 01 and the count.
        {"a run list count one more", prepareAt + 6 + 2 + 28 + 2 + 3,
         "page data: run list 0 disagrees with its count"},
        // The frame's length word after its eight parameter bytes and its more-flag.
        {"a band frame length one more", bandAt + 9,
         "page data: band frame length disagrees with the band size"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes changed = stream;
        if (c.at != 0) ++changed[c.at];
        std::string stateError;
        zvsim::Engine engine(std::move(*zvsim::parse_state("", stateError)));
        zvsim::Channel channel(engine, zvsim::kPrintChannel);
        channel.write(zvsimtest::framed_job(changed));
        if (c.rule.empty()) {
            ASSERT_TRUE(engine.refusals().empty()) << engine.refusals().front().reason;
            ASSERT_EQ(engine.jobs().size(), 1u);
            EXPECT_EQ(engine.jobs()[0].pages.size(), 4 * pages.size());
        } else {
            ASSERT_EQ(engine.refusals().size(), 1u);
            EXPECT_EQ(engine.refusals()[0].reason.rfind(c.rule, 0), 0u)
                << engine.refusals()[0].reason;
        }
    }
}

}  // namespace
