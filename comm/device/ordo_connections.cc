/*
 * Opens, closes, feeds and polls the control, print-data and resource connections that share one
 * transport in a BidiCommonRec, and turns failed results into skip or give-up answers for a job.
 * The bits in openBits decide whether a connection counts as open, so z_ordoOpen must have
 * succeeded for an index before a send on it reaches the device. Device state is read over the
 * control connection, and z_ordoSend uses that read to judge a failed send. A failure passed to
 * z_SetVLPDRetData arms skipCounter, which z_CheckSkippingJobAPI then advances call by call.
 */
#include "comm/device/ordo_connections.h"

#include <cups/cups.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "comm/device/bidi_common.h"
#include "comm/ordo/ordo_device_queries.h"
#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/zrio_hook.h"

namespace zv::comm {
namespace {

std::atomic<MillisecondClock> g_clock{nullptr};

constexpr uint32_t kNoDeviceCode = 0x0F000000u;
constexpr clock_t kCancelWait = 6000;
constexpr int32_t kSkipRounds = 19;

struct Connection {
    uint16_t bindMode;
    uint32_t openBit;
};

// The bind mode and open bit of a connection index; null for an index outside the three.
const Connection *connectionOf(int index) {
    // The row order must match the BIDI_CONNECTION_* numbers, because the same index also selects
    // the slot in record->connections.
    static constexpr Connection kConnections[] = {{ORDO_BIND_CONTROL, BIDI_OPEN_CONTROL},
                                                  {ORDO_BIND_PRINT, BIDI_OPEN_PRINT},
                                                  {ORDO_BIND_RESOURCE, BIDI_OPEN_RESOURCE}};
    return index >= 0 && index < 3 ? &kConnections[index] : nullptr;
}

// The device state on the control connection.
int readState(BidiCommonRec *record, uint8_t &state, uint32_t &code) {
    state = 0;
    code = 0;
    return glue_ordoGetComponentState2(record->connections[BIDI_CONNECTION_CONTROL], nullptr,
                                       nullptr, &state, &code);
}

// True when CUPS's active jobs leave no doubt that `jobId` is gone.
bool jobIsGone(int jobId) {
    cups_job_t *jobs = nullptr;
    // The null name and the two zeros ask for the active jobs of all users on all printers. A
    // negative count is a failed query and proves nothing, so the job then counts as still queued.
    const int count = cupsGetJobs(&jobs, nullptr, 0, 0);
    if (count == 0) return true;
    if (count < 0) return false;
    const bool found =
        std::any_of(jobs, jobs + count, [jobId](const cups_job_t &j) { return j.id == jobId; });
    cupsFreeJobs(count, jobs);
    return !found;
}

}  // namespace

void set_millisecond_clock(MillisecondClock clock) {
    g_clock.store(clock);
}

}  // namespace zv::comm

using namespace zv::comm;

extern "C" {

clock_t z_MonotonicMilliseconds(void) {
    // Loads the pointer once, so the null test and the call see the same clock even if
    // set_millisecond_clock runs in between.
    if (const MillisecondClock clock = g_clock.load(); clock != nullptr) return clock();
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole milliseconds, rounded down: 12 s and 345678901 ns give 12345.
    return clock_t(now.tv_sec) * 1000 + clock_t(now.tv_nsec / 1000000);
}

bool z_CheckTimeoutForJobCancel(clock_t start, clock_t limit) {
    // With start 1000 and limit 6000 this is false at 6999 and true from 7000 on.
    return z_MonotonicMilliseconds() - start >= limit;
}

int z_NotifyToBackGrounder(BidiCommonRec *record, uint8_t, uint32_t) {
    return record == nullptr ? -1 : 0;
}

void z_SetAnotherUserUsingFlag(BidiCommonRec *record, int result) {
    if (record == nullptr) return;
    // Any other result, success included, clears the flag.
    record->anotherUserUsing = result == Z_ORDO_BUSY || result == Z_ORDO_ANOTHER_USER ? 1 : 0;
}

BidiCommonRec *z_resetJobInfo(BidiCommonRec *record) {
    if (record == nullptr) return nullptr;
    record->anotherUserUsing = 0;
    record->cancelRequested = 0;
    return record;
}

int z_ordoOpen(BidiCommonRec *record, int index, bool notify) {
    const Connection *connection = connectionOf(index);
    if (record == nullptr || connection == nullptr || record->vlpdUri == nullptr) return -1;
    if (record->connectionUri == nullptr) {
        record->connectionUri = strdup(record->vlpdUri);
        if (record->connectionUri == nullptr) return -1;
    }
    bool created = false;
    if (record->transport == nullptr) {
        record->transport = zrioCreate(record->connectionUri);
        if (record->transport == nullptr) return -1;
        // Remembers that this call made the transport: a failed open destroys it only then, since
        // an older one may carry other open connections.
        created = true;
    }
    if ((record->openBits & connection->openBit) != 0) return 0;

    ordoGlueRec *&slot = record->connections[index];
    int result = 0;
    // A record whose close was refused earlier is closed before its slot is used again.
    if (slot != nullptr) result = glue_ordoClose(&slot, 1);
    ordoGlueRec *opened = nullptr;
    // A refused close leaves result non-zero, so no new record is opened over the old one.
    if (result == 0) {
        const int rc = glue_ordoOpen(record->connectionUri, record->transport, connection->bindMode,
                                     &opened, nullptr);
        result = bidi_common_clear_ordo_error(rc);
        // A printer status clears to 0, but no record came back: the open did not succeed.
        if (rc != 0 && result == 0) result = rc;
        if (rc == 0) slot = opened;
    }
    if (index == BIDI_CONNECTION_PRINT) {
        // No answer on the print connection is ambiguous, so the control connection decides: a
        // failed state read returns its own error, a good one turns 4206 into 4207.
        if (result == Z_ORDO_NO_ANSWER) {
            uint8_t state = 0;
            uint32_t code = 0;
            const int cleared = bidi_common_clear_ordo_error(readState(record, state, code));
            result = cleared != 0 ? cleared : Z_ORDO_ANOTHER_USER;
        }
        z_SetAnotherUserUsingFlag(record, result);
        record->cancelRequested = 0;
    }
    if (result == 0) {
        record->openBits |= connection->openBit;
        return 0;
    }
    if (notify && result != Z_ORDO_BUSY && result != Z_ORDO_ANOTHER_USER)
        z_NotifyToBackGrounder(record, 0, kNoDeviceCode);
    if (created) {
        zrioDestroy(record->transport);
        record->transport = nullptr;
    }
    return result;
}

int z_ordoClose(BidiCommonRec *record, int index) {
    const Connection *connection = connectionOf(index);
    if (record == nullptr) return -1;
    if (connection == nullptr || (record->openBits & connection->openBit) == 0) return 0;
    // The open bit is cleared whatever the close returns; a slot left non-null is what makes
    // z_ordoOpen close it again.
    glue_ordoClose(&record->connections[index], 0);
    record->openBits &= ~connection->openBit;
    return 0;
}

int z_ordoCheckStatus(BidiCommonRec *record, uint8_t *state) {
    if (record == nullptr) return -1;
    // With the control connection closed this returns 0 and leaves *state untouched, so the caller
    // must set it beforehand.
    if ((record->openBits & BIDI_OPEN_CONTROL) == 0) return 0;
    uint8_t read = 0;
    uint32_t code = 0;
    const int rc = readState(record, read, code);
    if (rc != 0) {
        read = 0;
        code = kNoDeviceCode;
    }
    z_NotifyToBackGrounder(record, read, code);
    if (state != nullptr) *state = read;
    return bidi_common_clear_ordo_error(rc);
}

int z_ordoSend(BidiCommonRec *record, int index, const void *data, int *size, bool flush) {
    if (record == nullptr || size == nullptr) return -1;
    if (index != BIDI_CONNECTION_PRINT && index != BIDI_CONNECTION_RESOURCE)
        index = BIDI_CONNECTION_CONTROL;
    if ((record->openBits & connectionOf(index)->openBit) == 0) return 0;
    ordoGlueRec *connection = record->connections[index];
    if (data == nullptr) {
        *size = 0xFFFF;
        // With nothing pending, a flush still goes out with length 0.
        if (record->pendingSize == 0 && !flush) return 0;
        int32_t length = int32_t(record->pendingSize);
        if (glue_ordoSendData(connection, record->pendingData, &length, flush ? 1 : 0) != 0) {
            *size = 0;
            return z_ordoCheckStatus(record, nullptr);
        }
        std::free(record->pendingData);
        // Pointer and size are cleared together, because new data are kept only when both are
        // empty.
        record->pendingData = nullptr;
        record->pendingSize = 0;
        return 0;
    }
    const int offered = std::max(*size, 0);
    // In and out: the bytes offered go in, the bytes taken are read back after a failed send.
    int32_t length = offered;
    if (glue_ordoSendData(connection, data, &length, flush ? 1 : 0) == 0) return 0;
    int result = z_ordoCheckStatus(record, nullptr);
    *size = 0;
    if (result != 0) return result;
    // What the connection took (a buffering session keeps it for its next flush) must not be
    // kept a second time.
    const int taken = std::clamp(length, 0, offered);
    // Example: 1000 offered and 400 taken leave 600, copied from offset 400.
    const int rest = offered - taken;
    if (rest == 0) return 0;
    if (record->pendingSize != 0 || record->pendingData != nullptr) return -1;
    auto *copy = static_cast<unsigned char *>(std::malloc(std::size_t(rest)));
    if (copy == nullptr) return -1;
    std::memcpy(copy, static_cast<const unsigned char *>(data) + taken, std::size_t(rest));
    // The record owns this copy until the flush branch above frees it.
    record->pendingData = copy;
    record->pendingSize = uint32_t(rest);
    return 0;
}

int z_CheckSkippingJobAPI(BidiCommonRec *record) {
    if (record == nullptr || record->skipCounter <= 0) return 0;
    // The counter starts at 1, so the next 18 calls step it to 2 through 19 and return 1; the call
    // after that reaches 20, resets it and returns 0.
    if (++record->skipCounter <= kSkipRounds) return 1;
    record->skipCounter = 0;
    return 0;
}

int z_SetVLPDRetData(BidiCommonRec *record, int result, bool keepGoing) {
    if (record == nullptr) return -1;
    if (result == 0) return 0;
    // These three codes skip at once, without marking a cancel or asking CUPS.
    if (result != 4112 && result != Z_ORDO_BUSY && result != Z_ORDO_ANOTHER_USER) {
        if (!keepGoing) record->cancelRequested = 1;
        // The clock test comes first, so CUPS is queried only after the wait has run out.
        if (z_CheckTimeoutForJobCancel(record->cancelStartClock, kCancelWait) &&
            jobIsGone(record->jobId))
            return -1;
    }
    record->skipCounter = 1;
    return -3;
}

}  // extern "C"
