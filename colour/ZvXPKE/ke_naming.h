// Finding the colour data file of a printer family (by a checksum of the printer name, else by a
// model table), the string helpers of the image-enhancement engine, and its raster-operation
// checks. Name buffers are kKeNameBufferSize bytes; a name that does not fit is never cut: it
// finds no file.
#ifndef ZV_COLOUR_ZVXPKE_KE_NAMING_H
#define ZV_COLOUR_ZVXPKE_KE_NAMING_H

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t kKeNameBufferSize = 1024;
inline constexpr int kKeRopRefused = 20;

extern "C" {

struct KePdlString {
    uint16_t pdlID;
    const char *code;
};
// Ends with the row whose identifier is 0xFFFF.
extern const KePdlString ke_pdlstr[];

struct KeCmdfInfo {
    const char *modelName;  // null in the end row
    const char *fileNames[3];
};
// Our sample models, then the end row that every other name falls to.
extern const KeCmdfInfo ke_cmdfinfo[];

extern const uint16_t KE_CRC16a[16];
extern const uint16_t KE_CRC16b[16];

uint16_t ke_NameChecksum(const char *name);
uint16_t ke_GetPDLString(uint16_t pdlID, char *codeOut);
int ke_IsExistFile(const char *path);
int ke_GetCMDFCRCName(const char *printerName, const char *folder, uint16_t pdlID, char *nameOut);
char *ke_GetCMDFName(const char *printerName, const char *folder, char *nameOut);
char *ke_GetCMDFFileName(const char *printerName, const char *folder, uint16_t pdlID,
                         char *nameOut);

int16_t ke_fstrlen(const char *s);
int ke_fstrcpy(char *dst, const char *src);
char *ke_fstrcat(char *dst, const char *src);
int ke_fstrcmp(const char *a, const char *b);

int ke_CheckROPCode(uint32_t code, int type);
int ke_CheckROP2(uint32_t value);

}  // extern "C"

#endif
