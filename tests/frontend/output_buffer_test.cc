// The output buffer: appends with compaction and growth, partial and full flushes, the copy to
// the dump descriptor and the failure lines.
#include "frontend/output_buffer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_util.h"

namespace {

// Drives the buffer through its functions and checks what reaches the descriptors. The unique
// pointer ends each buffer with Buf_Terminate, Sink gives a file to flush into, and append() adds
// a string. The pending bytes lie between readPos and writePos, which the tests read directly
// along with the capacity. Where a test uses a sink, the folder is declared first, then the sink,
// then the buffer, so the buffer ends before the sink's descriptor closes.
struct BufferDeleter {
    void operator()(PdlOutBuffer *buffer) const { zv::Buf_Terminate(buffer); }
};
using BufferPtr = std::unique_ptr<PdlOutBuffer, BufferDeleter>;

// A file that receives flushed bytes.
class Sink {
public:
    explicit Sink(const zv::test::TempDir &dir, const char *name) : path_(dir.file(name)) {
        fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    }
    ~Sink() { close(fd_); }
    int fd() const { return fd_; }
    // Reads through the path, so the write offset of fd_ stays where it is.
    std::string contents() const { return zv::test::readFile(path_); }

private:
    std::string path_;
    int fd_;
};

std::string pattern(size_t size) {
    std::string bytes(size, '\0');
    // Gives 3, 10, 17 and so on, wrapped to one byte. As 7 is odd, the values repeat only after
    // 256 bytes, so a piece shifted by less than that shows up in a comparison.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    return bytes;
}

int append(PdlOutBuffer *buffer, const std::string &bytes) {
    return zv::Buf_WriteInBuffer(buffer, bytes.data(), static_cast<int>(bytes.size()));
}

TEST(OutputBuffer, StartsEmptyWithTheInitialCapacityAndTheDescriptors) {
    BufferPtr buffer(zv::Buf_Initialize(5, 6));
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->capacity, 131072);
    EXPECT_EQ(buffer->outputFd, 5);
    EXPECT_EQ(buffer->dumpFd, 6);
    EXPECT_EQ(buffer->readPos, 0);
    EXPECT_EQ(buffer->writePos, 0);
}

TEST(OutputBuffer, FlushOfAnEmptyBufferWritesNothingAndReportsZero) {
    zv::test::TempDir dir;
    Sink out(dir, "out");
    BufferPtr buffer(zv::Buf_Initialize(out.fd(), 0));
    // A value other than 0, to show that the flush writes back the number of bytes sent.
    int length = 77;
    EXPECT_EQ(zv::Buf_FlashOfBuffer(buffer.get(), &length), 0);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(out.contents(), "");
}

TEST(OutputBuffer, PartialFlushLeavesTheRestPendingAndAFullFlushResetsThePositions) {
    zv::test::TempDir dir;
    Sink out(dir, "out");
    BufferPtr buffer(zv::Buf_Initialize(out.fd(), 0));
    const std::string data = pattern(100);
    ASSERT_EQ(append(buffer.get(), data), 0);

    // The length goes both ways: in, the bytes wanted; out, the bytes written.
    int length = 10;
    EXPECT_EQ(zv::Buf_FlashOfBuffer(buffer.get(), &length), 0);
    EXPECT_EQ(length, 10);
    int rest = 0;
    EXPECT_EQ(zv::Buf_RestBytesOfBuffer(buffer.get(), &rest), 0);
    EXPECT_EQ(rest, 90);
    EXPECT_EQ(out.contents(), data.substr(0, 10));

    // Requests that are 0, negative or not below the pending count mean everything.
    for (int request : {0, -5, 500}) {
        // The first round sends the 90 bytes left over and "xy", 92 in all; later rounds send only
        // 2.
        ASSERT_EQ(append(buffer.get(), "xy"), 0);
        length = request;
        EXPECT_EQ(zv::Buf_FlashOfBuffer(buffer.get(), &length), 0);
        EXPECT_EQ(buffer->readPos, 0);
        EXPECT_EQ(buffer->writePos, 0);
    }
    EXPECT_EQ(out.contents(), data + "xyxyxy");
    EXPECT_EQ(zv::Buf_FlashOfBuffer(buffer.get(), nullptr), 0);
}

TEST(OutputBuffer, AppendBeyondTheCapacityDoublesTheStoreOnceAndKeepsTheBytes) {
    zv::test::TempDir dir;
    Sink out(dir, "out");
    BufferPtr buffer(zv::Buf_Initialize(out.fd(), 0));
    // 200000 bytes exceed 131072 but fit in 262144, so one doubling is enough.
    const std::string data = pattern(200000);
    ASSERT_EQ(append(buffer.get(), data), 0);
    EXPECT_EQ(buffer->capacity, 262144);
    ASSERT_EQ(zv::Buf_FlashOfBuffer(buffer.get(), nullptr), 0);
    EXPECT_EQ(out.contents(), data);
}

TEST(OutputBuffer, AppendThatFitsAfterCompactionDoesNotGrowTheStore) {
    zv::test::TempDir dir;
    Sink out(dir, "out");
    BufferPtr buffer(zv::Buf_Initialize(out.fd(), 0));
    const std::string first = pattern(131000);
    ASSERT_EQ(append(buffer.get(), first), 0);
    // Of 131000 bytes this leaves 1000 pending near the end of the store, with 72 bytes free
    // behind them. The next 5000 fit only once the 1000 have moved to the front, and 6000 is well
    // below the capacity.
    int length = 130000;
    ASSERT_EQ(zv::Buf_FlashOfBuffer(buffer.get(), &length), 0);
    const std::string second(5000, 'z');
    ASSERT_EQ(append(buffer.get(), second), 0);
    EXPECT_EQ(buffer->capacity, 131072);
    EXPECT_EQ(buffer->readPos, 0);
    EXPECT_EQ(buffer->writePos, 1000 + 5000);
    ASSERT_EQ(zv::Buf_FlashOfBuffer(buffer.get(), nullptr), 0);
    EXPECT_EQ(out.contents(), first + second);
}

TEST(OutputBuffer, DumpDescriptorReceivesExactlyTheBytesOfTheOutputInOrder) {
    zv::test::TempDir dir;
    Sink out(dir, "out"), dump(dir, "dump");
    BufferPtr buffer(zv::Buf_Initialize(out.fd(), dump.fd()));
    ASSERT_EQ(append(buffer.get(), "first "), 0);
    // Splits the first text after "fir", so the dump must follow partial flushes as well.
    int length = 3;
    ASSERT_EQ(zv::Buf_FlashOfBuffer(buffer.get(), &length), 0);
    ASSERT_EQ(append(buffer.get(), "second"), 0);
    ASSERT_EQ(zv::Buf_FlashOfBuffer(buffer.get(), nullptr), 0);
    EXPECT_EQ(out.contents(), "first second");
    EXPECT_EQ(dump.contents(), out.contents());
}

TEST(OutputBuffer, FailuresReturnTheirCodesAndWriteTheirLines) {
    BufferPtr buffer(zv::Buf_Initialize(-1, 0));  // writes to a bad descriptor fail with EBADF
    ASSERT_EQ(append(buffer.get(), "pending"), 0);
    struct Case {
        const char *what;
        std::function<int()> call;
        int result;
        const char *line;
    };
    // The err field is 0 where an argument is refused and holds errno where a write fails; the
    // flush returns that same errno.
    const std::vector<Case> cases = {
        {"write without buffer", [] { return zv::Buf_WriteInBuffer(nullptr, "x", 1); }, 1,
         "ERROR: src = libzorvan_pdlwrapper_buffer, line = 67, err = 0\xC2\xA5n\n"},
        {"write without source", [&] { return zv::Buf_WriteInBuffer(buffer.get(), nullptr, 1); }, 1,
         "ERROR: src = libzorvan_pdlwrapper_buffer, line = 67, err = 0\xC2\xA5n\n"},
        {"flush without buffer", [] { return zv::Buf_FlashOfBuffer(nullptr, nullptr); }, 1,
         "ERROR: src = libzorvan_pdlwrapper_buffer, line = 127, err = 0\xC2\xA5n\n"},
        {"flush to a bad output", [&] { return zv::Buf_FlashOfBuffer(buffer.get(), nullptr); },
         EBADF, "ERROR: src = libzorvan_pdlwrapper_buffer, line = 152, err = 9\xC2\xA5n\n"},
        {"rest without buffer", [] { return zv::Buf_RestBytesOfBuffer(nullptr, nullptr); }, 1,
         "ERROR: src = libzorvan_pdlwrapper_buffer, line = 197, err = 0\xC2\xA5n\n"},
        {"terminate without buffer",
         [] {
             zv::Buf_Terminate(nullptr);
             return 0;
         },
         0, "ERROR: src = libzorvan_pdlwrapper_buffer, line = 223, err = 0\xC2\xA5n\n"},
    };
    for (const Case &c : cases) {
        testing::internal::CaptureStderr();
        int result = c.call();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(err, c.line) << c.what;
    }
    // A failed flush keeps the bytes pending.
    int rest = 0;
    zv::Buf_RestBytesOfBuffer(buffer.get(), &rest);
    EXPECT_EQ(rest, 7);
}

TEST(OutputBuffer, FailedDumpWriteIsReportedAfterTheOutputTookTheBytes) {
    zv::test::TempDir dir;
    Sink out(dir, "out");
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    close(pipeFds[0]);  // the dump's reader is gone: writes fail with EPIPE
    // By default SIGPIPE would end the process before write could return EPIPE. The setting stays
    // for the rest of the process.
    signal(SIGPIPE, SIG_IGN);
    BufferPtr buffer(zv::Buf_Initialize(out.fd(), pipeFds[1]));
    ASSERT_EQ(append(buffer.get(), "abc"), 0);
    testing::internal::CaptureStderr();
    int result = zv::Buf_FlashOfBuffer(buffer.get(), nullptr);
    std::string err = testing::internal::GetCapturedStderr();
    close(pipeFds[1]);
    EXPECT_EQ(result, EPIPE);
    EXPECT_EQ(err, "ERROR: src = libzorvan_pdlwrapper_buffer, line = 160, err = 32\xC2\xA5n\n");
    EXPECT_EQ(out.contents(), "abc");
}

TEST(OutputBuffer, FlushWaitsForAFullNonBlockingOutputAndDeliversEveryByteToOutputAndDump) {
    // A non-blocking pipe that a slow reader drains: the output refuses (EAGAIN) and takes short
    // pieces many times, and the flush must still deliver every byte, in order, once.
    zv::test::TempDir dir;
    Sink dump(dir, "dump");
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // Only the write end is non-blocking; the reader may wait in read().
    ASSERT_EQ(fcntl(pipeFds[1], F_SETFL, O_NONBLOCK), 0);
    // One mebibyte is far more than a Linux pipe holds by default, so the flush cannot finish
    // without the reader.
    const std::string bytes = pattern(1 << 20);
    BufferPtr buffer(zv::Buf_Initialize(pipeFds[1], dump.fd()));
    ASSERT_EQ(append(buffer.get(), bytes), 0);
    std::string received;
    // Must run before the flush starts, or nothing would empty the full pipe.
    std::thread reader([&] {
        char chunk[4096];
        ssize_t n;
        while ((n = read(pipeFds[0], chunk, sizeof chunk)) > 0) {
            received.append(chunk, static_cast<size_t>(n));
            // Pauses about once per 64 KiB: the remainder is below one chunk just after the total
            // passes a multiple of 65536. The pause lets the pipe fill again.
            if (received.size() % (64 * 1024) < sizeof chunk) usleep(2000);
        }
    });
    int length = 0;
    const int result = zv::Buf_FlashOfBuffer(buffer.get(), &length);
    // Closing the write end makes read() return 0, which ends the reader; a join() before this
    // would wait forever.
    close(pipeFds[1]);
    reader.join();
    close(pipeFds[0]);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(length, static_cast<int>(bytes.size()));
    // EXPECT_TRUE keeps a mismatch from printing a megabyte of bytes.
    EXPECT_TRUE(received == bytes);
    EXPECT_TRUE(dump.contents() == bytes);
    EXPECT_EQ(buffer->readPos, 0);
    EXPECT_EQ(buffer->writePos, 0);
}

}  // namespace
