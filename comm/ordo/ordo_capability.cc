/*
 * Answers capability questions about a printer by reading its attributes and turning the raw bytes
 * into flags, small values and lists. The decoders in the first half use no connection: each takes
 * a byte span and changes its outputs only after the whole value has decoded. The glue functions
 * in the second half check arguments, fetch an attribute or run a method through shared helpers,
 * and pass the bytes to a decoder or a short lambda. The last two functions merge such answers
 * with support queries into bit words, and the driver word depends on the order of its steps.
 */
#include "comm/ordo/ordo_capability.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "comm/ordo/ordo_cursor.h"
#include "comm/ordo/ordo_files.h"
#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_media.h"
#include "comm/ordo/ordo_outputs.h"
#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_reads.h"
#include "comm/ordo/ordo_support.h"

using namespace zv::ordo;

namespace {

// Object numbers used as the target of requests: kPrinter and kFontDirectory for method calls, the
// others for attribute reads. kFontDirectory is also looked up as a class number in
// decode_class_served.
constexpr uint32_t kSupervisor = 101;
constexpr uint32_t kJobService = 501;
constexpr uint32_t kFaxJobService = 503;
constexpr uint32_t kPrinter = 601;
constexpr uint32_t kFontDirectory = 2003;
constexpr uint16_t kOptionalFontMethod = 12560;
constexpr uint16_t kFontListMethod = 148;

// A malloc'd copy of the bytes into a byte list (none for an empty span).
bool fill_byte_list(ordoByteList &list, uint8_t count, std::span<const uint8_t> bytes) {
    // Any pointer already in the list is overwritten without being released. The count is stored
    // as given and need not equal the number of bytes: a list of pairs passes half of it.
    list.count = count;
    list.bytes = nullptr;
    if (bytes.empty()) return true;
    // The block comes from malloc, so whoever ends up owning the list has to release it with free,
    // not delete.
    list.bytes = static_cast<uint8_t *>(std::malloc(bytes.size()));
    if (list.bytes == nullptr) return false;
    std::memcpy(list.bytes, bytes.data(), bytes.size());
    return true;
}

// A query whose result ends the driver's function word: neither 0 nor a protocol status.
bool ends_word(int32_t rc) {
    return rc != 0 && !checkORDOError(rc);
}

}  // namespace

// ---- Decoders ----

int32_t zv::ordo::decode_plex(std::span<const uint8_t> value, uint8_t &simplex, uint8_t &duplex) {
    // Collected in locals so that a list that fails partway leaves the caller's two values as they
    // were.
    uint8_t s = 0, d = 0;
    const int32_t rc = code_state_list(value, [&](uint8_t code) {
        if (code == 1) s = 1;
        // Two different codes count as duplex, so a list with either one, or both, gives d = 1.
        if (code == 2 || code == 4) d = 1;
    });
    if (rc == 0) simplex = s, duplex = d;
    return rc;
}

// Sets one bit per square resolution that is listed as type 8 with state 1. An empty value is a
// success that leaves flags alone, so the caller must have set it beforehand.
int32_t zv::ordo::decode_resolutions(std::span<const uint8_t> value, uint32_t &flags) {
    if (value.empty()) return 0;
    Cursor in(value.data(), value.size());
    uint8_t count = 0;
    // Each record takes 6 bytes (1 + 2 + 2 + 1), so a count of 3 needs 18 bytes after the count
    // byte. Checking this once is what lets the loop ignore the results of its reads.
    if (!in.u8(count) || in.left() / 6 < count) return kOrdoStatusShort;
    uint32_t bits = 0;
    for (uint8_t i = 0; i < count; ++i) {
        uint8_t type = 0, state = 0;
        uint16_t x = 0, y = 0;
        in.u8(type), in.u16(x), in.u16(y), in.u8(state);
        // A record of 600 by 300 is dropped here, while 600 by 600 goes on to set 0x02. Other
        // square values pass this test but set no bit.
        if (type != 8 || state != 1 || x != y) continue;
        if (x == 300) bits |= 0x01;
        if (x == 600) bits |= 0x02;
        if (x == 1200) bits |= 0x04;
    }
    flags = bits;
    return 0;
}

// The flag is 1 only when codes 1, 2 and 3 have all been seen. They set bits 1, 2 and 3, and 2 + 4
// + 8 = 0xE; codes 1 and 3 alone give 0xA and so a flag of 0.
int32_t zv::ordo::decode_form_support(std::span<const uint8_t> value, uint8_t &flag) {
    uint32_t seen = 0;
    const int32_t rc = code_state_list(value, [&](uint8_t code) {
        if (code >= 1 && code <= 3) seen |= 1u << code;
    });
    if (rc == 0) flag = seen == 0xE ? 1 : 0;
    return rc;
}

// The count is in pairs, so the returned span is twice as long: a count of 3 gives 6 bytes. The
// span points into value and is valid only as long as that buffer is.
int32_t zv::ordo::decode_byte_pairs(std::span<const uint8_t> value, uint8_t &count,
                                    std::span<const uint8_t> &bytes) {
    Cursor in(value.data(), value.size());
    uint8_t n = 0;
    if (!in.u8(n) || in.left() / 2 < n) return kOrdoStatusShort;
    count = n;
    bytes = value.subspan(1, std::size_t(n) * 2);
    return 0;
}

// Same layout as decode_byte_pairs but with one byte per entry. Bytes beyond the counted ones are
// ignored, and the result is again a view, not a copy.
int32_t zv::ordo::decode_counted_bytes(std::span<const uint8_t> value, uint8_t &count,
                                       std::span<const uint8_t> &bytes) {
    Cursor in(value.data(), value.size());
    uint8_t n = 0;
    if (!in.u8(n) || in.left() < n) return kOrdoStatusShort;
    count = n;
    bytes = value.subspan(1, n);
    return 0;
}

// Needs 18 bytes: 16 of text copied as they are, with no terminator added here, then a 16-bit
// number stored as signed.
int32_t zv::ordo::decode_specification_id(std::span<const uint8_t> value, ordoSpecificationID &id) {
    if (value.size() < 18) return kOrdoStatusShort;
    std::memcpy(id.text, value.data(), 16);
    id.value = int16_t(ordoGet16(value.data() + 16));
    return 0;
}

// Walks records made of a kind byte, a 16-bit code set, a length-prefixed name and 16 data bytes.
// When a kind appears more than once, the last record decides its value. Other kinds are stepped
// over, but they must still be complete.
int32_t zv::ordo::decode_optional_units(std::span<const uint8_t> value, OptionalUnits &out) {
    Cursor in(value.data(), value.size());
    uint16_t count = 0;
    if (!in.u16(count)) return kOrdoStatusShort;
    OptionalUnits units;
    uint32_t kind2 = 0;
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t kind = 0;
        uint16_t codeSet = 0;
        // One length byte plus the 32 characters that readString8 is allowed to store.
        uint8_t name[33] = {};
        if (!in.u8(kind) || !in.u16(codeSet) || !readString8(in, name, 32) || in.left() < 16)
            return kOrdoStatusShort;
        // The pointer has to be taken before the skip. The check above guarantees 16 bytes behind
        // it, which covers the reads at offsets 6 and 8 below.
        const uint8_t *data = in.here();
        in.skip(16);
        if (kind == 3) {
            units.unit3Value = data[6];
            units.unit3Flag = data[6] == 4 ? 1 : 0;
        } else if (kind == 2) {
            kind2 = ordoGet32(data + 8);
        } else if (kind == 1) {
            units.unit1Flag = 1;
            // The name may carry the unit family's prefix; only what follows it is the name.
            static constexpr char kPrefix[] = "TEMS:";
            constexpr std::size_t prefix = sizeof kPrefix - 1;
            std::size_t from = 0;
            // With the name "TEMS:AB" the length byte is 7 and the prefix is 5, so from becomes 5,
            // the stored length 2, and the copy starts at 'A'. The length is tested first so that
            // bytes past a short name are not compared.
            if (name[0] >= prefix && std::memcmp(name + 1, kPrefix, prefix) == 0) from = prefix;
            units.unit1Name[0] = uint8_t(name[0] - from);
            std::memcpy(units.unit1Name + 1, name + 1 + from, units.unit1Name[0]);
        } else if (kind == 4) {
            units.unit4Flag = 1;
            std::memcpy(units.unit4Name, name, sizeof name);
        }
    }
    // Decided after the loop because a zero value means the unit is not reported. A later kind 2
    // record holding zero therefore cancels an earlier one.
    if (kind2 != 0) units.unit2Flag = 1, units.unit2Value = kind2;
    out = units;
    return 0;
}

// Reads the same record layout as decode_optional_units, but here the first record of kind 11
// wins. The result is 2 when there is none.
int32_t zv::ordo::decode_spectrophotometer(std::span<const uint8_t> value, uint8_t &result) {
    Cursor in(value.data(), value.size());
    uint16_t count = 0;
    if (!in.u16(count)) return kOrdoStatusShort;
    uint8_t found = 2;
    bool seen = false;
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t kind = 0;
        uint16_t codeSet = 0;
        if (!in.u8(kind) || !in.u16(codeSet) || !readString8(in, nullptr, 255) || in.left() < 16)
            return kOrdoStatusShort;
        // Later records are still walked after a match, so a truncated tail fails the whole call
        // even though the answer is already known.
        if (kind == 11 && !seen) found = in.here()[6], seen = true;
        in.skip(16);
    }
    result = found;
    return 0;
}

// Packs a dotted version into 16 bits, two digits per byte: "12.34" loses its dot, becomes the
// bytes 0x12 and 0x34, and gives 0x1234. More than four characters without the dots return false
// and leave version alone.
bool zv::ordo::format_version(std::span<const uint8_t> text, uint16_t &version) {
    std::string digits;
    for (const uint8_t c : text) {
        if (c != '.') digits.push_back(char(c));
    }
    // This limit also protects packed, which has room for two converted bytes and the cleared one
    // after them.
    if (digits.size() > 4) return false;
    // Four digits fill two bytes; the helper then clears the byte after them.
    unsigned char packed[3] = {};
    Mcd_Utl_CStringToHex(digits.c_str(), packed);
    version = uint16_t(packed[0] << 8 | packed[1]);
    return true;
}

// Each record is a code, a counted block to skip, a counted text and a state byte. The records
// vary in length, so every step is checked on its own instead of once before the loop.
int32_t zv::ordo::decode_document_formats(std::span<const uint8_t> records, uint8_t count,
                                          uint32_t &formats, uint16_t *version) {
    static constexpr struct {
        uint8_t code;
        uint32_t bit;
    } kFormats[] = {{39, 0x01}, {100, 0x02}, {131, 0x04}, {137, 0x08}, {6, 0x10}, {26, 0x20}};
    Cursor in(records.data(), records.size());
    uint32_t bits = 0;
    bool versioned = false;
    uint16_t read = 0;
    for (uint8_t i = 0; i < count; ++i) {
        uint8_t code = 0, skipped = 0, length = 0, state = 0;
        if (!in.u8(code) || !in.u8(skipped) || !in.skip(skipped) || !in.u8(length) ||
            in.left() < length)
            return kOrdoStatusShort;
        const std::span<const uint8_t> text(in.here(), length);
        in.skip(length);
        if (!in.u8(state)) return kOrdoStatusShort;
        // The state comes last in the record, so the text has to be read past before an inactive
        // format can be dropped.
        if (state != 1) continue;
        for (const auto &f : kFormats) {
            if (f.code == code) bits |= f.bit;
        }
        // The bit for code 137 is already set above even if its text does not parse as a version.
        // With several such records, the last one that parses supplies the version.
        if (code == 137 && format_version(text, read)) versioned = true;
    }
    formats = bits;
    // Without a parsed version the caller's value stays, so it has to be preset.
    if (versioned && version != nullptr) *version = read;
    return 0;
}

// Looks for a class in a list of 3-byte entries, each a 16-bit class and a state byte.
int32_t zv::ordo::decode_class_served(std::span<const uint8_t> value, uint16_t objectClass,
                                      bool &served) {
    Cursor in(value.data(), value.size());
    uint16_t count = 0;
    if (!in.u16(count) || in.left() / 3 < count) return kOrdoStatusShort;
    unsigned matches = 0;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t c = 0;
        uint8_t state = 0;
        in.u16(c), in.u8(state);
        if (c == objectClass && state == 1) ++matches;
    }
    // Exactly one active entry is required: a class that is listed twice with state 1 counts as
    // not served.
    served = matches == 1;
    return 0;
}

// Decodes one page of the font list and appends its names as length-prefixed strings, so "AB"
// becomes the bytes 2, 'A', 'B'. The returned key asks for the next page, and
// glue_ordoGetPrinterFontList stops when it is 0.
int32_t zv::ordo::decode_font_page(std::span<const uint8_t> reply, uint16_t &key,
                                   std::vector<uint8_t> &names) {
    Cursor in(reply.data(), reply.size());
    uint16_t next = 0, count = 0;
    uint8_t skipped = 0;
    if (!in.u16(next) || !in.u8(skipped) || !in.skip(skipped) || !in.u16(count))
        return kOrdoStatusShort;
    // Names gather here first, so a page that breaks off in the middle adds nothing to names and
    // does not change key.
    std::vector<uint8_t> read;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t unused = 0;
        uint8_t length = 0;
        if (!in.u16(unused) || !in.u8(length) || in.left() < length) return kOrdoStatusShort;
        read.push_back(length);
        read.insert(read.end(), in.here(), in.here() + length);
        in.skip(length);
    }
    key = next;
    names.insert(names.end(), read.begin(), read.end());
    return 0;
}

extern "C" {

int32_t glue_ordoGetPlexSupport(ordoGlueRec *glue, uint8_t *simplex, uint8_t *duplex) {
    // The outputs are zeroed before the request, so a caller that ignores the error still sees
    // "not supported".
    put(simplex, 0);
    put(duplex, 0);
    uint8_t s = 0, d = 0;
    const int32_t rc = read_and_decode(glue, kJobService, 2058,
                                       [&](auto value) { return decode_plex(value, s, d); });
    if (rc == 0) put(simplex, s), put(duplex, d);
    return rc;
}

// The decoder can write straight into *flags because it does so only on success. An empty value
// leaves the zero set here.
int32_t glue_ordoGetResolutionsSupported(ordoGlueRec *glue, uint32_t *flags) {
    put(flags, 0);
    if (flags == nullptr) return kOrdoMissingArgument;
    return read_and_decode(glue, kJobService, 109,
                           [&](auto value) { return decode_resolutions(value, *flags); });
}

int32_t glue_ordoGetVaultPrintSupport(ordoGlueRec *glue, uint8_t *flag) {
    put(flag, 0);
    return read_and_decode(glue, kJobService, 2372, [&](auto value) {
        if (value.empty()) return int32_t(kOrdoStatusShort);
        // Values 1, 3 and 4 all count as support; any other value, such as 2, gives 0.
        put(flag, value[0] == 1 || value[0] == 3 || value[0] == 4 ? 1 : 0);
        return 0;
    });
}

int32_t glue_ordoGetManagementLevelSupport(ordoGlueRec *glue, uint8_t *flag) {
    put(flag, 0);
    return read_and_decode(glue, kSupervisor, 115, [&](auto value) {
        if (value.empty()) return int32_t(kOrdoStatusShort);
        // Only level 4 raises the flag. Other levels are a successful answer with the flag left at
        // 0.
        if (value[0] == 4) put(flag, 1);
        return 0;
    });
}

// Splits a value of at least 6 bytes into two language bytes, two country bytes and a 16-bit code
// set. Nothing is preset, so on failure the caller's buffers keep their old contents.
int32_t glue_ordoGetLocalesSupport(ordoGlueRec *glue, uint8_t *language, uint8_t *country,
                                   uint16_t *codeSet) {
    return read_and_decode(glue, kSupervisor, 1008, [&](auto value) {
        if (value.size() < 6) return int32_t(kOrdoStatusShort);
        // Length-prefixed and without a terminator, so the language and country buffers need 3
        // bytes each.
        if (language != nullptr) language[0] = 2, std::memcpy(language + 1, value.data(), 2);
        if (country != nullptr) country[0] = 2, std::memcpy(country + 1, value.data() + 2, 2);
        put(codeSet, ordoGet16(value.data() + 4));
        return 0;
    });
}

int32_t glue_ordoGetFormSupport(ordoGlueRec *glue, uint8_t *flag) {
    put(flag, 0);
    uint8_t read = 0;
    const int32_t rc = read_and_decode(
        glue, kJobService, 2187, [&](auto value) { return decode_form_support(value, read); });
    if (rc == 0) put(flag, read);
    return masked(rc);
}

// forPrint picks both the job service and the support bit that goes with it: kJobService with 0x4,
// or kFaxJobService with 0x2. The two have to stay paired, since the bit is tested before
// attribute 359 is read from that service.
int32_t glue_ordoGetMustAuthentication(ordoGlueRec *glue, int32_t forPrint, uint8_t *flag) {
    put(flag, 0);
    if (glue == nullptr) return kOrdoMissingArgument;
    const bool supported = forPrint != 0 ? glue_ordoSupportJobServiceAttribute(glue, 0x4) != 0
                                         : glue_ordoSupportFaxJobServiceAttribute(glue, 0x2) != 0;
    if (!supported) return kOrdoNotSupported;
    return read_and_decode(glue, forPrint != 0 ? kJobService : kFaxJobService, 359,
                           [&](auto value) {
                               if (value.empty()) return int32_t(kOrdoStatusShort);
                               // The byte is passed on as the printer sent it and is not reduced
                               // to 0 or 1.
                               put(flag, value[0]);
                               return 0;
                           });
}

int32_t glue_ordoGetAuthenticationType(ordoGlueRec *glue, ordoByteList *types) {
    // Cleared before the checks, so a missing glue or an unsupported attribute still leaves an
    // empty list.
    if (types != nullptr) types->count = 0, types->bytes = nullptr;
    if (glue == nullptr || types == nullptr) return kOrdoMissingArgument;
    if (glue_ordoSupportSuperVisorAttribute(glue, 0x2) == 0) return kOrdoNotSupported;
    return read_and_decode(glue, kSupervisor, 1098, [&](auto value) {
        uint8_t n = 0;
        std::span<const uint8_t> pairs;
        if (const int32_t rc = decode_byte_pairs(value, n, pairs); rc != 0) return rc;
        if (n == 0) return 0;
        // The stored count is the number of pairs. With n = 2 the list holds 4 bytes, and a reader
        // has to step through them two at a time.
        return fill_byte_list(*types, n, pairs) ? 0 : kOrdoNoMemory;
    });
}

int32_t glue_ordoGetJobResultNoticeModesSupport(ordoGlueRec *glue, ordoByteList *modes) {
    if (glue == nullptr || modes == nullptr) return kOrdoMissingArgument;
    // An unsupported attribute is a success here and returns before *modes is touched, so
    // supported is set only past this point and the caller has to preset it.
    if (glue_ordoSupportFaxJobServiceAttribute(glue, 0x4) == 0) return 0;
    modes->count = 0;
    modes->bytes = nullptr;
    modes->supported = 1;
    return read_and_decode(glue, kFaxJobService, 363, [&](auto value) {
        uint8_t n = 0;
        std::span<const uint8_t> bytes;
        if (const int32_t rc = decode_counted_bytes(value, n, bytes); rc != 0) return rc;
        return fill_byte_list(*modes, n, bytes) ? 0 : kOrdoNoMemory;
    });
}

int32_t glue_ordoGetSpecificationID(ordoGlueRec *glue, ordoSpecificationID *id) {
    if (id == nullptr) return kOrdoMissingArgument;
    *id = {};
    // Tested after *id is cleared, so a caller with a valid id gets an emptied one even when glue
    // is missing.
    if (glue == nullptr) return kOrdoMissingArgument;
    if (glue_ordoSupportSuperVisorAttribute(glue, 0x1) == 0) return kOrdoNotSupported;
    return read_and_decode(glue, kSupervisor, 1082,
                           [&](auto value) { return decode_specification_id(value, *id); });
}

// Uses 2 as the answer when nothing is known, the same default as the decoder, so a failed request
// and a list without the unit look alike in *value. The return code tells them apart.
int32_t glue_ordoGetSpectrophotometer(ordoGlueRec *glue, uint8_t *value) {
    put(value, 2);
    uint8_t read = 2;
    const int32_t rc = read_and_decode(glue, kSupervisor, 1016,
                                       [&](auto v) { return decode_spectrophotometer(v, read); });
    if (rc == 0) put(value, read);
    return masked(rc);
}

// Asks two attributes in turn. A nonzero byte in 161 settles the matter; if it is zero, or 161 is
// not supported, attribute 89 is searched for code 6.
int32_t glue_ordoGetSecuredSupport(ordoGlueRec *glue, uint8_t *flag) {
    put(flag, 0);
    if (glue == nullptr) return kOrdoMissingArgument;
    uint8_t secured = 0;
    int32_t rc = read_and_decode(glue, kJobService, 161, [&](auto value) {
        if (value.empty()) return int32_t(kOrdoStatusShort);
        secured = value[0];
        return 0;
    });
    if (rc == 0) put(flag, secured);
    if (rc == 0 && secured != 0) return 0;
    // Other failures end the call here. "Not supported" goes on to the second attribute only if
    // there is a flag to fill.
    if (!(rc == 0 || (rc == kOrdoNotSupported && flag != nullptr))) return rc;
    // If the second attribute is not available either, the result of the first read stands: 0 or
    // kOrdoNotSupported.
    if (glue_ordoSupportJobServiceAttribute(glue, 0x2) == 0) return rc;
    return read_and_decode(glue, kJobService, 89, [&](auto value) {
        uint8_t n = 0;
        std::span<const uint8_t> bytes;
        if (const int32_t r = decode_counted_bytes(value, n, bytes); r != 0) return r;
        if (std::find(bytes.begin(), bytes.end(), uint8_t(6)) != bytes.end()) put(flag, 1);
        return 0;
    });
}

int32_t glue_ordoGetDocumentFormatSupportted(ordoGlueRec *glue, uint32_t *formats,
                                             uint16_t *version) {
    put(formats, 0);
    put(version, 0);
    if (glue == nullptr) return kOrdoMissingArgument;
    // The receive size can be zero or negative, so at least one byte is requested.
    McdHandle handle =
        Mcd_Mem_NewHandleClear(std::max<int32_t>(RecievePacketSize(glue->session), 1));
    if (handle == nullptr) return kOrdoNoMemory;
    const uint16_t attribute = 100;
    uint32_t size = 0, way = 0;
    uint16_t answered = 0;
    int32_t rc = glue_ordoListAttributesOpen2(glue, kJobService, 1, &attribute, handle, &size,
                                              &answered, &way);
    if (rc == 0) {
        // The reported size is capped at the handle's own size, so the span cannot run past the
        // buffer. It points into the handle, which is why the handle is disposed of only after
        // decoding.
        const std::span<const uint8_t> data(static_cast<const uint8_t *>(handle->data),
                                            std::min<std::size_t>(size, std::size_t(handle->size)));
        // Ways 1 and 2 give {u16 id, u8 count, records}; the element way {u16 id, u16 count,
        // records}.
        const std::size_t head = way == 2 ? 4 : 3;
        if (data.size() < head) {
            rc = kOrdoStatusShort;
        } else {
            uint32_t bits = 0;
            // The byte just before the records is the count: data[2] for the 3-byte head, data[3],
            // the low byte of the 16-bit count, for the 4-byte one.
            rc = decode_document_formats(data.subspan(head), data[head - 1], bits, version);
            if (rc == 0) put(formats, bits);
        }
    }
    Mcd_Mem_DisposeHandle(handle);
    return rc;
}

int32_t glue_ordoGetOptionalFontSupport(ordoGlueRec *glue, const uint8_t *fontName, uint8_t *flag) {
    put(flag, 0);
    if (glue == nullptr || fontName == nullptr) return kOrdoMissingArgument;
    const uint32_t capacity = uint32_t(std::max<int32_t>(RecievePacketSize(glue->session), 1));
    std::vector<uint8_t> parameters = {0, 1, 4, 'T', 'E', 'M', 'S'};
    // fontName starts with its length, and that byte is sent too: "ABC" adds 4 bytes to the 7
    // above, 11 in all. The caller must supply fontName[0] + 1 readable bytes.
    parameters.insert(parameters.end(), fontName, fontName + 1 + fontName[0]);
    std::vector<uint8_t> reply;
    try {
        reply.resize(capacity);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    const uint16_t parameterLength = uint16_t(parameters.size());
    // Goes in as the room available and is read afterwards as the length of the reply, hence the
    // cap before decoding.
    uint32_t replyLength = capacity;
    const int32_t rc =
        glue_ordoExecuteMethod(glue, kPrinter, kOptionalFontMethod, parameters.data(),
                               &parameterLength, reply.data(), &replyLength);
    if (rc != 0) return masked(rc);
    Cursor in(reply.data(), std::min<std::size_t>(replyLength, reply.size()));
    uint8_t value = 0;
    // The wanted byte lies behind two bytes and two length-prefixed strings of varying length, so
    // it can be reached only by walking over them.
    if (!in.skip(2) || !readString8(in, nullptr, 255) || !readString8(in, nullptr, 255) ||
        !in.u8(value))
        return kOrdoStatusShort;
    put(flag, value);
    return 0;
}

// Collects the whole font list page by page, then stores it in the caller's handle. If the printer
// does not serve the font directory class, the call succeeds and leaves the handle untouched.
int32_t glue_ordoGetPrinterFontList(ordoGlueRec *glue, McdHandle fonts, int32_t kind) {
    if (glue == nullptr || fonts == nullptr) return kOrdoMissingArgument;
    bool served = false;
    if (const int32_t rc = read_and_decode(
            glue, kSupervisor, 1002,
            [&](auto value) { return decode_class_served(value, kFontDirectory, served); });
        rc != 0)
        return rc;
    if (!served) return 0;
    const uint32_t capacity = uint32_t(std::max<int32_t>(RecievePacketSize(glue->session), 1));
    std::vector<uint8_t> reply(capacity);
    std::vector<uint8_t> names;
    uint16_t key = 0;
    int32_t result = 0;
    for (uint32_t round = 0;; ++round) {
        // The printer drives the continuation: a list that never ends is ended here.
        if (round >= kListRoundLimit || names.size() > kListByteLimit) {
            result = kListGrowFailed;
            break;
        }
        // The key from the previous page goes first, high byte first, so 0x0102 is sent as 1, 2.
        // The fifth byte is 1 for the opening request and 3 for each continuation.
        uint8_t parameters[9] = {uint8_t(key >> 8),
                                 uint8_t(key),
                                 2,
                                 0,
                                 uint8_t(round == 0 ? 1 : 3),
                                 1,
                                 uint8_t(kind == 1 ? 6 : 39),
                                 0,
                                 0};
        const uint16_t parameterLength = sizeof parameters;
        // Set again in each round because the call replaces it with the length of the last reply.
        uint32_t replyLength = capacity;
        result = glue_ordoExecuteMethod(glue, kFontDirectory, kFontListMethod, parameters,
                                        &parameterLength, reply.data(), &replyLength);
        if (result == 0)
            result = decode_font_page(
                std::span(reply.data(), std::min<std::size_t>(replyLength, reply.size())), key,
                names);
        if (result != 0 || key == 0) break;
    }
    // Reached after a failure too, so pages read before the error are stored and the error is
    // still returned. A false result is accepted when there are no names, as nothing had to be
    // stored.
    if (!put_in_handle(fonts, 0, names.data(), uint32_t(names.size())) && !names.empty())
        return kListGrowFailed;
    // Fits the handle to the list exactly, so its size tells the reader where the names end; an
    // empty list gives size 0.
    if (Mcd_Mem_SetHandleSize(fonts, int32_t(names.size())) != MCD_NO_ERR) return kOrdoNoMemory;
    return result;
}

int32_t glue_ordoGetOptionalUnitsSupport(ordoGlueRec *glue, uint8_t *unit3Flag, uint8_t *unit3Value,
                                         uint8_t *unit2Flag, uint32_t *unit2Value,
                                         uint8_t *unit1Flag, uint8_t *unit1Name, uint8_t *unit4Flag,
                                         uint8_t *unit4Name) {
    // Used twice, first with defaults so that a failed request leaves defined values, then with
    // the decoded units.
    const auto fill = [&](const OptionalUnits &u) {
        put(unit3Flag, u.unit3Flag);
        put(unit3Value, u.unit3Value);
        put(unit2Flag, u.unit2Flag);
        put(unit2Value, u.unit2Value);
        put(unit1Flag, u.unit1Flag);
        // Only the length byte and the characters in use are copied. A decoded name has at most 32
        // characters, so each name buffer needs 33 bytes.
        if (unit1Name != nullptr)
            std::memcpy(unit1Name, u.unit1Name, std::size_t(u.unit1Name[0]) + 1);
        put(unit4Flag, u.unit4Flag);
        if (unit4Name != nullptr)
            std::memcpy(unit4Name, u.unit4Name, std::size_t(u.unit4Name[0]) + 1);
    };
    fill(OptionalUnits{});
    OptionalUnits units;
    const int32_t rc = read_and_decode(
        glue, kSupervisor, 1016, [&](auto value) { return decode_optional_units(value, units); });
    if (rc == 0) fill(units);
    return masked(rc);
}

// Sets bits in *flags as it goes, so those from the job operations remain even when the later box
// query fails.
int32_t glue_ordoGetfunc_forMonitor(ordoGlueRec *glue, uint32_t *flags) {
    put(flags, 0);
    if (glue == nullptr || flags == nullptr) return kOrdoMissingArgument;
    if (glue_ordoSupportExecJobOperation(glue, 0x10) != 0) *flags |= 0x02;
    if (glue_ordoSupportExecJobOperation(glue, 0x8) != 0) *flags |= 0x04;
    // This bit needs both operations; either one alone leaves it clear.
    if (glue_ordoSupportExecJobOperation(glue, 0x2) != 0 &&
        glue_ordoSupportExecJobOperation(glue, 0x4) != 0)
        *flags |= 0x08;
    uint8_t boxes = 0;
    const int32_t rc = z_GetSupport_FileBox(glue, &boxes);
    if (rc == 0 && boxes != 0) *flags |= 0x200;
    return masked(rc);
}

// Builds the word in a local and publishes it through done on each exit after the argument check,
// so an early stop still hands over the bits found so far.
int32_t glue_ordoGetfunc_forDriver(ordoGlueRec *glue, uint32_t *flags) {
    put(flags, 0);
    if (glue == nullptr || flags == nullptr) return kOrdoMissingArgument;
    uint32_t word = 0;
    // Each step's flag counts only when its query answered 0; a failure that is not the
    // printer's status ends the word there.
    const auto flagStep = [&](int32_t rc, uint8_t flag, uint32_t bit) {
        if (rc == 0 && flag == 1) word |= bit;
        return ends_word(rc);
    };
    const auto done = [&](int32_t rc) {
        *flags = word;
        return rc;
    };
    uint32_t modes = 0;
    int32_t rc = glue_ordoSupport_PrintMode(glue, &modes);
    if (rc == 0) word |= modes;
    if (ends_word(rc)) return done(rc);
    uint8_t flag = 0;
    if (rc = glue_ordoGetManagementLevelSupport(glue, &flag); flagStep(rc, flag, 0x20))
        return done(rc);
    if (rc = glue_ordoGetSecuredSupport(glue, &flag); flagStep(rc, flag, 0x80)) return done(rc);
    if (rc = glue_ordoGetFormSupport(glue, &flag); flagStep(rc, flag, 0x400)) return done(rc);
    if (rc = z_GetSupport_FileBox(glue, &flag); flagStep(rc, flag, 0x200)) return done(rc);
    if (glue_ordoSupportJobAttribute(glue, 128) != 0) word |= 0x2;
    if (glue_ordoSupportBinderAttribute(glue, 512) != 0) word |= 0x1000;
    if (glue_ordoSupportBinderAttribute(glue, 2048) != 0) word |= 0x4000;
    if (rc = glue_ordoGetInsertSheetsSupport(glue, &flag); flagStep(rc, flag, 0x8000))
        return done(rc);
    // 0x2000 has two sources: the binder attribute or, failing that, the tab sheet query, which is
    // made only when 0x8000 is set. The insert sheets step therefore has to come before this.
    if (glue_ordoSupportBinderAttribute(glue, 1024) != 0) {
        word |= 0x2000;
    } else if ((word & 0x8000) != 0) {
        if (rc = glue_ordoGetTabSheetSupport(glue, &flag); flagStep(rc, flag, 0x2000))
            return done(rc);
    }
    if (rc = glue_ordoGetBinderSheetSupport(glue, &flag); flagStep(rc, flag, 0x10000))
        return done(rc);
    if (glue_ordoSupportDocumentAttribute(glue, 1) != 0) word |= 0x20000;
    if (glue_ordoSupportJobAttribute(glue, 256) != 0) word |= 0x40000;
    if (glue_ordoSupportBinderAttribute(glue, 4096) != 0) word |= 0x80000;
    uint32_t partitions = 0;
    rc = glue_ordoGetOutputPartitionsSupport(glue, &partitions);
    // Tests one bit of a mask instead of a flag equal to 1, so flagStep does not fit here.
    if (rc == 0 && (partitions & 0x10) != 0) word |= 0x100000;
    if (ends_word(rc)) return done(rc);
    rc = glue_ordoGetVaultPrintSupport(glue, &flag);
    if (rc == 0 && flag == 1) word |= 0x200000;
    // This is the last query, so there is nothing left to cut short. The result reflects only this
    // read; protocol statuses from earlier steps have been overwritten and show up only as clear
    // bits.
    return done(masked(rc));
}

}  // extern "C"
