// Fuzzes the colour-data module: arbitrary bytes become the data folder's colour data file and go
// through every level question, every entry table's Setup, FreeCMDF and Release, and every getter
// the tables offer, for the printer names the file itself lists and a few fixed ones.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/io.h"
#include "base/unique_fd.h"
#include "colour/ZvXPKE/cmdf_reader.h"
#include "colourdata/cmi_module.h"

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
    void *image = ke_CMDFIF_LoadFile((Folder() + "/CMDFKDK.DAT").c_str());
    const uint32_t count = ke_CMDFIF_GetPrinterCount(image);
    for (uint32_t n = 0; n < count && n < 4; ++n) {
        if (const char *name = ke_CMDFIF_GetPrinterName(image, n)) names.emplace_back(name);
    }
    ke_CMDFIF_Free(image);
    return names;
}

// Each table's lifecycle slots sit first: Release, Setup, then FreeCMDF where the level has one.
void ExerciseTable(const void *table, bool hasFreeCMDF, const char *printer) {
    const auto *slots = static_cast<const CmiRelease *>(table);
    const CmiRelease release = slots[0];
    const auto setup = reinterpret_cast<const CmiSetup *>(table)[1];
    void *work = nullptr;
    setup(&work, printer, Folder().c_str());
    if (hasFreeCMDF) {
        reinterpret_cast<const CmiFreeCMDF *>(table)[2](&work);
    }
    release(&work);
    if (work != nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    WriteDataFile(data, size);
    const char *folder = Folder().c_str();
    for (const std::string &name : PrinterNames()) {
        for (CmiDword kind = 0; kind <= 6; ++kind) {
            CMI_GetLevelInfo(name.c_str(), 0xD000, kind, folder);
        }
        // Every table, whatever level the file claims: the engines trust the module's answer,
        // the module must not trust the file.
        for (CmiDword kind = 1; kind <= 3; ++kind) {
            for (CmiLong level = 2; level <= 10; ++level) {
                const void *table = CMI_GetEntryPoint(kind, level);
                if (table == nullptr) continue;
                const bool hasFree = level != 2 || kind == kCmiColourTable;
                ExerciseTable(table, hasFree, name.c_str());
            }
        }
        ExerciseCmsGetters(name.c_str(), folder);
        void *work = nullptr;
        CMSL5_Setup(&work, name.c_str(), folder);
        CMSL5_FreeCMDF(work);
        CMSL5_Release(&work);
    }
    return 0;
}
