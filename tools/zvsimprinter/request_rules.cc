#include "tools/zvsimprinter/request_rules.h"

namespace zvsim {
namespace {

constexpr uint16_t kListEx = 56;
constexpr uint16_t kGetListElement = 103;
constexpr uint16_t kListObjects2 = 114;
// Where the key and the mode of a list request lie in its packet.
constexpr std::size_t kListKeyOffset = zvjobdump::kHeaderSize;
constexpr std::size_t kListModeOffset = zvjobdump::kHeaderSize + 4;

bool is_list_operation(uint16_t operation) {
    return operation == kListEx || operation == kGetListElement || operation == kListObjects2;
}

// A list starts with key 0 and mode 1, goes on with mode 3 at the key the last page handed out
// (never 0, which ends a list), and mode 4 ends it early.
std::optional<RequestFault> list_fault(const zvjobdump::ControlPacket &p) {
    const uint32_t mode = p.number("mode");
    const auto key = static_cast<uint16_t>(p.number("key"));
    if (mode != 1 && mode != 3 && mode != 4)
        return RequestFault{"list mode " + std::to_string(mode), kListModeOffset};
    if (mode == 1 && key != 0)
        return RequestFault{"list start (mode 1) with key " + std::to_string(key), kListKeyOffset};
    if (mode == 3 && key == 0)
        return RequestFault{"list continuation (mode 3) at key 0, which ends a list",
                            kListKeyOffset};
    return std::nullopt;
}

}  // namespace

std::optional<RequestFault> request_fault(const zvjobdump::ControlPacket &p, std::size_t size) {
    if (size > kLargestRequest)
        return RequestFault{"request of " + std::to_string(size) + " bytes, larger than " +
                                std::to_string(kLargestRequest),
                            8};
    // The counter starts at 1 and writes 0 as 1 after it wraps.
    if (p.request == 0) return RequestFault{"request number 0", 6};
    if (p.status != 0) return RequestFault{"request status " + std::to_string(p.status), 18};
    if (is_list_operation(p.operation)) return list_fault(p);
    return std::nullopt;
}

}  // namespace zvsim
