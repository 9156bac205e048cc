// The extended queries, the setters that read a reply, and (built with ZV_FUZZ_INKJET) the
// ink-jet methods, over a printer that answers with fuzzed packets. Every record a query fills is
// freed again, so a leak or a read past a reply shows.
#include <cstdlib>
#include <cstring>

#include "comm/ordo/ordo_ex.h"
#include "comm/ordo/ordo_inkjet.h"
#include "comm/ordo/ordo_setters.h"
#include "tests/fuzz/comm/ordo/fuzzed_printer.h"

namespace {

// The handles start at one byte, so a query with more to store has to grow them. The destructor
// disposes of them; a copy would dispose of the same ones twice, hence the passing by reference.
struct Handles {
    McdHandle h[3] = {Mcd_Mem_NewHandleClear(1), Mcd_Mem_NewHandleClear(1),
                      Mcd_Mem_NewHandleClear(1)};
    ~Handles() {
        for (McdHandle x : h) Mcd_Mem_DisposeHandle(x);
    }
};

// Aborts when a handle holds fewer bytes than `count` entries of `width`.
void checkRoom(McdHandle h, uint64_t count, uint64_t width) {
    // The product is taken in 64 bits: a count of 0x40000000 with width 4 would wrap to 0 in 32
    // bits and slip through.
    if (count * width > uint64_t(h->size)) std::abort();
}

#ifndef ZV_FUZZ_INKJET
// Results are mostly ignored, because failure is an expected answer to a fuzzed packet; what
// counts is that each record can be freed afterwards. The unnamed parameter keeps the signature
// equal to that of the ink-jet build, so the entry point calls both alike.
void oneCall(ordoGlueRec *glue, FuzzedDataProvider &input, Handles &) {
    uint32_t ids[70];
    // Filling the array takes 280 bytes in each round, before the call is chosen. Once the input
    // is empty the provider returns the lowest value, so ids become 0 and the switch picks case 0.
    for (uint32_t &id : ids) id = input.ConsumeIntegral<uint32_t>();
    switch (input.ConsumeIntegralInRange<int>(0, 7)) {
        case 0: {
            ordoExStatus s{};
            glue_exGetStatus(glue, 1, &s);
            // Freed whether or not the query succeeded. That works because the record starts
            // zeroed and a failed query must leave it fit for freeing; the list and job records
            // below follow the same rule.
            glue_exFreeStatus(&s);
            break;
        }
        case 1: {
            ordoExList l{};
            glue_exGetConsumableStatus(glue, 2, &l);
            glue_exFreeList(&l);
            break;
        }
        case 2: {
            ordoExList l{};
            glue_exGetJobIdList(glue, 3, &l);
            glue_exFreeList(&l);
            break;
        }
        case 3: {
            ordoExJobInfo info{};
            // The second byte goes up to 70, the number of entries in ids, so the request can use
            // the full array but not read beyond it.
            const uint8_t header[] = {4, input.ConsumeIntegralInRange<uint8_t>(0, 70)};
            glue_exGetJobInfo(glue, header, ids, &info);
            glue_exFreeJobInfo(&info);
            break;
        }
        case 4: {
            const uint8_t header[] = {6, input.ConsumeIntegralInRange<uint8_t>(0, 70)};
            uint8_t *reply = nullptr;
            uint32_t length = 0;
            glue_exGetData(glue, header, ids, &reply, &length);
            // Null if the query stored nothing, which free accepts.
            std::free(reply);
            break;
        }
        case 5: {
            ordoExSetDataReply r{};
            const uint8_t parameters[] = {1, 2, 3};
            // Unlike the records above, the values are freed only after success.
            if (glue_exSetData(glue, parameters, 3, &r) == 0) std::free(r.values);
            break;
        }
        case 6: {
            ordoExDeviceOperationReply r{};
            glue_exDeviceOperation(glue, 0x0102, 5, &r);
            break;
        }
        case 7: {
            ordoExJobOperationReply r{};
            glue_exJobOperation(glue, 0x0605, 5, &r);
            break;
        }
    }
}
#else
// The outputs land in small scratch arrays, in counted records or in the three shared handles.
// Where a query reports a count with a handle, checkRoom compares the two, which catches a count
// taken from the reply without being backed by data.
void oneCall(ordoGlueRec *glue, FuzzedDataProvider &input, Handles &handles) {
    McdHandle *h = handles.h;
    uint8_t b[8] = {};
    uint16_t s[4] = {};
    uint32_t w[16] = {};
    uint8_t name1[256], name2[256];
    // The range goes to 20 but the numbered cases end at 18, so 19 and 20 both reach the setters
    // under default.
    switch (input.ConsumeIntegralInRange<int>(0, 20)) {
        case 0:
            glue_ordoGetWQPTestPrint2Status(glue, &w[0]);
            glue_ordoWQPTestPrint2Ex(glue, &b[0], 1, &b[1], &b[2]);
            break;
        case 1: {
            ordoWQPRemainTime r{};
            glue_ordoGetWQPPrintRemainTime(glue, &r);
            glue_ordoGetWQPLoadedMediaInfo(glue, &b[0]);
            break;
        }
        case 2:
            glue_ordoColorCheckSchedule(glue, 1, &b[0], &w[0], &w[1], &b[1], &b[2]);
            glue_ordoColorCheckThreshold(glue, 1, &b[0], &s[0], &b[1]);
            break;
        case 3:
            glue_ordoWQPCalibrationAdjust(glue, 1, &b[0], &b[1]);
            glue_ordoGetWQPChangeMode(glue, 1, 2, &b[0], &b[1], &s[0], &b[2]);
            break;
        case 4:
            glue_ordoWQPQuickFormat(glue, 1, &b[0]);
            glue_ordoWQPNormalFormat(glue, &b[0]);
            glue_ordoWQPGetNormalFormatProgress(glue, &b[0]);
            glue_ordoWQPCheckDisk(glue, &b[0]);
            break;
        case 5: {
            ordoWQPPartsLevel p{};
            glue_ordoGetWQPPartsLevel(glue, 3, &p);
            glue_ordoGetWQPPaperAmount(glue, &w[0], &s[0], &s[1], &b[0]);
            break;
        }
        case 6:
            glue_ordoGetWQPJobCompleteInfo(glue, &b[0], &s[0], &w[0], &s[1], name1, &s[2], name2);
            break;
        case 7: {
            // At most 16, the size of w, so the query is told no more room than there is.
            uint32_t count = input.ConsumeIntegralInRange<uint32_t>(0, 16);
            glue_ordoGetWQPDetailMedia(glue, &count, w);
            // Drawn afresh, because the first query got the address of count and may have changed
            // it.
            count = input.ConsumeIntegralInRange<uint32_t>(0, 16);
            glue_ordoGetWQPPrintAdjustment(glue, &count, w);
            break;
        }
        case 8:
            glue_ordoGetHeadCalibration(glue, &w[0], &w[1], &w[2], &w[3], &w[4], &w[5], &w[6],
                                        &w[7], &w[8], &w[9], &w[10]);
            break;
        case 9: {
            uint32_t count = 0;
            // Checked only after success, as a failed query need not leave count and handles in
            // step. One count covers all three handles, with 4 bytes an entry: a count of 5 needs
            // 20 bytes in each.
            if (glue_ordoGetWQPLoadedMediaInfo2(glue, h[0], h[1], h[2], &count) == 0)
                for (McdHandle x : handles.h) checkRoom(x, count, 4);
            break;
        }
        case 10: {
            uint32_t count = 0;
            if (glue_ordoGetWQPCustomMediaInfo(glue, 1, h[0], h[1], h[2], &count) == 0)
                for (McdHandle x : handles.h) checkRoom(x, count, 4);
            break;
        }
        case 11: {
            uint16_t count = 0;
            if (glue_ordoGetWQPTargetCharacter(glue, 1, 2, h[0], &count) == 0)
                checkRoom(h[0], count, 2);
            // A second handle is used, but count is shared, so it must be checked before another
            // query overwrites it. These entries are 2 bytes wide.
            if (glue_ordoGetWQPZentaiChoseiData(glue, h[1], &count) == 0) checkRoom(h[1], count, 2);
            break;
        }
        case 12: {
            uint32_t words = 0;
            glue_ordoGetInktankMaxAmount(glue, h[0], &words);
            break;
        }
        case 13: {
            // The record only borrows the handle, which Handles still disposes of.
            ordoWQPAccumulated r{0, h[0]};
            if (glue_ordoGetWQPInkAccumulatedInfo(glue, &r) == 0)
                checkRoom(h[0], r.count, sizeof(ordoWQPInkAccumulation));
            break;
        }
        case 14: {
            ordoWQPAccumulated r{0, h[1]};
            if (glue_ordoGetWQPMediumAccumulatedInfo(glue, &r) == 0)
                checkRoom(h[1], r.count, sizeof(ordoWQPMediumAccumulation));
            break;
        }
        case 15: {
            ordoWQPCalibrationList r{0, 0, h[2]};
            if (glue_ordoGetWQPCalibrationInfo(glue, &r) == 0)
                checkRoom(h[2], r.count, sizeof(ordoWQPCalibrationEntry));
            break;
        }
        case 16: {
            ordoWQPCalibrationInfo2 info{};
            glue_ordoGetWQPCalibrationInfo2(glue, 1, 2, 3, name1, &info);
            break;
        }
        case 17: {
            uint32_t count = 0;
            if (glue_ordoGetWQPDocumentList(glue, 500, h[0], &count) == 0)
                checkRoom(h[0], count, 4);
            break;
        }
        case 18: {
            ordoWQPMediumMismatch m{};
            m.values283 = h[1];
            glue_ordoGetWQPJobMediumMismatch(glue, 500, 900, &m, input.ConsumeIntegral<uint8_t>());
            // Runs even when the query failed: the count starts at 0, so a query that left it
            // alone passes.
            checkRoom(h[1], m.count283, 4);
            break;
        }
        default: {
            const uint32_t v = 3;
            // Passes a mix of null and real pointers; nothing comes back that would need a check
            // or a free.
            glue_ordoSetWQPHeadCalibrationInfo(glue, &v, nullptr, &v, nullptr, nullptr, &v);
            glue_ordoSetWQPDetailMedia(glue, 1, &v);
            break;
        }
    }
}
#endif

}  // namespace

// Binds the session directly, without the open's requests, so all of the input is left for the
// calls under test. When the bind fails there is nothing to unbind, but the run must still be
// ended.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider input(data, size);
    zv::ordo::fuzz::begin_run(input);
    ordoGlueRec glue{};
    if (!zv::ordo::fuzz::bind_control(glue)) {
        zv::ordo::fuzz::end_run();
        return 0;
    }
    {
        // Shared by up to six rounds, so queries also meet handles that an earlier one resized.
        // The inner block disposes of them before the session is unbound.
        Handles handles;
        for (int round = 0; round < 6 && input.remaining_bytes() > 0; ++round)
            oneCall(&glue, input, handles);
    }
    // Unbinding comes first, while the replies and the clock are still in place; end_run then
    // takes both away.
    zv::ordo::fuzz::unbind_control(glue);
    zv::ordo::fuzz::end_run();
    return 0;
}
