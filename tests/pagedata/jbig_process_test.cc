/*
 * Checks the exchange with the JBIG encoder, from single pipe transfers up to whole pages. A
 * request is three 32-bit words followed by the bitmap, and a reply is a 32-bit length followed by
 * that much data. The pipe tests play the encoder's side themselves through Pipe, and the band
 * tests work on plain buffers. The process tests start real programs; encodePage sends a page's
 * bands in order and joins the payloads, which libjbig's decoder must turn back into the input.
 * Order matters because the first band alone carries the header with the page height.
 */
#include "pagedata/jbig_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/gs_render.h"
#include "tools/oracles/jbig_decode.h"

namespace zv::pagedata {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A pipe whose ends close with the test; the write end does not block.
struct Pipe {
    int r = -1, w = -1;
    Pipe() {
        int fds[2];
        // O_NONBLOCK applies to both ends, so draining an empty pipe returns at once. If pipe2
        // fails, both ends stay -1 and the destructor closes nothing.
        if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            r = fds[0];
            w = fds[1];
        }
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    void closeRead() {
        if (r >= 0) close(r);
        // Resetting to -1 keeps the destructor from closing the same number again after a test has
        // closed this end, when it might already belong to another descriptor.
        r = -1;
    }
    void closeWrite() {
        if (w >= 0) close(w);
        w = -1;
    }
    // Takes what one read returns, up to 65536 bytes. An empty pipe, end of input or an error all
    // give an empty result.
    Bytes drain() {
        Bytes out(1 << 16);
        const ssize_t n = read(r, out.data(), out.size());
        out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return out;
    }
};

// Copies the value in the machine's own byte order, which is how the header words are expected on
// the pipe.
Bytes u32(std::uint32_t v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

TEST(JbigPipes, SendBandWritesTheHeaderThenTheBitmap) {
    Pipe p;
    const Bytes bitmap = {1, 2, 3, 4, 5, 6, 7, 8};
    // 16 pixels x 4 lines are 64 bits, so all 8 bitmap bytes follow the 12 header bytes.
    ASSERT_EQ(zJbigSendBand(p.w, bitmap, 16, 4, 2, 1s), 0);
    Bytes expected;
    for (auto v : {16u, 4u, 2u}) {
        const Bytes b = u32(v);
        expected.insert(expected.end(), b.begin(), b.end());
    }
    expected.insert(expected.end(), bitmap.begin(), bitmap.end());
    EXPECT_EQ(p.drain(), expected);
    // 12 bits x 3 lines: 36 / 8 = 4 bytes, truncated.
    ASSERT_EQ(zJbigSendBand(p.w, bitmap, 12, 3, 3, 1s), 0);
    EXPECT_EQ(p.drain().size(), 12u + 4u);
    // A bitmap shorter than the request is refused before anything is written.
    EXPECT_EQ(zJbigSendBand(p.w, {}, 16, 4, 2, 1s), -1);
    EXPECT_EQ(zJbigSendBand(p.w, std::span(bitmap).first(7), 16, 4, 2, 1s), -1);
    // A header without its bitmap would leave the reader waiting for data, so a refused band must
    // leave the pipe empty.
    EXPECT_TRUE(p.drain().empty());
}

TEST(JbigPipes, ReceiveChecksTheAnnouncedLength) {
    struct Case {
        const char *what;
        Bytes wire;
        bool closeAfter;
        int rc;
        std::size_t length;
    };
    // The announced length and the number of bytes sent are separate, so a case can promise 8
    // bytes and deliver 3.
    auto reply = [](std::int32_t announced, std::size_t sent) {
        Bytes b(4);
        std::memcpy(b.data(), &announced, 4);
        for (std::size_t i = 0; i < sent; ++i) b.push_back(static_cast<std::uint8_t>(i + 1));
        return b;
    };
    const std::vector<Case> cases = {
        {"a complete reply", reply(5, 5), false, 0, 5},
        {"a reply of exactly the buffer size", reply(10, 10), false, 0, 10},
        {"length 0: no data", reply(0, 0), false, 0, 0},
        {"a negative length: no data", reply(-3, 0), false, 0, 0},
        {"longer than the buffer", reply(11, 11), false, -1, 0},
        {"the encoder ends inside the data", reply(8, 3), true, -1, 0},
        {"the encoder ends inside the length", Bytes{1, 0}, true, -1, 0},
        {"the encoder stays silent", Bytes{}, false, -1, 0},
    };
    for (const auto &c : cases) {
        Pipe p;
        if (!c.wire.empty()) {
            ASSERT_EQ(write(p.w, c.wire.data(), c.wire.size()), ssize_t(c.wire.size()));
        }
        // Closing the write end gives the reader end of input. In the other cases it stays open,
        // so missing data can only end in the timeout.
        if (c.closeAfter) p.closeWrite();
        Bytes into(10);
        // Starting from 99 shows that the length is also set to 0 when the call fails.
        std::size_t length = 99;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(zJbigReceive(p.r, into, length, 200ms), c.rc) << c.what;
        EXPECT_EQ(length, c.length) << c.what;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << c.what;
    }
}

TEST(JbigPipes, WritesFailInsteadOfKillingOrHanging) {
    {
        Pipe p;
        p.closeRead();
        const Bytes data(100, 0xAB);
        EXPECT_EQ(zJbigWriteAll(p.w, data, 1s), -1);  // no SIGPIPE: the test is still running
    }
    {
        Pipe p;
        // 1 MiB is well above the default pipe capacity on Linux, so the write fills the pipe and
        // then has to wait for room.
        const Bytes big(1 << 20, 0);
        const auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(zJbigWriteAll(p.w, big, 200ms), -1);  // nobody reads: the pipe never drains
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    }
}

TEST(JbigBand, StripeHeightIsHalfTheBandOrTheBandsLines) {
    // Each row is band height, lines in the band and expected stripe height: a full band of 64
    // gives 32, a short one of 10 gives 10.
    const std::vector<std::array<std::uint32_t, 3>> cases = {
        {64, 64, 32}, {64, 10, 10}, {256, 256, 128}, {256, 100, 100}, {64, 32, 32}};
    for (const auto &[band, lines, stripe] : cases) {
        EXPECT_EQ(jbigStripeHeight(band, lines), stripe) << band << "/" << lines;
    }
}

TEST(JbigBand, PayloadCarriesThePageHeightOnlyInTheFirstBand) {
    Bytes reply(30);
    // Each byte holds its own index, so any byte that was moved or overwritten shows up.
    for (std::size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<std::uint8_t>(i);
    Bytes first = reply;
    auto payload = jbigBandPayload(first, true, 0x01020304);
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(payload->data(), first.data());
    EXPECT_EQ(payload->size(), 30u);
    // The page height goes into bytes 8 to 11 of the BIH, most significant byte first; bytes 7 and
    // 12 are checked below to show that its neighbours are untouched.
    EXPECT_EQ((Bytes{first[8], first[9], first[10], first[11]}), (Bytes{1, 2, 3, 4}));
    // FF 03 is JBIG's SDRST marker. It ends the stripe and resets the decoder's state, so a band
    // coded from a fresh state can follow.
    EXPECT_EQ((Bytes{first[28], first[29]}), (Bytes{0xFF, 0x03}));
    EXPECT_EQ(first[7], 7);
    EXPECT_EQ(first[12], 12);

    Bytes later = reply;
    payload = jbigBandPayload(later, false, 77);
    ASSERT_TRUE(payload.has_value());
    // Later bands drop the 20-byte BIH, since the joined stream may hold only one: 30 - 20 leaves
    // 10 bytes. The height 77 is not used.
    EXPECT_EQ(payload->data(), later.data() + 20);
    EXPECT_EQ(payload->size(), 10u);
    EXPECT_EQ(later[8], 8);  // the BIH of later bands is left alone
    EXPECT_EQ((Bytes{later[28], later[29]}), (Bytes{0xFF, 0x03}));

    // A reply without room for a BIH and a marker is refused, not patched.
    Bytes shortReply(21, 0);
    // The BIH takes 20 bytes and the marker 2, so 21 is one byte short.
    EXPECT_FALSE(jbigBandPayload(shortReply, true, 5).has_value());
    EXPECT_EQ(shortReply, Bytes(21, 0));
    EXPECT_FALSE(jbigBandPayload({}, false, 5).has_value());
}

TEST(JbigEncoderProcess, DeadMissingOrSilentEncodersFailTheBandWithoutHanging) {
    EXPECT_EQ(JBIGProcess::start("/nonexistent/zvjbigqlm"), nullptr);

    const Bytes band(125 * 64, 0);
    Bytes reply(125 * 64 * 2);
    // The first program exits without reading or answering; tail prints nothing until its input
    // ends, so it stays silent while the pipe is open.
    for (const char *program : {"/bin/true", "/usr/bin/tail"}) {
        auto proc = JBIGProcess::start(program, 300ms);
        ASSERT_NE(proc, nullptr) << program;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_FALSE(proc->encode(band, 1000, 64, 32, reply).has_value()) << program;
        // The exchange is out of step now: every later band is refused at once.
        EXPECT_FALSE(proc->encode(band, 1000, 64, 32, reply).has_value()) << program;
        EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << program;
    }
}

// A page with text-like strokes: short horizontal and vertical runs on a white ground.
Bytes strokesPage(std::size_t lineBytes, std::size_t lines, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes page(lineBytes * lines, 0);
    // One stroke for every 64 pixels: 1000 for 125 bytes x 64 lines, but none for 4 bytes x 1
    // line, which therefore stays white.
    for (std::size_t n = 0; n < lines * lineBytes / 8; ++n) {
        const std::size_t y = rng() % lines, x = rng() % (lineBytes * 8);
        const std::size_t len = 1 + rng() % 24;
        const bool vertical = rng() % 2;
        for (std::size_t k = 0; k < len; ++k) {
            // A stroke may run past the right or bottom edge; the check below cuts it off there.
            // The leftmost pixel is the top bit, so x = 10 sets 0x20 in byte 1.
            const std::size_t yy = vertical ? y + k : y, xx = vertical ? x : x + k;
            if (yy < lines && xx < lineBytes * 8)
                page[yy * lineBytes + xx / 8] |= 0x80u >> (xx % 8);
        }
    }
    return page;
}

// Sends a page band by band through the encoder and joins the bytes that go to the printer.
std::optional<Bytes> encodePage(JBIGProcess &proc, const Bytes &page, std::size_t lineBytes,
                                std::size_t lines, std::uint32_t bandHeight) {
    Bytes stream;
    Bytes reply(lineBytes * bandHeight * 2);
    bool first = true;
    for (std::size_t y = 0; y < lines; y += bandHeight) {
        const std::size_t n = std::min<std::size_t>(bandHeight, lines - y);
        const auto payload = jbigEncodePageBand(
            proc, std::span(page).subspan(y * lineBytes, n * lineBytes),
            static_cast<std::uint32_t>(lineBytes * 8), static_cast<std::uint32_t>(n), bandHeight,
            static_cast<std::uint32_t>(lines), first, reply);
        // A failed band ends the page, because the process refuses every band after it.
        if (!payload) return std::nullopt;
        stream.insert(stream.end(), payload->begin(), payload->end());
    }
    return stream;
}

const std::string kEncoder = std::string(ZV_BINARY_DIR) + "/bin/zvjbigqlm";

TEST(JbigEncoderProcess, BandsJoinIntoOnePageThatLibjbigDecodes) {
    // One process serves all the shapes, so state left over from one page would spoil the next.
    auto proc = JBIGProcess::start(kEncoder.c_str());
    ASSERT_NE(proc, nullptr);
    struct Shape {
        std::size_t lineBytes, lines;
        std::uint32_t bandHeight;
    };
    // The shapes cover a single full band, full bands with a short last one (202 lines are 64, 64,
    // 64 and 10), and pages shorter than one band.
    for (const auto &s : std::vector<Shape>{
             {125, 64, 64}, {125, 202, 64}, {20, 10, 64}, {620, 700, 256}, {4, 1, 256}}) {
        const Bytes page = strokesPage(s.lineBytes, s.lines, static_cast<unsigned>(s.lines));
        const auto stream = encodePage(*proc, page, s.lineBytes, s.lines, s.bandHeight);
        ASSERT_TRUE(stream.has_value()) << s.lineBytes << "x" << s.lines;
        const auto image = testing::jbigDecode(*stream);
        ASSERT_TRUE(image.has_value()) << s.lineBytes << "x" << s.lines;
        EXPECT_EQ(image->width, s.lineBytes * 8);
        EXPECT_EQ(image->height, s.lines);
        EXPECT_TRUE(image->bits == page) << s.lineBytes << "x" << s.lines;
    }
}

TEST(JbigEncoderProcess, ProgramAnswersUnusableRequestsWithoutDataOrEnds) {
    auto proc = JBIGProcess::start(kEncoder.c_str());
    ASSERT_NE(proc, nullptr);
    Bytes reply(4096);
    const Bytes band(125 * 8, 0);
    // Lines that are not whole bytes: no data, and the program goes on serving.
    EXPECT_EQ(proc->encode(band, 12, 8, 4, reply), std::optional<std::size_t>(0));
    const auto ok = proc->encode(band, 1000, 8, 4, reply);
    ASSERT_TRUE(ok.has_value());
    // 22 bytes are the 20-byte BIH and the 2-byte marker, the least that jbigBandPayload accepts.
    EXPECT_GE(*ok, 22u);
    // A request beyond any band's size ends the program: no reply, end of input.
    Bytes header;
    // This width is a multiple of 8, so the request is not turned down for partial bytes as the
    // one above was; its size alone ends the program.
    for (std::uint32_t v : {0x7FFFFFF8u, 1000u, 1u}) {
        const Bytes b = u32(v);
        header.insert(header.end(), b.begin(), b.end());
    }
    // The header is written straight to the pipe, because encode would need a bitmap of the
    // announced size.
    ASSERT_EQ(zJbigWriteAll(proc->writeFd(), header, 1s), 0);
    std::size_t length = 0;
    EXPECT_EQ(zJbigReceive(proc->readFd(), reply, length, 5s), -1);
}

TEST(JbigEncoderProcess, RenderedPdfPageDecodesWithLibjbig) {
    const auto page = testing::renderFirstPage("/usr/share/cups/data/default-testpage.pdf", 600);
    if (!page) GTEST_SKIP() << "Ghostscript could not render the test page";
    auto proc = JBIGProcess::start(kEncoder.c_str());
    ASSERT_NE(proc, nullptr);
    for (std::uint32_t bandHeight : {64u, 256u}) {
        const auto stream =
            encodePage(*proc, page->bits, page->lineBytes, page->height, bandHeight);
        ASSERT_TRUE(stream.has_value());
        // The coded page must be under a quarter of the raw size, so a stream that decodes
        // correctly but hardly compresses also fails.
        EXPECT_LT(stream->size(), page->bits.size() / 4);
        const auto image = testing::jbigDecode(*stream);
        ASSERT_TRUE(image.has_value()) << bandHeight;
        EXPECT_EQ(image->height, page->height);
        EXPECT_TRUE(image->bits == page->bits) << bandHeight;
    }
}

}  // namespace
}  // namespace zv::pagedata
