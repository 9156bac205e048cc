// Which colour data file serves a printer: a file named after a checksum of the queue's model
// name wins, else the model table, else the family's fallback file.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "colour/portability/wcl.h"
#include "colourdata/cmi_module.h"

namespace {

struct ModelRow {
    const char *model;
    const char *files[3];
};

constexpr ModelRow kModels[] = {
#include "colourdata/cmdf_models.inc"
};
constexpr ModelRow kFallback = {nullptr, {"CMDFKDK.DAT", nullptr, nullptr}};

// The byte-wise checksum in two nibble steps. The last entry of the high table is 0x4600, not the
// 0x4400 of the textbook table: the names of the shipped files were made with it.
constexpr std::array<uint32_t, 16> kCrcLow = {0x0000, 0xC0C1, 0xC181, 0x0140, 0xC301, 0x03C0,
                                              0x0280, 0xC241, 0xC601, 0x06C0, 0x0780, 0xC741,
                                              0x0500, 0xC5C1, 0xC481, 0x0440};
constexpr std::array<uint32_t, 16> kCrcHigh = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00,
                                               0x2800, 0xE401, 0xA001, 0x6C00, 0x7800, 0xB401,
                                               0x5000, 0x9C01, 0x8801, 0x4600};

constexpr std::string_view kPdlCode = "KD";

uint16_t NameChecksum(std::string_view name) {
    uint32_t sum = 0;
    for (const char c : name) {
        const uint32_t t = (sum ^ uint8_t(c)) & 0xFF;
        sum = (sum >> 8) ^ kCrcLow[t & 0x0F] ^ kCrcHigh[t >> 4];
    }
    return uint16_t(sum);
}

// Writes folder + "/" + file into the caller's path buffer. A path that would not fit (or a
// missing folder) is refused, never cut: the buffer is left empty so the file counts as missing.
bool JoinPath(const char *folder, std::string_view file, char *path) {
    path[0] = '\0';
    if (folder == nullptr) return false;
    const std::string_view dir(folder);
    if (dir.size() + 1 + file.size() >= kCmiPathSize) return false;
    std::memcpy(path, dir.data(), dir.size());
    path[dir.size()] = '/';
    std::memcpy(path + dir.size() + 1, file.data(), file.size());
    path[dir.size() + 1 + file.size()] = '\0';
    return true;
}

// Either name may be a prefix of the other; an empty name matches any row.
bool PrefixMatch(std::string_view printer, std::string_view model) {
    const std::size_t n = std::min(printer.size(), model.size());
    return printer.substr(0, n) == model.substr(0, n);
}

}  // namespace

void GetPDLString(char *out) {
    if (out == nullptr) return;
    std::memcpy(out, kPdlCode.data(), kPdlCode.size());
    out[kPdlCode.size()] = '\0';
}

CmiBool IsExistFile(const char *path) {
    if (path == nullptr || path[0] == '\0') return 0;
    constexpr uint32_t kReadAccess = 0x80000000, kShareRead = 1, kOpenExisting = 3, kNormal = 0x80;
    WclHandle *file =
        zrWclCreateFile(path, kReadAccess, kShareRead, nullptr, kOpenExisting, kNormal, nullptr);
    if (file == nullptr) return 0;
    const bool sized = zrwclGetFileSize(file, nullptr) != 0xFFFFFFFF;
    zrWclCloseHandle(file);
    return sized ? 1 : 0;
}

CmiBool GetCMDFCRCName(char *printerName, const char *dataFolder, char *path) {
    if (printerName == nullptr || path == nullptr) return 0;
    char file[16] = {};
    std::snprintf(file, sizeof file, "Zv%.2s%04X.DAT", kPdlCode.data(),
                  unsigned(NameChecksum(printerName)));
    char candidate[kCmiPathSize] = {};
    if (!JoinPath(dataFolder, file, candidate) || !IsExistFile(candidate)) return 0;
    std::memcpy(path, candidate, kCmiPathSize);
    return 1;
}

char *GetCMDFName(const char *printerName, const char *dataFolder, char *path) {
    if (path == nullptr) return nullptr;
    if (printerName == nullptr) return path;
    const ModelRow *row = &kFallback;
    for (const ModelRow &model : kModels) {
        if (PrefixMatch(printerName, model.model)) {
            row = &model;
            break;
        }
    }
    for (const char *file : row->files) {
        if (file == nullptr) break;
        if (JoinPath(dataFolder, file, path) && IsExistFile(path)) break;
    }
    return path;
}

char *GetCMDFFileName(char *printerName, const char *dataFolder, char *path) {
    if (GetCMDFCRCName(printerName, dataFolder, path)) return path;
    return GetCMDFName(printerName, dataFolder, path);
}

int GetPrnCount() {
    return int(std::size(kModels));
}

int GetPrnName(int index, char *out) {
    // Tools pass an index from their own loop; one outside the table answers nothing.
    if (out == nullptr || index < 0 || index >= GetPrnCount()) return 0;
    const std::string_view name = kModels[index].model;
    std::memcpy(out, name.data(), name.size());
    out[name.size()] = '\0';
    return int(name.size());
}
