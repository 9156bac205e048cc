// Printer identification for the colour engines: the printer ID that selects built-in behaviour,
// and the file name of the colour-data module to load, from a small built-in table and a fixed
// rule on the PDL ID. Read-only; safe on any thread.
#ifndef ZV_COLOUR_CMLIB32_PRN_ID_H
#define ZV_COLOUR_CMLIB32_PRN_ID_H

#include <cstdint>

#include "base/export.h"

// One printer the engine knows by name. The table ends at the first row whose prnID is 0.
struct PrnIDEntry {
    const char *lpszPrnName;
    uint16_t pdlID;
    uint16_t prnID;
    const char *lpszInfoFileName;  // module file stem, or null
    const char *lpszInfoFileType;  // module file extension, or null
};
extern "C" const PrnIDEntry PrnIDTable[];

// The one printer of the table, matched exactly.
inline constexpr const char *kTablePrinterName = "Zorvan LBP-C510 TEMSLX";

// Never 0: the table's ID for a listed name, else one chosen by the PDL ID.
ZV_EXPORT_C uint16_t GetPrnID(const char *lpcsz, uint16_t PdlID);
// The table's ID for the name, or 0 (the PDL ID is not used).
ZV_EXPORT_C uint16_t IsSupportPrn(const char *lpcsz, uint16_t PdlID);
ZV_EXPORT_C uint16_t getPrnID(const char *lpcsz, uint16_t PdlID);
// Writes the colour-module file name to lpszInfoFileName (at most 16 bytes with the
// terminator for every name this build can give) and returns it; null for a null buffer or a
// listed printer whose row names no module.
ZV_EXPORT_C char *GetInfoFileName(const char *lpcsz, uint16_t PdlID, char *lpszInfoFileName);
ZV_EXPORT_C int32_t GetPrnCount();
// The name and PDL ID of row lIndex (0 up to GetPrnCount() - 1); 0 and nothing written for an
// index outside the table or a null buffer.
ZV_EXPORT_C int32_t GetPrnName(int32_t lIndex, char *lpszPrnName);
ZV_EXPORT_C uint16_t GetPrnPdlID(int32_t lIndex);

// Null-tolerant string helpers of the colour engine.
// Copies with the terminator; the number of characters copied, 0 when either is null.
ZV_EXPORT_C int my_fstrcpy(char *dst, const char *src);
// Appends; a pointer just past the written terminator (dst when either is null).
ZV_EXPORT_C char *my_fstrcat(char *dst, const char *src);
// The length as a 16-bit count, 0 for null.
ZV_EXPORT_C uint16_t my_fstrlen(const char *s);
// 1 when both strings are equal, else 0 (an equality test, not an ordering).
ZV_EXPORT_C int my_fstrcmp(const char *a, const char *b);

#endif
