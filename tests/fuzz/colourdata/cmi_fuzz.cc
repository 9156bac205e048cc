// Fuzzes the colour-data module: arbitrary bytes become the data folder's colour data file and go
// through the level questions, an entry table's Setup, FreeCMDF and Release with its getters, the
// matching getters and the halftone getters, for one of the printer names the file itself lists
// or a few fixed ones. Which name, table, mode and halftone level an input exercises comes from
// its last two bytes: all of them for every input took seconds each, which left the fuzzer a
// handful of inputs a minute.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/io.h"
#include "base/unique_fd.h"
#include "colour/ZvXPKE/cmdf_reader.h"
#include "colour/CMLIB32/dither_info.h"
#include "colourdata/cmi_module.h"
#include "colourdata/ht_params.h"
#include "tests/fuzz/colourdata/ct_getters_fuzz.h"

// The matching getters (cms_getters_fuzz.cc).
void ExerciseCmsGetters(const char *printer, const char *folder);

namespace {

// One data folder for the whole run; the fallback file serves every printer outside the model
// table, and the first model row's file is the same file.
const std::string &Folder() {
    static const std::string folder = [] {
        char pattern[] = "/tmp/zvcmifuzz.XXXXXX";
        if (mkdtemp(pattern) == nullptr) std::abort();
        const std::string dir = pattern;
        if (symlink("CMDFKDK.DAT", (dir + "/ZvKD_01A.DAT").c_str()) != 0) std::abort();
        return dir;
    }();
    return folder;
}

void WriteDataFile(const uint8_t *data, size_t size) {
    zv::base::UniqueFd fd(
        open((Folder() + "/CMDFKDK.DAT").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd || !zv::base::WriteAll(fd.get(), data, size)) std::abort();
}

// Names the file lists, read through the module's own reader.
std::vector<std::string> PrinterNames() {
    std::vector<std::string> names = {"P", "DefaultPrinter", "Zorvan LBP-C510"};
    for (const std::string &model : CtModelNames()) names.push_back(model);
    void *image = ke_CMDFIF_LoadFile((Folder() + "/CMDFKDK.DAT").c_str());
    const uint32_t count = ke_CMDFIF_GetPrinterCount(image);
    for (uint32_t n = 0; n < count && n < 4; ++n) {
        if (const char *name = ke_CMDFIF_GetPrinterName(image, n)) names.emplace_back(name);
    }
    ke_CMDFIF_Free(image);
    return names;
}

// Reads every matrix byte a description promises.
volatile uint8_t gSink;
void Touch(const void *matrix, uint64_t bytes) {
    const auto *p = static_cast<const uint8_t *>(matrix);
    uint8_t sum = 0;
    for (uint64_t i = 0; i < bytes; ++i) sum ^= p[i];
    gSink = sum;
}

uint64_t Cells(uint32_t depth, uint32_t inBits) {
    return inBits > 8 ? (2u << depth) - 2 : (1u << depth) - 1;
}

void TouchDescription(const DITHERV6 &raw) {
    switch (raw.dwVersion) {
        case 1: {
            const auto &d = reinterpret_cast<const DITHERINFO &>(raw);
            Touch(d.lpDitherMatrix, uint64_t(d.dwColorCount) * d.dwMatrixWidth * d.dwMatrixHeight *
                                        Cells(d.dwBitDepth, 8));
            break;
        }
        case 3: {
            const auto &d = reinterpret_cast<const DITHERV3 &>(raw);
            Touch(d.lpDitherMatrix, uint64_t(d.dwColorCount) * d.dwMatrixWidth * d.dwMatrixHeight *
                                        Cells(d.dwBitDepth, d.dwInBitCount));
            break;
        }
        case 5: {
            const auto &d = reinterpret_cast<const DITHERV5 &>(raw);
            Touch(d.lpDitherMatrix, uint64_t(d.dwColorCount) * d.dwMatrixWidth * d.dwMatrixHeight *
                                        Cells(d.dwBitDepth, d.dwInBitCount));
            break;
        }
        case 2:
        case 4: {
            const auto &d = reinterpret_cast<const DITHERV4 &>(raw);
            const uint32_t inBits = raw.dwVersion == 4 ? d.dwInBitCount : 8;
            const uint32_t *wh = &d.dwMatrixWidthK;
            // Versions 2 and 4 share the layout up to the input bit count.
            void *const *planes = raw.dwVersion == 4
                                      ? &d.lpDitherMatrixK
                                      : &reinterpret_cast<const DITHERV2 &>(raw).lpDitherMatrixK;
            for (int p = 0; p < 4; ++p)
                Touch(planes[p], uint64_t(wh[2 * p]) * wh[2 * p + 1] * Cells(d.dwBitDepth, inBits));
            break;
        }
        case 6: {
            const void *planes[] = {raw.lpDitherMatrixK, raw.lpDitherMatrixY, raw.lpDitherMatrixM,
                                    raw.lpDitherMatrixC};
            for (int p = 0; p < 4; ++p)
                Touch(planes[p], uint64_t(raw.plane[p].dwMatrixWidth) *
                                     raw.plane[p].dwMatrixHeight *
                                     Cells(raw.dwBitDepth, raw.dwInBitCount));
            break;
        }
        default: std::abort();
    }
}

// Each table's lifecycle slots sit first: Release, Setup, then FreeCMDF where the level has one.
void ExerciseTable(const void *table, bool hasFreeCMDF, const char *printer,
                   CmiLong colourTableLevel, const uint8_t *data, size_t size, unsigned modeIndex) {
    const auto *slots = static_cast<const CmiRelease *>(table);
    const CmiRelease release = slots[0];
    const auto setup = reinterpret_cast<const CmiSetup *>(table)[1];
    void *work = nullptr;
    setup(&work, printer, Folder().c_str());
    if (colourTableLevel >= 6 && colourTableLevel <= 10) {
        // The calibration record is large; it is made only for the getters that read it.
        const CtFuzzCalibration calib(data, size);
        ExerciseCtGetters(colourTableLevel, &work, printer, calib, modeIndex);
    }
    if (hasFreeCMDF) {
        reinterpret_cast<const CmiFreeCMDF *>(table)[2](&work);
    }
    release(&work);
    if (work != nullptr) std::abort();
}

// Every halftone getter on one level, for settings that reach every family, depth, variant,
// toner-save, TBIC and edge identifier. Descriptions are read whole, so a pointer or size the
// getters let through from a hostile file shows as an overread here.
void ExerciseHalftone(const char *printer, CmiLong level) {
    constexpr int16_t kModes[] = {0x00, 0x01, 0x20, 0x80, 0x81};
    constexpr int16_t kDithers[] = {0x0000, 0x0001, 0x0002, 0x0004, 0x0008, 0x0009, 0x0010,
                                    0x0020, 0x0080, 0x0200, 0x0801, 0x2000, 0x2002, 0x2092};
    {
        void *work = nullptr;
        (level == 2 ? HTL2_Setup : HTL3_Setup)(&work, printer, Folder().c_str());
        for (int16_t mode : kModes) {
            for (int16_t dither : kDithers) {
                for (auto getter : {HT_GetDitherInfo, HT_GetDitherInfoL3, HT_GetEdgeDitherInfoL3}) {
                    DITHERV6 description{};
                    if (getter(&work, printer, 0xD000, &description, mode, dither, 9, 1) != nullptr)
                        TouchDescription(description);
                }
                uint8_t table[kHtTbicTableSize];
                HT_GetTbicTable(&work, printer, 0xD000, mode, dither, table);
                HT_GetTbicTableL3(&work, printer, 0xD000, mode, dither, table);
            }
        }
        HTL3_GetSubObjectCount(&work, printer, 0xD000);
        for (CmiDword index = 0; index <= 4; ++index) {
            CmiDword w[7];
            HTL3_GetSubObjectData(&work, printer, 0xD000, index, &w[0], &w[1], &w[2], &w[3], &w[4],
                                  &w[5], &w[6]);
        }
        HTL3_GetEdgeFlag(&work, printer, 0xD000);
        (level == 2 ? HTL2_Release : HTL3_Release)(&work);
    }
}

// The slice of the module an input exercises, from its last two bytes.
struct Pick {
    Pick(const uint8_t *data, size_t size) {
        const unsigned low = size > 0 ? data[size - 1] : 0;
        const unsigned high = size > 1 ? data[size - 2] : 0;
        name = high;
        table = low;
        mode = high >> 4;
        halftoneLevel = 2 + (high >> 3 & 1);
    }
    unsigned name, table, mode;
    CmiLong halftoneLevel;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    WriteDataFile(data, size);
    const Pick pick(data, size);
    const char *folder = Folder().c_str();
    const std::vector<std::string> names = PrinterNames();
    const std::string &name = names[pick.name % names.size()];
    for (CmiDword kind = 0; kind <= 6; ++kind) CMI_GetLevelInfo(name.c_str(), 0xD000, kind, folder);
    // Any table, whatever level the file claims: the engines trust the module's answer, the
    // module must not trust the file. The colour tables come up twice as often as the others,
    // as they have the most getters.
    const CmiDword kind = std::array<CmiDword, 4>{1, 2, 3, 2}[pick.table % 4];
    const CmiLong level = 2 + static_cast<CmiLong>(pick.table / 4 % 9);
    if (const void *table = CMI_GetEntryPoint(kind, level)) {
        const bool hasFree = level != 2 || kind == kCmiColourTable;
        ExerciseTable(table, hasFree, name.c_str(), kind == kCmiColourTable ? level : 0, data, size,
                      pick.mode);
    }
    ExerciseCmsGetters(name.c_str(), folder);
    void *work = nullptr;
    CMSL5_Setup(&work, name.c_str(), folder);
    CMSL5_FreeCMDF(work);
    CMSL5_Release(&work);
    ExerciseHalftone(name.c_str(), pick.halftoneLevel);
    return 0;
}
