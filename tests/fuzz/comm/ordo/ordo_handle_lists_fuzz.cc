// The kept lists over a printer that answers with fuzzed packets: the calibration and profile
// handle lists with their info calls, and the kept job list. Built with ZV_FUZZ_RESOURCE it
// fuzzes resource downloads instead: every part of the transfer is a fuzzed reply.
#include <cstdlib>

#include "comm/ordo/ordo_handle_lists.h"
#include "comm/ordo/ordo_job_buffers.h"
#include "comm/ordo/ordo_resource.h"
#include "tests/fuzz/comm/ordo/fuzzed_printer.h"

namespace {

#ifndef ZV_FUZZ_RESOURCE
// Each run gets one control record from with_bound_control and spends its input on a few rounds
// over it. oneRun picks a list call, and for calibrations and profiles infoCalls then asks about
// every entry the handle really holds. Record and handle live through all rounds, so a later fetch
// meets whatever an earlier one left behind. The kept lists are dropped after the last round,
// before control goes back to the caller that owns the record. With ZV_FUZZ_RESOURCE only the
// download loop is built.
void infoCalls(ordoGlueRec &glue, McdHandle handles, uint16_t count, bool calibration) {
    McdHandle tables[8];
    // The eight tables start at one byte and are reused for every entry, so later calls also meet
    // blocks already sized by earlier ones.
    for (McdHandle &t : tables) t = Mcd_Mem_NewHandleClear(1);
    const auto *h = static_cast<const uint32_t *>(handles->data);
    // The reported count is capped by what the block can hold: count 5 with 12 bytes gives 3
    // entries, and the initial one-byte handle gives 0. As `h` is taken only once, nothing in the
    // loop may resize `handles`.
    const uint16_t held = uint16_t(std::min<int32_t>(count, handles->size / 4));
    for (uint16_t i = 0; i < held; ++i) {
        uint32_t size = 0, type = 0;
        DateTimeRec time{};
        uint8_t bytes[8] = {};
        int16_t x = 0, y = 0;
        uint8_t name[0x10000];
        uint8_t group[256];
        if (calibration) {
            glue_ordoGet_CalibrationHandleInfoFromBuf(
                &glue, h[i], &size, &time, &bytes[0], &type, tables[0], tables[1], tables[2],
                tables[3], tables[4], tables[5], tables[6], tables[7], &bytes[1], &x, &y, &bytes[2],
                &bytes[3], &bytes[4], &bytes[5]);
        } else {
            // No sizes are passed for `name` and `group`, so the arrays themselves must be large
            // enough for whatever the call stores.
            glue_ordoGet_ProfileHandleInfoFromBuf(&glue, h[i], &bytes[0], name, group, &bytes[1],
                                                  &bytes[2]);
        }
    }
    for (McdHandle t : tables) Mcd_Mem_DisposeHandle(t);
}
#endif

void oneRun(FuzzedDataProvider &input, ordoGlueRec &glue) {
    McdHandle handle = Mcd_Mem_NewHandleClear(1);
#ifdef ZV_FUZZ_RESOURCE
    for (int round = 0; round < 3 && input.remaining_bytes() > 0; ++round) {
        // Cleared every round, so a download that reports nothing skips the size check instead of
        // being judged by the previous number.
        uint32_t held = 0;
        glue_ordoAquireResource(&glue, input.ConsumeIntegralInRange<uint32_t>(0, 3), handle, &held);
        // The size is what the handle holds, whatever the download ended with.
        if (held > 0 && int32_t(held) != handle->size) std::abort();
    }
#else
    // Once the input is used up the provider returns the lowest value of a range, so without the
    // second condition the remaining rounds would all be case 0.
    for (int round = 0; round < 4 && input.remaining_bytes() > 0; ++round) {
        // Starting from zero matters because the list calls' results are ignored: if a call leaves
        // the count alone, infoCalls does nothing, even when the handle still holds an older list.
        uint16_t count = 0;
        switch (input.ConsumeIntegralInRange<int>(0, 3)) {
            case 0:
                // The mask keeps the last argument within 0 to 4095; a drawn 0x1234 becomes 0x234.
                glue_ordoGet_CalibrationHandleListToBuf(&glue, handle, &count,
                                                        input.ConsumeIntegral<uint16_t>() & 0xFFF);
                infoCalls(glue, handle, count, true);
                break;
            case 1:
                glue_ordoGet_ProfileHandleListToBuf(&glue, handle, &count,
                                                    input.ConsumeIntegralInRange<uint32_t>(0, 3));
                infoCalls(glue, handle, count, false);
                break;
            case 2: {
                uint32_t jobs[16];
                // The capacity goes in as bytes, 64 here, not as the 16 entries.
                uint32_t capacity = sizeof jobs;
                glue_ordoGetJobListToBuf(&glue, jobs, &capacity, &count);
                uint16_t copies[2];
                uint8_t output = 0, name[33];
                uint32_t handles[2];
                // The second bound keeps the index inside `jobs` even if the count comes back
                // larger than the array.
                for (uint16_t i = 0; i < count && i < 16; ++i) {
                    // `name` stands in for three outputs at once. Its content is never read, so it
                    // does not matter which write comes last, but each must fit 33 bytes.
                    glue_ordoGetJobAttrFromBuf(&glue, jobs[i], name, nullptr, name, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, name, nullptr, &handles[0],
                                               &handles[1], &copies[0], &copies[1], &output);
                }
                break;
            }
            case 3: {
                uint16_t copies[2];
                uint8_t output = 0, raw[64], name[33];
                uint32_t handles[2];
                // This job number comes straight from the input, so it need not match a job that
                // any list reply announced.
                glue_ordoGetJobAttrFromPrn(
                    &glue, input.ConsumeIntegral<uint32_t>(), name, nullptr, nullptr, nullptr,
                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, name,
                    raw, &handles[0], &handles[1], &copies[0], &copies[1], &output);
                break;
            }
        }
    }
    // All three run whichever cases were picked, so they also meet lists that no round ever
    // fetched.
    glue_ordoDisposeJobListBuf(&glue);
    glue_ordoDispose_CalibrationListBuf(&glue);
    glue_ordoDispose_ProfileListBuf(&glue);
#endif
    Mcd_Mem_DisposeHandle(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    return zv::ordo::fuzz::with_bound_control(data, size, oneRun);
}
