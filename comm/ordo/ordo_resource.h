// Resource download over the resource channel, and the job-log and service-call-log list
// creators over the client API's record read.
#pragma once

#include <cstdint>

#include "base/export.h"
#include "comm/common/mcd_handle.h"
#include "comm/ordo/ordo_logs.h"
#include "comm/ordo/ordo_ops.h"
#include "comm/ordo/ordo_session.h"

// A download stops at these bounds with -108; the handle keeps what came.
inline constexpr uint32_t kOrdoResourceByteLimit = 16u << 20;
inline constexpr uint32_t kOrdoResourcePartLimit = 65535;

// Results of the log-list creators.
inline constexpr int32_t kOrdoLogMissing = 15850;
inline constexpr int32_t kOrdoLogNoMemory = 15851;
inline constexpr int32_t kOrdoRecordNotOffered = 7;

extern "C" {

// The record read of the client API: not offered (7), nothing sent or touched.
ZV_EXPORT int32_t glue_ordoAcquireRecord2(ordoGlueRec *glue, uint32_t recordKind, uint32_t sel1,
                                          uint32_t sel2, uint32_t sel3, McdHandle handle,
                                          uint32_t *size);
ZV_EXPORT int32_t glue_ordoAcquireRecord2AsUsual(ordoGlueRec *glue, uint32_t recordKind,
                                                 uint32_t sel0, uint32_t sel3, McdHandle handle,
                                                 uint32_t *size);
// The job log or service-call log as a list: 15850 for a missing record or list, 15851 without
// memory, else the record read's result (so 7, with *list untouched).
ZV_EXPORT int32_t glue_ordoJobLogListCreate(ordoGlueRec *glue, uint8_t form, uint32_t sel1,
                                            uint32_t sel2, uint32_t sel0, uint32_t sel3,
                                            JobLogList **list);
ZV_EXPORT int32_t glue_ordoServiceCallLogListCreate(ordoGlueRec *glue, uint8_t form, uint32_t sel1,
                                                    uint32_t sel2, uint32_t sel0, uint32_t sel3,
                                                    ServiceCallLogList **list);

// Downloads `resource` on a connection opened on the resource channel into `handle`, the parts
// in arrival order; *size is always the number of bytes the handle holds. 0 when the whole
// resource came; -50 for a missing argument; -108 when the handle cannot grow or the download
// passes 16 MiB or 65535 parts; else the request's status or error.
ZV_EXPORT int32_t glue_ordoAquireResource(ordoGlueRec *glue, uint32_t resource, McdHandle handle,
                                          uint32_t *size);
// Closes a resource connection, abandoning any transfer still open.
ZV_EXPORT int32_t glue_ordoResourceClose(ordoGlueRec **glueRef);

}  // extern "C"

namespace zv::ordo {
// Whether one more part of `length` bytes stays within the bounds after `parts` parts holding
// `size` bytes.
bool within_resource_bounds(uint32_t parts, uint32_t size, uint16_t length);
// Appends `part` to `handle` holding *size bytes, the handle sized to the new total; false (and
// nothing appended) when it cannot grow.
bool append_resource_part(McdHandle handle, uint32_t *size, const uint8_t *part, uint16_t length);
// Reads every part of `resource` on `session` into `handle` from its start, in arrival order;
// `size` is always the number of bytes held. 0 when the last part came; the failing status or
// error; -108 when the handle cannot grow; `boundResult` when the transfer would pass the bounds.
int32_t acquire_parts(ordoSessionRec *session, const _UserInfo &info, uint32_t resource,
                      McdHandle handle, uint32_t &size, int32_t boundResult);
}  // namespace zv::ordo
