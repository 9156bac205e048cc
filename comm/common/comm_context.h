/*
 * The records that the communication front end (libCUPS_Linkerr) shares with every transport
 * plug-in: the communication context, its link to the per-device record, the per-device record
 * itself, and the job and administrative entry tables. The context is the first argument of every
 * plug-in entry point, so these layouts are the interface between the front end and the plug-ins.
 *
 * Arrays and blocks that a plug-in entry hands out (finisher units, medium library entries,
 * authentication pairs, notice modes) are allocated with malloc by the plug-in and released with
 * free by the front end.
 *
 * Records of the protocol client that appear in slot signatures are declared here by their struct
 * tags only (struct ordoGlueRec, struct DateTimeRec, ...); the protocol client's headers define them
 * under the same tags.
 */
#ifndef ZV_COMM_COMMON_COMM_CONTEXT_H
#define ZV_COMM_COMMON_COMM_CONTEXT_H

#include <stdint.h>
#include <time.h>

#include "comm/common/bidi_handle.h"
#include "comm/common/mcd_handle.h"

#ifdef __cplusplus
extern "C" {
#endif

struct ordoGlueRec;
struct DateTimeRec;
struct ordoFinisherInfo;
struct ordoMediumLibrary;
struct ordoOutputBinInfo;
struct ordoInputTrayInfo;

/* Communication modes of a context. */
enum { COMM_MODE_DAEMON = 0, COMM_MODE_FILTER = 1, COMM_MODE_DIRECT = 2 };

/* Job plug-in types. */
enum {
    JOB_PLUGIN_CONOUT = 1,    /* "libcomm_conoutr.so" */
    JOB_PLUGIN_OTHER = 2,     /* not delivered: loading fails */
    JOB_PLUGIN_USBMUX = 3,    /* "libcomm_usbmuxr.so" */
    JOB_PLUGIN_VENDOR_OUT = 4 /* "libcomm_uktoutr.so", not delivered */
};

/* Administrative plug-in types. */
enum {
    ADMIN_PLUGIN_OTHER_1 = 1, /* types 1 to 4: not delivered, loading fails */
    ADMIN_PLUGIN_OTHER_2 = 2,
    ADMIN_PLUGIN_OTHER_3 = 3,
    ADMIN_PLUGIN_OTHER_4 = 4,
    ADMIN_PLUGIN_BUILTIN_UNI = 5,  /* built in: every entry fails */
    ADMIN_PLUGIN_BUILTIN_VLPD = 6, /* built in: requests go to the printer daemon */
    ADMIN_PLUGIN_USBMUX = 7,       /* "libcomm_usbmuxr.so" */
    ADMIN_PLUGIN_USBPIPE = 8,      /* "libcomm_usbpiper.so" */
    ADMIN_PLUGIN_WSVC = 9,         /* "libcomm_wsvcr.so" */
    ADMIN_PLUGIN_NONE = 10,        /* refused */
    ADMIN_PLUGIN_LUMOZRIO = 11     /* "libcomm_lumozrior.so" */
};

/* Connection indexes of a device: control, print data, resource. */
enum { BIDI_CONNECTION_CONTROL = 0, BIDI_CONNECTION_PRINT = 1, BIDI_CONNECTION_RESOURCE = 2 };

/* Open bits of BidiCommonRec.openBits, one per connection index. */
enum { BIDI_OPEN_CONTROL = 1, BIDI_OPEN_PRINT = 2, BIDI_OPEN_RESOURCE = 4 };

/* The per-device record of an administrative plug-in, reached as context->bidiRec->common. */
typedef struct BidiCommonRec {
    char *vlpdUri;              /* owned: copy of the context's VLPD URI */
    char *connectionUri;        /* owned or null: copy made by the first protocol open */
    char *locale;               /* owned or null: null when the context's locale is "none..." */
    unsigned char *pendingData; /* owned or null: print data not yet delivered */
    uint32_t pendingSize;
    int32_t jobId;                      /* CUPS job id */
    clock_t cancelStartClock;           /* start of a cancel wait */
    void *transport;                    /* transport handle of the protocol client, or null */
    uint32_t openBits;                  /* BIDI_OPEN_* */
    BidiHandle bidi;                    /* owned: the wrapper library of the driver folder */
    ZvXmlReader *statusMessages;        /* owned or null: the parsed status message file */
    struct ordoGlueRec *connections[3]; /* indexed by BIDI_CONNECTION_* */
    uint8_t anotherUserUsing;
    uint8_t cancelRequested;
    int32_t skipCounter;
    McdHandle calibrationHandleList; /* owned or null */
    uint16_t calibrationHandleCount;
} BidiCommonRec;

/* The context's link to the per-device record. */
typedef struct CommBidiRec {
    BidiCommonRec *common; /* owned */
} CommBidiRec;

typedef struct JobFunctionTable JobFunctionTable;
typedef struct AdminFunctionTable AdminFunctionTable;

/* The communication context of one queue, made by commCreateContext. */
typedef struct CommContext {
    char *queueName;
    char *deviceUri;    /* the transport URI */
    char *vlpdUri;      /* built for modes 1 and 2, else a copy of deviceUri */
    char *driverFolder; /* plug-ins lie in its "Bidi" subfolder */
    int32_t mode;       /* COMM_MODE_* */
    char *locale;       /* a text beginning with "none" for no locale */
    uintptr_t flags;    /* the caller's option bits, kept for the plug-ins */
    int32_t jobType;    /* JOB_PLUGIN_*, -1 when none is loaded */
    JobFunctionTable *jobTable;
    int32_t adminType; /* ADMIN_PLUGIN_*, -1 when none is loaded */
    AdminFunctionTable *adminTable;
    CommBidiRec *bidiRec;
    unsigned char *adminBuffer; /* released by commAdminEnd; nothing fills it */
} CommContext;

/* Job plug-in entry points. jobWrite's length is in: bytes offered, out: bytes taken. */
typedef int32_t (*JobStartFn)(CommContext *context);
typedef int32_t (*JobWriteFn)(CommContext *context, const void *data, int32_t *length);
typedef int32_t (*JobEndFn)(CommContext *context);

struct JobFunctionTable {
    void *library;
    JobStartFn jobStart;
    JobWriteFn jobWrite;
    JobEndFn jobEnd;
};

/* Authentication kinds offered: count pairs of bytes (kind, mode), the array malloc'd by the
 * plug-in and freed by the caller. Kinds: 1 user, 2 job password, 3 function code. */
typedef struct AuthTypeList {
    uint8_t count;
    uint8_t *pairs;
} AuthTypeList;

/* Communication modes of an IP fax line. */
typedef struct ModeList {
    uint8_t count;
    uint8_t *modes;
} ModeList;

/* Job result notice modes: the array malloc'd by the plug-in and freed by the caller. */
typedef struct NoticeModes {
    uint8_t count;
    uint8_t *modes;
    uint8_t supported;
} NoticeModes;

/* The device's specification identifier and platform version. */
typedef struct CommSpecificationId {
    uint8_t identifier[16];
    uint16_t version;
} CommSpecificationId;

/* Date and time of a stored form, in host order. */
typedef struct CommFormDateTime {
    int16_t year, month, day, hour, minute, second;
} CommFormDateTime;

/*
 * The 45 administrative entries in slot order: X(entry, wrapper, parameters after the context,
 * argument names). Length-prefixed names go into 256-byte buffers. The status entry's two
 * arguments are passed through from commAdminGetStatus unchanged.
 */
#define ZV_ADMIN_ENTRIES(X)                                                                        \
    X(adminStart, pluginAdminStart, (int index), (index))                                          \
    X(adminEnd, pluginAdminEnd, (int index), (index))                                              \
    X(getStatus, pluginGetStatus, (void *a, void *b), (a, b))                                      \
    X(getCalibrationHandleListToBuf, pluginGetCalibrationHandleListToBuf,                          \
      (McdHandle list, int *count, uint32_t flags), (list, count, flags))                          \
    X(getCalibrationHandleInfoFromBuf, pluginGetCalibrationHandleInfoFromBuf,                      \
      (uint32_t handle, uint32_t * size, struct DateTimeRec * dateTime, uint8_t * character,       \
       uint32_t * type, McdHandle yellow, McdHandle magenta, McdHandle cyan, McdHandle black,      \
       McdHandle lightYellow, McdHandle lightMagenta, McdHandle lightCyan, McdHandle lightBlack,   \
       uint8_t * resolutionType, uint16_t * resolutionX, uint16_t * resolutionY,                   \
       uint8_t * densityCharacteristic, uint8_t * targetMediumType, uint8_t * inputDataDepth,      \
       uint8_t * halftoneOutputDataDepth),                                                         \
      (handle, size, dateTime, character, type, yellow, magenta, cyan, black, lightYellow,         \
       lightMagenta, lightCyan, lightBlack, resolutionType, resolutionX, resolutionY,              \
       densityCharacteristic, targetMediumType, inputDataDepth, halftoneOutputDataDepth))          \
    X(getCalibData, pluginGetCalibData, (uint32_t handle, McdHandle data, int *size),              \
      (handle, data, size))                                                                        \
    X(getDigregData, pluginGetDigregData,                                                          \
      (int *id, int *blackLeft, int *blackCenter, int *blackRight, int *cyanLeft, int *cyanCenter, \
       int *cyanRight, int *magentaLeft, int *magentaCenter, int *magentaRight, int *yellowLeft,   \
       int *yellowCenter, int *yellowRight),                                                       \
      (id, blackLeft, blackCenter, blackRight, cyanLeft, cyanCenter, cyanRight, magentaLeft,       \
       magentaCenter, magentaRight, yellowLeft, yellowCenter, yellowRight))                        \
    X(getComponentModel, pluginGetComponentModel, (unsigned char *name), (name))                   \
    X(getOptionalUnitsSupport, pluginGetOptionalUnitsSupport,                                      \
      (uint8_t * hardDisk, long *unused1, uint8_t *unused2, long *memory, uint8_t *unused3,        \
       char *buffer64a, uint8_t *cardUnit, char *buffer64b),                                       \
      (hardDisk, unused1, unused2, memory, unused3, buffer64a, cardUnit, buffer64b))               \
    X(getPlexSupport, pluginGetPlexSupport, (uint8_t * simplex, uint8_t * duplex),                 \
      (simplex, duplex))                                                                           \
    X(getManagementLevelSupport, pluginGetManagementLevelSupport, (uint8_t * level), (level))      \
    X(getSecuredSupport, pluginGetSecuredSupport, (uint8_t * supported), (supported))              \
    X(getVaultPrintSupport, pluginGetVaultPrintSupport, (uint8_t * supported), (supported))        \
    X(getAuthenticationTypeSupport, pluginGetAuthenticationTypeSupport, (AuthTypeList * types),    \
      (types))                                                                                     \
    X(getMustAuthentication, pluginGetMustAuthentication, (uint8_t notFax, uint8_t * must),        \
      (notFax, must))                                                                              \
    X(getSpecificationID, pluginGetSpecificationID, (CommSpecificationId * identity), (identity))  \
    X(getFirmwareInfo, pluginGetFirmwareInfo,                                                      \
      (int kind, int zero1, unsigned char *platformName, int zero2, uint16_t *platformVersion,     \
       void *unused1, void *unused2),                                                              \
      (kind, zero1, platformName, zero2, platformVersion, unused1, unused2))                       \
    X(getFinishingList, pluginGetFinishingList, (uint32_t * kinds), (kinds))                       \
    X(getInserterSupport, pluginGetInserterSupport, (uint8_t * supported), (supported))            \
    X(getFinisherPathInfo, pluginGetFinisherPathInfo,                                              \
      (uint8_t * path, uint8_t * inserter, uint8_t * secondPath), (path, inserter, secondPath))    \
    X(getFinisherInfo2, pluginGetFinisherInfo2,                                                    \
      (uint32_t * count, struct ordoFinisherInfo * *units), (count, units))                        \
    X(getFinishingList2, pluginGetFinishingList2,                                                  \
      (uint8_t unit, uint32_t * kinds, uint32_t * staple, uint32_t * punch, uint32_t * trimming,   \
       uint32_t * folding, uint32_t * inserting, uint32_t * binding),                              \
      (unit, kinds, staple, punch, trimming, folding, inserting, binding))                         \
    X(getOutputBinList, pluginGetOutputBinList, (McdHandle list, int *count), (list, count))       \
    X(getOutputBinInfo, pluginGetOutputBinInfo,                                                    \
      (McdHandle list, int index, struct ordoOutputBinInfo *info), (list, index, info))            \
    X(getInputTrayList, pluginGetInputTrayList, (McdHandle list, int *count), (list, count))       \
    X(getInputTrayInfo, pluginGetInputTrayInfo,                                                    \
      (McdHandle list, int index, struct ordoInputTrayInfo *info), (list, index, info))            \
    X(getMediumLibrary, pluginGetMediumLibrary,                                                    \
      (struct ordoMediumLibrary * *entries, uint32_t levelMask, uint32_t * count),                 \
      (entries, levelMask, count))                                                                 \
    X(getFileBoxList, pluginGetFileBoxList, (uint8_t one, McdHandle list, int *count),             \
      (one, list, count))                                                                          \
    X(getFileBoxInfo, pluginGetFileBoxInfo,                                                        \
      (McdHandle list, int index, long *number, uint32_t *handle, unsigned char *name,             \
       uint32_t *unused, uint8_t *printFlag, uint32_t *fileCount, uint32_t *passwordFlag),         \
      (list, index, number, handle, name, unused, printFlag, fileCount, passwordFlag))             \
    X(getFormList, pluginGetFormList, (McdHandle list, int *count), (list, count))                 \
    X(getFormInfo, pluginGetFormInfo,                                                              \
      (McdHandle list, int index, long *handle, uint32_t *unused, unsigned char *name,             \
       CommFormDateTime *dateTime, uint8_t *colour),                                               \
      (list, index, handle, unused, name, dateTime, colour))                                       \
    X(get_ProfileHandleListToBuf, pluginGet_ProfileHandleListToBuf,                                \
      (McdHandle list, uint16_t * count, uint8_t zero), (list, count, zero))                       \
    X(get_ProfileHandleInfoFromBuf, pluginGet_ProfileHandleInfoFromBuf,                            \
      (uint32_t handle, uint8_t * character, char *name, unsigned char *groupName, uint8_t *use,   \
       uint8_t *colourSpace),                                                                      \
      (handle, character, name, groupName, use, colourSpace))                                      \
    X(getResolutionsSupported, pluginGetResolutionsSupported, (uint32_t * flags), (flags))         \
    X(getFAXComponentInstanceList, pluginGetFAXComponentInstanceList,                              \
      (McdHandle list, int *count), (list, count))                                                 \
    X(getFaxLineIdentifier, pluginGetFaxLineIdentifier, (uint32_t line, uint8_t * identifier),     \
      (line, identifier))                                                                          \
    X(getFaxLineType, pluginGetFaxLineType, (uint32_t line, uint8_t * type), (line, type))         \
    X(getIPFaxCommunicationMode, pluginGetIPFaxCommunicationMode, (ModeList * modes), (modes))     \
    X(getFaxLineIdentifierSupported, pluginGetFaxLineIdentifierSupported,                          \
      (uint32_t line, uint8_t * supported), (line, supported))                                     \
    X(getUserIDFromString, pluginGetUserIDFromString,                                              \
      (const unsigned char *user, int *identifier, uint8_t *valid), (user, identifier, valid))     \
    X(checkUserPassword, pluginCheckUserPassword,                                                  \
      (int identifier, const char *password, uint8_t *unused, uint8_t *passed, const char *user,   \
       uint8_t mode),                                                                              \
      (identifier, password, unused, passed, user, mode))                                          \
    X(getDateTime, pluginGetDateTime,                                                              \
      (int *kind, int *year, int *month, int *day, char *weekday, int *hour, int *minute,          \
       int *second, int *millisecond),                                                             \
      (kind, year, month, day, weekday, hour, minute, second, millisecond))                        \
    X(analyzeXml, pluginAnalizeXml,                                                                \
      (const char *requestXml, int requestLength, char **replyText, int *replyLength),             \
      (requestXml, requestLength, replyText, replyLength))                                         \
    X(setDateTime, pluginSetDateTime, (int *kind), (kind))                                         \
    X(getJobResultNoticeModesSupport, pluginGetJobResultNoticeModesSupport, (NoticeModes * modes), \
      (modes))

/* One function-pointer type per entry: <entry>Fn, with the context first. */
#define ZV_ADMIN_PARAMS_WITH_CONTEXT(...) (CommContext * context, __VA_ARGS__)
#define ZV_ADMIN_FN_TYPE(entry, wrapper, params, args) \
    typedef int32_t(*entry##Fn) ZV_ADMIN_PARAMS_WITH_CONTEXT params;
ZV_ADMIN_ENTRIES(ZV_ADMIN_FN_TYPE)
#undef ZV_ADMIN_FN_TYPE

/* The administrative plug-in: its library handle (null for the built-in tables), then the 45
 * entries in slot order. */
struct AdminFunctionTable {
    void *library;
#define ZV_ADMIN_SLOT(entry, wrapper, params, args) entry##Fn entry;
    ZV_ADMIN_ENTRIES(ZV_ADMIN_SLOT)
#undef ZV_ADMIN_SLOT
};

#ifdef __cplusplus
}
#endif

#endif
