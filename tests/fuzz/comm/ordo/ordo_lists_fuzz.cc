// The readers of data the printer hands over in one block: the first byte picks the reader, the
// rest is the data, read from an exact-size copy. Event readers get it as an event body behind a
// header that announces exactly its length, as the session keeps it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "comm/ordo/ordo_attr_lists.h"
#include "comm/ordo/ordo_events.h"
#include "comm/ordo/ordo_logs.h"
#include "comm/ordo/ordo_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t n = size - 1;
    auto copy = std::make_unique<uint8_t[]>(n + 1);
    std::memcpy(copy.get(), data + 1, n);
    const uint8_t *bytes = copy.get();
    switch (data[0] % 7) {
        case 0: {
            JobLogList *list = nullptr;
            get_JobLogList_FromAcqireRecord2(bytes, uint32_t(n), &list);
            dispose_JobLogList(list);
            break;
        }
        case 1: {
            ServiceCallLogList *list = nullptr;
            get_ServiceCallLogList_FromAcqireRecord2(bytes, uint32_t(n), &list);
            dispose_ServiceCallLogList(list);
            break;
        }
        case 2: {
            // Every reader at the index the second byte gives.
            if (n < 1 || n - 1 > 0xFFFF) break;
            const uint32_t index = bytes[0] % 8;
            const std::size_t body = n - 1;
            auto packet = std::make_unique<uint8_t[]>(kOrdoHeaderSize + body);
            ordoMakeHeader(packet.get(), kOrdoVersion, 0, 0, 0, uint16_t(body), 0, 0);
            std::memcpy(packet.get() + kOrdoHeaderSize, bytes + 1, body);
            const uint8_t *p = packet.get();
            uint32_t u[5];
            uint16_t w[3], counter, flags, id;
            uint8_t b[4], text[256], t1[256], t2[256], block[64];
            ordoGlueRec glue{};
            glue_notifyGetCount(p, &u[0], &b[0]);
            glue_notifyGetEventID(p, index, &id);
            get_NotifyEventInfoSize(p, index, &u[0]);
            glue_notifyGetLogWritten(p, index, &u[0], &u[1]);
            glue_notifyGetJobListChanged(p, index, &w[0], &u[0], &b[0]);
            glue_notifyGetObjectDelete(p, index, &u[0], &b[0]);
            glue_notifyGetImpressionCount(p, index, &u[0], &u[1], &u[2], &u[3], &u[4], &w[0], &w[1],
                                          &w[2]);
            glue_notifyGetCompStateEvent(&glue, p, index, &u[0], &b[0], &b[1], &u[1]);
            glue_notifyGetJobStateEvent(p, index, &u[0], &b[0], &b[1], &u[1], text, block, &b[2],
                                        t1, &u[2], &counter, &u[3], t2, &flags);
            break;
        }
        case 3: {
            uint8_t b00F0, b0868, t1[256], t2[256];
            uint32_t bits, value;
            uint16_t counter, flags, v0868;
            AnalyzeExtended(bytes, bytes + n, &b00F0, t1, &bits, &counter, &value, t2, &flags,
                            &b0868, &v0868);
            break;
        }
        // The Get2 list readers, appending to a list of one, over as many objects as the data
        // could hold.
        case 4: {
            JobAttrList *list = create_JobAttrList(nullptr);
            get_JobAttrList_FromGet2(bytes, uint32_t(n), uint32_t(n / 6 + 1), &list);
            dispose_JobAttrList(list);
            break;
        }
        case 5: {
            BinderAttrList *list = create_BinderAttrList(nullptr);
            get_BinderAttrList_FromGet2(bytes, uint32_t(n), uint32_t(n / 6 + 1), &list);
            dispose_BinderAttrList(list);
            break;
        }
        case 6: {
            DocumentAttrList *list = create_DocumentAttrList(nullptr);
            get_DocumentAttrList_FromGet2(bytes, uint32_t(n), uint32_t(n / 6 + 1), &list);
            dispose_DocumentAttrList(list);
            break;
        }
    }
    return 0;
}
