/*
 * Thins short vertical runs of solid black in a raster buffer, in place, by clearing pixel
 * patterns near each run's lower edge. zrqlRetouchBand picks a filter from mode, depth and kind;
 * the filter hands walkColumns a threshold, a starting counter value and a rule, and walkColumns
 * does the traversal and the masking. Lines are visited from the last one up, so whatever a rule
 * looks at above is still unmodified, while the lines below, perhaps already masked, are
 * remembered only through the counters. Nothing is kept between calls, so a run that crosses two
 * buffers is judged separately in each.
 */
#include "pagedata/kernels/retouch.h"

#include <cstring>
#include <new>
#include <vector>

namespace zv::pagedata {
namespace {

// Counter value that switches a column off until a white cell resets it to 0. Values below it are
// the number of black cells met since that white cell.
constexpr std::uint8_t kNotRetouched = 0xFF;
// Lies outside 0..255, so it cannot be confused with a byte mask.
constexpr int kNoMask = -1;

// Threshold of the 1-bit and 2-bit filters: the overlap option, else 16 lines.
int defaultThreshold(const RetouchSettings &s) {
    return s.overlap > 0 ? s.overlap : 16;
}

// Threshold base of the 600 x 400 filters: the overlap option, else 10 lines.
int threshold600x400(const RetouchSettings &s) {
    return s.overlap > 0 ? s.overlap : 10;
}

// Mask for line r of an alternating pattern written a/b (a on even lines, b on odd lines).
int alternate(int r, int even, int odd) {
    // r counts from the start of the buffer, so the phase of the pattern restarts with each
    // buffer.
    return (r % 2 == 0) ? even : odd;
}

// Walks the buffer bottom-up, cell columns right to left, keeping one run counter per column,
// and ANDs each black cell of a short run with the mask that `rule(r, c, above)` returns.
template <int CellBytes, class Rule>
int walkColumns(std::span<std::uint8_t> buf, int lineBytes, int lines, int threshold,
                std::uint8_t start, Rule rule) {
    if (buf.empty() || lineBytes <= 0 || lines <= 0) return 0;
    const std::size_t stride = static_cast<std::size_t>(lineBytes);
    // Dividing instead of multiplying lines by stride keeps the size test free of overflow;
    // lineBytes is already known to be positive here.
    if (buf.size() / stride < static_cast<std::size_t>(lines)) return 0;
    // With two-byte cells, an odd last byte of a line belongs to no cell and stays as it is.
    const int cells = lineBytes / CellBytes;
    std::vector<std::uint8_t> counters;
    try {
        counters.assign(static_cast<std::size_t>(cells), start);
    } catch (const std::bad_alloc &) {
        // Nothing has been written yet, so the buffer is unchanged on this return.
        return 0;
    }

    auto cellAt = [&](int r, int cell) { return buf.data() + r * stride + cell * CellBytes; };
    auto isBlack = [](const std::uint8_t *p) {
        for (int i = 0; i < CellBytes; ++i) {
            if (p[i] != 0xFF) return false;
        }
        return true;
    };
    auto isWhite = [](const std::uint8_t *p) {
        for (int i = 0; i < CellBytes; ++i) {
            if (p[i] != 0) return false;
        }
        return true;
    };

    for (int r = lines - 1; r >= 1; --r) {
        for (int cell = cells - 1; cell >= 0; --cell) {
            std::uint8_t *p = cellAt(r, cell);
            if constexpr (CellBytes == 1) {
                // Blank stretches are most of a page: clear eight counters at once.
                if (cell >= 7) {
                    // Works only for one-byte cells, where eight bytes match eight counters.
                    // Together with the loop's own decrement, taking 7 off cell moves on by eight
                    // cells.
                    std::uint64_t w;
                    std::memcpy(&w, p - 7, sizeof w);
                    if (w == 0) {
                        std::memset(&counters[static_cast<std::size_t>(cell - 7)], 0, 8);
                        cell -= 7;
                        continue;
                    }
                }
            }
            std::uint8_t &c = counters[static_cast<std::size_t>(cell)];
            if (isWhite(p)) {
                c = 0;
                continue;
            }
            if (!isBlack(p)) {
                // A partly black cell switches the column off, so solid cells directly above it
                // are not taken for the start of a new run.
                c = kNotRetouched;
                continue;
            }
            // Lines before the buffer count as not black, so a run cut by the upper edge looks as
            // if it ended there. The range test must come first to keep cellAt inside the buffer.
            auto above = [&](int k) { return r - k >= 0 && isBlack(cellAt(r - k, cell)); };
            // Height is tested once, at the bottom cell of a run. With threshold 16, a run of 17
            // or more black cells is left alone and one of 16 is filtered. Below line `threshold`
            // there are too few lines above for a tall run, so the test is skipped.
            if (c == 0 && r >= threshold) {
                bool tall = true;
                for (int k = 1; k <= threshold && tall; ++k) tall = above(k);
                if (tall) c = kNotRetouched;
            }
            if (c == kNotRetouched) continue;
            ++c;
            const int mask = rule(r, static_cast<int>(c), above);
            if (mask != kNoMask) {
                for (int i = 0; i < CellBytes; ++i) p[i] &= static_cast<std::uint8_t>(mask);
            }
        }
    }
    return 1;
}

// Start value of the 1-bit filters' counters: in whole-page mode a run may end at the last line.
std::uint8_t oneBitStart(const RetouchSettings &s) {
    // Starting at 0 treats the area below the buffer as white. Otherwise a run touching the last
    // line is skipped, since its true lower end is not known.
    return s.wholePage ? 0 : kNotRetouched;
}

// True when all of the cells 1..n above are black.
template <class Above>
bool allAbove(Above &above, int n) {
    for (int k = 1; k <= n; ++k) {
        if (!above(k)) return false;
    }
    return true;
}

}  // namespace

int Retouch12(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes, int lines) {
    return walkColumns<1>(buf, lineBytes, lines, defaultThreshold(s), oneBitStart(s),
                          [](int r, int c, auto &above) {
                              if (!above(1)) return kNoMask;
                              if ((c == 2 && r > 1 && above(2) && (r == 2 || !above(3))) ||
                                  (c == 3 && (r == 1 || !above(2)))) {
                                  return alternate(r, 0x33, 0xCC);
                              }
                              if (c >= 2 && c <= 4) return alternate(r, 0x55, 0xAA);
                              return kNoMask;
                          });
}

int Retouch17(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes, int lines) {
    return walkColumns<1>(buf, lineBytes, lines, defaultThreshold(s), oneBitStart(s),
                          [](int, int c, auto &above) {
                              if (!above(1)) return kNoMask;
                              // Two of eight pixels survive in each masked cell; the test above
                              // keeps the top cell of the run solid.
                              if (c == 2) return 0x22;
                              if (c == 3) return 0x88;
                              return kNoMask;
                          });
}

int Retouch20(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes, int lines) {
    walkColumns<1>(buf, lineBytes, lines, defaultThreshold(s), oneBitStart(s),
                   [](int r, int c, auto &above) {
                       if (above(1) && c >= 2 && c <= 7) return alternate(r, 0x55, 0xAA);
                       return kNoMask;
                   });
    return 0;
}

int Retouch22(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes, int lines) {
    return walkColumns<1>(buf, lineBytes, lines, defaultThreshold(s), oneBitStart(s),
                          [](int r, int c, auto &above) {
                              // The pattern follows the position in the run, not the line number.
                              // Runs of one or two cells stay intact, but from three cells up the
                              // bottom cell is thinned, and so is a top cell at positions 3 to 8,
                              // because those cases do not look above.
                              switch (c) {
                                  case 1: return (above(1) && above(2) && r > 1) ? 0x55 : kNoMask;
                                  case 2: return above(1) ? 0xAA : kNoMask;
                                  case 3: return 0x44;
                                  case 4:
                                  case 8: return 0xAA;
                                  case 5:
                                  case 7: return 0x55;
                                  case 6: return 0x88;
                                  default: return kNoMask;
                              }
                          });
}

int bRetouch12_600x400(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes,
                       int lines) {
    // The default base of 10 becomes 8 here, so runs of nine or more cells are already left alone.
    return walkColumns<1>(buf, lineBytes, lines, threshold600x400(s) - 2, kNotRetouched,
                          [](int r, int c, auto &above) {
                              if (c != 2) return kNoMask;
                              // Five black cells above the second one mean a run of at least
                              // seven, which loses only two pixels in eight through 0xBB. Runs of
                              // three to six lose four through 0xAA.
                              if (r < 5 || !allAbove(above, 5)) return above(1) ? 0xAA : kNoMask;
                              return 0xBB;
                          });
}

int bRetouch17_600x400(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes,
                       int lines) {
    return walkColumns<1>(
        buf, lineBytes, lines, threshold600x400(s), kNotRetouched,
        [](int, int c, auto &above) { return (above(1) && c == 2) ? 0x88 : kNoMask; });
}

int bRetouch20_600x400(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes,
                       int lines) {
    return walkColumns<1>(buf, lineBytes, lines, threshold600x400(s), kNotRetouched,
                          [](int r, int c, auto &above) {
                              if (above(1) && (c == 2 || c == 3)) return alternate(r, 0x55, 0xAA);
                              return kNoMask;
                          });
}

int bRetouch12_600x600_2bit(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes,
                            int lines) {
    // A cell is two bytes, eight pixels of two bits, and both bytes get the same mask. The masks
    // keep or clear whole pixels: 0x33 here drops every other pixel, as 0x55 does at one bit.
    return walkColumns<2>(buf, lineBytes, lines, defaultThreshold(s), kNotRetouched,
                          [](int r, int c, auto &above) {
                              if (!above(1)) return kNoMask;
                              if ((c == 2 && r > 1 && above(2) && (r == 2 || !above(3))) ||
                                  (c == 3 && (r == 1 || !above(2)))) {
                                  return alternate(r, 0x0F, 0xF0);
                              }
                              if (c == 2 || c == 3) return alternate(r, 0x33, 0xCC);
                              // The fourth cell is thinned only in runs of five to nine cells; six
                              // more black cells above it make a run of at least ten, where it
                              // stays solid.
                              if (c == 4 && (r < 6 || !allAbove(above, 6))) {
                                  return alternate(r, 0x33, 0xCC);
                              }
                              return kNoMask;
                          });
}

int bRetouch17_600x600_2bit(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes,
                            int lines) {
    return walkColumns<2>(buf, lineBytes, lines, defaultThreshold(s), kNotRetouched,
                          [](int, int c, auto &above) {
                              if (!above(1)) return kNoMask;
                              // One pixel in four survives, a different one in the second and
                              // third cell.
                              if (c == 2) return 0x0C;
                              if (c == 3) return 0xC0;
                              return kNoMask;
                          });
}

int bRetouch20_600x600_2bit(const RetouchSettings &s, std::span<std::uint8_t> buf, int lineBytes,
                            int lines) {
    return walkColumns<2>(buf, lineBytes, lines, defaultThreshold(s), kNotRetouched,
                          [](int r, int c, auto &above) {
                              if (above(1) && c >= 2 && c <= 7) return alternate(r, 0x33, 0xCC);
                              return kNoMask;
                          });
}

int zrqlRetouchBand(const RetouchSettings &s, std::span<std::uint8_t> buffer, int lineBytes,
                    int lines, int kind) {
    if (buffer.empty() || lineBytes <= 0 || lines <= 0) return -1;
    if (buffer.size() / static_cast<std::size_t>(lineBytes) < static_cast<std::size_t>(lines)) {
        return -1;
    }
    using Filter = int (*)(const RetouchSettings &, std::span<std::uint8_t>, int, int);
    Filter filter = nullptr;
    // Mode 129 is tested before the depth and so overrides it.
    if (s.processingMode == 129) {
        switch (kind) {
            case 0: return 0;
            case 12: filter = bRetouch12_600x400; break;
            case 17: filter = bRetouch17_600x400; break;
            case 20: filter = bRetouch20_600x400; break;
            default: return -1;
        }
    } else if (s.depth == 1) {
        switch (kind) {
            case 0: return 0;
            case 12: filter = Retouch12; break;
            case 17: filter = Retouch17; break;
            case 22: filter = Retouch22; break;
            default: return -1;
        }
    } else if (s.depth == 2) {
        switch (kind) {
            case 0: return 0;
            case 12: filter = bRetouch12_600x600_2bit; break;
            case 17: filter = bRetouch17_600x600_2bit; break;
            case 20: filter = bRetouch20_600x600_2bit; break;
            default: return -1;
        }
    } else {
        return -1;
    }
    // Filters report success as 1, this function as 0. The sizes were checked above, so a failure
    // here comes from allocating the counters.
    return filter(s, buffer, lineBytes, lines) == 1 ? 0 : -1;
}

}  // namespace zv::pagedata
