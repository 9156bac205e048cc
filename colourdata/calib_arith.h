// The colour-data module's small calibration library: identity calibration tables in the widths
// the colour engine uses, 16.16 fixed-point division and multiplication, a hexadecimal text to
// bytes converter and the Dhalf copy and compare helpers. All exported; the colour-table getters
// fall back to the 12-bit identities when no engine calibration is available.
#ifndef ZV_COLOURDATA_CALIB_ARITH_H
#define ZV_COLOURDATA_CALIB_ARITH_H

#include <cstddef>
#include <cstdint>

#include "base/export.h"

// A 12-bit index runs 0 .. 4080 (255 x 16), so a 12-bit table holds 4081 entries per channel.
inline constexpr std::size_t kCalib12Entries = 4081;
inline constexpr std::size_t kCalib8Entries = 256;

// Identity tables; channels Y, M, C, K follow each other. A channel above 3 changes nothing.
ZV_EXPORT_C void dt_stateCalTableInit(uint8_t *table);
ZV_EXPORT_C void dt_cal1colTableInit(uint8_t *table, uint32_t channel);
ZV_EXPORT_C void dt_stateCalTableInit12(uint8_t *table);
ZV_EXPORT_C void dt_stateCalTableInit12Out12(uint16_t *table);
ZV_EXPORT_C void dt_stateCalTableInit12Out10(uint16_t **tables);
ZV_EXPORT_C void dt_cal1colTableInit12(uint8_t *table, uint32_t channel);
ZV_EXPORT_C void dt_cal1colTableInit12Out12(uint16_t *table, uint32_t channel);
ZV_EXPORT_C void dt_cal1colTableInit12Out10(uint16_t *table);

// 16.16 fixed point; results that do not fit saturate to 0x7FFFFFFF or 0x80000000 and fractions
// are truncated toward zero.
ZV_EXPORT_C int32_t ar_DivL16(int32_t a, int32_t b);
ZV_EXPORT_C int32_t ar_DivL16_double(int32_t a, int32_t b);
ZV_EXPORT_C int32_t ar_MulL16(int32_t a, int32_t b);

// Converts count pairs of hexadecimal characters into count bytes, then pads with 0xFF up to 8
// bytes. A negative count writes nothing; the text's terminating NUL is never read past (missing
// characters count as 0).
ZV_EXPORT_C void ConvertTable(const char *text, uint8_t *out, int16_t count);

// Dhalf patch values are 4 rows of 8 bytes, one row per colour. The first argument is unused.
ZV_EXPORT_C void dt_getDhalfOutValDiv(void *unused, const uint8_t *source, uint8_t *destination);
ZV_EXPORT_C void dt_getDhalfInValDiv(void *unused, const uint8_t *source, uint8_t *destination);
ZV_EXPORT_C void dt_getDhalfOutValDiv8(void *unused, const uint8_t *source, uint8_t *destination);
ZV_EXPORT_C void dt_getDhalfInValDiv8(void *unused, const uint8_t *source, uint8_t *destination);

// 0 when the 16 bytes equal standard entry number index, 1 at the first difference. Entry n of
// the standard record is the 16 bytes at standardEntries + 16 n.
ZV_EXPORT_C int32_t dt_stdDhalfCheck(uint32_t index, const uint8_t *values,
                                     const uint8_t *standardEntries);

#endif
