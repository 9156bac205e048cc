/*
 * Builds parameter blocks and sends them to the device through call_method, ORDO_SetDateTime or
 * glue_ordoSet2. The three glue_ex functions share one method, hand back a nonzero call result as
 * it is, and decode the reply with a Cursor. The vendor-method setters append their arguments to a
 * Block and go through vendor(), which discards the reply and folds the result. Nothing is kept
 * between calls; the connection record passed in is the only shared state.
 */
#include "comm/ordo/ordo_setters.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "comm/ordo/ordo_cursor.h"
#include "comm/ordo/ordo_ex.h"
#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_ops.h"
#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_values.h"

using namespace zv::ordo;

namespace {

// Covers null arguments and oversized counts as well as replies that are too short or whose ok
// byte is 0, so callers cannot tell these cases apart.
constexpr int32_t kMissing = -50;
constexpr uint32_t kPrinter = 601;
constexpr uint32_t kMediaObject = 72001;
constexpr uint16_t kSetMethod = 11;
constexpr std::size_t kSmallReply = 512;

// A parameter block written front to back, big-endian.
struct Block {
    // Append order is wire order. Each call returns the block for chaining, and u32(0x01020304)
    // appends 01 02 03 04 on a host of either byte order.
    std::vector<uint8_t> bytes;
    Block &u8(uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    Block &u16(uint16_t v) { return u8(uint8_t(v >> 8)).u8(uint8_t(v)); }
    Block &u32(uint32_t v) { return u16(uint16_t(v >> 16)).u16(uint16_t(v)); }
};

// Chooses whether status 11 is left to the mask in vendor() or first given a code of its own.
enum class Status11 { keep, special };

// Sends one vendor method; protocol statuses count as done.
int32_t vendor(ordoGlueRec *glue, uint32_t object, uint16_t method, const Block &block,
               std::size_t replySize = kSmallReply, Status11 eleven = Status11::keep) {
    if (glue == nullptr) return kMissing;
    MethodReply reply;
    int32_t rc = call_method(glue, object, method, block.bytes, reply, replySize);
    // Has to come before the mask, which looks at the replaced code and not at the 11.
    if (eleven == Status11::special && rc == 11) rc = kOrdoSetterStatus11;
    return checkORDOError(rc) ? 0 : rc;
}

// The device- and job-operation block: u16 length 6, the operation low byte first, u32 value.
Block operationBlock(uint16_t operation, uint32_t value) {
    // The 6 counts the bytes after the length: two of operation and four of value. Operation
    // 0x1234 with value 1 gives 00 06 34 12 00 00 00 01.
    Block b;
    b.u16(6).u8(uint8_t(operation)).u8(uint8_t(operation >> 8)).u32(value);
    return b;
}

// A count of 16-bit values after a one-byte count.
int32_t wordList(ordoGlueRec *glue, uint32_t object, uint16_t method, uint32_t count,
                 const uint32_t *values, std::size_t replySize) {
    if (glue == nullptr) return kMissing;
    // The count travels as one byte, so 256 would wrap to 0. A zero count may come with null
    // values and sends the single byte 0.
    if (count > 255 || (count != 0 && values == nullptr)) return kMissing;
    Block b;
    b.u8(uint8_t(count));
    for (uint32_t i = 0; i < count; ++i) b.u16(uint16_t(values[i]));
    return vendor(glue, object, method, b, replySize, Status11::special);
}

}  // namespace

extern "C" {

// Parses into a local record and copies it to the caller's only once everything has succeeded, so
// no error path leaves a half-filled result or a stray allocation behind.
int32_t glue_exSetData(ordoGlueRec *glue, const uint8_t *parameters, uint16_t length,
                       ordoExSetDataReply *out) {
    if (glue == nullptr || parameters == nullptr || out == nullptr) return kMissing;
    MethodReply reply;
    if (const int32_t rc = call_method(glue, kPrinter, kSetMethod, {parameters, length}, reply);
        rc != 0)
        return rc;
    Cursor in(reply.bytes.data(), reply.received);
    ordoExSetDataReply read{};
    uint8_t ok = 0;
    if (!in.u8(ok) || ok == 0 || !in.u8(read.first) || !in.u8(read.second) || !in.u8(read.count))
        return kMissing;
    // Trims the announced count to the whole 32-bit values that really arrived, so the reads below
    // cannot run short: a count of 5 with 9 bytes left becomes 2. With a count of 0, values stays
    // null and nothing is allocated.
    read.count = uint8_t(std::min<std::size_t>(read.count, in.left() / 4));
    if (read.count != 0) {
        read.values = static_cast<uint32_t *>(std::malloc(read.count * sizeof(uint32_t)));
        if (read.values == nullptr) return kOrdoNoMemory;
        for (uint8_t i = 0; i < read.count; ++i) in.u32(read.values[i]);
    }
    *out = read;
    return 0;
}

int32_t glue_exDeviceOperation(ordoGlueRec *glue, uint16_t operation, uint32_t value,
                               ordoExDeviceOperationReply *out) {
    if (glue == nullptr || out == nullptr) return kMissing;
    MethodReply reply;
    const Block block = operationBlock(operation, value);
    if (const int32_t rc = call_method(glue, kPrinter, kSetMethod, block.bytes, reply); rc != 0)
        return rc;
    Cursor in(reply.bytes.data(), reply.received);
    ordoExDeviceOperationReply read{};
    uint8_t ok = 0;
    if (!in.u8(ok) || ok == 0 || !in.u8(read.first) || !in.u8(read.second) || !in.u32(read.value))
        return kMissing;
    *out = read;
    return 0;
}

// Goes to the printer object like the device operation, with the job number in the block's value
// field. The reply carries no value after its two bytes.
int32_t glue_exJobOperation(ordoGlueRec *glue, uint16_t operation, uint32_t job,
                            ordoExJobOperationReply *out) {
    if (glue == nullptr || out == nullptr) return kMissing;
    MethodReply reply;
    const Block block = operationBlock(operation, job);
    if (const int32_t rc = call_method(glue, kPrinter, kSetMethod, block.bytes, reply); rc != 0)
        return rc;
    Cursor in(reply.bytes.data(), reply.received);
    ordoExJobOperationReply read{};
    uint8_t ok = 0;
    if (!in.u8(ok) || ok == 0 || !in.u8(read.first) || !in.u8(read.second)) return kMissing;
    *out = read;
    return 0;
}

int32_t glue_ordoSetDateTime(ordoGlueRec *glue, uint32_t year, uint32_t month, uint32_t day,
                             uint32_t weekday, uint32_t flag, uint32_t hour, uint32_t minute,
                             uint32_t milliseconds) {
    if (glue == nullptr) return kMissing;
    const _UserInfo info{0, 0};
    // Packs the date as year from bit 20, month in bits 16-19, day in 11-15 and weekday in 8-10.
    // Friday 15 March 2024 gives 0x7E837D00. The fields are not masked, so a month above 15 would
    // spill into the year. The time word holds hour, minute and the milliseconds within the
    // minute: 13:45 and 30500 give 0x0D2D7724.
    const _ParamDateTime in{year << 20 | month << 16 | day << 11 | weekday << 8,
                            hour << 24 | minute << 16 | (milliseconds & 0xFFFF), 99,
                            uint8_t(flag != 0 ? 1 : 0)};
    _ParamDateTime out{};
    const int32_t status = ORDO_SetDateTime(glue->session, &info, &in, &out);
    // Unlike the vendor-method setters, this passes every status other than success on to the
    // caller.
    return status == kOrdoStatusOk ? 0 : status;
}

int32_t glue_ordoSetMediaType(ordoGlueRec *glue, uint8_t kind, uint8_t value) {
    return vendor(glue, kPrinter, 16423, Block{}.u8(kind).u8(0x99).u8(0x99).u8(value).u8(0));
}

int32_t glue_ordoSetWQPCustomMediaInfo(ordoGlueRec *glue, uint16_t id, uint8_t a, uint8_t b) {
    return vendor(glue, kPrinter, 16421, Block{}.u16(id).u8(1).u8(a).u8(b), 0);
}

int32_t glue_ordoSetWQPTimeZone2(ordoGlueRec *glue, uint8_t zone) {
    return vendor(glue, kPrinter, 16417, Block{}.u8(zone));
}

int32_t glue_ordoSetFixCustomMedia(ordoGlueRec *glue, uint16_t media) {
    return vendor(glue, kPrinter, 16420, Block{}.u16(media));
}

int32_t glue_ordoSetAppointMediaTypeEx(ordoGlueRec *glue, uint16_t type) {
    return vendor(glue, kPrinter, 16422, Block{}.u16(type));
}

int32_t glue_ordoSetMediaListNumber(ordoGlueRec *glue, uint8_t number) {
    return vendor(glue, kPrinter, 16400, Block{}.u8(number));
}

int32_t glue_ordoSetWQPPaperAmount(ordoGlueRec *glue, uint32_t amount, uint16_t a, uint16_t b) {
    return vendor(glue, kPrinter, 16391, Block{}.u32(amount).u16(a).u16(b).u8(1));
}

int32_t glue_ordoSetWQPPrintAdjustment(ordoGlueRec *glue, uint32_t count, const uint32_t *values) {
    return wordList(glue, kPrinter, 16389, count, values, 0);
}

int32_t glue_ordoSetWQPHeadCalibrationInfo(ordoGlueRec *glue, const uint32_t *value1,
                                           const uint32_t *value7, const uint32_t *value8,
                                           const uint32_t *value9, const uint32_t *value12,
                                           const uint32_t *value13) {
    const std::pair<uint8_t, const uint32_t *> tagged[] = {
        {1, value1}, {7, value7}, {8, value8}, {9, value9}, {12, value12}, {13, value13}};
    Block b;
    // Placeholder for the number of entries, raised in place as each one is appended. With value1
    // = 5 and value8 = 300 the block is 02 01 00 05 08 01 2C; with all pointers null it is the
    // single byte 0.
    b.u8(0);
    for (const auto &[tag, value] : tagged) {
        if (value == nullptr) continue;
        b.u8(tag).u16(uint16_t(*value));
        ++b.bytes[0];
    }
    return vendor(glue, kPrinter, 16388, b, 0, Status11::special);
}

int32_t glue_ordoSetWQPDetailMedia(ordoGlueRec *glue, uint32_t count, const uint32_t *values) {
    return wordList(glue, kMediaObject, 16390, count, values, kSmallReply);
}

int32_t glue_ordoSetPreInfo(ordoGlueRec *glue, uint32_t kind, const ordoPreInfo *record) {
    if (glue == nullptr) return kMissing;
    // Tested before the record, so other kinds succeed even when the record is null.
    if (kind != 12) return 0;
    if (record == nullptr) return kMissing;
    const ordoPreInfo &r = *record;
    Block b;
    // Written field by field because the struct's padding and host byte order must not reach the
    // wire.
    b.u32(r.f1).u8(r.f2).u8(r.f3).u8(r.f4).u16(r.f5).u32(r.f6).u32(r.f7).u8(r.f8).u8(r.f9);
    b.u16(r.f10).u8(r.f11).u8(r.f12);
    // Adds 32 zero bytes after the 23 bytes of fields, 55 in total.
    b.bytes.resize(b.bytes.size() + 32, 0);
    return vendor(glue, kMediaObject, 16394, b, kSmallReply, Status11::special);
}

int32_t glue_ordoSetStringAttribute(ordoGlueRec *glue, uint32_t object, uint16_t attribute,
                                    uint16_t codeSet, const uint8_t *text,
                                    const uint32_t *qualifier) {
    if (glue == nullptr || text == nullptr) return kMissing;
    Block value;
    value.u16(codeSet);
    // The first byte of the text is its length, so length plus one bytes are copied: code set 3
    // and "AB" give 00 03 02 41 42. At most 258 bytes result, which fits the 16-bit size passed
    // on.
    value.bytes.insert(value.bytes.end(), text, text + 1 + text[0]);
    // Set2 writes its key in memory order; the qualifier goes on the wire big-endian.
    uint32_t key = 0;
    if (qualifier != nullptr) key = __builtin_bswap32(*qualifier);
    return glue_ordoSet2(glue, object, attribute, value.bytes.data(), uint16_t(value.bytes.size()),
                         qualifier != nullptr ? &key : nullptr);
}

}  // extern "C"
