// Fixed colour conversions of the matching engine (table look-ups and integer sums, no profile),
// the 16-node tetrahedral look-up, profile file mapping and wide/multibyte name conversion.
#ifndef ZV_COLOUR_QEMVX_CMS_FIXED_H
#define ZV_COLOUR_QEMVX_CMS_FIXED_H

#include <cstdint>
#include <span>

#include "base/export.h"

// KWT RGB: linear light raised to 0.6; KWT grey is the grey of that space.
ZV_EXPORT_C uint8_t KWTconv_KWTRGBtoKWTGray(uint8_t byR, uint8_t byG, uint8_t byB);
ZV_EXPORT_C uint8_t KWTconv_sRGBtoKWTGray(uint8_t byR, uint8_t byG, uint8_t byB);
ZV_EXPORT_C void KWTconv_sRGBtoKWTRGB(uint8_t *lpR, uint8_t *lpG, uint8_t *lpB);

// A 16 × 16 × 16 grid of DWORD nodes (R, G, B in the first three bytes) at 0, 17, ..., 255;
// FALSE with nothing changed when a pointer is null.
inline constexpr int kLutNodes = 4096;
ZV_EXPORT_C int32_t cms_Lut_Type1(const uint32_t *lpdwLut, uint8_t *lpR, uint8_t *lpG,
                                  uint8_t *lpB);

ZV_EXPORT_C uint8_t GrayConv_sRGB2sGray(uint8_t byInR, uint8_t byInG, uint8_t byInB);
// The sRGB grey through the object's 256-entry table, or unchanged without one.
ZV_EXPORT_C uint8_t GrayConv_sRGB2dGray(const uint8_t *lpLut, uint8_t byInR, uint8_t byInG,
                                        uint8_t byInB);
ZV_EXPORT_C uint8_t GrayConv_dRGB2dGray(uint8_t byInR, uint8_t byInG, uint8_t byInB);

// Maps a whole file read-only; the view goes to *phModule and *ppData (and its size to *pSize
// when asked). FALSE, with the outputs untouched, when the file cannot be opened or mapped.
ZV_EXPORT_C int32_t MAPFILE(const wchar_t *pwstrFilename, void **phModule, uint8_t **ppData,
                            uint32_t *pSize);
// Whole-string conversions; the caller gives 4 × length + 4 bytes (toExANSI) or length + 1 wide
// characters (toExUNICODE). A failed conversion leaves the empty string.
ZV_EXPORT_C char *toExANSI(char *pszDst, const wchar_t *pwszSrc);
ZV_EXPORT_C wchar_t *toExUNICODE(wchar_t *pwszDst, const char *pszSrc);

namespace zv::cms {

// Bounded forms for fixed buffers: a name that does not fit whole, terminator included, is
// refused (false, empty output) rather than cut, since a cut name would name another file.
bool NarrowInto(std::span<char> out, const wchar_t *source);
bool WidenInto(std::span<wchar_t> out, const char *source);

}  // namespace zv::cms

#endif
