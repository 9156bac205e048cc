#include "pagedata/kernels/mmr_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace zv::pagedata {
namespace {

// One code as the standard writes it: value read most significant bit first, and its length.
struct Code {
    std::uint16_t value;
    std::uint8_t length;
};

// Run-length terminating codes 0..63 for white runs.
constexpr std::array<Code, 64> kWhiteTerm = {{
    {0x35, 8}, {0x07, 6}, {0x07, 4}, {0x08, 4}, {0x0B, 4}, {0x0C, 4}, {0x0E, 4}, {0x0F, 4},
    {0x13, 5}, {0x14, 5}, {0x07, 5}, {0x08, 5}, {0x08, 6}, {0x03, 6}, {0x34, 6}, {0x35, 6},
    {0x2A, 6}, {0x2B, 6}, {0x27, 7}, {0x0C, 7}, {0x08, 7}, {0x17, 7}, {0x03, 7}, {0x04, 7},
    {0x28, 7}, {0x2B, 7}, {0x13, 7}, {0x24, 7}, {0x18, 7}, {0x02, 8}, {0x03, 8}, {0x1A, 8},
    {0x1B, 8}, {0x12, 8}, {0x13, 8}, {0x14, 8}, {0x15, 8}, {0x16, 8}, {0x17, 8}, {0x28, 8},
    {0x29, 8}, {0x2A, 8}, {0x2B, 8}, {0x2C, 8}, {0x2D, 8}, {0x04, 8}, {0x05, 8}, {0x0A, 8},
    {0x0B, 8}, {0x52, 8}, {0x53, 8}, {0x54, 8}, {0x55, 8}, {0x24, 8}, {0x25, 8}, {0x58, 8},
    {0x59, 8}, {0x5A, 8}, {0x5B, 8}, {0x4A, 8}, {0x4B, 8}, {0x32, 8}, {0x33, 8}, {0x34, 8},
}};

// Run-length terminating codes 0..63 for black runs.
constexpr std::array<Code, 64> kBlackTerm = {{
    {0x37, 10}, {0x02, 3},  {0x03, 2},  {0x02, 2},  {0x03, 3},  {0x03, 4},  {0x02, 4},  {0x03, 5},
    {0x05, 6},  {0x04, 6},  {0x04, 7},  {0x05, 7},  {0x07, 7},  {0x04, 8},  {0x07, 8},  {0x18, 9},
    {0x17, 10}, {0x18, 10}, {0x08, 10}, {0x67, 11}, {0x68, 11}, {0x6C, 11}, {0x37, 11}, {0x28, 11},
    {0x17, 11}, {0x18, 11}, {0xCA, 12}, {0xCB, 12}, {0xCC, 12}, {0xCD, 12}, {0x68, 12}, {0x69, 12},
    {0x6A, 12}, {0x6B, 12}, {0xD2, 12}, {0xD3, 12}, {0xD4, 12}, {0xD5, 12}, {0xD6, 12}, {0xD7, 12},
    {0x6C, 12}, {0x6D, 12}, {0xDA, 12}, {0xDB, 12}, {0x54, 12}, {0x55, 12}, {0x56, 12}, {0x57, 12},
    {0x64, 12}, {0x65, 12}, {0x52, 12}, {0x53, 12}, {0x24, 12}, {0x37, 12}, {0x38, 12}, {0x27, 12},
    {0x28, 12}, {0x58, 12}, {0x59, 12}, {0x2B, 12}, {0x2C, 12}, {0x5A, 12}, {0x66, 12}, {0x67, 12},
}};

// Make-up codes for 64 * n, n = 1..40: 64..1728 per colour, then the common 1792..2560.
constexpr std::array<Code, 40> kWhiteMakeup = {{
    {0x1B, 5},  {0x12, 5},  {0x17, 6},  {0x37, 7},  {0x36, 8},  {0x37, 8},  {0x64, 8},  {0x65, 8},
    {0x68, 8},  {0x67, 8},  {0xCC, 9},  {0xCD, 9},  {0xD2, 9},  {0xD3, 9},  {0xD4, 9},  {0xD5, 9},
    {0xD6, 9},  {0xD7, 9},  {0xD8, 9},  {0xD9, 9},  {0xDA, 9},  {0xDB, 9},  {0x98, 9},  {0x99, 9},
    {0x9A, 9},  {0x18, 6},  {0x9B, 9},  {0x08, 11}, {0x0C, 11}, {0x0D, 11}, {0x12, 12}, {0x13, 12},
    {0x14, 12}, {0x15, 12}, {0x16, 12}, {0x17, 12}, {0x1C, 12}, {0x1D, 12}, {0x1E, 12}, {0x1F, 12},
}};
constexpr std::array<Code, 40> kBlackMakeup = {{
    {0x0F, 10}, {0xC8, 12}, {0xC9, 12}, {0x5B, 12}, {0x33, 12}, {0x34, 12}, {0x35, 12}, {0x6C, 13},
    {0x6D, 13}, {0x4A, 13}, {0x4B, 13}, {0x4C, 13}, {0x4D, 13}, {0x72, 13}, {0x73, 13}, {0x74, 13},
    {0x75, 13}, {0x76, 13}, {0x77, 13}, {0x52, 13}, {0x53, 13}, {0x54, 13}, {0x55, 13}, {0x5A, 13},
    {0x5B, 13}, {0x64, 13}, {0x65, 13}, {0x08, 11}, {0x0C, 11}, {0x0D, 11}, {0x12, 12}, {0x13, 12},
    {0x14, 12}, {0x15, 12}, {0x16, 12}, {0x17, 12}, {0x1C, 12}, {0x1D, 12}, {0x1E, 12}, {0x1F, 12},
}};

// Mode codes: vertical V_L3..V_R3 (index a1 - b1 + 3), pass, horizontal, and one EOL of EOFB.
constexpr std::array<Code, 7> kVertical = {{
    {0x02, 7},
    {0x02, 6},
    {0x02, 3},
    {0x01, 1},
    {0x03, 3},
    {0x03, 6},
    {0x03, 7},
}};
constexpr Code kPass = {0x1, 4};
constexpr Code kHorizontal = {0x1, 3};
constexpr Code kEol = {0x001, 12};

// A code with its bit order reversed, ready to be ORed in least significant bit first.
struct LsbCode {
    std::uint16_t bits;
    std::uint8_t length;
};

// Reverses the `length` low bits of a code so its first bit lands in the lowest position.
constexpr LsbCode reversed(Code c) {
    std::uint16_t r = 0;
    for (unsigned i = 0; i < c.length; ++i) {
        r = static_cast<std::uint16_t>((r << 1) | ((c.value >> i) & 1u));
    }
    return {r, c.length};
}

// Builds the reversed form of a whole table at compile time.
template <std::size_t N>
constexpr std::array<LsbCode, N> reversedTable(const std::array<Code, N> &t) {
    std::array<LsbCode, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = reversed(t[i]);
    return out;
}

constexpr auto kWhiteTermLsb = reversedTable(kWhiteTerm);
constexpr auto kBlackTermLsb = reversedTable(kBlackTerm);
constexpr auto kWhiteMakeupLsb = reversedTable(kWhiteMakeup);
constexpr auto kBlackMakeupLsb = reversedTable(kBlackMakeup);
constexpr auto kVerticalLsb = reversedTable(kVertical);
constexpr LsbCode kPassLsb = reversed(kPass);
constexpr LsbCode kHorizontalLsb = reversed(kHorizontal);
constexpr LsbCode kEolLsb = reversed(kEol);

// Appends codes least significant bit first, 32 bits at a time, refusing to pass the capacity.
class BitWriter {
public:
    explicit BitWriter(std::span<std::uint8_t> out) : out_(out) {}

    // Appends one code; an overflow is sticky and checked by the caller per line.
    void put(LsbCode c) {
        acc_ |= static_cast<std::uint64_t>(c.bits) << fill_;
        fill_ += c.length;
        if (fill_ >= 32) spill();
    }

    // Appends a run as make-up codes (at most 2560 each) and one terminating code.
    void putRun(std::uint32_t run, bool black) {
        const auto &makeup = black ? kBlackMakeupLsb : kWhiteMakeupLsb;
        const auto &term = black ? kBlackTermLsb : kWhiteTermLsb;
        while (run >= 64) {
            const std::uint32_t m = std::min<std::uint32_t>(run / 64, 40);
            put(makeup[m - 1]);
            run -= m * 64;
        }
        put(term[run]);
    }

    bool overflowed() const { return overflow_; }

    // Writes the pending bits (the last byte padded with zero bits); returns the total or 0.
    std::size_t finish() {
        if (overflow_) return 0;
        const std::size_t tail = (fill_ + 7) / 8;
        if (pos_ + tail > out_.size()) return 0;
        for (std::size_t i = 0; i < tail; ++i) {
            out_[pos_++] = static_cast<std::uint8_t>(acc_ >> (8 * i));
        }
        return pos_;
    }

private:
    void spill() {
        if (pos_ + 4 > out_.size()) {
            overflow_ = true;
            acc_ = 0;
            fill_ = 0;
            return;
        }
        const std::uint32_t low = static_cast<std::uint32_t>(acc_);
        out_[pos_] = static_cast<std::uint8_t>(low);
        out_[pos_ + 1] = static_cast<std::uint8_t>(low >> 8);
        out_[pos_ + 2] = static_cast<std::uint8_t>(low >> 16);
        out_[pos_ + 3] = static_cast<std::uint8_t>(low >> 24);
        pos_ += 4;
        acc_ >>= 32;
        fill_ -= 32;
    }

    std::span<std::uint8_t> out_;
    std::size_t pos_ = 0;
    std::uint64_t acc_ = 0;
    unsigned fill_ = 0;
    bool overflow_ = false;
};

// Reads eight bytes as one big-endian word, so pixel order matches bit significance.
inline std::uint64_t loadBe64(const std::uint8_t *p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    return v;
}

// First pixel position >= pos whose colour differs from `black`, or `width` when none.
// Scans whole 64-bit words, so long runs cost one compare per 64 pixels.
inline std::uint32_t nextChange(const std::uint8_t *line, std::size_t bytes, std::uint32_t pos,
                                bool black) {
    const std::uint64_t flip = black ? ~std::uint64_t{0} : 0;
    std::size_t byte = pos >> 3;
    std::uint64_t keep = ~std::uint64_t{0} >> (pos & 7);
    while (byte + 8 <= bytes) {
        const std::uint64_t w = (loadBe64(line + byte) ^ flip) & keep;
        if (w != 0) return static_cast<std::uint32_t>(byte * 8 + std::countl_zero(w));
        byte += 8;
        keep = ~std::uint64_t{0};
    }
    if (byte < bytes) {
        std::uint8_t tail[8] = {};
        std::memcpy(tail, line + byte, bytes - byte);
        const unsigned validBits = static_cast<unsigned>((bytes - byte) * 8);
        const std::uint64_t valid = ~std::uint64_t{0} << (64 - validBits);
        const std::uint64_t w = (loadBe64(tail) ^ flip) & keep & valid;
        if (w != 0) return static_cast<std::uint32_t>(byte * 8 + std::countl_zero(w));
    }
    return static_cast<std::uint32_t>(bytes * 8);
}

// Lists the changing elements of a line (positions where the colour differs from the pixel to
// the left, the pixel left of the line being white), followed by three copies of the width.
// Returns false when the line has more runs than a run list of `width` entries would hold.
bool lineChanges(const std::uint8_t *line, std::size_t bytes, std::vector<std::int32_t> &out) {
    const auto width = static_cast<std::uint32_t>(bytes * 8);
    std::size_t n = 0;
    std::uint32_t pos = 0;
    bool black = false;
    std::int32_t *dst = out.data();
    while (true) {
        pos = nextChange(line, bytes, pos, black);
        if (pos >= width) break;
        dst[n++] = static_cast<std::int32_t>(pos);
        black = !black;
    }
    // A run list holds runs in white/black pairs plus its end mark, all within `width` entries.
    const std::size_t runs = n + 1;
    const std::size_t entries = 2 * ((runs + 1) / 2) + 1;
    if (entries > width) return false;
    dst[n] = dst[n + 1] = dst[n + 2] = static_cast<std::int32_t>(width);
    return true;
}

// Codes one line (its changes `cur`) against the reference line's changes `ref`.
void codeLine(BitWriter &bw, std::int32_t width, const std::int32_t *ref, const std::int32_t *cur) {
    std::int32_t a0 = -1;
    unsigned colour = 0;  // colour of a0: 0 white, 1 black
    std::size_t ka = 0;   // index of a1 in cur; its parity equals a0's colour
    std::size_t kb = 0;   // search position for b1 in ref
    while (true) {
        // b1: first change on the reference line right of a0 whose colour is opposite to a0's;
        // even indices are changes to black, odd ones changes to white.
        while (kb > 0 && ref[kb - 1] > a0) --kb;
        while (ref[kb] <= a0) ++kb;
        if ((kb & 1u) != colour) ++kb;
        const std::int32_t b1 = ref[kb];
        const std::int32_t b2 = ref[kb + 1];
        const std::int32_t a1 = cur[ka];
        if (b2 < a1) {
            bw.put(kPassLsb);
            a0 = b2;
        } else if (a1 - b1 <= 3 && b1 - a1 <= 3) {
            bw.put(kVerticalLsb[static_cast<std::size_t>(a1 - b1 + 3)]);
            a0 = a1;
            colour ^= 1u;
            ++ka;
        } else {
            const std::int32_t a2 = cur[ka + 1];
            bw.put(kHorizontalLsb);
            bw.putRun(static_cast<std::uint32_t>(a1 - std::max(a0, 0)), colour != 0);
            bw.putRun(static_cast<std::uint32_t>(a2 - a1), colour == 0);
            a0 = a2;
            ka += 2;
        }
        if (a0 >= width) return;
    }
}

}  // namespace

std::size_t encode_to_MMR(std::span<const std::uint8_t> page, std::size_t lineBytes,
                          std::size_t lines, std::span<std::uint8_t> out, std::size_t *linesCoded) {
    if (linesCoded) *linesCoded = 0;
    if (lines == 0 || lineBytes == 0 || lineBytes * 8 > kMmrMaxWidth) return 0;
    if (page.size() / lineBytes < lines) return 0;
    const auto width = static_cast<std::int32_t>(lineBytes * 8);

    std::vector<std::int32_t> ref(static_cast<std::size_t>(width) + 4);
    std::vector<std::int32_t> cur(static_cast<std::size_t>(width) + 4);
    // The line above the first is all white: no changes at all.
    ref[0] = ref[1] = ref[2] = width;

    BitWriter bw(out);
    for (std::size_t y = 0; y < lines; ++y) {
        if (!lineChanges(page.data() + y * lineBytes, lineBytes, cur)) return 0;
        codeLine(bw, width, ref.data(), cur.data());
        if (bw.overflowed()) return 0;
        std::swap(ref, cur);
        if (linesCoded) *linesCoded = y + 1;
    }
    bw.put(kEolLsb);
    bw.put(kEolLsb);
    return bw.finish();
}

}  // namespace zv::pagedata
