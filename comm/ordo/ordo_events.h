// Events a networked printer reports on the control channel, and the driver status code of a
// job's state.
//
// An event packet, as an event read leaves it at the start of the session's receive buffer: the
// 20-byte header, a u32 at offset 20, a u8 record count at offset 24, then the records, each a
// u16 event id, a u8 length and that many bytes of data. Records are addressed from 1.
//
// The session refuses an event whose header announces more than arrived, so every reader stops
// at the end the header gives: a record that runs past it, or a field that runs past its record,
// gives -50 with the outputs at their start values.
#pragma once

#include <cstdint>
#include <span>

#include "base/export.h"
#include "comm/ordo/ordo_session.h"

extern "C" {

// 0 when the event read succeeded (an event, if any, is then in the session's receive buffer),
// else the session's code; -50 without a record or session.
ZV_EXPORT int32_t glue_ordoRecieveEvent(ordoGlueRec *glue);

// Stores the u32 at offset 20 and the record count (either output may be null; 0 for a packet
// too short to hold them) and answers the position of the first record.
ZV_EXPORT const uint8_t *get_NotifyEventCount(const uint8_t *packet, uint32_t *value,
                                              uint8_t *count);
// The data of the record at the 1-based `index`, stepping over the records before it by their
// lengths, and its id; null (id 0) when a record before `end` runs past it or index is 0.
ZV_EXPORT const uint8_t *get_NotifyEventID(const uint8_t *first, const uint8_t *end, uint32_t index,
                                           uint16_t *id);
// The record at `index` and its size (length + 3); null without an output or a record there.
ZV_EXPORT const uint8_t *get_NotifyEventInfoSize(const uint8_t *packet, uint32_t index,
                                                 uint32_t *size);

ZV_EXPORT int32_t glue_notifyGetCount(const uint8_t *packet, uint32_t *value, uint8_t *count);
ZV_EXPORT int32_t glue_notifyGetEventID(const uint8_t *packet, uint32_t index, uint16_t *id);

// The per-event readers set every given output to its start value first (0, empty String8s,
// a zero-filled job block; the exceptions are noted) and give -50 when the packet is missing,
// the count is below the index, or the record is not of their event.
ZV_EXPORT int32_t glue_notifyGetLogWritten(const uint8_t *packet, uint32_t index, uint32_t *first,
                                           uint32_t *second);
ZV_EXPORT int32_t glue_notifyGetJobListChanged(const uint8_t *packet, uint32_t index,
                                               uint16_t *kind, uint32_t *job, uint8_t *change);
ZV_EXPORT int32_t glue_notifyGetObjectDelete(const uint8_t *packet, uint32_t index,
                                             uint32_t *object, uint8_t *value);
ZV_EXPORT int32_t glue_notifyGetImpressionCount(const uint8_t *packet, uint32_t index, uint32_t *v1,
                                                uint32_t *v2, uint32_t *v3, uint32_t *v4,
                                                uint32_t *v5, uint16_t *w1, uint16_t *w2,
                                                uint16_t *w3);
// `notLevel3` starts at 1 and tells whether the byte after the key code differs from 3. The
// extended list is not read. -50 also without a record.
ZV_EXPORT int32_t glue_notifyGetCompStateEvent(ordoGlueRec *glue, const uint8_t *packet,
                                               uint32_t index, uint32_t *object, uint8_t *state,
                                               uint8_t *notLevel3, uint32_t *code);
// `state2` starts at 21. `text`, `text000B` and `text2969` hold 256 bytes, `block` 64.
ZV_EXPORT int32_t glue_notifyGetJobStateEvent(const uint8_t *packet, uint32_t index, uint32_t *job,
                                              uint8_t *state, uint8_t *state2, uint32_t *code,
                                              uint8_t *text, uint8_t *block, uint8_t *byte00F0,
                                              uint8_t *text000B, uint32_t *bits0891,
                                              uint16_t *count0891, uint32_t *value2979,
                                              uint8_t *text2969, uint16_t *flags);

// Reads the extended attribute list at `list` (a u16 count and entries {u16 id, u16 length,
// data}) that ends before `end`. Sets every given output to its start value (`byte0868` 1, the
// others 0 or empty; String8 outputs hold 256 bytes) and fills those whose ids occur. Answers
// the position after the list, or null when an entry or a value runs past its bound.
ZV_EXPORT const uint8_t *AnalyzeExtended(const uint8_t *list, const uint8_t *end, uint8_t *byte00F0,
                                         uint8_t *text000B, uint32_t *bits0891, uint16_t *count0891,
                                         uint32_t *value2979, uint8_t *text2969, uint16_t *flags,
                                         uint8_t *byte0868, uint16_t *value0868);

// The driver status code of a job's state, or 0.
ZV_EXPORT uint32_t ConvertJobStatusCode(uint32_t code, uint32_t kind, uint32_t reason,
                                        uint32_t state);

}  // extern "C"

namespace zv::ordo {

// The status code a state event reports: 0x01060100 is passed over, the key code wins when it
// occurs, otherwise the largest code not above 0x04FFFFFE; 0 without codes. `codes` holds
// big-endian u32s as they arrive.
uint32_t selectStatusCode(std::span<const uint8_t> codes, uint32_t key);

}  // namespace zv::ordo
