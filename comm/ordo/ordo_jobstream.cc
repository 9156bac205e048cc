/*
 * Builds the packets that carry a print job, each in one call that fills a caller buffer and
 * returns the length written, or 0 when refused. An exported HVX_ORDO_ function starts a local
 * request counter at 0 and calls the matching make_ function. That one packs the leading fields
 * into a Fixed and passes them with the value bytes to writePacket, the one place that checks
 * sizes and writes to the buffer. Nothing is kept between calls, so the order of the packets in a
 * job is the caller's concern.
 */
#include "comm/ordo/ordo_jobstream.h"

#include <cstring>

#include "comm/ordo/ordo_job_operations.h"

namespace {

// The header gets the body length as a uint16_t, so a body of 65536 bytes would be announced as 0.
constexpr std::size_t kMaxBody = 65535;

// Big-endian field bytes in front of the value.
struct Fixed {
    // u8 does not check this bound, so a writer's fields must stay within 16 bytes; the longest
    // set here is Send's, 1 + 8 = 9.
    uint8_t bytes[16];
    std::size_t size = 0;
    Fixed &u8(uint8_t v) {
        bytes[size++] = v;
        return *this;
    }
    // High byte first whatever the host order: 107 becomes 0x00, 0x6B. Each call returns the same
    // object, so chained fields land in the order written.
    Fixed &u16(uint16_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
    Fixed &u32(uint32_t v) { return u16(uint16_t(v >> 16)).u16(uint16_t(v)); }
};

// One packet: header, fixed fields, then the value bytes. Refuses (0, nothing written) a value
// pointer that is missing while its length is not, since the packet would otherwise carry
// whatever the buffer held before; and a body over 16 bits or a packet over `capacity`.
int writePacket(uint8_t *buffer, std::size_t capacity, uint16_t *counter, const _UserInfo *info,
                uint16_t operation, uint8_t flags, const Fixed &fixed, const uint8_t *value,
                std::size_t length) {
    if (buffer == nullptr || counter == nullptr || (value == nullptr && length != 0)) return 0;
    const std::size_t body = fixed.size + length;
    // The fixed fields count towards the limit: behind SetJob's two attribute bytes a value may
    // have at most 65533 bytes, although its length field could say 65535.
    if (body > kMaxBody || kOrdoHeaderSize + body > capacity) return 0;
    uint32_t w0 = 0;
    uint32_t w1 = 0;
    ordoSplitUserInfo(info, &w0, &w1);
    // The request number is taken only after the checks, so a refused packet leaves the counter as
    // it was.
    ordoMakeHeader(buffer, kOrdoVersion, flags, operation, ordoTakeRequestNumber(counter),
                   uint16_t(body), w0, w1);
    uint8_t *at = buffer + kOrdoHeaderSize;
    std::memcpy(at, fixed.bytes, fixed.size);
    // An empty value may come with a null pointer, which memcpy must not be given even for 0
    // bytes.
    if (length != 0) std::memcpy(at + fixed.size, value, length);
    return int(kOrdoHeaderSize + body);
}

// Serves SetJob, SetBinder and SetDocument, whose records are one struct under three names; only
// the operation code tells the packets apart.
int writeAttribute(uint8_t *buffer, std::size_t capacity, uint16_t *counter, const _UserInfo *info,
                   uint16_t operation, const HVXordoIN_SETJOB *in) {
    if (in == nullptr) return 0;
    // The temporary Fixed lives until the end of this full expression, so the reference
    // writePacket holds stays valid throughout the call.
    return writePacket(buffer, capacity, counter, info, operation, 0, Fixed{}.u16(in->attribute),
                       in->value, in->length);
}

int writeWord(uint8_t *buffer, std::size_t capacity, uint16_t *counter, const _UserInfo *info,
              uint16_t operation, const HVXordoIN_BINDERSTART *in) {
    if (in == nullptr) return 0;
    return writePacket(buffer, capacity, counter, info, operation, 0, Fixed{}.u32(in->value),
                       nullptr, 0);
}

}  // namespace

int make_JobStart2(void *, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                   const _UserInfo *info, const HVXordoIN_JOBSTART2 *in) {
    // The record has to be tested here because its fields are read to form the arguments, before
    // writePacket can check anything.
    if (in == nullptr) return 0;
    // The element count is written as given and not compared with the length, so the caller must
    // keep the two in step.
    return writePacket(buffer, capacity, counter, info, kOpJobStart2, in->flags,
                       Fixed{}.u16(in->count), in->elements, in->length);
}

int make_SetJob(void *, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                const _UserInfo *info, const HVXordoIN_SETJOB *in) {
    return writeAttribute(buffer, capacity, counter, info, kOpSetJob, in);
}

int make_SetBinder(void *, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                   const _UserInfo *info, const HVXordoIN_SETBINDER *in) {
    return writeAttribute(buffer, capacity, counter, info, kOpSetBinder, in);
}

int make_SetDocument(void *, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                     const _UserInfo *info, const HVXordoIN_SETDOCUMENT *in) {
    return writeAttribute(buffer, capacity, counter, info, kOpSetDocument, in);
}

int make_BinderStart(void *, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                     const _UserInfo *info, const HVXordoIN_BINDERSTART *in) {
    return writeWord(buffer, capacity, counter, info, kOpBinderStart, in);
}

int make_DocumentStart(void *, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                       const _UserInfo *info, const HVXordoIN_DOCUMENTSTART *in) {
    return writeWord(buffer, capacity, counter, info, kOpDocumentStart, in);
}

int make_SetPDLENV(void *, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                   const _UserInfo *info, const HVXordoIN_SETPDLENV *in) {
    if (in == nullptr) return 0;
    // The body is the object (4 bytes), the method (2 bytes) and then the parameter, which leaves
    // at most 65529 bytes for the parameter.
    return writePacket(buffer, capacity, counter, info, kOpExecuteMethod, 0,
                       Fixed{}.u32(in->object).u16(in->method), in->parameter, in->length);
}

int make_Send(void *, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
              const _UserInfo *info, const HVXordoIN_SEND *in, int more, uint32_t options) {
    if (in == nullptr) return 0;
    Fixed fixed;
    fixed.u8(in->type);
    // Only this bit of options is looked at. With it the bytes in front of the data grow from 1 to
    // 9, so the most data one Send can carry drops from 65534 to 65526 bytes.
    if ((options & kOrdoSendOptionHeader) != 0) {
        static constexpr uint8_t kOptionBytes[] = {0x00, 0x00, 0x0F, 0xC5, 0x00, 0x00, 0x00, 0x00};
        for (uint8_t b : kOptionBytes) fixed.u8(b);
    }
    // Data over the limit is refused, not split; the caller cuts it into several Sends and passes
    // a nonzero `more` to set the flag.
    return writePacket(buffer, capacity, counter, info, kOpSend, more != 0 ? kOrdoFlagMore : 0,
                       fixed, in->data, in->length);
}

// The record is never read, so a null one still gives a packet: the header alone, with a body
// length of 0.
int make_DocumentEnd(void *, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                     const _UserInfo *info, const HVXordoIN_DOCUMENTEND *) {
    return writePacket(buffer, capacity, counter, info, kOpDocumentEnd, 0, Fixed{}, nullptr, 0);
}

int make_BinderEnd(void *, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                   const _UserInfo *info, const HVXordoIN_BINDEREND *) {
    return writePacket(buffer, capacity, counter, info, kOpBinderEnd, 0, Fixed{}, nullptr, 0);
}

int make_JobEnd(void *, uint8_t *buffer, std::size_t capacity, uint16_t *counter,
                const _UserInfo *info, const HVXordoIN_JOBEND *in) {
    if (in == nullptr) return 0;
    return writePacket(buffer, capacity, counter, info, kOpJobEnd, 0, Fixed{}.u8(in->abort),
                       nullptr, 0);
}

// Each job-stream packet is a request of its own with a fresh counter, so each carries number 1.
#define ZV_JOB_WRITER(name, record)                                                 \
    int HVX_ORDO_##name(uint8_t *buffer, const _UserInfo *info, const record *in) { \
        uint16_t counter = 0;                                                       \
        return make_##name(nullptr, buffer, kOrdoJobPacketMax, &counter, info, in); \
    }

// The writers cannot see the real size of the buffer and pass kOrdoJobPacketMax as its capacity,
// so a smaller buffer is overrun by any packet that is larger than it.
ZV_JOB_WRITER(JobStart2, HVXordoIN_JOBSTART2)
ZV_JOB_WRITER(SetJob, HVXordoIN_SETJOB)
ZV_JOB_WRITER(BinderStart, HVXordoIN_BINDERSTART)
ZV_JOB_WRITER(SetBinder, HVXordoIN_SETBINDER)
ZV_JOB_WRITER(DocumentStart, HVXordoIN_DOCUMENTSTART)
ZV_JOB_WRITER(SetDocument, HVXordoIN_SETDOCUMENT)
ZV_JOB_WRITER(SetPDLENV, HVXordoIN_SETPDLENV)
ZV_JOB_WRITER(DocumentEnd, HVXordoIN_DOCUMENTEND)
ZV_JOB_WRITER(BinderEnd, HVXordoIN_BINDEREND)
ZV_JOB_WRITER(JobEnd, HVXordoIN_JOBEND)
#undef ZV_JOB_WRITER

int HVX_ORDO_Send(uint8_t *buffer, const _UserInfo *info, const HVXordoIN_SEND *in, int more,
                  uint32_t options) {
    // Written out by hand because Send takes two arguments more than the macro passes on.
    uint16_t counter = 0;
    return make_Send(nullptr, buffer, kOrdoJobPacketMax, &counter, info, in, more, options);
}
