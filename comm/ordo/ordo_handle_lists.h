// The printer's calibration objects and colour profile objects (profiles and look-up tables):
// the chosen attributes of all of them read in one batched read and kept in the client record
// (calibrationList, profileList), the object handles handed to the caller, and per-object answers
// from the kept lists.
//
// A kept list is a McdHandle holding a u16 entry count and, from kOrdoHandleListEntries on, the
// entries in native byte order. Results: 0; -50 for a missing record, argument, list or (profile)
// entry; -108 when memory runs out; else a read's result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/export.h"
#include "comm/common/mcd_handle.h"
#include "comm/ordo/ordo_session.h"
#include "comm/ordo/ordo_values.h"

struct ordoCalibrationEntry {
    uint32_t handle;
    uint32_t size;      // 11609
    DateTimeRec time;   // 180
    uint8_t character;  // 178
    uint32_t type;      // 11610 as one of the bits 0x10000 to 0x100000, 11611 in the low byte
    // The halftone tables: 11613 parts 9, 8, 7, 1, then 11614 parts 9, 8, 7, 1 (null when absent).
    McdHandle tables[8];
    uint8_t resolutionType;  // 11616
    int16_t resolutionX;     // when the type is 8
    int16_t resolutionY;
    uint8_t density;       // 11617
    uint8_t targetMedium;  // 11612
    uint8_t inputDepth;    // 11618
    uint8_t outputDepth;   // 11619
};

struct ordoProfileEntry {
    uint32_t handle;
    uint32_t a;  // the two words of 288
    uint32_t b;
    uint8_t value179;
    uint8_t colourSpace;  // 12506
    uint8_t character;    // 178
    uint8_t *nameData;    // 12502 (profiles) or 11918 (look-up tables); malloc'd
    uint16_t nameLength;
    uint8_t groupName[256];  // 287, String8
    uint8_t use;             // 12507; 241 for a look-up table
};

// Where the entries of a kept list start, after its u16 count.
inline constexpr std::size_t kOrdoHandleListEntries = alignof(ordoCalibrationEntry) >
                                                              alignof(ordoProfileEntry)
                                                          ? alignof(ordoCalibrationEntry)
                                                          : alignof(ordoProfileEntry);

// Calibration attribute flags.
enum : uint32_t {
    kOrdoCalSize = 0x1,
    kOrdoCalTime = 0x2,
    kOrdoCalCharacter = 0x4,
    kOrdoCalType = 0x8,
    kOrdoCalTables = 0x10,
    kOrdoCalSecondTables = 0x20,  // a second read of 11614 for entries of character 2
    kOrdoCalTypeLow = 0x40,
    kOrdoCalResolution = 0x80,
    kOrdoCalDensity = 0x100,
    kOrdoCalTargetMedium = 0x200,
    kOrdoCalInputDepth = 0x400,
    kOrdoCalOutputDepth = 0x800,
};

extern "C" {

ZV_EXPORT int32_t glue_ordoCreate_CalibrationListBuf(ordoGlueRec *glue);
ZV_EXPORT int32_t glue_ordoCreate_ProfileListBuf(ordoGlueRec *glue);
ZV_EXPORT int32_t glue_ordoDispose_CalibrationListBuf(ordoGlueRec *glue);
ZV_EXPORT int32_t glue_ordoDispose_ProfileListBuf(ordoGlueRec *glue);

// The calibration objects' handles (u32) into `handle`, their number into *count; the attributes
// chosen by `flags` are kept for the info call.
ZV_EXPORT int32_t glue_ordoGet_CalibrationHandleListToBuf(ordoGlueRec *glue, McdHandle handle,
                                                          uint16_t *count, uint32_t flags);
// The kept entry of `object` into the optional outputs; the time's seven fields in big-endian
// order, each table handle resized to its part. 0 also when no entry has that handle (outputs
// untouched); -50 for a null record or no kept list.
ZV_EXPORT int32_t glue_ordoGet_CalibrationHandleInfoFromBuf(
    ordoGlueRec *glue, uint32_t object, uint32_t *size, DateTimeRec *time, uint8_t *character,
    uint32_t *type, McdHandle table1, McdHandle table2, McdHandle table3, McdHandle table4,
    McdHandle table5, McdHandle table6, McdHandle table7, McdHandle table8, uint8_t *resolutionType,
    int16_t *resolutionX, int16_t *resolutionY, uint8_t *density, uint8_t *targetMedium,
    uint8_t *inputDepth, uint8_t *outputDepth);

// The profile and look-up-table handles that pass the filter `which` (1, 2, or anything else
// for all) into `handle`, their number into *count.
ZV_EXPORT int32_t glue_ordoGet_ProfileHandleListToBuf(ordoGlueRec *glue, McdHandle handle,
                                                      uint16_t *count, uint32_t which);
// The kept entry of `object`: `name` receives nameLength bytes of the name data, `groupName` a
// String8 (up to 256 bytes).
ZV_EXPORT int32_t glue_ordoGet_ProfileHandleInfoFromBuf(ordoGlueRec *glue, uint32_t object,
                                                        uint8_t *character, uint8_t *name,
                                                        uint8_t *groupName, uint8_t *use,
                                                        uint8_t *colourSpace);

}  // extern "C"

namespace zv::ordo {
// Parsers of Get2 reply data (per object u32 handle, u16 entry count, entries) into a kept list,
// appending one entry per object; false when an object runs past the data (the entries parsed
// before stay). Entries are stepped by their own length; unknown ids and values shorter than
// their layout are left out.
bool parse_calibration_objects(McdHandle list, const uint8_t *data, uint32_t length,
                               uint32_t objects);
// Applies the attributes of each object to the kept entry of the same handle.
bool update_calibration_objects(McdHandle list, const uint8_t *data, uint32_t length,
                                uint32_t objects);
bool parse_profile_objects(McdHandle list, const uint8_t *data, uint32_t length, uint32_t objects,
                           bool lookUpTables);
}  // namespace zv::ordo
