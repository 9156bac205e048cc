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

#ifdef __cplusplus
}
#endif
