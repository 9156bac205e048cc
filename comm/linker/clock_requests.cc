// The device clock and XML-command requests.
#include "comm/linker/plugin_tables.h"
#include "comm/linker/request_common.h"
#include "comm/linker/request_handlers.h"

using namespace zv::comm;

// 0x1be00: the device clock, or the error kind the plug-in reports for it.
extern "C" ZV_REQUEST_HANDLER(ctrl_get_date_time) {
    BidiCommonRec *record = RequestRecord(context, replyText, replyLength);
    if (record == nullptr) return -1;
    int32_t command = 0;
    const int32_t read =
        ReadRequest(record, requestXml, requestLength, {XmlLong("Command", &command)});
    if (read != 0) return read;

    int kind = 0, year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
    char weekday[16] = {};
    const int32_t result = Cleared(pluginGetDateTime(context, &kind, &year, &month, &day, weekday,
                                                     &hour, &minute, &second, &millisecond));
    // The kind is tested before the result, so a reported error reaches the caller as a reply
    // document even when the call itself failed; the return value is then that of writing the
    // reply.
    if (kind != 0) {
        return WriteReply(record, {XmlLong("Command", &command), XmlLong("Error", &kind)},
                          replyText, replyLength);
    }
    if (result != 0) return result;
    // The plug-in fills this buffer, so the last byte is forced to zero before the text is read as
    // a string; at most 15 characters remain.
    weekday[sizeof weekday - 1] = '\0';
    return WriteReply(
        record,
        {XmlLong("Command", &command), XmlLong("Year", &year), XmlLong("Month", &month),
         XmlLong("Day", &day), XmlText("DayofWeek", weekday, Latin1()), XmlLong("Hour", &hour),
         XmlLong("Minute", &minute), XmlLong("Second", &second),
         XmlLong("MilliSecond", &millisecond)},
        replyText, replyLength);
}

// 0x1be02: sets the device clock to the host's local time.
extern "C" ZV_REQUEST_HANDLER(ctrl_set_date_time) {
    (void)requestXml;
    (void)requestLength;
    BidiCommonRec *record = RequestRecord(context, replyText, replyLength);
    if (record == nullptr) return -1;
    int kind = 0;
    const int32_t result = Cleared(pluginSetDateTime(context, &kind));
    // Without an error kind there is no reply document, and the plug-in's result alone tells
    // whether the clock was set.
    if (kind == 0) return result;
    return WriteReply(record, {XmlLong("Error", &kind)}, replyText, replyLength);
}

// 0x1be01: an XML command for the device, passed through as it is.
extern "C" ZV_REQUEST_HANDLER(ctrl_analyze_xml_for_execute_method) {
    // The record is needed only as a check here; the request is not parsed on this side.
    if (RequestRecord(context, replyText, replyLength) == nullptr) return -1;
    // The plug-in gets the caller's length in a local int and may change it.
    int n = *replyLength;
    const int32_t result = pluginAnalizeXml(context, requestXml, requestLength, replyText, &n);
    *replyLength = n;
    // The length has been handed back whatever the result, so it also changes on failure.
    return result;
}
