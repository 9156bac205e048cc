// CUPS raster pages rendered by Ghostscript from a real PDF, through the page-data entry points in
// the fallback (bare stream to the output), decoded back by the independent stream reader and
// compared pixel for pixel with the raster.
//
// Runs inside tests/support/zv-sandbox so that the packet module program path can be made
// unrunnable without touching the real system.
#include <cups/raster.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pagedata/pdl_job.h"
#include "pagedata/pk_process.h"
#include "pagedata/printer_context.h"
#include "tests/support/raster_pages.h"
#include "tests/support/test_util.h"
#include "tools/zvstream-dump/pluv_decode.h"
#include "tools/zvstream-dump/stream_reader.h"

namespace {

using zv::test::RasterPage;

// Renders a PDF to 1-bit black CUPS raster at 600 dpi with Ghostscript (fixed path, argv array).
bool Render(const char *pdf, const std::string &out) {
    // The string is named so that its buffer outlives the argv array, which only borrows the
    // pointer from c_str() until execv replaces the child.
    const std::string output = "-sOutputFile=" + out;
    const pid_t pid = fork();
    if (pid == 0) {
        const char *argv[] = {"gs",
                              "-q",
                              "-dBATCH",
                              "-dNOPAUSE",
                              "-dSAFER",
                              "-sDEVICE=cups",
                              "-dcupsColorSpace=3",
                              "-dcupsBitsPerColor=1",
                              "-r600",
                              "-sPAPERSIZE=a4",
                              output.c_str(),
                              pdf,
                              nullptr};
        execv("/usr/bin/gs", const_cast<char **>(argv));
        // Reached only when execv fails. _exit ends the child without running the exit handlers or
        // flushing the stdio buffers it inherited from the test process, and the parent reads
        // status 127 as a failed render.
        _exit(127);
    }
    int status = 0;
    // The pid test comes first because a failed fork leaves -1, and waitpid(-1) would wait for any
    // child. A child killed by a signal fails WIFEXITED, so it counts as a failure too.
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

using Options = std::vector<std::pair<std::string, std::string>>;

// Runs the pages through a job on the model and returns the bare stream.
std::vector<uint8_t> RunJob(const char *model, const Options &options,
                            const std::vector<RasterPage> &pages) {
    // A memory file can be measured and read back after the job has finished, which a pipe would
    // not allow without a second reader.
    const int out = memfd_create("road", 0);
    EXPECT_GE(out, 0);
    PdlBufferOps ops{};
    PdlOutBuffer *buffer = nullptr;
    PrinterContext *context = PdlInitialize(&ops, &buffer, model, out, -1);
    EXPECT_NE(context, nullptr);
    // EXPECT does not stop the function, and ASSERT cannot be used in a function that returns a
    // value, so a null context is turned away by hand before the calls that need it.
    if (context == nullptr) return {};
    // Sized once before the loop: the list entries point at each other inside this vector, so
    // growing it later would leave the links dangling. The name and value pointers borrow from
    // options, which must stay alive until the job ends.
    std::vector<OptionlistEntry> nodes(options.size());
    for (size_t i = 0; i < options.size(); ++i) {
        nodes[i] = {const_cast<char *>(options[i].first.c_str()),
                    const_cast<char *>(options[i].second.c_str()),
                    i + 1 < options.size() ? &nodes[i + 1] : nullptr};
    }
    ZROEFDev device{};
    EXPECT_EQ(PdlStartJob(context, nodes.data(), 0, &device), 0) << errorno;
    for (const RasterPage &page : pages) {
        int desc[5] = {static_cast<int>(page.header.cupsWidth),
                       static_cast<int>(page.header.cupsHeight), 6, 0, 0};
        EXPECT_EQ(PdlStartPage(context, desc), 0) << errorno;
        const int bpl = static_cast<int>(page.header.cupsBytesPerLine);
        // Feeds the page in slices of 64 lines. The last slice holds what is left: a page of 7016
        // lines goes out as 109 full slices and one of 40. Since y is below cupsHeight here, the
        // unsigned subtraction cannot wrap.
        for (unsigned y = 0; y < page.header.cupsHeight; y += 64) {
            const int lines = static_cast<int>(std::min(64u, page.header.cupsHeight - y));
            EXPECT_EQ(PdlRasterData(
                          context,
                          const_cast<uint8_t *>(page.lines.data()) + static_cast<size_t>(y) * bpl,
                          bpl, lines),
                      0);
        }
        EXPECT_EQ(PdlEndPage(context), 0) << errorno;
    }
    EXPECT_EQ(PdlEndJob(context), 0) << errorno;
    EXPECT_EQ(PdlTerminate(context), 0);
    // Seeking to the end yields the stream length. The pread below names offset 0 itself, so the
    // moved file position does not matter.
    std::vector<uint8_t> stream(static_cast<size_t>(lseek(out, 0, SEEK_END)));
    EXPECT_EQ(pread(out, stream.data(), stream.size(), 0), static_cast<ssize_t>(stream.size()));
    close(out);
    return stream;
}

// Gives each test its own temporary directory with a freshly rendered raster and the pages decoded
// from it, which serve as the reference for the pixel comparisons.
class RasterRoad : public ::testing::Test {
protected:
    // The sandbox check has to stay ahead of the unlink, which would otherwise delete the
    // installed program on the real system. The closing assertion on pages_ matters as well: with
    // no pages, the loops over them would have nothing to check.
    void SetUp() override {
        const char *flag = std::getenv("ZV_IN_SANDBOX");
        if (flag == nullptr || std::string(flag) != "1") {
            GTEST_SKIP() << "needs the private mount namespace of zv-sandbox";
        }
        // The program cannot run here: the generator writes the bare stream itself.
        unlink(kPacketModulePath);
        // mkdtemp writes the chosen name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char dir[] = "/tmp/zv-road.XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        raster_ = dir_ + "/page.ras";
        ASSERT_TRUE(Render("/usr/share/cups/data/default-testpage.pdf", raster_));
        pages_ = zv::test::readRasterPages(raster_);
        ASSERT_FALSE(pages_.empty());
    }
    void TearDown() override {
        // dir_ is still empty when SetUp skipped the test or mkdtemp failed, and then there is
        // nothing to remove.
        if (!dir_.empty()) zv::test::removeTree(dir_);
    }

    // A copy of the sample PPD with other model-name and extra keyword lines.
    std::string WritePpd(const std::string &model, const std::vector<std::string> &extra) const {
        // The extra lines go in directly after the replaced model line, so a sample without a
        // *ModelName: line would yield neither. The file is named after the last four characters
        // of the model, for example C510.ppd, which means a model name needs at least four.
        std::string ppd;
        for (const std::string &line : zv::test::splitLines(zv::test::readFile(kSamplePpd))) {
            if (line.starts_with("*ModelName:")) {
                ppd += "*ModelName: \"" + model + "\"\n";
                for (const std::string &more : extra) ppd += more + "\n";
            } else {
                ppd += line + "\n";
            }
        }
        const std::string path = dir_ + "/" + model.substr(model.size() - 4) + ".ppd";
        zv::test::writeFile(path, ppd, 0644);
        return path;
    }

    static constexpr const char *kSamplePpd = ZV_SOURCE_DIR "/ppd/Zorvan-LBP-M100.ppd";
    static constexpr const char *kHostFilter = "/usr/lib/cups/filter/zvrastertozv";
    std::string raster_;

    std::string dir_;
    std::vector<RasterPage> pages_;
};

// Checks that a decoded stream holds exactly the rendered pages.
void ExpectRaster(const std::vector<uint8_t> &stream, const std::vector<RasterPage> &pages) {
    zv::test::expectStreamDecodesToPages(stream, pages, 0.25);
}

TEST_F(RasterRoad, PackBitsAndBandCodecStreamsDecodeBackToTheRenderedRaster) {
    // The second option set starts as a copy of the first and appends three entries, so both jobs
    // share the paper size and resolution.
    Options packbits = {{"ZVModelMethod", "0"}, {"PageSize", "A4"}, {"Resolution", "600"}};
    Options pluv = packbits;
    pluv.push_back({"ZVVKR2ModelMethod", "4"});
    pluv.push_back({"ZVHalftone", "Gradation"});
    pluv.push_back({"ZV_PDL_SLC_FI_GN_NL_K", "3,6,1,1,0,250,80"});
    struct Case {
        const char *model;
        const Options *options;
    };
    // Both models get the same pages and are held to the same reference, so the choice of codec
    // must not show in the decoded pixels.
    for (const Case &c : {Case{"Zorvan LBP-M100", &packbits}, Case{"Zorvan LBP-C510", &pluv}}) {
        SCOPED_TRACE(c.model);
        ExpectRaster(RunJob(c.model, *c.options, pages_), pages_);
    }
}

TEST_F(RasterRoad, TheHostFilterWritesTheBareStreamForPackBitsAndBandCodecModels) {
    const std::string packbits = kSamplePpd;
    // These keyword lines carry the same values that the direct test passes as job options, but
    // here they reach the filter through the PPD.
    const std::string pluv =
        WritePpd("Zorvan LBP-C510", {"*ZVVKR2ModelMethod: \"4\"", "*ZVHalftone: \"Gradation\"",
                                     "*ZV_PDL_SLC_FI_GN_NL_K: \"3,6,1,1,0,250,80\""});
    for (const std::string &ppd : {packbits, pluv}) {
        SCOPED_TRACE(ppd);
        zv::test::RunOptions run;
        run.env = {"PPD=" + ppd};
        const zv::test::RunResult result =
            zv::test::runProgram({kHostFilter, "1", "user", "title", "1", "", raster_}, run);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        ExpectRaster(std::vector<uint8_t>(result.out.begin(), result.out.end()), pages_);
    }
}

// cupsfilter converts the PDF through its own filter chain instead of using raster_, so this test
// checks the structure and size of the result and does not compare it with pages_.
TEST_F(RasterRoad, CupsfilterWithTheSamplePpdPrintsTheTestPageAsABareStream) {
    zv::test::RunOptions run;
    const zv::test::RunResult result =
        zv::test::runProgram({"cupsfilter", "-e", "-p", kSamplePpd, "-m", "printer/zorvan",
                              "/usr/share/cups/data/default-testpage.pdf"},
                             run);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<uint8_t> stream(result.out.begin(), result.out.end());
    const zvstream::ParseResult parsed = zvstream::Parse(stream);
    ASSERT_TRUE(parsed.ok()) << parsed.error << " at " << parsed.errorOffset;
    ASSERT_FALSE(parsed.commands.empty());
    // A complete job opens with BeginJob (0x01) and closes with EndJob (0x11); a stream cut off
    // between commands would miss the second.
    EXPECT_EQ(parsed.commands.front().code, 0x01);
    EXPECT_EQ(parsed.commands.back().code, 0x11);
    const zvstream::DecodeResult decoded = zvstream::DecodeRaster(parsed);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    ASSERT_GE(decoded.pages.size(), 1u);
    for (const zvstream::DecodedPage &page : decoded.pages) {
        // 600 dpi A4 in either orientation, every line of the page decoded.
        EXPECT_EQ(page.lines[0], page.height);
        // The long side of A4 is 297 mm, about 7016 dots at 600 dpi, so 6800 leaves room for
        // margins while the short side of about 4960 dots could not pass.
        EXPECT_GT(std::max(page.width, page.height), 6800);
        EXPECT_GT(page.encodedBytes, 1000u);
        // The size checks alone would also hold for an empty page, so at least one byte of the
        // plane must be nonzero.
        EXPECT_TRUE(std::any_of(page.plane[0].begin(), page.plane[0].end(),
                                [](uint8_t b) { return b != 0; }));
    }
}

}  // namespace
