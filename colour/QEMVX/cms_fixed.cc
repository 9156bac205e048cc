// Fixed conversions: every result is a sum of table entries indexing the 0.6 power table (the
// tables guarantee the sum stays below 4096), so nothing here needs floating point or a check.
#include "colour/QEMVX/cms_fixed.h"

#include <array>
#include <cstring>
#include <cwchar>

#include "colour/QEMVX/cms_records.h"
#include "colour/portability/wcl.h"

#include "colour/QEMVX/data/cms_tables.inc"

namespace {

constexpr uint32_t kGenericRead = 0x80000000;
constexpr uint32_t kShareRead = 1;
constexpr uint32_t kOpenExisting = 3;
constexpr uint32_t kNormalAttributes = 0x80;
constexpr uint32_t kPageReadOnly = 2;
constexpr uint32_t kMapRead = 4;
constexpr uint32_t kNoSize = 0xFFFFFFFF;

// Per channel and input value: the sort key (the value's weight within its cell, 0 to 16, above
// the step to the next node, 0 on the last node, already scaled to the channel's stride in the
// table) and the offset of the cell's base node. Tables stand in for the divisions on every
// pixel; the key lets three comparisons order the weights and their steps together.
struct ChannelAxis {
    uint32_t key, base;
};
constexpr uint32_t kWeightShift = 16;
constexpr uint32_t kStepMask = (1u << kWeightShift) - 1;
constexpr std::array<std::array<ChannelAxis, 256>, 3> MakeChannelAxes() {
    std::array<std::array<ChannelAxis, 256>, 3> axes{};
    for (unsigned channel = 0; channel < 3; ++channel) {
        const unsigned stride = 1u << (4 * channel);  // R, G, B: 1, 16, 256 nodes
        for (unsigned v = 0; v < 256; ++v) {
            const unsigned node = v / 17, step = node < 15 ? stride : 0;
            axes[channel][v] = {(v % 17) << kWeightShift | step, node * stride};
        }
    }
    return axes;
}
constexpr std::array<std::array<ChannelAxis, 256>, 3> kChannelAxes = MakeChannelAxes();

// Larger and smaller by mask, not by branch: on random colours a branch here is mispredicted
// half the time, and the compiler turns std::max into one.
constexpr uint32_t Larger(uint32_t a, uint32_t b) {
    return b ^ ((a ^ b) & (0u - uint32_t(a > b)));
}
constexpr uint32_t Smaller(uint32_t a, uint32_t b) {
    return a ^ ((a ^ b) & (0u - uint32_t(a > b)));
}

}  // namespace

uint8_t KWTconv_KWTRGBtoKWTGray(uint8_t byR, uint8_t byG, uint8_t byB) {
    return byGamma06[wKWTRGBtoKWTGray_GammaR[byR] + wKWTRGBtoKWTGray_GammaG[byG] +
                     wKWTRGBtoKWTGray_GammaB[byB]];
}

uint8_t KWTconv_sRGBtoKWTGray(uint8_t byR, uint8_t byG, uint8_t byB) {
    return byGamma06[wsRGBtoKWTGray_GammaR[byR] + wsRGBtoKWTGray_GammaG[byG] +
                     wsRGBtoKWTGray_GammaB[byB]];
}

void KWTconv_sRGBtoKWTRGB(uint8_t *lpR, uint8_t *lpG, uint8_t *lpB) {
    const uint8_t r = *lpR, g = *lpG, b = *lpB;
    *lpR = byGamma06[wsRGBtoKWTRGB_Mtx00[r] + wsRGBtoKWTRGB_Mtx01[g] + wsRGBtoKWTRGB_Mtx02[b]];
    *lpG = byGamma06[wsRGBtoKWTRGB_Mtx10[r] + wsRGBtoKWTRGB_Mtx11[g] + wsRGBtoKWTRGB_Mtx12[b]];
    *lpB = byGamma06[wsRGBtoKWTRGB_Mtx20[r] + wsRGBtoKWTRGB_Mtx21[g] + wsRGBtoKWTRGB_Mtx22[b]];
}

int32_t cms_Lut_Type1(const uint32_t *lpdwLut, uint8_t *lpR, uint8_t *lpG, uint8_t *lpB) {
    if (lpdwLut == nullptr || lpR == nullptr || lpG == nullptr || lpB == nullptr) return 0;
    const ChannelAxis r = kChannelAxes[0][*lpR], g = kChannelAxes[1][*lpG],
                      b = kChannelAxes[2][*lpB];
    // The tetrahedron's corners: the base node, then the channels stepped one by one from the
    // largest weight to the smallest, which ends on the far corner. Sorting the keys orders the
    // weights and carries each channel's step along. Where weights tie, the corners that differ
    // get weight 0, so either order gives the same result.
    const uint32_t high = Larger(r.key, g.key), low = Smaller(r.key, g.key);
    const uint32_t largest = Larger(high, b.key), rest = Smaller(high, b.key);
    const uint32_t middle = Larger(low, rest), smallest = Smaller(low, rest);
    const uint32_t wl = largest >> kWeightShift, wm = middle >> kWeightShift,
                   ws = smallest >> kWeightShift;
    const uint32_t base = r.base + g.base + b.base;
    const uint32_t first = base + (largest & kStepMask);
    const uint32_t second = first + (middle & kStepMask);
    const uint32_t far = second + (smallest & kStepMask);
    // Node bytes in memory order are R, G, B: on this little-endian host the low bytes first.
    // R and B keep their places as 16-bit lanes and G moves above them, so one multiply weighs
    // all three channels (a lane holds at most 17 × 255).
    auto spread = [](uint32_t node) {
        return uint64_t(node & 0xFF00FF) | uint64_t(node & 0xFF00) << 32;
    };
    const uint64_t sum = (17 - wl) * spread(lpdwLut[base]) + (wl - wm) * spread(lpdwLut[first]) +
                         (wm - ws) * spread(lpdwLut[second]) + ws * spread(lpdwLut[far]);
    *lpR = uint8_t((sum & 0xFFFF) / 17);
    *lpG = uint8_t((sum >> 40) / 17);
    *lpB = uint8_t((sum >> 16 & 0xFFFF) / 17);
    return 1;
}

uint8_t GrayConv_sRGB2sGray(uint8_t byInR, uint8_t byInG, uint8_t byInB) {
    return uint8_t(sRGB2sGray[byInR] + sRGB2sGray[256 + byInG] + sRGB2sGray[512 + byInB]);
}

uint8_t GrayConv_sRGB2dGray(const uint8_t *lpLut, uint8_t byInR, uint8_t byInG, uint8_t byInB) {
    const uint8_t grey = GrayConv_sRGB2sGray(byInR, byInG, byInB);
    return lpLut != nullptr ? lpLut[grey] : grey;
}

uint8_t GrayConv_dRGB2dGray(uint8_t byInR, uint8_t byInG, uint8_t byInB) {
    return GrayConv_sRGB2sGray(byInR, byInG, byInB);
}

int32_t MAPFILE(const wchar_t *pwstrFilename, void **phModule, uint8_t **ppData, uint32_t *pSize) {
    if (pwstrFilename == nullptr || phModule == nullptr || ppData == nullptr) return 0;
    WclHandle *file = zrWclCreateFileW(pwstrFilename, kGenericRead, kShareRead, nullptr,
                                       kOpenExisting, kNormalAttributes, nullptr);
    if (file == nullptr) return 0;
    if (pSize != nullptr) {
        const uint32_t size = zrwclGetFileSize(file, nullptr);
        if (size == kNoSize) {
            zrWclCloseHandle(file);
            return 0;
        }
        *pSize = size;
    }
    int32_t mapped = 0;
    WclHandle *mapping = zrwclCreateFileMappingW(file, nullptr, kPageReadOnly, 0, 0, nullptr);
    if (mapping != nullptr) {
        if (void *view = zrwclMapViewOfFile(mapping, kMapRead, 0, 0, 0)) {
            *phModule = view;
            *ppData = static_cast<uint8_t *>(view);
            mapped = 1;
        }
        zrWclCloseHandle(mapping);
    }
    zrWclCloseHandle(file);
    return mapped;
}

char *toExANSI(char *pszDst, const wchar_t *pwszSrc) {
    if (pszDst == nullptr) return pszDst;
    pszDst[0] = '\0';
    if (pwszSrc == nullptr) return pszDst;
    const std::size_t room = 4 * std::wcslen(pwszSrc) + 4;
    if (zrWclWideCharToMultiByte(0, 0, pwszSrc, -1, pszDst, int(room), nullptr, nullptr) == 0)
        pszDst[0] = '\0';
    return pszDst;
}

wchar_t *toExUNICODE(wchar_t *pwszDst, const char *pszSrc) {
    if (pwszDst == nullptr) return pwszDst;
    pwszDst[0] = L'\0';
    if (pszSrc == nullptr) return pwszDst;
    const int room = int(std::strlen(pszSrc) + 1);
    if (zrWclMultiByteToWideChar(0, 0, pszSrc, room, pwszDst, room) == 0) pwszDst[0] = L'\0';
    return pwszDst;
}

namespace zv::cms {

bool NarrowInto(std::span<char> out, const wchar_t *source) {
    if (out.empty()) return false;
    out[0] = '\0';
    if (source == nullptr) return false;
    std::mbstate_t state{};
    const wchar_t *cursor = source;
    const std::size_t needed = std::wcsrtombs(nullptr, &cursor, 0, &state);
    if (needed == std::size_t(-1) || needed >= out.size()) return false;
    if (zrWclWideCharToMultiByte(0, 0, source, -1, out.data(), int(out.size()), nullptr, nullptr) ==
            0 &&
        needed != 0) {
        out[0] = '\0';
        return false;
    }
    out[needed] = '\0';
    return true;
}

bool WidenInto(std::span<wchar_t> out, const char *source) {
    if (out.empty()) return false;
    out[0] = L'\0';
    if (source == nullptr) return false;
    std::mbstate_t state{};
    const char *cursor = source;
    const std::size_t needed = std::mbsrtowcs(nullptr, &cursor, 0, &state);
    if (needed == std::size_t(-1) || needed >= out.size()) return false;
    if (zrWclMultiByteToWideChar(0, 0, source, int(std::strlen(source) + 1), out.data(),
                                 int(out.size())) == 0 &&
        needed != 0) {
        out[0] = L'\0';
        return false;
    }
    out[needed] = L'\0';
    return true;
}

}  // namespace zv::cms
