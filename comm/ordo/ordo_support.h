// Whether the printer supports optional attributes, events and operations. Each list is read
// from the printer once per client record and kept as a bit set in it; the boolean queries then
// answer from the record.
//
// A boolean query answers 0 for a null record, 1 for a mask of 0 (the list has been asked for,
// whatever the read gave), else 1 exactly when a bit of the mask is supported. A list whose first
// read failed stays without bits for the life of the record.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/export.h"
#include "comm/common/mcd_handle.h"
#include "comm/ordo/ordo_session.h"

extern "C" {

ZV_EXPORT int32_t glue_ordoSupportJobAttribute(ordoGlueRec *glue, uint32_t mask);
ZV_EXPORT int32_t glue_ordoSupportBinderAttribute(ordoGlueRec *glue, uint32_t mask);
ZV_EXPORT int32_t glue_ordoSupportExecJobOperation(ordoGlueRec *glue, uint32_t mask);
ZV_EXPORT int32_t glue_ordoSupportPrinterAttribute(ordoGlueRec *glue, uint32_t mask);
ZV_EXPORT int32_t glue_ordoSupportSuperVisorAttribute(ordoGlueRec *glue, uint32_t mask);
ZV_EXPORT int32_t glue_ordoSupportFileBoxAttribute(ordoGlueRec *glue, uint32_t mask);
ZV_EXPORT int32_t glue_ordoSupportPrinterEvent(ordoGlueRec *glue, uint32_t mask);
ZV_EXPORT int32_t glue_ordoSupportJobEvent(ordoGlueRec *glue, uint32_t mask);
ZV_EXPORT int32_t glue_ordoSupportDocumentAttribute(ordoGlueRec *glue, uint32_t mask);
ZV_EXPORT int32_t glue_ordoSupportJobServiceAttribute(ordoGlueRec *glue, uint32_t mask);
ZV_EXPORT int32_t glue_ordoSupportFaxJobServiceAttribute(ordoGlueRec *glue, uint32_t mask);
ZV_EXPORT int32_t glue_ordoSupportLookUpTableAttribute(ordoGlueRec *glue, uint32_t mask);
ZV_EXPORT int32_t glue_ordoSupportSuperVisorEvent(ordoGlueRec *glue, uint32_t mask);

// The supported job attributes (attribute 63 of object 501) or methods (116 of 501) as
// native-order u32 in `handle`, their number in *count. -50, -108, or the read's result.
ZV_EXPORT int32_t glue_ordoSupportJobAttributeList(ordoGlueRec *glue, McdHandle handle,
                                                   uint32_t *count);
ZV_EXPORT int32_t glue_ordoSupportMethodList(ordoGlueRec *glue, McdHandle handle, uint32_t *count);
// The supported print modes as bits (2: 0x100, 3: 0x1, 4: 0x2, 7: 0x40); read every call.
ZV_EXPORT int32_t glue_ordoSupport_PrintMode(ordoGlueRec *glue, uint32_t *modes);

}  // extern "C"

namespace zv::ordo {
// The identifiers flagged 1 in a supported-identifier list value (u16 count, then {u16 id, u8
// flag}), as far as the value holds them.
std::vector<uint16_t> supported_identifiers(std::span<const uint8_t> value);
// Reads one attribute of an object into `value` (the bytes after its identifier). -108 when the
// reply handle cannot be made, else the read's result.
int32_t read_attribute_value(ordoGlueRec *glue, uint32_t object, uint16_t attribute,
                             std::vector<uint8_t> &value);
// Reads one attribute and hands its value to `decode`: -50 without the record, else the read's
// result or the decoder's.
template <typename Decode>
int32_t read_and_decode(ordoGlueRec *glue, uint32_t object, uint16_t attribute, Decode decode) {
    if (glue == nullptr) return -50;
    std::vector<uint8_t> value;
    if (const int32_t rc = read_attribute_value(glue, object, attribute, value); rc != 0) return rc;
    return decode(std::span<const uint8_t>(value));
}
}  // namespace zv::ordo
