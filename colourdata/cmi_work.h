// Plain types of the colour-data module and its work records, one per level family; the engines
// keep the records opaque. Separate from the entry tables so the getters can include the colour
// engines' own record headers beside it.
#ifndef ZV_COLOURDATA_CMI_WORK_H
#define ZV_COLOURDATA_CMI_WORK_H

#include <cstddef>
#include <cstdint>

using CmiBool = int32_t;
using CmiLong = int32_t;
using CmiDword = uint32_t;
using CmiWord = uint16_t;

// Path buffers the callers hand in are this large and zero-filled.
inline constexpr std::size_t kCmiPathSize = 1024;

// Kinds of the level question.
inline constexpr CmiDword kCmiHalftone = 1;
inline constexpr CmiDword kCmiColourTable = 2;
inline constexpr CmiDword kCmiMatching = 3;

// Work records, one per level family; the engines keep them opaque. The per-object buffers and
// tables belong to the getters that fill them and are freed by Release.
struct CmiWorkImage {  // halftone 2, matching 2
    void *lpCMDF;
};
struct CmiWorkHT3 {
    void *lpCMDF;
    CmiDword dwUnused;
    CmiDword bFreeCMDF;
};
struct CmiWorkCMS {  // matching 3 and 4
    void *lpCMDF;
    void *lpBuffers[2][3];
    CmiDword bFreeCMDF;
};
struct CmiWorkCT {  // colour table 6 to 9
    void *lpCMDF;
    void *lpTables[4][3];
    CmiDword bFreeCMDF;
};
struct CmiWorkCT10 {
    void *lpCMDF;
    void *lpTables[4][3];
    void *lpCurves[4][3];
    CmiDword bFreeCMDF;
};
struct CmiWorkCMS5 {
    CmiDword dwZero;
    void *lpCMDF;
};

#endif
