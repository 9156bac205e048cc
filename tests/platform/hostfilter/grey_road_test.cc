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
#include <dlfcn.h>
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
constexpr const char *kColourApi = "/usr/lib/Zorvan/CUPS_QLMR/Libs/libzrepcmqlm.so";
constexpr int kImageObject = 2;  // the object type of attribute class 1

using zv::test::InSandbox;
using zv::test::PageData;

// The square threshold matrix the colour engine screens grey-to-black lines of the image
// object with, read from its matrix report: a 16-byte head, then per plane a 28-byte head whose
// words 4 to 6 are the bytes per cell and the sides, then the cells row by row.
struct Screen {
    int side = 0;
    Bytes cells;
    bool Dot(uint8_t black, int x, int y) const {
        return black > cells[static_cast<size_t>(y % side) * side + x % side];
    }
};

Screen ReportedScreen(int width) {
    Screen screen;
    void *api = dlopen(kColourApi, RTLD_NOW | RTLD_LOCAL);
    EXPECT_NE(api, nullptr) << dlerror();
    if (api == nullptr) return screen;
    using Init = void *(*)(char *, short, short, short, short, int, int, short, char *);
    using Report = int (*)(void *, void *, int, int);
    using End = void (*)(void *);
    auto init = reinterpret_cast<Init>(dlsym(api, "zrhtInitialize"));
    auto report = reinterpret_cast<Report>(dlsym(api, "zrhtGetDither"));
    auto end = reinterpret_cast<End>(dlsym(api, "zrhtTerminate"));
    char name[] = "Zorvan LBP-M100";
    char folder[] = "/usr/share/zrepcm";
    // As the page data generator starts it: A4, the gradation dither, the page's width.
    void *ht = init != nullptr ? init(name, 0, 0, 9, 0x20, 0, width, 0x6000, folder) : nullptr;
    EXPECT_NE(ht, nullptr);
    if (ht != nullptr && report != nullptr) {
        const int size = report(ht, nullptr, 0, kImageObject);
        Bytes bytes(size > 0 ? static_cast<size_t>(size) : 0);
        if (size > 44 && report(ht, bytes.data(), 0, kImageObject) >= 0) {
            uint32_t words[7];
            std::memcpy(words, bytes.data() + 16, sizeof words);
            EXPECT_EQ(words[4], 1u) << "one byte per cell";
            EXPECT_EQ(words[5], words[6]) << "a square matrix";
            screen.side = static_cast<int>(words[5]);
            const size_t count = static_cast<size_t>(screen.side) * screen.side;
            if (screen.side > 0 && 44 + count <= bytes.size())
                screen.cells.assign(bytes.begin() + 44, bytes.begin() + 44 + count);
        }
    }
    if (ht != nullptr && end != nullptr) end(ht);
    dlclose(api);
    return screen;
}

// One grey line screened at halftone line y, as 1-bit black.
Bytes ScreenLine(const uint8_t *grey, int width, const Screen &screen, int y) {
    Bytes bits((static_cast<size_t>(width) + 7) / 8, 0);
    for (int x = 0; x < width; ++x) {
        if (screen.Dot(static_cast<uint8_t>(255 - grey[x]), x, y))
            bits[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
    return bits;
}

// The page as the grey-to-black path must send it: every three grey lines g0, g1, g2 at
// halftone line y become g0 | g1 at y and g1 | g2 at y + 1 (g1 screened on both lines); lines
// past the page's end are white.
std::vector<Bytes> ReferencePage(const zv::test::RasterPage &page, const Screen &screen) {
    const int width = static_cast<int>(page.header.cupsWidth);
    const int height = static_cast<int>(page.header.cupsHeight);
    const size_t lineBytes = page.header.cupsBytesPerLine;
    std::vector<Bytes> out;
    for (int g = 0, y = 0; g < height; g += 3, y += 2) {
        const auto line = [&](int i, int at) {
            if (g + i >= height) return Bytes((static_cast<size_t>(width) + 7) / 8, 0);
            return ScreenLine(page.lines.data() + (g + i) * lineBytes, width, screen, at);
        };
        Bytes a = line(0, y), b = line(1, y);
        Bytes c = line(1, y + 1), d = line(2, y + 1);
        for (size_t i = 0; i < a.size(); ++i) {
            a[i] |= b[i];
            c[i] |= d[i];
        }
        out.push_back(std::move(a));
        out.push_back(std::move(c));
    }
    return out;
}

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
        const std::vector<Bytes> expected = ReferencePage(pages[p], screen);
        ASSERT_GE(expected.size(), static_cast<size_t>(page.lines[0]));
        size_t differ = 0, inked = 0;
        for (int y = 0; y < page.lines[0]; ++y) {
            const uint8_t *line = page.plane[0].data() + static_cast<size_t>(y) * page.lineBytes;
            const Bytes &want = expected[static_cast<size_t>(y)];
            ASSERT_LE(want.size(), page.lineBytes);
            for (size_t i = 0; i < page.lineBytes; ++i) {
                const uint8_t w = i < want.size() ? want[i] : 0;
                differ += line[i] != w;
                inked += w != 0;
            }
        }
        EXPECT_EQ(differ, 0u) << "bytes of the page differ from the reference conversion";
        EXPECT_GT(inked, 1000u) << "the test page has ink";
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
