// The colour module's matching getters: levels 2 to 4 fill the entry tables of kind 3, level 5
// is reached by name. Every answer comes from the printer's colour data file; a block that is
// missing, or whose words or names do not lie inside the loaded file, answers as "no data".
#ifndef ZV_COLOURDATA_CMS_GETTERS_H
#define ZV_COLOURDATA_CMS_GETTERS_H

#include <cstdint>

#include "base/export.h"
#include "colour/QEMVX/cms_module.h"

// Colour-matching blocks of the data file.
inline constexpr uint32_t kCmsProfileNames = 0x01000000;
// Shares its top byte with kCmsProfileNames and differs in the second byte, so a search has to
// compare the whole id, not the top byte alone.
inline constexpr uint32_t kCmsProfileNames2 = 0x01010000;
// Colour and Other variants lie 0x10000 apart: 0x02010000 against 0x02020000 here, and 0x07010200
// against 0x07020200 for the look-up tables.
inline constexpr uint32_t kCmsGammaColour = 0x02010000;
inline constexpr uint32_t kCmsGammaOther = 0x02020000;
inline constexpr uint32_t kCmsLutID = 0x03000000;
inline constexpr uint32_t kCmsGammaCorrection = 0x04000000;
inline constexpr uint32_t kCmsRGBtoGray = 0x05000000;
inline constexpr uint32_t kCmsUseColorPrfForMono = 0x06000000;
// The look-up table ids also carry 0x0200 in their low half, which the other ids here leave at
// zero; an id built from the top two bytes alone would not match.
inline constexpr uint32_t kCmsLutColour = 0x07010200;
inline constexpr uint32_t kCmsLutOther = 0x07020200;
// Index i stands for 0x08010000 + i * 0x10000, so index 2 is 0x08030000: the index counts from 0,
// the id's second byte from 1.
inline constexpr uint32_t kCmsSubObject[3] = {0x08010000, 0x08020000, 0x08030000};

// A copied look-up table is at least the 4096 DWORD nodes the engine's look-up reads.
inline constexpr uint32_t kCmsLutMinBytes = 4096 * 4;
// Profile name buffers are this large.
inline constexpr uint32_t kCmsNameSize = 1024;

// L is pasted into the names with ##, so it must be a bare digit: 2 gives CMSL2_GetLutID.
// GetProfileName is told no buffer length, so the caller has to supply kCmsNameSize bytes at name.
#define ZV_CMS_LEVEL_GETTERS(L)                                                                  \
    ZV_EXPORT_C uint32_t CMSL##L##_GetGammaCorrection(void **work, const char *printerName,      \
                                                      uint16_t pdlID);                           \
    ZV_EXPORT_C uint32_t CMSL##L##_GetRGBtoGray(void **work, const char *printerName,            \
                                                uint16_t pdlID);                                 \
    ZV_EXPORT_C uint32_t CMSL##L##_GetUseColorPrfForMono(void **work, const char *printerName,   \
                                                         uint16_t pdlID);                        \
    ZV_EXPORT_C int32_t CMSL##L##_GetLutID(void **work, const char *printerName, uint16_t pdlID, \
                                           uint32_t flag);                                       \
    ZV_EXPORT_C char *CMSL##L##_GetProfileName(                                                  \
        void **work, const char *printerName, uint16_t pdlID, uint32_t dmColor,                  \
        uint32_t colorDepth, uint32_t grossMode, uint32_t matchingOption,                        \
        uint32_t useColorPrfForMono, char *name);
// GetGammaTable and GetLut return a bare pointer with no size beside it. GetSubObjectData hands
// its results back through seven separate pointers, all uint32_t, so swapped arguments compile
// without a diagnostic.
#define ZV_CMS_LEVEL34_GETTERS(L)                                                               \
    ZV_EXPORT_C uint8_t *CMSL##L##_GetGammaTable(void **work, const char *printerName,          \
                                                 uint16_t pdlID, uint32_t dmColor,              \
                                                 uint32_t gammaLevel, int kind);                \
    ZV_EXPORT_C uint8_t *CMSL##L##_GetLut(void **work, const char *printerName, uint16_t pdlID, \
                                          uint32_t dmColor, uint32_t matchGamma, int kind);     \
    ZV_EXPORT_C int32_t CMSL##L##_GetSubObjectCount(void **work, const char *printerName,       \
                                                    uint16_t pdlID);                            \
    ZV_EXPORT_C int32_t CMSL##L##_GetSubObjectData(                                             \
        void **work, const char *printerName, uint16_t pdlID, uint32_t index,                   \
        uint32_t *subObjectType, uint32_t *initializeType, uint32_t *referenceType,             \
        uint32_t *threshold300, uint32_t *threshold600, uint32_t *threshold1200,                \
        uint32_t *threshold2400);                                                               \
    ZV_EXPORT_C char *CMSL##L##_GetProfileName2(                                                \
        void **work, const char *printerName, uint16_t pdlID, uint32_t dmColor,                 \
        uint32_t colorDepth, uint32_t grossMode, uint32_t matchingOption,                       \
        uint32_t useColorPrfForMono, char *name, void *option);

// Level 2 takes the common set alone, and its GetGammaTable is declared by hand because it has no
// kind argument. The expansions must stay above the #undef lines, which keep both helper macros
// from reaching files that include this header.
ZV_CMS_LEVEL_GETTERS(2)
ZV_CMS_LEVEL_GETTERS(3)
ZV_CMS_LEVEL_GETTERS(4)
ZV_CMS_LEVEL34_GETTERS(3)
ZV_CMS_LEVEL34_GETTERS(4)
ZV_EXPORT_C uint8_t *CMSL2_GetGammaTable(void **work, const char *printerName, uint16_t pdlID,
                                         uint32_t dmColor, uint32_t gammaLevel);
#undef ZV_CMS_LEVEL_GETTERS
#undef ZV_CMS_LEVEL34_GETTERS

// Level 5 takes work as void * where levels 2 to 4 take void **. A void ** converts silently to
// void *, so the compiler will not report a call that passes the wrong level of indirection.
ZV_EXPORT_C int32_t CMSL5_GetProfileName2(void *work, const char *printerName, uint32_t *switches,
                                          char *name, void *profileHandling);
// Work is a void * here too, although the remaining parameters match the level 2 to 4 getters of
// the same name.
ZV_EXPORT_C uint32_t CMSL5_GetRGBtoGray(void *work, const char *printerName, uint16_t pdlID);

#endif
