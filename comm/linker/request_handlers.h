/*
 * The handlers of the administrative request table (commReqProcTbl), one per request ID. Each
 * takes the context, the request XML and its length, and the caller's reply text and length.
 */
#ifndef ZV_COMM_LINKER_REQUEST_HANDLERS_H
#define ZV_COMM_LINKER_REQUEST_HANDLERS_H

#include <stdint.h>

#include "comm/common/comm_context.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZV_REQUEST_HANDLER(name)                                                      \
    int32_t name(CommContext *context, const char *requestXml, int32_t requestLength, \
                 char **replyText, int32_t *replyLength)

/* Calibration halftone data: the kept handle list, one handle's tables, raw data, release. */
ZV_REQUEST_HANDLER(ctrl_get_dhalf_list);
ZV_REQUEST_HANDLER(ctrl_get_dhalf_info);
ZV_REQUEST_HANDLER(ctrl_get_calib_data);
ZV_REQUEST_HANDLER(ctrl_get_dhalf_list_free);

/* Functions, identity and checks. */
ZV_REQUEST_HANDLER(ctrl_get_digreg_data);
ZV_REQUEST_HANDLER(ctrl_get_component_model);
ZV_REQUEST_HANDLER(ctrl_get_rui);
ZV_REQUEST_HANDLER(ctrl_get_accessories);
ZV_REQUEST_HANDLER(ctrl_get_functions);
ZV_REQUEST_HANDLER(ctrl_get_specid);
ZV_REQUEST_HANDLER(ctrl_get_support_resolutions);
ZV_REQUEST_HANDLER(ctrl_get_management);
ZV_REQUEST_HANDLER(ctrl_get_user_management);

/* Lists: finishers, output bins, input trays, the medium library, file boxes, forms, colour
 * profiles and fax lines. */
ZV_REQUEST_HANDLER(ctrl_get_finisher_list);
ZV_REQUEST_HANDLER(ctrl_get_bin_list);
ZV_REQUEST_HANDLER(ctrl_get_tray_list);
ZV_REQUEST_HANDLER(ctrl_get_medium_lib_list);
ZV_REQUEST_HANDLER(ctrl_get_filebox_list);
ZV_REQUEST_HANDLER(ctrl_get_form_list);
ZV_REQUEST_HANDLER(ctrl_get_profile_list);
ZV_REQUEST_HANDLER(ctrl_get_fax_line_list);

/* The device clock and XML commands. */
ZV_REQUEST_HANDLER(ctrl_get_date_time);
ZV_REQUEST_HANDLER(ctrl_analyze_xml_for_execute_method);
ZV_REQUEST_HANDLER(ctrl_set_date_time);

#ifdef __cplusplus
}
#endif

#endif
