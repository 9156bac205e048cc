/*
 * Fetches object attributes and lists from a printer session into a handle owned by the caller.
 * The batched Get2 loop and the two continued list reads send the requests, and the attribute
 * reads are layered on top of them. An attribute read first tries one Get2 for all ids, then one
 * Get2 per id, then the list elements, and moves on only when the result counts as a printer
 * status. Each way starts again at offset 0, so bytes left by a failed way are overwritten. The
 * attribute reads store *size only on success, so after an error the handle's contents mean
 * nothing.
 */
#include "comm/ordo/ordo_reads.h"

#include <algorithm>
#include <cstring>

#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_list_loop.h"
#include "comm/ordo/ordo_ops.h"
#include "comm/ordo/ordo_outputs.h"
#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_values.h"

using namespace zv::ordo;

namespace {

// The fields the client API puts in the lists' reply-size word.
constexpr uint16_t kReplyLimit = 492;

// Way 1: one Get2 of the object with every attribute, compacted in place.
int32_t readCompacted(ordoGlueRec *glue, uint32_t object, uint16_t count, const uint16_t *ids,
                      McdHandle handle, uint32_t *size, uint16_t *countOut) {
    uint32_t length = 0;
    const int32_t rc = glue_ordoGet2(glue, 1, &object, count, ids, handle, &length, nullptr);
    if (rc != 0) return rc;
    uint16_t attributes = 0;
    const int32_t compacted =
        compact_get2_record(static_cast<uint8_t *>(handle->data), length, &attributes);
    // A lone object skipped by the batch loop (status 11 or 33) comes back as success with length
    // 0. The compaction rejects that as too short, and the resulting status 2 counts as a refusal,
    // so the next way is still tried.
    if (compacted < 0) return kOrdoStatusShort;
    *size = uint32_t(compacted);
    if (countOut != nullptr) *countOut = attributes;
    return 0;
}

// Way 2: the attributes one at a time, appended to the caller's handle.
int32_t readOneByOne(ordoGlueRec *glue, uint32_t object, uint16_t count, const uint16_t *ids,
                     McdHandle handle, uint32_t *size, uint16_t *countOut) {
    if (countOut != nullptr) *countOut = 0;
    WorkHandle work(handle->size);
    if (work.handle == nullptr) return ORDO_MEM_FULL;
    const int32_t workSize = work.handle->size;
    uint32_t appended = 0;
    uint16_t read = 0;
    for (uint16_t i = 0; i < count; ++i) {
        // An earlier attribute may have grown the work handle, so each round puts it back to its
        // first size.
        if (Mcd_Mem_SetHandleSize(work.handle, workSize) != MCD_NO_ERR) return ORDO_MEM_FULL;
        uint32_t length = 0;
        uint16_t attributes = 0;
        const int32_t rc =
            readCompacted(glue, object, 1, &ids[i], work.handle, &length, &attributes);
        // One failing attribute ends the whole way. *size is still untouched then, although
        // earlier records already sit in the caller's handle.
        if (rc != 0) return rc;
        // Records are packed without gaps: two attributes with 4-byte values take 2 + 4 bytes
        // each, so the second starts at offset 6.
        if (!put_in_handle(handle, appended, work.handle->data, length)) return kListGrowFailed;
        appended += length;
        read = uint16_t(read + attributes);
    }
    *size = appended;
    if (countOut != nullptr) *countOut = read;
    return 0;
}

// Way 3: each attribute's list elements, behind its id and element count.
int32_t readElements(ordoGlueRec *glue, uint32_t object, uint16_t count, const uint16_t *ids,
                     McdHandle handle, uint32_t *size, uint16_t *countOut) {
    WorkHandle work(RecievePacketSize(glue->session));
    if (work.handle == nullptr) return ORDO_MEM_FULL;
    uint32_t appended = 0;
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t length = 0;
        uint16_t elements = 0;
        const int32_t rc =
            glue_ordoGetListElement(glue, object, ids[i], work.handle, &length, &elements);
        if (rc != 0) return rc;
        uint8_t head[4];
        // ordoPut16 returns the position behind what it wrote, which lets the id and the element
        // count be chained into the four bytes.
        ordoPut16(ordoPut16(head, ids[i]), elements);
        if (!put_in_handle(handle, appended, head, 4) ||
            !put_in_handle(handle, appended + 4, work.handle->data, length))
            return kListGrowFailed;
        // An attribute with 12 bytes of elements advances the offset by 16, the head included.
        appended += 4 + length;
    }
    *size = appended;
    // Every attribute has succeeded here, so the number asked for is the number delivered. The
    // other two ways count the entries found in the printer's records instead.
    if (countOut != nullptr) *countOut = count;
    return 0;
}

// Decides whether another way is worth trying. Status 12 (a reply to another request) and negative
// results are not refusals and end the read.
bool refusedByPrinter(int32_t rc) {
    return checkORDOError(rc);
}

}  // namespace

// Drops the 6-byte record head and every length field. A 20-byte record with values of 4 and 2
// bytes (6 + 8 + 6) becomes 6 + 4 = 10 bytes. The reader of the result must therefore know each
// value's size from its id. On -1 the data may already be partly overwritten.
int32_t zv::ordo::compact_get2_record(uint8_t *data, uint32_t length, uint16_t *attributes) {
    if (data == nullptr || length < 6) return -1;
    const uint16_t entries = ordoGet16(data + 4);
    uint32_t from = 6;
    uint32_t to = 0;
    for (uint16_t e = 0; e < entries; ++e) {
        // `from` never exceeds `length`, so the subtraction cannot wrap, whereas adding an
        // untrusted size to `from` would need its own overflow check.
        if (length - from < 4) return -1;
        const uint16_t id = ordoGet16(data + from);
        const uint16_t size = ordoGet16(data + from + 2);
        from += 4;
        if (length - from < size) return -1;
        // The write position never passes the read position, so memmove keeps what is unread.
        ordoPut16(data + to, id);
        std::memmove(data + to + 2, data + from, size);
        to += 2 + uint32_t(size);
        from += size;
    }
    if (attributes != nullptr) *attributes = entries;
    return int32_t(to);
}

extern "C" {

// Walks the object array with `at`, asking for at most `batch` objects each time. A shorter answer
// is fine: the next request starts at the first object not yet answered. With 10 objects, a
// refusal of all 10 lowers the batch to 5, and two answers of 5 then finish the read. The batch
// never grows back.
int32_t glue_ordoGet2_ForObjCount(ordoGlueRec *glue, uint16_t objectCount, uint16_t maxPerRequest,
                                  const uint32_t *objects, uint16_t attributeCount,
                                  const uint16_t *attributes, McdHandle handle, uint32_t *size,
                                  uint16_t *answered) {
    if (glue == nullptr || handle == nullptr || size == nullptr ||
        (objects == nullptr && objectCount != 0) || (attributes == nullptr && attributeCount != 0))
        return ORDO_PARAM_ERR;
    const _UserInfo info = user_of(glue);
    // The lower bound of 1 keeps the loop moving when maxPerRequest is 0.
    uint16_t batch = std::max<uint16_t>(1, std::min(objectCount, maxPerRequest));
    uint16_t remaining = objectCount;
    uint16_t at = 0;
    uint16_t done = 0;
    uint32_t appended = 0;
    while (remaining > 0) {
        const uint16_t asked = std::min(batch, remaining);
        const _InParamGet2 in{kReplyLimit,    0,         0, nullptr, asked, objects + at,
                              attributeCount, attributes};
        _OutParamGet2 out{};
        const int32_t status = ORDO_Get2(glue->session, &info, &in, &out);
        if (status == kOrdoStatusOk) {
            // Nothing may step past the objects asked for.
            const bool sound = out.count != 0 && out.count <= asked;
            const bool stored = sound && put_in_handle(handle, appended, out.data, out.length);
            const uint32_t length = out.length;
            const uint16_t count = out.count;
            // The reply data is released before either error return below, and only after it was
            // copied into the handle.
            ORDO_FreeMemory(out.data);
            if (!sound) return kOrdoStatusShort;
            if (!stored) return kListGrowFailed;
            appended += length;
            at = uint16_t(at + count);
            remaining = uint16_t(remaining - count);
            done = uint16_t(done + count);
            continue;
        }
        ORDO_FreeMemory(out.data);
        const bool tooMany = status == 5 || status == 11 || status == 33 || status == 34;
        if (!tooMany) return status;
        if (asked > 1) {
            // Halving starts from what was really asked, not from the batch: with a batch of 8 and
            // 3 objects left, the next request asks for 1.
            batch = uint16_t(asked >> 1);
        } else if (status == 11 || status == 33) {
            // The skipped object is not added to `done`, so *answered can be smaller than
            // objectCount. Callers must match records by the object id in them, not by position.
            ++at;
            --remaining;
        } else {
            return status;
        }
    }
    *size = appended;
    if (answered != nullptr) *answered = done;
    return 0;
}

// Starts with all objects in one request and relies on the halving to find a size the printer
// accepts.
int32_t glue_ordoGet2(ordoGlueRec *glue, uint16_t objectCount, const uint32_t *objects,
                      uint16_t attributeCount, const uint16_t *attributes, McdHandle handle,
                      uint32_t *size, uint16_t *answered) {
    return glue_ordoGet2_ForObjCount(glue, objectCount, objectCount, objects, attributeCount,
                                     attributes, handle, size, answered);
}

int32_t glue_ordoListObjects2(ordoGlueRec *glue, uint16_t objectClass, uint8_t listKind,
                              uint32_t key1, uint32_t key2, McdHandle handle, uint32_t *size,
                              uint16_t *count) {
    if (glue == nullptr || handle == nullptr || size == nullptr) return ORDO_PARAM_ERR;
    const _UserInfo info = user_of(glue);
    // Each call makes one round trip with the key and mode given by continuedList, and hands back
    // the status, the reply's key and the page's bytes.
    return continuedList(handle, size, count, [&](uint16_t key, uint8_t mode) {
        const _InParamListObjects2 in{key, kReplyLimit, mode, objectClass, listKind, key1, key2, 0};
        _OutParamListObjects2 out{};
        Page page;
        page.status = ORDO_ListObjects2(glue->session, &info, &in, &out);
        page.key = out.key;
        page.bytes = reinterpret_cast<uint8_t *>(out.objects);
        page.length = uint32_t(out.count) * 4;
        page.count = out.count;
        return page;
    });
}

int32_t glue_ordoGetListElement(ordoGlueRec *glue, uint32_t object, uint16_t attribute,
                                McdHandle handle, uint32_t *size, uint16_t *count) {
    if (glue == nullptr || handle == nullptr || size == nullptr) return ORDO_PARAM_ERR;
    const _UserInfo info = user_of(glue);
    return continuedList(handle, size, count, [&](uint16_t key, uint8_t mode) {
        const _InParamGetListElement in{key,     kReplyLimit, mode,      0, 0,
                                        nullptr, object,      attribute, 0};
        _OutParamList out{};
        Page page;
        page.status = ORDO_GetListElement(glue->session, &info, &in, &out);
        page.key = out.key;
        page.bytes = out.data;
        // Element sizes vary by attribute, so the byte length comes from the reply and is not
        // computed from the count.
        page.length = out.length;
        page.count = out.count;
        return page;
    });
}

int32_t glue_ordoListAttributesOpen2(ordoGlueRec *glue, uint32_t object, uint16_t count,
                                     const uint16_t *ids, McdHandle handle, uint32_t *size,
                                     uint16_t *countOut, uint32_t *flags) {
    // Cleared before the argument check, so a rejected call also reports 0.
    if (flags != nullptr) *flags = 0;
    if (glue == nullptr || ids == nullptr || handle == nullptr || size == nullptr || count == 0)
        return ORDO_PARAM_ERR;
    int32_t rc = readCompacted(glue, object, count, ids, handle, size, countOut);
    if (refusedByPrinter(rc)) rc = readOneByOne(glue, object, count, ids, handle, size, countOut);
    if (rc == 0) {
        if (flags != nullptr) *flags = 1;
        return 0;
    }
    if (!refusedByPrinter(rc)) return rc;
    // Reached only after both Get2 ways were refused. The record layout differs from theirs, so
    // callers need *flags to tell how to parse the handle.
    rc = readElements(glue, object, count, ids, handle, size, countOut);
    if (rc == 0 && flags != nullptr) *flags = 2;
    return rc;
}

// Without the flags the caller cannot tell which of the two record layouts it received.
int32_t glue_ordoListAttributesOpen(ordoGlueRec *glue, uint32_t object, uint16_t count,
                                    const uint16_t *ids, McdHandle handle, uint32_t *size,
                                    uint16_t *countOut) {
    return glue_ordoListAttributesOpen2(glue, object, count, ids, handle, size, countOut, nullptr);
}

int32_t glue_ordoListAttributesOpenGetListElement(ordoGlueRec *glue, uint32_t object,
                                                  uint16_t count, const uint16_t *ids,
                                                  McdHandle handle, uint32_t *size,
                                                  uint16_t *countOut) {
    if (glue == nullptr || ids == nullptr || handle == nullptr || size == nullptr || count == 0)
        return ORDO_PARAM_ERR;
    return readElements(glue, object, count, ids, handle, size, countOut);
}

}  // extern "C"
