/*
 * Sends numbered method calls to the printer object, in one case to a media object, and unpacks
 * the byte-packed replies into the caller's variables, records and handles. Fixed-size answers go
 * through fixedCall, which checks the length once so that the fields can then be read by offset.
 * Counted lists go through reply_records, which cuts the reply into equal slices, and store, which
 * replaces a handle's content with the result. Replies of varying length have parsers of their
 * own, and two functions read object attributes instead of calling a method. Some entry points
 * pass a failure through masked while others return it as it came, so the two kinds of result
 * should not be mixed up when a function is changed.
 */
#include "comm/ordo/ordo_inkjet.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "comm/ordo/ordo_cursor.h"
#include "comm/ordo/ordo_ex.h"
#include "comm/ordo/ordo_outputs.h"
#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_support.h"

using namespace zv::ordo;

namespace {

constexpr int32_t kMissing = -50;
constexpr uint32_t kPrinter = 601;
constexpr uint32_t kMediaObject = 72001;
constexpr std::size_t kSmallReply = 512;
constexpr std::size_t kSessionReply = 0;
// The result of read_attribute_value that is taken as "the object has no such attribute" and,
// unlike other non-zero results, does not end the work.
constexpr int32_t kNotThere = 33;

// A method call whose reply must cover `need` bytes: the reply's bytes, or the failure.
int32_t fixedCall(ordoGlueRec *glue, uint32_t object, uint16_t method,
                  std::span<const uint8_t> parameters, std::size_t need, MethodReply &reply,
                  std::size_t capacity = kSessionReply) {
    // The call's own failure comes first; the length is judged only for a call that succeeded, so
    // a short reply stays distinguishable from a failed call.
    if (const int32_t rc = call_method(glue, object, method, parameters, reply, capacity); rc != 0)
        return rc;
    // `need` must be one more than the highest offset the caller reads: with need 4, bytes 0 to 3
    // may be used without further checks. A longer reply is accepted and its tail ignored.
    return reply.received >= need ? 0 : kOrdoStatusShort;
}

// Stores `items` as the whole content of a handle; false when it cannot be resized.
template <typename T>
bool store(McdHandle handle, const std::vector<T> &items) {
    // The handle is resized to exactly the items' bytes, so earlier content is replaced, not
    // appended to: three u32 items make it 12 bytes, and an empty list makes it 0.
    if (Mcd_Mem_SetHandleSize(handle, int32_t(items.size() * sizeof(T))) != MCD_NO_ERR)
        return false;
    // An empty list has nothing to copy, and after a resize to zero neither pointer need be
    // usable.
    if (!items.empty()) std::memcpy(handle->data, items.data(), items.size() * sizeof(T));
    return true;
}

// These three readers check no bounds. The caller must have secured the bytes beforehand, through
// fixedCall's `need`, a record's width or a size test; u32At at offset 15, for instance, needs 19
// bytes.
uint8_t u8At(std::span<const uint8_t> r, std::size_t at) {
    return r[at];
}
uint16_t u16At(std::span<const uint8_t> r, std::size_t at) {
    return ordoGet16(r.data() + at);
}
uint32_t u32At(std::span<const uint8_t> r, std::size_t at) {
    return ordoGet32(r.data() + at);
}

// The four format functions: a one-byte answer into `out`, which holds `failed` when the call
// does not answer.
int32_t byteResult(ordoGlueRec *glue, uint16_t method, std::span<const uint8_t> parameters,
                   uint8_t *out, std::optional<uint8_t> failed) {
    // The null checks for the four callers are made here, so they can pass their arguments on
    // unchecked.
    if (glue == nullptr || out == nullptr) return kMissing;
    *out = 0;
    // Zero is stored before the call, so without a `failed` value a failing call leaves 0 behind,
    // which looks the same as an answer of 0; the return value has to tell them apart.
    MethodReply reply;
    const int32_t rc = fixedCall(glue, kPrinter, method, parameters, 1, reply, kSmallReply);
    if (rc == 0) {
        *out = reply.bytes[0];
    } else if (failed) {
        *out = *failed;
    }
    return masked(rc);
}

// {u8 n, n u16} into a caller's array of `*count` entries.
int32_t wordsIntoRoom(ordoGlueRec *glue, uint32_t object, uint16_t method, std::size_t capacity,
                      uint32_t *count, uint32_t *values) {
    // `*count` goes in as the room in `values` and comes out as the number of words in the reply.
    // The words are widened from u16 to u32.
    if (glue == nullptr || count == nullptr) return kMissing;
    const uint8_t parameters[] = {0};
    MethodReply reply;
    const int32_t rc = call_method(glue, object, method, parameters, reply, capacity);
    if (rc != 0) {
        *count = 0;
        return masked(rc);
    }
    const auto records = reply_records(reply.data(), 0, 1, 2);
    // Values are written only when all of them fit. With room for 4 and 6 in the reply, nothing is
    // stored, yet *count becomes 6 and the result is 0, so the caller must compare the returned
    // count with its room. A null `values` can be used to ask for the number alone.
    if (values != nullptr && *count >= records.size()) {
        for (std::size_t i = 0; i < records.size(); ++i) values[i] = u16At(records[i], 0);
    }
    *count = uint32_t(records.size());
    return 0;
}

// Three one-value-per-record columns into three handles of u32.
int32_t threeColumns(const std::vector<std::span<const uint8_t>> &records,
                     const std::size_t (&at)[3], const std::size_t (&width)[3], McdHandle out1,
                     McdHandle out2, McdHandle out3, uint32_t *count) {
    // Turns rows into columns: `at` gives each field's offset within a record and `width` its
    // size, where 2 reads a u16 and any other value a single byte. Offset plus width must stay
    // inside the record width given to reply_records.
    std::vector<uint32_t> columns[3];
    for (const auto &r : records) {
        for (int k = 0; k < 3; ++k)
            columns[k].push_back(width[k] == 2 ? u16At(r, at[k]) : u8At(r, at[k]));
    }
    *count = uint32_t(records.size());
    const McdHandle handles[] = {out1, out2, out3};
    // The handles are filled one after the other, so when the second cannot be resized the first
    // already holds its new column and *count the new number. On failure the outputs must not be
    // used as a set.
    for (int k = 0; k < 3; ++k) {
        if (!store(handles[k], columns[k])) return kOrdoInkjetNoMemory;
    }
    return 0;
}

// {u16 n, n u16} into a handle of u16.
int32_t u16List(ordoGlueRec *glue, uint16_t method, std::span<const uint8_t> parameters,
                McdHandle values, uint16_t *count) {
    if (glue == nullptr || values == nullptr || count == nullptr) return kMissing;
    MethodReply reply;
    if (const int32_t rc = call_method(glue, kPrinter, method, parameters, reply); rc != 0)
        return rc;
    // A reply too short for its two-byte count yields no records, so it ends as an empty list with
    // result 0 and not as a short-reply status.
    std::vector<uint16_t> read;
    for (const auto &r : reply_records(reply.data(), 0, 2, 2)) read.push_back(u16At(r, 0));
    *count = uint16_t(read.size());
    return store(values, read) ? 0 : kOrdoInkjetNoMemory;
}

// Reads a String8 at the cursor into a 256-byte String8 buffer.
bool string8(Cursor &in, uint8_t *out) {
    // One length byte is followed by that many bytes of text. As the length is at most 255, the
    // copy with its length byte fits the 256-byte buffer; a null `out` just moves the cursor past
    // the string.
    uint8_t length = 0;
    if (!in.u8(length) || in.left() < length) return false;
    if (out != nullptr) {
        out[0] = length;
        std::memcpy(out + 1, in.here(), length);
    }
    return in.skip(length);
}

}  // namespace

// Cuts a counted list out of a reply: the count, one or two bytes wide, stands at `offset`, and
// the records follow it directly. The slices are views into `reply` and own nothing, so the
// reply's bytes must outlive them and stay unmoved.
std::vector<std::span<const uint8_t>> zv::ordo::reply_records(std::span<const uint8_t> reply,
                                                              std::size_t offset,
                                                              std::size_t countBytes,
                                                              std::size_t width) {
    std::vector<std::span<const uint8_t>> out;
    // A reply that ends before its count gives no records, the same as a count of zero; callers
    // that must tell the two apart test the size themselves. The width test also keeps the
    // division below from dividing by zero.
    if (reply.size() < offset + countBytes || width == 0) return out;
    const std::size_t claimed = countBytes == 1 ? reply[offset] : ordoGet16(reply.data() + offset);
    const std::span<const uint8_t> body = reply.subspan(offset + countBytes);
    // The stated count is cut down to the whole records present: a count of 5 with width 3 and 10
    // bytes of body gives 3 records, and the odd last byte is dropped.
    const std::size_t n = std::min(claimed, body.size() / width);
    for (std::size_t i = 0; i < n; ++i) out.push_back(body.subspan(i * width, width));
    return out;
}

// Both size tests come before the first store, so a false result leaves `name` and `out` as they
// were. `name` needs room for 41 bytes.
bool zv::ordo::parse_calibration_info2(std::span<const uint8_t> r, uint8_t *name,
                                       ordoWQPCalibrationInfo2 &out) {
    if (r.size() < 5) return false;
    // Byte 4 decides the layout. When it is zero, 5 bytes are enough and only v1, v2 and valid are
    // set; otherwise the last field read is byte 82, hence the 83 bytes required.
    const bool valid = r[4] != 0;
    if (valid && r.size() < 83) return false;
    out.v1 = u16At(r, 1);
    out.v2 = r[3];
    out.valid = r[4];
    // The name and the fields from v3 on keep what the caller had in them, so `valid` must be
    // looked at before they are used.
    if (!valid) return true;
    out.v3 = u16At(r, 8);
    // The name is a fixed 40-byte field without a length of its own in the reply, so the String8
    // length is set to 40, whatever padding the field may hold.
    name[0] = 40;
    std::memcpy(name + 1, r.data() + 10, 40);
    out.v4 = r[50];
    out.v5 = u32At(r, 51);
    out.v6 = u32At(r, 55);
    out.v7[0] = r[59];
    out.v7[1] = r[60];
    out.v7[2] = r[61];
    // The fourth byte comes from offset 63, not 62, so the four cannot be merged into one copy.
    out.v7[3] = r[63];
    out.v8 = u32At(r, 64);
    out.v9 = u32At(r, 68);
    std::memcpy(out.v10, r.data() + 72, 4);
    out.v11 = u16At(r, 76);
    // From here the fields are not read in offset order: v13 takes bytes 78 and 79, and v12 byte
    // 80.
    out.v12 = r[80];
    out.v13 = u16At(r, 78);
    out.v14 = r[81];
    out.v15 = r[82];
    return true;
}

bool zv::ordo::parse_job_complete(std::span<const uint8_t> r, uint8_t *a, uint16_t *b, uint32_t *c,
                                  uint16_t *d, uint8_t *name1, uint16_t *e, uint8_t *name2) {
    // The two strings make later offsets depend on earlier lengths, so a cursor walks the reply.
    // Everything lands in locals first, and a reply that breaks off halfway changes none of the
    // caller's outputs. With both strings empty the shortest complete reply is 13 bytes.
    Cursor in(r.data(), r.size());
    uint8_t va = 0;
    uint16_t vb = 0, vd = 0, ve = 0;
    uint32_t vc = 0;
    uint8_t n1[256] = {}, n2[256] = {};
    if (!in.u8(va) || !in.u16(vb) || !in.u32(vc) || !in.u16(vd) || !string8(in, n1) ||
        !in.u16(ve) || !string8(in, n2))
        return false;
    *a = va;
    *b = vb;
    *c = vc;
    *d = vd;
    *e = ve;
    // Only the length byte and the text it counts are copied. The caller's buffer therefore needs
    // up to 256 bytes, and anything behind the text keeps its old content.
    std::memcpy(name1, n1, std::size_t(n1[0]) + 1);
    std::memcpy(name2, n2, std::size_t(n2[0]) + 1);
    return true;
}

// Decodes one attribute value into its own part of `out` and leaves the other parts alone, so
// several attributes can be gathered in one record by successive calls. An attribute number not
// listed here counts as a failure.
bool zv::ordo::parse_mismatch_attribute(uint16_t attribute, std::span<const uint8_t> value,
                                        ordoWQPMediumMismatch &out) {
    Cursor in(value.data(), value.size());
    switch (attribute) {
        case 283: {
            const auto records = reply_records(value, 3, 1, 4);
            // Three bytes are passed over and the fourth is the count. Without this test a value
            // that lacks the count would look like a valid empty list.
            if (value.size() < 4) return false;
            std::vector<uint32_t> ids;
            for (const auto &r : records) ids.push_back(u32At(r, 0));
            out.count283 = uint8_t(ids.size());
            // With no handle in the record only the number is reported. The count is set before
            // the store, so it is already changed when the handle cannot be resized.
            return out.values283 == nullptr || store(out.values283, ids);
        }
        case 2029: {
            uint8_t a = 0;
            uint16_t b = 0;
            uint32_t c = 0, d = 0;
            // One byte is skipped between the first two fields, which makes the layout 12 bytes.
            // Locals hold the fields until all have been read, so a short value leaves the record
            // untouched.
            if (!in.u8(a) || !in.skip(1) || !in.u16(b) || !in.u32(c) || !in.u32(d)) return false;
            out.a2029 = a;
            out.b2029 = b;
            out.c2029 = c;
            out.d2029 = d;
            return true;
        }
        case 2214: {
            uint8_t a = 0;
            uint16_t b = 0;
            if (!in.u8(a) || !in.u16(b)) return false;
            out.kind2214 = a;
            out.value2214 = b;
            return true;
        }
        case 2410: return in.u16(out.value2410);
        default: return false;
    }
}

extern "C" {

int32_t glue_ordoGetWQPTestPrint2Status(ordoGlueRec *glue, uint32_t *status) {
    if (glue == nullptr || status == nullptr) return kMissing;
    // Uses the same method as glue_ordoWQPTestPrint2Ex, with 142 in the place of the pattern and a
    // kind of 0; here just byte 2 of the reply is wanted, so 3 bytes suffice.
    const uint8_t parameters[] = {142, 0, 0, 0};
    MethodReply reply;
    const int32_t rc = fixedCall(glue, kPrinter, 16419, parameters, 3, reply);
    if (rc == 0) *status = reply.bytes[2];
    return rc;
}

int32_t glue_ordoWQPTestPrint2Ex(ordoGlueRec *glue, uint8_t *pattern, uint8_t kind, uint8_t *a,
                                 uint8_t *b) {
    // `pattern` is both input and output: its value is sent, and after a successful call it holds
    // byte 0 of the reply. Byte 1 of the reply is not handed on.
    if (glue == nullptr || pattern == nullptr || a == nullptr || b == nullptr) return kMissing;
    const uint8_t parameters[] = {*pattern, kind, 0, 0};
    MethodReply reply;
    const int32_t rc = fixedCall(glue, kPrinter, 16419, parameters, 4, reply);
    if (rc != 0) return rc;
    *pattern = reply.bytes[0];
    *a = reply.bytes[2];
    *b = reply.bytes[3];
    return 0;
}

int32_t glue_ordoGetWQPPrintRemainTime(ordoGlueRec *glue, ordoWQPRemainTime *record) {
    if (glue == nullptr || record == nullptr) return kMissing;
    MethodReply reply;
    const int32_t rc = fixedCall(glue, kPrinter, 16412, {}, 20, reply);
    if (rc != 0) return rc;
    const auto r = reply.data();
    record->a = u16At(r, 0);
    record->b = r[2];
    // The four u32 values start at offset 3 and so lie at 3, 7, 11 and 15; the last ends just
    // before the byte at 19, which accounts for the 20 bytes required.
    for (int i = 0; i < 4; ++i) record->c[i] = u32At(r, 3 + 4 * i);
    record->d = r[19];
    return 0;
}

int32_t glue_ordoGetWQPLoadedMediaInfo(ordoGlueRec *glue, uint8_t *medium) {
    if (glue == nullptr || medium == nullptr) return kMissing;
    MethodReply reply;
    const int32_t rc = fixedCall(glue, kPrinter, 16410, {}, 1, reply);
    if (rc == 0) *medium = reply.bytes[0];
    return rc;
}

int32_t glue_ordoColorCheckSchedule(ordoGlueRec *glue, uint8_t mode, uint8_t *a, uint32_t *b,
                                    uint32_t *c, uint8_t *d, uint8_t *e) {
    if (glue == nullptr || a == nullptr || b == nullptr || c == nullptr || d == nullptr ||
        e == nullptr)
        return kMissing;
    // The current values of all five pointers are sent along whatever the mode, so the caller must
    // initialise them even when it only wants to read. Bytes not assigned here, such as the
    // thirteenth, go out as zero.
    uint8_t parameters[13] = {mode, *a};
    ordoPut32(parameters + 2, *b);
    ordoPut32(parameters + 6, *c);
    parameters[10] = *d;
    parameters[11] = *e;
    MethodReply reply;
    const int32_t rc = fixedCall(glue, kPrinter, 16441, parameters, 12, reply);
    if (rc != 0) return rc;
    // The reply repeats the order of the parameters, with byte 0 left unread. The outputs are
    // replaced only now, so after a failure they still hold what was sent.
    const auto r = reply.data();
    *a = r[1];
    *b = u32At(r, 2);
    *c = u32At(r, 6);
    *d = r[10];
    *e = r[11];
    return 0;
}

int32_t glue_ordoColorCheckThreshold(ordoGlueRec *glue, uint8_t mode, uint8_t *a, uint16_t *b,
                                     uint8_t *c) {
    if (glue == nullptr || a == nullptr || b == nullptr || c == nullptr) return kMissing;
    // The u16 goes out high byte first: 0x0102 becomes 1, 2. As in the schedule call, `a` and `b`
    // must hold values on entry, while `c` is output only.
    const uint8_t parameters[6] = {mode, *a, uint8_t(*b >> 8), uint8_t(*b), 0, 0};
    MethodReply reply;
    const int32_t rc = fixedCall(glue, kPrinter, 16440, parameters, 5, reply);
    if (rc != 0) return rc;
    *a = reply.bytes[1];
    *b = u16At(reply.data(), 2);
    *c = reply.bytes[4];
    return 0;
}

int32_t glue_ordoWQPCalibrationAdjust(ordoGlueRec *glue, uint8_t kind, uint8_t *value,
                                      uint8_t *extra) {
    if (glue == nullptr) return kMissing;
    // With no value there is nothing to adjust, so this counts as success and no call is made.
    if (value == nullptr) return 0;
    const uint8_t parameters[7] = {1, kind, 0, 0, *value, 0, 0};
    MethodReply reply;
    const int32_t rc = fixedCall(glue, kPrinter, 16438, parameters, 6, reply);
    if (rc != 0) return rc;
    *value = reply.bytes[4];
    // `extra` is not part of the null checks above and is written through put.
    put(extra, reply.bytes[5]);
    return 0;
}

int32_t glue_ordoGetWQPChangeMode(ordoGlueRec *glue, uint8_t x, uint8_t y, uint8_t *a, uint8_t *b,
                                  uint16_t *c, uint8_t *d) {
    if (glue == nullptr || a == nullptr || b == nullptr || c == nullptr || d == nullptr)
        return kMissing;
    const uint8_t parameters[9] = {1, x, y};
    MethodReply reply;
    // The reply fields used start at byte 3 and end with byte 7, hence the 8 bytes required.
    const int32_t rc = fixedCall(glue, kPrinter, 16418, parameters, 8, reply);
    if (rc != 0) return rc;
    *a = reply.bytes[3];
    *b = reply.bytes[4];
    *c = u16At(reply.data(), 5);
    *d = reply.bytes[7];
    return 0;
}

int32_t glue_ordoWQPQuickFormat(ordoGlueRec *glue, uint8_t mode, uint8_t *result) {
    const uint8_t parameters[] = {mode};
    // A call that does not answer leaves 2 in *result, as it does for the normal format; the
    // progress query uses 200 instead.
    return byteResult(glue, 16399, parameters, result, 2);
}

int32_t glue_ordoWQPNormalFormat(ordoGlueRec *glue, uint8_t *result) {
    return byteResult(glue, 16397, {}, result, 2);
}

int32_t glue_ordoWQPGetNormalFormatProgress(ordoGlueRec *glue, uint8_t *progress) {
    return byteResult(glue, 16398, {}, progress, 200);
}

int32_t glue_ordoWQPCheckDisk(ordoGlueRec *glue, uint8_t *result) {
    // No failure value is given, so *result is 0 after a failed call.
    return byteResult(glue, 16396, {}, result, std::nullopt);
}

int32_t glue_ordoGetWQPPartsLevel(ordoGlueRec *glue, uint8_t kind, ordoWQPPartsLevel *record) {
    if (glue == nullptr || kind == 0 || record == nullptr) return kMissing;
    MethodReply reply;
    const int32_t rc = fixedCall(glue, kPrinter, 16393, {}, 6, reply, kSmallReply);
    // Any kind except 0 makes the call, but the record is filled for kind 3 alone. For other kinds
    // the result can be 0 with the record unchanged.
    if (rc == 0 && kind == 3) {
        record->a = u32At(reply.data(), 0);
        record->b = reply.bytes[4];
        record->c = reply.bytes[5];
    }
    return masked(rc);
}

int32_t glue_ordoGetWQPPaperAmount(ordoGlueRec *glue, uint32_t *a, uint16_t *b, uint16_t *c,
                                   uint8_t *d) {
    if (glue == nullptr || d == nullptr) return kMissing;
    // These three are cleared before the call, so a failure leaves zeros in them, whereas `d`,
    // whose value is sent as the last parameter byte, keeps what the caller put there.
    put(a, 0);
    put(b, 0);
    put(c, 0);
    const uint8_t parameters[9] = {0, 0, 0, 0, 0, 0, 0, 0, *d};
    MethodReply reply;
    const int32_t rc = fixedCall(glue, kPrinter, 16391, parameters, 9, reply, kSmallReply);
    if (rc == 0) {
        const auto r = reply.data();
        put(a, u32At(r, 0));
        put(b, u16At(r, 4));
        put(c, u16At(r, 6));
        *d = r[8];
    }
    return masked(rc);
}

int32_t glue_ordoGetWQPJobCompleteInfo(ordoGlueRec *glue, uint8_t *a, uint16_t *b, uint32_t *c,
                                       uint16_t *d, uint8_t *name1, uint16_t *e, uint8_t *name2) {
    if (glue == nullptr || a == nullptr || b == nullptr || c == nullptr || d == nullptr ||
        name1 == nullptr || e == nullptr || name2 == nullptr)
        return kMissing;
    MethodReply reply;
    if (const int32_t rc = call_method(glue, kPrinter, 16435, {}, reply); rc != 0) return rc;
    // The length depends on the two names, so no fixed size can be demanded of the call; the
    // parser finds a short reply instead.
    return parse_job_complete(reply.data(), a, b, c, d, name1, e, name2) ? 0 : kOrdoStatusShort;
}

int32_t glue_ordoGetWQPDetailMedia(ordoGlueRec *glue, uint32_t *count, uint32_t *values) {
    return wordsIntoRoom(glue, kMediaObject, 16390, kSmallReply, count, values);
}

int32_t glue_ordoGetWQPPrintAdjustment(ordoGlueRec *glue, uint32_t *count, uint32_t *values) {
    return wordsIntoRoom(glue, kPrinter, 16389, kSessionReply, count, values);
}

int32_t glue_ordoGetHeadCalibration(ordoGlueRec *glue, uint32_t *code1, uint32_t *code7,
                                    uint32_t *code8, uint32_t *code9, uint32_t *code12,
                                    uint32_t *code13, uint32_t *code21, uint32_t *code2,
                                    uint32_t *code3, uint32_t *code22, uint32_t *flags) {
    if (glue == nullptr) return kMissing;
    // Ties each code in the reply to its output and to its bit in `flags`. The bits do not follow
    // from the codes: 2, 3 and 22 start at 0x4000. A new code needs a row with an unused bit.
    const struct {
        uint8_t code;
        uint32_t *out;
        uint32_t bit;
    } slots[] = {{1, code1, 0x1},    {7, code7, 0x2},      {8, code8, 0x4},    {9, code9, 0x8},
                 {12, code12, 0x10}, {13, code13, 0x20},   {21, code21, 0x40}, {2, code2, 0x4000},
                 {3, code3, 0x8000}, {22, code22, 0x10000}};
    // Clearing comes before the call, so a failed call leaves zeros and no flags. After a
    // successful one, the flags tell a reported zero from a code that did not occur.
    for (const auto &s : slots) put(s.out, 0);
    put(flags, 0);
    MethodReply reply;
    if (const int32_t rc = call_method(glue, kPrinter, 16386, {}, reply); rc != 0)
        return masked(rc);
    uint32_t seen = 0;
    // A reply with records for codes 1 and 12 gives flags 0x1 | 0x10 = 0x11. When a code occurs
    // twice the later record wins, and codes without a row are passed over.
    for (const auto &r : reply_records(reply.data(), 0, 1, 3)) {
        for (const auto &s : slots) {
            if (s.code != r[0]) continue;
            put(s.out, u16At(r, 1));
            seen |= s.bit;
        }
    }
    put(flags, seen);
    return 0;
}

int32_t glue_ordoGetWQPLoadedMediaInfo2(ordoGlueRec *glue, McdHandle out1, McdHandle out2,
                                        McdHandle out3, uint32_t *count) {
    if (glue == nullptr || out1 == nullptr || out2 == nullptr || out3 == nullptr ||
        count == nullptr)
        return kMissing;
    MethodReply reply;
    if (const int32_t rc = call_method(glue, kPrinter, 16424, {}, reply); rc != 0) return rc;
    // Records are 5 bytes wide though only the first 4 are used; the width must stay 5, or every
    // record after the first would be read from the wrong place.
    return threeColumns(reply_records(reply.data(), 0, 1, 5), {0, 1, 2}, {1, 1, 2}, out1, out2,
                        out3, count);
}

int32_t glue_ordoGetWQPCustomMediaInfo(ordoGlueRec *glue, uint16_t kind, McdHandle out1,
                                       McdHandle out2, McdHandle out3, uint32_t *count) {
    if (glue == nullptr || out1 == nullptr || out2 == nullptr || out3 == nullptr ||
        count == nullptr)
        return kMissing;
    const uint8_t parameters[] = {uint8_t(kind >> 8), uint8_t(kind), 0};
    MethodReply reply;
    if (const int32_t rc = call_method(glue, kPrinter, 16421, parameters, reply); rc != 0)
        return rc;
    // The count stands at offset 2 here, so the two bytes before it are skipped.
    return threeColumns(reply_records(reply.data(), 2, 1, 3), {0, 1, 2}, {1, 1, 1}, out1, out2,
                        out3, count);
}

int32_t glue_ordoGetWQPTargetCharacter(ordoGlueRec *glue, uint8_t kind, uint16_t id,
                                       McdHandle values, uint16_t *count) {
    const uint8_t parameters[] = {kind, uint8_t(id >> 8), uint8_t(id)};
    // The null checks are left to u16List; building the parameters touches none of the pointers.
    return u16List(glue, 16406, parameters, values, count);
}

int32_t glue_ordoGetWQPZentaiChoseiData(ordoGlueRec *glue, McdHandle values, uint16_t *count) {
    return u16List(glue, 16405, {}, values, count);
}

int32_t glue_ordoGetInktankMaxAmount(ordoGlueRec *glue, McdHandle tanks, uint32_t *words) {
    if (glue == nullptr || tanks == nullptr || words == nullptr) return kMissing;
    MethodReply reply;
    if (const int32_t rc = call_method(glue, kPrinter, 16402, {}, reply, kSmallReply); rc != 0)
        return masked(rc);
    // *words counts two words for each tank and not the tanks: 4 records give 8.
    std::vector<ordoWQPInkTank> read;
    for (const auto &r : reply_records(reply.data(), 0, 1, 3)) read.push_back({r[0], u16At(r, 1)});
    *words = uint32_t(2 * read.size());
    store(tanks, read);  // a handle that cannot grow keeps what it held
    return 0;
}

int32_t glue_ordoGetWQPInkAccumulatedInfo(ordoGlueRec *glue, ordoWQPAccumulated *record) {
    if (glue == nullptr || record == nullptr || record->entries == nullptr) return kMissing;
    MethodReply reply;
    if (const int32_t rc = call_method(glue, kPrinter, 16411, {}, reply); rc != 0)
        return masked(rc);
    std::vector<ordoWQPInkAccumulation> read;
    // Each record is a byte, a u32 and a byte, 6 in all. The u32 starts at an odd offset, so the
    // fields are picked out one by one and the records are not copied as structs.
    for (const auto &r : reply_records(reply.data(), 0, 1, 6))
        read.push_back({r[0], u32At(r, 1), r[5]});
    record->count = uint8_t(read.size());
    store(record->entries, read);
    return 0;
}

int32_t glue_ordoGetWQPMediumAccumulatedInfo(ordoGlueRec *glue, ordoWQPAccumulated *record) {
    if (glue == nullptr || record == nullptr || record->entries == nullptr) return kMissing;
    MethodReply reply;
    if (const int32_t rc = call_method(glue, kPrinter, 16409, {}, reply); rc != 0)
        return masked(rc);
    std::vector<ordoWQPMediumAccumulation> read;
    // The fields take 2 + 4 + 1 + 4 + 1 + 1 = 13 bytes. The one-byte count in the reply keeps the
    // number within the uint8_t of the record.
    for (const auto &r : reply_records(reply.data(), 0, 1, 13))
        read.push_back({u16At(r, 0), u32At(r, 2), r[6], u32At(r, 7), r[11], r[12]});
    record->count = uint8_t(read.size());
    store(record->entries, read);
    return 0;
}

int32_t glue_ordoGetWQPCalibrationInfo(ordoGlueRec *glue, ordoWQPCalibrationList *record) {
    if (glue == nullptr || record == nullptr || record->entries == nullptr) return kMissing;
    const uint8_t parameters[] = {1, 0};
    MethodReply reply;
    if (const int32_t rc = call_method(glue, kPrinter, 16403, parameters, reply); rc != 0)
        return rc;
    // Byte 0 is a value of its own and the list's count follows at byte 1. This test covers the
    // read of byte 0 below; a reply of just that byte gives an empty list.
    if (reply.received < 1) return kOrdoStatusShort;
    std::vector<ordoWQPCalibrationEntry> read;
    for (const auto &r : reply_records(reply.data(), 1, 1, 14)) {
        ordoWQPCalibrationEntry entry{r[0], r[1], u16At(r, 2), r[4], {}, r[13]};
        // The date's bytes begin at offset 5 and must end before the entry's last field at 13,
        // which leaves it 8 bytes.
        ORDO2MacDateTime(r.data() + 5, &entry.dateTime, 0);
        read.push_back(entry);
    }
    record->value = reply.bytes[0];
    record->count = uint8_t(read.size());
    return store(record->entries, read) ? 0 : kOrdoInkjetNoMemory;
}

int32_t glue_ordoGetWQPCalibrationInfo2(ordoGlueRec *glue, uint8_t kind, uint16_t id, uint8_t sub,
                                        uint8_t *name, ordoWQPCalibrationInfo2 *info) {
    if (glue == nullptr || name == nullptr || info == nullptr) return kMissing;
    // The method is sent all 84 bytes; those after `sub` are zero.
    uint8_t parameters[84] = {kind, 0, 0, 0, 1, uint8_t(id >> 8), uint8_t(id), sub};
    MethodReply reply;
    if (const int32_t rc = call_method(glue, kPrinter, 16439, parameters, reply); rc != 0)
        return rc;
    return parse_calibration_info2(reply.data(), name, *info) ? 0 : kOrdoStatusShort;
}

int32_t glue_ordoGetWQPDocumentList(ordoGlueRec *glue, uint32_t job, McdHandle documents,
                                    uint32_t *count) {
    if (glue == nullptr || documents == nullptr) return kMissing;
    std::vector<uint8_t> value;
    const int32_t rc = read_attribute_value(glue, job, 2027, value);
    // A job without the attribute counts as success, but neither the handle nor *count is touched,
    // so the caller should set both beforehand.
    if (rc == kNotThere) return 0;
    if (rc != 0) return rc;
    std::vector<uint32_t> ids;
    // reply_records takes the two-byte count as unsigned, so 0xFFFF would mean as many ids as the
    // value holds; the sign test below prevents that.
    const auto records = reply_records(value, 0, 2, 4);
    // The count is signed: a negative one lists nothing.
    if (value.size() >= 2 && int16_t(ordoGet16(value.data())) > 0)
        for (const auto &r : records) ids.push_back(u32At(r, 0));
    if (!store(documents, ids)) return kOrdoInkjetNoMemory;
    // Written only once the ids are in the handle, so after a memory failure the count keeps its
    // old value.
    put(count, ids.size());
    return 0;
}

int32_t glue_ordoGetWQPJobMediumMismatch(ordoGlueRec *glue, uint32_t job, uint32_t document,
                                         ordoWQPMediumMismatch *mismatch, uint32_t what) {
    if (glue == nullptr || mismatch == nullptr) return kMissing;
    // Maps the bits of `what` to attribute reads; one set bit of a group is enough for the whole
    // attribute. For example, 0x43 reads 283 from the job and 2214 from the document, and skips
    // the other two.
    const struct {
        uint32_t bits;
        bool ofJob;
        uint16_t attribute;
    } reads[] = {{0x40, true, 283}, {0x3C, false, 2029}, {0x03, false, 2214}, {0x80, false, 2410}};
    int32_t result = 0;
    for (const auto &r : reads) {
        if ((what & r.bits) == 0) continue;
        std::vector<uint8_t> value;
        const int32_t rc = read_attribute_value(glue, r.ofJob ? job : document, r.attribute, value);
        // Absence is reported for 2410 alone: if it is missing the function returns 33, while a
        // missing 283, 2029 or 2214 is passed over and its part of the record stays as it was.
        if (r.attribute == 2410) result = rc;
        if (rc == kNotThere) continue;
        // Any other failure ends the loop, with the parts read before it already stored in the
        // record.
        if (rc != 0) return rc;
        if (!parse_mismatch_attribute(r.attribute, value, *mismatch)) return kOrdoStatusShort;
    }
    return result;
}

}  // extern "C"
