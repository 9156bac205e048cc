// The remaining reads of the client API: fax components and their lines, the IP fax modes, the
// user object of a user number, account resources, log pointers and attributes, and the binary
// read of a device resource over a resource channel reserved for it.
//
// Every count in a reply is checked against the reply before anything is copied; a value that
// runs short gives 2.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/export.h"
#include "comm/common/mcd_handle.h"
#include "comm/ordo/ordo_capability.h"
#include "comm/ordo/ordo_session.h"

extern "C" {

// 8 when the printer lists no fax component.
ZV_EXPORT int32_t glue_ordoGetFAXComponentInstanceList(ordoGlueRec *glue, McdHandle components,
                                                       uint32_t *count);
ZV_EXPORT int32_t glue_ordoGetFAXComponentsIdentifier(ordoGlueRec *glue, uint16_t *count);
ZV_EXPORT int32_t glue_ordoGetFaxLineIdentifierSupported(ordoGlueRec *glue, uint32_t component,
                                                         uint8_t *bits);
ZV_EXPORT int32_t glue_ordoGetFaxLineIdentifier(ordoGlueRec *glue, uint32_t component,
                                                uint8_t *value);
ZV_EXPORT int32_t glue_ordoGetFaxLineType(ordoGlueRec *glue, uint32_t component, uint8_t *value);
// Frees the array the record holds before it stores a new one, so pass a zero-filled record
// the first time. The count means something only on result 0.
ZV_EXPORT int32_t glue_ordoGetIPFaxCommunicationMode(ordoGlueRec *glue, ordoByteList *modes);
// `number` is a String8 of digits; up to 7 are padded with '0' in front, more are cut to 8.
ZV_EXPORT int32_t glue_ordoGetUserIDFromString(ordoGlueRec *glue, const uint8_t *number,
                                               uint32_t *userId, uint8_t *found);
// The resource identifiers as host-order u32 in `resources`.
ZV_EXPORT int32_t glue_ordoGetAccountResourceCount(ordoGlueRec *glue, McdHandle resources,
                                                   uint32_t *count);
ZV_EXPORT int32_t glue_ordoGetLogRecordWritePointer(ordoGlueRec *glue, uint32_t logObject,
                                                    uint32_t *pointer);
// In: *count is the room of `ids`. Out: *count the number of attributes; they are copied only
// when all fit.
ZV_EXPORT int32_t glue_ordoGetJobLogSupportedAttributes(ordoGlueRec *glue, uint32_t logObject,
                                                        uint32_t *count, uint32_t *ids);
// Reads a resource whole into `data` (from its start) over a second session bound on a reserved
// resource channel; the reservation is released on every path.
ZV_EXPORT int32_t glue_ordoBinaryAquireResource(ordoGlueRec *context, uint32_t resource,
                                                McdHandle data, uint32_t *size);

}  // extern "C"

namespace zv::ordo {

// The decoders, over the bytes after the attribute identifier; 0, or 2 with the outputs
// unchanged.
int32_t decode_line_identifiers(std::span<const uint8_t> value, uint8_t &bits);
int32_t decode_account_resources(std::span<const uint8_t> value, std::vector<uint32_t> &ids);
int32_t decode_log_attributes(std::span<const uint8_t> value, std::vector<uint32_t> &ids);
// The 19 parameter bytes of the user-number method.
std::array<uint8_t, 19> user_number_parameters(std::span<const uint8_t> digits);

}  // namespace zv::ordo
