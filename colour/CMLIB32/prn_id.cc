/*
 * Turns a printer name and PDL ID into a printer ID or a colour-module file name, trying an exact
 * match in a table first and rules on the PDL ID when no row matches. The scan and the row count
 * both stop at the row whose prnID is 0, so a listed printer needs a nonzero ID. Nothing is kept
 * between calls. Results go into buffers the caller owns, whose sizes are not passed in.
 */
#include "colour/CMLIB32/prn_id.h"

#include <cstring>

extern "C" const PrnIDEntry PrnIDTable[] = {
    {kTablePrinterName, 272, 200, nullptr, nullptr},
    {nullptr, 0, 0, nullptr, nullptr},
};

namespace {

const PrnIDEntry *FindRow(const char *name) {
    if (name == nullptr) return nullptr;
    for (const PrnIDEntry *row = PrnIDTable; row->prnID != 0; ++row)
        if (my_fstrcmp(row->lpszPrnName, name) == 1) return row;
    return nullptr;
}

// Matches the whole PDL ID, not single bits as GetPrnID does: 0x110 (272) gives zvm5cm, while
// 0x111 falls to the default.
const char *ModuleBaseName(const char *printerName, uint16_t pdlID) {
    switch (pdlID) {
        case 0:
            return printerName != nullptr && std::strstr(printerName, " (fax)") != nullptr
                       ? "zvfqcm"
                       : "zvt4cM";
        case 192: return "zvrwcm";
        case 256:
        case 512: return "zvm6cm";
        case 272: return "zvm5cm";
        case 0x6000: return "zvkdcmr";
        case 0x7000: return "zvfwcm";
        case 0xC000: return "zvqxcm";
        case 0xD000: return "zvlumocmr";
        default: return "zvyycm";
    }
}

}  // namespace

uint16_t GetPrnID(const char *lpcsz, uint16_t PdlID) {
    if (const PrnIDEntry *row = FindRow(lpcsz)) return row->prnID;
    // The tests run in order and the first hit decides: 0x110 has both 0x10 and 0x100 set and
    // yields 23, not 100.
    if (PdlID & 0x10) return 23;
    if (PdlID & (0x100 | 0x200)) return 100;
    if (PdlID & (0x1000 | 0x2000 | 0x8000)) return 23;
    if (PdlID & (0x40 | 0x80)) return 9;
    return 38;
}

uint16_t IsSupportPrn(const char *lpcsz, uint16_t PdlID) {
    return getPrnID(lpcsz, PdlID);
}

uint16_t getPrnID(const char *lpcsz, uint16_t) {
    const PrnIDEntry *row = FindRow(lpcsz);
    return row != nullptr ? row->prnID : 0;
}

char *GetInfoFileName(const char *lpcsz, uint16_t PdlID, char *lpszInfoFileName) {
    if (lpszInfoFileName == nullptr) return nullptr;
    if (const PrnIDEntry *row = FindRow(lpcsz)) {
        // A listed row without a module stem ends here with the buffer untouched; the rule on the
        // PDL ID is not tried.
        if (row->lpszInfoFileName == nullptr) return nullptr;
        my_fstrcpy(lpszInfoFileName, row->lpszInfoFileName);
        my_fstrcat(lpszInfoFileName, "32");
        if (row->lpszInfoFileType != nullptr) {
            my_fstrcat(lpszInfoFileName, ".");
            my_fstrcat(lpszInfoFileName, row->lpszInfoFileType);
        }
        return lpszInfoFileName;
    }
    my_fstrcpy(lpszInfoFileName, "lib");
    my_fstrcat(lpszInfoFileName, ModuleBaseName(lpcsz, PdlID));
    my_fstrcat(lpszInfoFileName, ".so");
    return lpszInfoFileName;
}

int32_t GetPrnCount() {
    int32_t count = 0;
    while (PrnIDTable[count].prnID != 0) ++count;
    return count;
}

int32_t GetPrnName(int32_t lIndex, char *lpszPrnName) {
    if (lpszPrnName == nullptr || lIndex < 0 || lIndex >= GetPrnCount()) return 0;
    // Returns the number of characters copied, so row 0 gives 22 and needs a 23-byte buffer.
    return my_fstrcpy(lpszPrnName, PrnIDTable[lIndex].lpszPrnName);
}

uint16_t GetPrnPdlID(int32_t lIndex) {
    if (lIndex < 0 || lIndex >= GetPrnCount()) return 0;
    return PrnIDTable[lIndex].pdlID;
}

int my_fstrcpy(char *dst, const char *src) {
    if (dst == nullptr || src == nullptr) return 0;
    const std::size_t length = std::strlen(src);
    std::memcpy(dst, src, length + 1);
    return int(length);
}

char *my_fstrcat(char *dst, const char *src) {
    if (dst == nullptr || src == nullptr) return dst;
    char *end = dst + std::strlen(dst);
    // Lands one past the terminator, so a further append must start from the original dst, as
    // GetInfoFileName does.
    return end + my_fstrcpy(end, src) + 1;
}

uint16_t my_fstrlen(const char *s) {
    return s == nullptr ? 0 : uint16_t(std::strlen(s));
}

int my_fstrcmp(const char *a, const char *b) {
    if (a == nullptr || b == nullptr) return 0;
    const std::size_t length = std::strlen(a);
    if (length != std::strlen(b)) return 0;
    return std::memcmp(a, b, length) == 0 ? 1 : 0;
}
