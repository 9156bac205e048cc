// The colour module's matching tables (kind 3) as the matching engine calls them, shared by the
// engine and by the colour-data module that fills them. Levels 1 to 4 come as tables of function
// pointers; level 5 as functions looked up by name.
#ifndef ZV_COLOUR_QEMVX_CMS_MODULE_H
#define ZV_COLOUR_QEMVX_CMS_MODULE_H

#include <cstdint>

using CmsRelease = void (*)(void **work);
using CmsSetup = int32_t (*)(void **work, const char *printerName, const char *dataFolder);
using CmsFreeCMDF = void (*)(void **work);
// Level 1 asks the profile name without the mono switch.
using CmsL1GetProfileName = char *(*)(void **work, const char *printerName, uint16_t pdlID,
                                      uint32_t dmColor, uint32_t colorDepth, uint32_t grossMode,
                                      uint32_t matchingOption, char *name);
using CmsGetProfileName = char *(*)(void **work, const char *printerName, uint16_t pdlID,
                                    uint32_t dmColor, uint32_t colorDepth, uint32_t grossMode,
                                    uint32_t matchingOption, uint32_t useColorPrfForMono,
                                    char *name);
using CmsGetProfileName2 = char *(*)(void **work, const char *printerName, uint16_t pdlID,
                                     uint32_t dmColor, uint32_t colorDepth, uint32_t grossMode,
                                     uint32_t matchingOption, uint32_t useColorPrfForMono,
                                     char *name, void *option);
using CmsGetLutID = int32_t (*)(void **work, const char *printerName, uint16_t pdlID,
                                uint32_t flag);
using CmsL2GetGammaTable = uint8_t *(*)(void **work, const char *printerName, uint16_t pdlID,
                                        uint32_t dmColor, uint32_t gammaLevel);
using CmsL3GetGammaTable = uint8_t *(*)(void **work, const char *printerName, uint16_t pdlID,
                                        uint32_t dmColor, uint32_t gammaLevel, int kind);
// Gamma-correction type, RGB-to-grey type and the colour-profile-for-mono switch.
using CmsGetValue = uint32_t (*)(void **work, const char *printerName, uint16_t pdlID);
using CmsGetLut = uint8_t *(*)(void **work, const char *printerName, uint16_t pdlID,
                               uint32_t dmColor, uint32_t matchGamma, int kind);
using CmsGetSubObjectCount = int32_t (*)(void **work, const char *printerName, uint16_t pdlID);
using CmsGetSubObjectData = int32_t (*)(void **work, const char *printerName, uint16_t pdlID,
                                        uint32_t index, uint32_t *subObjectType,
                                        uint32_t *initializeType, uint32_t *referenceType,
                                        uint32_t *threshold300, uint32_t *threshold600,
                                        uint32_t *threshold1200, uint32_t *threshold2400);
using CmsReservedSlot = void (*)();

// Slots are reached by position in the table, so the order and type of each one is a contract
// between both modules: a slot inserted or moved here shifts every later call to the wrong
// function.
struct CMS_LEVEL_1 {
    CmsRelease Release;
    // Setup, like the other slots, takes work by address, so the callee can store or replace the
    // pointer that the caller hands to the later calls.
    CmsSetup Setup;
    CmsL1GetProfileName lpfnCMSGetProfileName;
    CmsGetLutID lpfnCMSGetLutID;
    CmsL2GetGammaTable lpfnCMSGetGammaTable;
};

// The first five slots stand in the same order as in level 1, but the third takes the extra
// useColorPrfForMono argument, so a level 2 table must not be called through CMS_LEVEL_1.
struct CMS_LEVEL_2 {
    CmsRelease Release;
    CmsSetup Setup;
    CmsGetProfileName lpfnCMSL2GetProfileName;
    CmsGetLutID lpfnCMSL2GetLutID;
    CmsL2GetGammaTable lpfnCMSL2GetGammaTable;
    // This getter and the next two share one signature, so the compiler does not notice if they
    // are swapped; their order has to be kept by hand.
    CmsGetValue lpfnCMSL2GetGammaCorrection;
    CmsGetValue lpfnCMSL2GetRGBtoGray;
    CmsGetValue lpfnCMSL2GetUseColorPrfForMono;
};

// Levels 3 and 4 share one layout; their slot names differ only by the level's digit.
struct CMS_LEVEL_N {
    // FreeCMDF is the third slot here, which puts the profile-name call and those after it one
    // pointer further on than in level 2. The level must therefore be known before a table is
    // read.
    CmsRelease Release;
    CmsSetup Setup;
    CmsFreeCMDF FreeCMDF;
    CmsGetProfileName lpfnCMSGetProfileName;
    CmsGetLutID lpfnCMSGetLutID;
    // Unlike the level 2 call, this one takes a trailing kind, so one printer and gamma level can
    // give a different table for each kind.
    CmsL3GetGammaTable lpfnCMSGetGammaTable;
    CmsGetValue lpfnCMSGetGammaCorrection;
    CmsGetValue lpfnCMSGetRGBtoGray;
    CmsGetValue lpfnCMSGetUseColorPrfForMono;
    CmsGetLut lpfnCMSGetLut;
    CmsGetSubObjectCount lpfnCMSGetSubObjectCount;
    // One call describes one rule, picked by index and written through the out pointers. The four
    // thresholds match the four fields from which ThresholdAt picks by resolution.
    CmsGetSubObjectData lpfnCMSGetSubObjectData;
    // It has the arguments of lpfnCMSGetProfileName plus a trailing option pointer, and it has a
    // slot of its own, so the older call keeps its place and type.
    CmsGetProfileName2 lpfnCMSGetProfileName2;
    // Two unused pointers bring the table to 15 slots, 120 bytes where a pointer takes 8, and must
    // stay for the size to hold.
    CmsReservedSlot lpfnReserved[2];
};
using CMS_LEVEL_3 = CMS_LEVEL_N;
using CMS_LEVEL_4 = CMS_LEVEL_N;

// Level 5, by name.
using CmsL5Setup = int32_t (*)(void **work, const char *printerName, const char *dataFolder);
using CmsL5Release = void (*)(void **work);
using CmsL5FreeCMDF = void (*)(void *work);
using CmsL5GetProfileName2 = int32_t (*)(void *work, const char *printerName, uint32_t *switches,
                                         char *name, void *profileHandling);
using CmsL5GetRGBtoGray = uint32_t (*)(void *work, const char *printerName, uint16_t pdlID);

#endif
