/*
 * The list requests of commAdminCtrl (handlers in request_handlers.h): each asks the
 * administrative plug-in for its list, walks it element by element and writes one dictionary
 * "list" per element into one reply document. The writers of the two element kinds whose data
 * need bounding are open to tests and the fuzzer.
 */
#ifndef ZV_COMM_LINKER_ADMIN_LISTS_H
#define ZV_COMM_LINKER_ADMIN_LISTS_H

#include <stdint.h>

#include "comm/common/comm_context.h"
#include "comm/linker/request_handlers.h"

#ifdef __cplusplus

#include <cstddef>
#include <span>

struct ordoMediumLibrary;

namespace zv::comm {

// One medium-library entry's dictionary, written with `index`. The name and parameter bytes come
// from the brand blocks (brand form 1) or the older fields, each bounded by its length and by the
// work buffers; a parameter past the bytes' end leaves its key out. engineParamType 1 selects the
// shorter engine-key table. The work buffers must hold 65536 bytes each.
int WriteMediumEntry(BidiCommonRec *record, ZvXmlWriter *writer, int index,
                     const ordoMediumLibrary &entry, int32_t engineParamType,
                     const char *localeEncoding, std::span<char> nameBuffer,
                     std::span<uint8_t> paramBuffer);

// One colour profile's dictionary. The name buffer (what the plug-in wrote) is terminated at its
// last byte before use; the group name is length-prefixed in 256 bytes.
struct ProfileFields {
    uint32_t handle = 0;
    uint8_t character = 0;
    uint8_t use = 0;
    uint8_t colourSpace = 0;
};
int WriteProfile(BidiCommonRec *record, ZvXmlWriter *writer, int index, const ProfileFields &fields,
                 std::span<char> nameBuffer, const unsigned char (&groupName)[256],
                 const char *localeEncoding);

}  // namespace zv::comm
#endif

#endif
