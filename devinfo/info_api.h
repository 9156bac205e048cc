// The information API as the packet module program uses it: the session opener and closer, the
// job write, calibration and registration requests, the device clock, and the records they fill.
// Layouts are those of this build (pointers and "long" are 64-bit).
#pragma once

#include <stdint.h>

#include "colour/calib_records.h"
#include "devinfo/ppd_optlist.h"

#ifdef __cplusplus
extern "C" {
#endif

// An information-service session; its contents belong to the service.
typedef struct InfoSessionRec* InfoSession;

// The twelve registration gaps: black, yellow, magenta, cyan; left, centre, right each.
typedef struct DigregGapData {
    int16_t black_gap_left;
    int16_t black_gap_center;
    int16_t black_gap_right;
    int16_t yellow_gap_left;
    int16_t yellow_gap_center;
    int16_t yellow_gap_right;
    int16_t magenta_gap_left;
    int16_t magenta_gap_center;
    int16_t magenta_gap_right;
    int16_t cyan_gap_left;
    int16_t cyan_gap_center;
    int16_t cyan_gap_right;
} DigregGapData;

// Kind argument of Info_FreeCalib for a ZRCalib4 record.
#define INFO_FREECALIB_KIND_CALIB4 3
// Request number that sets the printer's date and time.
#define INFO_REQUEST_SET_DEVICE_TIME 0x1BE02

// Opens a session for the queue (driver root folder, queue, locale text, open-job flag).
InfoSession Info_Initialize_FilterCalled(const char* driver_root, const char* queue,
                                         const char* locale, uint8_t open_job);
// Closes a session; null is ignored.
void Info_Terminate(InfoSession session);
// Passes one job-stream packet on; 0 when written (the length then holds the count written).
int Info_commJobWrite(InfoSession session, const void* data, int32_t* length);
// Fills a calibration record; 0 also when nothing could be had, -1 for missing arguments.
long Info_SimplexDuplex_GetCalib4Info(InfoSession session, OptionListItem* options,
                                      ZRCalib4* record, const char* calibration_type);
// Frees the service's buffers in a calibration record of the given kind.
void Info_FreeCalib(int32_t kind, void* record);
// Reads the printer's registration gaps; 0 when all twelve were read.
int Info_Duplex_GetDigregData(InfoSession session, DigregGapData* gaps);
// Sends one administrative request; 0 or an error.
int Info_SendXmlData(InfoSession session, const char* data, long size, char** reply,
                     uint32_t* reply_size, long request_id);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
static_assert(sizeof(DigregGapData) == 24, "the registration gaps travel as 24 bytes");
#endif
