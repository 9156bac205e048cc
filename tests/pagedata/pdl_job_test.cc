// Whole jobs through the page-data entry points, in the fallback (bare stream to the output) and
// with the scripted stand-in packet module program, read back by the independent stream reader.
//
// Runs inside tests/support/zv-sandbox: the stand-in is put over the production program path
// only in that private mount namespace.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "pagedata/DIGREG/digreg_api.h"
#include "pagedata/band_encoders.h"
#include "pagedata/kernels/packbits.h"
#include "pagedata/band_pipeline.h"
#include "pagedata/form_params.h"
#include "pagedata/model_table.h"
#include "pagedata/pdl_job.h"
#include "pagedata/pk_process.h"
#include "pagedata/printer_context.h"
#include "tools/zvstream-dump/pluv_decode.h"
#include "tools/zvstream-dump/stream_reader.h"

namespace {

using Options = std::vector<std::pair<std::string, std::string>>;

// Ends a context that a failed check left behind.
struct Terminate {
    // unique_ptr calls this only for a context it still holds. Tests that end a context themselves
    // pass release() to PdlTerminate, so that it is not ended twice.
    void operator()(PrinterContext *context) const { PdlTerminate(context); }
};
using ContextPtr = std::unique_ptr<PrinterContext, Terminate>;

// The host's option list as a chain over the given pairs.
class OptionChain {
public:
    // Keeps its own copy of the pairs, so a temporary list can be passed in. The nodes point into
    // those strings and at each other, so the nodes are sized once before linking, and the chain
    // must outlive the calls that read it.
    explicit OptionChain(const Options &options) : texts_(options) {
        nodes_.resize(texts_.size());
        for (size_t i = 0; i < texts_.size(); ++i) {
            nodes_[i].key = texts_[i].first.data();
            nodes_[i].value = texts_[i].second.data();
            nodes_[i].next = i + 1 < texts_.size() ? &nodes_[i + 1] : nullptr;
        }
    }
    OptionlistEntry *head() { return nodes_.empty() ? nullptr : nodes_.data(); }

private:
    Options texts_;
    std::vector<OptionlistEntry> nodes_;
};

// One page of raster as the host hands it over.
struct Page {
    int width = 0;      // pixels
    int height = 0;     // lines
    int type = 6;       // image type
    int lineBytes = 0;  // per plane
    int planes = 1;
    std::vector<uint8_t> data;  // lines, each lineBytes x planes
    // RunPages starts this list again from the front when the page has lines left, so it must hold
    // at least one entry, and the entries must be above zero.
    std::vector<int> calls;     // lines per Pdl_RasterData call
};

// A page of text-like content: blank margins, runs, literal stretches and worst-case patterns.
Page MakePage(int width, int height, int type, int planes, std::vector<int> calls, unsigned seed) {
    Page page;
    page.width = width;
    page.height = height;
    page.type = type;
    page.planes = planes;
    // Only the low seven bits of the type select the depth; 0x80 marks reversed planes and leaves
    // it alone. Type 7 at 900 pixels has 2 bits per pixel and (1800 + 7) / 8 = 225 bytes a line.
    const int depth = (type & 0x7F) == 5 || (type & 0x7F) == 8
                          ? 4
                          : ((type & 0x7F) == 4 || (type & 0x7F) == 7 ? 2 : 1);
    page.lineBytes = (width * depth + 7) / 8;
    page.calls = std::move(calls);
    page.data.assign(static_cast<size_t>(page.lineBytes) * planes * height, 0);
    unsigned state = seed;
    for (int y = 0; y < height; ++y) {
        for (int p = 0; p < planes; ++p) {
            uint8_t *line =
                page.data.data() + (static_cast<size_t>(y) * planes + p) * page.lineBytes;
            // The pattern changes every 7 lines and is offset by the plane number, so the planes
            // of a colour line carry different content and a mix-up of planes shows.
            const int kind = (y / 7 + p) % 5;
            for (int x = 0; x < page.lineBytes; ++x) {
                // Steps for each byte, whichever pattern is in use, so the content depends only on
                // the seed and the dimensions. The noise takes the top byte because the low bits
                // of such a generator repeat after short periods.
                state = state * 1103515245u + 12345u;
                switch (kind) {
                    case 0: line[x] = 0; break;                                  // blank
                    case 1: line[x] = static_cast<uint8_t>(state >> 24); break;  // noise
                    case 2: line[x] = (x % 3 == 0) ? 0xA5 : 0x3C; break;         // a b b worst case
                    case 3: line[x] = static_cast<uint8_t>((x / 9) & 1 ? 0xFF : 0x00); break;
                    default: line[x] = static_cast<uint8_t>(x * 7 + y); break;
                }
            }
        }
    }
    return page;
}

// True only inside zv-sandbox, where /usr/bin has a throw-away upper layer.
bool InSandbox() {
    const char *flag = std::getenv("ZV_IN_SANDBOX");
    return flag != nullptr && std::string(flag) == "1";
}

// Output buffer operations that count what they make and release.
int gBuffersMade = 0;
int gBuffersReleased = 0;
// All contexts share this one buffer object, which lets Init check the returned address and leaves
// nothing to free.
PdlOutBuffer gBuffer{};
PdlOutBuffer *CountingInit(int outputFd, int dumpFd) {
    ++gBuffersMade;
    gBuffer = PdlOutBuffer{outputFd, dumpFd, nullptr, 0, 0, 0};
    return &gBuffer;
}
// Only counts and leaves the buffer as it is, so a double release appears as a count of 2 instead
// of damaging memory.
void CountingTerminate(PdlOutBuffer *) {
    ++gBuffersReleased;
}

class PageDataJob : public ::testing::Test {
protected:
    void SetUp() override {
        if (!InSandbox()) GTEST_SKIP() << "needs the private mount namespace of zv-sandbox";
        // Writing to a pipe whose reader has gone would otherwise kill the whole test process;
        // ignored, it becomes an error that the code under test can return.
        signal(SIGPIPE, SIG_IGN);
        char logTemplate[] = "/tmp/zv-pdl-job-log.XXXXXX";
        const int fd = mkstemp(logTemplate);
        ASSERT_GE(fd, 0);
        // mkstemp is used only to claim a unique name; the program opens the log by the path
        // handed over in the environment.
        close(fd);
        logPath_ = logTemplate;
        setenv("ZV_FAKE_PK_LOG", logPath_.c_str(), 1);
        setenv("ZV_FAKE_PK_PAGEINFO",
               "page_name=A4;page_orient=portrait;resolution=600;color_mode=gray;media_type=;"
               "toner_save=;bind_edge=Left;bind_edge_shift=0;duplex=False;",
               1);
        InstallProgram();
        UseFallback(true);
        output_ = memfd_create("pdl-output", 0);
        ASSERT_GE(output_, 0);
        ops_.Buf_Initialize = CountingInit;
        ops_.Buf_Terminate = CountingTerminate;
        // The counters are global and would otherwise carry over from the test before.
        gBuffersMade = gBuffersReleased = 0;
    }

    void TearDown() override {
        // TearDown also runs after a skipped or failed SetUp, when there may be no output and no
        // log path yet.
        if (output_ >= 0) close(output_);
        if (!logPath_.empty()) unlink(logPath_.c_str());
    }

    // The stand-in refuses to run (probe exit 44): the generator works alone.
    static void UseFallback(bool fallback) {
        setenv("ZV_FAKE_PK_MODE", fallback ? "probe44" : "", 1);
    }

    static void InstallProgram() {
        std::ifstream in(ZV_FAKE_PKMODULE, std::ios::binary);
        ASSERT_TRUE(in.good());
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        // The copy is written beside the target and renamed over it. Both names are in one
        // directory, so the rename stays on one file system and replaces the program in a single
        // step, even while an older copy is running.
        const std::string temp = std::string(kPacketModulePath) + ".job-tmp";
        unlink(temp.c_str());
        // O_EXCL insists on a new file, which is why a leftover from an earlier run is unlinked
        // first. Mode 0755 makes the copy executable.
        const int fd =
            open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0755);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        // Closed before it can be started, because Linux refuses to execute a file that is still
        // open for writing.
        close(fd);
        ASSERT_EQ(rename(temp.c_str(), kPacketModulePath), 0) << std::strerror(errno);
    }

    // Reports a failure but still returns, possibly with an empty pointer, so a caller has to test
    // the result before using it.
    ContextPtr Init(const char *model) {
        PdlOutBuffer *buffer = nullptr;
        ContextPtr context(PdlInitialize(&ops_, &buffer, model, output_, -1));
        EXPECT_NE(context, nullptr) << model;
        EXPECT_EQ(buffer, &gBuffer);
        return context;
    }

    // Runs pages through an initialised context; false at the first failing call.
    bool RunPages(PrinterContext *context, const std::vector<Page> &pages) {
        for (const Page &page : pages) {
            int desc[5] = {page.width, page.height, page.type, 0, 0};
            if (PdlStartPage(context, desc) != 0) return false;
            // The step through the data covers all planes of a line, while PdlRasterData is given
            // the line size of one plane.
            const size_t lineSize = static_cast<size_t>(page.lineBytes) * page.planes;
            int y = 0;
            for (size_t c = 0; y < page.height; ++c) {
                // A page of 301 lines with the calls {7, 64, 1, 300} is sent as 7, 64, 1 and then
                // the remaining 229.
                const int lines = std::min(page.calls[c % page.calls.size()], page.height - y);
                if (PdlRasterData(context, page.data.data() + lineSize * y, page.lineBytes,
                                  lines) != 0) {
                    return false;
                }
                y += lines;
            }
            if (PdlEndPage(context) != 0) return false;
        }
        return true;
    }

    // A whole job; the stream the fallback wrote.
    std::vector<uint8_t> RunJob(const char *model, const Options &options,
                                const std::vector<Page> &pages) {
        ContextPtr context = Init(model);
        if (context == nullptr) return {};
        OptionChain chain(options);
        ZROEFDev device{};
        EXPECT_EQ(PdlStartJob(context.get(), chain.head(), 0, &device), 0) << "errorno " << errorno;
        EXPECT_TRUE(RunPages(context.get(), pages)) << "errorno " << errorno;
        EXPECT_EQ(PdlEndJob(context.get()), 0) << "errorno " << errorno;
        // release() hands over the context so that the smart pointer does not end it again. The
        // buffer count checked next has to be exactly 1, so a test that runs several jobs calls
        // ResetOutput between them.
        EXPECT_EQ(PdlTerminate(context.release()), 0);
        EXPECT_EQ(gBuffersReleased, 1);
        return Output();
    }

    // Empties the output for the next job of a table.
    void ResetOutput() {
        // Both calls are needed: after truncation alone the offset would stay at the old end, and
        // the next job's stream would begin after a hole of zero bytes.
        ASSERT_EQ(ftruncate(output_, 0), 0);
        ASSERT_EQ(lseek(output_, 0, SEEK_SET), 0);
        gBuffersReleased = 0;
    }

    std::vector<uint8_t> Output() const {
        // Leaves the offset at the end, where the next write belongs, and reads with pread so that
        // it stays there. A context can therefore go on writing after its output has been looked
        // at.
        const off_t size = lseek(output_, 0, SEEK_END);
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        EXPECT_EQ(pread(output_, bytes.data(), bytes.size(), 0), size);
        return bytes;
    }

    // The command codes the stand-in program received, in order (data pieces as 7).
    std::vector<int> Commands() const {
        // Keeps the log lines that begin with "C " and reads the decimal code after it; a log
        // without such lines gives an empty list.
        std::ifstream in(logPath_);
        std::vector<int> codes;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("C ", 0) == 0) codes.push_back(std::atoi(line.c_str() + 2));
        }
        return codes;
    }

    std::string logPath_;
    int output_ = -1;
    PdlBufferOps ops_{};
};

// Base options of a monochrome job on a PackBits model.
Options BaseOptions() {
    // "ZVModelMethod" has to stay first: several tests change it through options[0] or remove it
    // with erase(begin()).
    return {
        {"ZVModelMethod", "0"}, {"PageSize", "A4"}, {"Resolution", "600"}, {"ZVColorMode", "mono"}};
}

// Options of a band-codec job with the per-plane parameters.
Options PluvOptions(uint32_t methodBits) {
    Options o = BaseOptions();
    // The value 0x4 is always included and the caller adds further bits: 0x8 makes the text "12"
    // and asks for the three blank planes after a grey one.
    o.push_back({"ZVVKR2ModelMethod", std::to_string(0x4 | methodBits)});
    o.push_back({"ZVHalftone", "Gradation"});
    o.push_back({"ZVColorHalftone", "Gradation"});
    // Both lists need an entry for each of the four planes, on grey pages too. A band-codec model
    // started with the base options alone fails with -6.
    for (const char *plane : {"K", "Y", "M", "C"}) {
        o.push_back({std::string("ZV_PDL_SLC_FI_GN_NL_") + plane, "3,6,1,1,0,250,80"});
        o.push_back({std::string("ZV_PDL_SLC_FI_GN_HHA_") + plane, "2,1,1,1,0,8,80"});
    }
    return o;
}

// Checks that the decoded page holds exactly the input raster (planes in sending order).
void ExpectSameRaster(const zvstream::DecodedPage &decoded, const Page &page, bool reversed) {
    // A one-plane page may come back as one plane or as four, when blank planes are sent after it,
    // so its plane count is left to the caller. A four-plane page must come back with four.
    ASSERT_EQ(decoded.planes, page.planes == 1 ? decoded.planes : 4);
    for (int p = 0; p < page.planes; ++p) {
        // A reversed page is sent from its last plane to its first, so decoded plane 0 is compared
        // with input plane 3.
        const int q = reversed ? 3 - p : p;
        ASSERT_EQ(decoded.lines[p], page.height) << "plane " << p;
        ASSERT_GE(decoded.lineBytes, static_cast<size_t>(page.lineBytes));
        for (int y = 0; y < page.height; ++y) {
            const uint8_t *got =
                decoded.plane[p].data() + static_cast<size_t>(y) * decoded.lineBytes;
            const uint8_t *want =
                page.data.data() + (static_cast<size_t>(y) * page.planes + q) * page.lineBytes;
            ASSERT_EQ(std::memcmp(got, want, page.lineBytes), 0) << "plane " << p << " line " << y;
            // The decoded line may be longer than the input because of alignment. The extra bytes
            // must be zero, or the printer would get black dots beyond the right edge.
            for (size_t x = page.lineBytes; x < decoded.lineBytes; ++x) {
                ASSERT_EQ(got[x], 0) << "padding of line " << y;
            }
        }
    }
}

// Reads a stream back to raster with every band decoder.
zvstream::DecodeResult DecodeStream(const std::vector<uint8_t> &stream) {
    zvstream::DecodeOptions options;
    // The band codec needs this extra decoder; PackBits, MMR and JBIG streams are read by
    // DecodeRaster without it.
    options.pluvDecode = zvstream::PluvDecoder();
    return zvstream::DecodeRaster(zvstream::Parse(stream), options);
}

std::vector<std::string> CommandNames(const zvstream::ParseResult &parsed) {
    std::vector<std::string> names;
    for (const zvstream::Command &c : parsed.commands) {
        // Band commands are left out because their number depends on the band height, while the
        // frame around them is the same for each codec.
        if (c.code != 0x62) names.push_back(zvstream::CommandName(c.code));
    }
    return names;
}

TEST_F(PageDataJob, PackBitsPagesDecodeBackToTheInputRasterForEveryAlignmentAndPlaneOrder) {
    struct Case {
        const char *what;
        const char *model;
        int type;
        int planes;
        int width;
        std::vector<int> calls;
    };
    // Several widths leave the last byte or the aligned line partly unused: 1203 pixels are 151
    // bytes and grow to 160 under 32-byte alignment. The call lists go up and down, so a buffer
    // sized by the first call has to cope with longer ones later.
    const Case cases[] = {
        {"fixed buffer, grey, growing calls", "Zorvan LBP-M100", 6, 1, 4961, {7, 64, 1, 300}},
        {"fixed buffer 4176, 32-byte lines", "Zorvan LBP-M110", 6, 1, 1203, {256}},
        {"call-sized bands, later calls longer", "Zorvan LBP-M210", 6, 1, 777, {3, 40, 2, 90}},
        {"colour planes", "Zorvan LBP-M100", 3, 4, 1000, {16, 33}},
        {"colour planes in reversed order", "Zorvan LBP-M210", 0x83, 4, 640, {5, 70}},
        {"two bits per pixel", "Zorvan LBP-M110", 7, 1, 900, {100}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetOutput();
        // 301 lines leave a short band at the end, and the shorter second page shows whether
        // anything of the first one is still in the buffers.
        const std::vector<Page> pages = {MakePage(c.width, 301, c.type, c.planes, c.calls, 1),
                                         MakePage(c.width, 40, c.type, c.planes, {40}, 2)};
        const std::vector<uint8_t> stream = RunJob(c.model, BaseOptions(), pages);
        const zvstream::ParseResult parsed = zvstream::Parse(stream);
        ASSERT_TRUE(parsed.ok()) << parsed.error << " at " << parsed.errorOffset;
        // The media is opened once for the whole job, and only the page commands repeat.
        const std::vector<std::string> expected = {
            "BeginJob", "BeginMedia", "SetPaperSource",       "BeginPage", "PrepareHalftoneImage",
            "EndPage",  "BeginPage",  "PrepareHalftoneImage", "EndPage",   "EndMedia",
            "EndJob"};
        EXPECT_EQ(CommandNames(parsed), expected);
        const zvstream::DecodeResult decoded = zvstream::DecodeRaster(parsed);
        ASSERT_TRUE(decoded.ok()) << decoded.error;
        ASSERT_EQ(decoded.pages.size(), 2u);
        for (size_t i = 0; i < pages.size(); ++i) {
            ExpectSameRaster(decoded.pages[i], pages[i], (c.type & 0x80) != 0);
        }
    }
}

TEST_F(PageDataJob, PackBitsBandsGrowPastTheFixedBufferForWideWorstCaseLines) {
    // Four planes of 30000 bytes in the pattern that PackBits expands most (a b b ...): one line
    // codes to about 160000 bytes, more than the fixed 102400-byte band buffer holds.
    Page page;
    page.width = 60000;
    page.height = 3;
    page.type = 5;
    page.planes = 4;
    page.lineBytes = 30000;
    page.calls = {1, 2};
    page.data.resize(static_cast<size_t>(page.lineBytes) * 4 * 3);
    // 30000 divides by 3, so each plane line starts with the single byte. Each group of three
    // costs four: a literal header with its byte and a run header with its byte. The 120000 bytes
    // of one line in four planes thus code to 160000.
    for (size_t i = 0; i < page.data.size(); ++i) page.data[i] = i % 3 == 0 ? 0x11 : 0x77;
    const std::vector<uint8_t> stream = RunJob("Zorvan LBP-M100", BaseOptions(), {page});
    const zvstream::ParseResult parsed = zvstream::Parse(stream);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    size_t largest = 0;
    for (const zvstream::Command &c : parsed.commands) largest = std::max(largest, c.data.size());
    // A command above 102400 bytes shows that the band buffer grew and that the line was not split
    // over two bands.
    EXPECT_GT(largest, 102400u);
    const zvstream::DecodeResult decoded = zvstream::DecodeRaster(parsed);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    ASSERT_EQ(decoded.pages.size(), 1u);
    ExpectSameRaster(decoded.pages[0], page, false);
}

TEST_F(PageDataJob, FixedBufferModelsCutBandsByTheBandHeightRule) {
    // 4961 pixels at 1 bit: 621 bytes, aligned to 624 (4227 aligns to 4 bytes): 64-line bands.
    const Page page = MakePage(4961, 200, 6, 1, {200}, 3);
    const std::vector<uint8_t> stream = RunJob("Zorvan LBP-M100", BaseOptions(), {page});
    const zvstream::ParseResult parsed = zvstream::Parse(stream);
    ASSERT_TRUE(parsed.ok());
    std::vector<int> lines;
    for (const zvstream::Command &c : parsed.commands) {
        if (c.code == 0x62) lines.push_back(static_cast<int>(c.Value(0xE3, 1)));
    }
    // Three full bands of 64 lines leave 200 - 192 = 8 for the last one.
    EXPECT_EQ(lines, (std::vector<int>{64, 64, 64, 8}));
}

TEST(BandHeight, PackBitsBandsStayWithinTheFixedBuffer) {
    struct Case {
        int aligned;
        int planes;
        int height;
    };
    // A band here stays below 51200 bytes, half of the fixed buffer, unless it is a single line:
    // 199 x 256 = 50944 keeps 256 lines, while 200 x 256 = 51200 drops to 128. Likewise 6399 x 8 =
    // 51192 keeps 8, and 6400 falls straight to one line. Planes multiply the line size: 600 x 4 x
    // 16 = 38400.
    for (const Case c : {Case{600, 4, 16},
                         {100, 1, 256},
                         {60000, 4, 1},
                         {624, 1, 64},
                         {200, 1, 128},
                         {199, 1, 256},
                         {6399, 1, 8},
                         {6400, 1, 1}}) {
        EXPECT_EQ(zrqlGetBandHeight(c.aligned, c.planes), c.height) << c.aligned << "x" << c.planes;
    }
}

TEST(PackBits, EncodesRunsAndLiteralsAndNeverExceedsItsWorstCase) {
    struct Case {
        std::vector<uint8_t> in;
        std::vector<uint8_t> out;
    };
    std::vector<uint8_t> same130(130, 0x11);
    std::vector<uint8_t> distinct129(129);
    for (size_t i = 0; i < distinct129.size(); ++i) distinct129[i] = static_cast<uint8_t>(i);
    // A literal stretch holds at most 128 bytes, announced as length minus one, 0x7F. The 129th
    // byte needs a stretch of its own, with header 0x00; the 128 after it is that byte's value and
    // not a header.
    std::vector<uint8_t> literal = {0x7F};
    literal.insert(literal.end(), distinct129.begin(), distinct129.begin() + 128);
    literal.insert(literal.end(), {0x00, 128});
    // A run header is 1 - n in two's complement: 0xFE repeats three times, 0x81 repeats 128 times,
    // and the last two of 130 equal bytes become 0xFF. Even a run of two interrupts a literal
    // stretch, which is what makes "a b b" patterns grow.
    const Case cases[] = {
        {{0x61, 0x61, 0x61, 0x62}, {0xFE, 0x61, 0x00, 0x62}},
        {same130, {0x81, 0x11, 0xFF, 0x11}},
        {distinct129, literal},
        {{0x42}, {0x00, 0x42}},
        {{}, {}},
        {{'a', 'b', 'b', 'c', 'b', 'b'}, {0x00, 'a', 0xFF, 'b', 0x00, 'c', 0xFF, 'b'}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> out(packbitsWorstCase(c.in.size()));
        out.resize(packbitsCompress(out.data(), c.in.data(), c.in.size()));
        EXPECT_EQ(out, c.out);
    }
    // Every input of up to 10 bytes over three values, and long "a b b" patterns, stay within
    // the stated worst case and decode back.
    std::vector<uint8_t> in;
    size_t worstSeen = 0;
    for (size_t n = 1; n <= 10; ++n) {
        size_t combos = 1;
        for (size_t i = 0; i < n; ++i) combos *= 3;
        in.resize(n);
        for (size_t k = 0; k < combos; ++k) {
            // Reads the counter k as n digits in base 3, so the loop passes through each possible
            // input once: 59049 of them for 10 bytes.
            size_t v = k;
            for (size_t i = 0; i < n; ++i, v /= 3) in[i] = static_cast<uint8_t>(v % 3);
            // The 16 spare bytes keep a small overrun inside the vector, where the length check
            // reports it.
            std::vector<uint8_t> out(packbitsWorstCase(n) + 16, 0xEE);
            const size_t written = packbitsCompress(out.data(), in.data(), n);
            ASSERT_LE(written, packbitsWorstCase(n));
            worstSeen = std::max(worstSeen, written - n);
            out.resize(written);
            // Ends the segment for the decoder. The longest run is 128 bytes with header 0x81, so
            // 0x80 is free to serve as an end mark.
            out.push_back(0x80);
            size_t pos = 0;
            bool sep = false;
            std::vector<uint8_t> back;
            ASSERT_TRUE(zvstream::UnpackBitsSegment(out, pos, back, sep));
            ASSERT_EQ(back, in);
        }
    }
    EXPECT_GE(worstSeen, 3u);  // the n + n/128 bound would allow 1
    std::vector<uint8_t> pattern;
    for (int i = 0; i < 3000; ++i) pattern.insert(pattern.end(), {1, 2, 2});
    std::vector<uint8_t> out(packbitsWorstCase(pattern.size()));
    const size_t written = packbitsCompress(out.data(), pattern.data(), pattern.size());
    // 9000 bytes become 12000, where a bound of n + n / 128 would have reserved only 9070.
    EXPECT_EQ(written, pattern.size() / 3 * 4);
    EXPECT_LE(written, packbitsWorstCase(pattern.size()));
}

TEST_F(PageDataJob, BandCodecPagesDecodeBackAndOnlyTheLastPlaneEndsThePage) {
    struct Case {
        const char *what;
        int type;
        int planes;
        uint32_t bits;
        int sentPlanes;
        const char *model;
    };
    const Case cases[] = {
        {"grey", 6, 1, 0, 1, "Zorvan LBP-C510"},
        {"grey with three blank planes", 6, 1, 0x8, 4, "Zorvan LBP-C510"},
        {"colour", 3, 4, 0, 4, "Zorvan LBP-C510"},
        {"colour reversed", 0x83, 4, 0, 4, "Zorvan LBP-C510"},
        {"grey collected as a whole page (device flag)", 6, 1, 0, 1, "Zorvan LBP-C520"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetOutput();
        const Page page = MakePage(1500, 300, c.type, c.planes, {10, 200, 3}, 4);
        const std::vector<uint8_t> stream = RunJob(c.model, PluvOptions(c.bits), {page});
        const zvstream::ParseResult parsed = zvstream::Parse(stream);
        ASSERT_TRUE(parsed.ok()) << parsed.error;
        const zvstream::DecodeResult decoded = DecodeStream(stream);
        ASSERT_TRUE(decoded.ok()) << decoded.error;
        ASSERT_EQ(decoded.pages.size(), 1u);
        EXPECT_EQ(decoded.pages[0].planes, c.sentPlanes);
        if (c.planes == 1) {
            Page grey = page;
            ExpectSameRaster(decoded.pages[0], grey, false);
            // Runs only for the case that sends four planes. The three added ones must be present
            // and hold nothing but zero bytes.
            for (int p = 1; p < c.sentPlanes; ++p) {
                const std::vector<uint8_t> &blank = decoded.pages[0].plane[p];
                EXPECT_TRUE(
                    std::all_of(blank.begin(), blank.end(), [](uint8_t b) { return b == 0; }));
            }
        } else {
            ExpectSameRaster(decoded.pages[0], page, (c.type & 0x80) != 0);
        }
        // 300 lines in 256-line bands: the second band ends the page, in its last plane only.
        std::vector<int> more;
        for (const zvstream::Command &cmd : parsed.commands) {
            // Byte 8 of a band's data is the mark that more data follows for the page.
            if (cmd.code == 0x62) more.push_back(cmd.data[8]);
        }
        ASSERT_EQ(more.size(), static_cast<size_t>(2 * c.sentPlanes));
        // With four planes the eight frames carry 1, 1, 1, 1, 1, 1, 1, 0. A zero after any earlier
        // plane would end the page with planes still to come.
        for (size_t i = 0; i < more.size(); ++i) {
            EXPECT_EQ(more[i], i + 1 == more.size() ? 0 : 1) << "frame " << i;
        }
    }
}

TEST_F(PageDataJob, WholePageMmrAndJbigModelsDecodeBackToTheInputRaster) {
    struct Case {
        const char *what;
        const char *model;
        int width;
    };
    // The alignment adds 9 bytes to the 151 of a 1203-pixel line, and 2 to the 250 of a 2000-pixel
    // line, so both MMR cases also check the padding.
    const Case cases[] = {
        {"MMR, 32-byte alignment", "Zorvan MFP-M410", 1203},
        {"MMR, 4-byte alignment", "Zorvan MFP-M430", 2000},
        {"JBIG through the encoder program", "Zorvan MFP-M420", 1500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetOutput();
        // These models collect a whole page before coding it. The second page is shorter than the
        // first, so lines left over from the first would show up in it.
        const std::vector<Page> pages = {MakePage(c.width, 300, 6, 1, {7, 64, 300}, 8),
                                         MakePage(c.width, 90, 6, 1, {90}, 9)};
        const std::vector<uint8_t> stream = RunJob(c.model, BaseOptions(), pages);
        const zvstream::ParseResult parsed = zvstream::Parse(stream);
        ASSERT_TRUE(parsed.ok()) << parsed.error << " at " << parsed.errorOffset;
        const zvstream::DecodeResult decoded = zvstream::DecodeRaster(parsed);
        ASSERT_TRUE(decoded.ok()) << decoded.error;
        ASSERT_EQ(decoded.pages.size(), 2u);
        for (size_t i = 0; i < pages.size(); ++i)
            ExpectSameRaster(decoded.pages[i], pages[i], false);
    }
}

TEST_F(PageDataJob, PagesEndingBeforeTheirAnnouncedHeightStillSendTheirLastBand) {
    struct Case {
        const char *model;
        Options options;
    };
    const Case cases[] = {{"Zorvan LBP-M100", BaseOptions()}, {"Zorvan LBP-C510", PluvOptions(0)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        ResetOutput();
        ContextPtr context = Init(c.model);
        ASSERT_NE(context, nullptr);
        OptionChain chain(c.options);
        ASSERT_EQ(PdlStartJob(context.get(), chain.head(), 0, nullptr), 0) << errorno;
        const Page page = MakePage(1000, 70, 6, 1, {70}, 10);
        // The band codec works in 256-line bands, so its 70 lines are still waiting when the page
        // ends; PdlEndPage has to send them although the announced height was never reached.
        int desc[5] = {1000, 100, 6, 0, 0};  // 100 lines announced, 70 sent
        ASSERT_EQ(PdlStartPage(context.get(), desc), 0);
        ASSERT_EQ(PdlRasterData(context.get(), const_cast<uint8_t *>(page.data.data()),
                                page.lineBytes, 70),
                  0);
        ASSERT_EQ(PdlEndPage(context.get()), 0) << errorno;
        ASSERT_EQ(PdlEndJob(context.get()), 0);
        ASSERT_EQ(PdlTerminate(context.release()), 0);
        const std::vector<uint8_t> stream = Output();  // the parse refers into it
        const zvstream::DecodeResult decoded = DecodeStream(stream);
        ASSERT_TRUE(decoded.ok()) << decoded.error;
        ASSERT_EQ(decoded.pages.size(), 1u);
        // Also requires the decoded page to be 70 lines high, so the missing 30 are not filled up.
        ExpectSameRaster(decoded.pages[0], page, false);
    }
}

TEST_F(PageDataJob, RegistrationBandImagesAreSentWithoutTheirMarginAndEndThePageAtItsHeight) {
    ContextPtr owner = Init("Zorvan LBP-C510");
    PrinterContext *context = owner.get();
    ASSERT_NE(context, nullptr);
    OptionChain chain(PluvOptions(0));
    ASSERT_EQ(PdlStartJob(context, chain.head(), 0, nullptr), 0) << errorno;
    int desc[5] = {800, 100, 6, 0, 0};
    ASSERT_EQ(PdlStartPage(context, desc), 0);

    // Two band images of 50 lines, 100 bytes a line of which the last 16 (128 pixels: two
    // blocks of 64 dropped at the binding edge) are margin.
    HTIBandSet record{};
    record.depth = 1;
    record.droppedBlocks = 2;
    record.blockWidth = 64;
    record.combinedLineBytes = 100;
    record.imageWidth = 800;
    record.pageLines = 100;
    record.entryCount = 2;
    const Page source = MakePage(800, 100, 6, 1, {100}, 12);
    for (int e = 0; e < 2; ++e) {
        HTI &image = record.entries[e];
        image.totalBytes = 50 * 100;
        // Each image is allocated with malloc because FreeHTI releases it after its band has been
        // coded, as a job would do it.
        image.buffer = static_cast<uint8_t *>(std::malloc(image.totalBytes));
        ASSERT_NE(image.buffer, nullptr);
        std::memcpy(image.buffer, source.data.data() + static_cast<size_t>(e) * 5000, 5000);
        image.planes[0] = HTIPlane{50, 5000, image.buffer};
    }
    // Set only after the page has started, so job and page begin as ordinary ones and just the
    // band calls below see the registration state.
    context->registrationMode = 2;
    context->digregPage = &record;
    for (int e = 0; e < 2; ++e) {
        // No raster pointer is passed, because in this mode the lines come from the entry that the
        // last argument selects.
        EXPECT_EQ(zrqlPluvEncodeBand(context, 100, nullptr, e), 0) << e;
        FreeHTI(&record.entries[e]);
    }
    EXPECT_EQ(zrqlPluvEncodeBand(context, 100, nullptr, 2), -1);  // no such entry
    // The record is a local variable, so the context must let go of it before the page and job
    // ends, which would otherwise run with a pointer they do not own.
    context->registrationMode = 0;
    context->digregPage = nullptr;
    ASSERT_EQ(PdlEndPage(context), 0);
    ASSERT_EQ(PdlEndJob(context), 0);
    ASSERT_EQ(PdlTerminate(owner.release()), 0);

    const std::vector<uint8_t> stream = Output();
    const zvstream::ParseResult parsed = zvstream::Parse(stream);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    std::vector<int> more;
    for (const zvstream::Command &c : parsed.commands) {
        if (c.code != 0x62) continue;
        // 800 pixels less 2 x 64 leave 672, which makes the 84 bytes a line checked further down.
        EXPECT_EQ(c.Value(0xE3, 0), 672) << "band width without the margin";
        more.push_back(c.data[8]);
    }
    EXPECT_EQ(more, (std::vector<int>{1, 0}));
    const zvstream::DecodeResult decoded = DecodeStream(stream);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    ASSERT_EQ(decoded.pages.size(), 1u);
    ASSERT_EQ(decoded.pages[0].lines[0], 100);
    ASSERT_EQ(decoded.pages[0].lineBytes, 84u);
    for (int y = 0; y < 100; ++y) {
        ASSERT_EQ(std::memcmp(decoded.pages[0].plane[0].data() + y * 84,
                              source.data.data() + y * 100, 84),
                  0)
            << "line " << y;
    }
}

// The page data the stand-in program received, in order.
std::vector<uint8_t> ProgramData(const std::string &logPath) {
    std::ifstream in(logPath);
    std::vector<uint8_t> bytes;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("D ", 0) != 0) continue;
        // A data line has one more field between the "D" and the hex digits, so the digits begin
        // after the second space.
        const size_t hex = line.find(' ', 2);
        // Takes two digits per byte and needs both of them, so a single digit at the end of a line
        // is ignored.
        for (size_t i = hex + 1; i + 1 < line.size(); i += 2) {
            bytes.push_back(static_cast<uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
        }
    }
    return bytes;
}

TEST_F(PageDataJob, RegistrationJobsSendThePageParametersAndRunListsOfTheProgramsGaps) {
    UseFallback(false);
    Options options = BaseOptions();
    // Bit 25 of the model method has to be set for registration mode 2 to build its job state.
    // Without it the job still starts, but its pages are refused.
    options[0].second = std::to_string(1 << 25);
    options.push_back({"ZVDriverRootPath", "/usr/lib/Zorvan/CUPS_QLMR"});  // the sample file
    options.push_back({"ZVDR_SGMX", "128"});
    options.push_back({"ZVPageWidth", "595"});
    options.push_back({"ZVPageLength", "842"});
    ContextPtr owner = Init("Zorvan LBP-M100");
    PrinterContext *context = owner.get();
    ASSERT_NE(context, nullptr);
    OptionChain chain(options);
    ZROEFDev device{};
    ASSERT_EQ(PdlStartJob(context, chain.head(), 2, &device), 0) << errorno;
    // PdlStartJob leaves this block with the caller's device record. It is not released with the
    // context, so the test frees it at the end.
    auto *block = static_cast<DigregParamBlock *>(device.registrationData);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->interp.fill[0], 0x10);  // from the sample parameter file
    ASSERT_NE(context->digregPage, nullptr);
    int page[5] = {4958, 64, 6, 0, 0};
    ASSERT_EQ(PdlStartPage(context, page), 0) << errorno;
    // No raster is sent for this page; the page parameters and run lists under test are written
    // all the same.
    EXPECT_EQ(PdlEndPage(context), 0) << errorno;
    EXPECT_EQ(PdlEndJob(context), 0) << errorno;
    EXPECT_EQ(context->digregPage, nullptr);
    EXPECT_EQ(context->digregInfo, nullptr);
    EXPECT_EQ(PdlTerminate(owner.release()), 0);
    // The shift tables are separate allocations reached through the block, so they have to be
    // freed before it.
    for (int8_t *&shifts : block->shift.shifts) std::free(shifts);
    std::free(block);

    // The program's gaps (-6 .. +5 um) rise by 1 um from left to right in every colour: one flat
    // zero-shift run of rising slope over the 78 blocks of 4958 pixels. 1-bit pages use 16
    // pixels per mask bit: 64 x 128 / 16 = 512 blend pixels.
    const zvstream::ParseResult parsed = zvstream::Parse(ProgramData(logPath_));
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    const auto prepare =
        std::find_if(parsed.commands.begin(), parsed.commands.end(), [](const auto &c) {
            return std::string(zvstream::CommandName(c.code)) == "PrepareHalftoneImage";
        });
    ASSERT_NE(prepare, parsed.commands.end());
    ASSERT_EQ(prepare->blocks.size(), 5u) << zvstream::Describe(*prepare);
    // GetBoundary gives the line alignment in bytes, here turned into bits.
    const int boundary =
        8 * GetBoundary(modelRowAt(getPrinterID("Zorvan LBP-M100"))->deviceVersion);
    // Rounds 32 + 512 + 33 = 577 pixels up to whole alignment units and converts them to bytes:
    // with a boundary of 32 bits that is 19 units of 4 bytes, so 76.
    const uint32_t extra = (32 + 512 + 33 + boundary - 1) / boundary * (boundary / 8);
    EXPECT_EQ(prepare->blocks[0].words, (std::vector<uint32_t>{48, 24, 0, 64, extra, 512, 32}));
    for (int colour = 1; colour <= 4; ++colour) {
        const zvstream::WordBlock &runs = prepare->blocks[colour];
        EXPECT_EQ(runs.words, (std::vector<uint32_t>{1})) << colour;
        ASSERT_TRUE(runs.hasBytes);
        // The first byte is the run's length in blocks of 64 pixels: 4958 / 64 = 77.5, rounded up
        // to 78. A single run covers the line.
        EXPECT_EQ(runs.bytes, (std::vector<uint8_t>{78, 0, 0, 2})) << colour;
    }
}

// The host grey-to-black path: grey bands with their attribute maps leave as 1-bit pages at
// 400 lines per inch; black class-1 pixels print and every other class stays white.
TEST_F(PageDataJob, GreyBandsWithAttributesLeaveAsTwoLinesForEveryThree) {
    Options options = BaseOptions();
    options.push_back({"ZVOutputAdjustment", "False"});
    ContextPtr context = Init("Zorvan LBP-M100");
    ASSERT_NE(context, nullptr);
    OptionChain chain(options);
    ZROEFDev device{};
    ASSERT_EQ(PdlStartJob(context.get(), chain.head(), 0, &device), 0) << "errorno " << errorno;
    constexpr int kWidth = 64, kHeight = 48;
    int desc[5] = {kWidth, kHeight, 6, 0, 0};
    ASSERT_EQ(PdlStartPage(context.get(), desc), 0) << "errorno " << errorno;
    // PdlStartPage writes into the caller's array: type 6 comes back as 6 + 128 = 134, which tells
    // the host that this page is to be delivered as grey data.
    EXPECT_EQ(desc[PDL_PAGE_IMAGE_TYPE], 134);
    // Left half black of class 1, right half black of class 3.
    std::vector<uint8_t> grey(kWidth, 0), attr(kWidth / 2, 0);
    for (int x = 0; x < kWidth / 4; ++x) attr[x] = 0x11;
    for (int x = kWidth / 4; x < kWidth / 2; ++x) attr[x] = 0x33;
    std::vector<uint8_t> greyBand, attrBand;
    // Six bands of 7 lines and one of 6 make 48. Since 7 is not a multiple of 3, groups of three
    // lines run across the calls and have to be carried over.
    for (int b : {7, 7, 7, 7, 7, 7, 6}) {
        greyBand.clear();
        attrBand.clear();
        for (int i = 0; i < b; ++i) {
            greyBand.insert(greyBand.end(), grey.begin(), grey.end());
            attrBand.insert(attrBand.end(), attr.begin(), attr.end());
        }
        // The grey lines and their attributes go in as a pair of equal height, the grey first.
        ASSERT_EQ(PdlRasterData(context.get(), greyBand.data(), kWidth, b), 0) << errorno;
        ASSERT_EQ(PdlAttributeData(context.get(), attrBand.data(), kWidth / 2, b), 0) << errorno;
    }
    ASSERT_EQ(PdlEndPage(context.get()), 0) << "errorno " << errorno;
    ASSERT_EQ(PdlEndJob(context.get()), 0) << "errorno " << errorno;
    EXPECT_EQ(PdlTerminate(context.release()), 0);

    const std::vector<uint8_t> stream = Output();
    // The last two bytes are the line density, 0x0190 = 400.
    const std::vector<uint8_t> lpi400 = {0xE9, 0x84, 0x01, 0x90};
    EXPECT_NE(std::search(stream.begin(), stream.end(), lpi400.begin(), lpi400.end()),
              stream.end());
    const zvstream::DecodeResult decoded = DecodeStream(stream);
    ASSERT_EQ(decoded.pages.size(), 1u);
    const zvstream::DecodedPage &page = decoded.pages[0];
    // Three input lines give two output lines: 48 / 3 * 2 = 32.
    ASSERT_EQ(page.lines[0], kHeight / 3 * 2);
    for (int y = 0; y < page.lines[0]; ++y) {
        const uint8_t *line = page.plane[0].data() + static_cast<size_t>(y) * page.lineBytes;
        EXPECT_EQ(line[0], 0xFF) << y;
        // The last 8 pixels are as black in the input as the first, so white here can only come
        // from their class.
        EXPECT_EQ(line[kWidth / 8 - 1], 0x00) << y;
    }
}

TEST_F(PageDataJob, HostCopiesRepeatThePagesBeforeTheJobTrailer) {
    Options options = BaseOptions();
    // 8192 is bit 13 of the value; it goes with ZVCopies here so that the host repeats the pages
    // itself.
    options.push_back({"ZVVKR2ModelMethod", "8192"});
    options.push_back({"ZVCopies", "3"});
    const std::vector<Page> pages = {MakePage(800, 70, 6, 1, {70}, 5),
                                     MakePage(800, 50, 6, 1, {25}, 6)};
    const std::vector<uint8_t> stream = RunJob("Zorvan LBP-M100", options, pages);
    const zvstream::ParseResult parsed = zvstream::Parse(stream);
    ASSERT_TRUE(parsed.ok());
    std::vector<std::string> expected = {"BeginJob", "BeginMedia", "SetPaperSource"};
    for (int copy = 0; copy < 3; ++copy) {
        for (int p = 0; p < 2; ++p) {
            expected.insert(expected.end(), {"BeginPage", "PrepareHalftoneImage", "EndPage"});
        }
    }
    expected.insert(expected.end(), {"EndMedia", "EndJob"});
    EXPECT_EQ(CommandNames(parsed), expected);
    const zvstream::DecodeResult decoded = zvstream::DecodeRaster(parsed);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    ASSERT_EQ(decoded.pages.size(), 6u);
    // The copies are whole sets, so decoded pages 0, 2 and 4 are the first page and 1, 3 and 5 the
    // second.
    for (size_t i = 0; i < 6; ++i) ExpectSameRaster(decoded.pages[i], pages[i % 2], false);
}

TEST_F(PageDataJob, CommandsReachTheProgramInTheJobOrder) {
    UseFallback(false);
    Options options = BaseOptions();
    options[0].second = std::to_string(1 << 26);  // ask for the device clock
    ContextPtr owner = Init("Zorvan LBP-M100");
    PrinterContext *context = owner.get();
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(Commands().empty());  // the program is started, nothing sent
    OptionChain chain(options);
    ZROEFDev device{};
    ASSERT_EQ(PdlStartJob(context, chain.head(), 0, &device), 0) << errorno;
    const Page page = MakePage(2000, 100, 6, 1, {100}, 7);
    ASSERT_TRUE(RunPages(context, {page, page}));
    EXPECT_EQ(PdlEndJob(context), 0);
    // The program answers data commands before it logs them, so the log is read once it has
    // exited (the end command and the wait of termination).
    EXPECT_EQ(PdlTerminate(owner.release()), 0);
    const std::vector<int> all = Commands();
    // Each page's data is gathered into one data command at least.
    ASSERT_GE(all.size(), 9u);
    EXPECT_EQ(std::vector<int>(all.begin(), all.begin() + 4), (std::vector<int>{3, 17, 22, 1}));
    // The last data piece of the second page has to come before the job end, and 240 is what
    // PdlTerminate sends to stop the program.
    EXPECT_EQ(std::vector<int>(all.end() - 3, all.end()), (std::vector<int>{7, 2, 240}));
    // Only page data between, and one next-page announcement, after the first page's pending data.
    EXPECT_EQ(std::count(all.begin(), all.end(), 16), 1);
    const auto next = std::find(all.begin(), all.end(), 16);
    ASSERT_NE(next, all.end());
    // The next-page command may only follow the first page's remaining data, or those lines would
    // be counted to the second page.
    EXPECT_EQ(*(next - 1), 7);
    EXPECT_GE(next - all.begin(), 5) << "page data of the first page comes before";
    for (auto it = all.begin() + 4; it != all.end() - 3; ++it) {
        if (it != next) {
            EXPECT_EQ(*it, 7);
        }
    }
    for (int code : Commands()) EXPECT_NE(code, 20) << "no calibration request without bit 24";
}

TEST_F(PageDataJob, AContextServesJobAfterJobAndACancelMidPageReleasesEverythingOnce) {
    ContextPtr context = Init("Zorvan LBP-M100");
    ASSERT_NE(context, nullptr);
    OptionChain chain(BaseOptions());
    const Page page = MakePage(700, 80, 6, 1, {30}, 11);
    for (int job = 0; job < 2; ++job) {
        ASSERT_EQ(PdlStartJob(context.get(), chain.head(), 0, nullptr), 0) << errorno;
        // 80 lines in calls of 30 are sent as 30, 30 and 20.
        ASSERT_TRUE(RunPages(context.get(), {page}));
        ASSERT_EQ(PdlEndJob(context.get()), 0);
    }
    const std::vector<uint8_t> stream = Output();
    const zvstream::ParseResult parsed = zvstream::Parse(stream);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    // Both jobs write to the same output one after the other, so one parse finds two job
    // beginnings.
    EXPECT_EQ(std::count_if(parsed.commands.begin(), parsed.commands.end(),
                            [](const zvstream::Command &c) { return c.code == 0x01; }),
              2);
    const zvstream::DecodeResult decoded = zvstream::DecodeRaster(parsed);
    ASSERT_TRUE(decoded.ok()) << decoded.error;
    ASSERT_EQ(decoded.pages.size(), 2u);
    for (const zvstream::DecodedPage &p : decoded.pages) ExpectSameRaster(p, page, false);

    // A third job cancelled in the middle of a page.
    ASSERT_EQ(PdlStartJob(context.get(), chain.head(), 0, nullptr), 0);
    int desc[5] = {700, 80, 6, 0, 0};
    ASSERT_EQ(PdlStartPage(context.get(), desc), 0);
    ASSERT_EQ(
        PdlRasterData(context.get(), const_cast<uint8_t *>(page.data.data()), page.lineBytes, 30),
        0);
    EXPECT_EQ(PdlCancelJob(context.get()), 0);
    // A second cancel finds no job open and still reports success, so a host may cancel more than
    // once.
    EXPECT_EQ(PdlCancelJob(context.get()), 0);
    gBuffersReleased = 0;
    EXPECT_EQ(PdlTerminate(context.release()), 0);
    // The buffer belongs to the context and not to a job: three jobs and two cancels still give a
    // single release.
    EXPECT_EQ(gBuffersReleased, 1);
}

TEST_F(PageDataJob, SigtermHandlerEndsTheProgramAndExitsCleanly) {
    UseFallback(false);
    // The handler ends the process that calls it, so it runs in a child and the parent looks at
    // the exit status.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PdlOutBuffer *buffer = nullptr;
        // _exit keeps the child from running the test framework's own exit work. Status 5 means
        // that the set-up failed, and 6 that the handler came back instead of ending the process.
        if (PdlInitialize(&ops_, &buffer, "Zorvan LBP-M100", output_, -1) == nullptr) _exit(5);
        // Installed after PdlInitialize, so there is a context for the handler to close down when
        // the signal arrives.
        signal(SIGTERM, [](int) { PdlSigtermHandler(); });
        raise(SIGTERM);
        _exit(6);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::vector<int> commands = Commands();
    ASSERT_FALSE(commands.empty());
    // The stop command shows that the program was ended in the regular way and did not just lose
    // its pipe.
    EXPECT_EQ(commands.back(), 240);
}

TEST_F(PageDataJob, RefusesCallsOutOfOrderAndJobsItCannotServe) {
    // Missing "ZVModelMethod": fails after the attributes and page information were sent.
    UseFallback(false);
    {
        ContextPtr context = Init("Zorvan LBP-M100");
        ASSERT_NE(context, nullptr);
        Options options = BaseOptions();
        // Removes "ZVModelMethod", the first of the base options.
        options.erase(options.begin());
        OptionChain chain(options);
        EXPECT_EQ(PdlStartJob(context.get(), chain.head(), 0, nullptr), -1);
        EXPECT_EQ(errorno, -2);
        EXPECT_EQ(Commands(), (std::vector<int>{3, 17}));
    }
    UseFallback(true);
    OptionChain base(BaseOptions());
    int desc[5] = {800, 64, 6, 0, 0};
    {
        ContextPtr owner = Init("Zorvan LBP-M100");
        PrinterContext *context = owner.get();
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(PdlStartPage(context, desc), -1);
        EXPECT_EQ(errorno, -2);
        EXPECT_EQ(PdlEndPage(context), -1);
        EXPECT_EQ(errorno, -2);
        EXPECT_EQ(PdlStartJob(context, base.head(), 0, nullptr), 0);
        // Cleared because -2 is also the code left by the calls above; the check below must see it
        // set anew.
        errorno = 0;
        EXPECT_EQ(PdlStartJob(context, base.head(), 0, nullptr), -1);
        EXPECT_EQ(errorno, -2);
        EXPECT_EQ(PdlEndPage(context), -1);
        uint8_t attr[8] = {};
        // Attribute and interpolation data are accepted without an open page and report success,
        // unlike the page calls around them.
        EXPECT_EQ(PdlAttributeData(context, attr, 8, 1), 0);
        EXPECT_EQ(PdlInterpData(context, attr, 8, 1), 0);
        // Wider than the stream's 16-bit width field can describe.
        int huge[5] = {70000, 64, 6, 0, 0};
        EXPECT_EQ(PdlStartPage(context, huge), -1);
        EXPECT_EQ(errorno, -6);
        gBuffersReleased = 0;
        // Cancelling after the refused page succeeds, and the termination that follows still
        // releases the buffer exactly once.
        EXPECT_EQ(PdlCancelJob(context), 0);
        EXPECT_EQ(PdlTerminate(owner.release()), 0);
        EXPECT_EQ(gBuffersReleased, 1);
        // The contexts of this test are gone by now, so the global list must be empty again; an
        // entry left in it would point to freed memory.
        EXPECT_EQ(g_pdlprinterlist, nullptr);
    }
    {
        // A whole-page model refuses lines beyond the page (-7); the lines stored stay.
        ContextPtr context = Init("Zorvan MFP-M410");
        ASSERT_NE(context, nullptr);
        ASSERT_EQ(PdlStartJob(context.get(), base.head(), 0, nullptr), 0);
        int small[5] = {800, 40, 6, 0, 0};
        ASSERT_EQ(PdlStartPage(context.get(), small), 0);
        std::vector<uint8_t> lines(100 * 50, 0x5A);
        EXPECT_EQ(PdlRasterData(context.get(), lines.data(), 100, 30), 0);
        // 30 + 20 lines would pass the page height of 40, so the call is refused as a whole and
        // not cut down to the 10 lines that would fit.
        EXPECT_EQ(PdlRasterData(context.get(), lines.data(), 100, 20), -1);
        EXPECT_EQ(errorno, -7);
    }
    {
        // A band-codec model without its per-plane parameters.
        ContextPtr context = Init("Zorvan LBP-C510");
        ASSERT_NE(context, nullptr);
        EXPECT_EQ(PdlStartJob(context.get(), base.head(), 0, nullptr), -1);
        EXPECT_EQ(errorno, -6);
    }
    {
        // Registration mode without the model's registration bit: no job state, so the page
        // hook refuses the page.
        ContextPtr context = Init("Zorvan LBP-M100");
        ASSERT_NE(context, nullptr);
        int page[5] = {800, 64, 6, 0, 0};
        EXPECT_EQ(PdlStartJob(context.get(), base.head(), 2, nullptr), 0);
        EXPECT_EQ(PdlStartPage(context.get(), page), -1);
        EXPECT_EQ(errorno, -2);
        // A job set-up the hook refuses (no driver folder for the parameter file).
        Options withGaps = BaseOptions();
        withGaps[0].second = std::to_string(1 << 25);
        OptionChain gaps(withGaps);
        ZROEFDev device{};
        // Made while the context above is still alive, so two contexts exist side by side and each
        // must keep its own state.
        ContextPtr second = Init("Zorvan LBP-M100");
        EXPECT_EQ(PdlStartJob(second.get(), gaps.head(), 2, &device), -1);
        EXPECT_EQ(errorno, -6);
        EXPECT_EQ(device.registrationData, nullptr);  // the gap block is not left behind
        EXPECT_NE(second->digregInfo, nullptr);       // released with the context
    }
    {
        PdlOutBuffer *buffer = nullptr;
        EXPECT_EQ(PdlInitialize(&ops_, &buffer, "No Such Model", output_, -1), nullptr);
        EXPECT_EQ(errorno, -2);
        // A failed start must leave the caller's buffer pointer as it was, since there is no
        // context that could release a buffer later.
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(PdlInitialize(nullptr, &buffer, "Zorvan LBP-M100", output_, -1), nullptr);
    }
}

}  // namespace
