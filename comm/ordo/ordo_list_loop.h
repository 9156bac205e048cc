// The loop of the lists the printer hands out page by page (ListEx, ListObjects2,
// GetListElement): mode 1 first, 3 after, 4 to end the list early on the printer; bounded in
// rounds and bytes so that a printer that never ends a list cannot hold the caller.
#pragma once

#include <algorithm>
#include <cstdint>

#include "comm/common/mcd_handle.h"
#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_packet.h"

namespace zv::ordo {

// One page of a continued list: its status, the key to go on with and the bytes it brought.
struct Page {
    int32_t status = 0;
    uint16_t key = 0;
    uint8_t *bytes = nullptr;  // ORDO_FreeMemory
    uint32_t length = 0;
    uint32_t count = 0;
};

// Drives a list page by page: mode 1 first, 3 after, 4 to end it early on the printer.
// Statuses 1 and 4 carry a page; 29 too unless `onlyOneAndFour`.
template <typename Request>
int32_t continuedList(McdHandle handle, uint32_t *size, uint16_t *count, Request request,
                      bool onlyOneAndFour = false) {
    uint16_t key = 0;
    uint8_t mode = 1;
    uint32_t appended = 0;
    uint32_t elements = 0;
    for (uint32_t round = 1;; ++round) {
        Page page = request(key, mode);
        const bool ending = mode == 4;
        const bool goesOn =
            (page.status == kOrdoStatusMore || page.status == kOrdoStatusAccepted) && page.key != 0;
        if (ending) {
            ORDO_FreeMemory(page.bytes);
            return kListGrowFailed;
        }
        const bool carries = page.status == kOrdoStatusOk || page.status == kOrdoStatusAccepted ||
                             (page.status == kOrdoStatusMore && !onlyOneAndFour);
        if (!carries) {
            ORDO_FreeMemory(page.bytes);
            return page.status;
        }
        const bool stored = put_in_handle(handle, appended, page.bytes, page.length);
        ORDO_FreeMemory(page.bytes);
        if (stored) {
            appended += page.length;
            elements += page.count;
        }
        // A handle that cannot grow, or a printer that never ends the list, ends it here.
        const bool stop = !stored || round >= kListRoundLimit || appended > kListByteLimit;
        if (stop) {
            if (!goesOn) return kListGrowFailed;
            mode = 4;
        } else if (!goesOn) {
            break;
        } else {
            mode = 3;
        }
        key = page.key;
    }
    *size = appended;
    if (count != nullptr) *count = uint16_t(std::min<uint32_t>(elements, 0xFFFF));
    return 0;
}

}  // namespace zv::ordo
