// The matching getters of every level over the fuzzed data file (called from cmi_fuzz.cc): every
// getter, before and after the image is dropped, with the arguments that choose other blocks.
#include <cstdint>
#include <initializer_list>

#include "colour/QEMVX/cms_records.h"
#include "colourdata/cmi_module.h"
#include "colourdata/cms_getters.h"

namespace {

// The getter comes in as a member pointer because level 2 and levels 3 and 4 keep it in different
// table types. Twelve calls are made; flag fills three arguments at once, so those vary together
// and not independently.
template <typename Table>
void AskNames(const Table &table, auto getName, void **work, const char *printer) {
    char name[kCmsNameSize];
    for (uint32_t dmColor : {1u, 2u})
        for (uint32_t option : {0u, 4u, 5u})
            for (uint32_t flag : {0u, 1u})
                (table.*getName)(work, printer, 0xD000, dmColor, flag, flag, option, flag, name);
}

// Runs twice per level, before and after FreeCMDF, so nothing here may depend on the image still
// being loaded.
void AskLevel34(const CMS_LEVEL_N &table, void **work, const char *printer) {
    AskNames(table, &CMS_LEVEL_N::lpfnCMSGetProfileName, work, printer);
    PROFILEHANDLING handling{0, 1};
    CMSPARAMOPTION option{};
    // The option holds only a pointer, so handling has to live until the call below has returned.
    option.lpProfileHandling = &handling;
    char name[kCmsNameSize];
    table.lpfnCMSGetProfileName2(work, printer, 0, 2, 0, 1, 100, 0, name, &option);
    for (int kind = 0; kind < 3; ++kind) {
        for (uint32_t dmColor : {1u, 2u}) {
            for (uint32_t level = 0; level < 5; ++level) {
                if (uint8_t *gamma =
                        table.lpfnCMSGetGammaTable(work, printer, 0, dmColor, level, kind)) {
                    // A getter may return null, which is skipped; a table it does return must hold
                    // at least 256 bytes. The volatile store keeps the compiler from dropping the
                    // read.
                    volatile uint8_t last = gamma[255];
                    (void)last;
                }
            }
            if (uint8_t *lut = table.lpfnCMSGetLut(work, printer, 0, dmColor, 1, kind)) {
                // Reads the last byte of the smallest allowed table, so one that is cut short
                // shows up here.
                volatile uint8_t last = lut[kCmsLutMinBytes - 1];
                (void)last;
            }
        }
    }
    const int32_t count = table.lpfnCMSGetSubObjectCount(work, printer, 0);
    (void)count;
    uint32_t out[7];
    // Goes through indices 0 to 4 whatever the count was, so indices beyond the sub-objects
    // present are asked for too.
    for (uint32_t index = 0; index <= 4; ++index) {
        table.lpfnCMSGetSubObjectData(work, printer, 0, index, &out[0], &out[1], &out[2], &out[3],
                                      &out[4], &out[5], &out[6]);
    }
    table.lpfnCMSGetLutID(work, printer, 0, 0);
    table.lpfnCMSGetLutID(work, printer, 0, 1);
    table.lpfnCMSGetGammaCorrection(work, printer, 0);
    table.lpfnCMSGetRGBtoGray(work, printer, 0);
    table.lpfnCMSGetUseColorPrfForMono(work, printer, 0);
}

}  // namespace

void ExerciseCmsGetters(const char *printer, const char *folder) {
    const auto *two = static_cast<const CMS_LEVEL_2 *>(CMI_GetEntryPoint(3, 2));
    // The same pointer serves every level in turn, so each Release has to come before the next
    // Setup or the earlier work record would be lost.
    void *work = nullptr;
    two->Setup(&work, printer, folder);
    AskNames(*two, &CMS_LEVEL_2::lpfnCMSL2GetProfileName, &work, printer);
    for (uint32_t level = 0; level < 5; ++level) {
        if (uint8_t *gamma = two->lpfnCMSL2GetGammaTable(&work, printer, 0, 2, level)) {
            volatile uint8_t last = gamma[255];
            (void)last;
        }
    }
    two->lpfnCMSL2GetLutID(&work, printer, 0, 1);
    two->lpfnCMSL2GetRGBtoGray(&work, printer, 0);
    two->Release(&work);

    for (int level : {3, 4}) {
        const auto *table = static_cast<const CMS_LEVEL_N *>(CMI_GetEntryPoint(3, level));
        table->Setup(&work, printer, folder);
        AskLevel34(*table, &work, printer);
        // Drops the image between the two passes; the second one shows whether any getter still
        // reaches into it.
        table->FreeCMDF(&work);
        AskLevel34(*table, &work, printer);
        table->Release(&work);
    }

    // Level 5 is called directly and not through an entry table. Setup and Release take the
    // address of the work pointer, but the getters take the pointer itself.
    CMSL5_Setup(&work, printer, folder);
    char name[kCmsNameSize];
    uint32_t switches[3] = {};
    PROFILEHANDLING handling{0, 1};
    CMSL5_GetProfileName2(work, printer, switches, name, nullptr);
    // The same request again with a handling record, as the call above covers the null case.
    CMSL5_GetProfileName2(work, printer, switches, name, &handling);
    CMSL5_GetRGBtoGray(work, printer, 0x110);
    CMSL5_Release(&work);
}
