// The support and device queries over a printer that answers with fuzzed packets: support lists,
// component state and status codes, firmware list, marker, colorants, supply counters,
// registration data and the clock. The control record is bound directly, without the open's
// own requests, so that every reply goes to a query.

#include <cstdlib>

#include "comm/ordo/ordo_device_queries.h"
#include "comm/ordo/ordo_support.h"
#include "tests/fuzz/comm/ordo/fuzzed_printer.h"

// Binds one control record to the fuzzed printer and puts up to six queries through it, each
// picked by the input. The record and the two handles are shared by all rounds, so a query can
// start from what an earlier one left there. Results are mostly ignored, as the calls themselves
// are what is exercised; only the colorant counts are checked against their handles. begin_run
// must come before the bind and end_run after the unbind, and a failed bind still needs end_run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    zv::ordo::fuzz::begin_run(input);
    ordoGlueRec glue{};
    if (!zv::ordo::fuzz::bind_control(glue)) {
        zv::ordo::fuzz::end_run();
        return 0;
    }
    // Created only after the bind has succeeded, so the early return above has no handles to
    // dispose of.
    McdHandle a = Mcd_Mem_NewHandleClear(1);
    McdHandle b = Mcd_Mem_NewHandleClear(1);
    // An exhausted provider would keep returning 0, the low end of the range, and repeat the first
    // query, so the rounds stop with the input.
    for (int round = 0; round < 6 && input.remaining_bytes() > 0; ++round) {
        uint8_t bytes[256];
        uint8_t small[33];
        // The number outputs are zeroed again each round, while `bytes` and `small` hold nothing
        // defined until a query fills them.
        uint32_t words[4] = {};
        uint16_t shorts[3] = {};
        switch (input.ConsumeIntegralInRange<int>(0, 12)) {
            case 0: glue_ordoSupportPrinterAttribute(&glue, 0x100); break;
            case 1: glue_ordoSupportJobEvent(&glue, 0x10); break;
            case 2: glue_ordoSupportJobAttributeList(&glue, a, &words[0]); break;
            case 3: glue_ordoSupport_PrintMode(&glue, &words[0]); break;
            // Two queries run back to back, so the code list is read on a record the state query
            // has just used. They write to separate words.
            case 4: {
                uint8_t s1, s2, level;
                glue_ordoGetComponentState2(&glue, &s1, &s2, &level, &words[0]);
                glue_ordoGetComponentStatus2CodeList(&glue, a, &words[1]);
                break;
            }
            case 5:
                glue_ordoGetFirmMainVersion(&glue, &words[0], small, &shorts[0], &shorts[1],
                                            &shorts[2], bytes);
                break;
            case 6: {
                uint8_t found = 0;
                // Both fields are set by hand, so the firmware query starts from this state and
                // not from one a reply produced. The OR keeps the other bits of queriedOnce,
                // whereas the attributes are replaced whole. Neither is put back afterwards, so
                // later rounds start with them too.
                glue.queriedOnce |= 0x40;
                glue.supportSuperVisorAttributes = 0x4;
                glue_ordogetFirmwareInfo(&glue, 2, &words[0], bytes, &shorts[0], &shorts[1],
                                         &shorts[2], &found);
                break;
            }
            case 7: {
                uint8_t kind, flag, length;
                glue_ordoGetMarkerInfo(&glue, &kind, small, &flag, &length, bytes);
                break;
            }
            case 8: {
                uint8_t c[10];
                // These must start at zero: if the query fails before storing its counts, the
                // check below then compares 0 bytes and passes.
                uint32_t count19 = 0, pairWords = 0, flags = 0;
                glue_ordoGetMarkerColorantInfo(&glue, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5],
                                               &c[6], &c[7], &c[8], &c[9], nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               a, &count19, b, &pairWords, &flags);
                // Each count is in four-byte units, so a count of 3 needs 12 bytes in its handle.
                // The product is taken in 64 bits because 0x40000001 times 4 would wrap to 4 in 32
                // bits and slip through. A handle may be larger than needed, since it can keep its
                // size from an earlier round; only one that is too small aborts.
                if (uint64_t(count19) * 4 > uint64_t(a->size) ||
                    uint64_t(pairWords) * 4 > uint64_t(b->size))
                    std::abort();
                break;
            }
            case 9: {
                uint8_t value = 0;
                glue_ordoGetMarkerSupplyCounterInfo(&glue, &value, &shorts[0]);
                break;
            }
            case 10: {
                int32_t g[13];
                glue_ordoGetDigregData(&glue, &g[0], &g[1], &g[2], &g[3], &g[4], &g[5], &g[6],
                                       &g[7], &g[8], &g[9], &g[10], &g[11], &g[12]);
                break;
            }
            case 11: {
                int32_t t[7];
                char weekday[16];
                glue_ordoGetDateTime(&glue, &t[0], &t[1], &t[2], weekday, &t[3], &t[4], &t[5],
                                     &t[6]);
                break;
            }
            case 12:
                // Both calls write to the same buffer without being told its size, so each must
                // fit 256 bytes, and the second overwrites the first.
                glue_ordoGetComponentModel(&glue, bytes);
                glue_ordoGetDeviceNumber(&glue, bytes);
                break;
        }
    }
    Mcd_Mem_DisposeHandle(a);
    Mcd_Mem_DisposeHandle(b);
    zv::ordo::fuzz::unbind_control(glue);
    zv::ordo::fuzz::end_run();
    return 0;
}
