// The client API over a printer that answers with fuzzed packets: the open, the control requests
// and the read primitives. Replies mostly carry the number of the request just written, so that
// the bodies reach the readers; the clock moves on with every look so that no run waits.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_reads.h"
#include "comm/ordo/zrio_hook.h"

namespace {

FuzzedDataProvider *g_input = nullptr;
struct timeval g_now {};
uint16_t g_lastNumber = 0;
std::vector<uint8_t> g_pending;

struct timeval moving_clock() {
    g_now.tv_usec += 300000;
    g_now.tv_sec += g_now.tv_usec / 1000000;
    g_now.tv_usec %= 1000000;
    return g_now;
}

// The next reply packet from the input: a header for the last request (or another number), a
// status, the more flag now and then, and a body of fuzzed length.
void makeReply() {
    static const uint16_t kStatuses[] = {1, 1, 1, 4, 29, 2, 5, 9, 11, 33, 34, 3};
    const uint8_t shape = g_input->ConsumeIntegral<uint8_t>();
    const uint16_t number =
        (shape & 0x0F) == 0 ? g_input->ConsumeIntegral<uint16_t>() : g_lastNumber;
    const uint16_t status = kStatuses[(shape >> 4) % (sizeof kStatuses / sizeof kStatuses[0])];
    const uint8_t flags = uint8_t(kOrdoFlagStatusValid | ((shape & 0x10) != 0 ? kOrdoFlagMore : 0));
    const std::vector<uint8_t> body =
        g_input->ConsumeBytes<uint8_t>(g_input->ConsumeIntegralInRange<std::size_t>(0, 600));
    g_pending.assign(kOrdoHeaderSize, 0);
    ordoMakeHeader(g_pending.data(), kOrdoVersion, flags, 0, number, uint16_t(body.size()), 0, 0);
    g_pending[18] = uint8_t(status >> 8);
    g_pending[19] = uint8_t(status);
    g_pending.insert(g_pending.end(), body.begin(), body.end());
}

}  // namespace

extern "C" {

void *zrioCreate(const char *) {
    return nullptr;
}
int zrioOpen(void *, int, int, void **information, int) {
    *information = nullptr;
    return 0;
}
int zrioWrite(void *, int, const void *bytes, int32_t *length, int) {
    if (*length >= 8) {
        const auto *p = static_cast<const uint8_t *>(bytes);
        g_lastNumber = uint16_t(p[6] << 8 | p[7]);
    }
    g_pending.clear();
    return 0;
}
int zrioRead(void *, int, void *buffer, int32_t *length, int) {
    if (g_pending.empty()) {
        if (g_input->remaining_bytes() == 0) return ZRIO_TIMED_OUT;
        makeReply();
    }
    const std::size_t n = std::min<std::size_t>(std::size_t(*length), g_pending.size());
    std::memcpy(buffer, g_pending.data(), n);
    g_pending.erase(g_pending.begin(), g_pending.begin() + long(n));
    *length = int32_t(n);
    return 0;
}
int zrioEventRead(void *, int, void **, int32_t *length, int) {
    *length = 0;
    return 0;
}
int zrioClose(void *, int) {
    return 0;
}
void zrioDestroy(void *) {}

}  // extern "C"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    g_input = &input;
    g_pending.clear();
    zv::ordo::set_clock_source(moving_clock);
    static int transport;
    ordoGlueRec *control = nullptr;
    const char *address = input.ConsumeBool() ? "usb://fuzz" : "net:fuzz";
    if (glue_ordoOpen(address, &transport, ORDO_BIND_CONTROL, &control, nullptr) != 0) {
        zv::ordo::set_clock_source(nullptr);
        return 0;
    }
    McdHandle handle = Mcd_Mem_NewHandleClear(64);
    for (int round = 0; round < 6 && input.remaining_bytes() > 0; ++round) {
        uint32_t length = 0;
        uint16_t count = 0;
        switch (input.ConsumeIntegralInRange<int>(0, 11)) {
            case 0: {
                const uint32_t objects[] = {601, 602, 603, 604};
                const uint16_t attributes[] = {1, 2, 3};
                glue_ordoGet2_ForObjCount(control, 4, input.ConsumeIntegralInRange<uint16_t>(0, 4),
                                          objects, 3, attributes, handle, &length, &count);
                break;
            }
            case 1: glue_ordoListObjects2(control, 3, 1, 0, 0, handle, &length, &count); break;
            case 2: glue_ordoGetListElement(control, 601, 9, handle, &length, &count); break;
            case 3: {
                const uint16_t ids[] = {10, 11};
                uint32_t flags = 0;
                glue_ordoListAttributesOpen2(control, 601, 2, ids, handle, &length, &count, &flags);
                break;
            }
            case 4: {
                uint16_t word = 0;
                glue_ordoListEx_ushort(control, 7, 4, &word, handle, &length, &count);
                break;
            }
            case 5: {
                uint8_t result[16];
                uint32_t room = sizeof result;
                glue_ordoExecuteMethod(control, 601, 7, nullptr, nullptr, result, &room);
                break;
            }
            case 6: {
                uint8_t buffer[8] = {1, 2, 3};
                uint32_t room = input.ConsumeIntegralInRange<uint32_t>(0, 8);
                glue_ordoEcho(control, buffer, &room, nullptr);
                break;
            }
            case 7: {
                _ResourceDescriptor descriptor{};
                if (glue_ordoReserve(control, 1, 2, 3, &descriptor) == 0 &&
                    glue_ordoUnReserve(control, &descriptor) == 0 && descriptor.kind == 19)
                    ORDO_FreeMemory(descriptor.u.k19);
                break;
            }
            case 8: {
                uint32_t files[3] = {1, 2, 3};
                uint16_t room = input.ConsumeIntegralInRange<uint16_t>(0, 3);
                glue_ordoDeleteFiles(control, &room, files, 0);
                room = 3;
                glue_ordoReplaceFiles(control, &room, files, 1, 2, 3);
                break;
            }
            case 9: {
                uint8_t first = 0, second = 0, authority = 0;
                glue_ordoCheckUserPassword(control, 1, "123", &first, &second);
                glue_ordoCheckFileBoxPassword(control, 1, 2, &authority);
                break;
            }
            case 10: {
                const uint8_t value[] = {1, 2};
                const uint32_t key = 5;
                glue_ordoSet2(control, 601, 4, value, 2, &key);
                glue_ordoSetListElement(control, 2, 601, 9, value, 2);
                glue_ordoExecuteFile2_setCopy(control, 1, 2);
                break;
            }
            case 11:
                glue_ordoOnline(control);
                glue_ordoReset(control, 2);
                glue_ordoPromoteJob(control, 3);
                glue_ordoTestPrint2(control, 1);
                break;
        }
        // What a read reports must lie inside the handle.
        if (length > uint32_t(handle->size)) std::abort();
    }
    Mcd_Mem_DisposeHandle(handle);
    glue_ordoClose(&control, 1);
    zv::ordo::set_clock_source(nullptr);
    return 0;
}
