/*
 * Win32-style time functions used by the USB multi-channel transport.
 */
#ifndef ZV_COMM_COMMON_WCL_TIME_H
#define ZV_COMM_COMMON_WCL_TIME_H

#include <stdint.h>
#include <wchar.h>

#include "base/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Date and time in the field order of a Win32 SYSTEMTIME. */
typedef struct ZrWclSystemTime {
    uint16_t wYear;
    uint16_t wMonth;     /* 1..12 */
    uint16_t wDayOfWeek; /* 0 = Sunday */
    uint16_t wDay;
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
} ZrWclSystemTime;

/* Time-zone description in the field order of a Win32 TIME_ZONE_INFORMATION. */
typedef struct ZrWclTimeZoneInformation {
    int32_t Bias; /* minutes, UTC = local + Bias */
    wchar_t StandardName[32];
    ZrWclSystemTime StandardDate;
    int32_t StandardBias;
    wchar_t DaylightName[32];
    ZrWclSystemTime DaylightDate;
    int32_t DaylightBias;
} ZrWclTimeZoneInformation;

enum { ZRWCL_TIME_ZONE_ID_STANDARD = 2, ZRWCL_TIME_ZONE_ID_DAYLIGHT = 1 };

ZV_EXPORT void zrWclSleep(uint32_t milliseconds);
ZV_EXPORT uint32_t zrWclGetTickCount(void);
ZV_EXPORT void zrWclGetLocalTime(ZrWclSystemTime *record);
ZV_EXPORT void zrWclGetSystemTime(ZrWclSystemTime *record);
ZV_EXPORT uint32_t zrWclGetTimeZoneInformation(ZrWclTimeZoneInformation *record);

#ifdef __cplusplus
}

#include <ctime>

namespace zv::comm {

// Minutes to add to local time to get UTC, from two breakdowns of the same instant.
int32_t TimeZoneBias(const std::tm &utc, const std::tm &local);

}  // namespace zv::comm
#endif

#endif
