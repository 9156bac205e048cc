// The job-level builders: JobStart2 and its attribute elements, SetJob members, JobEnd.
#include <cstring>

#include "comm/ordo/ordo_builders.h"
#include "comm/ordo/ordo_events.h"
#include "comm/ordo/ordo_jobstream.h"
#include "comm/ordo/ordo_value_writer.h"

using namespace zv::ordo;

namespace {

// Builds the job-level bytes: the packets that open, modify and end a job, and the attribute
// elements that travel inside the opening one. Callers first pack elements one after another into
// a buffer of their own, then pass that block with its count and length to the start builder.
// SetJob values are packets in their own right and use the same fill lambdas under another
// carrier. Small helpers check lengths, cut names to fixed widths and pack times, so the exported
// functions mostly pair an id with a layout. A result of 0 means the input was refused.
constexpr std::size_t kNameWidth = 20;
constexpr std::size_t kClientIdName = 16;

// Builds one attribute element, not a whole packet. The secrecy argument is passed on to
// buildValue; the password, authentication and account setters give `secret`, while the rest rely
// on the plain default.
int32_t element(uint8_t *buffer, uint16_t id, auto &&fill, Secrecy secrecy = Secrecy::plain) {
    return buildValue(buffer, Carrier::element, id, fill, secrecy);
}

int32_t setJob(uint8_t *buffer, uint16_t id, auto &&fill, Secrecy secrecy = Secrecy::plain) {
    return buildValue(buffer, Carrier::setJob, id, fill, secrecy);
}

int32_t elementU8(uint8_t *buffer, uint16_t id, uint32_t value) {
    return buildU8(buffer, Carrier::element, id, value);
}

// Shared by the name and owner setters. Null text is refused, so a missing string gives no element
// at all instead of an empty one.
int32_t elementCodeSet(uint8_t *buffer, uint16_t id, uint16_t codeSet, const uint8_t *text) {
    if (text == nullptr) return 0;
    return element(buffer, id, [&](ValueOut &out) { out.codeSetString(codeSet, text); });
}

int32_t setJobCodeSet(uint8_t *buffer, uint16_t id, uint16_t codeSet, const uint8_t *text) {
    if (text == nullptr) return 0;
    return setJob(buffer, id, [&](ValueOut &out) { out.codeSetString(codeSet, text); });
}

// Packs into a local array of eight bytes first, so the element always carries the packed form and
// the layout of DateTimeRec never reaches the packet.
int32_t elementTime(uint8_t *buffer, uint16_t id, const DateTimeRec *time) {
    if (time == nullptr) return 0;
    uint8_t packed[8];
    zv::ordo::packDateTime(*time, packed);
    return element(buffer, id, [&](ValueOut &out) { out.bytes(packed, sizeof packed); });
}

// A field of a u8 length and bytes: refused when the length is wider than its byte or the
// bytes are missing.
bool countedFits(uint32_t length, const uint8_t *bytes) {
    return length <= kCountU8Max && (bytes != nullptr || length == 0);
}

// A String8 as a zero-terminated text cut to `width` bytes, zero-padded.
void putFixedText(ValueOut &out, const uint8_t *s, std::size_t width) {
    // Counts bytes up to the first of three limits: the string's own length, the width, or a zero
    // byte. With a width of 16, a string of 3 gives 3 bytes and 13 zeros, while one of 40 is cut
    // to 16 and has no terminator. Testing the length before reading a byte keeps the read inside
    // the string.
    std::size_t n = 0;
    if (s != nullptr) {
        const std::size_t length = s[0];
        while (n < length && n < width && s[1 + n] != 0) ++n;
        out.bytes(s + 1, n);
    }
    // Runs for a null string too, where n is still 0, so the field is all zeros and the fields
    // behind it keep their offsets.
    out.zeros(width - n);
}

// Unlike the counted setters elsewhere, this refuses a null array even for a count of 0. The count
// limit is that of a byte for every fax layout, including those that write the count as 16 bits.
bool faxRecordsFit(uint32_t count, const FaxDestinationRec *records, bool withEncoding) {
    if (records == nullptr || count > kCountU8Max) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const FaxDestinationRec &r = records[i];
        if (r.number == nullptr && r.numberLength != 0) return false;
        // The encoded fields matter only to the two layouts that write them, so the plain ones
        // accept records in which those fields are not filled in.
        if (!withEncoding) continue;
        for (const FaxDestinationField &f : r.encoded) {
            if (f.bytes == nullptr && f.length != 0) return false;
        }
    }
    return true;
}

// Writes the encoding byte once for all encoded fields of a record, each of which then carries its
// own length. An unused field still takes up its length byte.
void putFaxEncoded(ValueOut &out, const FaxDestinationRec &r) {
    out.u8(r.encoding);
    for (const FaxDestinationField &f : r.encoded) out.counted(f.length, f.bytes);
}

}  // namespace

namespace zv::ordo {

void packDateTime(const DateTimeRec &time, uint8_t out[8]) {
    // Moves the start of the week: 2 becomes 1, 7 becomes 6, and 1 becomes 7. A 0 also ends up as
    // 7, so the packed weekday of a valid input is never 0.
    const uint32_t weekday = time.weekday <= 1 ? 7u : uint32_t(time.weekday) - 1;
    // From the top: 12 bits of year, 4 of month, 5 of day, 3 of weekday and 8 zero bits. 15 March
    // 2024 with weekday 6 becomes 0x7E837D00. The masks keep an oversized month or day from
    // spilling into its neighbour.
    const uint32_t date = uint32_t(time.year) << 20 | uint32_t(time.month & 0xF) << 16 |
                          uint32_t(time.day & 0x1F) << 11 | (weekday & 0x7) << 8;
    // The low half holds milliseconds, and 59 seconds give 59000, which fits 16 bits. A time of
    // 13:45:30 becomes 0x0D2D7530.
    const uint32_t clock = uint32_t(time.hour & 0xFF) << 24 | uint32_t(time.minute & 0xFF) << 16 |
                           ((uint32_t(time.second) * 1000) & 0xFFFF);
    // The inner call writes the date and returns the position for the clock, so the order of
    // nesting sets the order of the two words.
    ordoPut32(ordoPut32(out, date), clock);
}

}  // namespace zv::ordo

extern "C" {

// Takes elements that are already packed: `count` is how many there are and `length` their total
// size in bytes. Both limits are tested before the casts to 16 bits, which would otherwise drop
// the high bits. The caller must keep the two in step with the block.
int32_t glue_ordoJobStart2(uint8_t *buffer, uint32_t user0, uint32_t user1, uint32_t count,
                           uint32_t length, const uint8_t *attributes, uint32_t flags) {
    if (buffer == nullptr || count > kCountU16Max || length > kCountU16Max) return 0;
    const _UserInfo user{user0, user1};
    // Only the low byte of `flags` is kept, so bits above 0xFF have no effect.
    const HVXordoIN_JOBSTART2 in{uint16_t(count), uint16_t(length), attributes, uint8_t(flags)};
    uint16_t counter = 1;
    return make_JobStart2(nullptr, buffer, kOrdoHeaderSize + 2 + length, &counter, &user, &in);
}

// Takes a value that is already encoded for any SetJob attribute; the typed setters further down
// cover the known layouts.
int32_t glue_ordoSetJob(uint8_t *buffer, uint16_t attribute, uint32_t length,
                        const uint8_t *value) {
    return buildBytes(buffer, Carrier::setJob, attribute, length, value);
}

int32_t glue_ordoJobEnd(uint8_t *buffer, uint32_t abort) {
    if (buffer == nullptr) return 0;
    // Reduces the flag to exactly 0 or 1 from its low byte: 5 becomes 1, but 0x100 becomes 0.
    const HVXordoIN_JOBEND in{uint8_t((abort & 0xFF) != 0 ? 1 : 0)};
    uint16_t counter = 1;
    return make_JobEnd(nullptr, buffer, kOrdoHeaderSize + 1, &counter, nullptr, &in);
}

int32_t glue_ordoSetAttributeData(uint8_t *buffer, uint16_t attribute, uint32_t length,
                                  const uint8_t *value) {
    // A null value yields an element with an empty value instead of a refusal, whatever length was
    // passed. This keeps the copy below from reading through null.
    if (value == nullptr) length = 0;
    return element(buffer, attribute, [&](ValueOut &out) { out.bytes(value, length); });
}

int32_t glue_ordoSetJobName(uint8_t *buffer, const uint8_t *name, uint16_t codeSet) {
    return elementCodeSet(buffer, 4, codeSet, name);
}

int32_t glue_ordoSetJobOwner(uint8_t *buffer, const uint8_t *owner, uint16_t codeSet) {
    return elementCodeSet(buffer, 6, codeSet, owner);
}

// The code set comes before the text here, while the plain name and owner setters take it last.
int32_t glue_ordoSetJobOwner_Domain(uint8_t *buffer, uint16_t codeSet, const uint8_t *text) {
    return elementCodeSet(buffer, 319, codeSet, text);
}

int32_t glue_ordoSetJobDetailName(uint8_t *buffer, const uint8_t *name, uint16_t codeSet) {
    return elementCodeSet(buffer, 279, codeSet, name);
}

int32_t glue_ordoSetJobDetailName2(uint8_t *buffer, uint16_t codeSet, uint32_t length,
                                   const uint8_t *bytes, uint32_t used) {
    constexpr uint32_t kRoom = 65509;
    // `used` reduces the room left for this text and is not written anywhere. It is tested first
    // so that the subtraction cannot wrap. With 60000 used, up to 5509 bytes still fit.
    if (used > kRoom || length > kRoom - used || (bytes == nullptr && length != 0)) return 0;
    // Writes the code set and a 16-bit length by hand, because the text arrives as a pointer and a
    // length and not as a string that carries its own length.
    return element(buffer, 358,
                   [&](ValueOut &out) { out.u16(codeSet).u16(length).bytes(bytes, length); });
}

// The job time and the job start time share one packed form and are told apart only by the id, 9
// here and 14 below.
int32_t glue_ordoSetJobTime(uint8_t *buffer, const DateTimeRec *time) {
    return elementTime(buffer, 9, time);
}

int32_t glue_ordoSetJobStartTime(uint8_t *buffer, const DateTimeRec *time) {
    return elementTime(buffer, 14, time);
}

int32_t glue_ordoSetJobPriority(uint8_t *buffer, uint32_t value) {
    return elementU8(buffer, 12, value);
}

int32_t glue_ordoSetJobStartMode(uint8_t *buffer, uint32_t value) {
    return elementU8(buffer, 13, value);
}

int32_t glue_ordoSetJobExecutionMode(uint8_t *buffer, uint32_t value) {
    return elementU8(buffer, 240, value);
}

int32_t glue_ordoSetJobForceMonochrome(uint8_t *buffer, uint32_t value) {
    return elementU8(buffer, 2287, value);
}

int32_t glue_ordoSetJobFaxCommType(uint8_t *buffer, uint32_t value) {
    return elementU8(buffer, 4005, value);
}

// Marked secret like the other credentials, so buildValue is told to treat the value differently
// from a plain one. A new setter for such data has to pass the flag explicitly, since the default
// is plain.
int32_t glue_ordoSetJobPassword(uint8_t *buffer, const uint8_t *password) {
    if (password == nullptr) return 0;
    return element(
        buffer, 19, [&](ValueOut &out) { out.string8(password); }, Secrecy::secret);
}

int32_t glue_ordoSetJobPassword2(uint8_t *buffer, uint32_t kind, const uint8_t *first,
                                 uint32_t length2, const uint8_t *bytes2, uint32_t length3,
                                 const uint8_t *bytes3) {
    // Both lengths are checked here because they are cast to a byte inside the lambda, where a
    // refusal is no longer possible.
    if (!countedFits(length2, bytes2) || !countedFits(length3, bytes3)) return 0;
    // Kind 2 carries no first part, whatever the caller left in it.
    const uint8_t *lead = (kind & 0xFF) == 2 ? nullptr : first;
    return element(
        buffer, 2438,
        [&](ValueOut &out) {
            out.u8(kind)
                .string8(lead)
                .counted(uint8_t(length2), bytes2)
                .counted(uint8_t(length3), bytes3);
        },
        Secrecy::secret);
}

int32_t glue_ordoSetJobAuthenticationInfo(uint8_t *buffer, uint32_t kind, uint32_t value,
                                          uint32_t length1, const uint8_t *bytes1, uint32_t length2,
                                          const uint8_t *bytes2, uint32_t length3,
                                          const uint8_t *bytes3) {
    if (!countedFits(length1, bytes1) || !countedFits(length2, bytes2) ||
        !countedFits(length3, bytes3))
        return 0;
    return element(
        buffer, 353,
        [&](ValueOut &out) {
            // The three counted parts stand in fixed order, and an empty part keeps its length
            // byte, so a reader can still tell which one is missing.
            out.u8(kind)
                .u32(value)
                .counted(uint8_t(length1), bytes1)
                .counted(uint8_t(length2), bytes2)
                .counted(uint8_t(length3), bytes3);
        },
        Secrecy::secret);
}

// `count` counts pairs while `pairs` is a flat array of strings, so the caller must supply twice
// as many pointers. A count of 3 reads pairs[0] to pairs[5], two neighbours to a pair.
int32_t glue_ordoSetJobAccountInfo(uint8_t *buffer, uint32_t count, const uint8_t *const *pairs) {
    if (count > kCountU8Max || (pairs == nullptr && count != 0)) return 0;
    return element(
        buffer, 2432,
        [&](ValueOut &out) {
            out.u8(count);
            for (uint32_t i = 0; i < 2 * count; ++i) out.string8(pairs[i]);
        },
        Secrecy::secret);
}

int32_t glue_ordoSetJobContainerObject(uint8_t *buffer, uint32_t kind, uint32_t count,
                                       const uint32_t *objects, const uint16_t *classes,
                                       const uint32_t *parents) {
    if (count > kCountU16Max) return 0;
    if (count != 0 && (objects == nullptr || classes == nullptr || parents == nullptr)) return 0;
    return element(buffer, 304, [&](ValueOut &out) {
        out.u8(kind).u16(count);
        // One record takes 4 + 2 + 4 = 10 bytes, drawn from three parallel arrays. With the kind
        // and the 16-bit count in front, two objects make a value of 23 bytes.
        for (uint32_t i = 0; i < count; ++i) out.u32(objects[i]).u16(classes[i]).u32(parents[i]);
    });
}

// The value has a fixed size of 64 bytes: the 16-byte id, 16 zeros and two names of 16 bytes each.
// `id` must have 16 readable bytes. The names may be null, which leaves their fields zero.
int32_t glue_ordoSetJobClientJobID(uint8_t *buffer, const uint8_t *id, const uint8_t *name1,
                                   const uint8_t *name2) {
    if (id == nullptr) return 0;
    return element(buffer, 280, [&](ValueOut &out) {
        out.bytes(id, 16).zeros(16);
        putFixedText(out, name1, kClientIdName);
        putFixedText(out, name2, kClientIdName);
    });
}

// Uses the same number and width as the document-level copy attribute, but under the setJob
// carrier. The carrier alone decides whether it applies to the job or to a document.
int32_t glue_ordoSetJobCopy(uint8_t *buffer, uint32_t copies) {
    return setJob(buffer, 2007, [&](ValueOut &out) { out.u16(copies); });
}

int32_t glue_ordoSetJobSize(uint8_t *buffer, uint32_t size) {
    return setJob(buffer, 2006, [&](ValueOut &out) { out.u32(size); });
}

int32_t glue_ordoSetJobImpression(uint8_t *buffer, uint32_t count) {
    return setJob(buffer, 275, [&](ValueOut &out) { out.u32(count); });
}

int32_t glue_ordoSetJobOutputStartImpression(uint8_t *buffer, uint32_t count) {
    return setJob(buffer, 2124, [&](ValueOut &out) { out.u32(count); });
}

int32_t glue_ordoSetJobOutputEndImpression(uint8_t *buffer, uint32_t count) {
    return setJob(buffer, 2137, [&](ValueOut &out) { out.u32(count); });
}

int32_t glue_ordoSetJobSustenancePeriod(uint8_t *buffer, uint32_t period) {
    return setJob(buffer, 18, [&](ValueOut &out) { out.u32(period); });
}

int32_t glue_ordoSetJobStartEndImpressionMode(uint8_t *buffer, uint32_t mode) {
    return setJob(buffer, 2302, [&](ValueOut &out) { out.u8(mode); });
}

int32_t glue_ordoSetJobColorInDocument(uint8_t *buffer, uint32_t value) {
    return setJob(buffer, 2414, [&](ValueOut &out) { out.u8(value); });
}

int32_t glue_ordoSetJobComment(uint8_t *buffer, uint16_t codeSet, const uint8_t *text) {
    return setJobCodeSet(buffer, 7, codeSet, text);
}

int32_t glue_ordoSetJobEndMessage(uint8_t *buffer, const uint8_t *text, uint16_t codeSet) {
    return setJobCodeSet(buffer, 11, codeSet, text);
}

int32_t glue_ordoSetJobComment2(uint8_t *buffer, uint16_t codeSet, uint32_t length,
                                const uint8_t *bytes) {
    // The longest text accepted is 65511 bytes. Null is allowed when the length is 0, which gives
    // a value holding only the code set and a zero length.
    if (length >= 65512 || (bytes == nullptr && length != 0)) return 0;
    return setJob(buffer, 355,
                  [&](ValueOut &out) { out.u16(codeSet).u16(length).bytes(bytes, length); });
}

int32_t glue_ordoSetJobColorMatchMethod(uint8_t *buffer, uint32_t first, uint32_t length,
                                        const uint8_t *bytes) {
    // Has the same upper limit as the comment above, but a null pointer is refused even with
    // length 0.
    if (length > 65511 || bytes == nullptr) return 0;
    return setJob(buffer, 11918,
                  [&](ValueOut &out) { out.u16(first).u16(length).bytes(bytes, length); });
}

int32_t glue_ordoSetJobJobResultNotice(uint8_t *buffer, uint32_t a, uint32_t b, uint32_t length,
                                       const uint8_t *bytes) {
    if (!countedFits(length, bytes)) return 0;
    return setJob(buffer, 362,
                  [&](ValueOut &out) { out.u8(a).u8(b).counted(uint8_t(length), bytes); });
}

// Both arrays are required even when the count is 0. Each entry is padded with a zero to three
// bytes, so two entries give 2 + 6 = 8 bytes.
int32_t glue_ordoSetJobByCopies(uint8_t *buffer, uint32_t count, const uint8_t *firsts,
                                const uint8_t *seconds) {
    if (firsts == nullptr || seconds == nullptr || count > kCountU16Max) return 0;
    return setJob(buffer, 2464, [&](ValueOut &out) {
        out.u16(count);
        for (uint32_t i = 0; i < count; ++i) out.u8(firsts[i]).u8(seconds[i]).u8(0);
    });
}

int32_t glue_ordoSetJobManualInputMode(uint8_t *buffer, uint32_t on, uint32_t a, uint32_t b,
                                       const uint8_t *text) {
    return setJob(buffer, 302, [&](ValueOut &out) {
        out.u8(on);
        // When the low byte of `on` is 0 the value ends after that byte and the other arguments
        // are ignored. Otherwise the rest follows, with a constant 3 ahead of the text. The length
        // of the value therefore depends on the flag.
        if ((on & 0xFF) != 0) out.u8(a).u8(b).u16(3).string8(text);
    });
}

int32_t glue_ordoSetJobNotifyInfo(uint8_t *buffer, const ordoJobNotifyEndPoint *endpoint,
                                  uint32_t flags, uint32_t a, uint32_t b) {
    if (endpoint == nullptr) return 0;
    // The IPv6 encoding carries a u32 behind the 16 address bytes that this record leaves 0.
    uint8_t address[20] = {};
    // Copies the endpoint's address into the larger zeroed array, so the bytes behind it are
    // defined when the encoder reads them.
    std::memcpy(address, endpoint->address, sizeof endpoint->address);
    uint8_t block[64] = {};
    // The notify block is encoded into a scratch buffer first, because its length is known only
    // afterwards. It then becomes the value of attribute 2 as it stands, and a length of 0 or less
    // stops the call.
    const int32_t length =
        make_NotifyInfo(block, uint16_t(endpoint->type), address, uint16_t(endpoint->port), 0, 0, 0,
                        uint16_t(flags), 0, uint8_t(a), uint8_t(b));
    if (length <= 0) return 0;
    return setJob(buffer, 2, [&](ValueOut &out) { out.bytes(block, std::size_t(length)); });
}

int32_t glue_ordoSetJobFaxDialData(uint8_t *buffer, uint32_t count,
                                   const FaxDestinationRec *records) {
    if (!faxRecordsFit(count, records, false)) return 0;
    return setJob(buffer, 4003, [&](ValueOut &out) {
        out.u8(count);
        for (uint32_t i = 0; i < count; ++i) {
            const FaxDestinationRec &r = records[i];
            // The number is the only part of variable length here. With two 20-byte names and a
            // closing 1, a record takes 43 bytes plus the number, so ten digits make 53.
            out.u8(r.kind).counted(r.numberLength, r.number);
            out.bytes(r.name1, kNameWidth).bytes(r.name2, kNameWidth).u8(1);
        }
    });
}

int32_t glue_ordoSetJobIPFaxDestinationData(uint8_t *buffer, uint32_t count,
                                            const FaxDestinationRec *records) {
    if (!faxRecordsFit(count, records, false)) return 0;
    return setJob(buffer, 4135, [&](ValueOut &out) {
        // The count is 16 bits wide in this layout, against one byte in the dial data, though the
        // shared check still holds it to the range of a byte.
        out.u16(count);
        for (uint32_t i = 0; i < count; ++i) {
            const FaxDestinationRec &r = records[i];
            // An option byte follows the number, and four trailing bytes from the record take the
            // place of the constant 1. This makes 47 bytes plus the number.
            out.u8(r.kind).counted(r.numberLength, r.number).u8(r.option);
            out.bytes(r.name1, kNameWidth).bytes(r.name2, kNameWidth).bytes(r.trailing, 4);
        }
    });
}

int32_t glue_ordoSetJobFaxDialDataPlusEnc(uint8_t *buffer, uint32_t count,
                                          const FaxDestinationRec *records) {
    if (!faxRecordsFit(count, records, true)) return 0;
    return setJob(buffer, 4138, [&](ValueOut &out) {
        out.u16(count);
        for (uint32_t i = 0; i < count; ++i) {
            const FaxDestinationRec &r = records[i];
            // Only the first name is written at fixed width. The encoded fields follow where the
            // plain layout has its second name, so records no longer have a size that can be
            // worked out from the number alone.
            out.u8(r.kind).counted(r.numberLength, r.number).bytes(r.name1, kNameWidth);
            putFaxEncoded(out, r);
            out.bytes(r.trailing, 4);
        }
    });
}

// Differs from the encoded dial data by its id and by the option byte after the number. The rest
// of the record must stay in the same order in both.
int32_t glue_ordoSetJobIPFaxDestinationDataEnc(uint8_t *buffer, uint32_t count,
                                               const FaxDestinationRec *records) {
    if (!faxRecordsFit(count, records, true)) return 0;
    return setJob(buffer, 4139, [&](ValueOut &out) {
        out.u16(count);
        for (uint32_t i = 0; i < count; ++i) {
            const FaxDestinationRec &r = records[i];
            out.u8(r.kind).counted(r.numberLength, r.number).u8(r.option);
            out.bytes(r.name1, kNameWidth);
            // The encoded fields sit between the fixed-width name and the trailing bytes, and each
            // is stepped over by its own length, so the trailing four can be found only after
            // reading them all.
            putFaxEncoded(out, r);
            out.bytes(r.trailing, 4);
        }
    });
}

}  // extern "C"
