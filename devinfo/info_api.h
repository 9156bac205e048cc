// The information API (Info_*): sessions, job writes, administrative requests, the printer-information
// cache, calibration and registration requests, and the records they fill. Calibration records
// and option lists are the shared ones of colour/calib_records.h and devinfo/ppd_optlist.h.
#pragma once

#include <stdint.h>

#include "colour/calib_records.h"
#include "base/export.h"
#include "devinfo/info_records.h"
#include "devinfo/ppd_optlist.h"

#ifdef __cplusplus
extern "C" {
#endif

// An information-service session; its contents belong to the service.
typedef struct InfoSessionRec *InfoSession;

// Kind argument of Info_FreeCalib for a ZRCalib4 record.
#define INFO_FREECALIB_KIND_CALIB4 3
// Request number that sets the printer's date and time.
#define INFO_REQUEST_SET_DEVICE_TIME 0x1BE02

// Opens a session for the queue (driver root folder, queue, locale text, open-job flag).
ZV_EXPORT InfoSession Info_Initialize_FilterCalled(const char *driver_root, const char *queue,
                                                   const char *locale, uint8_t open_job);
// Opens a direct (record given) or daemon session, or a cache-only one.
ZV_EXPORT InfoSession Info_Initialize(const char *driver_root, const char *queue,
                                      const char *locale, uint8_t cache_only,
                                      InfoDeviceUriRecord *record);
// Closes a session; null is ignored.
ZV_EXPORT void Info_Terminate(InfoSession session);
// Passes one job-stream packet on; 0 when written (the length then holds the count written).
ZV_EXPORT int Info_commJobWrite(InfoSession session, const void *data, int32_t *length);
// The front end's status entry with the arguments unchanged.
ZV_EXPORT int Info_commAdminGetStatus(InfoSession session, void *a, void *b);
// 1 when two-way communication with the printer is on for the session.
ZV_EXPORT uint8_t Info_CheckDuplex(InfoSession session);
// Always 0.
ZV_EXPORT int Info_UseVendorBackend(InfoSession session);
// The cache-file flag: 1 when a cache-only session found its printer information incomplete.
ZV_EXPORT int Info_CheckCacheFile(InfoSession session, uint8_t *flag);
// Whether the queue's device URI allows two-way communication (USB counted).
ZV_EXPORT int Info_CapableBiDirection(InfoSession session);
// One printer-information reply, from the cache or (forced) from the printer.
ZV_EXPORT int Info_Duplex_GetPrinterXML_ByCtrlID(InfoSession session, uint8_t force,
                                                 long request_id, const char *data, long size,
                                                 char **xml, long *xml_size);
// Fills a calibration record; 0 also when nothing could be had, -1 for missing arguments.
ZV_EXPORT long Info_SimplexDuplex_GetCalib4Info(InfoSession session, OptionListItem *options,
                                                ZRCalib4 *record, const char *calibration_type);
// Fills a three-level calibration record; sizes (or null) receive the lengths of its two
// soft-calibration tables. 0 also when nothing could be had, -1 for missing arguments.
ZV_EXPORT long Info_SimplexDuplex_GetCalib3InfoAndSize(InfoSession session, OptionListItem *options,
                                                       ZRCalib3 *record, int64_t *sizes,
                                                       const char *calibration_type);
// The same without the sizes.
ZV_EXPORT long Info_SimplexDuplex_GetCalib3Info(InfoSession session, OptionListItem *options,
                                                ZRCalib3 *record, const char *calibration_type);
// Frees the service's buffers in a calibration record of the given kind.
ZV_EXPORT void Info_FreeCalib(int32_t kind, void *record);
// Reads the printer's registration gaps; 0 when all twelve were read.
ZV_EXPORT int Info_Duplex_GetDigregData(InfoSession session, DigregGapData *gaps);
// Sends one administrative request; 0 or an error.
ZV_EXPORT int Info_SendXmlData(InfoSession session, const char *data, long size, char **reply,
                               uint32_t *reply_size, long request_id);

// Keys the option update chooses itself. The stored user name of the preference settings is
// handed to the validation step under INFO_KEY_STORED_USER_NAME; the CUPS layout options become
// the collate value, the layout columns and rows, the layout flag and the impressions copy.
#define INFO_KEY_STORED_USER_NAME "ZVInfo_StoredUserName"
#define INFO_KEY_COLLATE "ZVInfo_Collate"
#define INFO_KEY_NUP_COLUMNS "ZVInfo_NupColumns"
#define INFO_KEY_NUP_ROWS "ZVInfo_NupRows"
#define INFO_KEY_NUP_LAYOUT "ZVInfo_NupLayout"
#define INFO_KEY_JOB_IMPRESSIONS "ZVInfo_JobImpressions"

// One row of the settings-file table: a settings kind key and its file name.
typedef struct InfoCacheNameConv {
    const char *kind;
    const char *fileName;
} InfoCacheNameConv;
// The settings files by kind ("INFO_JoAc", "INFO_PrPr"), ended by a row of nulls.
ZV_EXPORT extern const InfoCacheNameConv tCacheNameConvTbl[];

// The stored text form of settings values: each byte complemented, then Base64. It hides
// nothing; the settings files are protected by their modes. 0 or -1; the result is the
// caller's. Encoding stops at a byte 255 and gives the Base64 length; decoding gives the text
// length plus one.
ZV_EXPORT int util_encodeString(const char *text, char **encoded, int *length);
ZV_EXPORT int util_decodeString(const char *encoded, char **text, int *length);

// Stores a login's job-account settings for the session's queue; 0 or -1.
ZV_EXPORT int Info_SaveJobAccountSettings(InfoSession session, const char *login,
                                          uint8_t useJobAccount, const char *id,
                                          const char *password, uint8_t disableBw,
                                          uint8_t confirmPrinting, const char *userManagement,
                                          const char *userPassword);
// Stores a login's preference print settings for the session's queue; 0 or -1.
ZV_EXPORT int Info_SavePreferencePrintSettings(InfoSession session, const char *login,
                                               const char *userName, const char *securedPassword,
                                               const char *boxNumber, uint8_t ipFaxConfirm,
                                               int64_t nameSetIndex, const char *noticeMode,
                                               const char *noticeContents,
                                               const char *noticeAddress);
// Reads them back; 0 or -1. On success every text is new and the caller's.
ZV_EXPORT int Info_GetJobAccountSettings(InfoSession session, const char *login,
                                         uint8_t *useJobAccount, char **id, char **password,
                                         uint8_t *disableBw, uint8_t *confirmPrinting,
                                         char **userManagement, char **userPassword);
ZV_EXPORT int Info_GetPreferencePrintSettings(InfoSession session, const char *login,
                                              char **userName, char **securedPassword,
                                              char **boxNumber, uint8_t *ipFaxConfirm,
                                              int64_t *nameSetIndex, char **noticeMode,
                                              char **noticeContents, char **noticeAddress);

// A fresh option list of printer-derived values for a settings program; 0 or an error, and no
// list on failure.
ZV_EXPORT int Info_CreateUpdatedOptions(InfoSession session, uint8_t force, const char *specId,
                                        OptionListItem **list);
ZV_EXPORT void Info_DestroyUpdatedOptions(InfoSession session, OptionListItem *list);
// Completes a job's option list: printer-derived values, decoded protected values, the stored
// settings of the job's own user, checks and the layout options; 0 or an error.
ZV_EXPORT int Info_UpdateOptions(InfoSession session, OptionListItem *list);

// User-management and department checks; each gives 1 for yes and 0 for no and every failure.
// The department check hands out the printer's converted ID (a new text, the caller's) when the
// check passed, converted_id is given and the printer supplied one.
ZV_EXPORT uint8_t Info_Duplex_CheckUserManagement(InfoSession session, const char *user_name,
                                                  const char *password);
ZV_EXPORT uint8_t Info_Duplex_CheckManagement(InfoSession session, const char *department_id,
                                              const char *password, char **converted_id);
// The checks with their outcome kept as the calling user's last check result for the queue.
ZV_EXPORT uint8_t Info_Duplex_CheckUserManagementAndWriteCache(InfoSession session,
                                                               const char *user_name,
                                                               const char *password);
ZV_EXPORT uint8_t Info_Duplex_CheckManagementAndWriteCache(InfoSession session,
                                                           const char *department_id,
                                                           const char *password);
// 1 when the calling user's last check result is a pass for exactly these credentials.
ZV_EXPORT uint8_t Info_GetCheckUserManagementResultFromCache(InfoSession session,
                                                             const char *user_name,
                                                             const char *password);
ZV_EXPORT uint8_t Info_GetCheckManagementResultFromCache(InfoSession session,
                                                         const char *department_id,
                                                         const char *password);
// 1 when the printer reports user or department management enabled.
ZV_EXPORT uint8_t Info_Duplex_EnableManagement(InfoSession session);

#ifdef __cplusplus
}
#endif
