/*
 * Builds notification blocks, each a list of event ids followed by an endpoint, and adds or
 * removes them as elements of attribute 2 on three objects. Append and delete differ in their step
 * table, list mode and flags. registerSteps turns the peer endpoint of the bind parameters into
 * address bytes and a port and runs the steps in table order. Each step's maker picks an id table
 * and a support test and leaves the layout to makeBlock. The first failing step ends the run, and
 * the steps before it are not undone.
 */
#include <cstdlib>
#include <cstring>
#include <vector>

#include "comm/ordo/ordo_events.h"
#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_support.h"
#include "comm/ordo/ordo_values.h"

namespace {

constexpr int32_t kMissing = -50;
constexpr int32_t kNoEvents = 2;
constexpr uint8_t kListAdd = 2;
constexpr uint8_t kListRemove = 4;
constexpr uint16_t kNotifyAttribute = 2;
constexpr uint32_t kJobService = 501;
constexpr uint32_t kPrinter = 601;
constexpr uint32_t kLogResourceService = 2012;

// One event id and when it goes into a block: its event flag and the support bit it needs
// (0: none).
struct EventId {
    uint16_t id;
    uint32_t flag;
    uint32_t supportBit;
};

// Table order is wire order. With flags 0x05 the candidates are 155, 24 and 154 (flag 0x01) and 18
// (flag 0x04); if support bit 0x04 is refused, the block lists 155, 154 and 18 with a count of 3.
constexpr EventId kJobServiceIds[] = {
    {155, 0x01, 0x01}, {24, 0x01, 0x04}, {154, 0x01, 0x10}, {18, 0x04, 0x08}, {58, 0x08, 0x02}};
constexpr EventId kPrinterIds[] = {{153, 0x02, 0x01}};
constexpr EventId kLogResourceIds[] = {{94, 0x20, 0}};
constexpr EventId kPlainIds[] = {{155, 0x01, 0}, {219, 0x10, 0}, {154, 0x40, 0}};

// The IPv4 control type passes without an address because putEndpoint then writes four zero bytes;
// the other two types copy from the pointer. A false answer must stop the caller before
// putEndpoint, whose default branch takes whatever type is left as IPv6.
bool encodable(uint16_t type, const uint8_t *address) {
    return type == ORDO_EP_IPV4_CONTROL ||
           ((type == ORDO_EP_7 || type == ORDO_EP_IPV6_CONTROL) && address != nullptr);
}

// The endpoint's encoding; `type` must be encodable.
uint8_t *putEndpoint(uint8_t *at, uint16_t type, const uint8_t *address, uint16_t port) {
    static const uint8_t kZero[4] = {};
    // The first u16 counts the bytes behind it, and the single byte counts address plus port.
    // IPv4: 2 + 1 + 6 = 9. Type 7, without a port: 2 + 1 + 4 = 7. IPv6: 2 + 1 + 22 = 25.
    switch (type) {
        case ORDO_EP_IPV4_CONTROL:
            at = ordoPut16(ordoPut16(at, 9), 2);
            *at++ = 6;
            std::memcpy(at, address != nullptr ? address : kZero, 4);
            return ordoPut16(at + 4, port);
        case ORDO_EP_7:
            at = ordoPut16(ordoPut16(at, 7), 7);
            *at++ = 4;
            std::memcpy(at, address, 4);
            return at + 4;
        default:
            at = ordoPut16(ordoPut16(at, 25), 20);
            *at++ = 22;
            std::memcpy(at, address, 20);
            return ordoPut16(at + 20, port);
    }
}

// Returns the length written, or 0 with the block untouched. There is no size argument, so the
// caller provides the room: five ids with an IPv6 endpoint are the longest case, 2 + 10 + 4 + 27 +
// 4 = 47 bytes.
template <std::size_t N, typename Supported>
int32_t makeBlock(uint8_t *block, const EventId (&ids)[N], Supported supported, uint16_t type,
                  const uint8_t *address, uint16_t port, uint32_t flags, uint32_t value,
                  uint8_t kindFlag, uint16_t *idCount) {
    if (idCount != nullptr) *idCount = 0;
    if (block == nullptr || !encodable(type, address)) return 0;
    // The count is known only once the ids are filtered, so its two bytes stay free until the loop
    // is done.
    uint8_t *at = block + 2;
    uint16_t count = 0;
    for (const EventId &e : ids) {
        // The flag is tested first, so support is asked only for events the caller selected.
        if ((flags & e.flag) == 0 || (e.supportBit != 0 && !supported(e.supportBit))) continue;
        at = ordoPut16(at, e.id);
        ++count;
    }
    ordoPut16(block, count);
    at = ordoPut32(at, kindFlag != 0 ? 7 : 1);
    at = putEndpoint(at, type, address, port);
    at = ordoPut32(at, value);
    if (idCount != nullptr) *idCount = count;
    return int32_t(at - block);
}

using Maker = int32_t (*)(ordoGlueRec *, uint8_t *, uint16_t, const uint8_t *, uint16_t, uint32_t,
                          uint32_t, uint32_t, uint32_t, uint32_t, uint8_t, uint16_t *);

// One block to one object. `always` sends a block that has no ids.
struct Step {
    Maker make;
    uint32_t object;
    bool always;
};

int32_t registerSteps(ordoGlueRec *glue, const Step *steps, std::size_t count, uint8_t mode,
                      uint32_t flags, uint32_t value) {
    if (glue == nullptr || glue->bindParams == nullptr || glue->session == nullptr) return kMissing;
    const ordoBindParams &params = *glue->bindParams;
    const uint16_t type = params.endPoint.type;
    if (type != ORDO_EP_IPV4_CONTROL && type != ORDO_EP_7 && type != ORDO_EP_IPV6_CONTROL)
        return kNoEvents;
    const int32_t size = SendPacketSize(glue->session);
    // This also stops zero and negative sizes before the conversion to size_t, and 64 bytes hold
    // the longest block of 47.
    if (size < 64) return kOrdoNoMemory;
    std::vector<uint8_t> block;
    try {
        block.resize(std::size_t(size));
    } catch (const std::bad_alloc &) {
        return kOrdoNoMemory;
    }
    // The peer endpoint: an IPv4 address and port, the type-7 bytes, or for IPv6 the 22-byte
    // block its fields point to (16 address bytes, a u32, the port).
    const _EndPoint &peer = params.peerEndPoint;
    uint8_t address[20] = {};
    const uint8_t *addressAt = address;
    uint16_t port = 0;
    if (type == ORDO_EP_IPV6_CONTROL) {
        const uint8_t *six = nullptr;
        // For these types peer.data holds a pointer, which is copied out bytewise because the byte
        // array need not be aligned for one.
        if (peer.type == ORDO_EP_IPV6 || peer.type == ORDO_EP_IPV6_CONTROL)
            std::memcpy(&six, peer.data, sizeof six);
        if (six != nullptr) {
            std::memcpy(address, six, 20);
            port = ordoGet16(six + 20);
        } else {
            // With a null address encodable refuses the IPv6 type, so each maker returns 0 and the
            // run ends with result 0 and nothing sent.
            addressAt = nullptr;
        }
    } else if (type == ORDO_EP_IPV4_CONTROL) {
        std::memcpy(address, peer.data, 4);
        port = ordoGet16(peer.data + 4);
    } else {
        std::memcpy(address, peer.data, 4);
    }
    int32_t result = 0;
    for (std::size_t i = 0; i < count; ++i) {
        uint16_t ids = 0;
        const int32_t length = steps[i].make(glue, block.data(), type, addressAt, port, 0, 0, 0,
                                             flags, value, 1, &ids);
        // An append whose flags select no supported event therefore sends nothing and still
        // returns 0.
        if (length <= 0 || (ids == 0 && !steps[i].always)) continue;
        result = glue_ordoSetListElement(glue, mode, steps[i].object, kNotifyAttribute,
                                         block.data(), uint16_t(length));
        if (result != 0) return result;
    }
    return result;
}

}  // namespace

extern "C" {

int32_t make_NotifyInfoForPM_JobService(ordoGlueRec *glue, uint8_t *block, uint16_t type,
                                        const uint8_t *address, uint16_t port, uint32_t, uint32_t,
                                        uint32_t, uint32_t flags, uint32_t value, uint8_t kindFlag,
                                        uint16_t *idCount) {
    auto supported = [glue](uint32_t bit) { return glue_ordoSupportJobEvent(glue, bit) == 1; };
    return makeBlock(block, kJobServiceIds, supported, type, address, port, flags, value, kindFlag,
                     idCount);
}

int32_t make_NotifyInfoForPM_Printer(ordoGlueRec *glue, uint8_t *block, uint16_t type,
                                     const uint8_t *address, uint16_t port, uint32_t, uint32_t,
                                     uint32_t, uint32_t flags, uint32_t value, uint8_t kindFlag,
                                     uint16_t *idCount) {
    auto supported = [glue](uint32_t bit) { return glue_ordoSupportPrinterEvent(glue, bit) == 1; };
    return makeBlock(block, kPrinterIds, supported, type, address, port, flags, value, kindFlag,
                     idCount);
}

int32_t make_NotifyInfoForPM_LogResourceService(ordoGlueRec *, uint8_t *block, uint16_t type,
                                                const uint8_t *address, uint16_t port, uint32_t,
                                                uint32_t, uint32_t, uint32_t flags, uint32_t value,
                                                uint8_t kindFlag, uint16_t *idCount) {
    return makeBlock(
        block, kLogResourceIds, [](uint32_t) { return true; }, type, address, port, flags, value,
        kindFlag, idCount);
}

int32_t make_NotifyInfo(uint8_t *block, uint16_t type, const uint8_t *address, uint16_t port,
                        uint32_t, uint32_t, uint32_t, uint32_t flags, uint32_t value,
                        uint8_t kindFlag, uint8_t leadingByte) {
    if (block == nullptr) return 0;
    // An endpoint that cannot be encoded gives the single byte 0 and length 1, whatever
    // leadingByte says.
    if (!encodable(type, address)) {
        block[0] = 0;
        return 1;
    }
    const int32_t lead = leadingByte != 0 ? 1 : 0;
    if (lead != 0) block[0] = 1;
    return lead + makeBlock(
                      block + lead, kPlainIds, [](uint32_t) { return true; }, type, address, port,
                      flags, value, kindFlag, nullptr);
}

int32_t glue_ordoAppendNotifyInfo(ordoGlueRec *glue, uint32_t flags, uint32_t value) {
    static const Step steps[] = {
        {make_NotifyInfoForPM_JobService, kJobService, false},
        {make_NotifyInfoForPM_Printer, kPrinter, false},
        {make_NotifyInfoForPM_LogResourceService, kLogResourceService, false}};
    return registerSteps(glue, steps, 3, kListAdd, flags, value);
}

// Flags 0 match no table entry, so the `always` steps send blocks with an id count of 0. For IPv4
// such a block is 2 + 4 + 11 + 4 = 21 bytes.
int32_t glue_ordoDeleteNotifyInfo(ordoGlueRec *glue) {
    static const Step steps[] = {
        {make_NotifyInfoForPM_Printer, kPrinter, true},
        {make_NotifyInfoForPM_JobService, kJobService, true},
        {make_NotifyInfoForPM_LogResourceService, kLogResourceService, false}};
    return registerSteps(glue, steps, 3, kListRemove, 0, 0);
}

}  // extern "C"
