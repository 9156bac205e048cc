// Records that the information service and the communication relay both hand across their C
// edge: the caller's device URI record and the registration gaps.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The device URI and PPD path a direct or cache-only caller hands in (owned by the caller).
typedef struct InfoDeviceUriRecord {
    char *deviceUri;
    char *ppdPath;  // or null
} InfoDeviceUriRecord;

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

#ifdef __cplusplus
}

static_assert(sizeof(DigregGapData) == 24, "the registration gaps travel as 24 bytes");
#endif
