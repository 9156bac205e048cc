// The colour job with registration correction, end to end to the strict printer: a private
// cupsd with a queue on the colour sample PPD, `lp` of a real PDF, CUPS's own filters, the host
// filter and the whole driver, and the simulated printer, which takes the job as a strict printer
// and decodes its registration pages itself. The page data it recorded rebuilds, plane for plane,
// the raster CUPS makes of the PDF. Behind the test backend's file device no printer reports
// gaps and no block is shifted; on a copy of the PPD that is two-way over USB the printer answers
// the registration-gap request from its state file, and its gaps move the colours against black:
// yellow tilts, magenta bows, cyan moves as a whole, each block by the shift the profile through
// the printer's three gaps gives it, computed here. A third copy also asks for calibration
// type 5: the printer answers the calibration list, entry and data requests from calibration
// objects of its state file, and the information service keeps the printer's table bytes for the
// job. The colour planes come halftoned from CUPS, so no calibration table can change them: the
// planes still rebuild the raster.
//
// Runs inside tests/support/zv-sandbox so the driver runs from its production paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/pagedata/hex_text.h"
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

// The printer's registration gaps (attribute 2405 of object 601: an identifier, then left,
// centre and right of black, cyan, magenta and yellow, signed 16-bit micrometres).
constexpr const char *kGapState =
    "attr 601 2405 u32:7 u16:0 u16:0 u16:0 u16:400 u16:400 u16:400 u16:250 u16:0xFF06 u16:250 "
    "u16:0xFED4 u16:0 u16:300\n";

// The printer's user calibration tables: input depth 8, so four curves of 256 16-bit values.
// Each curve is a recognisable ramp of its own colour.
Bytes RegistrationRoadCalibTable() {
    Bytes bytes;
    for (int colour = 0; colour < 4; ++colour) {
        for (int i = 0; i < 256; ++i) {
            const int value = (i * 200 + colour * 7) & 0xFFFF;
            bytes.push_back(static_cast<uint8_t>(value & 0xFF));
            bytes.push_back(static_cast<uint8_t>(value >> 8));
        }
    }
    return bytes;
}

std::string RegistrationRoadCalibState() {
    return zv::test::CalibrationObjectsState(RegistrationRoadCalibTable());
}

// The printer's gaps above in the order registration correction reads them: left, centre and
// right of black, yellow, magenta and cyan (micrometres).
constexpr int kGapsKYMC[4][3] = {{0, 0, 0}, {-300, 0, 300}, {250, -250, 250}, {400, 400, 400}};

// One block of a colour's shift profile: its shift in lines and its slope code (1 flat,
// 2 rising, 4 falling).
struct RegistrationBlock {
    int shift = 0;
    int slope = 0;
    bool operator==(const RegistrationBlock &) const = default;
};

// The blocks of one colour across a shift axis of `width` pixels at 600 dpi with the default
// options (measuring positions -105, 0 and 105 mm, blocks of 64 pixels, line offset 24, shifts
// 0 to 47 lines with the offset): the quadratic through the three gaps in pixels, its value at
// each block rounded half away from zero, the plateau of the extreme moved one line towards the
// curve, all negated and limited.
std::vector<RegistrationBlock> RegistrationProfile(const int (&gaps)[3], int width) {
    constexpr int kDpi = 600, kBlock = 64, kLineOffset = 24, kLowest = 0, kBelow = 48;
    const double xR = kDpi * 105 / 25.4;
    const auto pixels = [](int micrometres) { return kDpi * micrometres / 25.4 / 1000; };
    const double yL = pixels(gaps[0]), yC = pixels(gaps[1]), yR = pixels(gaps[2]);
    const double a = ((yR + yL) / 2 - yC) / (xR * xR), b = (yR - yL) / (xR + xR), c = yC;
    const int x0 = -(width / 2);
    std::vector<double> y;
    std::vector<RegistrationBlock> blocks;
    for (int x = x0; x < x0 + width; x += kBlock) {
        const double value = a * x * x + b * x + c;
        y.push_back(value);
        blocks.push_back({static_cast<int>(value >= 0 ? value + 0.5 : value - 0.5), 0});
    }
    const double vertex = a != 0 ? b / (-2 * a) : 0;
    if (a == 0 || vertex < x0 || vertex > x0 + width) {
        const int slope = a == 0 && b == 0 ? 1 : b < 0 ? 4 : 2;
        for (RegistrationBlock &block : blocks) block.slope = slope;
    } else {
        std::size_t m = 0;
        for (std::size_t i = 1; i < y.size(); ++i) {
            if (a > 0 ? y[i] < y[m] : y[i] > y[m]) m = i;
        }
        const int plateau = blocks[m].shift;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            blocks[i].slope = (i < m) == (a > 0) ? 4 : 2;
            if (blocks[i].shift == plateau) blocks[i].shift += a > 0 ? 1 : -1;
        }
    }
    for (RegistrationBlock &block : blocks) {
        block.shift = -block.shift;
        block.shift = std::max(block.shift, kLowest - kLineOffset);
        block.shift = std::min(block.shift, kBelow - kLineOffset - 1);
    }
    return blocks;
}

// "shift/slope" of each block, for a failure's message.
std::vector<std::string> ShiftsOf(const std::vector<RegistrationBlock> &blocks) {
    std::vector<std::string> text;
    for (const RegistrationBlock &b : blocks)
        text.push_back(std::to_string(b.shift) + "/" + std::to_string(b.slope));
    return text;
}

enum class RegistrationRoad { fileDevice, printerGaps, printerGapsAndCalibration };

class RegistrationToThePrinter : public ::testing::TestWithParam<RegistrationRoad> {};

TEST_P(RegistrationToThePrinter, ItDecodesTheColourPagesThatRebuildTheRaster) {
    const bool gaps = GetParam() != RegistrationRoad::fileDevice;
    const bool calibration = GetParam() == RegistrationRoad::printerGapsAndCalibration;
    if (!zv::test::InSandbox()) GTEST_SKIP() << "needs the private mount namespace of zv-sandbox";
    zv::test::makeInstalledCacheFolders();
    zv::test::TempDir dir("zvregsim");
    // Two-way over USB, as the monochrome sample is.
    const std::string ppd = gaps ? dir.path() + "/zvcolour.ppd" : kColourPpd;
    if (gaps) {
        std::vector<std::pair<std::string, std::string>> keys = {
            {"*ZVColorMode:",
             "*ZVColorMode: \"color\"\n*ZVBidiModeUSB: \"Bi_Di\"\n"
             "*ZVPDLType: \"HBQLM\"\n*ZVPrinterName: \"Zorvan LBP-C510\"\n"}};
        // Calibration type 5 from the printer, with a model code whose calibration settings
        // ask for three tables of the job's halftones at its resolution.
        if (calibration) {
            keys.push_back({"*ZVModelMethod:",
                            "*ZVModelMethod: \"50331648\"\n"
                            "*ZVOptCalibType: \"5\"\n"
                            "*ZV_PrinterInfo_Path: \"calib\"\n"
                            "*ZVInfo_CalibrationType: \"5\"\n"
                            "*ZVAnlz_DriverName: \"QL17\"\n"});
        }
        zv::test::writeFile(ppd, zv::test::RewrittenPpd(kColourPpd, keys), 0644);
    }
    zv::test::SimPrinter printer(
        dir.path(),
        gaps ? std::string(kGapState) + (calibration ? RegistrationRoadCalibState() : "") : "",
        gaps ? zv::test::SimPrinter::Wire::usbLink : zv::test::SimPrinter::Wire::packets);
    ASSERT_TRUE(printer.running());

    zv::test::CupsdOptions options;
    options.filters = {kHostFilter};
    if (!gaps) options.backends = {zv::test::SimPrinter::backendNamed(dir.path(), "zvfile")};
    zv::test::CupsdFixture cups(options);
    cups.addQueue("zvcolour", ppd, printer.deviceUri(gaps ? "usb" : "zvfile"));
    const int job = cups.print("zvcolour", kPdf);
    const std::string log = printer.record() + "/packets.log";
    const zv::test::JobState state = cups.waitForJob(job, std::chrono::seconds(300));
    ASSERT_EQ(state, zv::test::JobState::Completed) << toString(state) << "\n"
                                                    << cups.errorLog() << zv::test::readFile(log);
    ASSERT_TRUE(printer.waitForJob(0, std::chrono::seconds(60))) << zv::test::readFile(log);
    if (calibration) {
        // The colour PPD's halftone, Gradation, is halftone 1: its tables are of kind 0x40000,
        // which the printer files under attribute 11610 value 3, object 6003. The three tables
        // share it, so the printer is asked for the list and downloads that object's data.
        const std::string packets = zv::test::readFile(log);
        EXPECT_NE(packets.find("objects=[6001,6002,6003,6004,6005] "
                               "attributes=[178,180,11610,11611,11616,11617,11612,11618,11619]"),
                  std::string::npos)
            << packets;
        EXPECT_NE(packets.find("<- AcquireResource request=1 flags=0x04 status=0 length=4 "
                               "object=6003\n"),
                  std::string::npos)
            << packets;
        EXPECT_EQ(packets.find("<- AcquireResource", packets.find("<- AcquireResource") + 1),
                  std::string::npos)
            << "one download serves the three tables";
        // The information service kept the printer's bytes, read back by an independent reader;
        // the calibration file the program wrote was read and removed by the page data generator.
        const std::string cache = "/var/cache/Zorvan/CUPS_QLMR/PrinterInfo/zvcolour";
        EXPECT_FALSE(std::filesystem::exists(cache + "/calib.xml"));
        // A download-type-0 table is the printer's resident one.
        const std::string tableFile =
            cache + "/CalibResident_CalibData_600_600_Plane_Linear_grad.xml";
        ASSERT_TRUE(std::filesystem::exists(tableFile));
        const zv::test::RunResult lines = zv::test::runProgram(
            {"/usr/bin/python3", ZV_SOURCE_DIR "/tests/platform/vlpd_utilr/dict_lines.py",
             tableFile});
        ASSERT_EQ(lines.exitCode, 0) << lines.err;
        EXPECT_NE(lines.out.find("/data binary " + zHex(RegistrationRoadCalibTable()) + "\n"),
                  std::string::npos)
            << lines.out;
    }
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

    const zv::test::RunResult filtered =
        zv::test::runProgram({"cupsfilter", "-p", ppd, "-m", "application/vnd.cups-raster", kPdf});
    ASSERT_EQ(filtered.exitCode, 0) << filtered.err;
    zv::test::writeFile(dir.path() + "/cups.ras", filtered.out);
    // The dump tool, given the page data and the raster, rebuilds the planes equal to it.
    zv::test::writeFile(dir.path() + "/pages.bin", std::string(stream.begin(), stream.end()));
    const zv::test::RunResult dumped =
        zv::test::runProgram({ZVSTREAM_DUMP, "--registration", "--raster", dir.path() + "/cups.ras",
                              dir.path() + "/pages.bin"});
    EXPECT_EQ(dumped.exitCode, 0) << dumped.out << dumped.err;
    EXPECT_NE(dumped.out.find("rebuilt planes: equal to the raster"), std::string::npos)
        << dumped.out;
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
        std::vector<int> shifts[4];
        for (int c = 0; c < 4; ++c) {
            for (std::size_t x = 0; x < page.imageBytes; x += 8)
                shifts[c].push_back(page.ShiftAt(c, x));
        }
        const auto spread = [](const std::vector<int> &s) {
            return *std::max_element(s.begin(), s.end()) - *std::min_element(s.begin(), s.end());
        };
        for (int c = 0; c < 4; ++c) {
            if (gaps) continue;
            EXPECT_EQ(spread(shifts[c]), 0) << "no printer answers, so nothing is shifted";
            EXPECT_EQ(shifts[c][0], shifts[0][0]);
        }
        if (!gaps) continue;
        EXPECT_NE(zv::test::readFile(log).find("attributes=[2405]"), std::string::npos);
        // The run lists, block by block, against the profiles of the printer's gaps across the
        // page's width (A4, 595 points); the rebuilt planes above show the blocks were moved so.
        const int axis = 595 * 600 / 72;
        EXPECT_EQ(page.ajln, 24u);
        EXPECT_EQ(page.sfwd, 64u);
        for (int c = 0; c < 4; ++c) {
            SCOPED_TRACE(std::string("colour ") + "KYMC"[c]);
            std::vector<RegistrationBlock> sent;
            for (const zvstream::RegistrationRun &run : page.runs[c]) {
                for (int i = 0; i < run.blocks; ++i) sent.push_back({run.shift, run.slope});
            }
            const std::vector<RegistrationBlock> expected = RegistrationProfile(kGapsKYMC[c], axis);
            EXPECT_TRUE(sent == expected) << testing::PrintToString(ShiftsOf(sent)) << "\n"
                                          << testing::PrintToString(ShiftsOf(expected));
        }
        EXPECT_EQ(spread(shifts[0]), 0) << "black stays";
        EXPECT_GT(spread(shifts[1]), 5) << "yellow tilts";
        EXPECT_GT(spread(shifts[2]), 5) << "magenta bows";
        EXPECT_EQ(spread(shifts[3]), 0) << "cyan moves as a whole";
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

INSTANTIATE_TEST_SUITE_P(Devices, RegistrationToThePrinter,
                         ::testing::Values(RegistrationRoad::fileDevice,
                                           RegistrationRoad::printerGaps,
                                           RegistrationRoad::printerGapsAndCalibration));

}  // namespace
