// Pages through the page path of an MMR and a JBIG model, from the page calls to the bytes of the
// command stream; the bands are cut out by the independent stream reader and decoded by libtiff
// and libjbig. Runs in the sandbox, where the JBIG encoder program is at its installed path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "pagedata/band_pipeline.h"
#include "pagedata/pdl_job.h"
#include "pagedata/pdrql_writers.h"
#include "pagedata/model_table.h"
#include "pagedata/pk_client.h"
#include "pagedata/printer_context.h"
#include "pagedata/subsystems.h"
#include "tests/support/gs_render.h"
#include "tools/oracles/jbig_decode.h"
#include "tools/oracles/tiff_g4.h"
#include "tools/zvstream-dump/stream_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A job context of one model, writing the bare stream into memory.
struct Job {
    int fd = -1;
    PrinterContext *ctx = nullptr;

    // Sets by hand the context state that PdlInitialize and PdlStartJob would otherwise provide:
    // the model row, a client that writes to the memory file, and the marks for an open job and a
    // first page. Start-up work that belongs to one codec, such as pdlJbigStart, is left to the
    // test that needs it.
    explicit Job(const char *model) {
        fd = memfd_create("stream", 0);
        ctx = CreatePrinterContext(fd);
        ctx->modelIndex = getPrinterID(model);
        ctx->client = new ZvpkClient;
        ctx->client->outputFd = fd;
        const FormInfo a4{2, 0, -1, 600, 0, 0, 0, 0, 0};
        // Each form slot gets the same entry, so a page finds the same values whichever slot it
        // looks up.
        for (auto &form : ctx->forms) form = a4;
        ctx->jobOpen = 1;
        ctx->firstPage = 1;
        ctx->bandStore = 1;
    }
    // Ends the context while its output descriptor is still open, then closes it. The memory file
    // vanishes with its last descriptor, so a test must call stream() before the Job leaves scope.
    ~Job() {
        PdlTerminate(ctx);
        close(fd);
    }

    // Sends one page of 1-bit grey lines, `chunk` lines per call.
    bool page(const Bytes &bits, int width, int height, size_t lineBytes, int chunk = 100) {
        int desc[5] = {width, height, 6, 0, 0};
        if (PdlStartPage(ctx, desc) != 0) return false;
        // A failed raster call skips PdlEndPage, so false can mean that the page is still open;
        // the destructor then ends it with the context.
        return sendLines(bits, height, lineBytes, chunk) && PdlEndPage(ctx) == 0;
    }
    bool sendLines(const Bytes &bits, int height, size_t lineBytes, int chunk) {
        for (int y = 0; y < height; y += chunk) {
            // The last call takes only what is left: 40 lines in chunks of 7 go out as five calls
            // of 7 and one of 5. A chunk of zero would never advance the loop.
            const int n = std::min(chunk, height - y);
            if (PdlRasterData(ctx, bits.data() + static_cast<size_t>(y) * lineBytes,
                              static_cast<int>(lineBytes), n) != 0) {
                return false;
            }
        }
        return true;
    }

    // Flushes first, because bytes still held back by the client are not in the memory file yet.
    // Seeking to the end gives the size, and pread copies from offset 0 without moving the offset,
    // so a later write would still append.
    Bytes stream() {
        EXPECT_EQ(pdFlush(ctx), 1);
        const off_t size = lseek(fd, 0, SEEK_END);
        Bytes out(static_cast<size_t>(size));
        EXPECT_EQ(pread(fd, out.data(), out.size(), 0), size);
        return out;
    }
};

// One band command. The width is in pixels and includes the alignment padding, y is the band's
// first line on the page, and the compression values met below are 0 for raw data, 4 for G4 and 5
// for JBIG.
struct Band {
    int width, lines, y, compression;
    Bytes data;
};

// The TransferHalftoneImage commands of a stream, as the reader splits them.
std::vector<Band> bandsOf(const Bytes &stream) {
    const auto parsed = zvstream::Parse(stream);
    EXPECT_TRUE(parsed.ok()) << parsed.error << " at " << parsed.errorOffset;
    std::vector<Band> bands;
    for (const auto &cmd : parsed.commands) {
        if (cmd.code != 0x62) continue;
        // The band bytes are copied out because the parsed commands refer into the stream, which
        // the callers pass as a temporary that is gone once bandsOf has returned.
        bands.push_back({static_cast<int>(cmd.Value(0xE3, 0)), static_cast<int>(cmd.Value(0xE3, 1)),
                         static_cast<int>(cmd.Value(0xE8, 1)), static_cast<int>(cmd.Value(0xE1)),
                         Bytes(cmd.data.begin(), cmd.data.end())});
    }
    return bands;
}

// Lines of `from` bytes widened to `to` bytes with zero bytes.
Bytes widen(const Bytes &page, size_t from, size_t to, size_t lines) {
    // The zero fill supplies the padding, so only the first `from` bytes of a line are copied.
    // `to` must not be smaller than `from`: 620 bytes widened to 640 leave 20 zero bytes at the
    // end of each line.
    Bytes out(to * lines, 0);
    for (size_t y = 0; y < lines; ++y) std::memcpy(&out[y * to], &page[y * from], from);
    return out;
}

// Renders from a private temporary directory and removes the PostScript file before the directory,
// since rmdir only takes an empty one. A directory that cannot be made gives nullopt, which the
// caller treats like a failed rendering and skips the test.
std::optional<zv::testing::BitmapPage> textPage() {
    char dir[] = "/tmp/zv-pages.XXXXXX";
    if (!mkdtemp(dir)) return std::nullopt;
    const std::string ps = zv::testing::writeTextPagePostScript(dir);
    auto page = zv::testing::renderFirstPage(ps, 600);
    std::remove(ps.c_str());
    rmdir(dir);
    return page;
}

TEST(PageEncoders, MmrModelSendsTheRenderedPageAsOneG4Band) {
    for (const char *doc : {"text", "/usr/share/cups/data/default-testpage.pdf"}) {
        const auto page =
            std::string(doc) == "text" ? textPage() : zv::testing::renderFirstPage(doc, 600);
        if (!page) GTEST_SKIP() << "Ghostscript could not render " << doc;
        Job job("Zorvan MFP-M410 DWELS2");  // device version 4176: lines aligned to 32 bytes
        ASSERT_TRUE(job.page(page->bits, static_cast<int>(page->width),
                             static_cast<int>(page->height), page->lineBytes));
        const auto bands = bandsOf(job.stream());
        ASSERT_EQ(bands.size(), 1u) << doc;
        // Rounds up to whole groups of 32 bytes: a 620-byte line gives 651 / 32 = 20 groups, so
        // 640 bytes. The band header then announces 5120 pixels although the page is only 4960
        // wide.
        const size_t aligned = (page->lineBytes + 31) / 32 * 32;
        EXPECT_EQ(bands[0].compression, 4) << doc;
        EXPECT_EQ(bands[0].width, static_cast<int>(aligned * 8));
        EXPECT_EQ(bands[0].lines, static_cast<int>(page->height));
        EXPECT_EQ(bands[0].y, 0);
        // G4 data carries no dimensions of its own, so the decoder is told the aligned width. With
        // the page's own width it would lose step at the end of the first line.
        const auto decoded = zv::testing::tiffDecodeG4(
            bands[0].data, static_cast<uint32_t>(aligned * 8), page->height);
        ASSERT_TRUE(decoded.has_value()) << doc;
        EXPECT_TRUE(*decoded == widen(page->bits, page->lineBytes, aligned, page->height)) << doc;
    }
}

TEST(PageEncoders, MmrModelSendsNoiseRawAndTurnsBackSides) {
    const int width = 256, height = 40;
    const size_t lineBytes = 32;
    Bytes noise(lineBytes * height);
    std::mt19937 rng(5);
    for (auto &b : noise) b = rng() & 0xFF;
    {
        Job job("Zorvan MFP-M410 DWELS2");
        ASSERT_TRUE(job.page(noise, width, height, lineBytes));
        const auto bands = bandsOf(job.stream());
        ASSERT_EQ(bands.size(), 1u);
        // Random bits have no runs to exploit and G4 codes would make them longer, so the band
        // goes out uncompressed. The 32-byte lines are aligned already, which is why the data must
        // equal the input without any padding.
        EXPECT_EQ(bands[0].compression, 0);
        EXPECT_EQ(bands[0].data, noise);
    }
    {
        // A page whose rotation is on: the sent page is the input turned by 180 degrees.
        Job job("Zorvan MFP-M410 DWELS2");
        int desc[5] = {width, height, 6, 0, 0};
        ASSERT_EQ(PdlStartPage(job.ctx, desc), 0);
        // The flag is set once the page is open and before its first line, so the whole page is
        // collected under it.
        job.ctx->backRotation = 1;
        Bytes strokes(lineBytes * height, 0);
        for (int y = 5; y < 30; ++y) strokes[y * lineBytes + 2] = 0xF0;  // a bar at pixels 16..19
        // Calls of 7 lines split both the page and the bar. The first line sent has to come out
        // last, so the turn can only be right if it is made over the whole page and not call by
        // call.
        ASSERT_TRUE(job.sendLines(strokes, height, lineBytes, 7));
        ASSERT_EQ(PdlEndPage(job.ctx), 0);
        const auto bands = bandsOf(job.stream());
        ASSERT_EQ(bands.size(), 1u);
        ASSERT_EQ(bands[0].compression, 4);
        const auto decoded = zv::testing::tiffDecodeG4(bands[0].data, width, height);
        ASSERT_TRUE(decoded.has_value());
        Bytes turned(lineBytes * height, 0);
        // Line y moves to 39 - y and byte 2 to byte 31 - 2 = 29. The bits inside the byte are
        // mirrored too, so 0xF0 becomes 0x0F: pixels 16..19 land on 236..239.
        for (int y = 5; y < 30; ++y) turned[(height - 1 - y) * lineBytes + 29] = 0x0F;
        EXPECT_EQ(*decoded, turned);
    }
}

TEST(PageEncoders, MmrPageWhoseAlignedWidthOverflowsTheHeaderFails) {
    // 65504 pixels are 8188 bytes, aligned to 32 bytes 8192: 65536 pixels do not fit 16 bits.
    const int width = 65504, height = 32;
    const size_t lineBytes = 8188;
    const Bytes blank(lineBytes * height, 0);
    Job job("Zorvan MFP-M410 DWELS2");
    int desc[5] = {width, height, 6, 0, 0};
    // The page's own width of 65504 still fits 16 bits, so the start and the raster call succeed.
    // Only the aligned width is too large, and that shows up when the page ends.
    ASSERT_EQ(PdlStartPage(job.ctx, desc), 0);
    ASSERT_TRUE(job.sendLines(blank, height, lineBytes, 32));
    EXPECT_NE(PdlEndPage(job.ctx), 0);
    EXPECT_EQ(errorno, PDL_ERR_GENERAL);
    // The refused page must leave no half-written band behind: the stream still parses and holds
    // no image command.
    EXPECT_TRUE(bandsOf(job.stream()).empty());
}

TEST(PageEncoders, JbigModelSendsBandsThatJoinIntoTheRenderedPage) {
    const auto page =
        zv::testing::renderFirstPage("/usr/share/cups/data/default-testpage.pdf", 600);
    if (!page) GTEST_SKIP() << "Ghostscript could not render the test page";
    for (uint32_t method : {0u, 0x200u}) {  // 256-line and 64-line bands
        Job job("Zorvan MFP-M420 DWELS2");
        // The fixture opens its job without PdlStartJob, so the JBIG side has to be started here
        // before the first page.
        ASSERT_EQ(pdlJbigStart(job.ctx), 0);
        job.ctx->modelMethod2 = method;
        // 333 lines a call is a multiple of neither 256 nor 64, so bands have to be put together
        // from the lines of more than one call.
        ASSERT_TRUE(job.page(page->bits, static_cast<int>(page->width),
                             static_cast<int>(page->height), page->lineBytes, 333));
        const auto bands = bandsOf(job.stream());
        const int bandHeight = method ? 64 : 256;
        // The count is rounded up because the last band may be short: a page of 7016 lines makes
        // 28 bands of 256 lines or 110 bands of 64.
        ASSERT_EQ(bands.size(), (page->height + bandHeight - 1) / bandHeight);
        // The bands are consecutive pieces of one JBIG image, not images of their own, so they are
        // joined in sending order before decoding.
        Bytes joined;
        int y = 0;
        for (const auto &band : bands) {
            EXPECT_EQ(band.compression, 5);
            EXPECT_EQ(band.y, y);
            EXPECT_EQ(band.width, static_cast<int>(page->lineBytes * 8));
            // Adding up the line counts ties each band's position to the end of the one before it,
            // so a gap, an overlap or a wrong order fails at the band where it starts.
            y += band.lines;
            joined.insert(joined.end(), band.data.begin(), band.data.end());
        }
        EXPECT_EQ(y, static_cast<int>(page->height));
        const auto image = zv::testing::jbigDecode(joined);
        ASSERT_TRUE(image.has_value()) << bandHeight;
        EXPECT_EQ(image->height, page->height);
        EXPECT_TRUE(image->bits == page->bits) << bandHeight;
    }
}

TEST(PageEncoders, JbigRetouchOnlyThinsBlackAndASecondPageStartsAfresh) {
    const int width = 512, height = 300;
    const size_t lineBytes = 64;
    Bytes blocks(lineBytes * height, 0);
    std::mt19937 rng(9);
    for (int n = 0; n < 60; ++n) {  // solid blocks of a few lines: short vertical runs
        // The ranges keep a block inside the page: y0 is at most 293 and h at most 6, so the last
        // line is at most 298, and x0 + 3 is at most 62 of 64 bytes. Blocks may overlap and form
        // taller runs.
        const int y0 = rng() % (height - 6), x0 = rng() % (lineBytes - 4), h = 2 + rng() % 5;
        for (int y = y0; y < y0 + h; ++y) {
            for (int x = x0; x < x0 + 4; ++x) blocks[y * lineBytes + x] = 0xFF;
        }
    }
    Job job("Zorvan MFP-M420 DWELS2");
    ASSERT_EQ(pdlJbigStart(job.ctx), 0);
    job.ctx->modelMethod2 = 0x200;
    job.ctx->retouchKind = 12;
    ASSERT_TRUE(job.page(blocks, width, height, lineBytes, 50));
    // The second page repeats the same raster with the retouch off, so anything carried over from
    // the first page, in the retouch or in the coder, shows as a difference from the input.
    job.ctx->retouchKind = 0;
    job.ctx->firstPage = 0;
    ASSERT_TRUE(job.page(blocks, width, height, lineBytes, 50));
    const auto bands = bandsOf(job.stream());
    // 300 lines in 64-line bands are four full bands and one of 44, so page p owns the bands p * 5
    // to p * 5 + 4.
    ASSERT_EQ(bands.size(), 2u * 5u);
    for (int p = 0; p < 2; ++p) {
        Bytes joined;
        for (int b = 0; b < 5; ++b) {
            const auto &band = bands[p * 5 + b];
            joined.insert(joined.end(), band.data.begin(), band.data.end());
        }
        const auto image = zv::testing::jbigDecode(joined);
        ASSERT_TRUE(image.has_value()) << p;
        if (p == 1) {
            EXPECT_EQ(image->bits, blocks);
            continue;
        }
        // Two checks are needed, since an untouched page would pass the second one alone. A
        // decoded bit that is set where the input bit is clear is added black: for an input of
        // 0xF0, 0x70 passes but 0xF8 leaves 0x08 and fails.
        bool changed = false, onlyCleared = true;
        for (size_t i = 0; i < blocks.size(); ++i) {
            changed |= image->bits[i] != blocks[i];
            onlyCleared &= (image->bits[i] & ~blocks[i]) == 0;
        }
        EXPECT_TRUE(changed);
        EXPECT_TRUE(onlyCleared);
    }
}

}  // namespace
