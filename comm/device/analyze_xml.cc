// analyzeXml: the device XML commands on the device's control connection.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "base/export.h"
#include "comm/device/admin_entries.h"
#include "comm/device/status_replies.h"
#include "comm/device/xml_commands.h"
#include "comm/ordo/ordo_ex.h"
#include "comm/ordo/ordo_setters.h"

namespace zv::comm {
namespace {

// Numbers of the commands in the request XML. They differ from the numbers used towards the
// protocol client: kStatus is 0 here but the status query passes 1, and kJobInfo is 3 while its
// request header starts with 4. The unlisted 8 and 9 end in the default case of analyzeXml.
enum Command : int32_t {
    kStatus = 0,
    kConsumables = 1,
    kJobIdList = 2,
    kJobInfo = 3,
    kJobOperation = 4,
    kGetData = 5,
    kDeviceOperation = 6,
    kSetData = 7,
    kAllJobs = 10,
};

// Tested in status word 3; when it is set, Status sets the device clock.
constexpr uint32_t kNeedSetTime = 0x400;

// The result word of the status replies: command byte, error byte, count.
uint32_t ResultWord(uint8_t command, uint8_t error, uint32_t count) {
    // ResultWord(4, 255, 3) gives 0x0003FF04. The count has 16 bits of room: 0x10000 would be
    // shifted out and read as 0, so callers with larger counts must limit them first.
    return uint32_t(command) | uint32_t(error) << 8 | count << 16;
}

// Job entries gathered from one or more replies, freed with z_FreeJobInfo.
struct JobEntries {
    // The array comes from realloc and belongs to this object. Do not copy the object, since both
    // copies would free the same array.
    ordoExJobEntry *array = nullptr;
    uint32_t count = 0;
    ~JobEntries() { z_FreeJobInfo(array, count); }
    // Takes over a reply's entries; false (and the reply's entries freed) when the array
    // cannot grow.
    bool Take(ordoExJobInfo &info) {
        if (info.count != 0) {
            // Kept in a separate pointer because a failed realloc leaves the old block alive;
            // assigning straight to array would lose the entries gathered so far. With 63 entries
            // held and 10 arriving, the block grows to 73 and the new ones land at 63 to 72.
            auto *grown = static_cast<ordoExJobEntry *>(
                std::realloc(array, (count + info.count) * sizeof(ordoExJobEntry)));
            if (grown == nullptr) {
                glue_exFreeJobInfo(&info);
                return false;
            }
            array = grown;
            std::copy(info.entries, info.entries + info.count, array + count);
            count += info.count;
        }
        // Only the outer array is released. The entries were copied member by member, so anything
        // they point to now belongs to this object, and glue_exFreeJobInfo would be the wrong call
        // here. Clearing info leaves the caller nothing to free twice.
        std::free(info.entries);
        info = {};
        return true;
    }
};

// Builds a reply on each path, even when the request cannot be read. Command byte 0 in the result
// word marks an unreadable request and 1 a failed status query, both with the plug-in's failure
// byte.
int Status(CommContext *context, BidiCommonRec *record, ordoGlueRec *control, const char *xml,
           int length, char **reply, int *replyLength) {
    const uint8_t failure = PluginFailureByte(context->adminType);
    int32_t areaFlag = 0;
    if (bidi_mirva_getindata_for_GetStatus(record, xml, length, &areaFlag) != 0) {
        return bidi_mirva_makexmldata_for_GetStatus(record, ResultWord(0, failure, 0), nullptr, 0,
                                                    nullptr, 0, nullptr, 0, nullptr, nullptr, reply,
                                                    replyLength, nullptr);
    }
    ordoExStatus status{};
    if (glue_exGetStatus(control, 1, &status) != 0) {
        return bidi_mirva_makexmldata_for_GetStatus(record, ResultWord(1, failure, 0), nullptr, 0,
                                                    nullptr, 0, nullptr, 0, nullptr, nullptr, reply,
                                                    replyLength, nullptr);
    }
    // The words may be absent even after a successful query, hence the null test before word 3 is
    // read. The outcome of setting the clock is ignored, so the status reply goes out either way.
    if (status.result == 0 && status.statusWords != nullptr &&
        (status.statusWords[3] & kNeedSetTime) != 0) {
        z_SetCurrentDateTime(control);
    }
    // Starts at null so that the free below is harmless if no area text is delivered.
    char *area = nullptr;
    z_GetAreaInfo(context, areaFlag, &area);
    const uint16_t errorPapers = status.block != nullptr ? status.blockLength : 0;
    // The count says that the status words are there; value A is the printer's own and may be 0.
    const uint32_t words = status.statusWords != nullptr ? kOrdoExStatusWords : 0;
    // The reply is built from pointers into status and area, so both may be released only after
    // this call.
    const int result = bidi_mirva_makexmldata_for_GetStatus(
        record, ResultWord(status.kind, status.result, words), status.statusWords, errorPapers,
        status.block, status.jobEntryCount, status.jobEntries, status.valueCount, status.values,
        status.jobSize, reply, replyLength, area);
    std::free(area);
    glue_exFreeStatus(&status);
    return result;
}

int Consumables(CommContext *context, BidiCommonRec *record, ordoGlueRec *control, char **reply,
                int *replyLength) {
    ordoExList list{};
    // Starts out as the failure answer and is replaced once the query succeeds, so a single call
    // builds both kinds of reply.
    uint32_t word = ResultWord(2, PluginFailureByte(context->adminType), 0);
    if (glue_exGetConsumableStatus(control, 2, &list) == 0)
        word = ResultWord(list.kind, list.result, list.values != nullptr ? list.count : 0);
    const int result = bidi_mirva_makexmldata_for_GetConsumableStatus(record, word, list.values,
                                                                      reply, replyLength);
    // Runs after a failed query too, which is why the list has to start zeroed.
    glue_exFreeList(&list);
    return result;
}

int JobIdList(CommContext *context, BidiCommonRec *record, ordoGlueRec *control, char **reply,
              int *replyLength) {
    ordoExList list{};
    int result = 0;
    if (glue_exGetJobIdList(control, 3, &list) != 0) {
        // Command, error and count are separate arguments here rather than one packed word, so
        // this count is not limited to 16 bits.
        result = bidi_mirva_makexmldata_for_GetJobIdList(
            record, 3, PluginFailureByte(context->adminType), nullptr, 0, reply, replyLength);
    } else {
        result = bidi_mirva_makexmldata_for_GetJobIdList(
            record, list.kind, list.result, list.values, list.count, reply, replyLength);
    }
    glue_exFreeList(&list);
    return result;
}

// Job entries of `ids`, asked in requests of at most 63; the first failure's error byte, or the
// device's, ends the batches.
struct JobInfoResult {
    uint8_t command = 4;
    uint8_t error = 0;
    JobEntries jobs;
};
void FetchJobInfo(ordoGlueRec *control, const std::vector<uint32_t> &ids, uint8_t failure,
                  JobInfoResult &out) {
    // The test for 0 lets an empty id list through once, which sends a single request with a count
    // of 0. With 130 ids the batches start at 0, 63 and 126 and hold 63, 63 and 4 ids.
    for (std::size_t at = 0; at < ids.size() || at == 0; at += kMaxRequestIds) {
        // Cannot wrap below zero: at is either smaller than the size, or both are 0. The batch
        // limit also keeps n within the header's single count byte.
        const std::size_t n = std::min(kMaxRequestIds, ids.size() - at);
        const uint8_t header[] = {4, uint8_t(n)};
        ordoExJobInfo info{};
        // Entries from earlier batches stay in out.jobs on this path; JobInfo hides them by
        // reporting a count of 0 when there is an error.
        if (glue_exGetJobInfo(control, header, ids.data() + at, &info) != 0) {
            out.command = 4;
            out.error = failure;
            return;
        }
        out.command = info.kind;
        out.error = info.result;
        // Take comes first so that the reply's entries are owned, and later freed, even when the
        // device reported an error.
        if (!out.jobs.Take(info) || out.error != 0 || ids.empty()) return;
    }
}

int JobInfo(BidiCommonRec *record, ordoGlueRec *control, const std::vector<uint32_t> &ids,
            uint8_t failure, int32_t command, char **reply, int *replyLength) {
    JobInfoResult got;
    FetchJobInfo(control, ids, failure, got);
    const uint32_t count = got.error == 0 ? got.jobs.count : 0;
    // The limit keeps a count of 65536 from turning into 0 in the packed word. The entries stay
    // owned by got, which frees them once the reply has been built.
    return bidi_mirva_makexmldata_for_GetJobInfo(
        record, ResultWord(got.command, got.error, std::min<uint32_t>(count, 0xFFFF)),
        got.jobs.array, reply, replyLength, command);
}

// The failure byte of the all-jobs command: the web service and the USB and serial plug-ins
// only.
uint8_t AllJobsFailureByte(int32_t adminType) {
    // Differs from PluginFailureByte for ADMIN_PLUGIN_NONE alone, which gets 0 here and 255 in the
    // other commands.
    return adminType == ADMIN_PLUGIN_NONE ? 0 : PluginFailureByte(adminType);
}

// Works in two steps: it fetches the ids of the jobs, then asks for their details through the same
// path as kJobInfo. Passing kAllJobs on tells the reply builder which of the two commands it is
// answering.
int AllJobs(CommContext *context, BidiCommonRec *record, ordoGlueRec *control, char **reply,
            int *replyLength) {
    const uint8_t failure = AllJobsFailureByte(context->adminType);
    ordoExList list{};
    if (glue_exGetJobIdList(control, 3, &list) != 0) {
        return bidi_mirva_makexmldata_for_GetJobInfo(record, ResultWord(4, failure, 0), nullptr,
                                                     reply, replyLength, kAllJobs);
    }
    // A null value array gives an empty vector whatever the count says. Copying the ids lets the
    // list be freed before the batched requests start.
    const std::vector<uint32_t> ids(list.values, list.values + (list.values ? list.count : 0));
    glue_exFreeList(&list);
    return JobInfo(record, control, ids, failure, kAllJobs, reply, replyLength);
}

}  // namespace
}  // namespace zv::comm

using namespace zv::comm;

// Reads the command number, then the command's own inputs, asks the device and builds the reply
// XML. A missing device record, an unknown command or unreadable inputs give -1 without a reply,
// except that Status answers unreadable inputs with one. A failed device request still produces a
// reply, carrying the failure byte in place of the device's result.
extern "C" ZV_EXPORT int32_t analyzeXml(CommContext *context, const char *xml, int length,
                                        char **reply, int *replyLength) {
    BidiCommonRec *record = DeviceRecordOf(context);
    if (record == nullptr) return -1;
    int32_t command = -1;
    if (bidi_mirva_get_command(record, xml, length, &command) != 0) return -1;
    ordoGlueRec *control = record->connections[BIDI_CONNECTION_CONTROL];
    const uint8_t failure = PluginFailureByte(context->adminType);
    switch (command) {
        case kStatus: return Status(context, record, control, xml, length, reply, replyLength);
        case kConsumables: return Consumables(context, record, control, reply, replyLength);
        case kJobIdList: return JobIdList(context, record, control, reply, replyLength);
        case kJobInfo: {
            std::vector<uint32_t> ids;
            if (bidi_mirva_getindata_for_GetJobInfo(record, xml, length, &ids) != 0) return -1;
            return JobInfo(record, control, ids, failure, kJobInfo, reply, replyLength);
        }
        case kJobOperation: {
            int32_t operation = 0, job = -1;
            if (bidi_mirva_getindata_for_JobOperation(record, xml, length, &operation, &job) != 0)
                return -1;
            ordoExJobOperationReply got{5, failure};
            // The low byte is the command 5 and the high byte the operation, so operation 2 is
            // sent as 517, or 0x0205. After a failure got is filled again, as the call may have
            // changed it.
            if (glue_exJobOperation(control, uint16_t(5 + 256 * operation), uint32_t(job), &got) !=
                0)
                got = {5, failure};
            return bidi_mirva_makexmldata_for_JobOperation(record, got.first, got.second, reply,
                                                           replyLength);
        }
        case kGetData: {
            std::vector<uint32_t> ids;
            if (bidi_mirva_getindata_for_GetData(record, xml, length, &ids) != 0) return -1;
            const uint8_t header[] = {6, uint8_t(ids.size())};
            uint8_t *data = nullptr;
            uint32_t size = 0;
            const int32_t rc = glue_exGetData(control, header, ids.data(), &data, &size);
            // The size counts only when there is data, so the builder never sees a length with a
            // null pointer. The data must outlive this call and is freed after it.
            const int result =
                bidi_mirva_makexmldata_for_GetData(record, {data, data != nullptr ? size : 0},
                                                   rc != 0 ? failure : 0, reply, replyLength);
            std::free(data);
            return result;
        }
        case kDeviceOperation: {
            int32_t operation = 0;
            uint32_t parameter = 0;
            if (bidi_mirva_getindata_for_DeviceOperation(record, xml, length, &operation,
                                                         &parameter) != 0)
                return -1;
            ordoExDeviceOperationReply got{};
            // Packed like the job operation but with 11 in the low byte: operation 3 becomes 779,
            // or 0x030B. The reply also repeats the operation from the request.
            if (glue_exDeviceOperation(control, uint16_t(11 + 256 * operation), parameter, &got) !=
                0)
                got = {11, failure, 0};
            return bidi_mirva_makexmldata_for_DeviceOperation(
                record, got.first, got.second, operation, got.value, reply, replyLength);
        }
        case kSetData: {
            std::optional<SecretBytes> block =
                bidi_mirva_getindata_for_SetData(record, xml, length);
            // An empty optional means that the request held no usable block, and nothing is sent
            // to the device.
            if (!block) return -1;
            ordoExSetDataReply got{};
            if (glue_exSetData(control, block->data(), uint16_t(block->size()), &got) != 0)
                got = {9, failure, 0, nullptr};
            // Reads got.values, so the array is freed only afterwards. In the failure case it is
            // null and the free does nothing.
            const int result = bidi_mirva_makexmldata_for_SetData(
                record, got.first, got.second, got.values, got.count, reply, replyLength);
            std::free(got.values);
            return result;
        }
        case kAllJobs: return AllJobs(context, record, control, reply, replyLength);
        default: return -1;
    }
}
