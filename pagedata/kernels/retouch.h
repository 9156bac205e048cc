// Retouch (edge-smoothing) filters for halftoned 1-bit and 2-bit images.
//
// A filter thins the lowest cells of short vertical runs of solid black: walking each cell column
// upward from the bottom of the buffer, the first few fully black cells of a run that is shorter
// than the threshold are ANDed with bit patterns that alternate from line to line. A cell is one
// byte (8 pixels) of a 1-bit image or two bytes (8 pixels) of a 2-bit image. The buffer's first
// line is never changed.
#pragma once

#include <cstdint>
#include <span>

namespace zv::pagedata {

// What a filter needs of the job and page.
struct RetouchSettings {
    int processingMode = 0;  // 129: the host grey-to-black path (600 x 400 filters)
    int depth = 1;           // bits per pixel of the image
    int overlap = 0;         // retouch overlap option; 0 or less selects the filter's default
    bool wholePage = false;  // the generator collects bands or pages before encoding
};

// Runs the filter that the retouch kind (0, 12, 17, 20, 22), depth and processing mode select
// over `lines` lines of `lineBytes` bytes, in place. Returns 0, or -1 for a missing buffer, a
// buffer shorter than lines x lineBytes, a combination without a filter, or a failing filter.
int zrqlRetouchBand(const RetouchSettings &settings, std::span<std::uint8_t> buffer, int lineBytes,
                    int lines, int kind);

// The individual filters (1 when done, 0 on failure; Retouch20 always reports 0).
int Retouch12(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes, int lines);
int Retouch17(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes, int lines);
int Retouch20(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes, int lines);
int Retouch22(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes, int lines);
int bRetouch12_600x400(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes,
                       int lines);
int bRetouch17_600x400(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes,
                       int lines);
int bRetouch20_600x400(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes,
                       int lines);
int bRetouch12_600x600_2bit(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes,
                            int lines);
int bRetouch17_600x600_2bit(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes,
                            int lines);
int bRetouch20_600x600_2bit(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes,
                            int lines);

}  // namespace zv::pagedata
