/*
 * Drives the search for a colour data file through ke_GetCMDFFileName. The checksum path writes
 * nameOut only when its file can be opened, while the table path may leave the name of an absent
 * file, so callers must still expect the load to fail. Names are built in a std::string and copied
 * out once they are known to fit. The string and raster-operation helpers stand apart from that
 * search and keep no state.
 */
#include "colour/ZvXPKE/ke_naming.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "base/unique_fd.h"
#include "colour/CMLIB32/prn_id.h"

extern "C" {

const KePdlString ke_pdlstr[] = {
    {0x0000, "T4"}, {0x0100, "M5"}, {0x0110, "M5"}, {0x0200, "M6"},
    {0x6000, "KD"}, {0xC000, "QX"}, {0xFFFF, ""},
};

const KeCmdfInfo ke_cmdfinfo[] = {
    {kTablePrinterName, {"CMDFC510.DAT", nullptr, nullptr}},
    {nullptr, {"CMDFKDK.DAT", nullptr, nullptr}},
};

// Nibble tables of the reflected CRC-16 with polynomial 0xA001. Entry 15 of the high table
// differs from that CRC; existing file names were made with it.
const uint16_t KE_CRC16a[16] = {0x0000, 0xC0C1, 0xC181, 0x0140, 0xC301, 0x03C0, 0x0280, 0xC241,
                                0xC601, 0x06C0, 0x0780, 0xC741, 0x0500, 0xC5C1, 0xC481, 0x0440};
const uint16_t KE_CRC16b[16] = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00, 0x2800, 0xE401,
                                0xA001, 0x6C00, 0x7800, 0xB401, 0x5000, 0x9C01, 0x8801, 0x4600};

// Looks up the low nibble in one table and the high nibble in the other, starting from 0. For "A"
// (41 hex), entries 1 and 4 give C0C1 ^ F001 = 30C0.
uint16_t ke_NameChecksum(const char *name) {
    uint16_t crc = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; ++p) {
        const unsigned i = (crc ^ *p) & 0xFF;
        crc = static_cast<uint16_t>((crc >> 8) ^ KE_CRC16a[i & 15] ^ KE_CRC16b[i >> 4]);
    }
    return crc;
}

// codeOut needs three bytes. An unknown id leaves it as it was and returns 0xFFFF.
uint16_t ke_GetPDLString(uint16_t pdlID, char *codeOut) {
    for (const KePdlString *row = ke_pdlstr; row->pdlID != 0xFFFF; ++row) {
        if (row->pdlID == pdlID) {
            if (codeOut) std::strcpy(codeOut, row->code);
            return pdlID;
        }
    }
    return 0xFFFF;
}

// Opens the file rather than just looking it up, so one that cannot be read counts as absent.
int ke_IsExistFile(const char *path) {
    if (!path) return 0;
    zv::base::UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    struct stat st {};
    return fd.valid() && ::fstat(fd.get(), &st) == 0 ? 1 : 0;
}

}  // extern "C"

namespace {

bool Fits(const std::string &name) {
    return name.size() < kKeNameBufferSize;
}

void CopyOut(const std::string &name, char *nameOut) {
    std::memcpy(nameOut, name.c_str(), name.size() + 1);
}

}  // namespace

extern "C" {

int ke_GetCMDFCRCName(const char *printerName, const char *folder, uint16_t pdlID, char *nameOut) {
    if (!printerName || !folder || !nameOut) return 0;
    char code[4] = "";
    ke_GetPDLString(pdlID, code);
    char sum[8];
    // Name "A" with id 0x0200 ends in /ZvM630C0.DAT; an unknown id leaves the two-letter code out.
    std::snprintf(sum, sizeof sum, "%04X", ke_NameChecksum(printerName));
    const std::string name = std::string(folder) + "/Zv" + code + sum + ".DAT";
    if (!Fits(name) || !ke_IsExistFile(name.c_str())) return 0;
    CopyOut(name, nameOut);
    return 1;
}

char *ke_GetCMDFName(const char *printerName, const char *folder, char *nameOut) {
    if (!nameOut) return nullptr;
    if (!printerName || !folder) return nameOut;
    const KeCmdfInfo *row = ke_cmdfinfo;
    while (row->modelName && std::strcmp(row->modelName, printerName) != 0) ++row;
    for (const char *file : row->fileNames) {
        if (!file || !*file) break;
        const std::string name = std::string(folder) + "/" + file;
        // A name too long for the buffer finds nothing and leaves nothing to load.
        if (!Fits(name)) {
            nameOut[0] = '\0';
            continue;
        }
        // Copied before the test, so the name of an absent file stays in nameOut unless a later
        // candidate replaces or clears it.
        CopyOut(name, nameOut);
        if (ke_IsExistFile(nameOut)) break;
    }
    return nameOut;
}

char *ke_GetCMDFFileName(const char *printerName, const char *folder, uint16_t pdlID,
                         char *nameOut) {
    if (ke_GetCMDFCRCName(printerName, folder, pdlID, nameOut)) return nameOut;
    return ke_GetCMDFName(printerName, folder, nameOut);
}

// Lengths above 32767 do not fit the result.
int16_t ke_fstrlen(const char *s) {
    return static_cast<int16_t>(std::strlen(s));
}

int ke_fstrcpy(char *dst, const char *src) {
    const std::size_t n = std::strlen(src);
    std::memcpy(dst, src, n + 1);
    return static_cast<int>(n);
}

// Returns the new terminator, so a further append can start there. The buffer must have room, and
// the strings must not overlap.
char *ke_fstrcat(char *dst, const char *src) {
    char *end = dst + std::strlen(dst);
    const std::size_t n = std::strlen(src);
    std::memcpy(end, src, n + 1);
    return end + n;
}

// Gives 1 for equal strings, where strcmp gives 0.
int ke_fstrcmp(const char *a, const char *b) {
    return std::strcmp(a, b) == 0 ? 1 : 0;
}

int ke_CheckROP2(uint32_t value) {
    switch (value & 0xFF) {
        case 1:   // black
        case 4:   // inverted copy
        case 13:  // copy
        case 16:  // white
            return 0;
        default: return kKeRopRefused;
    }
}

// Each nibble plus one is a code for ke_CheckROP2, and type sets how many nibbles count. With type
// 1, CC hex gives 13 twice and passes, while 5A gives 11 first and is refused.
int ke_CheckROPCode(uint32_t code, int type) {
    int groups;
    switch (type) {
        case 0: groups = 1; break;
        case 1: groups = 2; break;
        case 2: groups = 4; break;
        default: return kKeRopRefused;
    }
    for (int g = 0; g < groups; ++g)
        if (ke_CheckROP2(((code >> (4 * g)) & 0xF) + 1) != 0) return kKeRopRefused;
    return 0;
}

}  // extern "C"
