// A plain tetrahedral interpolator written from the six-case table, and node tables stored the
// way a colour-table record holds them: the reference of the look-up kernel tests.
#ifndef ZV_TESTS_COLOUR_CMLIB32_CTLUT_REFERENCE_H
#define ZV_TESTS_COLOUR_CMLIB32_CTLUT_REFERENCE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

namespace zv::test {

inline bool Sixteen(int type) {
    return type == 3 || type == 4;
}
inline bool Grid32(int type) {
    return type == 4 || type == 6;
}
inline int Side(int type) {
    return Grid32(type) ? 32 : 16;
}
inline size_t NodeBytes(int type) {
    return size_t(Side(type)) * Side(type) * Side(type) * (Sixteen(type) ? 8 : 4);
}

// Node tables stored the way the record holds them; aligned for the 16-bit reads.
struct Nodes {
    std::vector<uint64_t> storage;
    int type;
    Nodes(int t, std::mt19937 &rng, uint32_t top) : storage(NodeBytes(t) / 8), type(t) {
        std::uniform_int_distribution<uint32_t> value(0, top);
        if (Sixteen(t)) {
            for (size_t i = 0; i < words().size(); ++i) words()[i] = uint16_t(value(rng));
        } else {
            for (size_t i = 0; i < bytes().size(); ++i) bytes()[i] = uint8_t(value(rng));
        }
    }
    std::span<uint8_t> bytes() {
        return {reinterpret_cast<uint8_t *>(storage.data()), storage.size() * 8};
    }
    std::span<uint16_t> words() {
        return {reinterpret_cast<uint16_t *>(storage.data()), storage.size() * 4};
    }
    void *data() { return storage.data(); }
    // Channel c (0 C, 1 M, 2 Y, 3 K) of node (x, y, z).
    uint32_t at(int x, int y, int z, int c) {
        const size_t n = size_t(x) + size_t(Side(type)) * (y + size_t(Side(type)) * z);
        if (Sixteen(type)) {
            static constexpr int kSlot[4] = {2, 3, 0, 1};  // words Y, K, C, M
            return words()[4 * n + kSlot[c]];
        }
        return bytes()[4 * n + c];
    }
};

// Plain reference: the grid by division, the first matching row of the six-case table, and the
// type's step from the sum to the value or calibration index. Result in C, M, Y, K order.
inline std::array<uint32_t, 4> Reference(Nodes &nodes, int type, int r, int g, int b) {
    const int n = Grid32(type) ? 8 : 17;
    int lo[3], hi[3], f[3];
    const int in[3] = {r, g, b};
    for (int a = 0; a < 3; ++a) {
        if (Grid32(type)) {
            const int w = in[a] * 248 / 255;
            lo[a] = w / 8;
            f[a] = w % 8;
            hi[a] = std::min(lo[a] + 1, 31);
        } else {
            lo[a] = in[a] / 17;
            f[a] = in[a] % 17;
            hi[a] = std::min(lo[a] + 1, 15);
        }
    }
    const int fx = f[0], fy = f[1], fz = f[2];
    struct Corner {
        int a, b, c, w;
    };
    std::array<Corner, 4> t;
    if (fx >= fy && fy >= fz)
        t = {{{0, 0, 0, n - fx}, {1, 0, 0, fx - fy}, {1, 1, 0, fy - fz}, {1, 1, 1, fz}}};
    else if (fx >= fy && fy < fz && fz < fx)
        t = {{{0, 0, 0, n - fx}, {1, 0, 0, fx - fz}, {1, 0, 1, fz - fy}, {1, 1, 1, fy}}};
    else if (fx >= fy && fy < fz && fz >= fx)
        t = {{{0, 0, 0, n - fz}, {0, 0, 1, fz - fx}, {1, 0, 1, fx - fy}, {1, 1, 1, fy}}};
    else if (fx < fy && fy < fz)
        t = {{{0, 0, 0, n - fz}, {0, 0, 1, fz - fy}, {0, 1, 1, fy - fx}, {1, 1, 1, fx}}};
    else if (fx < fy && fy >= fz && fz < fx)
        t = {{{0, 0, 0, n - fy}, {0, 1, 0, fy - fx}, {1, 1, 0, fx - fz}, {1, 1, 1, fz}}};
    else
        t = {{{0, 0, 0, n - fy}, {0, 1, 0, fy - fz}, {0, 1, 1, fz - fx}, {1, 1, 1, fx}}};
    std::array<uint32_t, 4> out{};
    for (int c = 0; c < 4; ++c) {
        uint64_t s = 0;
        for (const Corner &k : t) {
            EXPECT_GE(k.w, 0);
            s += uint64_t(k.w) *
                 nodes.at(k.a ? hi[0] : lo[0], k.b ? hi[1] : lo[1], k.c ? hi[2] : lo[2], c);
        }
        uint64_t v = type <= 2   ? s / 17
                     : type == 3 ? s / 272
                     : type == 4 ? s / 128
                     : type == 6 ? 2 * s
                     : type == 8 ? (s * 3855 + 2048) / 16384
                                 : (s * 3855 + 2048) / 4096;
        if (type >= 3) v = std::min<uint64_t>(v, 4080);
        out[c] = uint32_t(v);
    }
    return out;
}

}  // namespace zv::test

#endif  // ZV_TESTS_COLOUR_CMLIB32_CTLUT_REFERENCE_H
