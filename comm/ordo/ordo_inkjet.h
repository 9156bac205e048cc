// Maintenance and calibration methods of the ink-jet line: test prints, head calibration, colour
// checks, format operations of the built-in disk, ink and medium counters, loaded and custom media,
// and the media of a job.
//
// Results: -50 for a missing record or required output (every function, also where none was
// asked for before); 15851 where a buffer or handle cannot be made. Functions marked "masked"
// give 0 for a protocol status (a refusal cannot be told from success); the others give the
// call's result. A reply too short for the positions a function reads leaves its outputs as they
// were and gives 2. Lists are cut to the records that arrived.
#pragma once

#include <cstdint>

#include "base/export.h"
#include "comm/common/mcd_handle.h"
#include "comm/ordo/ordo_session.h"
#include "comm/ordo/ordo_values.h"

inline constexpr int32_t kOrdoInkjetNoMemory = 15851;

struct ordoWQPRemainTime {
    uint16_t a;
    uint8_t b;
    uint32_t c[4];
    uint8_t d;
};

struct ordoWQPPartsLevel {
    uint32_t a, b, c;
};

// Handle entries of the counters and the calibration list, in native order.
struct ordoWQPInkAccumulation {
    uint8_t a;
    uint32_t b;
    uint8_t c;
};
struct ordoWQPMediumAccumulation {
    uint16_t a;
    uint32_t b;
    uint8_t c;
    uint32_t d;
    uint8_t e, f;
};
struct ordoWQPInkTank {
    uint32_t tank;
    uint32_t amount;
};
struct ordoWQPCalibrationEntry {
    uint8_t a, b;
    uint16_t c;
    uint8_t d;
    DateTimeRec dateTime;
    uint8_t e;
};

// {u8 count; handle} of the two counters.
struct ordoWQPAccumulated {
    uint8_t count;
    McdHandle entries;
};
// {u8 value; u8 count; handle} of the calibration list.
struct ordoWQPCalibrationList {
    uint8_t value;
    uint8_t count;
    McdHandle entries;
};

struct ordoWQPCalibrationInfo2 {
    uint8_t valid;
    uint16_t v1;
    uint8_t v2;
    uint16_t v3;
    uint8_t v4;
    uint32_t v5, v6;
    uint8_t v7[4];
    uint32_t v8, v9;
    uint8_t v10[4];
    uint16_t v11;
    uint8_t v12;
    uint16_t v13;
    uint8_t v14, v15;
};

struct ordoWQPMediumMismatch {
    uint8_t kind2214;
    uint16_t value2214;
    uint8_t a2029;
    uint16_t b2029;
    uint32_t c2029, d2029;
    uint16_t value2410;
    uint8_t count283;
    McdHandle values283;  // u32 each
};

extern "C" {

ZV_EXPORT int32_t glue_ordoGetWQPTestPrint2Status(ordoGlueRec *glue, uint32_t *status);
ZV_EXPORT int32_t glue_ordoWQPTestPrint2Ex(ordoGlueRec *glue, uint8_t *pattern, uint8_t kind,
                                           uint8_t *a, uint8_t *b);
ZV_EXPORT int32_t glue_ordoGetWQPPrintRemainTime(ordoGlueRec *glue, ordoWQPRemainTime *record);
ZV_EXPORT int32_t glue_ordoGetWQPLoadedMediaInfo(ordoGlueRec *glue, uint8_t *medium);
// a to e go out as parameters and come back from the reply.
ZV_EXPORT int32_t glue_ordoColorCheckSchedule(ordoGlueRec *glue, uint8_t mode, uint8_t *a,
                                              uint32_t *b, uint32_t *c, uint8_t *d, uint8_t *e);
ZV_EXPORT int32_t glue_ordoColorCheckThreshold(ordoGlueRec *glue, uint8_t mode, uint8_t *a,
                                               uint16_t *b, uint8_t *c);
ZV_EXPORT int32_t glue_ordoWQPCalibrationAdjust(ordoGlueRec *glue, uint8_t kind, uint8_t *value,
                                                uint8_t *extra);
ZV_EXPORT int32_t glue_ordoGetWQPChangeMode(ordoGlueRec *glue, uint8_t x, uint8_t y, uint8_t *a,
                                            uint8_t *b, uint16_t *c, uint8_t *d);
// The format functions are masked; a failure also sets the output to 2 (200 for the progress).
ZV_EXPORT int32_t glue_ordoWQPQuickFormat(ordoGlueRec *glue, uint8_t mode, uint8_t *result);
ZV_EXPORT int32_t glue_ordoWQPNormalFormat(ordoGlueRec *glue, uint8_t *result);
ZV_EXPORT int32_t glue_ordoWQPGetNormalFormatProgress(ordoGlueRec *glue, uint8_t *progress);
ZV_EXPORT int32_t glue_ordoWQPCheckDisk(ordoGlueRec *glue, uint8_t *result);
// Masked; the record is filled only for kind 3.
ZV_EXPORT int32_t glue_ordoGetWQPPartsLevel(ordoGlueRec *glue, uint8_t kind,
                                            ordoWQPPartsLevel *record);
// Masked; a, b and c are cleared first, d goes out and comes back.
ZV_EXPORT int32_t glue_ordoGetWQPPaperAmount(ordoGlueRec *glue, uint32_t *a, uint16_t *b,
                                             uint16_t *c, uint8_t *d);
// The names are String8 buffers of 256 bytes.
ZV_EXPORT int32_t glue_ordoGetWQPJobCompleteInfo(ordoGlueRec *glue, uint8_t *a, uint16_t *b,
                                                 uint32_t *c, uint16_t *d, uint8_t *name1,
                                                 uint16_t *e, uint8_t *name2);

// Masked. *count is the room of `values` on entry and the number of values after; values are
// copied only when there is room for all. A failure sets *count to 0.
ZV_EXPORT int32_t glue_ordoGetWQPDetailMedia(ordoGlueRec *glue, uint32_t *count, uint32_t *values);
ZV_EXPORT int32_t glue_ordoGetWQPPrintAdjustment(ordoGlueRec *glue, uint32_t *count,
                                                 uint32_t *values);
// Masked; each output is cleared first and takes its code's value; flags gathers the codes seen.
ZV_EXPORT int32_t glue_ordoGetHeadCalibration(ordoGlueRec *glue, uint32_t *code1, uint32_t *code7,
                                              uint32_t *code8, uint32_t *code9, uint32_t *code12,
                                              uint32_t *code13, uint32_t *code21, uint32_t *code2,
                                              uint32_t *code3, uint32_t *code22, uint32_t *flags);
// Three handles of u32 entries.
ZV_EXPORT int32_t glue_ordoGetWQPLoadedMediaInfo2(ordoGlueRec *glue, McdHandle out1, McdHandle out2,
                                                  McdHandle out3, uint32_t *count);
ZV_EXPORT int32_t glue_ordoGetWQPCustomMediaInfo(ordoGlueRec *glue, uint16_t kind, McdHandle out1,
                                                 McdHandle out2, McdHandle out3, uint32_t *count);
// A handle of u16 values.
ZV_EXPORT int32_t glue_ordoGetWQPTargetCharacter(ordoGlueRec *glue, uint8_t kind, uint16_t id,
                                                 McdHandle values, uint16_t *count);
ZV_EXPORT int32_t glue_ordoGetWQPZentaiChoseiData(ordoGlueRec *glue, McdHandle values,
                                                  uint16_t *count);
// Masked; a handle of ordoWQPInkTank, *words two per tank.
ZV_EXPORT int32_t glue_ordoGetInktankMaxAmount(ordoGlueRec *glue, McdHandle tanks, uint32_t *words);
// Masked.
ZV_EXPORT int32_t glue_ordoGetWQPInkAccumulatedInfo(ordoGlueRec *glue, ordoWQPAccumulated *record);
ZV_EXPORT int32_t glue_ordoGetWQPMediumAccumulatedInfo(ordoGlueRec *glue,
                                                       ordoWQPAccumulated *record);
ZV_EXPORT int32_t glue_ordoGetWQPCalibrationInfo(ordoGlueRec *glue, ordoWQPCalibrationList *record);
// `name` is a String8 buffer of 41 bytes.
ZV_EXPORT int32_t glue_ordoGetWQPCalibrationInfo2(ordoGlueRec *glue, uint8_t kind, uint16_t id,
                                                  uint8_t sub, uint8_t *name,
                                                  ordoWQPCalibrationInfo2 *info);

// Attribute 2027 of the job: its documents as u32 in the handle. Status 33 gives 0.
ZV_EXPORT int32_t glue_ordoGetWQPDocumentList(ordoGlueRec *glue, uint32_t job, McdHandle documents,
                                              uint32_t *count);
// Reads by the bits of `what`: 0x40 attribute 283 of the job, 0x3C 2029 of the document, 0x01 or
// 0x02 2214 and 0x80 2410. Status 33 skips a read; the result is that of the 2410 read.
ZV_EXPORT int32_t glue_ordoGetWQPJobMediumMismatch(ordoGlueRec *glue, uint32_t job,
                                                   uint32_t document,
                                                   ordoWQPMediumMismatch *mismatch, uint32_t what);

}  // extern "C"

#include <span>
#include <vector>

namespace zv::ordo {
// The records of a list reply: a count of `countBytes` (1 or 2) at `offset`, then records of
// `width` bytes; the count is cut to the records that arrived.
std::vector<std::span<const uint8_t>> reply_records(std::span<const uint8_t> reply,
                                                    std::size_t offset, std::size_t countBytes,
                                                    std::size_t width);
// The fixed-position readers; false when the reply does not cover their positions (outputs
// untouched).
bool parse_calibration_info2(std::span<const uint8_t> reply, uint8_t *name,
                             ordoWQPCalibrationInfo2 &out);
bool parse_job_complete(std::span<const uint8_t> reply, uint8_t *a, uint16_t *b, uint32_t *c,
                        uint16_t *d, uint8_t *name1, uint16_t *e, uint8_t *name2);
// One attribute value of the medium-mismatch reads into the record; false when it is short.
bool parse_mismatch_attribute(uint16_t attribute, std::span<const uint8_t> value,
                              ordoWQPMediumMismatch &out);
}  // namespace zv::ordo
