/*
 * Answers administrative calls for a printer, either with a constant 0 or by passing them to the
 * protocol client. A forwarded call goes from the context to its device record, then to one of
 * that record's connections and through a glue_ordo function, whose result is cut to 16 bits and
 * sign-extended on the way back. The clock entries also turn that result into an error kind that
 * depends on the plug-in type. The one piece of shared state is the replaceable wall clock that
 * z_SetCurrentDateTime reads.
 */
#include "comm/device/admin_entries.h"

#include "base/export.h"
#include "comm/ordo/ordo_capability.h"
#include "comm/ordo/ordo_device_queries.h"
#include "comm/ordo/ordo_handle_lists.h"
#include "comm/ordo/ordo_media.h"
#include "comm/ordo/ordo_resource.h"
#include "comm/ordo/ordo_setters.h"

namespace {

// Shared by the whole process and read without a lock, so set it before other threads start
// setting device clocks. Null selects time().
zv::comm::WallClock g_wallClock = nullptr;

time_t Now() {
    return g_wallClock != nullptr ? g_wallClock() : time(nullptr);
}

// The protocol client's results are 16-bit values on the wire of this interface.
int32_t SignExtended(int32_t result) {
    // The inner cast drops everything above bit 15 and the outer one makes bit 15 the sign: 0xFFFF
    // becomes -1, 0x8001 becomes -32767 and 0x0005 stays 5. ClockErrorKind relies on this, because
    // it tells failures from device statuses by their sign.
    return static_cast<int16_t>(static_cast<uint16_t>(result));
}

// The record must not be null and the index must be one of the BIDI_CONNECTION_ values, as neither
// is checked here. A null connection in the slot is passed on as it is.
ordoGlueRec *ConnectionOf(BidiCommonRec *record, int index) {
    return record->connections[index];
}

// Writes the clock entries' error kind when there is one to write.
void SetClockErrorKind(CommContext *context, int *kind, int32_t result) {
    // The context is read for its plug-in type, so callers must have ruled out a null one. When
    // the kind works out as 0, *kind keeps what the caller had in it, so a caller that wants to
    // see 0 on success must store it beforehand.
    if (kind == nullptr) return;
    if (const int k = zv::comm::ClockErrorKind(context->adminType, result); k != 0) *kind = k;
}

}  // namespace

namespace zv::comm {

BidiCommonRec *DeviceRecordOf(CommContext *context) {
    if (context == nullptr || context->bidiRec == nullptr) return nullptr;
    return context->bidiRec->common;
}

// Null can mean a missing context, link or record as well as an empty connection slot; the caller
// cannot tell these apart.
ordoGlueRec *ControlConnectionOf(CommContext *context) {
    BidiCommonRec *record = DeviceRecordOf(context);
    return record != nullptr ? record->connections[BIDI_CONNECTION_CONTROL] : nullptr;
}

// The sign is tested first, so a positive result gives 5 on every plug-in type and only negative
// ones depend on the type. For example, -1 on ADMIN_PLUGIN_WSVC has failure byte 254 and gives 1,
// on ADMIN_PLUGIN_USBMUX it has 255 and gives 2, and on an unlisted type it gives 0. The result
// must already be sign-extended, or a failure of 0xFFFF would count as a device status.
int ClockErrorKind(int32_t adminType, int32_t result) {
    if (result > 0) return 5;
    if (result == 0) return 0;
    const uint8_t failure = PluginFailureByte(adminType);
    return failure == 255 ? 2 : failure == 254 ? 1 : 0;
}

// ClockErrorKind compares against the literal values 255 and 254, so a changed or added byte here
// needs a matching change there.
uint8_t PluginFailureByte(int32_t adminType) {
    switch (adminType) {
        case ADMIN_PLUGIN_USBMUX:
        case ADMIN_PLUGIN_USBPIPE:
        case ADMIN_PLUGIN_NONE:
        case ADMIN_PLUGIN_LUMOZRIO: return 255;
        case ADMIN_PLUGIN_WSVC: return 254;
        default: return 0;
    }
}

void set_wall_clock(WallClock clock) {
    g_wallClock = clock;
}

}  // namespace zv::comm

extern "C" {

// Takes one reading of the wall clock, breaks it down with the host's time zone and sends all
// fields in a single call, so date and time belong to the same instant.
int32_t z_SetCurrentDateTime(ordoGlueRec *glue) {
    const time_t now = Now();
    // localtime() hands out one buffer per process; the USB plug-in runs threads.
    struct tm local {};
    // Fails when the year does not fit the tm fields. The device is not contacted then, and
    // setDateTime reports the -1 like any other failure.
    if (localtime_r(&now, &local) == nullptr) return -1;
    // tm_wday runs from 0 for Sunday to 6 for Saturday, while the value sent runs from 1 for
    // Monday to 7 for Sunday, so only Sunday has to be changed.
    const uint32_t weekday = local.tm_wday == 0 ? 7u : static_cast<uint32_t>(local.tm_wday);
    // struct tm counts years from 1900 and months from 0, so 124 and 0 go out as 2024 and 1.
    // Seconds are sent in milliseconds, 42 as 42000. A negative tm_isdst means that daylight
    // saving is unknown, and is sent as 0.
    return SignExtended(glue_ordoSetDateTime(
        glue, static_cast<uint32_t>(local.tm_year + 1900), static_cast<uint32_t>(local.tm_mon + 1),
        static_cast<uint32_t>(local.tm_mday), weekday, local.tm_isdst > 0 ? 1u : 0u,
        static_cast<uint32_t>(local.tm_hour), static_cast<uint32_t>(local.tm_min),
        static_cast<uint32_t>(local.tm_sec) * 1000u));
}

// ---- Entries that report nothing for this family of printers ----

ZV_EXPORT int32_t getStatus(CommContext *, void *, void *) {
    // The 0 comes back even for a null context, where the forwarders further down answer -1. No
    // output is touched, here or in the other entries of this group, so callers must initialise
    // whatever they read afterwards.
    return 0;
}
ZV_EXPORT int32_t getComponentModel(CommContext *, unsigned char *) {
    return 0;
}
ZV_EXPORT int32_t getOptionalUnitsSupport(CommContext *, uint8_t *, long *, uint8_t *, long *,
                                          uint8_t *, char *, uint8_t *, char *) {
    return 0;
}
ZV_EXPORT int32_t getManagementLevelSupport(CommContext *, uint8_t *) {
    return 0;
}
ZV_EXPORT int32_t getSecuredSupport(CommContext *, uint8_t *) {
    return 0;
}
ZV_EXPORT int32_t getVaultPrintSupport(CommContext *, uint8_t *) {
    return 0;
}
ZV_EXPORT int32_t getAuthenticationTypeSupport(CommContext *, AuthTypeList *) {
    return 0;
}
ZV_EXPORT int32_t getMustAuthentication(CommContext *, uint8_t, uint8_t *) {
    return 0;
}
ZV_EXPORT int32_t getSpecificationID(CommContext *, CommSpecificationId *) {
    return 0;
}
ZV_EXPORT int32_t getFirmwareInfo(CommContext *, int, int, unsigned char *, int, uint16_t *, void *,
                                  void *) {
    return 0;
}
ZV_EXPORT int32_t getFinishingList(CommContext *, uint32_t *) {
    return 0;
}
ZV_EXPORT int32_t getInserterSupport(CommContext *, uint8_t *) {
    return 0;
}
ZV_EXPORT int32_t getFinisherPathInfo(CommContext *, uint8_t *, uint8_t *, uint8_t *) {
    return 0;
}
// The array pointer is not set either, so a caller that later reads or frees it must start it at
// null. The same goes for getMediumLibrary.
ZV_EXPORT int32_t getFinisherInfo2(CommContext *, uint32_t *, struct ordoFinisherInfo **) {
    return 0;
}
ZV_EXPORT int32_t getFinishingList2(CommContext *, uint8_t, uint32_t *, uint32_t *, uint32_t *,
                                    uint32_t *, uint32_t *, uint32_t *, uint32_t *) {
    return 0;
}
// The count keeps the caller's value; start it at 0 to have the list read as empty.
ZV_EXPORT int32_t getOutputBinList(CommContext *, McdHandle, int *) {
    return 0;
}
ZV_EXPORT int32_t getOutputBinInfo(CommContext *, McdHandle, int, struct ordoOutputBinInfo *) {
    return 0;
}
ZV_EXPORT int32_t getMediumLibrary(CommContext *, struct ordoMediumLibrary **, uint32_t,
                                   uint32_t *) {
    return 0;
}
ZV_EXPORT int32_t getFileBoxList(CommContext *, uint8_t, McdHandle, int *) {
    return 0;
}
ZV_EXPORT int32_t getFileBoxInfo(CommContext *, McdHandle, int, long *, uint32_t *, unsigned char *,
                                 uint32_t *, uint8_t *, uint32_t *, uint32_t *) {
    return 0;
}
ZV_EXPORT int32_t getFormList(CommContext *, McdHandle, int *) {
    return 0;
}
ZV_EXPORT int32_t getFormInfo(CommContext *, McdHandle, int, long *, uint32_t *, unsigned char *,
                              CommFormDateTime *, uint8_t *) {
    return 0;
}
ZV_EXPORT int32_t get_ProfileHandleListToBuf(CommContext *, McdHandle, uint16_t *, uint8_t) {
    return 0;
}
ZV_EXPORT int32_t get_ProfileHandleInfoFromBuf(CommContext *, uint32_t, uint8_t *, char *,
                                               unsigned char *, uint8_t *, uint8_t *) {
    return 0;
}
ZV_EXPORT int32_t getResolutionsSupported(CommContext *, uint32_t *) {
    return 0;
}
ZV_EXPORT int32_t getFAXComponentInstanceList(CommContext *, McdHandle, int *) {
    return 0;
}
ZV_EXPORT int32_t getFaxLineIdentifier(CommContext *, uint32_t, uint8_t *) {
    return 0;
}
ZV_EXPORT int32_t getFaxLineType(CommContext *, uint32_t, uint8_t *) {
    return 0;
}
ZV_EXPORT int32_t getIPFaxCommunicationMode(CommContext *, ModeList *) {
    return 0;
}
ZV_EXPORT int32_t getFaxLineIdentifierSupported(CommContext *, uint32_t, uint8_t *) {
    return 0;
}
ZV_EXPORT int32_t getUserIDFromString(CommContext *, const unsigned char *, int *, uint8_t *) {
    return 0;
}
ZV_EXPORT int32_t checkUserPassword(CommContext *, int, const char *, uint8_t *, uint8_t *,
                                    const char *, uint8_t) {
    return 0;
}
ZV_EXPORT int32_t getJobResultNoticeModesSupport(CommContext *, NoticeModes *) {
    return 0;
}

// ---- Forwarders to the protocol client ----

ZV_EXPORT int32_t getInputTrayList(CommContext *context, McdHandle list, int *count) {
    BidiCommonRec *record = zv::comm::DeviceRecordOf(context);
    if (record == nullptr) return -1;
    return SignExtended(
        glue_ordoGetInputTrayList(ConnectionOf(record, BIDI_CONNECTION_CONTROL), list, count));
}

// The index goes through unchanged, with no range check against the count that getInputTrayList
// delivered.
ZV_EXPORT int32_t getInputTrayInfo(CommContext *context, McdHandle list, int index,
                                   struct ordoInputTrayInfo *info) {
    BidiCommonRec *record = zv::comm::DeviceRecordOf(context);
    if (record == nullptr) return -1;
    return SignExtended(glue_ordoGetInputTrayInfo(ConnectionOf(record, BIDI_CONNECTION_CONTROL),
                                                  list, index, info));
}

// All thirteen outputs are plain int pointers, so the compiler cannot catch a swapped pair. Keep
// the order of id first, then left, center and right for black, cyan, magenta and yellow.
ZV_EXPORT int32_t getDigregData(CommContext *context, int *id, int *blackLeft, int *blackCenter,
                                int *blackRight, int *cyanLeft, int *cyanCenter, int *cyanRight,
                                int *magentaLeft, int *magentaCenter, int *magentaRight,
                                int *yellowLeft, int *yellowCenter, int *yellowRight) {
    BidiCommonRec *record = zv::comm::DeviceRecordOf(context);
    if (record == nullptr) return -1;
    return SignExtended(glue_ordoGetDigregData(
        ConnectionOf(record, BIDI_CONNECTION_CONTROL), id, blackLeft, blackCenter, blackRight,
        cyanLeft, cyanCenter, cyanRight, magentaLeft, magentaCenter, magentaRight, yellowLeft,
        yellowCenter, yellowRight));
}

ZV_EXPORT int32_t getPlexSupport(CommContext *context, uint8_t *simplex, uint8_t *duplex) {
    BidiCommonRec *record = zv::comm::DeviceRecordOf(context);
    if (record == nullptr) return -1;
    return SignExtended(
        glue_ordoGetPlexSupport(ConnectionOf(record, BIDI_CONNECTION_CONTROL), simplex, duplex));
}

ZV_EXPORT int32_t getCalibrationHandleListToBuf(CommContext *context, McdHandle list, int *count,
                                                uint32_t flags) {
    BidiCommonRec *record = zv::comm::DeviceRecordOf(context);
    // The count is written in this function itself, so a null one has to be turned away here.
    if (record == nullptr || list == nullptr || count == nullptr) return -1;
    // The protocol client delivers a 16-bit count. Passing the caller's int directly would set
    // just two of its bytes, so the count is received here and widened afterwards.
    uint16_t handles = 0;
    const int32_t result = SignExtended(glue_ordoGet_CalibrationHandleListToBuf(
        ConnectionOf(record, BIDI_CONNECTION_CONTROL), list, &handles, flags));
    // On a failure or a device status the caller's count stays as it was.
    if ((result & 0xFFFF) == 0) *count = handles;
    return result;
}

ZV_EXPORT int32_t getCalibrationHandleInfoFromBuf(
    CommContext *context, uint32_t handle, uint32_t *size, struct DateTimeRec *dateTime,
    uint8_t *character, uint32_t *type, McdHandle yellow, McdHandle magenta, McdHandle cyan,
    McdHandle black, McdHandle lightYellow, McdHandle lightMagenta, McdHandle lightCyan,
    McdHandle lightBlack, uint8_t *resolutionType, uint16_t *resolutionX, uint16_t *resolutionY,
    uint8_t *densityCharacteristic, uint8_t *targetMediumType, uint8_t *inputDataDepth,
    uint8_t *halftoneOutputDataDepth) {
    BidiCommonRec *record = zv::comm::DeviceRecordOf(context);
    if (record == nullptr) return -1;
    // The eight McdHandle arguments share one type, so their order is not checked by the compiler
    // either. The casts on the two resolutions change signedness only: the width is the same, and
    // the bits arrive unchanged in the caller's unsigned variables.
    return SignExtended(glue_ordoGet_CalibrationHandleInfoFromBuf(
        ConnectionOf(record, BIDI_CONNECTION_CONTROL), handle, size, dateTime, character, type,
        yellow, magenta, cyan, black, lightYellow, lightMagenta, lightCyan, lightBlack,
        resolutionType, reinterpret_cast<int16_t *>(resolutionX),
        reinterpret_cast<int16_t *>(resolutionY), densityCharacteristic, targetMediumType,
        inputDataDepth, halftoneOutputDataDepth));
}

// Uses the resource connection, where the other forwarders use the control connection.
ZV_EXPORT int32_t getCalibData(CommContext *context, uint32_t handle, McdHandle data, int *size) {
    BidiCommonRec *record = zv::comm::DeviceRecordOf(context);
    if (record == nullptr) return -1;
    // Goes in as the caller's size and comes back as whatever the protocol client leaves in it. A
    // null size is sent as 0 and the returned value is then dropped.
    uint32_t held = size != nullptr ? uint32_t(*size) : 0;
    const int32_t result = SignExtended(glue_ordoAquireResource(
        ConnectionOf(record, BIDI_CONNECTION_RESOURCE), handle, data, &held));
    // Written whatever the result is, so the caller must check the result before relying on the
    // size.
    if (size != nullptr) *size = int(held);
    return result;
}

// ---- The device clock ----

ZV_EXPORT int32_t getDateTime(CommContext *context, int *kind, int *year, int *month, int *day,
                              char *weekday, int *hour, int *minute, int *second,
                              int *millisecond) {
    // DeviceRecordOf would also cope with a null context, but SetClockErrorKind reads the plug-in
    // type from it. With this early exit *kind stays untouched, whereas a missing device record
    // still goes through the error-kind step below.
    if (context == nullptr) return -1;
    BidiCommonRec *record = zv::comm::DeviceRecordOf(context);
    const int32_t result = record == nullptr
                               ? -1
                               : SignExtended(glue_ordoGetDateTime(
                                     ConnectionOf(record, BIDI_CONNECTION_CONTROL), year, month,
                                     day, weekday, hour, minute, second, millisecond));
    SetClockErrorKind(context, kind, result);
    return result;
}

// An unreadable local time and a missing device record both arrive as -1 and so give the same
// kind.
ZV_EXPORT int32_t setDateTime(CommContext *context, int *kind) {
    if (context == nullptr) return -1;
    BidiCommonRec *record = zv::comm::DeviceRecordOf(context);
    const int32_t result =
        record == nullptr ? -1
                          : z_SetCurrentDateTime(ConnectionOf(record, BIDI_CONNECTION_CONTROL));
    SetClockErrorKind(context, kind, result);
    return result;
}

}  // extern "C"
