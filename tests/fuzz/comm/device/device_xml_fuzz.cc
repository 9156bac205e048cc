// The device XML commands' parsers of untrusted input. With ZV_FUZZ_REQUESTS the input is a
// request document read by every request reader of the commands (and the nested area reply
// reader) through the wrapper library's own code; otherwise it is a printer's GetData reply.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "comm/common/bidi_handle.h"
#include "comm/device/item_data.h"
#include "comm/device/xml_commands.h"

namespace {

#ifdef ZV_FUZZ_REQUESTS
// A device record whose wrapper library is the one linked into this program.
BidiCommonRec *LinkedRecord() {
    static VlpdUtilLibrary table = [] {
        VlpdUtilLibrary t{};
#define ZV_BIND_LINKED(name, result, params) t.name = &::name;
        ZV_VLPD_UTIL_FUNCTIONS(ZV_BIND_LINKED)
#undef ZV_BIND_LINKED
        return t;
    }();
    static BidiHandleRec handle{&table, nullptr, nullptr, 0};
    static BidiCommonRec record{};
    record.bidi = &handle;
    return &record;
}
#endif

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
#ifdef ZV_FUZZ_REQUESTS
    if (size > 1 << 16) return 0;
    BidiCommonRec *record = LinkedRecord();
    const auto *text = reinterpret_cast<const char *>(bytes);
    const int length = static_cast<int>(size);
    int32_t command = 0, flag = 0, operation = 0, job = 0;
    uint32_t parameter = 0;
    std::vector<uint32_t> ids;
    zv::comm::bidi_mirva_get_command(record, text, length, &command);
    zv::comm::bidi_mirva_getindata_for_GetStatus(record, text, length, &flag);
    zv::comm::bidi_mirva_getindata_for_GetJobInfo(record, text, length, &ids);
    zv::comm::bidi_mirva_getindata_for_JobOperation(record, text, length, &operation, &job);
    zv::comm::bidi_mirva_getindata_for_GetData(record, text, length, &ids);
    zv::comm::bidi_mirva_getindata_for_DeviceOperation(record, text, length, &operation,
                                                       &parameter);
    zv::comm::bidi_mirva_getindata_for_SetData(record, text, length);
    char *area = nullptr;
    zv::comm::analyzeOutXmlAreaInfo(record, text, length, &area);
    std::free(area);
#else
    const std::span<const uint8_t> reply(bytes, size);
    zv::comm::DecodeGetDataReply(reply, 0);
    zv::comm::DecodeGetDataItems(reply, 0xFFFF);
#endif
    return 0;
}
