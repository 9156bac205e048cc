#include "comm/linker/admin_ctrl.h"

#include "comm/linker/comm_api.h"
#include "comm/linker/request_common.h"
#include "comm/linker/request_handlers.h"

namespace {

// The transport's failure for a write that would block: the caller gets a reply saying so
// instead of a failed call.
constexpr int32_t kWriteWouldBlock = 4107;

}  // namespace

// Request IDs in search order. A row without a handler answers -1: its request is not served by
// this build.
CommRequestRow commReqProcTbl[COMM_REQUEST_COUNT] = {
    {0x1b056, &ctrl_get_dhalf_list},
    {0x1b057, &ctrl_get_dhalf_info},
    {0x1b058, &ctrl_get_calib_data},
    {0x1b059, &ctrl_get_dhalf_list_free},
    {0x1b05c, &ctrl_get_digreg_data},
    {0x1b000, &ctrl_get_component_model},
    {0x1b002, &ctrl_get_rui},
    {0x1b004, &ctrl_get_accessories},
    {0x1b005, &ctrl_get_functions},
    {0x1b006, &ctrl_get_specid},
    {0x1b050, &ctrl_get_finisher_list},
    {0x1b051, &ctrl_get_bin_list},
    {0x1b052, &ctrl_get_tray_list},
    {0x1b053, &ctrl_get_medium_lib_list},
    {0x1b054, &ctrl_get_filebox_list},
    {0x1b055, &ctrl_get_form_list},
    {0x1b05a, &ctrl_get_profile_list},
    {0x1b05b, &ctrl_get_support_resolutions},
    {0x1bc00, &ctrl_get_fax_line_list},
    {0x1b003, &ctrl_get_management},
    {0x1b007, &ctrl_get_user_management},
    {0x1be00, &ctrl_get_date_time},
    {0x1be01, &ctrl_analyze_xml_for_execute_method},
    {0x1be02, &ctrl_set_date_time},
};

extern "C" int32_t setResultErrorXML(CommContext *context, int32_t code, char **replyText,
                                     int32_t *replyLength) {
    BidiCommonRec *record = zv::comm::RequestRecord(context, replyText, replyLength);
    if (record == nullptr) return -1;
    return zv::comm::WriteReply(record, {zv::comm::XmlLong("result_error", &code)}, replyText,
                                replyLength);
}

// Runs one administrative request: through the printer daemon on the daemon route, else through
// the handler of its request ID.
extern "C" int32_t commAdminCtrl(CommContext *context, int32_t requestId, const char *requestXml,
                                 int32_t requestLength, char **replyText, int32_t *replyLength) {
    if (context == nullptr) return -1;
    if (context->adminType == ADMIN_PLUGIN_BUILTIN_VLPD) {
        int n = 0;
        const int32_t result = Bidi_zvsktwrapControl(commAdminGetUtilHandle(context), requestId,
                                                     requestXml, requestLength, replyText, &n);
        if (replyLength != nullptr) *replyLength = n;
        return result;
    }
    for (const CommRequestRow &row : commReqProcTbl) {
        if (row.requestId != requestId) continue;
        if (row.handler == nullptr) return -1;
        const int32_t result =
            row.handler(context, requestXml, requestLength, replyText, replyLength);
        if (result == kWriteWouldBlock) {
            return setResultErrorXML(context, kWriteWouldBlock, replyText, replyLength);
        }
        return result;
    }
    return 0;
}
