#include "comm/common/wcl_time.h"

#include <sys/time.h>
#include <time.h>

namespace {

// Copies a broken-down time into a date-time record (milliseconds 0).
void FillRecord(const std::tm &brokenDown, ZrWclSystemTime *record) {
    record->wYear = static_cast<uint16_t>(brokenDown.tm_year + 1900);
    record->wMonth = static_cast<uint16_t>(brokenDown.tm_mon + 1);
    record->wDayOfWeek = static_cast<uint16_t>(brokenDown.tm_wday);
    record->wDay = static_cast<uint16_t>(brokenDown.tm_mday);
    record->wHour = static_cast<uint16_t>(brokenDown.tm_hour);
    record->wMinute = static_cast<uint16_t>(brokenDown.tm_min);
    record->wSecond = static_cast<uint16_t>(brokenDown.tm_sec);
    record->wMilliseconds = 0;
}

// Fills a date-time record with the time now, broken down by the given function.
void FillNow(ZrWclSystemTime *record, std::tm *(*breakDown)(const time_t *, std::tm *)) {
    if (record == nullptr) return;
    const time_t now = time(nullptr);
    std::tm brokenDown{};
    breakDown(&now, &brokenDown);
    FillRecord(brokenDown, record);
}

}  // namespace

namespace zv::comm {

// Minutes to add to local time to get UTC, from two breakdowns of the same instant.
int32_t TimeZoneBias(const std::tm &utc, const std::tm &local) {
    int32_t bias = (utc.tm_hour - local.tm_hour) * 60 + utc.tm_min - local.tm_min;
    // The two dates differ by at most one day; compare them across a year's end too.
    const bool sameYear = utc.tm_year == local.tm_year;
    const bool utcLater = sameYear ? utc.tm_yday > local.tm_yday : utc.tm_year > local.tm_year;
    const bool utcEarlier = sameYear ? utc.tm_yday < local.tm_yday : utc.tm_year < local.tm_year;
    if (utcLater) bias += 1440;
    if (utcEarlier) bias -= 1440;
    return bias;
}

}  // namespace zv::comm

// Sleeps once for the given milliseconds; a signal ends the sleep early.
extern "C" void zrWclSleep(uint32_t milliseconds) {
    timespec delay{};
    delay.tv_sec = static_cast<time_t>(milliseconds / 1000);
    delay.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    nanosleep(&delay, nullptr);
}

// Milliseconds of the monotonic clock, wrapping at 32 bits: deadlines do not move when the wall
// clock is set.
extern "C" uint32_t zrWclGetTickCount(void) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t ms =
        static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<uint32_t>(ms);
}

// The local date and time now.
extern "C" void zrWclGetLocalTime(ZrWclSystemTime *record) {
    FillNow(record, localtime_r);
}

// The UTC date and time now.
extern "C" void zrWclGetSystemTime(ZrWclSystemTime *record) {
    FillNow(record, gmtime_r);
}

// Describes the local time zone; 1 in daylight-saving time, else 2.
extern "C" uint32_t zrWclGetTimeZoneInformation(ZrWclTimeZoneInformation *record) {
    const time_t now = time(nullptr);
    std::tm utc{};
    std::tm local{};
    gmtime_r(&now, &utc);
    localtime_r(&now, &local);
    if (record != nullptr) {
        record->Bias = zv::comm::TimeZoneBias(utc, local);
        record->StandardDate.wMonth = 0;
        record->DaylightDate.wMonth = 0;
        record->StandardBias = 0;
        record->DaylightBias = -60;
    }
    return local.tm_isdst > 0 ? ZRWCL_TIME_ZONE_ID_DAYLIGHT : ZRWCL_TIME_ZONE_ID_STANDARD;
}
