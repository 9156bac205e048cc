// The printer's calibration reaches the page, end to end, inside zv-sandbox. The host
// grey-to-black path is the one road on which the driver's colour engine makes the black itself
// (colour planes arrive halftoned from CUPS), so the job is an 8-bit grey one with output
// adjustment off, on a copy of the monochrome sample PPD that asks for calibration type 5.
// The simulated printer, over the USB link, answers the calibration list and download from
// calibration objects of its state file; their curves are not the identity.
//
// The colour engine turns grey to black through the user calibration tables only where the
// printer family's colour-data module names a grey-to-black transfer that uses them (type 3, the
// tables themselves; type 4, curves made from them); without a module it takes the complement.
// The driver does not deliver the module of the grey path's family, so the test lays one out
// under the family's file name: the delivered colour-data module, with a colour data file that
// names transfer type 3 for the sample's printer.
//
// The page the printer records must equal, bit for bit, a conversion made here from the raster
// CUPS renders: each pixel's black is the printer's K curve at its grey's complement, screened
// with the matrix the colour engine reports, three grey lines to two; and it must differ from
// the page the default (complement) conversion gives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/colourdata/ct_fixture.h"
#include "tests/pagedata/hex_text.h"
#include "tests/platform/hostfilter/grey_reference.h"
#include "tests/platform/hostfilter/road_support.h"
#include "tests/support/cupsd_fixture.h"
#include "tests/support/raster_pages.h"
#include "tests/support/test_util.h"
#include "tests/support/zvsim_fixture.h"
#include "tools/zvstream-dump/stream_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char *kPdf = "/usr/share/cups/data/default-testpage.pdf";
constexpr const char *kMonoPpd = ZV_SOURCE_DIR "/ppd/Zorvan-LBP-M100.ppd";
constexpr const char *kHostFilter = "/usr/lib/cups/filter/zvrastertozv";
constexpr const char *kLibs = "/usr/lib/Zorvan/CUPS_QLMR/Libs";
constexpr const char *kPrinterName = "Zorvan LBP-M100";

// The printer's K curve at input and output depth 8: black grows with the square of the
// complement, so mid greys print lighter than without calibration.
uint8_t GreyCalibrationCurve(int complement) {
    return static_cast<uint8_t>(complement * complement / 255);
}

// The printer's table: four curves of 256 big-endian 16-bit values in the order C, M, Y, K. The
// colour curves are the plain complement, so a table read from the wrong block shows.
Bytes GreyCalibrationTable() {
    Bytes bytes;
    for (int colour = 0; colour < 4; ++colour) {
        for (int x = 0; x < 256; ++x) {
            const int value = colour == 3 ? GreyCalibrationCurve(x) : 255 - x;
            bytes.push_back(static_cast<uint8_t>(value >> 8));
            bytes.push_back(static_cast<uint8_t>(value & 0xFF));
        }
    }
    return bytes;
}

std::string GreyCalibrationState() {
    return zv::test::CalibrationObjectsState(GreyCalibrationTable());
}

// The family's colour-data module and its colour data file, where the colour engine looks for
// them: the grey-to-black switch on (record 0x07000000, word 1) and a grey-to-black table of
// transfer type 3, user calibration (record 0x08010000, word 0), at colour-table level 9.
void InstallGreyFamilyModule() {
    std::filesystem::copy_file(std::string(kLibs) + "/libzvlumocmr.so",
                               std::string(kLibs) + "/libzvkdcmr.so",
                               std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(chmod((std::string(kLibs) + "/libzvkdcmr.so").c_str(), 0755), 0);
    Bytes monoLut;
    for (int grey = 0; grey < 256; ++grey) {
        const int value = (255 - grey) * 16;
        monoLut.push_back(static_cast<uint8_t>(value & 0xFF));
        monoLut.push_back(static_cast<uint8_t>(value >> 8));
    }
    const Bytes file = zv::test::CtFile(
        {zv::test::CtWords(0x07000000, 0, 1), zv::test::CtPayload16(0x08010000, {3}, monoLut)}, 9,
        kPrinterName);
    // The colour engine looks in the "qlm" folder of the data folder it is given.
    std::filesystem::create_directories("/usr/share/zrepcm/qlm");
    zv::test::writeFile("/usr/share/zrepcm/qlm/CMDFKDK.DAT", std::string(file.begin(), file.end()),
                        0644);
}

TEST(GreyCalibrationRoad, ThePrintersCurveNotTheDefaultShapesTheBlackOfAGreyJob) {
    if (!zv::test::InSandbox()) GTEST_SKIP() << "needs the private mount namespace of zv-sandbox";
    zv::test::makeInstalledCacheFolders();
    ASSERT_NO_FATAL_FAILURE(InstallGreyFamilyModule());
    zv::test::TempDir dir("zvgreycalroad");

    // 8-bit grey with output adjustment off; calibration type 5 from the printer, with a
    // model code whose calibration settings ask for three tables of the job's halftone.
    const std::string ppd = dir.path() + "/zvgreycal.ppd";
    zv::test::writeFile(
        ppd,
        zv::test::RewrittenPpd(kMonoPpd, {{"*ZVModelMethod:",
                                           "*ZVModelMethod: \"16777216\"\n*ZVOptCalibType: \"5\"\n"
                                           "*ZV_PrinterInfo_Path: \"calib\"\n"
                                           "*ZVInfo_CalibrationType: \"5\"\n"
                                           "*ZVAnlz_DriverName: \"QL17\"\n"}}),
        0644);
    zv::test::SimPrinter printer(dir.path(), GreyCalibrationState(),
                                 zv::test::SimPrinter::Wire::usbLink);
    ASSERT_TRUE(printer.running());

    zv::test::CupsdOptions options;
    options.filters = {kHostFilter};
    zv::test::CupsdFixture cups(options);
    cups.addQueue("zvgreycal", ppd, printer.deviceUri("usb"));
    const std::vector<std::string> jobOptions = {"-o", "ColorModel=Gray8", "-o",
                                                 "ZVOutputAdjustment=False"};
    const int job = cups.print("zvgreycal", kPdf, jobOptions);
    const std::string log = printer.record() + "/packets.log";
    const zv::test::JobState state = cups.waitForJob(job, std::chrono::seconds(300));
    ASSERT_EQ(state, zv::test::JobState::Completed) << toString(state) << "\n"
                                                    << cups.errorLog() << zv::test::readFile(log);
    ASSERT_TRUE(printer.waitForJob(0, std::chrono::seconds(60))) << zv::test::readFile(log);
    // The gradation halftone's tables are of kind 0x40000, object 6003: downloaded once.
    EXPECT_NE(zv::test::readFile(log).find("<- AcquireResource request=1 flags=0x04 status=0 "
                                           "length=4 object=6003\n"),
              std::string::npos)
        << zv::test::readFile(log);

    std::string error;
    const Bytes stream =
        zv::test::PageData(zv::test::readFile(printer.record() + "/job-0.bin"), error);
    ASSERT_TRUE(error.empty()) << error;
    const zvstream::ParseResult parsed = zvstream::Parse(stream);
    ASSERT_TRUE(parsed.ok()) << parsed.error << " at " << parsed.errorOffset;
    const zvstream::DecodeResult decoded = zvstream::DecodeRaster(parsed);
    ASSERT_TRUE(decoded.ok()) << decoded.error;

    const zv::test::RunResult filtered = zv::test::runProgram(
        {"cupsfilter", "-p", ppd, "-o", "ColorModel=Gray8", "-o", "ZVOutputAdjustment=False", "-m",
         "application/vnd.cups-raster", kPdf});
    ASSERT_EQ(filtered.exitCode, 0) << filtered.err;
    zv::test::writeFile(dir.path() + "/cups.ras", filtered.out);
    const std::vector<zv::test::RasterPage> pages =
        zv::test::readRasterPages(dir.path() + "/cups.ras");
    ASSERT_EQ(decoded.pages.size(), pages.size());
    ASSERT_FALSE(pages.empty());
    ASSERT_EQ(pages[0].header.cupsBitsPerColor, 8u);
    const zv::test::Screen screen =
        zv::test::ReportedScreen(static_cast<int>(pages[0].header.cupsWidth), kPrinterName);
    ASSERT_GT(screen.side, 0);

    zv::test::BlackMap calibrated{};
    for (int grey = 0; grey < 256; ++grey) calibrated[grey] = GreyCalibrationCurve(255 - grey);
    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        const zvstream::DecodedPage &page = decoded.pages[p];
        ASSERT_EQ(page.depth, 1);
        const zv::test::GreyComparison withCurve = zv::test::CompareWithReference(
            page, zv::test::ReferencePage(pages[p], screen, calibrated));
        EXPECT_EQ(withCurve.differ, 0u) << "bytes differ from the printer's curve";
        EXPECT_GT(withCurve.inked, 1000u) << "the test page has ink";
        const zv::test::GreyComparison withDefault = zv::test::CompareWithReference(
            page, zv::test::ReferencePage(pages[p], screen, zv::test::ComplementBlack()));
        EXPECT_GT(withDefault.differ, 100u) << "the default conversion would give the same page";
    }
}

}  // namespace
