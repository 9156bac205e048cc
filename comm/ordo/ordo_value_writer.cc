/*
 * Puts a finished value into its carrier, either a bare element or a packet made by one of the
 * make_ functions. The buildValue template sizes and fills a value, then hands it to emitValue,
 * which checks buffer and size before anything is written. Start and end packets do not pass
 * through emitValue.
 */
#include "comm/ordo/ordo_value_writer.h"

#include <cstring>

#include "comm/ordo/ordo_jobstream.h"
#include "comm/ordo/ordo_values.h"

namespace zv::ordo {
namespace {

constexpr std::size_t kMaxBody = 65535;
constexpr std::size_t kAttributeId = 2;
constexpr std::size_t kMethodFixed = 6;  // u32 object, u16 method

}  // namespace

// What a 65535-byte body leaves after the fixed part: 65533 for the set packets, 65529 for a
// method. An element is bound by its u16 length field, so each limit fits the cast in emitValue.
std::size_t carrierLimit(Carrier carrier) {
    switch (carrier) {
        case Carrier::element: return 0xFFFF;
        case Carrier::method: return kMaxBody - kMethodFixed;
        default: return kMaxBody - kAttributeId;
    }
}

int32_t emitValue(uint8_t *buffer, Carrier carrier, uint16_t id, std::span<const uint8_t> value) {
    if (buffer == nullptr || value.size() > carrierLimit(carrier)) return 0;
    const uint16_t length = uint16_t(value.size());
    const uint8_t *bytes = value.empty() ? nullptr : value.data();
    // Starts at 1 on each call, so nothing the packet writers do to it carries over.
    uint16_t counter = 1;
    const HVXordoIN_SETJOB in{id, length, bytes};
    const std::size_t packet = kOrdoHeaderSize + kAttributeId + value.size();
    switch (carrier) {
        case Carrier::element:
            // An element has no header of its own: it goes into a JobStart2 body.
            ordoPut16(ordoPut16(buffer, id), length);
            // memcpy must not be given a null source, even for 0 bytes.
            if (bytes != nullptr) std::memcpy(buffer + 4, bytes, length);
            return int32_t(4 + value.size());
        case Carrier::setJob: return make_SetJob(nullptr, buffer, packet, &counter, nullptr, &in);
        case Carrier::setBinder:
            return make_SetBinder(nullptr, buffer, packet, &counter, nullptr, &in);
        case Carrier::setDocument:
            return make_SetDocument(nullptr, buffer, packet, &counter, nullptr, &in);
        case Carrier::method: {
            const HVXordoIN_SETPDLENV env{0, id, length, bytes};
            // A method's fixed part is 6 bytes, not the 2 counted in `packet`.
            return make_SetPDLENV(nullptr, buffer, kOrdoHeaderSize + kMethodFixed + value.size(),
                                  &counter, nullptr, &env);
        }
    }
    return 0;
}

int32_t buildBytes(uint8_t *buffer, Carrier carrier, uint16_t id, uint32_t length,
                   const uint8_t *value) {
    // Refused before a block of `length` bytes is made.
    if (value == nullptr && length != 0) return 0;
    return buildValue(buffer, carrier, id, [&](ValueOut &out) { out.bytes(value, length); });
}

int32_t buildStart(uint8_t *buffer, StartWriter writer, uint32_t word) {
    if (buffer == nullptr) return 0;
    const HVXordoIN_BINDERSTART in{word};
    uint16_t counter = 1;
    return writer(nullptr, buffer, kOrdoHeaderSize + 4, &counter, nullptr, &in);
}

int32_t buildEnd(uint8_t *buffer, EndWriter writer) {
    if (buffer == nullptr) return 0;
    uint16_t counter = 1;
    return writer(nullptr, buffer, kOrdoHeaderSize, &counter, nullptr, nullptr);
}

int32_t buildU8(uint8_t *buffer, Carrier carrier, uint16_t id, uint32_t value) {
    // Higher bits are dropped: 0x1FF is sent as 0xFF.
    const uint8_t byte = uint8_t(value);
    return emitValue(buffer, carrier, id, std::span<const uint8_t>(&byte, 1));
}

void clearSecret(std::span<uint8_t> bytes) {
    if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
}

}  // namespace zv::ordo
