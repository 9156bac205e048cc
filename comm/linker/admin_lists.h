/*
 * The list requests of commAdminCtrl: finishers, output bins, input trays, the medium library,
 * file boxes, forms, colour profiles and fax lines. Each handler asks the administrative plug-in
 * for its list, walks it element by element and writes one dictionary "list" per element into
 * one reply document.
 */
#ifndef ZV_COMM_LINKER_ADMIN_LISTS_H
#define ZV_COMM_LINKER_ADMIN_LISTS_H

#include <stdint.h>

#include "comm/common/comm_context.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Request handlers, in the table's signature: 0x1b050, 0x1b051, 0x1b052, 0x1b053, 0x1b054,
 * 0x1b055, 0x1b05a and 0x1bc00. */
int32_t ctrl_get_finisher_list(CommContext *context, const char *requestXml, int32_t requestLength,
                               char **replyText, int32_t *replyLength);
int32_t ctrl_get_bin_list(CommContext *context, const char *requestXml, int32_t requestLength,
                          char **replyText, int32_t *replyLength);
int32_t ctrl_get_tray_list(CommContext *context, const char *requestXml, int32_t requestLength,
                           char **replyText, int32_t *replyLength);
int32_t ctrl_get_medium_lib_list(CommContext *context, const char *requestXml,
                                 int32_t requestLength, char **replyText, int32_t *replyLength);
int32_t ctrl_get_filebox_list(CommContext *context, const char *requestXml, int32_t requestLength,
                              char **replyText, int32_t *replyLength);
int32_t ctrl_get_form_list(CommContext *context, const char *requestXml, int32_t requestLength,
                           char **replyText, int32_t *replyLength);
int32_t ctrl_get_profile_list(CommContext *context, const char *requestXml, int32_t requestLength,
                              char **replyText, int32_t *replyLength);
int32_t ctrl_get_fax_line_list(CommContext *context, const char *requestXml, int32_t requestLength,
                               char **replyText, int32_t *replyLength);

#ifdef __cplusplus
}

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
