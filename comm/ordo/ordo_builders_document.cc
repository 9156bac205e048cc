// The document-level builders (the document brackets, SetDocument members, Send) and the
// page-description environment's methods.
#include "comm/ordo/ordo_builders.h"
#include "comm/ordo/ordo_jobstream.h"
#include "comm/ordo/ordo_value_writer.h"

using namespace zv::ordo;

namespace {

// Turns each call into SetDocument, document bracket, Send or method bytes in the caller's buffer.
// A typical call checks its pointers and counts, then hands an id and a fill lambda to the shared
// value builder, which runs the lambda on a ValueOut to lay down the value. The result is a byte
// count the caller can use to place the next packet, and 0 stands for refusal. Checks come before
// any writing, so a refused argument leaves no partial list behind. No state is kept between
// calls; the order of packets is up to the caller.
constexpr uint32_t kDocumentStartWord = 0x01910000;
constexpr uint8_t kSendPlain = 1;
constexpr uint8_t kSendWithOption = 6;

// Binds the setDocument carrier, so the callers below state just an attribute id and the value
// layout. The lambda may capture parameters by reference because it is used within the call.
int32_t setDocument(uint8_t *buffer, uint16_t id, auto &&fill) {
    return buildValue(buffer, Carrier::setDocument, id, fill);
}

int32_t documentU8(uint8_t *buffer, uint16_t id, uint32_t value) {
    return buildU8(buffer, Carrier::setDocument, id, value);
}

// The counterpart of setDocument for the page-description functions at the end: the same fill
// mechanism, but under the method carrier, where the id names a method instead of a document
// attribute.
int32_t method(uint8_t *buffer, uint16_t id, auto &&fill) {
    return buildValue(buffer, Carrier::method, id, fill);
}

// A Send packet whose body counts `length` data bytes; the data are copied only when given.
int32_t sendPacket(uint8_t *buffer, uint32_t length, const uint8_t *data, uint32_t more,
                   uint32_t options) {
    // The option bit picks both the packet type and the size of the fixed part, so the two must
    // change together: type 6 goes with 9 bytes ahead of the data, type 1 with a single byte.
    const bool option = (options & kOrdoSendOptionHeader) != 0;
    const uint8_t type = option ? kSendWithOption : kSendPlain;
    const std::size_t fixed = option ? 9 : 1;
    // The body length, fixed part included, has to fit 16 bits. That allows 65534 data bytes for a
    // plain packet and 65526 with the option. Subtracting from the constant side keeps a huge
    // length from wrapping round and passing the test.
    if (buffer == nullptr || length > 0xFFFF - fixed) return 0;
    // Without data the packet is built as if it were empty, so make_Send has no bytes to copy and
    // the size passed to it covers just the header and the fixed part.
    const HVXordoIN_SEND in{type, data != nullptr ? length : 0, data};
    uint16_t counter = 1;
    // Only the low byte of `more` counts, so 0x100 acts as 0. The counter is local and starts at 1
    // for every packet, so successive Sends share no numbering here.
    const int32_t written = make_Send(nullptr, buffer, kOrdoHeaderSize + fixed + in.length,
                                      &counter, nullptr, &in, int(more & 0xFF), options);
    // Replaces the length field of a header-only packet with the size of the full body. For 1000
    // bytes in a plain packet it stores 1001, although just one body byte has been written. The
    // return value still counts only what is in the buffer, so the caller must follow it with
    // exactly the announced data.
    if (written != 0 && data == nullptr) ordoPut16(buffer + 8, uint16_t(fixed + length));
    return written;
}

}  // namespace

extern "C" {

// Opens the document bracket. The shared start builder receives the packet maker and the start
// word, so the code here has no layout of its own.
int32_t glue_ordoDocumentStart(uint8_t *buffer) {
    return buildStart(buffer, make_DocumentStart, kDocumentStartWord);
}

int32_t glue_ordoDocumentEnd(uint8_t *buffer) {
    return buildEnd(buffer, make_DocumentEnd);
}

// The general form for an attribute whose value the caller has already encoded. The bytes go in as
// given, so byte order and inner counts are the caller's responsibility, unlike in the typed
// setters below.
int32_t glue_ordoSetDocument(uint8_t *buffer, uint16_t attribute, uint32_t length,
                             const uint8_t *value) {
    return buildBytes(buffer, Carrier::setDocument, attribute, length, value);
}

int32_t glue_ordoSend(uint8_t *buffer, uint32_t length, const uint8_t *data, uint32_t more,
                      uint32_t options) {
    // Without data the packet would announce bytes the caller never wrote.
    if (data == nullptr && length != 0) return 0;
    // Null data with length 0 gets this far and yields an empty Send, whose length field is then
    // set to the fixed part alone.
    return sendPacket(buffer, length, data, more, options);
}

// Builds just the front of a Send, for callers that transmit the data from their own memory.
// `length` must equal the number of bytes sent afterwards, because the receiver is told to expect
// them. The result excludes those bytes.
int32_t glue_ordoMakeSendHeadder(uint8_t *buffer, uint32_t length, uint32_t more,
                                 uint32_t options) {
    return sendPacket(buffer, length, nullptr, more, options);
}

// Stamps out one exported setter per attribute whose value is a single byte. A new attribute of
// that shape needs one line below; one with a wider or compound value needs its own function. The
// macro is undefined after the list to keep it from leaking into later code.
#define ZV_DOCUMENT_U8(name, attribute)              \
    int32_t name(uint8_t *buffer, uint32_t value) {  \
        return documentU8(buffer, attribute, value); \
    }
ZV_DOCUMENT_U8(glue_ordoSetDocumentFaxBitOrder, 49)
ZV_DOCUMENT_U8(glue_ordoSetDocumentFaxCompresType, 47)
ZV_DOCUMENT_U8(glue_ordoSetDocumentFaxOrientation, 2038)
ZV_DOCUMENT_U8(glue_ordoSetDocumentDotGain, 2390)
ZV_DOCUMENT_U8(glue_ordoSetDocumentCompressionMethodMixed, 2426)
ZV_DOCUMENT_U8(glue_ordoSetDocumentDotThinningMode, 2417)
ZV_DOCUMENT_U8(glue_ordoSetDocumentSpecialSmoothingMode, 2415)
ZV_DOCUMENT_U8(glue_ordoSetDocumentTonerReductionMode, 2371)
ZV_DOCUMENT_U8(glue_ordoSetDocumentLineObjectControl, 2370)
ZV_DOCUMENT_U8(glue_ordoSetDocumentOhpPrintMode, 2281)
ZV_DOCUMENT_U8(glue_ordoSetDocumentLowCompressionMode, 2327)
ZV_DOCUMENT_U8(glue_ordoSetDocumentNonZeroOverPrintMode, 2329)
ZV_DOCUMENT_U8(glue_ordoSetDocumentCombineSeparation, 2309)
ZV_DOCUMENT_U8(glue_ordoSetDocumentSpotColorMatching, 2254)
ZV_DOCUMENT_U8(glue_ordoSetDocumentPrintBrightness, 2260)
ZV_DOCUMENT_U8(glue_ordoSetDocumentColorMatchingMode, 2250)
ZV_DOCUMENT_U8(glue_ordoSetDocumentUniColor, 2232)
ZV_DOCUMENT_U8(glue_ordoSetDocumentColorMode, 2104)
ZV_DOCUMENT_U8(glue_ordoSetDocumentGradationDepth, 2103)
ZV_DOCUMENT_U8(glue_ordoSetDocumentTonerSaving, 2138)
ZV_DOCUMENT_U8(glue_ordoSetDocumentPrintThinLineControlByDensity, 2365)
ZV_DOCUMENT_U8(glue_ordoSetDocumentThinLine, 2179)
ZV_DOCUMENT_U8(glue_ordoSetDocumentSmoothing, 2093)
ZV_DOCUMENT_U8(glue_ordoSetDocumentPlex, 2015)
ZV_DOCUMENT_U8(glue_ordoSetDocumentNup, 2229)
#undef ZV_DOCUMENT_U8

int32_t glue_ordoSetDocumentCopy(uint8_t *buffer, uint32_t copies) {
    return setDocument(buffer, 2007, [&](ValueOut &out) { out.u16(copies); });
}

int32_t glue_ordoSetDocumentFaxImageMediumSize(uint8_t *buffer, uint32_t size) {
    return setDocument(buffer, 4116, [&](ValueOut &out) { out.u16(size); });
}

// The shift takes a full 32-bit field, unlike the 16-bit sizes and counts above. X and Y are
// separate attributes, so moving an image both ways takes two packets.
int32_t glue_ordoSetDocumentImageShiftX(uint8_t *buffer, uint32_t shift) {
    return setDocument(buffer, 2040, [&](ValueOut &out) { out.u32(shift); });
}

int32_t glue_ordoSetDocumentImageShiftY(uint8_t *buffer, uint32_t shift) {
    return setDocument(buffer, 2041, [&](ValueOut &out) { out.u32(shift); });
}

int32_t glue_ordoSetDocumentFaxImageSize(uint8_t *buffer, uint32_t a, uint32_t b) {
    return setDocument(buffer, 4017, [&](ValueOut &out) { out.u32(a).u32(b); });
}

// Uses the same value layout as glue_ordoSetDocumentResolution, a byte of 8 and two 16-bit
// numbers, but repeats the one argument for both: 200 gives 8, 200, 200. Unequal axes cannot be
// expressed through this call.
int32_t glue_ordoSetDocumentFaxResolution(uint8_t *buffer, uint32_t resolution) {
    return setDocument(buffer, 4016,
                       [&](ValueOut &out) { out.u8(8).u16(resolution).u16(resolution); });
}

int32_t glue_ordoSetDocumentResolution(uint8_t *buffer, uint32_t x, uint32_t y) {
    return setDocument(buffer, 58, [&](ValueOut &out) { out.u8(8).u16(x).u16(y); });
}

int32_t glue_ordoSetDocumentSharpness(uint8_t *buffer, uint32_t a, uint32_t b) {
    return setDocument(buffer, 3040, [&](ValueOut &out) { out.u8(a).u8(b); });
}

int32_t glue_ordoSetDocumentMediumEx(uint8_t *buffer, uint32_t medium, uint32_t a) {
    return setDocument(buffer, 2214, [&](ValueOut &out) { out.u8(medium).u16(a); });
}

int32_t glue_ordoSetDocumentBiColor(uint8_t *buffer, uint32_t a, uint32_t b, uint32_t c) {
    return setDocument(buffer, 308, [&](ValueOut &out) { out.u8(a).u8(b).u8(c); });
}

// Shares attribute 2305 with the Ex form below. This one fixes the first of the three bytes at 1
// and lets the caller choose the other two.
int32_t glue_ordoSetDocumentTonerReduction(uint8_t *buffer, uint32_t a, uint32_t b) {
    return setDocument(buffer, 2305, [&](ValueOut &out) { out.u8(1).u8(a).u8(b); });
}

// Copies all three value bytes as they are, so the caller also supplies the leading byte that
// glue_ordoSetDocumentTonerReduction fixes at 1. `bytes` must point to at least three readable
// bytes.
int32_t glue_ordoSetDocumentTonerReductionEx(uint8_t *buffer, const uint8_t *bytes) {
    if (bytes == nullptr) return 0;
    return setDocument(buffer, 2305, [&](ValueOut &out) { out.bytes(bytes, 3); });
}

// The value is seven bytes: a constant 3, then the six arguments in parameter order.
int32_t glue_ordoSetDocumentColorMatching(uint8_t *buffer, uint32_t a, uint32_t b, uint32_t c,
                                          uint32_t d, uint32_t e, uint32_t f) {
    return setDocument(buffer, 2199,
                       [&](ValueOut &out) { out.u8(3).u8(a).u8(b).u8(c).u8(d).u8(e).u8(f); });
}

int32_t glue_ordoSetDocumentColorDensityTuning(uint8_t *buffer, uint32_t v1, uint32_t v2,
                                               uint32_t v3, uint32_t v4, uint32_t v5, uint32_t v6,
                                               uint32_t v7, uint32_t v8, uint32_t v9, uint32_t v10,
                                               uint32_t v11, uint32_t v12) {
    // Gathering the arguments in an array lets one loop write them. Their order here is their
    // order in the packet, twelve bytes with no count in front, so an entry cannot be left out.
    const uint32_t values[] = {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12};
    return setDocument(buffer, 2230, [&](ValueOut &out) {
        for (uint32_t v : values) out.u8(v);
    });
}

// The widths are mixed: the second argument is a byte between 16-bit fields, which makes seven
// bytes in all. Changing the width of one field would move those behind it.
int32_t glue_ordoSetDocumentImageProcessMode(uint8_t *buffer, uint32_t a, uint32_t b, uint32_t c,
                                             uint32_t d) {
    return setDocument(buffer, 2423, [&](ValueOut &out) { out.u16(a).u8(b).u16(c).u16(d); });
}

int32_t glue_ordoSetDocumentBackImageShift(uint8_t *buffer, uint32_t a, uint32_t b, uint32_t c) {
    return setDocument(buffer, 2313, [&](ValueOut &out) { out.u8(a).u32(b).u32(c); });
}

// The two arguments sit between a constant 1 and a closing 0, so the value is four bytes long
// whatever is passed.
int32_t glue_ordoSetDocumentPriorityArray(uint8_t *buffer, uint32_t a, uint32_t b) {
    return setDocument(buffer, 2158, [&](ValueOut &out) { out.u8(1).u8(a).u8(b).u8(0); });
}

// The name has a variable length, so the bytes and the two zero words after it have no fixed
// offset. They have to be written in this sequence, after the string.
int32_t glue_ordoSetDocumentImageComposition(uint8_t *buffer, uint32_t a, const uint8_t *name,
                                             uint32_t b, uint32_t c, uint32_t d) {
    return setDocument(buffer, 2178, [&](ValueOut &out) {
        out.u8(1).u32(a).string8(name).u8(b).u8(c).u8(d).u32(0).u32(0);
    });
}

int32_t glue_ordoSetDocumentFormat(uint8_t *buffer, uint32_t kind, const uint8_t *name1,
                                   const uint8_t *name2) {
    return setDocument(buffer, 46,
                       [&](ValueOut &out) { out.u8(kind).string8(name1).string8(name2); });
}

// The attribute id comes from the caller, so this serves any document attribute stored as text
// with a code set. A null text is refused here and gives 0.
int32_t glue_ordoSetDocumentString(uint8_t *buffer, uint16_t attribute, const uint8_t *text,
                                   uint16_t codeSet) {
    if (text == nullptr) return 0;
    return setDocument(buffer, attribute, [&](ValueOut &out) { out.codeSetString(codeSet, text); });
}

// This and the Short and Byte forms take the value by pointer, so that null can mean there is no
// value; in that case no packet is built. They differ in the width written, which must match what
// the attribute expects.
int32_t glue_ordoSetDocumentLong(uint8_t *buffer, uint16_t attribute, const uint32_t *value) {
    if (value == nullptr) return 0;
    return setDocument(buffer, attribute, [&](ValueOut &out) { out.u32(*value); });
}

int32_t glue_ordoSetDocumentShort(uint8_t *buffer, uint16_t attribute, const uint16_t *value) {
    if (value == nullptr) return 0;
    return setDocument(buffer, attribute, [&](ValueOut &out) { out.u16(*value); });
}

int32_t glue_ordoSetDocumentByte(uint8_t *buffer, uint16_t attribute, const uint8_t *value) {
    if (value == nullptr) return 0;
    return setDocument(buffer, attribute, [&](ValueOut &out) { out.u8(*value); });
}

// `count` counts pairs, not bytes: 3 means a count byte of 3 and then 6 bytes read from `pairs`.
// Bounding the count first makes it fit its byte and keeps the doubling from overflowing. Null is
// accepted only with a count of 0.
int32_t glue_ordoSetDocumentKeenEdge(uint8_t *buffer, uint32_t count, const uint8_t *pairs) {
    if (count > kCountU8Max || (pairs == nullptr && count != 0)) return 0;
    return setDocument(buffer, 2340, [&](ValueOut &out) { out.u8(count).bytes(pairs, 2 * count); });
}

int32_t glue_ordoSetDocumentImageAdjustmentSpecialMode(uint8_t *buffer, uint32_t count,
                                                       const uint16_t *values) {
    if (count > kCountU8Max || (values == nullptr && count != 0)) return 0;
    return setDocument(buffer, 2418, [&](ValueOut &out) {
        out.u8(count);
        // Values are written one by one through u16 and not copied as a block, so their byte order
        // in the packet comes from ValueOut and not from the host's memory layout.
        for (uint32_t i = 0; i < count; ++i) out.u16(values[i]);
    });
}

// Takes four parallel arrays of `count` bytes and interleaves them. With a count of 2 the value is
// 2, a0, b0, c0, d0, a1, b1, c1, d1, nine bytes. All four arrays are needed as soon as the count
// is not zero.
int32_t glue_ordoSetDocumentFormImagePrintMode(uint8_t *buffer, uint32_t count, const uint8_t *a,
                                               const uint8_t *b, const uint8_t *c,
                                               const uint8_t *d) {
    if (count > kCountU8Max) return 0;
    if (count != 0 && (a == nullptr || b == nullptr || c == nullptr || d == nullptr)) return 0;
    return setDocument(buffer, 309, [&](ValueOut &out) {
        out.u8(count);
        for (uint32_t i = 0; i < count; ++i) out.u8(a[i]).u8(b[i]).u8(c[i]).u8(d[i]);
    });
}

// Interleaves two parallel byte arrays behind a count byte, for an attribute chosen by the caller.
// The layout is the same whichever id is given.
int32_t glue_ordoSetDocumentTargetlist(uint8_t *buffer, uint16_t attribute, uint32_t count,
                                       const uint8_t *a, const uint8_t *b) {
    if (count > kCountU8Max || (count != 0 && (a == nullptr || b == nullptr))) return 0;
    return setDocument(buffer, attribute, [&](ValueOut &out) {
        out.u8(count);
        for (uint32_t i = 0; i < count; ++i) out.u8(a[i]).u8(b[i]);
    });
}

int32_t glue_ordoSetDocumentTrapping(uint8_t *buffer, uint32_t mode, uint32_t count1,
                                     const uint8_t *a, const uint8_t *b, uint32_t count2,
                                     const uint8_t *c, const uint8_t *d) {
    // Both counts are checked before the first byte is written, since each goes into a field of
    // one byte and a count that did not fit would disagree with the pairs behind it.
    if (count1 > kCountU8Max || count2 > kCountU8Max) return 0;
    if ((count1 != 0 && (a == nullptr || b == nullptr)) ||
        (count2 != 0 && (c == nullptr || d == nullptr)))
        return 0;
    return setDocument(buffer, 2395, [&](ValueOut &out) {
        // The second count follows the first list directly, so its position depends on count1.
        // With one pair and then two, the value is mode, 1, two bytes, 2, four bytes: nine in all.
        // An empty list still writes its count of 0.
        out.u8(mode).u8(count1);
        for (uint32_t i = 0; i < count1; ++i) out.u8(a[i]).u8(b[i]);
        out.u8(count2);
        for (uint32_t i = 0; i < count2; ++i) out.u8(c[i]).u8(d[i]);
    });
}

int32_t glue_ordoSetDocumentColorMatchingStyle(uint8_t *buffer, uint32_t count,
                                               const uint8_t *kinds,
                                               const ordoColorMatchingStyle *styles) {
    if (count > kCountU8Max || (count != 0 && (kinds == nullptr || styles == nullptr))) return 0;
    // Each inner list is validated in a pass of its own, so a bad style late in the array is found
    // before the packet is begun. A style with no pairs may leave its pointers null.
    for (uint32_t i = 0; i < count; ++i) {
        if (styles[i].count != 0 && (styles[i].firsts == nullptr || styles[i].seconds == nullptr))
            return 0;
    }
    return setDocument(buffer, 2387, [&](ValueOut &out) {
        out.u8(count);
        for (uint32_t i = 0; i < count; ++i) {
            const ordoColorMatchingStyle &s = styles[i];
            // Nests a counted list inside each counted entry: the kind from the parallel array,
            // the number of pairs, then the pairs. A style with two pairs takes 2 + 4 = 6 bytes.
            out.u8(kinds[i]).u8(s.count);
            for (uint8_t j = 0; j < s.count; ++j) out.u8(s.firsts[j]).u8(s.seconds[j]);
        }
    });
}

int32_t glue_ordoSetDocumentPrintStrokeWidthControl(uint8_t *buffer, uint32_t count,
                                                    const ordoStrokeWidthEntry *entries) {
    if (count > kCountU8Max || (entries == nullptr && count != 0)) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const ordoStrokePairs *p = entries[i].pairs;
        // Each entry must point to a pairs record even when it has no pairs, because the count is
        // read through that pointer. Only the byte array inside the record may be null, and then
        // just for a count of 0.
        if (p == nullptr || (p->pairs == nullptr && p->count != 0)) return 0;
    }
    return setDocument(buffer, 2427, [&](ValueOut &out) {
        out.u8(count);
        for (uint32_t i = 0; i < count; ++i) {
            const ordoStrokePairs &p = *entries[i].pairs;
            // An entry is four bytes copied as they are, a count of pairs, and twice that many
            // bytes. Three pairs give 4 + 1 + 6 = 11 bytes.
            out.bytes(entries[i].bytes, 4).u8(p.count).bytes(p.pairs, 2 * std::size_t(p.count));
        }
    });
}

int32_t glue_ordoSetDocumentDeviceLinkProfile(uint8_t *buffer, uint32_t count, const uint8_t *kinds,
                                              const ordoDeviceLinkProfile *profiles) {
    if (count > kCountU8Max || (count != 0 && (kinds == nullptr || profiles == nullptr))) return 0;
    // The three inner arrays run in parallel, so a profile with items needs all of them. Checking
    // this up front lets the writing loop index them without further tests.
    for (uint32_t i = 0; i < count; ++i) {
        const ordoDeviceLinkProfile &p = profiles[i];
        if (p.count != 0 && (p.ids == nullptr || p.values == nullptr || p.names == nullptr))
            return 0;
    }
    return setDocument(buffer, 2391, [&](ValueOut &out) {
        out.u8(count);
        for (uint32_t i = 0; i < count; ++i) {
            const ordoDeviceLinkProfile &p = profiles[i];
            // Items end in a string of variable length, so a reader can find the next profile only
            // by walking through every item. The per-profile count therefore has to match the
            // items written.
            out.u8(kinds[i]).u8(p.count);
            for (uint8_t j = 0; j < p.count; ++j)
                out.u8(p.ids[j]).u32(p.values[j]).string8(p.names[j]);
        }
    });
}

int32_t glue_ordoSetDocumentCMSProfile(uint8_t *buffer, uint16_t attribute,
                                       const ordoCMSProfileRec *profiles) {
    // The outer record itself is required even for an empty list, because the count is read from
    // it. This differs from the setters that take the count as a parameter.
    if (profiles == nullptr || (profiles->entries == nullptr && profiles->count != 0)) return 0;
    for (uint8_t i = 0; i < profiles->count; ++i) {
        const ordoCMSProfileEntry &e = profiles->entries[i];
        if (e.items == nullptr && e.count != 0) return 0;
    }
    return setDocument(buffer, attribute, [&](ValueOut &out) {
        out.u8(profiles->count);
        for (uint8_t i = 0; i < profiles->count; ++i) {
            const ordoCMSProfileEntry &e = profiles->entries[i];
            // Each item has the same layout as in the device link profile, an id byte, a 32-bit
            // value and a string, but is read here from one array of records instead of three
            // parallel arrays.
            out.u8(e.kind).u8(e.count);
            for (uint8_t j = 0; j < e.count; ++j)
                out.u8(e.items[j].id).u32(e.items[j].value).string8(e.items[j].name);
        }
    });
}

int32_t glue_ordoSetDocumentMedium(uint8_t *buffer, uint32_t m1, uint32_t m2, uint32_t m3,
                                   uint32_t m4, uint32_t m5, uint32_t m6) {
    return setDocument(buffer, 2029, [&](ValueOut &out) {
        // The braces fill a MediumBlock by position, so the argument order must follow the
        // struct's fields. putMedium owns the layout, which the additional sheet value reuses.
        putMedium(out, {m1, m2, m3, m4, m5, m6});
    });
}

int32_t glue_ordoSetDocumentMediumPlus(uint8_t *buffer, uint32_t m1, uint32_t m2, uint32_t m3,
                                       const uint8_t *name, uint32_t m4, uint32_t m5, uint32_t m6,
                                       uint32_t m7, uint32_t m8, uint32_t m9) {
    return setDocument(buffer, 2350, [&](ValueOut &out) {
        // In this block the name comes fourth, between the third and fourth numbers, as in the
        // parameter list. A slip in the position of the numbers would still compile.
        putMediumPlus(out, {m1, m2, m3, name, m4, m5, m6, m7, m8, m9});
    });
}

int32_t glue_ordoSetDocumentAdditionalSheet(uint8_t *buffer, uint32_t a, uint32_t b, uint32_t c) {
    return setDocument(buffer, 2112, [&](ValueOut &out) {
        out.u8(a).u8(5).u8(b).u8(0).u8(0);
        // Starts from a copy of the shared unspecified block and sets only its first field, so the
        // other fields keep their unspecified values and the constant is left untouched.
        MediumBlock medium = zv::ordo::kUnspecifiedMedium;
        medium.m1 = c;
        putMedium(out, medium);
    });
}

int32_t glue_ordoSetDocumentAdditionalSheetPlus(uint8_t *buffer, uint32_t a, uint32_t b, uint32_t c,
                                                uint32_t d, const uint8_t *name, uint32_t m1,
                                                uint32_t m2, uint32_t m3, const uint8_t *name2,
                                                uint32_t m4, uint32_t m5, uint32_t m6, uint32_t m7,
                                                uint32_t m8, uint32_t m9) {
    return setDocument(buffer, 2351, [&](ValueOut &out) {
        // Here the caller supplies all four leading bytes and a name, where the shorter form fixes
        // some bytes. The medium follows with a second name of its own, so the two strings must
        // not be swapped.
        out.u8(a).u8(b).u8(c).u8(d).string8(name);
        putMediumPlus(out, {m1, m2, m3, name2, m4, m5, m6, m7, m8, m9});
    });
}

int32_t glue_ordoSetDocumentTabSheet(uint8_t *buffer, uint32_t a, uint32_t b, uint32_t count,
                                     const uint16_t *list, uint32_t c, uint32_t d, uint32_t e,
                                     const uint8_t *name, uint32_t m1, uint32_t m2, uint32_t m3,
                                     uint32_t m4, uint32_t m5, uint32_t m6) {
    const MediumBlock medium{m1, m2, m3, m4, m5, m6};
    // The tab sheet builder takes two alternative medium pointers, and exactly one is set. Passing
    // the plain block here goes with id 2194. The block lives on this stack frame, which outlasts
    // the call.
    return zv::ordo::buildTabSheet(buffer, Carrier::setDocument, 2194,
                                   {a, b, count, list, c, d, e, name}, &medium, nullptr);
}

int32_t glue_ordoSetDocumentTabSheetPlus(uint8_t *buffer, uint32_t a, uint32_t b, uint32_t count,
                                         const uint16_t *list, uint32_t c, uint32_t d, uint32_t e,
                                         const uint8_t *name, uint32_t m1, uint32_t m2, uint32_t m3,
                                         const uint8_t *name2, uint32_t m4, uint32_t m5,
                                         uint32_t m6, uint32_t m7, uint32_t m8, uint32_t m9) {
    const MediumBlockPlus plus{m1, m2, m3, name2, m4, m5, m6, m7, m8, m9};
    // The extended block goes in the last position and the plain one is null, paired with id 2349.
    // Id and pointer have to change together, as they select the same variant.
    return zv::ordo::buildTabSheet(buffer, Carrier::setDocument, 2349,
                                   {a, b, count, list, c, d, e, name}, nullptr, &plus);
}

// Writes two packets back to back, the binding byte and then its 32-bit value, so the buffer needs
// room for both. The second starts where the first ended: sizes of p and q return p + q.
int32_t glue_ordoSetDocumentBind(uint8_t *buffer, uint32_t bind, uint32_t value) {
    const int32_t first = documentU8(buffer, 2016, bind);
    if (first == 0) return 0;
    const int32_t second =
        setDocument(buffer + first, 2017, [&](ValueOut &out) { out.u32(value); });
    // A failure of the second packet fails the whole call, although the first one is already in
    // the buffer. The caller must go by the returned 0 and send nothing.
    return second == 0 ? 0 : first + second;
}

// This and the two functions after it differ only in the width of the value. The caller picks the
// one that matches the method id, because the id is not checked against the width.
int32_t glue_SetWQP_PDLENV_UBYTE(uint8_t *buffer, uint16_t id, uint32_t value) {
    return method(buffer, id, [&](ValueOut &out) { out.u8(value); });
}

int32_t glue_SetWQP_PDLENV_USHORT(uint8_t *buffer, uint16_t id, uint32_t value) {
    return method(buffer, id, [&](ValueOut &out) { out.u16(value); });
}

int32_t glue_SetWQP_PDLENV_ULONG(uint8_t *buffer, uint16_t id, uint32_t value) {
    return method(buffer, id, [&](ValueOut &out) { out.u32(value); });
}

int32_t glue_SetWQPDetailMedia(uint8_t *buffer, uint32_t count, const uint32_t *values) {
    if (count > kCountU8Max || (values == nullptr && count != 0)) return 0;
    return method(buffer, 16390, [&](ValueOut &out) {
        out.u8(count);
        // Each 32-bit input is cut to its low 16 bits, so 0x10005 is written as 5.
        for (uint32_t i = 0; i < count; ++i) out.u16(values[i] & 0xFFFF);
    });
}

// Joins three parallel arrays into entries of four bytes, a 16-bit id and two single bytes. With a
// count of 3 the value is 1 + 12 = 13 bytes.
int32_t glue_ordoWQPSetPDLENV(uint8_t *buffer, uint32_t count, const uint16_t *ids,
                              const uint8_t *a, const uint8_t *b) {
    if (count > kCountU8Max) return 0;
    if (count != 0 && (ids == nullptr || a == nullptr || b == nullptr)) return 0;
    return method(buffer, 16449, [&](ValueOut &out) {
        out.u8(count);
        for (uint32_t i = 0; i < count; ++i) out.u16(ids[i]).u8(a[i]).u8(b[i]);
    });
}

// The three strings follow each other with no count in front, so their order is the only thing
// that tells them apart.
int32_t glue_ordoSetKLDDocument(uint8_t *buffer, const uint8_t *name1, const uint8_t *name2,
                                const uint8_t *name3) {
    return method(buffer, 8192,
                  [&](ValueOut &out) { out.string8(name1).string8(name2).string8(name3); });
}

int32_t glue_ordoSetPDLENV(uint8_t *buffer, uint32_t value, const uint8_t *name1,
                           const uint8_t *name2) {
    return method(buffer, 143,
                  [&](ValueOut &out) { out.u16(value).string8(name1).string8(name2); });
}

}  // extern "C"
