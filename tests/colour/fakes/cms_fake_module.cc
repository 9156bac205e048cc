// A fake colour module answering kind 3 only: the level the test scripts, a level-3 table whose
// lifecycle slots note themselves, and the level-5 functions by name. Loading and unloading are
// counted, so a test sees in which order the engine ends its objects and the module.
#include <cstdint>
#include <cstring>

#include "colour/QEMVX/cms_module.h"
#include "tests/colour/fakes/cms_fake_log.h"

namespace {

int gWork;

__attribute__((constructor)) void Loaded() {
    CmsFake_Count(1);
    CmsFake_Note("load");
}
__attribute__((destructor)) void Unloaded() {
    CmsFake_Count(-1);
    CmsFake_Note("unload");
}

int32_t Setup(void **work, const char *, const char *) {
    CmsFake_Note("Setup");
    *work = &gWork;
    return 1;
}
void Release(void **work) {
    CmsFake_Note("Release");
    *work = nullptr;
}
void FreeCMDF(void **) {
    CmsFake_Note("FreeCMDF");
}

constexpr CMS_LEVEL_N kLevel3 = {Release, Setup,   FreeCMDF, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr,  nullptr, nullptr, nullptr, {}};

}  // namespace

extern "C" {
__attribute__((visibility("default"))) int32_t CMI_GetLevelInfo(const char *, uint16_t,
                                                                uint32_t kind, const char *) {
    return kind == 3 ? CmsFake_Level() : 0;
}
__attribute__((visibility("default"))) void *CMI_GetEntryPoint(uint32_t kind, int32_t level) {
    return kind == 3 && (level == 3 || level == 4) ? const_cast<CMS_LEVEL_N *>(&kLevel3) : nullptr;
}
__attribute__((visibility("default"))) int32_t CMSL5_Setup(void **work, const char *printer,
                                                           const char *folder) {
    CmsFake_Note("CMSL5_Setup");
    return Setup(work, printer, folder);
}
__attribute__((visibility("default"))) void CMSL5_Release(void **work) {
    CmsFake_Note("CMSL5_Release");
    *work = nullptr;
}
__attribute__((visibility("default"))) void CMSL5_FreeCMDF(void *) {
    CmsFake_Note("CMSL5_FreeCMDF");
}
__attribute__((visibility("default"))) int32_t CMSL5_GetProfileName2(void *, const char *,
                                                                     uint32_t *, char *name,
                                                                     void *) {
    std::strcpy(name, "ZVL110A.icc");
    return 1;
}
__attribute__((visibility("default"))) uint32_t CMSL5_GetRGBtoGray(void *, const char *, uint16_t) {
    return 4;
}
}
