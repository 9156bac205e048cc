// Word-at-a-time kernels of the band path. Flags and masks are mostly all-clear or all-set over
// long stretches, so whole words are judged first and groups only where a word is mixed.
#include "pagedata/DIGREG/digreg_kernels.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace zv::digreg {
namespace {

// For one flag byte (two pixels), byte p holds the two pixels' flag bit p: bit 1 for the first
// pixel, bit 0 for the second. Four bytes shifted into place give one map byte per flag bit.
constexpr std::array<uint32_t, 256> MakeSplitTable() {
    std::array<uint32_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        uint32_t entry = 0;
        for (unsigned p = 0; p < 4; ++p) {
            const uint32_t first = (b >> (4 + p)) & 1u;
            const uint32_t second = (b >> p) & 1u;
            // Spread over four byte lanes, the two pixels can be shifted together later. For b =
            // 0x81 the first pixel has flag bit 3 and the second flag bit 0, so byte 3 gets 2,
            // byte 0 gets 1 and the entry is 0x02000001.
            entry |= ((first << 1) | second) << (8 * p);
        }
        table[b] = entry;
    }
    return table;
}
constexpr std::array<uint32_t, 256> kSplit = MakeSplitTable();

// Indexed by a group's place among the eight groups of one mask byte, first group first. At depth
// 2 the earlier group of a pair takes the pair's lower bit (0x40 before 0x80); at depth 4 the bits
// climb within each half (0x10 to 0x80, then 0x01 to 0x08).
constexpr uint8_t kPattern2Bit[8] = {0x40, 0x80, 0x10, 0x20, 0x04, 0x08, 0x01, 0x02};
constexpr uint8_t kPattern4Bit[8] = {0x10, 0x20, 0x40, 0x80, 0x01, 0x02, 0x04, 0x08};

// The last two rules overlap at half coverage: two set pixels of four, or four of eight, pass both
// rule 2 and the default rule.
constexpr bool GroupSet(int count, int size, int tomd) {
    switch (tomd) {
        case 0: return count == size;
        case 1: return count > 0;
        case 2: return count < (size == 4 ? 3 : 5);
        default: return count > (size == 4 ? 1 : 3);
    }
}

// Mask bits of one flag byte at position b of a word, by depth (0: 2 bits, 1: 4 bits), rule and
// group size: the groups of mixed words are judged by table, not pixel by pixel.
struct MaskTables {
    uint8_t nibbles[2][4][4][256];  // TOPX 4: [depth][rule][byte position][byte]
    uint8_t bytes[4][256];          // TOPX 8: [rule][byte] -> 1 when the group is set
};

constexpr MaskTables MakeMaskTables() {
    MaskTables t{};
    for (int rule = 0; rule < 4; ++rule) {
        for (unsigned b = 0; b < 256; ++b) {
            t.bytes[rule][b] = GroupSet(std::popcount(b), 8, rule) ? 1 : 0;
            for (int d = 0; d < 2; ++d) {
                const uint8_t *pattern = d == 0 ? kPattern2Bit : kPattern4Bit;
                for (int at = 0; at < 4; ++at) {
                    uint8_t bits = 0;
                    if (GroupSet(std::popcount(b >> 4), 4, rule)) bits |= pattern[2 * at];
                    if (GroupSet(std::popcount(b & 0xFu), 4, rule)) bits |= pattern[2 * at + 1];
                    // One table byte carries the result for two groups already in their final mask
                    // bits, so the results for the four byte positions can be joined with a plain
                    // OR.
                    t.nibbles[d][rule][at][b] = bits;
                }
            }
        }
    }
    return t;
}
constexpr MaskTables kMask = MakeMaskTables();

// Negative and large tomd values share row 3, which keeps the index inside the tables and agrees
// with the default case of GroupSet.
int RuleRow(int tomd) {
    return tomd >= 0 && tomd <= 2 ? tomd : 3;
}

// memcpy allows any alignment. The result is in host byte order, which does not matter here
// because callers only compare the word with all-clear or all-set.
uint32_t Load32(const uint8_t *p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint64_t Load64(const uint8_t *p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

void SplitFlagLine(std::span<const uint8_t> in, const uint8_t flagBits[4],
                   std::span<uint8_t> maps[4]) {
    int lane[4] = {-1, -1, -1, -1};
    for (int c = 0; c < 4; ++c) {
        // lane stays -1 for an empty map or a flag value other than 1, 2, 4 or 8, and store then
        // skips that colour. A non-empty map with such a value is not cleared; it keeps its former
        // contents.
        if (!maps[c].empty() && std::has_single_bit(static_cast<unsigned>(flagBits[c])) &&
            flagBits[c] <= 8) {
            lane[c] = std::countr_zero(static_cast<unsigned>(flagBits[c]));
        }
    }
    const size_t groups = in.size() / 4;
    const uint8_t *p = in.data();
    auto store = [&](size_t at, uint32_t bytes) {
        for (int c = 0; c < 4; ++c) {
            if (lane[c] >= 0) maps[c][at] = static_cast<uint8_t>(bytes >> (8 * lane[c]));
        }
    };
    for (size_t g = 0; g < groups; ++g, p += 4) {
        // Blank stretches (most of a text page) are passed eight flag bytes at a time and
        // cleared in each map at once.
        size_t blank = g;
        while (blank + 2 <= groups && Load64(in.data() + 4 * blank) == 0) blank += 2;
        // p must advance together with g, because the word load below and the tail after the loop
        // both read through p.
        if (blank > g) {
            for (int c = 0; c < 4; ++c) {
                if (lane[c] >= 0) std::memset(maps[c].data() + g, 0, blank - g);
            }
            p += 4 * (blank - g);
            g = blank;
            // The blank run may reach the last whole group. Leaving here keeps p on the tail bytes
            // and avoids loading a word beyond the whole groups.
            if (g == groups) break;
        }
        const uint32_t word = Load32(p);
        if (word == 0) {
            store(g, 0);
        } else if (word == 0xFFFFFFFFu) {
            store(g, 0xFFFFFFFFu);
        } else {
            // Each entry uses only the low two bits of a lane, so shifts up to 6 stay within it.
            // Flag bytes 80 00 00 08 (hex) give 0x80 from the first and 0x01 from the last in lane
            // 3: that map byte is 0x81, its first and eighth pixels set.
            store(g, kSplit[p[0]] << 6 | kSplit[p[1]] << 4 | kSplit[p[2]] << 2 | kSplit[p[3]]);
        }
    }
    const size_t tail = in.size() % 4;
    if (tail != 0) {
        // The zero padding makes the absent pixels clear and keeps the lookup from reading past
        // the input. Six input bytes make one whole group, and the other two end up in map byte 1.
        uint8_t padded[4] = {};
        std::memcpy(padded, p, tail);
        store(groups, kSplit[padded[0]] << 6 | kSplit[padded[1]] << 4 | kSplit[padded[2]] << 2 |
                          kSplit[padded[3]]);
    }
}

// Only a negative length gives -1. A pairing that is not handled gives 0, which ReduceMaskRow
// passes on as nothing written.
int MaskBytesFor(int rowBytes, int depth, int topx) {
    if (rowBytes < 0) return -1;
    if (depth == 1 && topx == 16) return rowBytes / 16 + (rowBytes % 16 != 0 ? 1 : 0);
    if (depth != 2 && depth != 4) return 0;
    // Leftover bytes count for nothing at topx 4 but round up at topx 8: a row of 10 bytes gives 2
    // mask bytes either way, a row of 9 gives 2 at both, and a row of 7 gives 1 at both, while a
    // row of 17 gives 4 against 3.
    if (topx == 4) return rowBytes / 4;
    if (topx == 8) return rowBytes / 8 + (rowBytes % 8 != 0 ? 1 : 0);
    return 0;
}

int ReduceMaskRow(std::span<const uint8_t> row, int depth, int topx, int tomd,
                  std::span<uint8_t> out) {
    const int rowBytes = static_cast<int>(row.size());
    const int bytes = MaskBytesFor(rowBytes, depth, topx);
    if (bytes < 0 || static_cast<size_t>(bytes) > out.size()) return -1;
    if (depth == 1 && topx == 16) {
        // This pairing depends only on the row's length: neither the pixels nor tomd are looked
        // at, and every group counts as set.
        std::fill_n(out.begin(), rowBytes / 16, uint8_t{0xFF});
        if (const int rest = rowBytes % 16; rest != 0) {
            const int groups = (rest + 1) / 2;
            // A group here is two row bytes, rounded up, and fills the mask byte from its top bit.
            // With rest = 5 there are 3 groups, and 0xFF << 5 narrowed to a byte is 0xE0.
            out[rowBytes / 16] = static_cast<uint8_t>(0xFF << (8 - groups));
        }
        return bytes;
    }
    if (bytes == 0) return 0;
    const uint8_t *pattern = depth == 2 ? kPattern2Bit : kPattern4Bit;
    const int rule = RuleRow(tomd);
    const uint8_t *p = row.data();
    if (topx == 4) {
        for (int m = 0; m < bytes; ++m, p += 4) {
            const uint32_t word = Load32(p);
            if (word == 0 || word == 0xFFFFFFFFu) {
                out[m] = word == 0 ? 0x00 : 0xFF;
                continue;
            }
            const auto &table = kMask.nibbles[depth == 2 ? 0 : 1][rule];
            // At depth 2 under rule 1, the bytes 10 00 00 01 (hex) set the first group (0x40) and
            // the last (0x02), so the mask byte is 0x42.
            out[m] = table[0][p[0]] | table[1][p[1]] | table[2][p[2]] | table[3][p[3]];
        }
        return bytes;
    }
    const int whole = rowBytes / 8;
    for (int m = 0; m < whole; ++m, p += 8) {
        const uint64_t word = Load64(p);
        if (word == 0 || word == ~uint64_t{0}) {
            out[m] = word == 0 ? 0x00 : 0xFF;
            continue;
        }
        uint8_t value = 0;
        // At topx 8 one row byte is one group, so the table only says yes or no and the depth's
        // pattern supplies the bit.
        for (int g = 0; g < 8; ++g) value |= kMask.bytes[rule][p[g]] != 0 ? pattern[g] : 0;
        out[m] = value;
    }
    if (whole < bytes) {
        // The last part-word is judged byte by byte from the row's last four bytes.
        const int first = std::max(0, rowBytes - 4);
        uint8_t value = 0;
        for (int g = 0; first + g < rowBytes; ++g) {
            if (GroupSet(std::popcount(static_cast<unsigned>(row[first + g])), 8, tomd)) {
                value |= pattern[g];
            }
        }
        out[whole] = value;
    }
    return bytes;
}

uint8_t MaskParity(std::span<const uint8_t> mask, int depth) {
    // Folding every byte with XOR leaves each bit position's count parity.
    uint64_t wide = 0;
    size_t i = 0;
    for (; i + 8 <= mask.size(); i += 8) wide ^= Load64(mask.data() + i);
    // Three halving folds bring the XOR of all eight bytes into the low byte; the cast drops what
    // is left above it. The remaining bytes of the mask are then folded in singly.
    wide ^= wide >> 32;
    wide ^= wide >> 16;
    wide ^= wide >> 8;
    auto folded = static_cast<uint8_t>(wide);
    for (; i < mask.size(); ++i) folded ^= mask[i];
    switch (depth) {
        case 1: return std::popcount(static_cast<unsigned>(folded)) % 2 == 0 ? 0x80 : 0x00;
        // The two lanes alternate within a byte, the upper bit of each pair reporting in 0x80 and
        // the lower in 0x40. An empty mask counts as even in both and gives 0xC0.
        case 2: {
            const bool odd = std::popcount(static_cast<unsigned>(folded & 0xAA)) % 2 != 0;
            const bool even = std::popcount(static_cast<unsigned>(folded & 0x55)) % 2 != 0;
            return static_cast<uint8_t>((odd ? 0 : 0x80) | (even ? 0 : 0x40));
        }
        case 4: {
            // The two nibbles carry the same four lanes, so XOR joins their parities. A folded
            // value of 0x31 gives lanes 2, whose complement in four bits is 0xD, and the result is
            // 0xD0.
            const unsigned lanes = (folded ^ (folded >> 4)) & 0xFu;
            return static_cast<uint8_t>((~lanes & 0xFu) << 4);
        }
        default: return 0;
    }
}

void Or3(std::span<const uint8_t> a, std::span<const uint8_t> b, std::span<const uint8_t> c,
         std::span<uint8_t> out) {
    const size_t n = out.size();
    size_t i = 0;
    // Every step reads its inputs before it stores, so out may be exactly the same span as one of
    // them.
    for (; i + 8 <= n; i += 8) {
        const uint64_t v = Load64(a.data() + i) | Load64(b.data() + i) | Load64(c.data() + i);
        std::memcpy(out.data() + i, &v, sizeof v);
    }
    for (; i < n; ++i) out[i] = a[i] | b[i] | c[i];
}

bool ShiftBlocks(std::span<const uint8_t> shifts, const uint8_t *source, uint8_t *destination,
                 int lines, int blockBytes, int lineWidth, int destinationLines) {
    if (lines < 0 || blockBytes < 1 || lineWidth < 0 || destinationLines < 0) return false;
    const int full = lineWidth / blockBytes;
    const int rest = lineWidth % blockBytes;
    const size_t used = static_cast<size_t>(full) + (rest != 0 ? 1 : 0);
    if (used > shifts.size()) return false;
    // This has to come before the maximum is taken, since an empty range has no largest element to
    // read.
    if (lines == 0 || used == 0) return true;
    const int deepest = *std::max_element(shifts.begin(), shifts.begin() + used);
    // Ten lines with a deepest shift of 6 reach row 15 and so need 16 destination lines. The test
    // precedes the first copy, which is what keeps a refused call from writing anything.
    if (lines - 1 + deepest >= destinationLines) return false;
    const auto width = static_cast<size_t>(lineWidth);
    for (int i = 0; i < lines; ++i) {
        const uint8_t *from = source + static_cast<size_t>(i) * width;
        for (size_t j = 0; j < used; ++j) {
            const size_t at = j * static_cast<size_t>(blockBytes);
            const size_t count = j < static_cast<size_t>(full) ? blockBytes : rest;
            // Source and destination rows share the stride lineWidth, and the two buffers must not
            // overlap. Destination bytes that no shifted block lands on keep what the caller put
            // there.
            std::memcpy(destination + static_cast<size_t>(i + shifts[j]) * width + at, from + at,
                        count);
        }
    }
    return true;
}

}  // namespace zv::digreg
