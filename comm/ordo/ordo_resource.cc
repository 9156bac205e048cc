/*
 * Downloads a resource part by part into one memory handle, and builds job-log and
 * service-call-log lists from record reads. A download runs from glue_ordoAquireResource into
 * acquire_parts, which asks for a part, checks it against the bounds, appends it and frees it
 * before asking for the next. The byte count moves together with the handle, so a download that
 * fails midway still reports exactly what arrived. The two list creators share one template and
 * differ only in the record kind and the parser they pass.
 */
#include "comm/ordo/ordo_resource.h"

#include <cstring>

#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_ops.h"
#include "comm/ordo/ordo_packet.h"

namespace {

constexpr int32_t kMissing = -50;
constexpr uint32_t kReplyHandleSize = 65535;
constexpr uint32_t kJobLogRecord = 500001;
constexpr uint32_t kServiceCallLogRecord = 500002;

// Reads the records of `kind` by the form asked and builds the list with `build`.
template <typename Entry, typename Build>
int32_t createLogList(ordoGlueRec *glue, uint32_t kind, uint8_t form, uint32_t sel1, uint32_t sel2,
                      uint32_t sel0, uint32_t sel3, Entry **list, Build build) {
    // Both checks come before the allocation, so these early returns have nothing to release.
    if (glue == nullptr || list == nullptr) return kOrdoLogMissing;
    McdHandle handle = Mcd_Mem_NewHandleClear(kReplyHandleSize);
    if (handle == nullptr) return kOrdoLogNoMemory;
    uint32_t size = kReplyHandleSize;
    // A nonzero form selects by sel1, sel2 and sel3; form 0 selects by sel0 and sel3. The
    // selectors of the other form are ignored.
    int32_t rc = form != 0 ? glue_ordoAcquireRecord2(glue, kind, sel1, sel2, sel3, handle, &size)
                           : glue_ordoAcquireRecord2AsUsual(glue, kind, sel0, sel3, handle, &size);
    if (rc == 0) {
        // The parser gets the smaller of the reported size and the handle's real size, so a
        // reported 70000 in a 65535-byte handle is read as 65535.
        const uint32_t held = std::min<uint32_t>(size, uint32_t(handle->size));
        rc = build(static_cast<const uint8_t *>(handle->data), held, list);
    }
    Mcd_Mem_DisposeHandle(handle);
    return rc;
}

}  // namespace

namespace zv::ordo {

// The size test must come before the subtraction, which would wrap for a larger unsigned size.
// With 16777000 bytes held, a part of 216 still fits and one of 217 does not.
bool within_resource_bounds(uint32_t parts, uint32_t size, uint16_t length) {
    return parts < kOrdoResourcePartLimit && size <= kOrdoResourceByteLimit &&
           length <= kOrdoResourceByteLimit - size;
}

bool append_resource_part(McdHandle handle, uint32_t *size, const uint8_t *part, uint16_t length) {
    // With 100 bytes held, a part of 50 sizes the handle to 150 and lands at offset 100. On
    // failure *size keeps its old value.
    const uint32_t total = *size + length;
    // A handle always holds at least one byte; an empty resource keeps it so.
    if (total > 0 && Mcd_Mem_SetHandleSize(handle, int32_t(total)) != MCD_NO_ERR) return false;
    if (length > 0) std::memcpy(static_cast<uint8_t *>(handle->data) + *size, part, length);
    *size = total;
    return true;
}

int32_t acquire_parts(ordoSessionRec *session, const _UserInfo &info, uint32_t resource,
                      McdHandle handle, uint32_t &size, int32_t boundResult) {
    size = 0;
    uint32_t object = resource;
    for (uint32_t parts = 0;; ++parts) {
        const _ParamObject in{object};
        // Cleared on each round, so the free below cannot meet the pointer of an earlier part
        // again.
        _OutParamAcquireResource out{};
        const int16_t status = ORDO_AcquireResource(session, &info, &in, &out);
        int32_t rc = 0;
        if (status != kOrdoStatusOk && status != kOrdoStatusMore) {
            rc = status;
        } else if (!within_resource_bounds(parts, size, out.length)) {
            rc = boundResult;
        } else if (!append_resource_part(handle, &size, out.data, out.length)) {
            rc = kOrdoNoMemory;
        }
        // A part's memory goes back whatever became of the handle.
        if (out.data != nullptr) ORDO_FreeMemory(out.data);
        if (rc != 0) return rc;
        if (status == kOrdoStatusOk) return 0;
        // The continuation: object 0 reads the next part of the same transfer.
        object = 0;
    }
}

}  // namespace zv::ordo

extern "C" {

int32_t glue_ordoAcquireRecord2(ordoGlueRec *, uint32_t, uint32_t, uint32_t, uint32_t, McdHandle,
                                uint32_t *) {
    return kOrdoRecordNotOffered;
}

int32_t glue_ordoAcquireRecord2AsUsual(ordoGlueRec *, uint32_t, uint32_t, uint32_t, McdHandle,
                                       uint32_t *) {
    return kOrdoRecordNotOffered;
}

int32_t glue_ordoJobLogListCreate(ordoGlueRec *glue, uint8_t form, uint32_t sel1, uint32_t sel2,
                                  uint32_t sel0, uint32_t sel3, JobLogList **list) {
    return createLogList(glue, kJobLogRecord, form, sel1, sel2, sel0, sel3, list,
                         get_JobLogList_FromAcqireRecord2);
}

int32_t glue_ordoServiceCallLogListCreate(ordoGlueRec *glue, uint8_t form, uint32_t sel1,
                                          uint32_t sel2, uint32_t sel0, uint32_t sel3,
                                          ServiceCallLogList **list) {
    return createLogList(glue, kServiceCallLogRecord, form, sel1, sel2, sel0, sel3, list,
                         get_ServiceCallLogList_FromAcqireRecord2);
}

int32_t glue_ordoAquireResource(ordoGlueRec *glue, uint32_t resource, McdHandle handle,
                                uint32_t *size) {
    // Zeroed before the argument check, so a caller that passes size reads 0 even when another
    // argument is missing.
    if (size != nullptr) *size = 0;
    if (glue == nullptr || handle == nullptr || size == nullptr) return kMissing;
    return zv::ordo::acquire_parts(glue->session, zv::ordo::user_of(glue), resource, handle, *size,
                                   kOrdoNoMemory);
}

int32_t glue_ordoResourceClose(ordoGlueRec **glueRef) {
    return glue_ordoClose(glueRef, 1);
}

}  // extern "C"
