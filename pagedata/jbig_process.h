// The external JBIG encoder program and the exchange with it over two pipes.
//
// Request (to the program's standard input): width in bits, line count and stripe height as
// 32-bit numbers in the host's byte order, then width x lines / 8 bitmap bytes. Reply (from its
// standard output): a 32-bit length in the host's byte order, then that many bytes of one JBIG
// bi-level image entity: a 20-byte header (BIH), the stripe data, and a final two-byte marker.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "base/child_process.h"

namespace zv::pagedata {

inline constexpr const char *kJbigEncoderPath = "/usr/bin/zvjbigqlm";
inline constexpr std::size_t kJbigBihSize = 20;
// How long one read or write on the pipes may wait before the encoder counts as silent.
inline constexpr std::chrono::milliseconds kJbigPipeTimeout{30000};

// Writes all bytes to `fd`, waiting at most `timeout` for each chance to write; 0 or -1.
// A reader that has gone gives -1, never a signal.
int zJbigWriteAll(int fd, std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout);

// Reads exactly buffer.size() bytes, waiting at most `timeout` for each piece; 0 or -1.
// End of input is tolerated ten times within one call; the eleventh gives -1.
int zJbigReadAll(int fd, std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout);

// Sends one band request; 0 or -1 (also for a missing bitmap or one shorter than the request).
int zJbigSendBand(int fd, std::span<const std::uint8_t> bitmap, std::uint32_t widthBits,
                  std::uint32_t lines, std::uint32_t stripeHeight,
                  std::chrono::milliseconds timeout);

// Receives one reply into `into`; `length` is 0 when the reply holds no data. A reply longer
// than `into` gives -1 (its bytes are not read).
int zJbigReceive(int fd, std::span<std::uint8_t> into, std::size_t &length,
                 std::chrono::milliseconds timeout);

// Stripe height of a band: half the band height, or the band's line count when smaller.
std::uint32_t jbigStripeHeight(std::uint32_t bandHeight, std::uint32_t lines);

// Turns an encoder reply into the bytes of one band of the page: the first band keeps its BIH,
// with the page's line count written into its YD field; later bands drop the BIH. The last two
// bytes become the SDRST marker FF 03. None when the reply is too short to hold a BIH and a
// marker.
std::optional<std::span<const std::uint8_t>> jbigBandPayload(std::span<std::uint8_t> reply,
                                                             bool firstBand,
                                                             std::uint32_t pageLines);

// The running encoder program: its pid and our ends of the two pipes. Ending it sends SIGTERM,
// closes both pipes and reaps the child.
class JBIGProcess {
public:
    // Starts `path` with a fixed argument list; none when the pipes or the start fail.
    static std::unique_ptr<JBIGProcess> start(const char *path = kJbigEncoderPath,
                                              std::chrono::milliseconds timeout = kJbigPipeTimeout);
    ~JBIGProcess();
    JBIGProcess(const JBIGProcess &) = delete;
    JBIGProcess &operator=(const JBIGProcess &) = delete;

    pid_t pid() const { return child_.pid(); }
    int readFd() const { return readFd_; }
    int writeFd() const { return writeFd_; }

    // Encodes one band: sends the request and reads the reply into `reply`. Returns the reply
    // length, or none on failure. After a failure the exchange is out of step, so the process
    // refuses every later band.
    std::optional<std::size_t> encode(std::span<const std::uint8_t> bitmap, std::uint32_t widthBits,
                                      std::uint32_t lines, std::uint32_t stripeHeight,
                                      std::span<std::uint8_t> reply);

private:
    JBIGProcess(zv::base::ChildProcess child, int readFd, int writeFd,
                std::chrono::milliseconds timeout)
        : child_(std::move(child)), readFd_(readFd), writeFd_(writeFd), timeout_(timeout) {}

    zv::base::ChildProcess child_;
    int readFd_;
    int writeFd_;
    std::chrono::milliseconds timeout_;
    bool broken_ = false;
};

// Encodes one band of a page through `process` into `replyBuffer` and returns the bytes to send
// for it (jbigBandPayload): the stripe height follows from `bandHeight`; `firstBand` is cleared
// once the first band of the page has been made. None when the exchange fails or the reply is
// too short or too long.
std::optional<std::span<const std::uint8_t>> jbigEncodePageBand(
    JBIGProcess &process, std::span<const std::uint8_t> bitmap, std::uint32_t widthBits,
    std::uint32_t lines, std::uint32_t bandHeight, std::uint32_t pageLines, bool &firstBand,
    std::span<std::uint8_t> replyBuffer);

// Starts the production encoder program; none when it cannot be started.
std::unique_ptr<JBIGProcess> createJBIGProcess();

// Ends the encoder program and releases the record.
void termJBIGProcess(std::unique_ptr<JBIGProcess> &process);

}  // namespace zv::pagedata
