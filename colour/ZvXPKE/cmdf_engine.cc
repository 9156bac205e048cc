// The colour engine's own entry points of the colour data reader: its images come from the
// engine's work memory, and only the engine reads image-enhancement blocks.
#include "colour/ZvXPKE/cmdf_reader.h"
#include "colour/ZvXPKE/cmi_memory.h"

namespace {
void ReleaseWorkMemory(void *block) {
    CMI_FREEMEM(block);
}
}  // namespace

void *ke_CMDFIF_LoadFile(const char *fileName) {
    return zv::cmdf::LoadImage(fileName, CMI_ALLOCMEM, ReleaseWorkMemory);
}

int ke_CMDFIF_Free(void *image) {
    zv::cmdf::FreeImage(image, ReleaseWorkMemory);
    return 1;
}

int ke_CMDFIF_GetKEdata(const void *image, const char *printerName, uint32_t dataID,
                        const void **blockOut, uint32_t *sizeOut) {
    return zv::cmdf::BlockGetter(image, printerName, zv::cmdf::BlockFamily::kImageEnhancement,
                                 dataID, blockOut, sizeOut);
}
