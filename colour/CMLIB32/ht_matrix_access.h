// Where a colour plane's threshold matrix lies inside a matrix record.
#ifndef ZV_COLOUR_CMLIB32_HT_MATRIX_ACCESS_H
#define ZV_COLOUR_CMLIB32_HT_MATRIX_ACCESS_H

#include <cstddef>

#include "colour/CMLIB32/ht_records.h"

namespace zv::ht {

// Non-negative remainder, so negative positions still land inside the matrix.
inline int Mod(int v, int n) {
    int m = v % n;
    return m < 0 ? m + n : m;
}

template <typename V>
struct PlaneMatrix {
    const V *cells = nullptr;
    int side = 0;
};

// The plane's square of side x side cells of `levels` thresholds; false without a matrix.
template <typename V>
bool GetPlane(const HTparmEx &r, int color, int levels, PlaneMatrix<V> &pm) {
    if (r.lpMatrix == nullptr || color < 0 || color > 3) return false;
    const V *base = static_cast<const V *>(r.lpMatrix);
    if (r.info.nMatrixSize == -1) {
        const PATTERNINFO &p = r.info.patinfo[color];
        pm.cells = base + p.dwOffset;
        pm.side = static_cast<int>(p.dwSizeW);
    } else {
        int plane = (r.ucp.mode & HT_MODE_COLOUR) ? color : 0;
        pm.side = r.info.nMatrixSize;
        pm.cells = base + size_t(plane) * size_t(pm.side) * size_t(pm.side) * size_t(levels);
    }
    return pm.side > 0;
}

}  // namespace zv::ht

#endif
