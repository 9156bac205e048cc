/*
 * Reads fax, account, log and resource data from a printer over the session of an ordoGlueRec and
 * hands it to C callers. Most entry points take one path: check the pointers, let read_and_decode
 * fetch one attribute of one object, and give its value to a decoder that tests the length before
 * it writes an output. They differ in the codes they return for a null argument or a failed
 * allocation, so the small mapping steps around a read are part of the interface. The resource
 * read stands apart: it reserves a channel, binds a second session, reads, then undoes both steps
 * in reverse order.
 */
#include "comm/ordo/ordo_fax_account.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "comm/ordo/ordo_cursor.h"
#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_ops.h"
#include "comm/ordo/ordo_outputs.h"
#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_reads.h"
#include "comm/ordo/ordo_resource.h"
#include "comm/ordo/ordo_support.h"

using namespace zv::ordo;

namespace {

// Some entry points answer these two codes where others answer kOrdoMissingArgument and
// kOrdoNoMemory. A caller can tell them apart, so keep each function's choice when editing it.
constexpr int32_t kFamilyMissing = 15850;
constexpr int32_t kFamilyNoMemory = 15851;
constexpr int32_t kNoComponents = 8;

constexpr uint32_t kSupervisor = 101;
constexpr uint32_t kFaxJobService = 503;
constexpr uint16_t kFaxComponentClass = 603;
constexpr uint16_t kUserNumberMethod = 14849;
constexpr uint16_t kResourceReservation = 2012;

// A read whose missing reply handle answers 0 (the fax line family).
int32_t without_handle_zero(int32_t rc) {
    // A result of 0 from here does not prove that a value was decoded; an output may still hold
    // what it held before the call.
    return rc == kOrdoNoMemory ? 0 : rc;
}

// One byte of a fax component's attribute.
int32_t fax_line_byte(ordoGlueRec *glue, uint32_t component, uint16_t attribute, uint8_t *value) {
    if (glue == nullptr || value == nullptr) return kFamilyMissing;
    // Nothing presets the output, so after a short value, or a missing reply handle turned into 0,
    // *value is still what the caller had there.
    return without_handle_zero(read_and_decode(glue, component, attribute, [&](auto v) {
        if (v.empty()) return int32_t(kOrdoStatusShort);
        *value = v[0];
        return 0;
    }));
}

// The Reserve's third value for the endpoint the connection is bound on.
uint16_t reserved_endpoint(uint16_t type) {
    // Type 3 and the two control types are mapped to another type; any other type is passed on as
    // it is.
    switch (type) {
        case 3: return 4;
        case ORDO_EP_IPV6_CONTROL: return ORDO_EP_IPV6;
        case ORDO_EP_IPV4_CONTROL: return ORDO_EP_IPV4;
        default: return type;
    }
}

void release_descriptor(_ResourceDescriptor &d) {
    // Only kind 19 is treated as holding an allocated pointer in the union; for other kinds those
    // bytes are plain data and must not be freed. The reset that follows makes a second release of
    // the same descriptor do nothing.
    if (d.kind == 19) ORDO_FreeMemory(d.u.k19);
    d = {};
}

}  // namespace

int32_t zv::ordo::decode_line_identifiers(std::span<const uint8_t> value, uint8_t &bits) {
    Cursor in(value.data(), value.size());
    uint8_t n = 0;
    // The value is a count byte and then pairs of bit and state. With a count of 3 and 5 bytes
    // left, 5 / 2 = 2 is below 3 and the value is refused. Once this passes, the reads in the loop
    // cannot run short, so their results are not tested.
    if (!in.u8(n) || in.left() / 2 < n) return kOrdoStatusShort;
    uint8_t read = 0;
    for (uint8_t i = 0; i < n; ++i) {
        uint8_t bit = 0, state = 0;
        in.u8(bit), in.u8(state);
        // Only pairs in state 1 count: (1,1), (2,0), (4,1) give 1 | 4 = 5.
        if (state == 1) read |= bit;
    }
    bits = read;
    return 0;
}

int32_t zv::ordo::decode_account_resources(std::span<const uint8_t> value,
                                           std::vector<uint32_t> &ids) {
    Cursor in(value.data(), value.size());
    uint8_t n = 0;
    // Four bytes an identifier: a count of 2 needs 8 more bytes. Bytes beyond the counted ones are
    // ignored.
    if (!in.u8(n) || in.left() / 4 < n) return kOrdoStatusShort;
    std::vector<uint32_t> read(n);
    for (uint32_t &id : read) in.u32(id);
    ids = std::move(read);
    return 0;
}

int32_t zv::ordo::decode_log_attributes(std::span<const uint8_t> value,
                                        std::vector<uint32_t> &ids) {
    Cursor in(value.data(), value.size());
    uint16_t n = 0;
    if (!in.u16(n) || in.left() / 2 < n) return kOrdoStatusShort;
    std::vector<uint32_t> read(n);
    // The reply holds 16-bit attribute identifiers; they are widened because the callers' arrays
    // hold u32.
    for (uint32_t &id : read) {
        uint16_t v = 0;
        in.u16(v);
        id = v;
    }
    ids = std::move(read);
    return 0;
}

std::array<uint8_t, 19> zv::ordo::user_number_parameters(std::span<const uint8_t> digits) {
    std::array<uint8_t, 19> p{};
    // Bytes 0 to 9 stay zero, byte 10 is the length of the text and bytes 11 to 18 are its eight
    // characters, so the length is 8 for any input.
    p[10] = 8;
    // Right-aligned in eight characters, '0' in front; a longer number keeps its first eight.
    const std::size_t used = std::min<std::size_t>(digits.size(), 8);
    std::fill(p.begin() + 11, p.end(), uint8_t('0'));
    // For the digits 123, used is 3 and the copy starts at byte 16, giving 00000123. For ten
    // digits it starts at byte 11 and the last two are dropped. No digits leave eight zeros.
    std::copy_n(digits.begin(), used, p.begin() + 11 + (8 - used));
    return p;
}

extern "C" {

int32_t glue_ordoGetFAXComponentInstanceList(ordoGlueRec *glue, McdHandle components,
                                             uint32_t *count) {
    if (glue == nullptr || components == nullptr || count == nullptr) return kFamilyMissing;
    *count = 0;
    McdHandle work = Mcd_Mem_NewHandleClear(std::max<int32_t>(RecievePacketSize(glue->session), 1));
    if (work == nullptr) return kFamilyNoMemory;
    uint32_t size = 0;
    uint16_t listed = 0;
    int32_t rc = glue_ordoListObjects2(glue, kFaxComponentClass, 23, kFaxComponentClass, 0, work,
                                       &size, &listed);
    // Any failure of the first listing leads to a second one under kSupervisor, whose result
    // replaces the first.
    if (rc != 0)
        rc = glue_ordoListObjects2(glue, kFaxComponentClass, 23, kSupervisor, 0, work, &size,
                                   &listed);
    if (rc == 0) {
        // Both the reported count and the bytes received limit the list: 5 listed objects in 12
        // bytes give 3.
        const uint32_t n =
            std::min<uint32_t>(listed, std::min<uint32_t>(size, uint32_t(work->size)) / 4);
        *count = n;
        if (n == 0) {
            rc = kNoComponents;
        } else {
            std::vector<uint32_t> ids(n);
            std::memcpy(ids.data(), work->data, std::size_t(n) * 4);
            rc = store_words(components, ids) ? 0 : kOrdoNoMemory;
        }
    }
    // Every path after the allocation has to come through here, so a return added above would leak
    // the work handle.
    Mcd_Mem_DisposeHandle(work);
    return rc;
}

int32_t glue_ordoGetFAXComponentsIdentifier(ordoGlueRec *glue, uint16_t *count) {
    put(count, 0);
    if (count == nullptr) return kOrdoMissingArgument;
    return read_and_decode(glue, kFaxJobService, 76, [&](auto value) {
        if (value.size() < 2) return int32_t(kOrdoStatusShort);
        *count = ordoGet16(value.data());
        return 0;
    });
}

int32_t glue_ordoGetFaxLineIdentifierSupported(ordoGlueRec *glue, uint32_t component,
                                               uint8_t *bits) {
    put(bits, 0);
    if (glue == nullptr || bits == nullptr) return kFamilyMissing;
    return without_handle_zero(read_and_decode(
        glue, component, 4122, [&](auto value) { return decode_line_identifiers(value, *bits); }));
}

int32_t glue_ordoGetFaxLineIdentifier(ordoGlueRec *glue, uint32_t component, uint8_t *value) {
    return fax_line_byte(glue, component, 4121, value);
}

int32_t glue_ordoGetFaxLineType(ordoGlueRec *glue, uint32_t component, uint8_t *value) {
    return fax_line_byte(glue, component, 4036, value);
}

int32_t glue_ordoGetIPFaxCommunicationMode(ordoGlueRec *glue, ordoByteList *modes) {
    if (glue == nullptr || modes == nullptr) return kFamilyMissing;
    // Without the attribute the result is 0 and the record is untouched, so a zero-filled record
    // reads as no modes.
    if (glue_ordoSupportFaxJobServiceAttribute(glue, 0x1) == 0) return 0;
    return read_and_decode(glue, kFaxJobService, 4140, [&](auto value) {
        uint8_t n = 0;
        std::span<const uint8_t> bytes;
        if (const int32_t rc = decode_counted_bytes(value, n, bytes); rc != 0) return rc;
        // The old array goes only after the new value has decoded, so a malformed reply leaves the
        // record intact. Clearing the pointer at once keeps it from dangling when the count is 0
        // or the allocation fails.
        std::free(modes->bytes);
        modes->bytes = nullptr;
        modes->count = n;
        if (n == 0) return 0;
        modes->bytes = static_cast<uint8_t *>(std::malloc(n));
        if (modes->bytes == nullptr) return kOrdoNoMemory;
        std::memcpy(modes->bytes, bytes.data(), n);
        return 0;
    });
}

int32_t glue_ordoGetUserIDFromString(ordoGlueRec *glue, const uint8_t *number, uint32_t *userId,
                                     uint8_t *found) {
    put(userId, 0);
    put(found, 0);
    if (glue == nullptr || number == nullptr) return kOrdoMissingArgument;
    // The first byte of `number` is its length and the digits follow it.
    const std::array<uint8_t, 19> parameters =
        user_number_parameters(std::span(number + 1, number[0]));
    const uint16_t parameterLength = parameters.size();
    uint8_t reply[64] = {};
    // Goes in as the room of `reply` and is read afterwards as the bytes received.
    uint32_t replyLength = sizeof reply;
    const int32_t rc =
        glue_ordoExecuteMethod(glue, kSupervisor, kUserNumberMethod, parameters.data(),
                               &parameterLength, reply, &replyLength);
    if (rc != 0) return masked(rc);
    if (replyLength < 4) return kOrdoStatusShort;
    put(userId, ordoGet32(reply));
    put(found, 1);
    return 0;
}

int32_t glue_ordoGetAccountResourceCount(ordoGlueRec *glue, McdHandle resources, uint32_t *count) {
    put(count, 0);
    if (glue == nullptr || resources == nullptr || count == nullptr) return kOrdoMissingArgument;
    std::vector<uint32_t> ids;
    // A missing reply handle becomes 0 with `ids` still empty, so the caller gets a count of 0 and
    // an empty list.
    const int32_t rc = without_handle_zero(read_and_decode(
        glue, kSupervisor, 132, [&](auto value) { return decode_account_resources(value, ids); }));
    if (rc != 0) return rc;
    *count = uint32_t(ids.size());
    return store_words(resources, ids) ? 0 : kOrdoNoMemory;
}

int32_t glue_ordoGetLogRecordWritePointer(ordoGlueRec *glue, uint32_t logObject,
                                          uint32_t *pointer) {
    if (glue == nullptr || pointer == nullptr) return kFamilyMissing;
    const int32_t rc = read_and_decode(glue, logObject, 11512, [&](auto value) {
        if (value.size() < 4) return int32_t(kOrdoStatusShort);
        *pointer = ordoGet32(value.data());
        return 0;
    });
    return rc == kOrdoNoMemory ? kFamilyNoMemory : rc;
}

int32_t glue_ordoGetJobLogSupportedAttributes(ordoGlueRec *glue, uint32_t logObject,
                                              uint32_t *count, uint32_t *ids) {
    if (glue == nullptr || count == nullptr) return kOrdoMissingArgument;
    // *count is input and output, so the room is saved before it is overwritten. With room for 10
    // and 12 attributes, *count becomes 12, `ids` stays untouched and the result is 0; the caller
    // must compare the two itself.
    const uint32_t room = *count;
    std::vector<uint32_t> read;
    int32_t rc = read_and_decode(glue, logObject, 11517,
                                 [&](auto value) { return decode_log_attributes(value, read); });
    if (rc == kOrdoNoMemory) rc = kFamilyNoMemory;
    if (rc != 0) {
        *count = 0;
        return rc;
    }
    *count = uint32_t(read.size());
    if (ids != nullptr && read.size() <= room && !read.empty())
        std::memcpy(ids, read.data(), read.size() * 4);
    return 0;
}

int32_t glue_ordoBinaryAquireResource(ordoGlueRec *context, uint32_t resource, McdHandle data,
                                      uint32_t *size) {
    if (context == nullptr || data == nullptr || size == nullptr ||
        context->bindParams == nullptr || context->session == nullptr)
        return kOrdoMissingArgument;
    ordoBindParams &params = *context->bindParams;
    const _UserInfo info = user_of(context);
    const _InParamReserve in{kResourceReservation, 501, reserved_endpoint(params.endPoint.type)};
    _OutParamReserve out{};
    const int32_t reserve = ORDO_Reserve(context->session, &info, &in, &out);
    // Two results let the work go on: kOrdoStatusOk means a channel was reserved, 0 means none
    // was, and the bind below then uses the connection's own endpoint.
    if (reserve != kOrdoStatusOk && reserve != 0) return reserve;
    const bool reserved = reserve == kOrdoStatusOk;
    _ResourceDescriptor descriptor = out.descriptor;
    _EndPoint endPoint = params.endPoint;
    if (reserved) {
        if (params.endPoint.type == ORDO_EP_USB) {
            // Over USB the reserved channel is the connection's own endpoint.
            release_descriptor(descriptor);
            descriptor.kind = ORDO_EP_USB;
            descriptor.length = 18;
            descriptor.u.k15.a = params.endPoint.data[0];
            std::memcpy(descriptor.u.k15.bytes, params.endPoint.data + 1, 16);
            descriptor.u.k15.c = 48;
        }
        endPoint = {};
        endPoint.type = descriptor.kind;
        std::memcpy(endPoint.data, &descriptor.u,
                    std::min(sizeof descriptor.u, sizeof endPoint.data));
    }

    _EndPoint peer{};
    const uint16_t mode = params.bindMode;
    // The bind parameters belong to the open connection, so the mode is changed for this one bind
    // and put back right after it, whatever the bind returned.
    params.bindMode = ORDO_BIND_RESOURCE;
    ordoSessionRec *second = nullptr;
    const int bound = ORDO_Bind(&params, &endPoint, &peer, nullptr, &second);
    params.bindMode = mode;
    int32_t result = bound;
    if (bound == 0 || bound == ORDO_SESSION_OK) {
        result = acquire_parts(second, info, resource, data, *size, kListGrowFailed);
        // The second session has to end before the channel it runs on is given back.
        ORDO_Unbind(second);
    }
    if (reserved) {
        // `answer` starts zero-filled, so releasing its descriptor frees nothing if the call did
        // not fill it in.
        const _ParamUnreserve release{descriptor};
        _ParamUnreserve answer{};
        ORDO_Unreserve(context->session, &info, &release, &answer);
        release_descriptor(answer.descriptor);
        release_descriptor(descriptor);
    }
    return result;
}

}  // extern "C"
