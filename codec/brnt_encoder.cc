// Encoder of the band compression stream and the blank-band writer.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <vector>

#include "codec/brnt_codec.h"
#include "codec/brnt_stream.h"

namespace zv::codec {

namespace {

static_assert(std::endian::native == std::endian::little, "run matching reads words little-endian");

constexpr std::size_t kNever = SIZE_MAX;

// Number of equal bytes at p and q, counted from the first, at most n.
inline std::size_t matchLength(const std::uint8_t *p, const std::uint8_t *q, std::size_t n) {
    if (n == 0 || *p != *q) return 0;
    std::size_t k = 0;
    while (k + 8 <= n) {
        std::uint64_t a, b;
        std::memcpy(&a, p + k, 8);
        std::memcpy(&b, q + k, 8);
        if (const std::uint64_t x = a ^ b)
            return k + static_cast<std::size_t>(std::countr_zero(x)) / 8;
        k += 8;
    }
    while (k < n && p[k] == q[k]) ++k;
    return k;
}

// Bit j set when p[j] == q[j], for the 16 positions from p.
inline unsigned firstBytesEqual16(const std::uint8_t *p, const std::uint8_t *q) {
#if defined(__SSE2__)
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b)));
#else
    unsigned bits = 0;
    for (unsigned j = 0; j < 16; ++j) bits |= unsigned(p[j] == q[j]) << j;
    return bits;
#endif
}

// Codes lines lying back to back. References are byte distances back from the coded byte.
EncodeResult encodeContiguous(const std::uint8_t *band, std::size_t width, std::size_t lines,
                              const RefDistances &dist, std::size_t minMatch,
                              std::span<std::uint8_t> out) {
    BitSink sink(out.data(), kStreamMask);
    const std::size_t room = out.size();
    ByteCache cache;
    unsigned cached = 0;  // entries written so far, at most 16
    const long upDist[2] = {dist.upA, dist.upB};
    const long leftDist[2] = {dist.leftA, dist.leftB};
    int up = 0;    // current up reference: 0 is A, 1 is B
    int left = 0;  // current left reference
    const std::size_t farMatch = std::max<std::size_t>(2, minMatch);

    std::size_t y = 0;
    for (; y < lines; ++y) {
        if (room - sink.position() < kOutputReserve) break;
        const BitSink::State lineStartState = sink.save();
        const std::size_t lineStart = y * width;
        const std::uint8_t *line = band + lineStart;

        // First column at which each reference no longer lies before the band start.
        auto firstColumn = [&](long d) -> std::size_t {
            if (d < 1) return kNever;  // absent, or not before the coded byte
            const auto ud = static_cast<std::size_t>(d);
            return ud > lineStart ? ud - lineStart : 0;
        };
        const std::size_t upFrom[2] = {firstColumn(upDist[0]), firstColumn(upDist[1])};
        const std::size_t leftFrom[2] = {firstColumn(leftDist[0]), firstColumn(leftDist[1])};
        // The far reference stays inside the current line.
        const std::size_t farFrom = dist.far >= 1 ? static_cast<std::size_t>(dist.far) : kNever;
        // From `allFrom` on, every reference that this line can use at all lies before the coded
        // byte: a byte whose first byte no reference repeats is coded as it is, whatever the
        // current references, so such bytes are found sixteen at a time (noisy photo planes).
        long refs[5];
        unsigned refCount = 0;
        std::size_t allFrom = 0;
        const std::size_t froms[5] = {upFrom[0], upFrom[1], leftFrom[0], leftFrom[1], farFrom};
        const long dists[5] = {upDist[0], upDist[1], leftDist[0], leftDist[1], dist.far};
        for (unsigned r = 0; r < 5; ++r) {
            if (froms[r] >= width) continue;  // not usable anywhere on this line
            refs[refCount++] = dists[r];
            allFrom = std::max(allFrom, froms[r]);
        }

        std::size_t c = 0;
        bool dropped = false;
        auto putByte = [&](std::uint8_t v) {
            const int d = cache.find(v, cached);
            if (d >= 0) {
                sink.put((kCommandCodes[kCmdCache].bits << 4) | static_cast<unsigned>(d),
                         kCommandCodes[kCmdCache].length + 4);
                cache.moveToTop(static_cast<unsigned>(d));
            } else {
                if (v == 0)
                    sink.put(kCommandCodes[kCmdZero]);
                else
                    sink.put((kCommandCodes[kCmdRaw].bits << 8) | (~v & 0xFFu),
                             kCommandCodes[kCmdRaw].length + 8);
                cache.push(v);
                if (cached < 16) ++cached;
            }
        };
        // Bit j of `repeated`: some usable reference holds the byte at windowStart + j.
        std::size_t windowStart = 0, windowEnd = 0;
        unsigned repeated = 0;
        while (c < width) {
            const std::uint8_t *p = line + c;
            if (c >= windowEnd && c >= allFrom && width - c >= 16) {
                repeated = 0;
                for (unsigned r = 0; r < refCount; ++r)
                    repeated |= firstBytesEqual16(p, p - refs[r]);
                windowStart = c;
                windowEnd = c + 16;
            }
            if (c < windowEnd && ((repeated >> (c - windowStart)) & 1) == 0) {
                putByte(*p);
                ++c;
                if (c < width && room - sink.position() < kOutputReserve) {
                    sink.restore(lineStartState);
                    dropped = true;
                    break;
                }
                continue;
            }
            const std::size_t n = std::min(width - c, kMaxRun);
            std::size_t run;
            if (c >= upFrom[up] && (run = matchLength(p, p - upDist[up], n)) >= minMatch) {
                sink.putCopy(kCmdUp, run);
            } else if (c >= leftFrom[left] &&
                       (run = matchLength(p, p - leftDist[left], n)) >= minMatch) {
                sink.putCopy(kCmdLeft, run);
            } else if (c >= farFrom && (run = matchLength(p, p - dist.far, n)) >= farMatch) {
                sink.putCopy(kCmdFar, run);
            } else if (c >= upFrom[1 - up] &&
                       (run = matchLength(p, p - upDist[1 - up], n)) >= minMatch) {
                sink.putCopy(kCmdXup, run);
                up = 1 - up;
            } else if (c >= leftFrom[1 - left] &&
                       (run = matchLength(p, p - leftDist[1 - left], n)) >= minMatch) {
                sink.putCopy(kCmdXleft, run);
                left = 1 - left;
            } else {
                run = 1;
                putByte(*p);
            }
            c += run;
            if (c < width && room - sink.position() < kOutputReserve) {
                sink.restore(lineStartState);
                dropped = true;
                break;
            }
        }
        if (dropped) break;
    }
    sink.put(kCommandCodes[kCmdEnd]);
    return {sink.closeAligned(), y};
}

// Writes a copy of any length as copies of at most kMaxRun bytes.
void putLongCopy(BitSink &sink, int command, std::size_t count) {
    while (count > kMaxRun) {
        sink.putCopy(command, kMaxRun);
        count -= kMaxRun;
    }
    sink.putCopy(command, count);
}

// Bits that putLongCopy writes.
std::size_t longCopyBits(int command, std::size_t count) {
    const std::size_t whole = count > kMaxRun ? (count - 1) / kMaxRun : 0;
    return whole * copyCodeLength(command, kMaxRun) +
           copyCodeLength(command, count - whole * kMaxRun);
}

}  // namespace

RefDistances refDistances(const BrntRefParams &p, std::size_t width) {
    const long w = static_cast<long>(width);
    return {
        static_cast<long>(p.upLinesA) * w + p.upShiftA,
        p.upLinesB != 0 ? static_cast<long>(p.upLinesB) * w + p.upShiftB : 0,
        p.leftA,
        p.leftB,
        p.far,
    };
}

bool refParamsUsable(const BrntRefParams &params, std::size_t width) {
    const RefDistances d = refDistances(params, width);
    return d.leftA >= 1 && d.upA >= 1;
}

std::optional<EncodeResult> encodeBand(std::span<const std::uint8_t> band, std::size_t width,
                                       std::size_t lines, std::size_t pitch,
                                       const BrntRefParams &params, unsigned minMatch,
                                       std::span<std::uint8_t> out) {
    if (width == 0 || width > (1u << 30) || pitch < width || out.size() < 4) return std::nullopt;
    if (!refParamsUsable(params, width)) return std::nullopt;
    if (lines > 0) {
        std::size_t span;
        if (__builtin_mul_overflow(lines - 1, pitch, &span) ||
            __builtin_add_overflow(span, width, &span) || band.size() < span)
            return std::nullopt;
    }
    const std::size_t m = std::max(1u, minMatch);
    const RefDistances dist = refDistances(params, width);
    if (pitch == width || lines <= 1)
        return encodeContiguous(band.data(), width, lines, dist, m, out);
    // Padded lines: the references skip the padding, so code a packed copy of the lines.
    std::vector<std::uint8_t> packed(lines * width);
    for (std::size_t y = 0; y < lines; ++y)
        std::memcpy(packed.data() + y * width, band.data() + y * pitch, width);
    return encodeContiguous(packed.data(), width, lines, dist, m, out);
}

std::size_t fillBlankSize(std::size_t width, std::size_t lines) {
    if (width == 0 || lines == 0) return 0;
    const std::size_t bits = kCommandCodes[kCmdZero].length + longCopyBits(kCmdLeft, width - 1) +
                             (lines - 1) * longCopyBits(kCmdUp, width) +
                             kCommandCodes[kCmdEnd].length;
    const std::size_t first = ((bits + 7) / 8 + 3) / 4 * 4;
    return first + 4;  // the second end code with its padding
}

std::size_t fillBlank(std::span<std::uint8_t> out, std::size_t width, std::size_t lines) {
    const std::size_t size = fillBlankSize(width, lines);
    if (size == 0 || out.size() < size) return 0;
    BitSink sink(out.data(), kStreamMask);
    sink.put(kCommandCodes[kCmdZero]);
    putLongCopy(sink, kCmdLeft, width - 1);
    for (std::size_t y = 1; y < lines; ++y) putLongCopy(sink, kCmdUp, width);
    sink.put(kCommandCodes[kCmdEnd]);
    sink.closeAligned();
    sink.put(kCommandCodes[kCmdEnd2]);
    return sink.closeAligned();
}

long refOffset(long x, long y, long dx, long dy, long pitch, long width) {
    long col = x - dx;
    long row = y - dy;
    if (col < 0) {
        const long k = (-col + width - 1) / width;
        col += k * width;
        row -= k;
    } else if (col >= width) {
        // A column equal to the width is the first byte of the next line, not the padding.
        const long k = col / width;
        col -= k * width;
        row += k;
    }
    return row * pitch + col;
}

}  // namespace zv::codec
