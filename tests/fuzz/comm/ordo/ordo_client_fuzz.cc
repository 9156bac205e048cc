// The client API over a printer that answers with fuzzed packets: the open, the control requests
// and the read primitives.
#include <cstdlib>

#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_reads.h"
#include "tests/fuzz/comm/ordo/fuzzed_printer.h"

// Goes through the full open instead of bind_control, so the open's own requests also get fuzzed
// replies. FuzzedDataProvider takes numbers from the end of the data and reply bodies from the
// front, so choices and packets eat the input from opposite sides.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    zv::ordo::fuzz::begin_run(input);
    static int transport;
    ordoGlueRec *control = nullptr;
    const char *address = input.ConsumeBool() ? "usb://fuzz" : "net:fuzz";
    if (glue_ordoOpen(address, &transport, ORDO_BIND_CONTROL, &control, nullptr) != 0) {
        // Many inputs end here, since a bad reply makes the open fail. The run still has to be
        // ended, or the globals would keep pointing at this function's input.
        zv::ordo::fuzz::end_run();
        return 0;
    }
    // One handle serves all rounds, so a read may find it already resized by an earlier one.
    McdHandle handle = Mcd_Mem_NewHandleClear(64);
    for (int round = 0; round < 6 && input.remaining_bytes() > 0; ++round) {
        // Reset each round, so that calls which report no length pass the check after the switch
        // with 0.
        uint32_t length = 0;
        uint16_t count = 0;
        switch (input.ConsumeIntegralInRange<int>(0, 11)) {
            case 0: {
                const uint32_t objects[] = {601, 602, 603, 604};
                const uint16_t attributes[] = {1, 2, 3};
                // The range stops at 4, the size of objects, so a bad access can't come from the
                // arguments themselves.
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
                // Passed by address, it tells the call how much space result has.
                uint32_t room = sizeof result;
                glue_ordoExecuteMethod(control, 601, 7, nullptr, nullptr, result, &room);
                break;
            }
            case 6: {
                uint8_t buffer[8] = {1, 2, 3};
                // Never above the 8 bytes of buffer; 0 tries an echo without data.
                uint32_t room = input.ConsumeIntegralInRange<uint32_t>(0, 8);
                glue_ordoEcho(control, buffer, &room, nullptr);
                break;
            }
            case 7: {
                _ResourceDescriptor descriptor{};
                // The order matters: only a successful reservation is released, and the union's
                // k19 member is read only when the kind says it is the one in use.
                if (glue_ordoReserve(control, 1, 2, 3, &descriptor) == 0 &&
                    glue_ordoUnReserve(control, &descriptor) == 0 && descriptor.kind == 19)
                    ORDO_FreeMemory(descriptor.u.k19);
                break;
            }
            case 8: {
                uint32_t files[3] = {1, 2, 3};
                uint16_t room = input.ConsumeIntegralInRange<uint16_t>(0, 3);
                glue_ordoDeleteFiles(control, &room, files, 0);
                // Set again because the first call got its address and may have changed it.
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
    // Closing comes before end_run, so that requests sent on the way out still meet the fuzzed
    // printer and the moving clock.
    glue_ordoClose(&control, 1);
    zv::ordo::fuzz::end_run();
    return 0;
}
