/*
 * The print job front end (liblumofilterr): the entry points a host raster filter calls per job,
 * page and band. Every call returns 0 for success or a non-zero code; zroefInit returns the
 * job's handle or null. Failures are also written to standard error.
 */
#ifndef ZV_FRONTEND_ZROEF_API_H
#define ZV_FRONTEND_ZROEF_API_H

#include "base/export.h"
#include "frontend/pdl_interface.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZroefHandle ZroefHandle;

/* Opens a job handle for the model; page data goes to outputFd. No library is loaded yet. */
ZV_EXPORT ZroefHandle *zroefInit(const char *modelName, int outputFd);
/* Loads and binds the page data generator named by the options and starts the job. When the
 * generator refuses the job start, the handle is ended and must not be used again. */
ZV_EXPORT int zroefStartJob(ZroefHandle *handle, OptionlistEntry *options, int registrationMode,
                            int reserved, ZROEFDev *device);
/* page: the five integers of PdlPageDesc (width, height, image type, rotation, reserved). */
ZV_EXPORT int zroefStartPage(ZroefHandle *handle, int *page);
ZV_EXPORT int zroefRasterData(ZroefHandle *handle, unsigned char *data, int bytesPerLine,
                              int reserved, int lines);
ZV_EXPORT int zroefAttributeData(ZroefHandle *handle, unsigned char *data, int bytesPerLine,
                                 int unused, int lines, int unused2);
ZV_EXPORT int zroefInterpData(ZroefHandle *handle, unsigned char *data, int bytesPerLine,
                              int unused, int lines, int *range);
ZV_EXPORT int zroefEndPage(ZroefHandle *handle);
ZV_EXPORT int zroefEndJob(ZroefHandle *handle);
ZV_EXPORT int zroefCancelJob(ZroefHandle *handle);
/* Terminates the page data generator, unloads it and frees the handle. */
ZV_EXPORT int zroefTerm(ZroefHandle *handle);

typedef ZroefHandle *(*zroefInitFn)(const char *, int);
typedef int (*zroefStartJobFn)(ZroefHandle *, OptionlistEntry *, int, int, ZROEFDev *);
typedef int (*zroefStartPageFn)(ZroefHandle *, int *);
typedef int (*zroefRasterDataFn)(ZroefHandle *, unsigned char *, int, int, int);
typedef int (*zroefAttributeDataFn)(ZroefHandle *, unsigned char *, int, int, int, int);
typedef int (*zroefInterpDataFn)(ZroefHandle *, unsigned char *, int, int, int, int *);
typedef int (*zroefHandleFn)(ZroefHandle *);

#ifdef __cplusplus
}
#endif

#endif
