// Fixed conversions: every result is a sum of table entries indexing the 0.6 power table (the
// tables guarantee the sum stays below 4096), so nothing here needs floating point or a check.
#include "colour/QEMVX/cms_fixed.h"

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

// The grid node of a value, the next node and the value's weight within the cell (0 to 16).
struct Axis {
    uint32_t node, next, weight;
};
constexpr Axis AxisOf(uint8_t v) {
    const uint32_t node = v / 17u;
    return {node, node < 15 ? node + 1 : 15, v % 17u};
}

constexpr uint32_t NodeIndex(uint32_t r, uint32_t g, uint32_t b) {
    return r + 16 * g + 256 * b;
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
    const Axis a[3] = {AxisOf(*lpR), AxisOf(*lpG), AxisOf(*lpB)};
    // The two corners between base and far step first the channel of largest weight, then
    // the one of middle weight; ties give zero corner weights, so either choice is the same.
    int largest, middle, smallest;
    const uint32_t fr = a[0].weight, fg = a[1].weight, fb = a[2].weight;
    if (fr < fg) {
        if (fg < fb) {
            largest = 2, middle = 1, smallest = 0;
        } else if (fb < fr) {
            largest = 1, middle = 0, smallest = 2;
        } else {
            largest = 1, middle = 2, smallest = 0;
        }
    } else if (fg < fb) {
        if (fb < fr) {
            largest = 0, middle = 2, smallest = 1;
        } else {
            largest = 2, middle = 0, smallest = 1;
        }
    } else {
        largest = 0, middle = 1, smallest = 2;
    }
    uint32_t corner[3] = {a[0].node, a[1].node, a[2].node};
    const uint32_t base = NodeIndex(corner[0], corner[1], corner[2]);
    corner[largest] = a[largest].next;
    const uint32_t first = NodeIndex(corner[0], corner[1], corner[2]);
    corner[middle] = a[middle].next;
    const uint32_t second = NodeIndex(corner[0], corner[1], corner[2]);
    corner[smallest] = a[smallest].next;
    const uint32_t far = NodeIndex(corner[0], corner[1], corner[2]);
    const uint32_t wl = a[largest].weight, wm = a[middle].weight, ws = a[smallest].weight;
    const uint32_t weights[4] = {17 - wl, wl - wm, wm - ws, ws};
    const uint32_t nodes[4] = {base, first, second, far};
    uint32_t sum[3] = {};
    for (int i = 0; i < 4; ++i) {
        const uint32_t node = lpdwLut[nodes[i]];  // bytes R, G, B in memory order
        const auto *bytes = reinterpret_cast<const uint8_t *>(&node);
        for (int c = 0; c < 3; ++c) sum[c] += weights[i] * bytes[c];
    }
    *lpR = uint8_t(sum[0] / 17);
    *lpG = uint8_t(sum[1] / 17);
    *lpB = uint8_t(sum[2] / 17);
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
