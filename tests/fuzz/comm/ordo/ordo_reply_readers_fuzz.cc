// Every reply reader over a packet as received: the first byte picks the reader, the rest is the
// packet. The expected number is taken from the packet so that the body is reached.
#include <cstddef>
#include <cstdint>

#include "comm/ordo/ordo_ops.h"
#include "comm/ordo/ordo_values.h"

namespace {

// Feeds one packet to one reply reader, chosen by the first input byte. Readers whose output owns
// no memory go through `run`, which works out the output type from the reader's signature, passes
// a zeroed record and drops it. Readers that may hand back an allocated block are called in their
// own case, so that the block can be released there. One case differs and treats the bytes as a
// bare body for the value readers. Return values are ignored except where they decide whether a
// block may be released.
template <typename Out>
void run(int16_t (*reader)(const uint8_t *, std::size_t, uint16_t, Out *), const uint8_t *p,
         std::size_t n, uint16_t expected) {
    // The record is simply dropped on return, so a reader that stores an allocated block in its
    // output must not be sent through here, or every run would leak it.
    Out out{};
    reader(p, n, expected, &out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size < 1) return 0;
    const uint8_t selector = data[0];
    // With a one-byte input this points just past the data and `n` is 0, so every reader must look
    // at the length before it reads.
    const uint8_t *packet = data + 1;
    const std::size_t n = size - 1;
    // The number sits in bytes 6 and 7, high byte first: 0x12 and 0x34 give 0x1234. A packet under
    // 8 bytes does not contain both, so a fixed 1 is used instead of reading past the end.
    const uint16_t expected = n >= 8 ? uint16_t(packet[6] << 8 | packet[7]) : 1;
    // The labels cover 0 to 28 without a gap, so no default is needed; a selector of 30 picks case
    // 1. A new reader needs both a label and a larger modulus, otherwise it is never reached.
    switch (selector % 29) {
        case 0: {
            _OutParamEcho out{};
            get_echo(packet, n, expected, &out);
            // Released whatever the reader returned. The zeroed record means the pointer is null
            // unless the reader stored one, and the other cases that free unconditionally depend
            // on this too.
            ORDO_FreeMemory(out.answer);
            break;
        }
        case 1: run(get_Delete, packet, n, expected); break;
        case 2: run(get_CancelJob, packet, n, expected); break;
        case 3: run(get_PauseJob, packet, n, expected); break;
        case 4: run(get_ResumeJob, packet, n, expected); break;
        case 5: run(get_PromoteJob, packet, n, expected); break;
        case 6: run(get_Enable, packet, n, expected); break;
        case 7: run(get_Disable, packet, n, expected); break;
        case 8: run(get_Reset, packet, n, expected); break;
        case 9: run(get_CheckFileBoxPassword, packet, n, expected); break;
        case 10: run(get_ChangeFileBoxPassword, packet, n, expected); break;
        case 11: run(get_CheckUserPassword, packet, n, expected); break;
        case 13: run(get_SetDateTime, packet, n, expected); break;
        case 14: run(get_GetDateTime, packet, n, expected); break;
        case 15: {
            _OutParamGet2 out{};
            get_get2(packet, n, expected, &out);
            ORDO_FreeMemory(out.data);
            break;
        }
        case 16: {
            _OutParamReserve out{};
            // The k19 member counts as an owned block only after a result of 1 and with kind 19.
            // For any other kind it must not be passed to the release call.
            if (get_reserve(packet, n, expected, &out) == 1 && out.descriptor.kind == 19)
                ORDO_FreeMemory(out.descriptor.u.k19);
            break;
        }
        case 17: {
            _ParamUnreserve out{};
            if (get_unreserve(packet, n, expected, &out) == 1 && out.descriptor.kind == 19)
                ORDO_FreeMemory(out.descriptor.u.k19);
            break;
        }
        case 18: {
            _ParamExecuteMethod out{};
            get_ExecuteMethod(packet, n, expected, &out);
            ORDO_FreeMemory(out.data);
            break;
        }
        case 19: {
            _OutParamDeleteFiles out{};
            get_DeleteFiles(packet, n, expected, &out);
            ORDO_FreeMemory(out.files);
            break;
        }
        case 20: {
            _ParamOperateFilesOut out{};
            get_ReplaceFiles(packet, n, expected, &out);
            ORDO_FreeMemory(out.files);
            break;
        }
        case 21: run(get_ExecuteFile2, packet, n, expected); break;
        case 22: {
            _OutParamListEx out{};
            get_listex(packet, n, expected, &out);
            ORDO_FreeMemory(out.data);
            break;
        }
        case 23: {
            _OutParamListObjects2 out{};
            get_listObject2(packet, n, expected, &out);
            ORDO_FreeMemory(out.objects);
            break;
        }
        case 24: {
            _OutParamList out{};
            get_getListElement(packet, n, expected, &out);
            ORDO_FreeMemory(out.data);
            break;
        }
        case 25: {
            _ParamSet out{};
            get_set2(packet, n, expected, &out);
            ORDO_FreeMemory(out.data);
            break;
        }
        case 26: run(get_setListElement, packet, n, expected); break;
        case 27: run(get_CheckUserPassword2, packet, n, expected); break;
        case 28: {
            _OutParamAcquireResource out{};
            get_AcquireResource(packet, n, expected, &out);
            ORDO_FreeMemory(out.data);
            break;
        }
        case 12: {
            // The value readers over the packet as a body.
            uint32_t objects[kOrdoObjectListKeep];
            uint16_t codeSet = 0;
            uint8_t text[kOrdoString8Keep + 1];
            // Both calls begin at the start of the packet; the second does not continue where the
            // first stopped. They receive the end pointer for reading but no size for their
            // outputs, which is why the arrays are sized by the shared keep constants.
            ordoSkipObjectList(packet, packet + n, objects);
            get_String8CodeSetToBuf(packet, packet + n, &codeSet, text);
            // The date conversion is given no end pointer, so the length has to be checked here; a
            // 7-byte packet skips it.
            if (n >= 8) {
                DateTimeRec t{};
                ORDO2MacDateTime(packet, &t, 0);
            }
            break;
        }
    }
    return 0;
}
