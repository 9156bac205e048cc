// The jobs the print job service holds, with their binders and documents, read in three batched
// reads and kept in the client record (jobAttrList, binderAttrList, documentAttrList), and the
// per-job answers made from them or from a direct read of one job.
//
// Results: 0; -50 for a missing record or argument; -108 when memory or the caller's capacity
// runs out; 206 when no job list is kept; 8 when the job is not known; else a read's result.
// Job and owner names are handed to the caller only, never logged.
#pragma once

#include <cstdint>

#include "base/export.h"
#include "comm/ordo/ordo_session.h"
#include "comm/ordo/ordo_values.h"

inline constexpr int32_t kOrdoNoJobList = 206;
inline constexpr int32_t kOrdoJobNotFound = 8;

extern "C" {

// Reads and keeps the job list, then copies the job handles as the _NotComm form does. `capacity`
// is the size of `handles` in bytes. Every failure leaves no list kept.
ZV_EXPORT int32_t glue_ordoGetJobListToBuf(ordoGlueRec *glue, uint32_t *handles, uint32_t *capacity,
                                           uint16_t *count);
// Copies the kept jobs' handles (4 bytes each) without device traffic; -108 when the capacity
// runs out while jobs remain. Any failure also discards the kept list.
ZV_EXPORT int32_t glue_ordoGetJobListToBuf_NotComm(ordoGlueRec *glue, uint32_t *handles,
                                                   uint32_t *capacity, uint16_t *count);
// The outputs of the per-job answers, in their order; every one is optional. name, owner and
// clientIdName are String8 (at most 32, 32 and 16 characters), clientIdRaw 64 bytes.
#define ZV_ORDO_JOB_ATTR_OUTPUTS                                                                   \
    uint8_t *name, uint32_t *nameCodeSet, uint8_t *owner, uint32_t *ownerCodeSet, uint8_t *state1, \
        uint8_t *state2, uint8_t *state3, uint32_t *stateWord, uint32_t *impressions,              \
        uint32_t *count277, uint32_t *size, DateTimeRec *time, uint8_t *clientIdName,              \
        uint8_t *clientIdRaw, uint32_t *binder, uint32_t *document, uint16_t *binderCopies,        \
        uint16_t *documentCopies, uint8_t *binderOutput

// One job's attributes from the kept list. The binder and document outputs are filled also when
// the job is not kept (8).
ZV_EXPORT int32_t glue_ordoGetJobAttrFromBuf(ordoGlueRec *glue, uint32_t job,
                                             ZV_ORDO_JOB_ATTR_OUTPUTS);
// The same answers read from the printer, asking only for what the given outputs need. The kept
// list is neither used nor changed.
ZV_EXPORT int32_t glue_ordoGetJobAttrFromPrn(ordoGlueRec *glue, uint32_t job,
                                             ZV_ORDO_JOB_ATTR_OUTPUTS);
ZV_EXPORT int32_t glue_ordoDisposeJobListBuf(ordoGlueRec *glue);

}  // extern "C"
