// Fuzzes the colour data reader: arbitrary bytes go through the real loader (as a file) and then
// through every lookup, with the names and numbers the file itself offers and a few fixed ones.
// Whatever is found must lie inside the image.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/io.h"
#include "colour/ZvXPKE/cmdf_reader.h"

namespace {

// Each tag is asked of every image, present or not, so a lookup may answer with null or with a
// pointer into the image.
constexpr uint32_t kSignatures[] = {0x50524E54, 0x44415454, 0x48544454, 0x48545F44,
                                    0x43544454, 0x43545F44, 0x434D4454, 0x434D5344,
                                    0x43424454, 0x43425F44, 0x4B454454, 0x4B455F44};
constexpr uint32_t kIndexSignatures[] = {0x48544454, 0x43544454, 0x434D4454, 0x43424454,
                                         0x4B454454};
constexpr uint32_t kDataIDs[] = {0, 1, 2, 3, 5, 0x01010000, 0x05010000};

using Getter = int (*)(const void *, const char *, uint32_t, const void **, uint32_t *);
constexpr Getter kGetters[] = {ke_CMDFIF_GetHTdata,  ke_CMDFIF_GetCTdata,    ke_CMDFIF_GetCMSdata,
                               ke_CMDFIF_GetCBCdata, ke_CMDFIF_GetCalibdata, ke_CMDFIF_GetKEdata};

// Null counts as not found and passes. Only the start address is tested, with the end exclusive:
// in a 16-byte image offsets 0 to 15 pass and 16 aborts.
void Inside(const void *image, const void *pointer) {
    if (pointer == nullptr) return;
    const auto bytes = zv::cmdf::ImageBytes(image);
    const auto *p = static_cast<const uint8_t *>(pointer);
    if (p < bytes.data() || p >= bytes.data() + bytes.size()) std::abort();
}

// Only returned pointers are judged. Counts, levels and numbers are discarded, so those calls can
// fail only by crashing or hanging.
void Exercise(const void *image) {
    ke_CMDFIF_IsCMDF(image);
    ke_CMDFIF_GetTagCount(image);
    for (uint32_t signature : kSignatures) Inside(image, ke_CMDFIF_GetTagPtr(image, signature));

    std::vector<const char *> names = {nullptr, "P", "DefaultPrinter"};
    const uint32_t printers = ke_CMDFIF_GetPrinterCount(image);
    // Runs past both ends of the count: with 3 printers, n goes from 0 to 4. The cap of 20 bounds
    // the loop when the file claims a huge count.
    for (uint32_t n = 0; n <= printers + 1 && n < 20; ++n) {
        const char *name = ke_CMDFIF_GetPrinterName(image, n);
        Inside(image, name);
        // At most five names from the file join the three fixed ones, which holds the getter loops
        // below to 8 x 6 x 7 = 336 calls.
        if (name != nullptr && names.size() < 8) names.push_back(name);
    }
    for (const char *name : names) {
        ke_CMDFIF_GetDataTblNo(image, name);
        for (uint32_t kind = 0; kind <= 6; ++kind) {
            uint32_t level = 0;
            ke_CMDFIF_GetLevelInfo(image, name, kind, &level);
        }
        for (Getter getter : kGetters) {
            for (uint32_t id : kDataIDs) {
                // Reset for each call, so a getter that writes nothing leaves null rather than the
                // previous block.
                const void *block = nullptr;
                uint32_t size = 0;
                getter(image, name, id, &block, &size);
                Inside(image, block);
            }
        }
    }
    for (uint32_t table = 0; table < 4; ++table) {
        for (uint32_t kind = 0; kind <= 6; ++kind) {
            uint32_t level = 0, xx = 0;
            ke_CMDFIF_GetXXDataTblInfo(image, table, kind, &level, &xx);
        }
        for (uint32_t signature : kIndexSignatures) {
            ke_CMDFIF_GetXXDataCount(image, table, signature);
            for (uint32_t id : kDataIDs) {
                uint32_t dataNo = 0;
                ke_CMDFIF_GetXXDataInfo(image, table, signature, id, &dataNo);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    const int fd = memfd_create("cmdf", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    if (!zv::base::WriteAll(fd, data, size)) std::abort();
    // Opening this path gives a new file description at offset 0, although the write left fd at
    // its end. It resolves through fd, which must stay open until the load returns.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    void *image = ke_CMDFIF_LoadFile(path.c_str());
    close(fd);
    if (size > 0 && image == nullptr) std::abort();  // every non-empty file loads
    if (image != nullptr) {
        // Checked before the lookups because Inside takes its bounds from ImageBytes.
        if (zv::cmdf::ImageBytes(image).size() != size) std::abort();
        Exercise(image);
    }
    // Also reached with null, which only empty input can bring this far.
    ke_CMDFIF_Free(image);
    return 0;
}
