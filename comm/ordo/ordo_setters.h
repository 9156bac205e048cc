// Setters of device state: generic data items and device and job operations through method 11
// of the printer object, the device clock, vendor-method settings of the printer and ink-jet
// media objects, a job's pre-information and one string attribute.
//
// Kept as the callers expect: the vendor-method setters mask protocol statuses to 0, so a refused
// setting cannot be told from an applied one (transport errors, -50 and -108 come through), and
// four of them first turn status 11 into 15850, which the mask lets through. Counts sent as one
// byte above 255 give -50 with nothing sent.
#pragma once

#include <cstdint>

#include "base/export.h"
#include "comm/ordo/ordo_session.h"

struct ordoExSetDataReply {
    uint8_t first;
    uint8_t second;
    uint8_t count;
    uint32_t *values;  // malloc'ed, native order; the caller frees it
};

struct ordoExDeviceOperationReply {
    uint8_t first;
    uint8_t second;
    uint32_t value;
};

struct ordoExJobOperationReply {
    uint8_t first;
    uint8_t second;
};

// A job's pre-information, sent for kind 12 in field order.
struct ordoPreInfo {
    uint32_t f1;
    uint8_t f2, f3, f4;
    uint16_t f5;
    uint32_t f6, f7;
    uint8_t f8, f9;
    uint16_t f10;
    uint8_t f11, f12;
};

inline constexpr int32_t kOrdoSetterStatus11 = 15850;

extern "C" {

// The parameters are the caller's bytes, sent unchanged and never logged. -50 for a missing
// record or parameters or a reply whose ok byte is 0 (out untouched); -108 when the value array
// cannot be allocated.
ZV_EXPORT int32_t glue_exSetData(ordoGlueRec *glue, const uint8_t *parameters, uint16_t length,
                                 ordoExSetDataReply *out);
ZV_EXPORT int32_t glue_exDeviceOperation(ordoGlueRec *glue, uint16_t operation, uint32_t value,
                                         ordoExDeviceOperationReply *out);
ZV_EXPORT int32_t glue_exJobOperation(ordoGlueRec *glue, uint16_t operation, uint32_t job,
                                      ordoExJobOperationReply *out);
// The weekday runs 1 (Monday) to 7 (Sunday). 0 when the printer answers status 1.
ZV_EXPORT int32_t glue_ordoSetDateTime(ordoGlueRec *glue, uint32_t year, uint32_t month,
                                       uint32_t day, uint32_t weekday, uint32_t flag, uint32_t hour,
                                       uint32_t minute, uint32_t milliseconds);

ZV_EXPORT int32_t glue_ordoSetMediaType(ordoGlueRec *glue, uint8_t kind, uint8_t value);
ZV_EXPORT int32_t glue_ordoSetWQPCustomMediaInfo(ordoGlueRec *glue, uint16_t id, uint8_t a,
                                                 uint8_t b);
ZV_EXPORT int32_t glue_ordoSetWQPTimeZone2(ordoGlueRec *glue, uint8_t zone);
ZV_EXPORT int32_t glue_ordoSetFixCustomMedia(ordoGlueRec *glue, uint16_t media);
ZV_EXPORT int32_t glue_ordoSetAppointMediaTypeEx(ordoGlueRec *glue, uint16_t type);
ZV_EXPORT int32_t glue_ordoSetMediaListNumber(ordoGlueRec *glue, uint8_t number);
ZV_EXPORT int32_t glue_ordoSetWQPPaperAmount(ordoGlueRec *glue, uint32_t amount, uint16_t a,
                                             uint16_t b);
// The low 16 bits of each value are sent.
ZV_EXPORT int32_t glue_ordoSetWQPPrintAdjustment(ordoGlueRec *glue, uint32_t count,
                                                 const uint32_t *values);
// Only the values given (non-null) are sent, each with its tag.
ZV_EXPORT int32_t glue_ordoSetWQPHeadCalibrationInfo(ordoGlueRec *glue, const uint32_t *value1,
                                                     const uint32_t *value7, const uint32_t *value8,
                                                     const uint32_t *value9,
                                                     const uint32_t *value12,
                                                     const uint32_t *value13);
ZV_EXPORT int32_t glue_ordoSetWQPDetailMedia(ordoGlueRec *glue, uint32_t count,
                                             const uint32_t *values);
// Kinds other than 12 send nothing and give 0.
ZV_EXPORT int32_t glue_ordoSetPreInfo(ordoGlueRec *glue, uint32_t kind, const ordoPreInfo *record);
// `text` is a String8; the optional qualifier goes big-endian as the Set2 qualifier.
ZV_EXPORT int32_t glue_ordoSetStringAttribute(ordoGlueRec *glue, uint32_t object,
                                              uint16_t attribute, uint16_t codeSet,
                                              const uint8_t *text, const uint32_t *qualifier);

}  // extern "C"
