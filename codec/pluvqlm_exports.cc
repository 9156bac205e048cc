// The C edge of the band compression library: checks the arguments, then calls the codec.
#include <climits>

#include "codec/brnt_codec.h"
#include "codec/brnt_stream.h"
#include "codec/pluvqlm_api.h"

namespace {

using namespace zv::codec;

// Bounds widths, line counts and padding alike, so that with 64-bit sizes the products below
// cannot overflow: at most 2^30 lines times a pitch of 2^31 is 2^61.
constexpr long kMaxDimension = 1L << 30;

// Shared body of the three encoder entries.
long compress(const unsigned char *src, unsigned char *out, long bytesPerLine, long lines,
              long outSize, long *linesCoded, const BrntRefParams *params, long minMatch,
              long padding) {
    // Cleared before any check, so every -1 return leaves a count of 0 whenever the pointer is
    // usable.
    if (linesCoded) *linesCoded = 0;
    // A line count of zero or less is not refused here; it becomes an empty band below, and the
    // codec still runs on it.
    if (!src || !out || !linesCoded || !params || bytesPerLine < 1 ||
        bytesPerLine > kMaxDimension || lines > kMaxDimension || outSize < 4 || padding < 0 ||
        padding > kMaxDimension)
        return -1;
    const std::size_t width = static_cast<std::size_t>(bytesPerLine);
    const std::size_t pitch = width + static_cast<std::size_t>(padding);
    const std::size_t count = lines > 0 ? static_cast<std::size_t>(lines) : 0;
    // The last line has no padding after it, so the span ends with its data: width 100, padding 28
    // and 3 lines give 2 x 128 + 100 = 356 bytes, not 384.
    const std::size_t bandBytes = count > 0 ? (count - 1) * pitch + width : 0;
    // Clamped before the narrowing cast, as a large 64-bit value could otherwise wrap to a small
    // minimum.
    const unsigned m =
        minMatch < 1 ? 1u : static_cast<unsigned>(std::min<long>(minMatch, UINT_MAX));
    const auto result = encodeBand({src, bandBytes}, width, count, pitch, *params, m,
                                   {out, static_cast<std::size_t>(outSize)});
    if (!result) return -1;
    *linesCoded = static_cast<long>(result->lines);
    return static_cast<long>(result->bytes);
}

}  // namespace

extern "C" {

// The unnamed depth and reserved arguments are accepted but have no effect; padding 0 means the
// source lines are contiguous.
__attribute__((visibility("default"))) long lBrntCompEx(
    const unsigned char *src, unsigned char *out, long bytesPerLine, long lines, long outSize, long,
    long *linesCoded, const BrntRefParams *params, long minMatch, long) {
    return compress(src, out, bytesPerLine, lines, outSize, linesCoded, params, minMatch, 0);
}

__attribute__((visibility("default"))) long lBrntComp(const unsigned char *src, unsigned char *out,
                                                      long bytesPerLine, long lines, long outSize,
                                                      long, long *linesCoded,
                                                      const BrntRefParams *params) {
    return compress(src, out, bytesPerLine, lines, outSize, linesCoded, params, 1, 0);
}

__attribute__((visibility("default"))) long lBrntCompEx2(
    const unsigned char *src, unsigned char *out, long bytesPerLine, long lines, long outSize, long,
    long *linesCoded, const BrntRefParams *params, long minMatch, long linePadding) {
    return compress(src, out, bytesPerLine, lines, outSize, linesCoded, params, minMatch,
                    linePadding);
}

__attribute__((visibility("default"))) long FillBlank(unsigned char *out, long bytesPerLine,
                                                      long lines) {
    // Unusable arguments give 0 here, not the -1 of the encoder entries.
    if (!out || bytesPerLine < 1 || lines < 1 || bytesPerLine > kMaxDimension ||
        lines > kMaxDimension)
        return 0;
    const std::size_t w = static_cast<std::size_t>(bytesPerLine);
    const std::size_t h = static_cast<std::size_t>(lines);
    // The caller passes no buffer size, so the capacity is computed from the geometry and the
    // caller must really have that much room.
    return static_cast<long>(fillBlank({out, fillBlankSize(w, h)}, w, h));
}

__attribute__((visibility("default"))) int PutCmd(BrntBitWriter *writer, int command, long count) {
    // The command check guards the table lookups below, and BitSink can only resume with fewer
    // than 8 pending bits.
    if (!writer || !writer->out || writer->pos < 0 || writer->size < writer->pos ||
        writer->bits < 0 || writer->bits > 7 || command < 0 || command >= kCommandCount)
        return -1;
    Code first{0, 0};
    Code second = kCommandCodes[command];
    if (carriesCount(command)) {
        // A high command holds only the upper seven bits of a run, hence its smaller limit.
        const long limit = command == kCmdHigh ? 127 : static_cast<long>(kMaxRun);
        if (count < 0 || count > limit) return -1;
        // A count of 300 splits into 300 >> 7 = 2 for the high command and 300 & 127 = 44 for the
        // copy itself, since 2 x 128 + 44 = 300.
        second = kCopyCodes[command][count & 127];
        if (count >= 128) first = kCopyCodes[kCmdHigh][count >> 7];
    } else if (command == kCmdCache) {
        if (count < 0 || count > 15) return -1;
        // The distance follows as four plain bits: distance 5 after the cache code 01 gives
        // 010101, 6 bits.
        second = {(second.bits << 4) | static_cast<std::uint32_t>(count), second.length + 4};
    } else if (command == kCmdRaw) {
        if (count < 0 || count > 255) return -1;
        // The byte goes in inverted, separately from the stream mask: 0x0F is appended as 0xF0
        // after the four command bits, 12 bits in all.
        second = {(second.bits << 8) | (~static_cast<std::uint32_t>(count) & 0xFFu),
                  second.length + 8};
    }
    // BitSink does no bounds checking, so room is tested before anything is written. Only whole
    // bytes count, because the rest stays in the writer: 7 pending bits plus a 6-bit code make 13,
    // so one byte is needed and 5 bits remain.
    const long fullBytes = (writer->bits + first.length + second.length) / 8;
    if (fullBytes > writer->size - writer->pos) return -1;
    BitSink sink(writer->out, kStreamMask, static_cast<std::size_t>(writer->pos),
                 writer->acc & ((1u << writer->bits) - 1), static_cast<unsigned>(writer->bits));
    if (first.length) sink.put(first);
    sink.put(second);
    // put() stores only in groups of four bytes. Without this step position() would count bytes
    // not yet in the buffer, and more than 7 bits could stay pending, which the next call would
    // refuse.
    sink.storeFullBytes();
    writer->pos = static_cast<long>(sink.position());
    writer->acc = sink.pendingBits();
    writer->bits = static_cast<int>(sink.pendingCount());
    return 0;
}

__attribute__((visibility("default"))) long GetRefOffset(long column, long line, long dx, long dy,
                                                         long pitch, long bytesPerLine) {
    if (bytesPerLine < 1) return 0;
    return refOffset(column, line, dx, dy, pitch, bytesPerLine);
}

__attribute__((visibility("default"))) long lBrntDecode(const unsigned char **stream,
                                                        unsigned char *out, long bytesPerLine,
                                                        long lines, long *remaining, long,
                                                        const BrntRefParams *params) {
    // Negative sizes are errors, but an empty request returns 0 before the remaining pointers are
    // checked, so those may be null then.
    if (!stream || !remaining || lines < 0 || *remaining < 0) return -1;
    if (lines == 0 || *remaining == 0) return 0;
    if (!*stream || !out || !params || bytesPerLine < 1 || bytesPerLine > kMaxDimension ||
        lines > kMaxDimension)
        return -1;
    const std::size_t w = static_cast<std::size_t>(bytesPerLine);
    const std::size_t h = static_cast<std::size_t>(lines);
    // The output has no padding: decoded lines lie exactly w bytes apart.
    const auto used =
        decodeBand({*stream, static_cast<std::size_t>(*remaining)}, {out, w * h}, w, h, *params);
    // The caller's position moves only after a successful decode; repeated calls can therefore
    // walk through bands stored back to back.
    if (!used) return -1;
    *stream += *used;
    *remaining -= static_cast<long>(*used);
    return lines;
}

}  // extern "C"
