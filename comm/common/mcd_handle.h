/*
 * Relocatable memory handles and length-prefixed strings shared by the protocol client, the
 * device command layer and the communication front end.
 */
#ifndef ZV_COMM_COMMON_MCD_HANDLE_H
#define ZV_COMM_COMMON_MCD_HANDLE_H

#include <stdint.h>

#include "base/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes of the handle functions. */
enum { MCD_NO_ERR = 0, MCD_PARAM_ERR = -50, MCD_MEM_FULL_ERR = -108 };

/* A resizable block: callers read data and size directly. A live handle always has a block of at
 * least one byte. */
typedef struct McdHandleRec {
    void *data;
    int32_t size;
} McdHandleRec;
typedef McdHandleRec *McdHandle;

ZV_EXPORT McdHandle Mcd_Mem_NewHandle(int32_t size);
ZV_EXPORT McdHandle Mcd_Mem_NewHandleClear(int32_t size);
ZV_EXPORT int Mcd_Mem_SetHandleSize(McdHandle handle, int32_t size);
ZV_EXPORT int Mcd_Mem_GetHandleSize(McdHandle handle, int32_t *size);
ZV_EXPORT void Mcd_Mem_DisposeHandle(McdHandle handle);

/* Length-prefixed strings: byte 0 holds the length (0..255), the characters follow. */
ZV_EXPORT unsigned char *Mcd_Utl_c2pstr(char *text);
ZV_EXPORT char *Mcd_Utl_p2cstr(unsigned char *text);
ZV_EXPORT unsigned char *Mcd_Utl_PLstrcpy(unsigned char *dst, const unsigned char *src);
ZV_EXPORT unsigned char *Mcd_Utl_PLstrcat(unsigned char *dst, const unsigned char *src);
ZV_EXPORT int Mcd_Utl_PLstrcmp(const unsigned char *a, const unsigned char *b);
ZV_EXPORT int Mcd_Utl_CharToHex(char character, unsigned char *value);
ZV_EXPORT int Mcd_Utl_CStringToHex(const char *text, unsigned char *out);

#ifdef __cplusplus
}
#endif

#endif
