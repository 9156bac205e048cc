// The client API over one connection record (ordoGlueRec, ordo_session.h): opening and closing a
// connection, Echo, print data, and the requests that act on the printer (job and device
// control, methods, reservations, files, passwords and list changes).
//
// Results are 0 for success, -50 for a missing record or argument, -108 when a request does not
// fit or memory runs out, else the printer's status or the transport's code unchanged.
#pragma once

#include <cstdint>

#include "base/export.h"
#include "comm/common/mcd_handle.h"
#include "comm/ordo/ordo_ops.h"
#include "comm/ordo/ordo_session.h"

// Bits of glue_ordoOpen's mode argument above the bind mode in the low byte.
inline constexpr uint16_t kOrdoOpenReserve = 0x100;
inline constexpr uint16_t kOrdoOpenSecondFlag = 0x200;

// Results of a control open whose printer does not speak the second protocol version, or does
// not confirm its operations.
inline constexpr int32_t kOrdoNotVersion2 = 15831;
inline constexpr int32_t kOrdoNoV2Operations = 15832;

// The objects the device shortcuts address.
inline constexpr uint32_t kOrdoSupervisorObject = 101;
inline constexpr uint32_t kOrdoPrinterObject = 601;

extern "C" {

// Opens a connection to `address` (a VLPD link prefix and the printer address) over `transport`.
// The low byte of `modeFlags` is the bind mode (1 print data, 2 control, 3 resource); with
// kOrdoOpenReserve on a network address, *record must name an open control record on entry,
// through which the reservation is made. On success *record receives the new record; on failure
// it is left as it was and nothing stays allocated. A control open checks the protocol version
// and the printer's operations before the record is handed out.
ZV_EXPORT int32_t glue_ordoOpen(const char *address, void *transport, uint16_t modeFlags,
                                ordoGlueRec **record, void *ignored);
// Closes the connection and frees the record (*record becomes null). A channel that refuses to
// close leaves the record as it was, to be closed again.
ZV_EXPORT int32_t glue_ordoClose(ordoGlueRec **record, int abortFlag);
// Echo: with `buffer` and `length`, the first *length bytes are sent and the buffer receives the
// answer (at most *length bytes, the rest zero; *length the count copied); otherwise an empty
// Echo is sent and *single receives a one-byte answer (0 for a longer one).
ZV_EXPORT int32_t glue_ordoEcho(ordoGlueRec *record, uint8_t *buffer, uint32_t *length,
                                uint8_t *single);
ZV_EXPORT int32_t glue_ordoSendData(ordoGlueRec *record, const void *data, int32_t *length,
                                    int flush);

ZV_EXPORT int32_t glue_ordoCancelJob(ordoGlueRec *record, uint32_t job);
ZV_EXPORT int32_t glue_ordoPauseJob(ordoGlueRec *record, uint32_t job);
ZV_EXPORT int32_t glue_ordoResumeJob(ordoGlueRec *record, uint32_t job);
ZV_EXPORT int32_t glue_ordoPromoteJob(ordoGlueRec *record, uint32_t job);
ZV_EXPORT int32_t glue_ordoDelete(ordoGlueRec *record, uint32_t object);
ZV_EXPORT int32_t glue_ordoEnable(ordoGlueRec *record, uint32_t object);
ZV_EXPORT int32_t glue_ordoDisable(ordoGlueRec *record, uint32_t object);
ZV_EXPORT int32_t glue_ordoOnline(ordoGlueRec *record);
ZV_EXPORT int32_t glue_ordoOffline(ordoGlueRec *record);
ZV_EXPORT int32_t glue_ordoReset(ordoGlueRec *record, uint8_t mode);

// Runs a method; statuses 1 and 4 are success. With `result` and `resultLength`, a result longer
// than *resultLength gives -108 with nothing copied, else it is copied and *resultLength set.
ZV_EXPORT int32_t glue_ordoExecuteMethod(ordoGlueRec *record, uint32_t object, uint16_t method,
                                         const void *parameters, const uint16_t *parameterLength,
                                         void *result, uint32_t *resultLength);
ZV_EXPORT int32_t glue_ordoTestPrint(ordoGlueRec *record, uint8_t value);
ZV_EXPORT int32_t glue_ordoTestPrint2(ordoGlueRec *record, uint8_t value);
ZV_EXPORT int32_t glue_ordoHeadCleaning(ordoGlueRec *record, uint8_t kind, uint8_t length,
                                        const uint8_t *bytes);
ZV_EXPORT int32_t glue_ordoIndicateSuspendedJob(ordoGlueRec *record, uint32_t job, uint8_t value);

// Reserve: on success the reply's descriptor replaces *descriptor (a kind-19 record the caller
// held there is released). UnReserve: the reply's descriptor replaces *descriptor; a kind-19
// record in it is the caller's to release with ORDO_FreeMemory.
ZV_EXPORT int32_t glue_ordoReserve(ordoGlueRec *record, uint16_t first, uint32_t second,
                                   uint16_t third, _ResourceDescriptor *descriptor);
ZV_EXPORT int32_t glue_ordoUnReserve(ordoGlueRec *record, _ResourceDescriptor *descriptor);

// Files: when *count holds at least the files the reply lists, they are copied over `files` and
// *count set to their number; otherwise both stay (the printer did the operation). Result 0.
ZV_EXPORT int32_t glue_ordoDeleteFiles(ordoGlueRec *record, uint16_t *count, uint32_t *files,
                                       uint32_t value);
ZV_EXPORT int32_t glue_ordoReplaceFiles(ordoGlueRec *record, uint16_t *count, uint32_t *files,
                                        uint32_t a, uint32_t b, uint32_t c);
ZV_EXPORT int32_t glue_ordoExecuteFile2_setCopy(ordoGlueRec *record, uint32_t file,
                                                uint16_t copies);
ZV_EXPORT int32_t glue_ordoCheckFileBoxPassword(ordoGlueRec *record, uint32_t box,
                                                uint32_t password, uint8_t *authority);
ZV_EXPORT int32_t glue_ordoChangeFileBoxPassword(ordoGlueRec *record, uint32_t a, uint32_t b,
                                                 uint32_t c, uint32_t d, uint8_t e);
// The password is 1 to 10 decimal digits whose value fits in 32 bits; anything else gives -50
// with nothing sent. It is never logged.
ZV_EXPORT int32_t glue_ordoCheckUserPassword(ordoGlueRec *record, uint32_t user,
                                             const char *password, uint8_t *first, uint8_t *second);
ZV_EXPORT int32_t glue_ordoCheckUserPassword2(void);

// List mode 2 adds the value to the list attribute, 4 removes it.
ZV_EXPORT int32_t glue_ordoSetListElement(ordoGlueRec *record, uint8_t listMode, uint32_t object,
                                          uint16_t attribute, const uint8_t *value,
                                          uint16_t length);
ZV_EXPORT int32_t glue_ordoSet2(ordoGlueRec *record, uint32_t object, uint16_t attribute,
                                const uint8_t *value, uint16_t length, const uint32_t *key);
// Reads a list with ListEx into `buffer` (from its start, growing it as needed): *byteLength
// the bytes, *count (optional) the elements, *word the reply's word after its value. A list the
// printer drives past 65535 rounds or 16 MiB is ended and gives 27.
ZV_EXPORT int32_t glue_ordoListEx_ushort(ordoGlueRec *record, uint32_t object, uint16_t value,
                                         uint16_t *word, McdHandle buffer, uint32_t *byteLength,
                                         uint16_t *count);

}  // extern "C"

namespace zv::ordo {
// The user information of the record's requests.
inline _UserInfo user_of(const ordoGlueRec *record) {
    return {record->userInfo[0], record->userInfo[1]};
}
// The client API's result for a printer status: 1 is 0, any other value as it is.
inline int32_t glue_result(int32_t status) {
    return status == 1 ? 0 : status;
}
// Bounds of the list loops the printer drives.
inline constexpr uint32_t kListRoundLimit = 65535;
inline constexpr uint32_t kListByteLimit = 16u << 20;
inline constexpr int32_t kListGrowFailed = 27;
// Writes `length` bytes at `offset` of `handle`, growing it when they do not fit; false when
// it cannot grow.
bool put_in_handle(McdHandle handle, uint32_t offset, const void *bytes, uint32_t length);
}  // namespace zv::ordo
