// The printer models this driver knows. Extend by adding rows; the first row whose name begins
// with the name the host gives wins, so a longer name that shares a shorter one's beginning must
// come after rows it should not shadow.
#include "pagedata/model_table.h"

#include <cstring>

namespace {

constexpr PluvParamBytes kNoParams{};
// Rendering parameters in record byte order: left A, left B, up lines A, up lines B, up shift A,
// up shift B (a signed byte), then the far distance 80 as two little-endian bytes.
constexpr PluvParamBytes kGradation{3, 6, 1, 1, 0, 250, 80, 0};
constexpr PluvParamBytes kToneWide{2, 1, 1, 1, 0, 251, 80, 0};
constexpr PluvParamBytes kToneNarrow{2, 1, 1, 1, 0, 8, 80, 0};

constexpr ModelRow kModels[] = {
    // name                              kind               PDL     device flag  tone        grad
    {"Zorvan LBP-M100 VKR II", kCompressPackBits, 0x0200, 4227, 0, kNoParams, kNoParams},
    {"Zorvan LBP-M110 VKR II", kCompressPackBits, 0x0200, 4176, 0, kNoParams, kNoParams},
    {"Zorvan LBP-M210 VKRII LT", kCompressPackBits, 0x0210, 4182, 0, kNoParams, kNoParams},
    {"Zorvan LBP-M310 VKRII LT", kCompressPackBits, 0x0210, 4193, 1, kNoParams, kNoParams},
    {"Zorvan LBP-C510 TEMSLX", kCompressPluv, 0x0300, 4193, 0, kToneWide, kGradation},
    {"Zorvan LBP-C520 TEMSLX", kCompressPluv, 0x0300, 4227, 1, kToneNarrow, kGradation},
    {"Zorvan LBP-C530 TEMSLX", kCompressPluv, 0x0300, 4182, 0, kToneWide, kGradation},
    {"Zorvan MFP-M410 DWELS2", kCompressMmr, 0x0400, 4176, 0, kNoParams, kNoParams},
    {"Zorvan MFP-M430 DWELS2", kCompressMmr, 0x0400, 4227, 0, kNoParams, kNoParams},
    {"Zorvan MFP-M420 DWELS2", kCompressJbig, 0x0400, 4182, 0, kNoParams, kNoParams},
    {"Zorvan MFP-C610 DWELS2", kCompressJbig, 0x0400, 4193, 0, kNoParams, kNoParams},
};

}  // namespace

std::span<const ModelRow> modelTable() {
    return kModels;
}

const ModelRow *modelRowAt(int modelIndex) {
    if (modelIndex < 0 || static_cast<std::size_t>(modelIndex) >= std::size(kModels)) {
        return nullptr;
    }
    return &kModels[modelIndex];
}

int getPrinterID(std::string_view modelName) {
    for (std::size_t i = 0; i < std::size(kModels); ++i) {
        if (kModels[i].name.starts_with(modelName)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int getPrinterID(const char *modelName) {
    return modelName == nullptr ? -1 : getPrinterID(std::string_view(modelName));
}
