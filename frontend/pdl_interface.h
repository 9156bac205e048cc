/*
 * The interface between the host raster filter, the print job front end (liblumofilterr) and the
 * page data generator (libzorvanlumor): the host's option list, the output-buffer operations,
 * the caller-owned device and page records and the ten page-data entry points.
 *
 * Plain C layout: these records cross shared-library boundaries and are bound with dlsym.
 */
#ifndef ZV_FRONTEND_PDL_INTERFACE_H
#define ZV_FRONTEND_PDL_INTERFACE_H

#ifdef __cplusplus
extern "C" {
#endif

/* The host's option list: a singly linked chain of key/value texts owned by the host. */
typedef struct OptionlistEntry {
    char *key;
    char *value;
    struct OptionlistEntry *next;
} OptionlistEntry;

/* Output buffer made through the buffer operations; 0 <= readPos <= writePos <= capacity. */
typedef struct PdlOutBuffer {
    int outputFd;
    int dumpFd;
    unsigned char *data;
    int capacity;
    int readPos;
    int writePos;
} PdlOutBuffer;

typedef PdlOutBuffer *(*PdlBufInitializeFn)(int outputFd, int dumpFd);
typedef int (*PdlBufWriteFn)(PdlOutBuffer *buffer, const void *source, int length);
typedef int (*PdlBufFlushFn)(PdlOutBuffer *buffer, int *length);
typedef int (*PdlBufRestBytesFn)(PdlOutBuffer *buffer, int *count);
typedef void (*PdlBufTerminateFn)(PdlOutBuffer *buffer);

/* The five buffer operations, in slot order. */
typedef struct PdlBufferOps {
    PdlBufInitializeFn Buf_Initialize;
    PdlBufWriteFn Buf_WriteInBuffer;
    PdlBufFlushFn Buf_FlashOfBuffer;
    PdlBufRestBytesFn Buf_RestBytesOfBuffer;
    PdlBufTerminateFn Buf_Terminate;
} PdlBufferOps;

/* Caller-owned record of Pdl_StartJob: the job's registration and calibration records. */
typedef struct ZROEFDev {
    void *registrationData;
    void *calibrationData;
} ZROEFDev;

/* Page description of Pdl_StartPage: width in pixels, height in lines, image type (bits-per-pixel
 * code), rotation code 0..3, and a value kept but not used. */
typedef int PdlPageDesc[5];

enum {
    PDL_PAGE_WIDTH = 0,
    PDL_PAGE_HEIGHT = 1,
    PDL_PAGE_IMAGE_TYPE = 2,
    PDL_PAGE_ROTATION = 3,
    PDL_PAGE_RESERVED = 4
};

typedef void *(*Pdl_InitializeFn)(PdlBufferOps *ops, PdlOutBuffer **outBuffer,
                                  const char *modelName, int outputFd, int dumpFd);
typedef int (*Pdl_StartJobFn)(void *context, OptionlistEntry *options, int registrationMode,
                              int reserved, ZROEFDev *device);
typedef int (*Pdl_StartPageFn)(void *context, int *page);
typedef int (*Pdl_RasterDataFn)(void *context, unsigned char *data, int bytesPerLine, int lines);
typedef int (*Pdl_AttributeDataFn)(void *context, unsigned char *data, int bytesPerLine, int unused,
                                   int lines, int unused2);
typedef int (*Pdl_InterpDataFn)(void *context, unsigned char *data, int bytesPerLine, int unused,
                                int lines, int *range);
typedef int (*Pdl_EndPageFn)(void *context);
typedef int (*Pdl_EndJobFn)(void *context);
typedef int (*Pdl_CancelJobFn)(void *context);
typedef int (*Pdl_TerminateFn)(void *context);

/* The ten page-data entry points, looked up by name, in slot order. */
typedef struct PdlFunctionTable {
    Pdl_InitializeFn Pdl_Initialize;
    Pdl_StartJobFn Pdl_StartJob;
    Pdl_StartPageFn Pdl_StartPage;
    Pdl_RasterDataFn Pdl_RasterData;
    Pdl_AttributeDataFn Pdl_AttributeData;
    Pdl_InterpDataFn Pdl_InterpData;
    Pdl_EndPageFn Pdl_EndPage;
    Pdl_EndJobFn Pdl_EndJob;
    Pdl_CancelJobFn Pdl_CancelJob;
    Pdl_TerminateFn Pdl_Terminate;
} PdlFunctionTable;

#ifdef __cplusplus
}
#endif

#endif
