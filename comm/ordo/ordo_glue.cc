/*
 * Opens and closes printer sessions and turns plain calls into ORDO requests on them.
 * glue_ordoOpen builds a record, binds its session and, in control mode, admits only printers that
 * pass two echo checks; the other calls need that record, and glue_ordoClose releases it with all
 * it owns. A typical request fills an input struct on the stack, passes it to the operation with
 * the record's user information, copies the reply out and frees the reply's block. Most statuses
 * go through glue_result, while echo, reserve, unreserve and the method calls return theirs
 * directly.
 */
#include "comm/ordo/ordo_glue.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "comm/common/vlpd_path.h"
#include "comm/ordo/ordo_attr_lists.h"
#include "comm/ordo/ordo_device_queries.h"
#include "comm/ordo/ordo_handle_lists.h"
#include "comm/ordo/ordo_job_buffers.h"
#include "comm/ordo/ordo_list_loop.h"
#include "comm/ordo/ordo_values.h"

using zv::ordo::glue_result;
using zv::ordo::user_of;

namespace {

constexpr char kCapabilityQuestion[] = "Support ORDO v2 Operations?";
// The answer buffer is larger than the question and comes zeroed from calloc. Echo is told only
// the question's length, so an answer can never fill it and reads stay inside it.
constexpr std::size_t kCapabilityBuffer = 255;
constexpr uint16_t kReserveConnection = 2013;

// The endpoint type of an address prefix for a bind mode; 0 for an unknown prefix. Network
// prefixes also take the open's reservation flags.
uint16_t endpointType(std::string_view family, uint16_t mode, bool &network) {
    // Set on every path, so the caller may read it even when the prefix is unknown and the result
    // is 0. USB has one endpoint type for both modes; only network prefixes have a separate
    // control type.
    network = false;
    const bool control = mode == ORDO_BIND_CONTROL;
    if (family == "net:") {
        network = true;
        return control ? ORDO_EP_IPV4_CONTROL : ORDO_EP_IPV4;
    }
    if (family == "net6:") {
        network = true;
        return control ? ORDO_EP_IPV6_CONTROL : ORDO_EP_IPV6;
    }
    if (family == "usb://" || family == "lumo_usb_cdc://") return ORDO_EP_USB;
    return 0;
}

// The block an endpoint's fields point to, for the types that hold one.
void *endpointBlock(const _EndPoint &endPoint) {
    void *block = nullptr;
    // The pointer sits in the endpoint's raw data area, so its bytes are copied out rather than
    // read through a cast, which alignment and aliasing rules could break.
    std::memcpy(&block, endPoint.data, sizeof block);
    return block;
}

// The type decides whether the endpoint data is a pointer at all. Freeing it for another type
// would hand address bytes to free, so a new type that owns a block must be added here, and one
// that does not must stay out.
void releaseBindParams(ordoBindParams *params) {
    if (params == nullptr) return;
    const uint16_t type = params->endPoint.type;
    // A kind-19 reservation written over the endpoint keeps its record there as well.
    if (type == ORDO_EP_16 || type == ORDO_EP_17 || (type == 19 && params->reserve != 0))
        std::free(endpointBlock(params->endPoint));
    const uint16_t peer = params->peerEndPoint.type;
    if (peer == ORDO_EP_IPV6 || peer == ORDO_EP_IPV6_CONTROL)
        std::free(endpointBlock(params->peerEndPoint));
    std::free(params);
}

// The session's control request with the record's user information.
template <typename In, typename Out>
int32_t call(ordoGlueRec *record,
             int16_t (*operation)(ordoSessionRec *, const _UserInfo *, const In *, Out *),
             const In &in, Out &out) {
    // The user information is a local copy that lives until the operation returns. The 16-bit
    // status is widened to 32 bits, and it is left to the caller whether to pass it through
    // glue_result.
    const _UserInfo info = user_of(record);
    return operation(record->session, &info, &in, &out);
}

// Shared by the requests that name one object and need nothing back: the reply struct is filled
// and dropped, and only the status counts.
int32_t objectRequest(ordoGlueRec *record, uint32_t object,
                      int16_t (*operation)(ordoSessionRec *, const _UserInfo *,
                                           const _ParamObject *, _ParamObject *)) {
    if (record == nullptr) return ORDO_PARAM_ERR;
    const _ParamObject in{object};
    _ParamObject out{};
    return glue_result(call(record, operation, in, out));
}

// Copies the reply's files over the caller's array when they fit.
void handBackFiles(uint16_t *count, uint32_t *files, const uint32_t *reply, uint16_t replied) {
    // On entry *count is the capacity of the array, on return the number of files in it. With room
    // for 3 and a reply of 5, both the array and *count stay as they were; with a reply of 2, two
    // files are copied and *count becomes 2.
    if (*count >= replied) {
        if (replied != 0) std::memcpy(files, reply, std::size_t(replied) * 4);
        *count = replied;
    }
}

// Takes over the reply's descriptor, releasing a kind-19 record the caller held when asked.
void takeDescriptor(_ResourceDescriptor *caller, const _ResourceDescriptor &reply,
                    bool releaseOld) {
    // Must come before the assignment, which overwrites the only pointer to the old record. It
    // also reads the caller's kind, so the descriptor has to be initialised before the call.
    if (releaseOld && caller->kind == 19) ORDO_FreeMemory(caller->u.k19);
    *caller = reply;
}

}  // namespace

// Writes bytes at an offset in a handle, growing it when needed and never shrinking it. A zero
// length succeeds without growing anything, even when the offset lies past the end.
bool zv::ordo::put_in_handle(McdHandle handle, uint32_t offset, const void *bytes,
                             uint32_t length) {
    if (handle == nullptr) return false;
    if (length == 0) return true;
    // Summed in 64 bits so it cannot wrap: offset 0xFFFFFFFF with length 1 gives 0x100000000,
    // which the limit refuses, where a 32-bit sum would give 0 and pass. Handle sizes are signed
    // 32-bit, hence that limit.
    const uint64_t end = uint64_t(offset) + length;
    if (end > uint64_t(std::numeric_limits<int32_t>::max())) return false;
    if (handle->size < int32_t(end) && Mcd_Mem_SetHandleSize(handle, int32_t(end)) != MCD_NO_ERR)
        return false;
    // The data pointer is read only now, after the resize, because growing a handle may move its
    // block.
    std::memcpy(static_cast<uint8_t *>(handle->data) + offset, bytes, length);
    return true;
}

extern "C" {

// *record is input as well as output: with the reserve flag on a network address it must already
// hold an open record. It is replaced only at full success, so a failed open leaves the caller's
// value as it was. The low byte of modeFlags is the bind mode, the higher bits are options.
int32_t glue_ordoOpen(const char *address, void *transport, uint16_t modeFlags,
                      ordoGlueRec **record, void *) {
    if (record == nullptr) return ORDO_PARAM_ERR;
    auto *glue = static_cast<ordoGlueRec *>(std::calloc(1, sizeof(ordoGlueRec)));
    auto *params = static_cast<ordoBindParams *>(std::calloc(1, sizeof(ordoBindParams)));
    // Either allocation may have succeeded alone, so both are freed; free accepts null.
    if (glue == nullptr || params == nullptr) {
        std::free(glue);
        std::free(params);
        return ORDO_MEM_FULL;
    }
    // Attached at once, so that from here on closing the record also releases the parameters.
    glue->bindParams = params;
    params->address = address;
    params->transport = transport;
    params->glue = glue;
    params->bindMode = uint16_t(modeFlags & 0xFF);
    // Every later failure leaves through here. The record was zeroed by calloc, so close finds a
    // null session before the bind and skips the unbind, and releases whatever has been filled in
    // so far.
    const auto fail = [&glue](int32_t code) {
        glue_ordoClose(&glue, 1);
        return code;
    };

    char *family = nullptr;
    if (const int rc = VlpdUriToEndpointFamily(address, &family); rc != 0) return fail(rc);
    bool network = false;
    const uint16_t type = endpointType(family, params->bindMode, network);
    // The family string belongs to this function and is not needed once the type is known.
    std::free(family);
    if (type == 0) return fail(ORDO_FAILURE);
    // For USB both fields keep the 0 from calloc, so the reserve flag has no effect there and the
    // reservation step is skipped.
    if (network) {
        params->reserve = (modeFlags & kOrdoOpenReserve) != 0 ? 1 : 0;
        params->secondOpenFlag = (modeFlags & kOrdoOpenSecondFlag) != 0 ? 1 : 0;
    }
    params->endPoint.type = type;

    // The new record has no session yet, so the reservation is sent over the caller's open record.
    if (params->reserve != 0) {
        if (*record == nullptr) return fail(ORDO_PARAM_ERR);
        // Zeroed because the reserve call looks at the old kind and would free a stray pointer if
        // it happened to read 19.
        _ResourceDescriptor descriptor{};
        const int32_t rc = glue_ordoReserve(*record, kReserveConnection, 0, type, &descriptor);
        if (rc != 0) return fail(rc);
        // The reserved resource is what the bind connects to: its kind is the endpoint type.
        params->endPoint = {};
        // For example, a descriptor of kind 19 makes the endpoint type 19, and the record pointer
        // in its union moves into the endpoint data. From then on the bind parameters own that
        // record and release it at close.
        params->endPoint.type = descriptor.kind;
        std::memcpy(params->endPoint.data, &descriptor.u,
                    std::min(sizeof descriptor.u, sizeof params->endPoint.data));
    }

    ordoSessionRec *session = nullptr;
    const int bound =
        ORDO_Bind(params, &params->endPoint, &params->peerEndPoint, nullptr, &session);
    // The session is stored in the record only after a good bind, so the clean-up does not try to
    // unbind one that was refused.
    if (bound != ORDO_SESSION_OK) return fail(bound);
    glue->session = session;

    if (params->bindMode == ORDO_BIND_CONTROL) {
        uint8_t version = 0;
        // With no buffer given, the echo returns the printer's single-byte answer, which must be
        // 16 for the open to go on.
        if (const int32_t rc = glue_ordoEcho(glue, nullptr, nullptr, &version); rc != 0)
            return fail(rc);
        glue->echoVersion = version;
        if (version != 16) return fail(kOrdoNotVersion2);
        auto *answer = static_cast<uint8_t *>(std::calloc(1, kCapabilityBuffer));
        if (answer == nullptr) return fail(ORDO_MEM_FULL);
        // The 27 characters of the question go out without a terminator, and the same buffer then
        // receives the answer.
        std::memcpy(answer, kCapabilityQuestion, sizeof kCapabilityQuestion - 1);
        uint32_t length = sizeof kCapabilityQuestion - 1;
        const int32_t rc = glue_ordoEcho(glue, answer, &length, nullptr);
        // Four bytes are compared so that the terminator counts: "yes" matches but "yesterday"
        // does not. This relies on echo clearing the buffer first, which leaves a zero after a
        // three-byte answer. The result is taken before the buffer is freed.
        const bool yes = std::memcmp(answer, "yes", 4) == 0;
        std::free(answer);
        if (rc != 0) return fail(rc);
        if (!yes) return fail(kOrdoNoV2Operations);
        // A control record is handed out only with the printer's model and state in it; the
        // model keeps what fits its area.
        ordoComponentInfo &info = glue->componentInfo;
        // The size passed leaves out the last byte of the model area, which calloc set to zero.
        if (const int32_t rc = zv::ordo::component_model(glue, info.model, sizeof info.model - 1);
            rc != 0)
            return fail(rc);
        if (const int32_t rc = glue_ordoGetComponentState2(glue, &info.state1, &info.state2,
                                                           &info.notLevel3, &info.code);
            rc != 0)
            return fail(rc);
    }
    *record = glue;
    return 0;
}

// Closing a null record or one already closed answers 0. When the unbind fails, its code is
// returned before anything is freed and *record stays set, so the record is still valid and the
// close can be called again.
int32_t glue_ordoClose(ordoGlueRec **record, int abortFlag) {
    if (record == nullptr || *record == nullptr) return 0;
    ordoGlueRec *glue = *record;
    if (glue->session != nullptr) {
        // Set before the unbind, which is the last call made on the session.
        HVX_ORDO_SetAbort(glue->session, abortFlag);
        if (const int rc = ORDO_Unbind(glue->session); rc != ORDO_SESSION_OK) return rc;
        glue->session = nullptr;
    }
    glue_ordoDisposeJobListBuf(glue);
    // The kept lists' entries own handles and blocks of their own.
    glue_ordoDispose_CalibrationListBuf(glue);
    glue_ordoDispose_ProfileListBuf(glue);
    // The bind was given pointers into these parameters, so they are freed only after the session
    // has ended.
    releaseBindParams(glue->bindParams);
    std::free(glue->transportInformation);
    std::free(glue);
    *record = nullptr;
    return 0;
}

// Works in two ways. With buffer and length it sends *length bytes and puts the answer in their
// place; without them it sends nothing and reports a single byte through the optional last output.
int32_t glue_ordoEcho(ordoGlueRec *record, uint8_t *buffer, uint32_t *length, uint8_t *single) {
    if (record == nullptr) return ORDO_PARAM_ERR;
    const bool withBuffer = buffer != nullptr && length != nullptr;
    // The request carries a 16-bit length, so 65536 would be sent as 0; it is refused instead.
    if (withBuffer && *length > 0xFFFF) return ORDO_MEM_FULL;
    const _InParamEcho in{withBuffer ? buffer : nullptr, uint16_t(withBuffer ? *length : 0)};
    _OutParamEcho out{};
    const int32_t status = call(record, ORDO_Echo, in, out);
    if (status != kOrdoStatusOk) {
        // The reply struct starts zeroed, so the pointer is null unless the operation set it, and
        // it is released on failure as well as on success.
        ORDO_FreeMemory(out.answer);
        return status;
    }
    if (withBuffer) {
        std::memset(buffer, 0, *length);
        // A reply without a block carries its one byte inside the struct, which is treated as an
        // answer of length 1.
        const uint8_t *answer = out.answer != nullptr ? out.answer : &out.single;
        const uint32_t answered = out.answer != nullptr ? out.length : 1;
        // The answer is cut to the length sent. For a 27-byte question answered by "yes", 3 bytes
        // are copied, 24 stay zero and *length becomes 3; of a 40-byte answer, 27 are kept.
        const uint32_t copied = std::min(*length, answered);
        if (copied != 0) std::memcpy(buffer, answer, copied);
        *length = copied;
    } else if (single != nullptr) {
        *single = out.answer != nullptr ? 0 : out.single;
    }
    ORDO_FreeMemory(out.answer);
    return 0;
}

int32_t glue_ordoSendData(ordoGlueRec *record, const void *data, int32_t *length, int flush) {
    if (record == nullptr) return ORDO_PARAM_ERR;
    // Goes straight to the session without user information, and the result is returned unmapped.
    return HVX_ORDO_SendData(record->session, data, length, flush);
}

int32_t glue_ordoCancelJob(ordoGlueRec *record, uint32_t job) {
    return objectRequest(record, job, ORDO_CancelJob);
}
int32_t glue_ordoPauseJob(ordoGlueRec *record, uint32_t job) {
    return objectRequest(record, job, ORDO_PauseJob);
}
int32_t glue_ordoResumeJob(ordoGlueRec *record, uint32_t job) {
    return objectRequest(record, job, ORDO_ResumeJob);
}
int32_t glue_ordoDelete(ordoGlueRec *record, uint32_t object) {
    return objectRequest(record, object, ORDO_Delete);
}
int32_t glue_ordoEnable(ordoGlueRec *record, uint32_t object) {
    return objectRequest(record, object, ORDO_Enable);
}
int32_t glue_ordoDisable(ordoGlueRec *record, uint32_t object) {
    return objectRequest(record, object, ORDO_Disable);
}
// Online and offline are enable and disable applied to the supervisor object.
int32_t glue_ordoOnline(ordoGlueRec *record) {
    return objectRequest(record, kOrdoSupervisorObject, ORDO_Enable);
}
int32_t glue_ordoOffline(ordoGlueRec *record) {
    return objectRequest(record, kOrdoSupervisorObject, ORDO_Disable);
}

int32_t glue_ordoPromoteJob(ordoGlueRec *record, uint32_t job) {
    if (record == nullptr) return ORDO_PARAM_ERR;
    const _ParamObjectx2 in{job, 0};
    _ParamObjectx2 out{};
    return glue_result(call(record, ORDO_PromoteJob, in, out));
}

int32_t glue_ordoReset(ordoGlueRec *record, uint8_t mode) {
    if (record == nullptr) return ORDO_PARAM_ERR;
    const _ParamObjectWithMode in{kOrdoPrinterObject, mode};
    _ParamObjectWithMode out{};
    return glue_result(call(record, ORDO_Reset, in, out));
}

// Runs a method on an object; the test print, head cleaning and suspended-job calls all end here.
// A null parameterLength means no parameters. *resultLength is the room in result on entry and the
// bytes copied on return, and the result is dropped when either pointer is null.
int32_t glue_ordoExecuteMethod(ordoGlueRec *record, uint32_t object, uint16_t method,
                               const void *parameters, const uint16_t *parameterLength,
                               void *result, uint32_t *resultLength) {
    if (record == nullptr) return ORDO_PARAM_ERR;
    const uint16_t length = parameterLength != nullptr ? *parameterLength : 0;
    if (length != 0 && parameters == nullptr) return ORDO_PARAM_ERR;
    // The struct's field is not const, so the caller's pointer is cast; the same struct type
    // serves for request and reply.
    _ParamExecuteMethod in{object, method, static_cast<uint8_t *>(const_cast<void *>(parameters)),
                           length};
    _ParamExecuteMethod out{};
    int32_t status = call(record, ORDO_ExecuteMethod, in, out);
    // Both statuses count as success and become 0; any other is returned as it came.
    if (status == kOrdoStatusOk || status == kOrdoStatusAccepted) {
        status = 0;
        if (result != nullptr && resultLength != nullptr) {
            if (out.length > *resultLength) {
                // The method has already been carried out by this point, so this code does not
                // mean that it did not run. Neither result nor *resultLength is changed.
                status = ORDO_MEM_FULL;
            } else {
                if (out.length != 0) std::memcpy(result, out.data, out.length);
                *resultLength = out.length;
            }
        }
    }
    ORDO_FreeMemory(out.data);
    return status;
}

int32_t glue_ordoTestPrint(ordoGlueRec *record, uint8_t value) {
    const uint16_t length = 1;
    return glue_ordoExecuteMethod(record, kOrdoPrinterObject, 103, &value, &length, nullptr,
                                  nullptr);
}

int32_t glue_ordoTestPrint2(ordoGlueRec *record, uint8_t value) {
    const uint8_t parameters[] = {142, value, 0, 0};
    const uint16_t length = sizeof parameters;
    return glue_ordoExecuteMethod(record, kOrdoPrinterObject, 16419, parameters, &length, nullptr,
                                  nullptr);
}

int32_t glue_ordoHeadCleaning(ordoGlueRec *record, uint8_t kind, uint8_t length,
                              const uint8_t *bytes) {
    if (length != 0 && bytes == nullptr) return ORDO_PARAM_ERR;
    // Sized for the largest 8-bit length, 255, after the two leading bytes, so the copy cannot
    // overrun. A length of 3 sends 5 bytes.
    uint8_t parameters[2 + 255];
    parameters[0] = kind;
    parameters[1] = length;
    if (length != 0) std::memcpy(parameters + 2, bytes, length);
    const uint16_t size = uint16_t(2 + length);
    return glue_ordoExecuteMethod(record, kOrdoPrinterObject, 104, parameters, &size, nullptr,
                                  nullptr);
}

int32_t glue_ordoIndicateSuspendedJob(ordoGlueRec *record, uint32_t job, uint8_t value) {
    // Seven bytes in a fixed order: the value, 1, the four bytes of the job, and a closing 0.
    uint8_t parameters[7] = {value, 1};
    ordoPut32(parameters + 2, job);
    parameters[6] = 0;
    const uint16_t length = sizeof parameters;
    return glue_ordoExecuteMethod(record, kOrdoPrinterObject, 16414, parameters, &length, nullptr,
                                  nullptr);
}

// The descriptor is input and output: a kind-19 record it already holds is freed once the new
// reservation succeeds. On failure it is left untouched and the raw status is returned.
int32_t glue_ordoReserve(ordoGlueRec *record, uint16_t first, uint32_t second, uint16_t third,
                         _ResourceDescriptor *descriptor) {
    if (record == nullptr || descriptor == nullptr) return ORDO_PARAM_ERR;
    const _InParamReserve in{first, second, third};
    _OutParamReserve out{};
    const int32_t status = call(record, ORDO_Reserve, in, out);
    if (status != kOrdoStatusOk) return status;
    takeDescriptor(descriptor, out.descriptor, true);
    return 0;
}

int32_t glue_ordoUnReserve(ordoGlueRec *record, _ResourceDescriptor *descriptor) {
    if (record == nullptr || descriptor == nullptr) return ORDO_PARAM_ERR;
    // The request works on a copy, so the caller's descriptor changes only when the printer
    // answers OK.
    const _ParamUnreserve in{*descriptor};
    _ParamUnreserve out{};
    const int32_t status = call(record, ORDO_Unreserve, in, out);
    if (status != kOrdoStatusOk) return status;
    takeDescriptor(descriptor, out.descriptor, false);
    return 0;
}

int32_t glue_ordoDeleteFiles(ordoGlueRec *record, uint16_t *count, uint32_t *files,
                             uint32_t value) {
    if (record == nullptr || count == nullptr || (files == nullptr && *count != 0))
        return ORDO_PARAM_ERR;
    const _InParamDeleteFiles in{*count, files, value};
    _OutParamDeleteFiles out{};
    const int32_t status = call(record, ORDO_DeleteFiles, in, out);
    if (status == kOrdoStatusOk) handBackFiles(count, files, out.files, out.count);
    // The reply's array is released whatever the status, after its files have been copied out.
    ORDO_FreeMemory(out.files);
    return glue_result(status);
}

int32_t glue_ordoReplaceFiles(ordoGlueRec *record, uint16_t *count, uint32_t *files, uint32_t a,
                              uint32_t b, uint32_t c) {
    if (record == nullptr || count == nullptr || (files == nullptr && *count != 0))
        return ORDO_PARAM_ERR;
    // The struct takes b before a, unlike the parameter list; swapping them here would change what
    // is sent.
    const _ParamOperateFilesIn in{*count, files, b, a, c};
    _ParamOperateFilesOut out{};
    const int32_t status = call(record, ORDO_ReplaceFiles, in, out);
    if (status == kOrdoStatusOk) handBackFiles(count, files, out.files, out.count);
    ORDO_FreeMemory(out.files);
    return glue_result(status);
}

int32_t glue_ordoExecuteFile2_setCopy(ordoGlueRec *record, uint32_t file, uint16_t copies) {
    if (record == nullptr) return ORDO_PARAM_ERR;
    uint8_t value[2];
    ordoPut16(value, copies);
    // One file entry with one two-byte attribute, 2007, holding the copy count. Entry, attribute
    // and value point to each other on the stack, which is enough because the call returns before
    // they go.
    const _ExecuteFile2Attribute attribute{2007, 2, value};
    const _ExecuteFile2Entry entry{file, 1, &attribute};
    const _InParamExecuteFile2 in{file, 1, 1, &entry};
    _OutParamExecuteFile2 out{};
    return glue_result(call(record, ORDO_ExecuteFile2, in, out));
}

int32_t glue_ordoCheckFileBoxPassword(ordoGlueRec *record, uint32_t box, uint32_t password,
                                      uint8_t *authority) {
    if (record == nullptr) return ORDO_PARAM_ERR;
    const _ParamObjectWithPassword in{box, password};
    _ParamObjectWithAuthority out{};
    const int32_t status = call(record, ORDO_CheckFileBoxPassword, in, out);
    // Written only on an OK status, so the caller's value survives a refusal.
    if (status == kOrdoStatusOk && authority != nullptr) *authority = out.authority;
    return glue_result(status);
}

int32_t glue_ordoChangeFileBoxPassword(ordoGlueRec *record, uint32_t a, uint32_t b, uint32_t c,
                                       uint32_t d, uint8_t e) {
    if (record == nullptr) return ORDO_PARAM_ERR;
    const _InParamChangeFileBoxPassword in{a, b, c, d, e};
    _ParamObjectWithMode out{};
    return glue_result(call(record, ORDO_ChangeFileBoxPassword, in, out));
}

int32_t glue_ordoCheckUserPassword(ordoGlueRec *record, uint32_t user, const char *password,
                                   uint8_t *first, uint8_t *second) {
    // Cleared before any check, so both outputs read 0 after every failure, a refused argument
    // included.
    if (first != nullptr) *first = 0;
    if (second != nullptr) *second = 0;
    if (record == nullptr || password == nullptr) return ORDO_PARAM_ERR;
    // Only what is certainly a password number goes out; a text that is not one is refused
    // rather than read as something else.
    const std::string_view text(password);
    // Ten digits are the most a 32-bit number needs (4294967295), and the limit also keeps the
    // 64-bit sum below from overflowing. Leading zeros count towards it.
    if (text.empty() || text.size() > 10) return ORDO_PARAM_ERR;
    uint64_t number = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') return ORDO_PARAM_ERR;
        number = number * 10 + uint64_t(digit - '0');
    }
    // Ten digits can still be too large: "4294967296" passes the checks above and is refused here
    // instead of being cut to 0.
    if (number > std::numeric_limits<uint32_t>::max()) return ORDO_PARAM_ERR;
    const _ParamUserIDPassword in{user, uint32_t(number)};
    _OutParamCheckUserPassword out{};
    const int32_t status = call(record, ORDO_CheckUserPassword, in, out);
    if (status == kOrdoStatusOk) {
        if (first != nullptr) *first = out.first;
        if (second != nullptr) *second = out.second;
    }
    return glue_result(status);
}

int32_t glue_ordoCheckUserPassword2(void) {
    return 0;
}

int32_t glue_ordoSetListElement(ordoGlueRec *record, uint8_t listMode, uint32_t object,
                                uint16_t attribute, const uint8_t *value, uint16_t length) {
    if (record == nullptr || value == nullptr || length == 0) return ORDO_PARAM_ERR;
    const _InParamSetListElement in{listMode, 0, 0, nullptr, object, attribute, value, length};
    _ParamObjectAttribIndex out{};
    return glue_result(call(record, ORDO_SetListElement, in, out));
}

int32_t glue_ordoSet2(ordoGlueRec *record, uint32_t object, uint16_t attribute,
                      const uint8_t *value, uint16_t length, const uint32_t *key) {
    if (record == nullptr || value == nullptr || length == 0) return ORDO_PARAM_ERR;
    uint8_t keyBytes[4] = {};
    if (key != nullptr) {
        // The key is written lowest byte first whatever the host's byte order: 0x01020304 becomes
        // 04 03 02 01.
        for (int i = 0; i < 4; ++i) keyBytes[i] = uint8_t(*key >> (8 * i));
    }
    // The first byte says whether a key follows.
    const _InParamSet2 in{uint8_t(key != nullptr ? 1 : 0),
                          uint8_t(key != nullptr ? 4 : 0),
                          key != nullptr ? keyBytes : nullptr,
                          object,
                          attribute,
                          value,
                          length};
    _ParamSet out{};
    const int32_t status = call(record, ORDO_Set2, in, out);
    // The reply may carry a block that no caller receives, so it is released before the status is
    // mapped.
    ORDO_FreeMemory(out.data);
    return glue_result(status);
}

// Gathers a list that may take several requests into buffer. continuedList supplies the key and
// mode for each request, and the lambda turns one reply into a page.
int32_t glue_ordoListEx_ushort(ordoGlueRec *record, uint32_t object, uint16_t value, uint16_t *word,
                               McdHandle buffer, uint32_t *byteLength, uint16_t *count) {
    // Cleared before the argument checks, so a refused call also reports 0 entries.
    if (count != nullptr) *count = 0;
    if (record == nullptr || word == nullptr || buffer == nullptr || byteLength == nullptr)
        return ORDO_PARAM_ERR;
    const _UserInfo info = user_of(record);
    return zv::ordo::continuedList(
        buffer, byteLength, count,
        [&](uint16_t key, uint8_t mode) {
            const _InParamListEx in{key, 512, mode, object, 4, &value, 0};
            _OutParamListEx out{};
            zv::ordo::Page page;
            page.status = ORDO_ListEx(record->session, &info, &in, &out);
            // Set again by each successful page, so the value from the last one stays; a failed
            // page does not touch it.
            if (page.status == kOrdoStatusOk || page.status == kOrdoStatusAccepted)
                *word = out.word1;
            page.key = out.key;
            // The reply's block is handed on in the page and must not be freed here.
            page.bytes = out.data;
            page.length = out.length;
            page.count = out.count;
            if (value == 9) {
                // Waits 100 ms (100 * 1000 * 1000 ns) after each request when value is 9, whatever
                // its status, so a long list takes at least a tenth of a second per page.
                const struct timespec pause { 0, 100 * 1000 * 1000 };
                nanosleep(&pause, nullptr);
            }
            return page;
        },
        true);
}

}  // extern "C"
