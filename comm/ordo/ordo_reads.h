// The read primitives every device query is built on: the batched Get2, the continued
// ListObjects2 and GetListElement reads and the attribute read of one object that falls back to
// single attributes and then to list elements.
//
// Each writes from the start of the caller's handle, growing it as data arrive (never shrinking
// it), and reports the bytes written in *size on success. Results as in ordo_glue.h; 27 when the
// handle cannot grow, or when a list the printer drives runs past 65535 rounds or 16 MiB (the
// list is then ended on the printer).
#pragma once

#include <cstdint>

#include "base/export.h"
#include "comm/common/mcd_handle.h"
#include "comm/ordo/ordo_session.h"

extern "C" {

// Per answered object: u32 object, u16 attribute count, then {u16 id, u16 length, value}.
// A batch the printer refuses as too large (5, 11, 33, 34) is halved; a single object refused
// with 11 or 33 is skipped. A status-1 answer to none or more objects than asked is malformed (2).
ZV_EXPORT int32_t glue_ordoGet2(ordoGlueRec *glue, uint16_t objectCount, const uint32_t *objects,
                                uint16_t attributeCount, const uint16_t *attributes,
                                McdHandle handle, uint32_t *size, uint16_t *answered);
ZV_EXPORT int32_t glue_ordoGet2_ForObjCount(ordoGlueRec *glue, uint16_t objectCount,
                                            uint16_t maxPerRequest, const uint32_t *objects,
                                            uint16_t attributeCount, const uint16_t *attributes,
                                            McdHandle handle, uint32_t *size, uint16_t *answered);
// The objects of a class, as host-order u32.
ZV_EXPORT int32_t glue_ordoListObjects2(ordoGlueRec *glue, uint16_t objectClass, uint8_t listKind,
                                        uint32_t key1, uint32_t key2, McdHandle handle,
                                        uint32_t *size, uint16_t *count);
// Every element of one list attribute, as received.
ZV_EXPORT int32_t glue_ordoGetListElement(ordoGlueRec *glue, uint32_t object, uint16_t attribute,
                                          McdHandle handle, uint32_t *size, uint16_t *count);

// Attributes of one object as {u16 id, value} records (ways 1 and 2) or {u16 id, u16 element
// count, elements} records (way 3). *flags (optional) is 1 when Get2 answered, 2 when the list
// elements did, 0 when all failed.
ZV_EXPORT int32_t glue_ordoListAttributesOpen(ordoGlueRec *glue, uint32_t object, uint16_t count,
                                              const uint16_t *ids, McdHandle handle, uint32_t *size,
                                              uint16_t *countOut);
ZV_EXPORT int32_t glue_ordoListAttributesOpen2(ordoGlueRec *glue, uint32_t object, uint16_t count,
                                               const uint16_t *ids, McdHandle handle,
                                               uint32_t *size, uint16_t *countOut, uint32_t *flags);
ZV_EXPORT int32_t glue_ordoListAttributesOpenGetListElement(ordoGlueRec *glue, uint32_t object,
                                                            uint16_t count, const uint16_t *ids,
                                                            McdHandle handle, uint32_t *size,
                                                            uint16_t *countOut);

}  // extern "C"

namespace zv::ordo {
// Compacts one object's Get2 record at the start of `data` to {u16 id, value} records in place;
// the compacted length, or -1 when a length runs past `length`. *attributes gets the entry count.
int32_t compact_get2_record(uint8_t *data, uint32_t length, uint16_t *attributes);
}  // namespace zv::ordo
