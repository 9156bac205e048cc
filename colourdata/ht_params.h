// The halftone getters of the colour-data module: dither descriptions, TBIC tables, sub-objects
// and edge dithers, each read from a halftone block of the printer's colour data file. A block
// that does not hold what its header promises counts as missing, so the engine keeps its
// built-in dithers for that object. Descriptions point into the loaded image and stay valid until
// FreeCMDF or Release.
#ifndef ZV_COLOURDATA_HT_PARAMS_H
#define ZV_COLOURDATA_HT_PARAMS_H

#include <cstdint>

#include "base/export.h"
#include "colourdata/cmi_module.h"

// Halftone data identifiers of the colour data file.
inline constexpr CmiDword kHtTonerSave1bit = 0x01000107;
inline constexpr CmiDword kHtTonerSave2bit = 0x01000207;
inline constexpr CmiDword kHtTonerSave4bit = 0x01000307;
inline constexpr CmiDword kHtTbicColour = 0x02010000;
inline constexpr CmiDword kHtTbic600 = 0x02020000;
inline constexpr CmiDword kHtTbicMono = 0x02030000;
inline constexpr CmiDword dwHtSubObjectID[3] = {0x03010000, 0x03020000, 0x03030000};
inline constexpr CmiDword kHtEdgeFlag = 0x04000000;

// The engine's TBIC conversion table is this large; longer blocks are cut to it.
inline constexpr std::size_t kHtTbicTableSize = 1024;

// Level 2 (HT_LEVEL_2).
ZV_EXPORT_C void *HT_GetDitherInfo(void **work, const char *printerName, CmiWord pdlID,
                                   void *description, int16_t mode, int16_t dither,
                                   int16_t paperSize, int16_t orientation);
ZV_EXPORT_C CmiBool HT_GetTbicTable(void **work, const char *printerName, CmiWord pdlID,
                                    int16_t mode, int16_t dither, uint8_t *table);

// Level 3 (HT_LEVEL_3).
ZV_EXPORT_C void *HT_GetDitherInfoL3(void **work, const char *printerName, CmiWord pdlID,
                                     void *description, int16_t mode, int16_t dither,
                                     int16_t paperSize, int16_t orientation);
ZV_EXPORT_C void *HT_GetEdgeDitherInfoL3(void **work, const char *printerName, CmiWord pdlID,
                                         void *description, int16_t mode, int16_t dither,
                                         int16_t paperSize, int16_t orientation);
ZV_EXPORT_C CmiBool HT_GetTbicTableL3(void **work, const char *printerName, CmiWord pdlID,
                                      int16_t mode, int16_t dither, uint8_t *table);
ZV_EXPORT_C CmiLong HTL3_GetSubObjectCount(void **work, const char *printerName, CmiWord pdlID);
ZV_EXPORT_C CmiBool HTL3_GetSubObjectData(void **work, const char *printerName, CmiWord pdlID,
                                          CmiDword index, CmiDword *subObjectType,
                                          CmiDword *initializeType, CmiDword *referenceType,
                                          CmiDword *threshold300, CmiDword *threshold600,
                                          CmiDword *threshold1200, CmiDword *threshold2400);
ZV_EXPORT_C CmiBool HTL3_GetEdgeFlag(void **work, const char *printerName, CmiWord pdlID);

// The work of the dither getters, on the record itself (the address the engine's work pointer
// holds). Each answers the filled description or null.
ZV_EXPORT_C void *ht_GetDitherInfoFromCMDF(void *work, const char *printerName, void *description,
                                           int16_t mode, int16_t dither, int16_t paperSize,
                                           int16_t orientation);
ZV_EXPORT_C void *ht_GetTonerSaveDitherInfoFromCMDF(void *work, const char *printerName,
                                                    void *description, int16_t mode, int16_t dither,
                                                    int16_t paperSize, int16_t orientation);
ZV_EXPORT_C void *ht_GetDitherInfoFromCMDFL3(void *work, const char *printerName, void *description,
                                             int16_t mode, int16_t dither, int16_t paperSize,
                                             int16_t orientation);
ZV_EXPORT_C void *ht_GetEdgeDitherInfoFromCMDFL3(void *work, const char *printerName,
                                                 void *description, int16_t mode, int16_t dither,
                                                 int16_t paperSize, int16_t orientation);

#endif
