// Colour-table parameters from the colour module. Until the module binding is in place the loader
// answers as a missing module does, and the object keeps its defaults.
#include "colour/CMLIB32/ctparam.h"

#include "colour/portability/wcl.h"

namespace {

template <class Rec>
void ReleaseOwned(Rec &rec) {
    void *heap = zrWclGetProcessHeap();
    for (int k = 0; k < 3; ++k) {
        const FLAGALLOCATED &flags = rec.FlagAllocated[k];
        if (flags.bAllocatedLut1 && rec.lutparam[k].lpLut1)
            zrWclHeapFree(heap, 0, rec.lutparam[k].lpLut1);
        if (flags.bAllocatedLut2 && rec.lutparam[k].lpLut2)
            zrWclHeapFree(heap, 0, rec.lutparam[k].lpLut2);
        uint8_t *gamma = rec.monoTonerSaveGamma[k].lpMonoTonerSaveGamma;
        if (flags.bAllocatedMonoTonerSaveGamma && gamma) zrWclHeapFree(heap, 0, gamma);
    }
}

}  // namespace

extern "C" {

int32_t ct_GetParamFromInfoFile(CTPARAMEX *, const char *, uint16_t) {
    return 0;
}

int32_t ct_GetParamFromInfoFile2(CTPARAMEX2 *, const char *, uint16_t) {
    return 0;
}

int32_t ct_ReleaseMemory(CTPARAMEX *lpctparamEx) {
    if (lpctparamEx) ReleaseOwned(*lpctparamEx);
    return 1;
}

int32_t ct_ReleaseMemory2(CTPARAMEX2 *lpctparamEx2) {
    if (lpctparamEx2) ReleaseOwned(*lpctparamEx2);
    return 1;
}

}  // extern "C"
