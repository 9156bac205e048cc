/*
 * Encodes requests, exchanges them with the device and decodes the replies, with a make_ and a
 * get_ function per operation. The entry points generated by ZV_REQUEST go through request: the
 * writer fills the session's send buffer, ordoTransact exchanges it, and the reader checks the
 * reply against the request number just taken. Writers return the packet length or 0. Readers
 * return the reply's status and hand variable parts to the caller in blocks from ORDO_AllocMemory.
 * ORDO_AcquireResource uses a channel of its own and keeps state in the session between calls,
 * because a resource can arrive in several parts.
 */
#include "comm/ordo/ordo_ops.h"

#include <algorithm>
#include <cstring>

#include "comm/ordo/ordo_cursor.h"
#include "comm/ordo/ordo_values.h"
#include "comm/ordo/zrio_hook.h"

namespace {

// Builds a request body behind the header; every field is checked against the capacity, and a
// request that does not fit is not written at all.
class RequestWriter {
public:
    RequestWriter(uint8_t *buffer, std::size_t capacity) : buffer_(buffer), capacity_(capacity) {}
    RequestWriter &u8(uint8_t v) { return put(&v, 1); }
    RequestWriter &u16(uint16_t v) {
        const uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
        return put(b, 2);
    }
    RequestWriter &u32(uint32_t v) { return u16(uint16_t(v >> 16)).u16(uint16_t(v)); }
    // A null pointer with a nonzero length marks the request as not fitting, so finish returns 0.
    // With length 0 the pointer is not touched and may be null.
    RequestWriter &bytes(const uint8_t *p, std::size_t n) {
        if (p == nullptr && n != 0) fits_ = false;
        return n == 0 ? *this : put(p, n);
    }
    // The header goes in front of what was written; 0 when anything did not fit.
    int finish(uint16_t operation, uint16_t *counter, const _UserInfo *info) {
        // The header holds the body length in a u16, hence the 0xFFFF limit. These tests come
        // before ordoTakeRequestNumber, so a refused request leaves the counter as it was.
        if (!fits_ || buffer_ == nullptr || counter == nullptr || size_ > 0xFFFF) return 0;
        uint32_t w0 = 0;
        uint32_t w1 = 0;
        ordoSplitUserInfo(info, &w0, &w1);
        ordoMakeHeader(buffer_, kOrdoVersion, kOrdoFlagRequest, operation,
                       ordoTakeRequestNumber(counter), uint16_t(size_), w0, w1);
        return int(kOrdoHeaderSize + size_);
    }

private:
    // size_ stays within capacity_ - kOrdoHeaderSize, and the header size is tested first, so the
    // subtraction cannot wrap. Once one field fails, fits_ stays false and later fields are
    // dropped even if they would fit; otherwise the body would have a gap.
    RequestWriter &put(const uint8_t *p, std::size_t n) {
        if (!fits_ || buffer_ == nullptr || capacity_ < kOrdoHeaderSize ||
            n > capacity_ - kOrdoHeaderSize - size_) {
            fits_ = false;
            return *this;
        }
        std::memcpy(buffer_ + kOrdoHeaderSize + size_, p, n);
        size_ += n;
        return *this;
    }
    // Not owned. The body starts kOrdoHeaderSize bytes in, and the space in front stays unwritten
    // until finish.
    uint8_t *buffer_;
    std::size_t capacity_;
    // Body bytes so far, without the header.
    std::size_t size_ = 0;
    bool fits_ = true;
};

// Reads a reply body strictly inside the bytes the header announced and that arrived.
using ReplyReader = zv::ordo::Cursor;

// The common start of every reader: the status, and the body when the status is accepted.
struct Reply {
    int16_t status = kOrdoStatusNone;
    // Not owned: the readers copy whatever they hand out.
    const uint8_t *body = nullptr;
    uint16_t length = 0;
    // Only the date-time and resource readers look at this; there it turns the status into 29.
    int more = 0;
    bool accepted = false;
};

// acceptsFour lets a reply with status 4 through to the body. ExecuteMethod, ListEx, ListObjects2
// and GetListElement ask for it; for the other operations status 4 goes back to the caller with
// the body unread.
Reply checkReply(const uint8_t *packet, std::size_t received, uint16_t expected, bool acceptsFour) {
    Reply r;
    r.status = ordoCheckReply(packet, received, expected, &r.body, &r.length, &r.more);
    r.accepted = r.status == kOrdoStatusOk || (acceptsFour && r.status == kOrdoStatusAccepted);
    return r;
}

// Readers of fixed fields only: the reply either holds them all or is short.
template <typename Out, typename Fill>
int16_t readFixed(const uint8_t *packet, std::size_t received, uint16_t expected, Out *out,
                  Fill fill) {
    // An empty body returns the status with *out unchanged, so a caller that relies on the fields
    // has to preset them. Reading into a local first keeps *out as it was when the reply is short.
    // Bytes after the last field are ignored.
    const Reply r = checkReply(packet, received, expected, false);
    if (!r.accepted || r.length == 0) return r.status;
    ReplyReader in(r.body, r.length);
    Out read{};
    if (!fill(in, read)) return kOrdoStatusShort;
    if (out != nullptr) *out = read;
    return r.status;
}

bool readObject(ReplyReader &in, _ParamObject &out) {
    return in.u32(out.object);
}

int32_t sendCapacity(ordoSessionRec *session) {
    int32_t size = 0;
    if (session == nullptr || session->sendBuffer == nullptr ||
        Mcd_Mem_GetHandleSize(session->sendBuffer, &size) != MCD_NO_ERR)
        return 0;
    return size;
}

// Write, exchange on the control channel, read.
template <typename In, typename Out>
int16_t request(ordoSessionRec *session, const _UserInfo *info, const In *in, Out *out,
                int (*writer)(uint8_t *, std::size_t, uint16_t *, const _UserInfo *, const In *),
                int16_t (*reader)(const uint8_t *, std::size_t, uint16_t, Out *)) {
    // The writers read through `in` without a test of their own, so null is refused here, even for
    // the operation whose parameter type is _ParamNone.
    if (session == nullptr || in == nullptr) return ORDO_PARAM_ERR;
    const int32_t capacity = sendCapacity(session);
    const int length =
        writer(static_cast<uint8_t *>(session->sendBuffer->data),
               std::size_t(capacity > 0 ? capacity : 0), &session->nextRequest, info, in);
    // The writer gives 0 for a request that does not fit and also for a null list with a nonzero
    // count; both come back as ORDO_MEM_FULL.
    if (length == 0) return ORDO_MEM_FULL;
    int32_t received = 0;
    const int rc = ordoTransact(session, length, &received);
    // Transport codes and reply statuses leave through the same int16_t. With a nonzero rc the
    // reader has not run and *out is untouched.
    if (rc != 0) return int16_t(rc);
    // The writer took its number from nextRequest, so the reply must carry the one before the
    // current value. The cast keeps this in 16 bits: a counter at 0 gives 65535.
    return reader(static_cast<const uint8_t *>(session->receiveBuffer->data),
                  std::size_t(received > 0 ? received : 0), uint16_t(session->nextRequest - 1),
                  out);
}

}  // namespace

// Echo: a body of one byte at most is that byte; a longer one is handed out whole.
int make_echo(uint8_t *buffer, std::size_t capacity, uint16_t *counter, const _UserInfo *info,
              const _InParamEcho *in) {
    return RequestWriter(buffer, capacity).bytes(in->bytes, in->length).finish(1, counter, info);
}

int16_t get_echo(const uint8_t *packet, std::size_t received, uint16_t expected,
                 _OutParamEcho *out) {
    // Clearing first means a failed call leaves no stale pointer in *out. In the one-byte case
    // answer stays null and length stays 0 as well, so length alone does not tell a one-byte reply
    // from an empty one.
    if (out != nullptr) *out = {};
    const Reply r = checkReply(packet, received, expected, false);
    if (!r.accepted || r.length == 0 || out == nullptr) return r.status;
    if (r.length == 1) {
        out->single = r.body[0];
        return r.status;
    }
    void *block = nullptr;
    if (ORDO_AllocMemory(r.length, &block) != ORDO_SESSION_OK || block == nullptr)
        return kOrdoStatusNone;
    std::memcpy(block, r.body, r.length);
    out->answer = static_cast<uint8_t *>(block);
    out->length = r.length;
    return r.status;
}

// Generates the pair for an operation whose request and reply are both a single u32 object; `code`
// is the operation number that goes into the header.
#define ZV_OBJECT_OPERATION(name, code)                                                     \
    int make_##name(uint8_t *buffer, std::size_t capacity, uint16_t *counter,               \
                    const _UserInfo *info, const _ParamObject *in) {                        \
        return RequestWriter(buffer, capacity).u32(in->object).finish(code, counter, info); \
    }                                                                                       \
    int16_t get_##name(const uint8_t *packet, std::size_t received, uint16_t expected,      \
                       _ParamObject *out) {                                                 \
        return readFixed(packet, received, expected, out, readObject);                      \
    }

ZV_OBJECT_OPERATION(Delete, 11)
ZV_OBJECT_OPERATION(CancelJob, 31)
ZV_OBJECT_OPERATION(PauseJob, 32)
ZV_OBJECT_OPERATION(ResumeJob, 33)
ZV_OBJECT_OPERATION(Enable, 38)
ZV_OBJECT_OPERATION(Disable, 39)
#undef ZV_OBJECT_OPERATION

int make_PromoteJob(uint8_t *buffer, std::size_t capacity, uint16_t *counter, const _UserInfo *info,
                    const _ParamObjectx2 *in) {
    // Both objects are sent in the order of the structure, and get_PromoteJob reads the reply's
    // eight bytes back in the same order.
    return RequestWriter(buffer, capacity)
        .u32(in->object)
        .u32(in->second)
        .finish(34, counter, info);
}

int16_t get_PromoteJob(const uint8_t *packet, std::size_t received, uint16_t expected,
                       _ParamObjectx2 *out) {
    return readFixed(packet, received, expected, out, [](ReplyReader &in, _ParamObjectx2 &o) {
        return in.u32(o.object) && in.u32(o.second);
    });
}

int make_Reset(uint8_t *buffer, std::size_t capacity, uint16_t *counter, const _UserInfo *info,
               const _ParamObjectWithMode *in) {
    return RequestWriter(buffer, capacity).u32(in->object).u8(in->mode).finish(42, counter, info);
}

namespace {
// Shared by get_Reset and get_ChangeFileBoxPassword, whose replies are the same 4 + 1 = 5 bytes.
bool readObjectWithMode(ReplyReader &in, _ParamObjectWithMode &o) {
    return in.u32(o.object) && in.u8(o.mode);
}
}  // namespace

int16_t get_Reset(const uint8_t *packet, std::size_t received, uint16_t expected,
                  _ParamObjectWithMode *out) {
    return readFixed(packet, received, expected, out, readObjectWithMode);
}

int make_CheckFileBoxPassword(uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                              const _UserInfo *info, const _ParamObjectWithPassword *in) {
    return RequestWriter(buffer, capacity)
        .u32(in->object)
        .u32(in->password)
        .finish(70, counter, info);
}

int16_t get_CheckFileBoxPassword(const uint8_t *packet, std::size_t received, uint16_t expected,
                                 _ParamObjectWithAuthority *out) {
    // The reply has its own type: the object comes back with an authority byte in place of the
    // password that was sent.
    return readFixed(packet, received, expected, out,
                     [](ReplyReader &in, _ParamObjectWithAuthority &o) {
                         return in.u32(o.object) && in.u8(o.authority);
                     });
}

int make_ChangeFileBoxPassword(uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                               const _UserInfo *info, const _InParamChangeFileBoxPassword *in) {
    // Four words and a byte, 4 * 4 + 1 = 17 bytes of body. The order of the calls is the wire
    // order.
    return RequestWriter(buffer, capacity)
        .u32(in->box)
        .u32(in->word2)
        .u32(in->word3)
        .u32(in->word4)
        .u8(in->flag)
        .finish(71, counter, info);
}

int16_t get_ChangeFileBoxPassword(const uint8_t *packet, std::size_t received, uint16_t expected,
                                  _ParamObjectWithMode *out) {
    return readFixed(packet, received, expected, out, readObjectWithMode);
}

int make_CheckUserPassword(uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                           const _UserInfo *info, const _ParamUserIDPassword *in) {
    return RequestWriter(buffer, capacity)
        .u32(in->user)
        .u32(in->password)
        .finish(80, counter, info);
}

int16_t get_CheckUserPassword(const uint8_t *packet, std::size_t received, uint16_t expected,
                              _OutParamCheckUserPassword *out) {
    return readFixed(packet, received, expected, out,
                     [](ReplyReader &in, _OutParamCheckUserPassword &o) {
                         return in.u32(o.value) && in.u8(o.first) && in.u8(o.second);
                     });
}

int make_SetDateTime(uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                     const _UserInfo *info, const _ParamDateTime *in) {
    // These 4 + 4 + 1 + 1 = 10 bytes have the layout readDateTime expects in the reply.
    return RequestWriter(buffer, capacity)
        .u32(in->date)
        .u32(in->time)
        .u8(in->first)
        .u8(in->second)
        .finish(15, counter, info);
}

// This request has no body, so finish writes only a header with length 0. The unnamed parameter is
// there because request calls each writer with the same signature.
int make_GetDateTime(uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                     const _UserInfo *info, const _ParamNone *) {
    return RequestWriter(buffer, capacity).finish(16, counter, info);
}

namespace {
// Both date-time operations answer the same ten bytes; a reply with the more flag is 29.
int16_t readDateTime(const uint8_t *packet, std::size_t received, uint16_t expected,
                     _ParamDateTime *out) {
    if (out != nullptr) *out = {};
    const Reply r = checkReply(packet, received, expected, false);
    if (!r.accepted) return r.status;
    // Applied after the accepted test, so a refused request keeps its own status. An empty body
    // with the more flag is reported as 29 too, with *out left zeroed.
    const int16_t status = r.more != 0 ? kOrdoStatusMore : r.status;
    if (r.length == 0) return status;
    ReplyReader in(r.body, r.length);
    _ParamDateTime read{};
    if (!(in.u32(read.date) && in.u32(read.time) && in.u8(read.first) && in.u8(read.second)))
        return kOrdoStatusShort;
    if (out != nullptr) *out = read;
    return status;
}
}  // namespace

int16_t get_SetDateTime(const uint8_t *packet, std::size_t received, uint16_t expected,
                        _ParamDateTime *out) {
    return readDateTime(packet, received, expected, out);
}

int16_t get_GetDateTime(const uint8_t *packet, std::size_t received, uint16_t expected,
                        _ParamDateTime *out) {
    return readDateTime(packet, received, expected, out);
}

// The body is a u16, a u8, a string behind its length byte and two counted lists, u32 objects and
// u16 attributes. With an empty string, one object and two attributes it takes 2 + 1 + 1 + 2 + 4 +
// 2 + 4 = 16 bytes.
int make_get2(uint8_t *buffer, std::size_t capacity, uint16_t *counter, const _UserInfo *info,
              const _InParamGet2 *in) {
    RequestWriter w(buffer, capacity);
    w.u16(in->first).u8(in->second).u8(in->stringLength).bytes(in->string, in->stringLength);
    w.u16(in->objectCount);
    // Leaving before finish means no header is written and no request number is taken, so the
    // half-built body does not matter.
    if (in->objects == nullptr && in->objectCount != 0) return 0;
    for (uint16_t i = 0; i < in->objectCount; ++i) w.u32(in->objects[i]);
    w.u16(in->attributeCount);
    if (in->attributes == nullptr && in->attributeCount != 0) return 0;
    for (uint16_t i = 0; i < in->attributeCount; ++i) w.u16(in->attributes[i]);
    return w.finish(102, counter, info);
}

int16_t get_get2(const uint8_t *packet, std::size_t received, uint16_t expected,
                 _OutParamGet2 *out) {
    const Reply r = checkReply(packet, received, expected, false);
    if (!r.accepted || r.length == 0) return r.status;
    ReplyReader in(r.body, r.length);
    uint16_t count = 0;
    if (!in.u16(count)) return kOrdoStatusShort;
    // Taken before the checking loop moves the cursor: the copy below has to start right behind
    // the count.
    const uint8_t *data = in.here();
    const std::size_t length = in.left();
    // Every answered object and its entries must lie inside the body before any is handed out.
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t object = 0;
        uint16_t entries = 0;
        if (!in.u32(object) || !in.u16(entries)) return kOrdoStatusShort;
        for (uint16_t e = 0; e < entries; ++e) {
            uint16_t id = 0;
            uint16_t size = 0;
            if (!in.u16(id) || !in.u16(size) || !in.skip(size)) return kOrdoStatusShort;
        }
    }
    if (out == nullptr) return r.status;
    // The caller gets one block in wire form: per object a u32 and a u16 entry count, per entry an
    // id, a size and the value. One object with one 4-byte value is 4 + 2 + 2 + 2 + 4 = 14 bytes.
    // The loop above is what lets the caller step through it by these counts. With nothing behind
    // the count, data is null and length 0.
    void *block = nullptr;
    if (length != 0) {
        if (ORDO_AllocMemory(uint32_t(length), &block) != ORDO_SESSION_OK || block == nullptr)
            return kOrdoStatusShort;
        std::memcpy(block, data, length);
    }
    out->count = count;
    out->length = uint32_t(length);
    out->data = static_cast<uint8_t *>(block);
    return r.status;
}

namespace {

// The length of a kind's fields; 0 for a kind without fields.
int descriptorLength(uint16_t kind) {
    switch (kind) {
        case 1: return 6;
        case 7: return 4;
        case 15: return 18;
        case 19: return 22;
        default: return 0;
    }
}

// Needed beside descriptorLength, which gives 0 for an unknown kind: a received length byte of 0
// would match that and pass.
bool knownKind(uint16_t kind) {
    return kind == 1 || kind == 7 || kind == 15 || kind == 19;
}

// Writes a descriptor; false when a kind-19 descriptor has no record.
bool writeDescriptor(RequestWriter &w, const _ResourceDescriptor &d) {
    w.u16(d.kind).u8(uint8_t(descriptorLength(d.kind)));
    switch (d.kind) {
        case 1: w.u8(d.u.k1.a).u8(d.u.k1.b).u8(d.u.k1.c).u8(d.u.k1.d).u16(d.u.k1.e); break;
        case 7: w.u16(d.u.k7.a).u8(d.u.k7.b).u8(d.u.k7.c); break;
        case 15: w.u8(d.u.k15.a).bytes(d.u.k15.bytes, 16).u8(d.u.k15.c); break;
        case 19:
            if (d.u.k19 == nullptr) return false;
            w.bytes(d.u.k19->id, 16).u32(d.u.k19->value).u16(d.u.k19->extra);
            break;
        default: break;
    }
    return true;
}

// Reads a descriptor whose length byte must match its kind: 2 for an unknown kind or one that
// runs short, with nothing allocated.
int16_t readDescriptor(ReplyReader &in, _ResourceDescriptor &d) {
    d = {};
    if (!in.u16(d.kind) || !in.u8(d.length)) return kOrdoStatusShort;
    // This test covers all the fields of the kind at once, so the reads below go unchecked. It
    // also comes before the kind-19 allocation, so a short reply leaves no block behind.
    if (!knownKind(d.kind) || d.length != descriptorLength(d.kind) || in.left() < d.length)
        return kOrdoStatusShort;
    switch (d.kind) {
        case 1:
            in.u8(d.u.k1.a), in.u8(d.u.k1.b), in.u8(d.u.k1.c), in.u8(d.u.k1.d), in.u16(d.u.k1.e);
            break;
        case 7: in.u16(d.u.k7.a), in.u8(d.u.k7.b), in.u8(d.u.k7.c); break;
        case 15:
            in.u8(d.u.k15.a);
            std::memcpy(d.u.k15.bytes, in.here(), 16);
            // Copying from here() does not move the cursor. Without this skip the last byte would
            // be read from the 16 just copied.
            in.skip(16);
            in.u8(d.u.k15.c);
            break;
        case 19: {
            void *block = nullptr;
            // For this kind the union holds only a pointer. The record belongs to whoever ends up
            // with the descriptor and is released with ORDO_FreeMemory.
            if (ORDO_AllocMemory(sizeof(_ResourceKind19), &block) != ORDO_SESSION_OK ||
                block == nullptr)
                return kOrdoStatusShort;
            auto *record = static_cast<_ResourceKind19 *>(block);
            std::memcpy(record->id, in.here(), 16);
            in.skip(16);
            in.u32(record->value);
            in.u16(record->extra);
            d.u.k19 = record;
            break;
        }
    }
    return kOrdoStatusOk;
}

}  // namespace

int make_reserve(uint8_t *buffer, std::size_t capacity, uint16_t *counter, const _UserInfo *info,
                 const _InParamReserve *in) {
    return RequestWriter(buffer, capacity)
        .u16(in->first)
        .u32(in->second)
        .u16(in->third)
        .finish(2, counter, info);
}

int16_t get_reserve(const uint8_t *packet, std::size_t received, uint16_t expected,
                    _OutParamReserve *out) {
    const Reply r = checkReply(packet, received, expected, false);
    if (!r.accepted || r.length == 0) return r.status;
    ReplyReader in(r.body, r.length);
    _OutParamReserve read{};
    if (!in.u16(read.first) || !in.u32(read.second)) return kOrdoStatusShort;
    const int16_t rc = readDescriptor(in, read.descriptor);
    if (rc != kOrdoStatusOk) return rc;
    // With `out` set, the structure copy passes a kind-19 record on to the caller. Without it
    // nobody would hold the pointer, so the record is freed here.
    if (out != nullptr) {
        *out = read;
    } else if (read.descriptor.kind == 19) {
        ORDO_FreeMemory(read.descriptor.u.k19);
    }
    return r.status;
}

int make_unreserve(uint8_t *buffer, std::size_t capacity, uint16_t *counter, const _UserInfo *info,
                   const _ParamUnreserve *in) {
    RequestWriter w(buffer, capacity);
    // A kind-19 descriptor without its record ends here with 0, before a request number is taken.
    if (!writeDescriptor(w, in->descriptor)) return 0;
    return w.finish(63, counter, info);
}

int16_t get_unreserve(const uint8_t *packet, std::size_t received, uint16_t expected,
                      _ParamUnreserve *out) {
    const Reply r = checkReply(packet, received, expected, false);
    if (!r.accepted || r.length == 0) return r.status;
    ReplyReader in(r.body, r.length);
    _ParamUnreserve read{};
    const int16_t rc = readDescriptor(in, read.descriptor);
    if (rc != kOrdoStatusOk) return rc;
    // The ownership rule of get_reserve applies: a kind-19 record goes to the caller or is freed.
    if (out != nullptr) {
        *out = read;
    } else if (read.descriptor.kind == 19) {
        ORDO_FreeMemory(read.descriptor.u.k19);
    }
    return r.status;
}

int make_ExecuteMethod(uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                       const _UserInfo *info, const _ParamExecuteMethod *in) {
    // The data has no length field of its own. It runs to the end of the body, so its length is
    // the header's body length less the 6 bytes in front, and nothing can be added behind it.
    return RequestWriter(buffer, capacity)
        .u32(in->object)
        .u16(in->method)
        .bytes(in->data, in->length)
        .finish(29, counter, info);
}

// The received length bounds the reply: a packet shorter than its header announces is 2.
int16_t get_ExecuteMethod(const uint8_t *packet, std::size_t received, uint16_t expected,
                          _ParamExecuteMethod *out) {
    const Reply r = checkReply(packet, received, expected, true);
    if (!r.accepted || r.length == 0) return r.status;
    ReplyReader in(r.body, r.length);
    _ParamExecuteMethod read{};
    if (!in.u32(read.object) || !in.u16(read.method)) return kOrdoStatusShort;
    // The body length is a u16 and 6 bytes are already read, so at most 65529 remain and the cast
    // loses nothing.
    read.length = uint16_t(in.left());
    // Returning before the allocation leaves nothing to free when the caller wants only the
    // status.
    if (out == nullptr) return r.status;
    if (read.length != 0) {
        void *block = nullptr;
        if (ORDO_AllocMemory(read.length, &block) != ORDO_SESSION_OK || block == nullptr)
            return kOrdoStatusShort;
        std::memcpy(block, in.here(), read.length);
        read.data = static_cast<uint8_t *>(block);
    }
    *out = read;
    return r.status;
}

int make_DeleteFiles(uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                     const _UserInfo *info, const _InParamDeleteFiles *in) {
    if (in->files == nullptr && in->count != 0) return 0;
    RequestWriter w(buffer, capacity);
    // Three files make a body of 2 + 3 * 4 + 4 = 18 bytes, the extra word coming after the list.
    w.u16(in->count);
    for (uint16_t i = 0; i < in->count; ++i) w.u32(in->files[i]);
    return w.u32(in->value).finish(95, counter, info);
}

int16_t get_DeleteFiles(const uint8_t *packet, std::size_t received, uint16_t expected,
                        _OutParamDeleteFiles *out) {
    const Reply r = checkReply(packet, received, expected, false);
    if (!r.accepted || r.length == 0) return r.status;
    ReplyReader in(r.body, r.length);
    uint16_t count = 0;
    // The division rounds down, so a partial word does not count: 11 bytes left hold 2 words, and
    // a count of 3 is short. Bytes beyond the counted words are ignored.
    if (!in.u16(count) || in.left() / 4 < count) return kOrdoStatusShort;
    // A count of 0 clears *out, whereas the empty body above leaves it as it was.
    if (out == nullptr || count == 0) {
        if (out != nullptr) *out = {};
        return r.status;
    }
    void *block = nullptr;
    const uint32_t size = uint32_t(count) * 4;
    if (ORDO_AllocMemory(size, &block) != ORDO_SESSION_OK || block == nullptr)
        return kOrdoStatusShort;
    auto *files = static_cast<uint32_t *>(block);
    // The count was checked against the body, so these reads need no test. The block holds
    // host-order words, and `size` is its length in bytes.
    for (uint16_t i = 0; i < count; ++i) in.u32(files[i]);
    *out = {count, files, size};
    return r.status;
}

// Ties an entry point to its writer and reader. request deduces In and Out from the pointers and
// from the functions, so a pair whose types differ from the ones named in the table does not
// compile.
#define ZV_REQUEST(name, writer, In, Out)                                                         \
    int16_t ORDO_##name(ordoSessionRec *session, const _UserInfo *info, const In *in, Out *out) { \
        return request(session, info, in, out, make_##writer, get_##writer);                      \
    }

// The second column is the suffix of the make_ and get_ functions and has to match their spelling,
// as in Get2 with get2 or ListEx with listex. The pairs defined further down are already declared
// by the included headers.
ZV_REQUEST(Echo, echo, _InParamEcho, _OutParamEcho)
ZV_REQUEST(Delete, Delete, _ParamObject, _ParamObject)
ZV_REQUEST(CancelJob, CancelJob, _ParamObject, _ParamObject)
ZV_REQUEST(PauseJob, PauseJob, _ParamObject, _ParamObject)
ZV_REQUEST(ResumeJob, ResumeJob, _ParamObject, _ParamObject)
ZV_REQUEST(PromoteJob, PromoteJob, _ParamObjectx2, _ParamObjectx2)
ZV_REQUEST(Enable, Enable, _ParamObject, _ParamObject)
ZV_REQUEST(Disable, Disable, _ParamObject, _ParamObject)
ZV_REQUEST(Reset, Reset, _ParamObjectWithMode, _ParamObjectWithMode)
ZV_REQUEST(CheckFileBoxPassword, CheckFileBoxPassword, _ParamObjectWithPassword,
           _ParamObjectWithAuthority)
ZV_REQUEST(ChangeFileBoxPassword, ChangeFileBoxPassword, _InParamChangeFileBoxPassword,
           _ParamObjectWithMode)
ZV_REQUEST(CheckUserPassword, CheckUserPassword, _ParamUserIDPassword, _OutParamCheckUserPassword)
ZV_REQUEST(SetDateTime, SetDateTime, _ParamDateTime, _ParamDateTime)
ZV_REQUEST(GetDateTime, GetDateTime, _ParamNone, _ParamDateTime)
ZV_REQUEST(Get2, get2, _InParamGet2, _OutParamGet2)
ZV_REQUEST(Reserve, reserve, _InParamReserve, _OutParamReserve)
ZV_REQUEST(Unreserve, unreserve, _ParamUnreserve, _ParamUnreserve)
ZV_REQUEST(ExecuteMethod, ExecuteMethod, _ParamExecuteMethod, _ParamExecuteMethod)
ZV_REQUEST(DeleteFiles, DeleteFiles, _InParamDeleteFiles, _OutParamDeleteFiles)
ZV_REQUEST(ReplaceFiles, ReplaceFiles, _ParamOperateFilesIn, _ParamOperateFilesOut)
ZV_REQUEST(ExecuteFile2, ExecuteFile2, _InParamExecuteFile2, _OutParamExecuteFile2)
ZV_REQUEST(ListEx, listex, _InParamListEx, _OutParamListEx)
ZV_REQUEST(ListObjects2, listObject2, _InParamListObjects2, _OutParamListObjects2)
ZV_REQUEST(GetListElement, getListElement, _InParamGetListElement, _OutParamList)
ZV_REQUEST(Set2, set2, _InParamSet2, _ParamSet)
ZV_REQUEST(SetListElement, setListElement, _InParamSetListElement, _ParamObjectAttribIndex)
ZV_REQUEST(CheckUserPassword2, CheckUserPassword2, _InParamCheckUserPassword2,
           _OutParamCheckUserPassword2)
#undef ZV_REQUEST

namespace {

// A copy of `length` received bytes in a block of its own (none for 0); false when it cannot
// be made.
bool copyBlock(const uint8_t *bytes, std::size_t length, uint8_t **block) {
    *block = nullptr;
    // An empty rest is a success with a null block, so the callers report length 0 and no data
    // instead of a failure.
    if (length == 0) return true;
    void *made = nullptr;
    if (ORDO_AllocMemory(uint32_t(length), &made) != ORDO_SESSION_OK || made == nullptr)
        return false;
    std::memcpy(made, bytes, length);
    *block = static_cast<uint8_t *>(made);
    return true;
}

// `count` big-endian u32 from the reader into a block of host-order words; false when the body
// holds fewer or the block cannot be made (`allocated` tells which).
bool readWords(ReplyReader &in, uint16_t count, uint32_t **words, bool &allocated) {
    *words = nullptr;
    // Goes to false only at a failed allocation; a false result with this still true means that
    // the body holds too few words.
    allocated = true;
    if (in.left() / 4 < count) return false;
    if (count == 0) return true;
    void *made = nullptr;
    if (ORDO_AllocMemory(uint32_t(count) * 4, &made) != ORDO_SESSION_OK || made == nullptr) {
        allocated = false;
        return false;
    }
    auto *out = static_cast<uint32_t *>(made);
    for (uint16_t i = 0; i < count; ++i) in.u32(out[i]);
    *words = out;
    return true;
}

// The width of a ListEx value by its type; -1 for a type that has no value on the wire.
int listExWidth(uint16_t type) {
    switch (type) {
        case 2: return 1;
        case 4:
        case 5: return 2;
        case 6:
        case 7: return 4;
        default: return -1;
    }
}

// The length byte is written for an empty string too, which is then a single 0 on the wire. A null
// pointer passes only with length 0.
RequestWriter &string8(RequestWriter &w, uint8_t length, const uint8_t *bytes) {
    return w.u8(length).bytes(bytes, length);
}

}  // namespace

int make_ReplaceFiles(uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                      const _UserInfo *info, const _ParamOperateFilesIn *in) {
    if (in->files == nullptr && in->count != 0) return 0;
    RequestWriter w(buffer, capacity);
    // Two files make a body of 2 + 2 * 4 + 3 * 4 = 22 bytes, the three words following the list.
    w.u16(in->count);
    for (uint16_t i = 0; i < in->count; ++i) w.u32(in->files[i]);
    return w.u32(in->first).u32(in->second).u32(in->third).finish(97, counter, info);
}

int16_t get_ReplaceFiles(const uint8_t *packet, std::size_t received, uint16_t expected,
                         _ParamOperateFilesOut *out) {
    const Reply r = checkReply(packet, received, expected, false);
    if (!r.accepted || r.length == 0) return r.status;
    ReplyReader in(r.body, r.length);
    _ParamOperateFilesOut read{};
    if (!in.u32(read.value) || !in.u16(read.second) || !in.u16(read.count)) return kOrdoStatusShort;
    // Without `out` nothing is allocated, but the count is still checked, so a malformed reply
    // gives the same status either way.
    if (out == nullptr) return in.left() / 4 < read.count ? kOrdoStatusShort : r.status;
    bool allocated = true;
    // `allocated` is not looked at: too few words and a failed allocation both give
    // kOrdoStatusShort here.
    if (!readWords(in, read.count, &read.files, allocated)) return kOrdoStatusShort;
    read.size = uint32_t(read.count) * 4;
    *out = read;
    return r.status;
}

int make_ExecuteFile2(uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                      const _UserInfo *info, const _InParamExecuteFile2 *in) {
    if (in->entries == nullptr && in->entryCount != 0) return 0;
    RequestWriter w(buffer, capacity);
    // The lists are nested: each entry is a u32 and an attribute count, each attribute an id, a
    // u16 length and its bytes. One entry with one 4-byte attribute gives 7 + 6 + 8 = 21 bytes.
    w.u32(in->file).u8(in->second).u16(in->entryCount);
    for (uint16_t e = 0; e < in->entryCount; ++e) {
        const _ExecuteFile2Entry &entry = in->entries[e];
        // At this point part of the body is already in the buffer. That has no effect, because the
        // header and the request number come only with finish.
        if (entry.attributes == nullptr && entry.attributeCount != 0) return 0;
        w.u32(entry.value).u16(entry.attributeCount);
        for (uint16_t a = 0; a < entry.attributeCount; ++a) {
            const _ExecuteFile2Attribute &attribute = entry.attributes[a];
            w.u16(attribute.id).u16(attribute.length).bytes(attribute.bytes, attribute.length);
        }
    }
    return w.finish(112, counter, info);
}

int16_t get_ExecuteFile2(const uint8_t *packet, std::size_t received, uint16_t expected,
                         _OutParamExecuteFile2 *out) {
    return readFixed(packet, received, expected, out,
                     [](ReplyReader &in, _OutParamExecuteFile2 &o) {
                         return in.u32(o.first) && in.u32(o.second) && in.u8(o.third);
                     });
}

// The header's body length is what was written: 13 bytes and the value's width.
int make_listex(uint8_t *buffer, std::size_t capacity, uint16_t *counter, const _UserInfo *info,
                const _InParamListEx *in) {
    RequestWriter w(buffer, capacity);
    w.u16(in->key).u16(in->second).u8(in->mode).u32(in->object).u16(in->valueType);
    const int width = listExWidth(in->valueType);
    // A type without a value on the wire may leave the pointer null.
    if (width > 0 && in->value == nullptr) return 0;
    // The value is read in host order through a pointer of the wire width, so it has to point to
    // an object of that size: a uint16_t for type 4, a uint32_t for type 6. Type 6 gives a body of
    // 13 + 4 = 17 bytes.
    switch (width) {
        case 1: w.u8(*static_cast<const uint8_t *>(in->value)); break;
        case 2: w.u16(*static_cast<const uint16_t *>(in->value)); break;
        case 4: w.u32(*static_cast<const uint32_t *>(in->value)); break;
        default: break;
    }
    return w.u16(in->last).finish(56, counter, info);
}

int16_t get_listex(const uint8_t *packet, std::size_t received, uint16_t expected,
                   _OutParamListEx *out) {
    const Reply r = checkReply(packet, received, expected, true);
    if (!r.accepted || r.length == 0) return r.status;
    ReplyReader in(r.body, r.length);
    _OutParamListEx read{};
    if (!in.u16(read.key) || !in.u8(read.second) || !in.u32(read.object) || !in.u16(read.valueType))
        return kOrdoStatusShort;
    const int width = listExWidth(read.valueType);
    // Without a width the four u16 behind the value cannot be located. This case gets
    // kOrdoStatusNone, which sets it apart from a reply that runs short.
    if (width < 0) return kOrdoStatusNone;
    // The value is stepped over and not handed out; the caller sees only its type.
    if (!in.skip(std::size_t(width)) || !in.u16(read.word1) || !in.u16(read.word2) ||
        !in.u16(read.word3) || !in.u16(read.count))
        return kOrdoStatusShort;
    if (out == nullptr) return r.status;
    // The rest of the body goes out as received, and `length`, not `count`, bounds the block.
    read.length = uint32_t(in.left());
    if (!copyBlock(in.here(), in.left(), &read.data)) return kOrdoStatusNone;
    *out = read;
    return r.status;
}

int make_listObject2(uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                     const _UserInfo *info, const _InParamListObjects2 *in) {
    // All fields are fixed, so the body has 2 + 2 + 1 + 2 + 1 + 4 + 4 + 2 = 18 bytes whatever the
    // mode.
    return RequestWriter(buffer, capacity)
        .u16(in->key)
        .u16(in->second)
        .u8(in->mode)
        .u16(in->fourth)
        .u8(in->fifth)
        .u32(in->sixth)
        .u32(in->seventh)
        .u16(in->last)
        .finish(114, counter, info);
}

int16_t get_listObject2(const uint8_t *packet, std::size_t received, uint16_t expected,
                        _OutParamListObjects2 *out) {
    // A page answered 4 carries objects and a key just as one answered 29 does.
    const Reply r = checkReply(packet, received, expected, true);
    // checkReply accepts OK and 4 but not 29, so 29 is added here; without it the body of such a
    // page would go unread.
    const bool accepted = r.accepted || r.status == kOrdoStatusMore;
    if (!accepted || r.length == 0) return r.status;
    ReplyReader in(r.body, r.length);
    _OutParamListObjects2 read{};
    if (!in.u16(read.key) || !in.u8(read.second) || !in.u16(read.third) || !in.u8(read.fourth) ||
        !in.u32(read.fifth) || !in.u16(read.sixth) || !in.u16(read.seventh) || !in.u16(read.count))
        return kOrdoStatusShort;
    // A count the body does not hold is malformed; a body of 32784 bytes or more is too long for
    // one block and hands out no objects.
    if (in.left() / 4 < read.count) return kOrdoStatusShort;
    if (out == nullptr) return r.status;
    // The limit is the 16 fixed bytes plus 32768 bytes of objects. A body of 32780 bytes leaves
    // 32764 and can hand out 8191 objects. From 32784 on the count becomes 0, while the key and
    // the other fields still reach the caller.
    if (r.length >= 32784 || read.count == 0) {
        read.count = 0;
    } else {
        bool allocated = true;
        // The count has already been checked against the body, so false can only mean a failed
        // allocation, which is reported as kOrdoStatusNone and not as short.
        if (!readWords(in, read.count, &read.objects, allocated)) return kOrdoStatusNone;
    }
    *out = read;
    return r.status;
}

int make_getListElement(uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                        const _UserInfo *info, const _InParamGetListElement *in) {
    RequestWriter w(buffer, capacity);
    // Six bytes stand in front of the string and eight behind it. A string of 3 characters gives 6
    // + 1 + 3 + 8 = 18 bytes.
    w.u16(in->key).u16(in->second).u8(in->mode).u8(in->fourth);
    return string8(w, in->stringLength, in->string)
        .u32(in->object)
        .u16(in->attribute)
        .u16(in->last)
        .finish(103, counter, info);
}

int16_t get_getListElement(const uint8_t *packet, std::size_t received, uint16_t expected,
                           _OutParamList *out) {
    // A page answered 4 carries elements and a key just as one answered 29 does.
    const Reply r = checkReply(packet, received, expected, true);
    const bool accepted = r.accepted || r.status == kOrdoStatusMore;
    if (!accepted || r.length == 0) return r.status;
    ReplyReader in(r.body, r.length);
    _OutParamList read{};
    if (!in.u16(read.key) || !in.u8(read.second) || !in.u32(read.object) ||
        !in.u16(read.attribute) || !in.u16(read.fifth) || !in.u16(read.sixth) ||
        !in.u16(read.count))
        return kOrdoStatusShort;
    if (out == nullptr) return r.status;
    // What follows the 15 fixed bytes is copied in wire form without being walked, so the caller
    // has to keep its own steps within `length`.
    read.length = uint32_t(in.left());
    if (!copyBlock(in.here(), in.left(), &read.data)) return kOrdoStatusNone;
    *out = read;
    return r.status;
}

int make_set2(uint8_t *buffer, std::size_t capacity, uint16_t *counter, const _UserInfo *info,
              const _InParamSet2 *in) {
    RequestWriter w(buffer, capacity);
    // The value goes last and has no length field: the header's body length marks its end. A field
    // added behind it would be taken for a part of the value.
    w.u8(in->first);
    return string8(w, in->stringLength, in->string)
        .u32(in->object)
        .u16(in->attribute)
        .bytes(in->value, in->valueLength)
        .finish(105, counter, info);
}

int16_t get_set2(const uint8_t *packet, std::size_t received, uint16_t expected, _ParamSet *out) {
    const Reply r = checkReply(packet, received, expected, false);
    if (!r.accepted || r.length == 0) return r.status;
    ReplyReader in(r.body, r.length);
    _ParamSet read{};
    if (!in.u32(read.object) || !in.u16(read.attribute)) return kOrdoStatusShort;
    if (out == nullptr) return r.status;
    // The bytes behind the object and the attribute are the value as received; when there are
    // none, data is null and length 0.
    read.length = uint32_t(in.left());
    if (!copyBlock(in.here(), in.left(), &read.data)) return kOrdoStatusNone;
    *out = read;
    return r.status;
}

int make_setListElement(uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                        const _UserInfo *info, const _InParamSetListElement *in) {
    RequestWriter w(buffer, capacity);
    // The layout is that of make_set2 with a mode byte in second place, and here too the value
    // runs to the end of the body.
    w.u8(in->first).u8(in->mode);
    return string8(w, in->stringLength, in->string)
        .u32(in->object)
        .u16(in->attribute)
        .bytes(in->value, in->valueLength)
        .finish(106, counter, info);
}

int16_t get_setListElement(const uint8_t *packet, std::size_t received, uint16_t expected,
                           _ParamObjectAttribIndex *out) {
    // The reply has no variable part, only 4 + 2 + 2 = 8 bytes, so nothing is allocated and the
    // caller has nothing to free.
    return readFixed(packet, received, expected, out,
                     [](ReplyReader &in, _ParamObjectAttribIndex &o) {
                         return in.u32(o.object) && in.u16(o.attribute) && in.u16(o.index);
                     });
}

int make_CheckUserPassword2(uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                            const _UserInfo *info, const _InParamCheckUserPassword2 *in) {
    RequestWriter w(buffer, capacity);
    w.u8(in->first).u32(in->second);
    // The result of string8 can be dropped because it is the same writer. String lengths of 4, 0
    // and 6 give a body of 5 + 5 + 1 + 7 = 18 bytes.
    string8(w, in->length1, in->string1);
    string8(w, in->length2, in->string2);
    return string8(w, in->length3, in->string3).finish(131, counter, info);
}

int16_t get_CheckUserPassword2(const uint8_t *packet, std::size_t received, uint16_t expected,
                               _OutParamCheckUserPassword2 *out) {
    return readFixed(packet, received, expected, out,
                     [](ReplyReader &in, _OutParamCheckUserPassword2 &o) {
                         // The string's bytes are stepped over and only its length is kept. The &&
                         // chain makes sure that skip runs with a length that was really read. A
                         // length of 5 needs a body of 1 + 4 + 1 + 5 + 1 + 1 = 13 bytes.
                         return in.u8(o.first) && in.u32(o.second) && in.u8(o.skippedLength) &&
                                in.skip(o.skippedLength) && in.u8(o.fourth) && in.u8(o.fifth);
                     });
}

int make_AcquireResource(uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                         const _UserInfo *info, const _ParamObject *in) {
    return RequestWriter(buffer, capacity).u32(in->object).finish(49, counter, info);
}

// A part of the resource; 29 while more parts follow.
int16_t get_AcquireResource(const uint8_t *packet, std::size_t received, uint16_t expected,
                            _OutParamAcquireResource *out) {
    if (out != nullptr) *out = {};
    const Reply r = checkReply(packet, received, expected, false);
    if (!r.accepted) return r.status;
    // The more flag becomes 29, the value by which ORDO_AcquireResource keeps the transfer open.
    // An empty part with the flag set counts as well.
    const int16_t status = r.more != 0 ? kOrdoStatusMore : r.status;
    if (r.length == 0) return status;
    ReplyReader in(r.body, r.length);
    _OutParamAcquireResource read{};
    if (!in.u32(read.object)) return kOrdoStatusShort;
    if (out == nullptr) return status;
    // At most 65535 - 4 = 65531 bytes are left, so the cast keeps the value. Each part gets a
    // block of its own; joining and freeing the parts is up to the caller.
    read.length = uint16_t(in.left());
    if (!copyBlock(in.here(), in.left(), &read.data)) return kOrdoStatusNone;
    *out = read;
    return status;
}

// A nonzero object starts a transfer, and object 0 fetches the next part of the open one. If
// object 500 answers 29, the caller repeats with 0 until a different status comes; one more call
// with 0 then gives ORDO_PARAM_ERR. The caller has to take over out->data before each repeat,
// because *out is cleared first.
int16_t ORDO_AcquireResource(ordoSessionRec *session, const _UserInfo *info, const _ParamObject *in,
                             _OutParamAcquireResource *out) {
    if (session == nullptr || in == nullptr) return ORDO_PARAM_ERR;
    int32_t received = 0;
    int rc = 0;
    uint16_t number = 0;
    if (in->object == 0) {
        if (out != nullptr) *out = {};
        // Without an open transfer there is no part to wait for.
        if (session->resourceOpen == 0) return ORDO_PARAM_ERR;
        // Later parts are matched by the number of the request that opened the transfer. It is
        // kept in the session because other requests can move nextRequest on in between.
        number = session->resourceRequest;
        rc = zv::ordo::read_next_reply(session, ZRIO_CHANNEL_RESOURCE, number, &received);
    } else {
        // A new request gives up an earlier transfer before anything can fail, so the early
        // returns below do not leave the old one open.
        session->resourceOpen = 0;
        const int32_t capacity = sendCapacity(session);
        const int length = make_AcquireResource(static_cast<uint8_t *>(session->sendBuffer->data),
                                                std::size_t(capacity > 0 ? capacity : 0),
                                                &session->nextRequest, info, in);
        if (length == 0) return ORDO_MEM_FULL;
        number = uint16_t(session->nextRequest - 1);
        int32_t room = 0;
        if (Mcd_Mem_GetHandleSize(session->receiveBuffer, &room) != MCD_NO_ERR) return ORDO_FAILURE;
        rc = ordoExchange(session->transport, ZRIO_CHANNEL_RESOURCE, session->sendBuffer, length,
                          session->receiveBuffer, &received, &room);
        // ordoExchange gets `room` by address and can change it. Taking the larger value means
        // receiveSize does not shrink here, and it is updated before rc is looked at, so a failed
        // exchange counts too.
        session->receiveSize = std::max(session->receiveSize, room);
    }
    // After a transport failure the transfer cannot be continued, so a following call with object
    // 0 is refused and the caller has to start again with the object.
    if (rc != 0) {
        session->resourceOpen = 0;
        return int16_t(rc);
    }
    const int16_t status =
        get_AcquireResource(static_cast<const uint8_t *>(session->receiveBuffer->data),
                            std::size_t(received > 0 ? received : 0), number, out);
    // Only 29 keeps the transfer open. A part that runs short or cannot be copied closes it just
    // as the last part does.
    session->resourceOpen = status == kOrdoStatusMore ? 1 : 0;
    session->resourceRequest = number;
    return status;
}
