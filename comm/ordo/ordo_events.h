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

// Notification-information blocks: a u16 count of event ids, the ids, a u32 (7 with the kind
// flag, else 1), the endpoint to notify and the caller's u32 value. The endpoint's `address`:
// type 2, 4 address bytes (null gives a zero address); type 7, the u16 value and two bytes;
// type 20, 16 address bytes and a u32. `block` holds at least 64 bytes. The answer is the block's
// length; 0 (nothing to send) for another endpoint type or a missing type 7 or 20 address.
// Event flags: job service 0x01 (155, 24, 154), 0x04 (18), 0x08 (58), each id only when the
// printer supports it; printer 0x02 (153, when supported); log resource 0x20 (94).
ZV_EXPORT int32_t make_NotifyInfoForPM_JobService(ordoGlueRec *glue, uint8_t *block,
                                                  uint16_t endpointType, const uint8_t *address,
                                                  uint16_t port, uint32_t, uint32_t, uint32_t,
                                                  uint32_t eventFlags, uint32_t value,
                                                  uint8_t kindFlag, uint16_t *idCount);
ZV_EXPORT int32_t make_NotifyInfoForPM_Printer(ordoGlueRec *glue, uint8_t *block,
                                               uint16_t endpointType, const uint8_t *address,
                                               uint16_t port, uint32_t, uint32_t, uint32_t,
                                               uint32_t eventFlags, uint32_t value,
                                               uint8_t kindFlag, uint16_t *idCount);
ZV_EXPORT int32_t make_NotifyInfoForPM_LogResourceService(ordoGlueRec *glue, uint8_t *block,
                                                          uint16_t endpointType,
                                                          const uint8_t *address, uint16_t port,
                                                          uint32_t, uint32_t, uint32_t,
                                                          uint32_t eventFlags, uint32_t value,
                                                          uint8_t kindFlag, uint16_t *idCount);
// The same block without support checks, for the flags 0x01 (155), 0x10 (219) and 0x40 (154);
// with `leadingByte` a byte 1 comes first. An endpoint type it cannot encode writes a single 0
// byte and answers 1.
ZV_EXPORT int32_t make_NotifyInfo(uint8_t *block, uint16_t endpointType, const uint8_t *address,
                                  uint16_t port, uint32_t, uint32_t, uint32_t, uint32_t eventFlags,
                                  uint32_t value, uint8_t kindFlag, uint8_t leadingByte);

// Registers for the flagged events with the printer (SetListElement mode 2 to the job service,
// the printer and the log resource service, each only when its block has ids); the endpoint comes
// from the connection's peer. -50 without a record, 2 on a connection without events, -108 when
// the block cannot be allocated, else the last request's result (a failure ends the run).
ZV_EXPORT int32_t glue_ordoAppendNotifyInfo(ordoGlueRec *glue, uint32_t eventFlags, uint32_t value);
// Removes the registrations (mode 4, without event flags): the printer's, then the job
// service's; the log resource service's only when its block has ids, so it stays.
ZV_EXPORT int32_t glue_ordoDeleteNotifyInfo(ordoGlueRec *glue);

}  // extern "C"

namespace zv::ordo {

// The status code a state event reports: 0x01060100 is passed over, the key code wins when it
// occurs, otherwise the largest code not above 0x04FFFFFE; 0 without codes. `codes` holds
// big-endian u32s as they arrive.
uint32_t selectStatusCode(std::span<const uint8_t> codes, uint32_t key);

}  // namespace zv::ordo
