// The host grey-to-black path end to end, inside zv-sandbox. A real PDF printed with `lp` and
// "ZVOutputAdjustment=False" on the sample PPD's 8-bit grey colour model runs through CUPS's own
// filters, the host filter, the front end, the page data generator with the colour engine, the
// packet module program and the information service to a file device. The device's bytes are
// read back as packets and their page-data stream decoded by the independent readers; every page
// must equal, bit for bit, a conversion made here from the raster CUPS renders for the same
// options: each pixel's black (255 - grey) screened against the matrix the colour engine reports,
// three grey lines to two output lines (the middle line screened on both), a last group of one
// or two lines still giving two.
//
// A second job runs with model-method bit 24 and calibration type 5 against the stand-in
// communication front end, which answers the calibration requests: the job completes, the
// calibration file the packet module program wrote is gone, and nothing else was removed.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "comm/common/bidi_handle.h"
#include "tests/devinfo/fake_comm_replies.h"
#include "tests/platform/hostfilter/grey_reference.h"
#include "tests/platform/hostfilter/road_support.h"
#include "tests/support/cupsd_fixture.h"
#include "tests/support/raster_pages.h"
#include "tests/support/test_util.h"
#include "tools/zvstream-dump/stream_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char *kPdf = "/usr/share/cups/data/default-testpage.pdf";
constexpr const char *kPpd = ZV_SOURCE_DIR "/ppd/Zorvan-LBP-M100.ppd";
constexpr const char *kHostFilter = "/usr/lib/cups/filter/zvrastertozv";
constexpr const char *kDriverFolder = "/usr/lib/Zorvan/CUPS_QLMR";

using zv::test::ComplementBlack;
using zv::test::InSandbox;
using zv::test::PageData;
using zv::test::ReferencePage;
using zv::test::ReportedScreen;
using zv::test::Screen;

TEST(GreyRoad, PdfPrintedWithLpInEightBitGreyComesBackAsTheScreenedLinesThreeToTwo) {
    if (!InSandbox()) GTEST_SKIP() << "needs the private mount namespace of zv-sandbox";
    zv::test::TempDir dir("zvgreylp");
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);  // CUPS writes the file device as its user
    const std::string out = dir.file("device.bin");
    zv::test::writeFile(out, "", 0666);
    zv::test::CupsdOptions options;
    options.filters = {kHostFilter};
    zv::test::CupsdFixture cups(options);
    cups.addQueue("zvgrey", kPpd, "file://" + out);
    const std::vector<std::string> jobOptions = {"-o", "ColorModel=Gray8", "-o",
                                                 "ZVOutputAdjustment=False"};
    const int job = cups.print("zvgrey", kPdf, jobOptions);
    const zv::test::JobState state = cups.waitForJob(job, std::chrono::seconds(300));
    ASSERT_EQ(state, zv::test::JobState::Completed) << toString(state) << "\n" << cups.errorLog();

    std::string error;
    const Bytes stream = PageData(zv::test::readFile(out), error);
    ASSERT_TRUE(error.empty()) << error;
    const zvstream::ParseResult parsed = zvstream::Parse(stream);
    ASSERT_TRUE(parsed.ok()) << parsed.error << " at " << parsed.errorOffset;
    ASSERT_FALSE(parsed.commands.empty());
    const zvstream::Command &beginJob = parsed.commands.front();
    ASSERT_EQ(std::string(zvstream::CommandName(beginJob.code)), "BeginJob");
    const Bytes lpi400 = {0xE9, 0x84, 0x01, 0x90};
    const auto jobBytes = std::span(stream).subspan(beginJob.offset, beginJob.length);
    EXPECT_NE(std::search(jobBytes.begin(), jobBytes.end(), lpi400.begin(), lpi400.end()),
              jobBytes.end())
        << "400 lines per inch";
    const zvstream::DecodeResult decoded = zvstream::DecodeRaster(parsed);
    ASSERT_TRUE(decoded.ok()) << decoded.error;

    // The raster CUPS makes of the PDF for the same options.
    const zv::test::RunResult filtered = zv::test::runProgram(
        {"cupsfilter", "-p", kPpd, "-o", "ColorModel=Gray8", "-o", "ZVOutputAdjustment=False", "-m",
         "application/vnd.cups-raster", kPdf});
    ASSERT_EQ(filtered.exitCode, 0) << filtered.err;
    zv::test::writeFile(dir.file("cups.ras"), filtered.out);
    const std::vector<zv::test::RasterPage> pages = zv::test::readRasterPages(dir.file("cups.ras"));
    ASSERT_EQ(decoded.pages.size(), pages.size());
    ASSERT_FALSE(pages.empty());
    ASSERT_EQ(pages[0].header.cupsBitsPerColor, 8u);
    const Screen screen = ReportedScreen(static_cast<int>(pages[0].header.cupsWidth));
    ASSERT_GT(screen.side, 0);
    ASSERT_EQ(screen.cells.size(), static_cast<size_t>(screen.side) * screen.side);

    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const zvstream::DecodedPage &page = decoded.pages[p];
        const int height = static_cast<int>(pages[p].header.cupsHeight);
        ASSERT_EQ(page.depth, 1);
        ASSERT_EQ(page.lines[0], (height + 2) / 3 * 2) << "a last group of one line gives two";
        const zv::test::GreyComparison compared = zv::test::CompareWithReference(
            page, ReferencePage(pages[p], screen, ComplementBlack()));
        EXPECT_EQ(compared.differ, 0u) << "bytes of the page differ from the reference conversion";
        EXPECT_GT(compared.inked, 1000u) << "the test page has ink";
    }
}

TEST(GreyRoad, CalibrationTypeFiveJobReadsAndDeletesOnlyItsCalibrationFile) {
    if (!InSandbox()) GTEST_SKIP() << "needs the private mount namespace of zv-sandbox";
    zv::test::TempDir dir("zvgreycal");
    zv::test::TempDir tmp("zvgreycaltmp");
    const std::string replies = dir.file("replies");
    ASSERT_EQ(mkdir(replies.c_str(), 0755), 0);

    // The sample PPD on the grey path, with calibration, and the stand-in front end and analyzer.
    const std::string ppdText = zv::test::RewrittenPpd(
        kPpd,
        {{"*ZVInfo_CUPSCommLibPath:",
          "*ZVInfo_CUPSCommLibPath: \"" ZV_FAKE_COMM "\"\n*ZVBidiModeIP: \"Bi_Di\"\n"},
         {"*ZVInfo_AnalyzeLibPath:", "*ZVInfo_AnalyzeLibPath: \"" ZV_FAKE_CALIB_ANALYZER "\"\n"},
         {"*ZVModelMethod:",
          "*ZVModelMethod: \"16777216\"\n*ZVOptCalibType: \"5\"\n"
          "*ZV_PrinterInfo_Path: \"calib\"\n*ZVInfo_CalibrationType: \"0\"\n"},
         {"*DefaultColorModel:", "*DefaultColorModel: Gray8\n"},
         {"*DefaultZVOutputAdjustment:", "*DefaultZVOutputAdjustment: False\n"}});
    const std::string ppd = dir.file("zvcal.ppd");
    zv::test::writeFile(ppd, ppdText, 0644);
    zv::test::CupsdFixture cups;  // for the information service's queue look-ups
    cups.addQueue("zvcal", ppd, zv::test::CupsdFixture::backendUri(dir.file("unused.out")));

    // The printer's three calibration tables.
    BidiHandle bidi = Bidi_Create(kDriverFolder);
    ASSERT_NE(bidi, nullptr);
    const int handles[] = {11, 22, 33};
    const char *halftones[] = {"524288", "65536", "262144"};
    for (int i = 0; i < 3; ++i) {
        std::map<std::string, long> entry = zvinfo::EntryNumbers();
        entry["handle"] = handles[i];
        zv::test::writeFile(replies + "/1b057-" + halftones[i], zvinfo::WriteDocument(bidi, entry));
        zv::test::writeFile(replies + "/1b058-" + std::to_string(handles[i]),
                            zvinfo::WriteDocument(bidi, {{"handle", handles[i]}},
                                                  {{"data", zvinfo::CalibTable(i)}}));
    }
    Bidi_Destroy(bidi);

    // A stale calibration file the program must replace, and a file beside it nobody may touch.
    const std::string cache = "/var/cache/Zorvan/CUPS_QLMR/PrinterInfo/zvcal";
    std::filesystem::create_directories(cache);
    zv::test::writeFile(cache + "/calib.xml", "stale", 0644);
    zv::test::writeFile(cache + "/other.xml", "keep", 0644);

    const zv::test::RunResult filtered =
        zv::test::runProgram({"cupsfilter", "-p", ppd, "-m", "application/vnd.cups-raster", kPdf});
    ASSERT_EQ(filtered.exitCode, 0) << filtered.err;
    const std::string raster = dir.file("grey.ras");
    zv::test::writeFile(raster, filtered.out);
    const std::string jobOut = dir.file("job.bin");
    zv::test::RunOptions run;
    run.inputFile = raster;
    run.env = {"PPD=" + ppd,
               "PRINTER=zvcal",
               "DEVICE_URI=socket://192.0.2.7",
               "TMPDIR=" + tmp.path(),
               "ZVFAKECOMM_LOG=" + dir.file("calls"),
               "ZVFAKECOMM_REPLY_DIR=" + replies,
               "ZVFAKECOMM_JOB_OUT=" + jobOut,
               "ZVFAKEANALYZE_CALIB4=0,600,600,0x80000,3,2,0x10000,3,2,0x40000,3,2"};
    for (const std::string &entry : cups.clientEnvironment()) run.env.push_back(entry);
    const zv::test::RunResult filter =
        zv::test::runProgram({kHostFilter, "9", "alice", "testpage", "1", ""}, run);
    ASSERT_EQ(filter.exitCode, 0) << filter.err;
    EXPECT_EQ(filter.err.find("ERROR:"), std::string::npos) << filter.err;

    EXPECT_NE(zvinfo::SentRequestIds(zv::test::readFile(dir.file("calls"))).find("1b057"),
              std::string::npos)
        << "the printer was asked for its calibration\n"
        << filter.err;
    EXPECT_FALSE(std::filesystem::exists(cache + "/calib.xml"))
        << "written by the program, read and deleted by the page data generator";
    EXPECT_EQ(zv::test::readFile(cache + "/other.xml"), "keep");
    int serviceFiles = 0;
    for (const auto &entry : std::filesystem::directory_iterator(cache))
        serviceFiles += entry.path().filename().string().starts_with("Calib");
    EXPECT_EQ(serviceFiles, 6) << "the information service's own cache files stay";

    std::string error;
    const Bytes stream = PageData(zv::test::readFile(jobOut), error);
    ASSERT_TRUE(error.empty()) << error;
    const zvstream::ParseResult parsed = zvstream::Parse(stream);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const zvstream::DecodeResult decoded = zvstream::DecodeRaster(parsed);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    EXPECT_FALSE(decoded.pages.empty());
}

}  // namespace
