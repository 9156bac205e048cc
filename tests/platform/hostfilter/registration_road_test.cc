// Registration correction end to end: the CUPS test page rendered by Ghostscript to banded CMYK
// raster at 1, 2 and 4 bits goes through the host filter with the colour sample PPD, the front
// end, the page data generator, the packet module program and the information service, whose
// communication front end is the stand-in of tests/devinfo/fakes answering the registration
// request with gaps that tilt, bow and lift the planes. The job bytes the stand-in received are
// read back as packets by the job-stream reader; their data packets form a page-data stream whose
// registration pages the stream reader rebuilds. Every rebuilt plane must equal the raster pixel
// for pixel, and the masks and parity bytes of every combined line must equal a computation made
// here from the raster planes and the run lists.
//
// A second case prints the PDF with `lp` to a queue of a private cupsd on the colour PPD: CUPS's
// own filters render it, the device is a file and no printer answers, so the shifts are zero.
//
// Runs inside tests/support/zv-sandbox so the driver runs from its production paths.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "comm/common/bidi_handle.h"
#include "tests/devinfo/fake_comm_replies.h"
#include "tests/platform/hostfilter/road_support.h"
#include "tests/support/cupsd_fixture.h"
#include "tests/support/raster_pages.h"
#include "tests/support/test_util.h"
#include "tools/zvstream-dump/pluv_decode.h"
#include "tools/zvstream-dump/registration_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr const char *kPdf = "/usr/share/cups/data/default-testpage.pdf";
constexpr const char *kColourPpd = ZV_SOURCE_DIR "/ppd/Zorvan-LBP-C510.ppd";
constexpr const char *kHostFilter = "/usr/lib/cups/filter/zvrastertozv";
constexpr const char *kDriverFolder = "/usr/lib/Zorvan/CUPS_QLMR";

using zv::test::InSandbox;
using zv::test::PageData;

// Pixel x of a plane line.
unsigned Pixel(const uint8_t *line, int x, int depth) {
    const int bit = x * depth;
    return (line[bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
}

// The mask rule the sample parameters choose: a group of pixels counts when any is flagged.
constexpr int kTomd = 1;
bool GroupCounts(int flagged, int size) {
    switch (kTomd) {
        case 0: return flagged == size;
        case 1: return flagged > 0;
        case 2: return flagged < (size == 4 ? 3 : 5);
        default: return flagged > (size == 4 ? 1 : 3);
    }
}

// The mask bytes of one combined line, before widening: the colour's ink moved down like its
// image, in groups of four pixels (sixteen at one bit, where every group counts).
Bytes ExpectedMask(const zvstream::RegistrationPage &page, int colour, const Bytes &plane,
                   size_t row) {
    Bytes mask(page.maskBytes, 0);
    const size_t planeBytes = page.imageBytes;
    const int groupsPerByte = 8;
    const int topx = page.depth == 1 ? 16 : 4;
    const int pixelsPerByte = groupsPerByte * topx;
    // The flag map is as wide as the page rounded up to 32 pixels.
    const int mapPixels = (page.width + 31) / 32 * 32;
    const int written = page.depth == 1 ? (mapPixels / 8 + 15) / 16 : mapPixels / 32;
    static const uint8_t kOrder2[8] = {0x40, 0x80, 0x10, 0x20, 0x04, 0x08, 0x01, 0x02};
    static const uint8_t kOrder4[8] = {0x10, 0x20, 0x40, 0x80, 0x01, 0x02, 0x04, 0x08};
    for (int m = 0; m < written && static_cast<size_t>(m) < mask.size(); ++m) {
        if (page.depth == 1) {
            // One-bit pages blend everywhere: a full byte per 128 pixels, the rest in pairs of
            // groups.
            const int left = mapPixels / 8 - m * 16;
            mask[m] = left >= 16 ? 0xFF : static_cast<uint8_t>(0xFF00u >> (left / 4 * 2));
            continue;
        }
        uint8_t byte = 0;
        for (int g = 0; g < groupsPerByte; ++g) {
            int flagged = 0;
            for (int i = 0; i < topx; ++i) {
                const int x = m * pixelsPerByte + g * topx + i;
                if (x >= page.width) continue;
                const int shift = page.ShiftAt(colour, static_cast<size_t>(x) * page.depth / 8);
                if (static_cast<int64_t>(row) < shift) continue;
                const size_t y = row - static_cast<size_t>(shift);
                if (y >= static_cast<size_t>(page.height)) continue;
                flagged += Pixel(plane.data() + y * planeBytes, x, page.depth) != 0;
            }
            if (GroupCounts(flagged, topx)) byte |= (page.depth == 2 ? kOrder2 : kOrder4)[g];
        }
        mask[m] = byte;
    }
    return mask;
}

uint8_t ExpectedParity(const Bytes &mask, int depth) {
    uint8_t folded = 0;
    for (uint8_t b : mask) folded ^= b;
    if (depth == 1) return std::popcount(folded) % 2 == 0 ? 0x80 : 0;
    if (depth == 2) {
        return static_cast<uint8_t>((std::popcount(folded & 0xAAu) % 2 ? 0 : 0x80) |
                                    (std::popcount(folded & 0x55u) % 2 ? 0 : 0x40));
    }
    uint8_t parity = 0;
    for (int lane = 0; lane < 4; ++lane) {
        if (std::popcount(folded & (0x88u >> lane)) % 2 == 0) parity |= 0x80 >> lane;
    }
    return parity;
}

// Checks a rebuilt registration page against the banded CMYK raster page it was made of: the
// planes pixel for pixel, the zero bytes, masks widened to their neighbours and the parity.
void ExpectPageMatchesRaster(const zvstream::RegistrationPage &page,
                             const zv::test::RasterPage &raster) {
    const auto &h = raster.header;
    ASSERT_EQ(page.width, static_cast<int>(h.cupsWidth));
    ASSERT_EQ(page.height, static_cast<int>(h.cupsHeight));
    ASSERT_EQ(page.depth, static_cast<int>(h.cupsBitsPerColor));
    const size_t planeBytes = h.cupsBytesPerLine / 4;
    ASSERT_EQ(page.imageBytes, planeBytes);
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(std::string("colour ") + "KYMC"[c]);
        // The raster's planes arrive C, M, Y, K; the stream sends K first.
        Bytes plane(planeBytes * h.cupsHeight);
        for (unsigned y = 0; y < h.cupsHeight; ++y) {
            const uint8_t *from =
                raster.lines.data() + y * h.cupsBytesPerLine + (3 - c) * planeBytes;
            std::copy(from, from + planeBytes, plane.begin() + y * planeBytes);
        }
        ASSERT_EQ(page.plane[c].size(), plane.size());
        size_t differ = 0;
        for (size_t i = 0; i < plane.size(); ++i) differ += page.plane[c][i] != plane[i];
        ASSERT_EQ(differ, 0u) << "bytes of the rebuilt plane differ from the raster";

        const size_t lines = page.CombinedLines(c);
        ASSERT_GE(lines, static_cast<size_t>(page.height) + page.exln);
        std::vector<Bytes> masks(lines);
        for (size_t r = 0; r < lines; ++r) masks[r] = ExpectedMask(page, c, plane, r);
        for (size_t r = 0; r < lines; ++r) {
            SCOPED_TRACE("combined line " + std::to_string(r));
            const uint8_t *line = page.CombinedLine(c, r);
            ASSERT_TRUE(std::all_of(line, line + page.maskStart, [](uint8_t b) { return b == 0; }));
            // Widened by the line before (also across bands) and the line after in the band.
            Bytes widened = masks[r];
            if (r > 0) {
                for (size_t m = 0; m < widened.size(); ++m) widened[m] |= masks[r - 1][m];
            }
            if (r + 1 < lines && page.bandOfLine[c][r + 1] == page.bandOfLine[c][r]) {
                for (size_t m = 0; m < widened.size(); ++m) widened[m] |= masks[r + 1][m];
            }
            ASSERT_EQ(Bytes(line + page.maskStart, line + page.maskStart + page.maskBytes),
                      widened);
            ASSERT_EQ(line[page.maskStart + page.maskBytes], ExpectedParity(masks[r], page.depth));
            ASSERT_TRUE(std::all_of(line + page.maskStart + page.maskBytes + 1,
                                    line + page.extraBytes, [](uint8_t b) { return b == 0; }));
        }
    }
}

// Renders the test page to 600 dpi banded CMYK raster of `bits` bits per colour.
std::vector<zv::test::RasterPage> RenderCmyk(const zv::test::TempDir &dir, int bits) {
    const std::string raster = dir.file("cmyk-" + std::to_string(bits) + ".ras");
    const zv::test::RunResult gs = zv::test::runProgram(
        {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=cups", "-dcupsColorSpace=6",
         "-dcupsColorOrder=1", "-dcupsBitsPerColor=" + std::to_string(bits), "-r600",
         "-sPAPERSIZE=a4", "-sOutputFile=" + raster, kPdf});
    EXPECT_EQ(gs.exitCode, 0) << gs.err;
    return zv::test::readRasterPages(raster);
}

TEST(RegistrationRoad, GhostscriptCmykRasterComesBackPlaneForPlaneWithItsMasksAndShifts) {
    if (!InSandbox()) GTEST_SKIP() << "needs the private mount namespace of zv-sandbox";
    zv::test::TempDir dir("zvregroad");
    zv::test::TempDir tmp("zvregtmp");
    const std::string replies = dir.file("replies");
    ASSERT_EQ(mkdir(replies.c_str(), 0755), 0);

    // The colour PPD with the stand-in communication front end.
    const std::string ppdText = zv::test::RewrittenPpd(
        kColourPpd, {{"*ZVInfo_CUPSCommLibPath:", "*ZVInfo_CUPSCommLibPath: \"" ZV_FAKE_COMM
                                                  "\"\n*ZVBidiModeIP: \"Bi_Di\"\n"}});
    const std::string ppd = dir.file("zvreg.ppd");
    zv::test::writeFile(ppd, ppdText, 0644);
    zv::test::CupsdFixture cups;
    cups.addQueue("zvreg", ppd, zv::test::CupsdFixture::backendUri(dir.file("unused.out")));

    // Gaps in micrometres: black stays, yellow tilts, magenta bows and cyan lifts.
    BidiHandle bidi = Bidi_Create(kDriverFolder);
    ASSERT_NE(bidi, nullptr);
    const std::map<std::string, long> gaps = {
        {"black_gap_left", 0},     {"black_gap_center", 0},      {"black_gap_right", 0},
        {"yellow_gap_left", -300}, {"yellow_gap_center", 0},     {"yellow_gap_right", 300},
        {"magenta_gap_left", 250}, {"magenta_gap_center", -250}, {"magenta_gap_right", 250},
        {"cyan_gap_left", 400},    {"cyan_gap_center", 400},     {"cyan_gap_right", 400}};
    zv::test::writeFile(replies + "/1b05c", zvinfo::WriteDocument(bidi, gaps));
    Bidi_Destroy(bidi);

    for (int bits : {1, 2, 4}) {
        SCOPED_TRACE(std::to_string(bits) + " bits per colour");
        const std::vector<zv::test::RasterPage> pages = RenderCmyk(dir, bits);
        ASSERT_FALSE(pages.empty());
        const std::string raster = dir.file("cmyk-" + std::to_string(bits) + ".ras");
        const std::string jobOut = dir.file("job-" + std::to_string(bits) + ".bin");
        zv::test::RunOptions run;
        run.inputFile = raster;
        run.env = {"PPD=" + ppd,
                   "PRINTER=zvreg",
                   "DEVICE_URI=socket://192.0.2.7",
                   "TMPDIR=" + tmp.path(),
                   "ZVFAKECOMM_LOG=" + dir.file("calls"),
                   "ZVFAKECOMM_REPLY_DIR=" + replies,
                   "ZVFAKECOMM_JOB_OUT=" + jobOut};
        for (const std::string &entry : cups.clientEnvironment()) run.env.push_back(entry);
        const zv::test::RunResult filter =
            zv::test::runProgram({kHostFilter, "7", "alice", "testpage", "1", ""}, run);
        ASSERT_EQ(filter.exitCode, 0) << filter.err;
        EXPECT_EQ(filter.err.find("ERROR:"), std::string::npos) << filter.err;

        // The document carries the mono model's resolution: kind 8, 600 x 600 dots per inch.
        const std::string jobBytes = zv::test::readFile(jobOut);
        const zvjobdump::Stream job =
            zvjobdump::read_job_stream(std::vector<uint8_t>(jobBytes.begin(), jobBytes.end()));
        std::vector<uint8_t> resolution;
        for (const zvjobdump::Packet &packet : job.packets)
            for (const zvjobdump::Attribute &attribute : packet.attributes)
                if (attribute.number == 58) resolution = attribute.value;
        EXPECT_EQ(resolution, (std::vector<uint8_t>{0x08, 0x02, 0x58, 0x02, 0x58}));

        std::string error;
        const Bytes stream = PageData(jobBytes, error);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_FALSE(stream.empty());
        const zvstream::ParseResult parsed = zvstream::Parse(stream);
        ASSERT_TRUE(parsed.ok()) << parsed.error << " at " << parsed.errorOffset;
        const zvstream::RegistrationResult result =
            zvstream::DecodeRegistration(parsed, zvstream::PluvDecoder());
        ASSERT_TRUE(result.ok()) << result.error;
        ASSERT_EQ(result.pages.size(), pages.size());
        for (size_t i = 0; i < pages.size(); ++i) {
            SCOPED_TRACE("page " + std::to_string(i + 1));
            const zvstream::RegistrationPage &page = result.pages[i];
            // Black keeps one flat run; the others carry the gaps as shifts of their blocks.
            std::vector<int> shifts[4];
            for (int c = 0; c < 4; ++c) {
                for (size_t x = 0; x < page.imageBytes; x += 8)
                    shifts[c].push_back(page.ShiftAt(c, x));
            }
            const auto spread = [](const std::vector<int> &s) {
                return *std::max_element(s.begin(), s.end()) -
                       *std::min_element(s.begin(), s.end());
            };
            EXPECT_EQ(spread(shifts[0]), 0);
            EXPECT_GT(spread(shifts[1]), 5) << "yellow tilts";
            EXPECT_GT(spread(shifts[2]), 5) << "magenta bows";
            EXPECT_EQ(spread(shifts[3]), 0);
            EXPECT_GT(std::abs(shifts[3][0] - shifts[0][0]), 5) << "cyan moves as a whole";
            ExpectPageMatchesRaster(page, pages[i]);
        }
    }
}

TEST(RegistrationRoad, PdfPrintedWithLpToTheColourQueueComesBackPlaneForPlane) {
    if (!InSandbox()) GTEST_SKIP() << "needs the private mount namespace of zv-sandbox";
    zv::test::TempDir dir("zvreglp");
    // CUPS writes the file device as its own user.
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string out = dir.file("device.bin");
    zv::test::writeFile(out, "", 0666);
    zv::test::CupsdOptions options;
    options.filters = {kHostFilter};
    zv::test::CupsdFixture cups(options);
    cups.addQueue("zvcolour", kColourPpd, "file://" + out);
    const int job = cups.print("zvcolour", kPdf);
    const zv::test::JobState state = cups.waitForJob(job, std::chrono::seconds(300));
    ASSERT_EQ(state, zv::test::JobState::Completed) << toString(state) << "\n" << cups.errorLog();

    std::string error;
    const Bytes stream = PageData(zv::test::readFile(out), error);
    ASSERT_TRUE(error.empty()) << error;
    const zvstream::ParseResult parsed = zvstream::Parse(stream);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const zvstream::RegistrationResult result =
        zvstream::DecodeRegistration(parsed, zvstream::PluvDecoder());
    ASSERT_TRUE(result.ok()) << result.error;

    // The raster CUPS makes of the PDF for this PPD.
    const zv::test::RunResult filtered = zv::test::runProgram(
        {"cupsfilter", "-p", kColourPpd, "-m", "application/vnd.cups-raster", kPdf});
    ASSERT_EQ(filtered.exitCode, 0) << filtered.err;
    zv::test::writeFile(dir.file("cups.ras"), filtered.out);
    const std::vector<zv::test::RasterPage> pages = zv::test::readRasterPages(dir.file("cups.ras"));
    ASSERT_EQ(result.pages.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        for (int c = 0; c < 4; ++c) {
            for (const zvstream::RegistrationRun &run : result.pages[i].runs[c])
                EXPECT_EQ(run.shift, 0) << "no printer answers, so nothing is shifted";
        }
        ExpectPageMatchesRaster(result.pages[i], pages[i]);
    }
}

}  // namespace
