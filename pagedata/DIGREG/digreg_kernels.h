// Pure kernels of registration correction's band path, over caller-owned spans. The hooks in
// digreg_band.cc call them per line; tests and benchmarks call them directly.
#ifndef ZV_PAGEDATA_DIGREG_DIGREG_KERNELS_H
#define ZV_PAGEDATA_DIGREG_DIGREG_KERNELS_H

#include <cstddef>
#include <cstdint>
#include <span>

namespace zv::digreg {

// Splits one line of interpolation flags (4 bits a pixel, first pixel in the high nibble) into
// one-bit maps. maps[c] receives the pixels whose nibble holds flagBits[c]; each map gets
// ceil(in.size() / 4) bytes (a trailing part-group is padded with clear pixels) and must be at
// least that long. Unused colours have an empty map.
void SplitFlagLine(std::span<const uint8_t> in, const uint8_t flagBits[4],
                   std::span<uint8_t> maps[4]);

// Reduces one attribute-map row to mask bytes by rule tomd (0 all, 1 any, 2 few, other many) for
// groups of topx pixels at the given depth. Returns the number of bytes written to out, or -1
// when they would not fit. Pairings without a rule write nothing and return 0.
int ReduceMaskRow(std::span<const uint8_t> row, int depth, int topx, int tomd,
                  std::span<uint8_t> out);

// The mask bytes the reduction writes for an attribute row of rowBytes (-1: no rule applies).
int MaskBytesFor(int rowBytes, int depth, int topx);

// The parity byte of a mask area: a bit per lane, set when the lane holds an even count of ones.
uint8_t MaskParity(std::span<const uint8_t> mask, int depth);

// out[i] = a[i] | b[i] | c[i] over out.size() bytes; all inputs are at least as long.
void Or3(std::span<const uint8_t> a, std::span<const uint8_t> b, std::span<const uint8_t> c,
         std::span<uint8_t> out);

// Moves every block of a band down by its shift: source line i, block j lands on destination row
// i + shifts[j]. shifts holds one entry per block including the part-block at the line's end.
// Returns false, writing nothing, when a row would fall outside destinationLines.
bool ShiftBlocks(std::span<const uint8_t> shifts, const uint8_t *source, uint8_t *destination,
                 int lines, int blockBytes, int lineWidth, int destinationLines);

}  // namespace zv::digreg

#endif
