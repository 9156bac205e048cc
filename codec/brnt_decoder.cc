// Decoder of the band compression stream. The stream is untrusted: every count, reference and
// bit read is checked against the input and the output before anything is written.
#include <cstring>

#include "codec/brnt_codec.h"
#include "codec/brnt_stream.h"

namespace zv::codec {

namespace {

// Most-significant-first bit reader that removes the mask from every byte.
class BitSource {
public:
    explicit BitSource(std::span<const std::uint8_t> in) : in_(in) {}

    // The next n (at most 24) bits without consuming them; bits past the end read as 0.
    std::uint32_t peek(unsigned n) {
        refill();
        const std::uint64_t mask = (std::uint64_t{1} << n) - 1;
        if (avail_ >= n) return static_cast<std::uint32_t>((acc_ >> (avail_ - n)) & mask);
        return static_cast<std::uint32_t>((acc_ << (n - avail_)) & mask);
    }
    // Consumes n bits; false when the input ends first.
    bool consume(unsigned n) {
        refill();
        if (avail_ < n) return false;
        avail_ -= n;
        used_ += n;
        return true;
    }
    // Reads n (at most 24) bits into v; false when the input ends first.
    bool read(unsigned n, std::uint32_t &v) {
        v = peek(n);
        return consume(n);
    }
    // Drops the unread bits of the current byte.
    void dropToByte() {
        if (const unsigned r = used_ % 8) consume(8 - r);
    }
    std::size_t bytesUsed() const { return (used_ + 7) / 8; }

private:
    void refill() {
        while (avail_ <= 56 && next_ < in_.size()) {
            acc_ = (acc_ << 8) | static_cast<std::uint8_t>(in_[next_++] ^ kStreamMask);
            avail_ += 8;
        }
    }

    std::span<const std::uint8_t> in_;
    std::size_t next_ = 0;
    std::uint64_t acc_ = 0;
    unsigned avail_ = 0;
    std::size_t used_ = 0;
};

// One decoding call: the output lines, the references, the cache and the bit reader.
class Decoder {
public:
    Decoder(std::span<const std::uint8_t> stream, std::span<std::uint8_t> out, std::size_t width,
            const BrntRefParams &params)
        : bits_(stream), out_(out), width_(width) {
        const RefDistances d = refDistances(params, width);
        up_[0] = d.upA;
        up_[1] = d.upB;
        left_[0] = d.leftA;
        left_[1] = d.leftB;
        far_ = d.far;
    }

    // Decodes the lines and the end code; the stream bytes used, or nullopt.
    std::optional<std::size_t> run(std::size_t lines) {
        for (std::size_t y = 0; y < lines; ++y) {
            lineStart_ = y * width_;
            col_ = 0;
            while (col_ < width_)
                if (!step()) return std::nullopt;
        }
        std::uint32_t end;
        if (!bits_.read(10, end)) return std::nullopt;
        if (end != kCommandCodes[kCmdEnd].bits && end != kCommandCodes[kCmdEnd2].bits)
            return std::nullopt;
        bits_.dropToByte();
        return bits_.bytesUsed();
    }

private:
    // Decodes one command of the current line.
    bool step() {
        const std::uint32_t b = bits_.peek(8);
        if (b & 0x80) return bits_.consume(1) && copyWithCount(up_[upCur_]);
        if (b & 0x40) return cacheHit();
        if (b & 0x20) return (b & 0x10) ? switchAndCopy(up_, upCur_) : raw();
        if (b & 0x10) return bits_.consume(4) && copyWithCount(left_[leftCur_]);
        if (b & 0x08) return bits_.consume(5) && copyWithCount(far_);
        if (b & 0x04) return switchAndCopy(left_, leftCur_);
        switch (b) {
            case 0b11: {  // high
                std::uint32_t n;
                if (!bits_.consume(8) || !readCount(n)) return false;
                high_ = n;
                return true;
            }
            case 0b10:  // zero
                if (!bits_.consume(8)) return false;
                literal(0);
                return true;
            case 0b00:  // nop
                return bits_.consume(8);
            default:  // an end code inside a line
                return false;
        }
    }

    // xup and xleft: make the other reference current; it must exist.
    bool switchAndCopy(const long (&refs)[2], int &current) {
        const unsigned codeLength =
            (&refs == &up_) ? kCommandCodes[kCmdXup].length : kCommandCodes[kCmdXleft].length;
        if (!bits_.consume(codeLength)) return false;
        current = 1 - current;
        if (refs[current] == 0) return false;
        return copyWithCount(refs[current]);
    }

    bool cacheHit() {
        std::uint32_t d;
        if (!bits_.consume(2) || !bits_.read(4, d)) return false;
        out_[lineStart_ + col_++] = cache_.at(d);
        cache_.moveToTop(d);
        return true;
    }

    bool raw() {
        std::uint32_t v;
        if (!bits_.consume(4) || !bits_.read(8, v)) return false;
        literal(static_cast<std::uint8_t>(~v));
        return true;
    }

    void literal(std::uint8_t v) {
        cache_.push(v);
        out_[lineStart_ + col_++] = v;
    }

    // Reads a count code: 0 to 127.
    bool readCount(std::uint32_t &n) {
        const std::uint32_t b = bits_.peek(6);
        if (b == 0) return bits_.consume(6) && ((n = 0), true);
        if (b & 0x20) {
            if (b & 0x10) return bits_.consume(2) && ((n = 1), true);
            std::uint32_t v;
            if (!bits_.consume(2) || !bits_.read(1, v)) return false;
            n = 2 + v;
            return true;
        }
        // Class codes 01, 001, 0001, 00001 and 000001 carry 2 to 6 extra bits.
        unsigned k = 2;
        unsigned classLength = 2;
        for (std::uint32_t bit = 0x10; !(b & bit); bit >>= 1) {
            ++k;
            ++classLength;
        }
        std::uint32_t v;
        if (!bits_.consume(classLength) || !bits_.read(k, v)) return false;
        n = (1u << k) + v;
        return true;
    }

    // A copy command after its code: the count, then the copy from `distance` bytes back.
    bool copyWithCount(long distance) {
        std::uint32_t n;
        if (!readCount(n)) return false;
        const std::size_t count = n + 128u * high_;
        high_ = 0;
        if (count > width_ - col_) return false;
        const std::size_t dst = lineStart_ + col_;
        // The source must be decoded already: before the byte written and not before the band.
        if (distance < 1 || static_cast<std::size_t>(distance) > dst) return false;
        std::uint8_t *p = out_.data() + dst;
        const std::uint8_t *q = p - distance;
        if (static_cast<std::size_t>(distance) >= count)
            std::memcpy(p, q, count);
        else if (distance == 1)
            std::memset(p, *q, count);
        else
            for (std::size_t k = 0; k < count; ++k) p[k] = q[k];  // overlap repeats bytes
        col_ += count;
        return true;
    }

    BitSource bits_;
    std::span<std::uint8_t> out_;
    std::size_t width_;
    long up_[2] = {};
    long left_[2] = {};
    long far_ = 0;
    int upCur_ = 0;
    int leftCur_ = 0;
    std::uint32_t high_ = 0;
    ByteCache cache_;
    std::size_t lineStart_ = 0;
    std::size_t col_ = 0;
};

}  // namespace

std::optional<std::size_t> decodeBand(std::span<const std::uint8_t> stream,
                                      std::span<std::uint8_t> out, std::size_t width,
                                      std::size_t lines, const BrntRefParams &params) {
    std::size_t need;
    if (width == 0 || width > (1u << 30) || __builtin_mul_overflow(width, lines, &need) ||
        out.size() < need)
        return std::nullopt;
    return Decoder(stream, out, width, params).run(lines);
}

}  // namespace zv::codec
