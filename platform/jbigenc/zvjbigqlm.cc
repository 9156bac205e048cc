// zvjbigqlm: the JBIG band encoder that the page data generator runs as a child process.
//
// Requests arrive on standard input: three 32-bit numbers in the host's byte order (width in
// bits, line count, stripe height), then width x lines / 8 bytes of 1-bit lines, first pixel in
// the most significant bit. Each request is answered on standard output with a 32-bit length in
// the host's byte order and that many bytes: one bi-level image entity (a 20-byte header, then
// the stripes, each ended by a marker), encoded with libjbig as a single layer without adaptive
// template moves, so bands encoded one by one can be joined into one page.
extern "C" {
#include <jbig.h>
}
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/io.h"

namespace {

// Largest accepted request: far above a band of the widest sheet at the highest resolution.
constexpr std::uint64_t kMaxWidthBits = 1u << 20;
constexpr std::uint64_t kMaxLines = 1u << 16;
constexpr std::uint64_t kMaxBitmapBytes = 256u << 20;

// Reads exactly `len` bytes; 1 on success, 0 on a clean end of input before any byte, -1 else.
int readAll(int fd, void *buf, std::size_t len) {
    const zv::base::ReadResult result = zv::base::ReadExactly(fd, buf, len);
    if (result.ok()) return 1;
    return result.status == zv::base::ReadStatus::kEndOfStream && result.got == 0 ? 0 : -1;
}

// Writes all bytes; false on a write error.
bool writeAll(int fd, const void *buf, std::size_t len) {
    return zv::base::WriteAll(fd, buf, len);
}

// Collects the encoder's output.
void collect(unsigned char *start, std::size_t len, void *file) {
    auto *out = static_cast<std::vector<std::uint8_t> *>(file);
    out->insert(out->end(), start, start + len);
}

// Encodes one band; an empty result when the request cannot be encoded.
std::vector<std::uint8_t> encodeBand(std::vector<std::uint8_t> &bitmap, std::uint32_t width,
                                     std::uint32_t lines, std::uint32_t stripe) {
    std::vector<std::uint8_t> out;
    unsigned char *planes[1] = {bitmap.data()};
    jbg_enc_state s;
    jbg_enc_init(&s, width, lines, 1, planes, collect, &out);
    jbg_enc_options(&s, 0, JBG_TPBON, stripe, 0, 0);
    jbg_enc_out(&s);
    jbg_enc_free(&s);
    return out;
}

}  // namespace

int main() {
    while (true) {
        std::uint32_t header[3];
        const int r = readAll(STDIN_FILENO, header, sizeof header);
        if (r == 0) return 0;
        if (r < 0) return 1;
        const std::uint32_t width = header[0], lines = header[1];
        std::uint32_t stripe = header[2];
        const std::uint64_t bytes = static_cast<std::uint64_t>(width) * lines / 8;
        if (width > kMaxWidthBits || lines > kMaxLines || bytes > kMaxBitmapBytes) {
            std::fprintf(stderr, "ERROR: zvjbigqlm: request of %u x %u refused\n", width, lines);
            return 2;
        }
        std::vector<std::uint8_t> bitmap(static_cast<std::size_t>(bytes));
        if (bytes > 0 && readAll(STDIN_FILENO, bitmap.data(), bitmap.size()) != 1) return 1;

        std::vector<std::uint8_t> coded;
        // Lines must be whole bytes for the band to be a bitmap of `lines` rows.
        if (width > 0 && lines > 0 && width % 8 == 0) {
            if (stripe == 0 || stripe > lines) stripe = lines;
            coded = encodeBand(bitmap, width, lines, stripe);
        }
        const auto length = static_cast<std::int32_t>(coded.size());
        if (!writeAll(STDOUT_FILENO, &length, sizeof length)) return 1;
        if (!coded.empty() && !writeAll(STDOUT_FILENO, coded.data(), coded.size())) return 1;
    }
}
