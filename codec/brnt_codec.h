// The band compression codec as pure functions over byte spans: the encoder, the decoder and the
// blank-band writer. The exported C entry points (pluvqlm_api.h) are a thin edge over these.
#ifndef ZV_CODEC_BRNT_CODEC_H
#define ZV_CODEC_BRNT_CODEC_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "codec/brnt_ref_params.h"

namespace zv::codec {

// Every stored byte of a stream is scrambled with this mask; encoder and decoder share it.
inline constexpr std::uint8_t kStreamMask = 0x6B;

// The encoder never starts a command with less output room than this (besides the end code).
inline constexpr std::size_t kOutputReserve = 16;

// Runs are capped so that every count fits the two-level count code.
inline constexpr std::size_t kMaxRun = 16383;

struct EncodeResult {
    std::size_t bytes;  // stream length, a multiple of 4
    std::size_t lines;  // complete lines in the stream
};

// The byte distance back from a coded byte to each reference, for lines of `width` bytes;
// 0 where the reference is absent. Distances below 1 cannot be coded or decoded.
struct RefDistances {
    long upA, upB, leftA, leftB, far;
};
RefDistances refDistances(const BrntRefParams &params, std::size_t width);

// True when the parameters can code lines of `width` bytes: the first up and the first left
// reference must both lie before the byte being coded.
bool refParamsUsable(const BrntRefParams &params, std::size_t width);

// Codes as many of the `lines` lines of `width` bytes (lying `pitch` bytes apart in `band`) as
// fit into `out`, and ends the stream. Runs shorter than `minMatch` (at least 1) are not taken.
// nullopt for arguments that cannot give a valid stream (see refParamsUsable, out below 4 bytes,
// band too short for the geometry).
std::optional<EncodeResult> encodeBand(std::span<const std::uint8_t> band, std::size_t width,
                                       std::size_t lines, std::size_t pitch,
                                       const BrntRefParams &params, unsigned minMatch,
                                       std::span<std::uint8_t> out);

// Bytes that fillBlank needs for the given geometry.
std::size_t fillBlankSize(std::size_t width, std::size_t lines);

// Writes the stream of an all-zero band (for leftA 1 and the up reference one line above),
// closed twice by the two end codes. Returns its length, 0 when `out` is too small or the
// geometry is empty.
std::size_t fillBlank(std::span<std::uint8_t> out, std::size_t width, std::size_t lines);

// Decodes `lines` lines of `width` bytes into `out` (which must hold width x lines bytes) from
// the front of `stream`. Returns the number of stream bytes up to and including the byte that
// holds the end code, or nullopt for any malformed stream; never touches bytes outside the spans.
std::optional<std::size_t> decodeBand(std::span<const std::uint8_t> stream,
                                      std::span<std::uint8_t> out, std::size_t width,
                                      std::size_t lines, const BrntRefParams &params);

// Byte offset from the band start of the reference (dx, dy) of column x in line y, for lines
// of `width` bytes lying `pitch` bytes apart: columns beyond either end of a line continue on
// the neighbouring line, skipping the padding.
long refOffset(long x, long y, long dx, long dy, long pitch, long width);

}  // namespace zv::codec

#endif
