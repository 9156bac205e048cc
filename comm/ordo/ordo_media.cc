/*
 * Reads a printer's medium library, input trays, output bins and finishing abilities through the
 * glue layer and turns the raw attribute values into C records and flag words. The extern "C"
 * functions check arguments and support bits, fetch a value and pass it to a decoder that sees
 * only bytes, through a Cursor. Decoders build their result aside and hand it over once the value
 * has been read, so a short reply leaves no half-filled record. Trays and bins come in steps: the
 * basic list first, then state and library records matched to its entries by number. Brand names
 * and parameter lists are malloc'd blocks that pass to the caller inside the records.
 */
#include "comm/ordo/ordo_media.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "comm/ordo/ordo_cursor.h"
#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_list_handle.h"
#include "comm/ordo/ordo_outputs.h"
#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_reads.h"
#include "comm/ordo/ordo_support.h"

using namespace zv::ordo;

namespace {

// Objects the requests are addressed to. Attributes 2054, 2062, 2097, 2113, 2125 and 2185 are read
// from the job service below, the other attributes from the printer object, so an attribute number
// has to stay paired with its object.
constexpr uint32_t kPrinter = 601;
constexpr uint32_t kJobService = 501;
constexpr uint32_t kPdlEnvironment = 0x700303;
constexpr uint16_t kPdlEnvironmentRead = 144;

// Steps over a u8 count and that many bytes, keeping the first of them (0 for none).
bool counted_bytes(Cursor &in, uint8_t &first, uint8_t &count) {
    // The count is held against the remaining bytes before anything is looked at, so a non-zero
    // count guarantees that here()[0] exists.
    if (!in.u8(count) || in.left() < count) return false;
    first = count != 0 ? in.here()[0] : 0;
    return in.skip(count);
}

// The head tray and bin records share: number, code set (skipped), name cut at 32 characters,
// type and the alias list, of which at most 10 bytes are kept; the cursor passes the whole list.
bool record_head(Cursor &in, uint8_t &number, uint8_t *name, uint8_t &type, uint8_t (&alias)[10]) {
    uint16_t codeSet = 0;
    uint8_t n = 0;
    if (!in.u8(number) || !in.u16(codeSet) || !readString8(in, name, kOrdoString8Keep) ||
        !in.u8(type) || !in.u8(n) || in.left() < n)
        return false;
    // A list shorter than 10 leaves the rest of alias as the caller set it: with n = 3 a tray
    // keeps 101 in alias[3] to alias[9]. With n = 12 ten bytes are copied, yet the cursor still
    // moves 12, or the next field would be read from inside the list.
    std::memcpy(alias, in.here(), std::min<std::size_t>(n, sizeof alias));
    return in.skip(n);
}

// A malloc'd copy of `length` bytes; none for 0. False when the block cannot be made.
bool copy_block(const uint8_t *bytes, std::size_t length, uint8_t *&block) {
    // Cleared before anything else, so that after a failure the pointer is null and can be passed
    // to free.
    block = nullptr;
    if (length == 0) return true;
    block = static_cast<uint8_t *>(std::malloc(length));
    if (block == nullptr) return false;
    std::memcpy(block, bytes, length);
    return true;
}

// The one-per-record rounds of the per-tray and per-bin steps: each takes the next record and
// fills the first entry with its number; a record matching none ends the step. `read` fills a
// staged copy, so that a reply running short changes nothing.
template <typename Record, typename Read>
int32_t match_rounds(Cursor &in, std::span<Record> records, uint8_t Record::*number,
                     std::size_t rounds, Read read) {
    // The copy is shallow: a tray's brandName pointer is shared between the staged and the real
    // record until the copy back. A read callback must therefore not free or replace such a block.
    std::vector<Record> staged(records.begin(), records.end());
    for (std::size_t round = 0; round < rounds && in.left() != 0; ++round) {
        // The number is peeked at, not consumed. The callback starts on that byte, has to step
        // over it itself, and must take exactly one record, because the next round begins wherever
        // it stops.
        const uint8_t wanted = in.here()[0];
        const auto hit = std::find_if(staged.begin(), staged.end(),
                                      [&](const Record &r) { return r.*number == wanted; });
        // The length of a record is known only to the callback, so an unmatched one cannot be
        // stepped over. Rounds done so far still count: they are copied back below and the result
        // is 0.
        if (hit == staged.end()) break;
        // The index goes along so that a callback can keep data beside the records, as the tray
        // library does with its brand names.
        if (!read(in, *hit, std::size_t(hit - staged.begin()))) return kOrdoStatusShort;
    }
    std::copy(staged.begin(), staged.end(), records.begin());
    return 0;
}

// Reads one attribute of the printer object or the job service.
int32_t read_value(ordoGlueRec *glue, uint32_t object, uint16_t attribute,
                   std::vector<uint8_t> &value) {
    return read_attribute_value(glue, object, attribute, value);
}

// ---- Medium library ----

// One brand-name block: kind, name and the two parameter lists, each copied into its own block.
// On failure the record's blocks made here are freed again.
int32_t z_SetBrandNameAndEngineParams_MediumLibTypeX_3(Cursor *in, ordoMediumLibrary *entry) {
    // The entry's three block pointers must be null on the way in, as parse_medium_library
    // provides. They are overwritten without being freed, and the failure path relies on them.
    if (in == nullptr || entry == nullptr) return kOrdoMissingArgument;
    uint16_t kind = 0, nameLength = 0, c1 = 0, c2 = 0;
    if (!in->u16(kind) || !in->u16(nameLength) || in->left() < nameLength) return kOrdoStatusShort;
    const uint8_t *name = in->here();
    in->skip(nameLength);
    // Dividing what is left by 2 checks that c1 two-byte values are present. The 0x7FFF limit
    // keeps the doubled count within the 16-bit length field: 32767 * 2 = 65534.
    if (!in->u16(c1) || in->left() / 2 < c1 || c1 > 0x7FFF) return kOrdoStatusShort;
    const uint8_t *engine = in->here();
    in->skip(std::size_t(c1) * 2);
    if (!in->u16(c2) || in->left() / 2 < c2 || c2 > 0x7FFF) return kOrdoStatusShort;
    const uint8_t *extra = in->here();
    in->skip(std::size_t(c2) * 2);
    // Nothing is allocated until all the lengths have been checked, and the entry is replaced only
    // once all three copies exist.
    ordoMediumLibrary read = *entry;
    if (!copy_block(name, nameLength, read.brandName) ||
        !copy_block(engine, std::size_t(c1) * 2, read.engineParams) ||
        !copy_block(extra, std::size_t(c2) * 2, read.extraParams)) {
        // extraParams needs no free, being the last block made: if it is the one that failed, it
        // is null. If the name failed, engineParams is still the null it came in with, which free
        // ignores.
        std::free(read.brandName);
        std::free(read.engineParams);
        return kOrdoNoMemory;
    }
    read.kind = int16_t(kind);
    read.brandNameLength = nameLength;
    // Lengths are kept in bytes while the reply counts two-byte values, so a count of 3 is stored
    // as 6.
    read.engineParamLength = uint16_t(c1 * 2);
    read.extraParamLength = uint16_t(c2 * 2);
    read.brandForm = 1;
    *entry = read;
    return 0;
}

// The entry and companion attributes of a library kind per layout.
struct LibraryAttributes {
    uint16_t entries = 0;
    uint16_t companion = 0;
};

// The lowest of the three kind bits wins and the others are ignored, so one call covers one kind.
// With kinds = 6 and layout types2, bit 1 is the first one set, giving attributes 342 and 325.
// With none of the three bits set both numbers are 0. The layout's integer value picks the table
// row, so the enumerators must stay in step with the rows.
LibraryAttributes library_attributes(MediumLayout layout, uint32_t kinds) {
    static constexpr uint16_t kEntries[3][3] = {{321, 322, 323}, {341, 342, 343}, {350, 351, 352}};
    for (int bit = 0; bit < 3; ++bit) {
        if ((kinds & (1u << bit)) == 0) continue;
        return {kEntries[int(layout)][bit], uint16_t(324 + bit)};
    }
    return {};
}

// ---- Input trays ----

ordoInputTrayInfo tray_defaults() {
    // What a tray reports when a later step is unsupported, fails or has no record for it. Fields
    // not named here start at zero, including the brandName pointer, which is later passed to
    // free. trayType and orientation are overwritten by the basic tray record.
    ordoInputTrayInfo tray{};
    tray.trayType = 2;
    tray.orientation = 3;
    std::fill(std::begin(tray.alias), std::end(tray.alias), uint8_t(101));
    tray.mediumType = 1;
    tray.mediumColor = 255;
    tray.exState3 = 1;
    return tray;
}

// Pointer and length are reset together because the tray records are still written to the caller's
// list after a failed library step, and must not carry pointers to freed blocks.
void free_brand_names(std::span<ordoInputTrayInfo> trays) {
    for (ordoInputTrayInfo &tray : trays) {
        std::free(tray.brandName);
        tray.brandName = nullptr;
        tray.brandNameLength = 0;
    }
}

// Asks the PDL environment for each tray's medium name; the last tray's result, protocol
// statuses masked.
int32_t z_GetInputTrayMediaName(ordoGlueRec *glue, std::span<ordoInputTrayInfo> trays) {
    int32_t result = 0;
    // A negative packet size counts as 0, and the buffer has at least one byte so that its data
    // pointer is valid.
    const uint32_t capacity = uint32_t(std::max<int32_t>(RecievePacketSize(glue->session), 0));
    std::vector<uint8_t> reply(std::max<uint32_t>(capacity, 1));
    for (ordoInputTrayInfo &tray : trays) {
        const std::vector<uint8_t> variable = medium_name_variable(tray);
        // Three fixed bytes, the variable's length, then its characters. For CASSETTE1-NAME, 14
        // characters long, byte 3 is 14 and the whole request is 18 bytes. The names
        // medium_name_variable builds have at most 14 characters, so the length fits its byte.
        std::vector<uint8_t> parameters = {1, 0x00, 0xFF, uint8_t(variable.size())};
        parameters.insert(parameters.end(), variable.begin(), variable.end());
        const uint16_t parameterLength = uint16_t(parameters.size());
        // The length goes in by pointer and is read back after the call, so it is set to the full
        // capacity again for each tray. The buffer is cleared so that a short reply cannot show
        // the previous tray's name.
        uint32_t replyLength = capacity;
        std::fill(reply.begin(), reply.end(), 0);
        const int32_t rc =
            glue_ordoExecuteMethod(glue, kPdlEnvironment, kPdlEnvironmentRead, parameters.data(),
                                   &parameterLength, reply.data(), &replyLength);
        result = masked(rc);
        // One tray's failure does not stop the others: its mediumName stays as it was and the loop
        // goes on.
        if (rc != 0) continue;
        medium_name_from_reply(
            std::span(reply.data(), std::min<std::size_t>(replyLength, reply.size())),
            tray.mediumName);
    }
    return result;
}

// The medium-library step: one element-wise read of the tray library attribute.
int32_t z_GetInputTrayMediumLibrary(ordoGlueRec *glue, std::span<ordoInputTrayInfo> trays) {
    // The attribute also decides the record layout, so the number chosen here is passed on to
    // apply_tray_library. Bit 0x80 is tested before 0x200 and wins when both are set.
    uint16_t attribute = 2356;
    if (glue_ordoSupportPrinterAttribute(glue, 0x80) != 0) {
        attribute = 2396;
    } else if (glue_ordoSupportPrinterAttribute(glue, 0x200) != 0) {
        attribute = 2425;
    }
    McdHandle handle =
        Mcd_Mem_NewHandleClear(std::max<int32_t>(RecievePacketSize(glue->session), 1));
    if (handle == nullptr) return kOrdoNoMemory;
    uint32_t size = 0;
    uint16_t answered = 0;
    int32_t rc = glue_ordoListAttributesOpenGetListElement(glue, kPrinter, 1, &attribute, handle,
                                                           &size, &answered);
    if (rc == 0) {
        // The reported size is held against the handle before a span is made from it, and the
        // first two bytes must be present because they are stepped over.
        if (size < 2 || size > uint32_t(handle->size)) {
            rc = kOrdoStatusShort;
        } else {
            const auto *data = static_cast<const uint8_t *>(handle->data);
            // Must run before the handle is disposed of: brand names are first kept as spans into
            // this data, and are copied into their own blocks before the call returns.
            rc = apply_tray_library(std::span(data + 2, size - 2), attribute, trays);
        }
    }
    Mcd_Mem_DisposeHandle(handle);
    return rc;
}

// ---- Output bins ----

ordoOutputBinInfo bin_defaults() {
    // binType is overwritten by the bin's own record; spare keeps the 1 given here. The remaining
    // fields start at zero.
    ordoOutputBinInfo bin{};
    bin.spare = 1;
    bin.binType = 1;
    return bin;
}

// Kind bits and option bits of the second finishing list.
struct OptionBit {
    uint8_t code;
    uint32_t bit;
};
// One row per finishing kind: the bit it sets in the kinds word, the word that collects its
// options, and the option codes with their bits. A null details pointer marks a kind without
// option bits.
struct FinishingKind {
    uint8_t kind;
    uint32_t kindBit;
    uint32_t FinishingSets::*details;
    std::span<const OptionBit> options;
};
constexpr OptionBit kStaple[] = {{1, 0x01}, {26, 0x02}};
constexpr OptionBit kPunch[] = {{3, 0x01}, {4, 0x02}, {5, 0x04}, {6, 0x08}, {7, 0x10}, {19, 0x20}};
constexpr OptionBit kTrimming[] = {{8, 0x01}, {9, 0x02}};
constexpr OptionBit kFolding[] = {{10, 0x01}, {11, 0x02}, {12, 0x04}, {13, 0x08}};
constexpr OptionBit kInserting[] = {{14, 0x01}, {15, 0x02}};
constexpr OptionBit kBinding[] = {{16, 0x01}};
// A kind without a row, such as 7, is ignored by the decoder. Kind 6 has a kindBit of 0, so it
// shows only through its inserting options. The kindBit values do not follow the kind numbers:
// kind 4 sets 0x20 and kind 5 sets 0x08.
const FinishingKind kFinishingKinds[] = {
    {1, 0x01, &FinishingSets::staple, kStaple},   {2, 0x02, nullptr, {}},
    {3, 0x04, &FinishingSets::punch, kPunch},     {4, 0x20, &FinishingSets::trimming, kTrimming},
    {5, 0x08, &FinishingSets::folding, kFolding}, {6, 0, &FinishingSets::inserting, kInserting},
    {8, 0x40, &FinishingSets::binding, kBinding},
};

// A u16-counted list of 5-byte {u8 kind, u8, u16 value, u8 state} records.
template <typename Take>
int32_t five_byte_list(std::span<const uint8_t> value, Take take) {
    Cursor in(value.data(), value.size());
    uint16_t count = 0;
    // This one check covers all the reads in the loop, which is why their results are not looked
    // at. With 14 bytes left a count of 3 is refused, as 14 / 5 = 2.
    if (!in.u16(count) || in.left() / 5 < count) return kOrdoStatusShort;
    for (uint16_t i = 0; i < count; ++i) {
        uint8_t kind = 0, unused = 0, state = 0;
        uint16_t v = 0;
        in.u8(kind), in.u8(unused), in.u16(v), in.u8(state);
        // Entries in any other state are read past without reaching the callback.
        if (state == 1) take(kind, v);
    }
    return 0;
}

}  // namespace

// ---- The decoders ----

void zv::ordo::free_medium_blocks(std::span<ordoMediumLibrary> entries) {
    // Pointers are nulled after the free, so a second call on the same entries, or one on entries
    // that were never filled, does nothing.
    for (ordoMediumLibrary &e : entries) {
        std::free(e.brandName);
        std::free(e.engineParams);
        std::free(e.extraParams);
        e.brandName = e.engineParams = e.extraParams = nullptr;
    }
}

int32_t zv::ordo::parse_medium_library(std::span<const uint8_t> value, MediumLayout layout,
                                       std::vector<ordoMediumLibrary> &out) {
    out.clear();
    Cursor in(value.data(), value.size());
    uint16_t count = 0;
    // The smallest entry: identifier and kind, then an empty name and list (older layouts) or
    // a brand length and two counts.
    const std::size_t smallest = layout == MediumLayout::brand ? 12 : 8;
    // Done before the vector is made, so that a large count in a short reply is refused instead of
    // allocated. In the brand layout, 20 bytes left allow one entry, since 20 / 12 = 1.
    if (!in.u16(count) || in.left() / smallest < count) return kOrdoStatusShort;
    // Value-initialised, so the block pointers start null. Both the brand reader and the cleanup
    // below depend on that.
    std::vector<ordoMediumLibrary> entries(count, ordoMediumLibrary{});
    const std::size_t width = layout == MediumLayout::types2 ? 2 : 1;
    for (ordoMediumLibrary &e : entries) {
        int32_t rc = 0;
        if (!in.u32(e.mediumId)) {
            rc = kOrdoStatusShort;
        } else if (layout == MediumLayout::brand) {
            rc = z_SetBrandNameAndEngineParams_MediumLibTypeX_3(&in, &e);
        } else {
            uint16_t kind = 0;
            uint8_t n = 0;
            if (!in.u16(kind) || !readString8(in, e.name, 255) || !in.u8(n) ||
                in.left() < std::size_t(n) * width) {
                rc = kOrdoStatusShort;
            } else {
                e.kind = int16_t(kind);
                // The stored length is in bytes, not elements, and is cut at 255. With n = 200 and
                // a width of 2 the list takes 400 bytes: 255 are kept, but the cursor passes all
                // 400 to reach the next entry.
                e.typeListLength = uint8_t(std::min<std::size_t>(n * width, 255));
                std::memcpy(e.typeList, in.here(), e.typeListLength);
                in.skip(n * width);
            }
        }
        // Entries before the failing one may already own blocks; later ones hold nulls, so the
        // whole vector can be passed.
        if (rc != 0) {
            free_medium_blocks(entries);
            return rc;
        }
    }
    out = std::move(entries);
    return 0;
}

int32_t zv::ordo::parse_trays(std::span<const uint8_t> value, std::vector<ordoInputTrayInfo> &out) {
    Cursor in(value.data(), value.size());
    uint8_t count = 0;
    if (!in.u8(count)) return kOrdoStatusShort;
    // The count is a single byte, so at most 255 records are made before the reads show whether
    // the value really holds them. The caller's vector is replaced only after the last one.
    std::vector<ordoInputTrayInfo> trays(count, tray_defaults());
    for (ordoInputTrayInfo &t : trays) {
        if (!record_head(in, t.trayNumber, t.trayName, t.trayType, t.alias) ||
            !in.u8(t.orientation) || !in.u32(t.capacity))
            return kOrdoStatusShort;
    }
    out = std::move(trays);
    return 0;
}

int32_t zv::ordo::apply_media_state(std::span<const uint8_t> value,
                                    std::span<ordoInputTrayInfo> trays) {
    Cursor in(value.data(), value.size());
    // The leading byte is passed over and not used as a count; the number of trays and the end of
    // the value limit the rounds.
    if (!in.skip(1)) return kOrdoStatusShort;
    return match_rounds(in, trays, &ordoInputTrayInfo::trayNumber, trays.size(),
                        [](Cursor &c, ordoInputTrayInfo &t, std::size_t) {
                            // The whole record is 18 bytes: 2 skipped, of which the first is the
                            // tray number, then 1 + 1 + 2 + 4 + 4, 1 skipped, 1 + 1, and 1
                            // skipped. Checked once here, so the single reads cannot run short.
                            if (c.left() < 18) return false;
                            c.skip(2);
                            c.u8(t.mediumType), c.u8(t.mediumColor), c.u16(t.mediumSize);
                            c.u32(t.mediumWidth), c.u32(t.mediumHeight), c.skip(1);
                            c.u8(t.mediumOrientation), c.u8(t.mediumLinger), c.skip(1);
                            return true;
                        });
}

int32_t zv::ordo::apply_extended_state(std::span<const uint8_t> value,
                                       std::span<ordoInputTrayInfo> trays) {
    Cursor in(value.data(), value.size());
    if (!in.skip(1)) return kOrdoStatusShort;
    return match_rounds(in, trays, &ordoInputTrayInfo::trayNumber, trays.size(),
                        [](Cursor &c, ordoInputTrayInfo &t, std::size_t) {
                            // Five bytes: the tray number, two one-byte states and one two-byte
                            // state.
                            if (c.left() < 5) return false;
                            c.skip(1);
                            c.u8(t.exState1), c.u8(t.exState2), c.u16(t.exState3);
                            return true;
                        });
}

int32_t zv::ordo::apply_tray_library(std::span<const uint8_t> value, uint16_t attribute,
                                     std::span<ordoInputTrayInfo> trays) {
    Cursor in(value.data(), value.size());
    uint16_t elements = 0;
    if (!in.u16(elements)) return kOrdoStatusShort;
    // Attribute 2425 carries a brand name and two parameter lists. The other two carry a short
    // name and a type list, whose elements are two bytes wide for 2396 and one byte otherwise.
    const bool brand = attribute == 2425;
    const std::size_t width = attribute == 2396 ? 2 : 1;
    // Brand names are kept as spans into the reply and copied once every record has read.
    std::vector<std::span<const uint8_t>> names(trays.size());
    // Neither the announced number of elements nor the number of trays may be exceeded, so surplus
    // elements stay unread.
    const std::size_t rounds = std::min<std::size_t>(trays.size(), elements);
    const int32_t rc = match_rounds(in, trays, &ordoInputTrayInfo::trayNumber, rounds,
                                    [&](Cursor &c, ordoInputTrayInfo &t, std::size_t index) {
                                        uint16_t kind = 0;
                                        if (!c.skip(1) || !c.u32(t.mediumLibId) || !c.u16(kind))
                                            return false;
                                        t.mediumLibKind = kind;
                                        if (!brand) {
                                            uint8_t n = 0;
                                            return readString8(c, t.mediumLibName, 255) &&
                                                   c.u8(n) && c.skip(n * width);
                                        }
                                        uint16_t length = 0, c1 = 0, c2 = 0;
                                        if (!c.u16(length) || c.left() < length) return false;
                                        // Keyed by tray position, so if a tray number comes twice
                                        // the later non-empty or empty name replaces the earlier
                                        // one and at most one block is made per tray.
                                        names[index] = std::span(c.here(), length);
                                        c.skip(length);
                                        t.brandForm = 1;
                                        // The two parameter lists are not kept for trays, but they
                                        // have to be passed so that the cursor ends on the next
                                        // record's number.
                                        return c.u16(c1) && c.skip(std::size_t(c1) * 2) &&
                                               c.u16(c2) && c.skip(std::size_t(c2) * 2);
                                    });
    if (rc != 0) return rc;
    for (std::size_t i = 0; i < trays.size(); ++i) {
        // An empty brand name leaves the tray's pointer and length alone. Otherwise the old block
        // is freed before its pointer is overwritten.
        if (names[i].empty()) continue;
        std::free(trays[i].brandName);
        if (!copy_block(names[i].data(), names[i].size(), trays[i].brandName)) {
            // Drops the names of all trays, including those copied in earlier turns of this loop.
            // The other library fields have already been written and stay.
            free_brand_names(trays);
            return kOrdoNoMemory;
        }
        trays[i].brandNameLength = uint16_t(names[i].size());
    }
    return 0;
}

bool zv::ordo::medium_name_from_reply(std::span<const uint8_t> reply, uint8_t name[34]) {
    if (reply.size() < 4) return false;
    // Passes four leading bytes, as many more as byte 3 says, and two after that. If byte 3 is 14,
    // the name string starts at offset 20.
    const std::size_t at = 6 + std::size_t(reply[3]);
    Cursor in(reply.data(), reply.size());
    // Read into a local array first, so that a failed read leaves the caller's name untouched.
    uint8_t read[34] = {};
    if (!in.skip(at) || !readString8(in, read, kOrdoString8Keep)) return false;
    std::memcpy(name, read, sizeof read);
    return true;
}

std::vector<uint8_t> zv::ordo::medium_name_variable(const ordoInputTrayInfo &tray) {
    std::string name;
    // Only the first alias byte decides. A tray whose alias list was empty still has the filler
    // 101 there and so takes the cassette form: tray 3 gives CASSETTE3-NAME.
    if (tray.alias[0] == 7) {
        name = "TRAY-NAME";
    } else if (tray.alias[0] == 6) {
        name = "ENVELOPE-NAME";
    } else {
        name = "CASSETTE";
        name += char('0' + tray.trayNumber);
        name += "-NAME";
    }
    return {name.begin(), name.end()};
}

int32_t zv::ordo::parse_bins(std::span<const uint8_t> value, std::vector<ordoOutputBinInfo> &out) {
    Cursor in(value.data(), value.size());
    uint8_t count = 0;
    if (!in.u8(count)) return kOrdoStatusShort;
    std::vector<ordoOutputBinInfo> bins(count, bin_defaults());
    for (ordoOutputBinInfo &b : bins) {
        // A bin record has 16 bytes between the shared head and the capacity that are not kept;
        // without the skip the capacity would be read from them.
        if (!record_head(in, b.binNumber, b.binName, b.binType, b.alias) || !in.skip(16) ||
            !in.u32(b.capacity))
            return kOrdoStatusShort;
    }
    out = std::move(bins);
    return 0;
}

int32_t zv::ordo::apply_bin_state(std::span<const uint8_t> value,
                                  std::span<ordoOutputBinInfo> bins) {
    Cursor in(value.data(), value.size());
    if (!in.skip(1)) return kOrdoStatusShort;
    return match_rounds(in, bins, &ordoOutputBinInfo::binNumber, bins.size(),
                        [](Cursor &c, ordoOutputBinInfo &b, std::size_t) {
                            // Three bytes per record: the bin number, the linger value and one
                            // that is passed over.
                            return c.skip(1) && c.u8(b.linger) && c.skip(1);
                        });
}

int32_t zv::ordo::decode_finishing_list(std::span<const uint8_t> value, uint32_t &flags) {
    uint32_t read = 0;
    // Sees only entries in state 1, since five_byte_list drops the rest. Kind 10 counts only with
    // the value 215, while the other kinds set their bit whatever the value.
    const int32_t rc = five_byte_list(value, [&](uint8_t kind, uint16_t v) {
        if (kind == 12) read |= 0x01;
        if (kind == 14) read |= 0x02;
        if (kind == 5) read |= 0x04;
        if (kind == 10 && v == 215) read |= 0x08;
        if (kind == 3) read |= 0x20;
    });
    // The caller's word is written only for a complete list, so the 0 put there beforehand
    // survives a failure.
    if (rc == 0) flags = read;
    return rc;
}

int32_t zv::ordo::decode_finishing_list2(std::span<const uint8_t> value, uint8_t bin,
                                         FinishingSets &out) {
    Cursor in(value.data(), value.size());
    FinishingSets sets;
    uint8_t bins = 0;
    if (!in.u8(bins)) return kOrdoStatusShort;
    for (uint8_t b = 0; b < bins; ++b) {
        uint8_t number = 0, entries = 0;
        if (!in.u8(number) || !in.u8(entries)) return kOrdoStatusShort;
        // Bin 255 matches every record, and the result is then the union over all bins. Bins that
        // do not match are still read in full, because the next record can be found no other way.
        const bool match = bin == 255 || number == bin;
        for (uint8_t e = 0; e < entries; ++e) {
            uint8_t kind = 0, options = 0;
            uint16_t codeSet = 0;
            if (!in.u8(kind) || !in.u16(codeSet) || !readString8(in, nullptr, 255) ||
                !in.u8(options) || in.left() / 5 < options)
                return kOrdoStatusShort;
            // Remembers where the options start and moves the cursor on at once, so each continue
            // below leaves it at the next entry.
            const uint8_t *option = in.here();
            in.skip(std::size_t(options) * 5);
            if (!match) continue;
            const auto *k = std::find_if(std::begin(kFinishingKinds), std::end(kFinishingKinds),
                                         [&](const FinishingKind &f) { return f.kind == kind; });
            if (k == std::end(kFinishingKinds)) continue;
            sets.kinds |= k->kindBit;
            if (k->details == nullptr) continue;
            // Options are 5 bytes apart and only the first byte, the code, is compared. Kind 3
            // with option codes 3 and 5 adds 0x04 to kinds and 0x01 | 0x04 = 0x05 to punch; a code
            // missing from the row adds nothing.
            for (uint8_t o = 0; o < options; ++o) {
                for (const OptionBit &bit : k->options) {
                    if (option[o * 5] == bit.code) sets.*(k->details) |= bit.bit;
                }
            }
        }
    }
    out = sets;
    return 0;
}

int32_t zv::ordo::decode_finisher_paths(std::span<const uint8_t> value, FinisherPaths &out) {
    Cursor in(value.data(), value.size());
    FinisherPaths read;
    uint8_t count = 0;
    if (!in.u8(count)) return kOrdoStatusShort;
    for (uint8_t i = 0; i < count; ++i) {
        uint8_t unit = 0, kind = 0, first = 0, c1 = 0, c2 = 0;
        uint16_t codeSet = 0;
        // Both lists write to the same variable, so after this line first belongs to the second
        // list and c2 tells whether it holds a real value. When several units share a kind, the
        // last one with a non-empty second list supplies the path.
        if (!in.u8(unit) || !in.u16(codeSet) || !readString8(in, nullptr, 255) || !in.u8(kind) ||
            !in.skip(16) || !counted_bytes(in, first, c1) || !counted_bytes(in, first, c2))
            return kOrdoStatusShort;
        // An empty second list has no path value: the output keeps what it had.
        if (kind == 6 && c2 != 0) read.pathSet = true, read.path = first;
        if (kind == 7 && c2 != 0) read.secondSet = true, read.secondPath = first;
        // Set even when the second list is empty, unlike secondSet, so a unit of kind 7 can be
        // reported as present without a path.
        if (kind == 7) read.kind7 = true;
        if (kind == 10) read.inserterPath = true;
    }
    out = read;
    return 0;
}

int32_t zv::ordo::decode_finisher_units(std::span<const uint8_t> value,
                                        std::vector<ordoFinisherInfo> &out) {
    Cursor in(value.data(), value.size());
    uint8_t count = 0;
    if (!in.u8(count)) return kOrdoStatusShort;
    std::vector<ordoFinisherInfo> units(count, ordoFinisherInfo{});
    for (ordoFinisherInfo &u : units) {
        uint16_t codeSet = 0;
        uint8_t c = 0;
        if (!in.u8(u.unit) || !in.u16(codeSet) || !readString8(in, u.name, 255) ||
            !in.u8(u.unitType) || !in.u8(c) || !in.skip(c) || !in.skip(1))
            return kOrdoStatusShort;
        // Holds the length of the byte list that was just passed over; the bytes themselves are
        // not kept.
        u.binNumber = c;
    }
    out = std::move(units);
    return 0;
}

int32_t zv::ordo::decode_partitions(std::span<const uint8_t> value, uint32_t &flags) {
    uint32_t read = 0;
    // Codes 1 to 5 become bits 0 to 4, so code 3 gives 0x04. The lower bound also keeps the shift
    // count from going negative for code 0.
    const int32_t rc = code_state_list(value, [&](uint8_t code) {
        if (code >= 1 && code <= 5) read |= 1u << (code - 1);
    });
    if (rc == 0) flags = read;
    return rc;
}

int32_t zv::ordo::decode_insert_sheets(std::span<const uint8_t> value, uint8_t &flag) {
    uint8_t read = 0;
    const int32_t rc = code_state_list(value, [&](uint8_t code) {
        if (code == 9 || code == 12) read = 1;
    });
    if (rc == 0) flag = read;
    return rc;
}

int32_t zv::ordo::decode_binder_sheet(std::span<const uint8_t> value, uint8_t &flag) {
    uint32_t seen = 0;
    // Collects codes 1, 2 and 3 as bits 1, 2 and 3. The flag needs all of them: 0x2 + 0x4 + 0x8 =
    // 0xE, while codes 1 and 3 alone give 0xA and leave it 0.
    const int32_t rc = code_state_list(value, [&](uint8_t code) {
        if (code >= 1 && code <= 3) seen |= 1u << code;
    });
    if (rc == 0) flag = seen == 0xE ? 1 : 0;
    return rc;
}

int32_t zv::ordo::decode_binding_prints(std::span<const uint8_t> value, uint8_t &flagA,
                                        uint8_t &flagB) {
    uint8_t a = 0, b = 0;
    // The order of the list matters, because code 1 clears what came before it. The codes 2, 1, 3
    // end with a = 0 and b = 1.
    const int32_t rc = code_state_list(value, [&](uint8_t code) {
        if (code == 2) a = 1;
        if (code == 3) b = 1;
        if (code == 1) a = b = 0;
    });
    if (rc == 0) flagA = a, flagB = b;
    return rc;
}

int32_t zv::ordo::decode_tab_sheet(std::span<const uint8_t> value, uint8_t &flag) {
    uint8_t read = 0;
    const int32_t rc = five_byte_list(value, [&](uint8_t kind, uint16_t) {
        if (kind == 34) read = 1;
    });
    if (rc == 0) flag = read;
    return rc;
}

// ---- The client API ----

extern "C" {

int32_t glue_ordoGetMediumLibrary(ordoGlueRec *glue, ordoMediumLibrary **list, uint32_t kinds,
                                  uint32_t *count) {
    // Outputs are cleared before the argument check, so that a caller who ignores the result still
    // finds a null list and a zero count.
    if (list != nullptr) *list = nullptr;
    if (count != nullptr) *count = 0;
    if (glue == nullptr || list == nullptr || count == nullptr) return kOrdoMissingArgument;
    MediumLayout layout = MediumLayout::types1;
    // The support bits fix the layout, which selects both the attribute to read and the way its
    // entries are parsed. Bit 0x100 takes precedence over 0x400.
    if (glue_ordoSupportPrinterAttribute(glue, 0x100) != 0) {
        layout = MediumLayout::types2;
    } else if (glue_ordoSupportPrinterAttribute(glue, 0x400) != 0) {
        layout = MediumLayout::brand;
    }
    const LibraryAttributes attributes = library_attributes(layout, kinds);
    std::vector<uint8_t> companion, value;
    // The companion attribute is read before and after the entries. Its bytes are not used, but a
    // failure of either read ends the call with that status.
    if (int32_t rc = read_value(glue, kPrinter, attributes.companion, companion); rc != 0)
        return rc;
    if (int32_t rc = read_value(glue, kPrinter, attributes.entries, value); rc != 0) return rc;
    if (int32_t rc = read_value(glue, kPrinter, attributes.companion, companion); rc != 0)
        return rc;
    std::vector<ordoMediumLibrary> entries;
    if (const int32_t rc = parse_medium_library(value, layout, entries); rc != 0) {
        // Only when memory runs out is the count announced by the reply handed back, with the list
        // still null. A caller must therefore not take a non-zero count as proof of a list.
        if (rc == kOrdoNoMemory && value.size() >= 2) *count = ordoGet16(value.data());
        return rc;
    }
    if (entries.empty()) return 0;
    auto *array =
        static_cast<ordoMediumLibrary *>(std::malloc(entries.size() * sizeof(ordoMediumLibrary)));
    if (array == nullptr) {
        free_medium_blocks(entries);
        return kOrdoNoMemory;
    }
    // Copies the block pointers along with the records, so ownership of the blocks moves to the
    // array. The vector's records must not be freed after this; the caller releases each entry's
    // blocks and then the array.
    std::memcpy(array, entries.data(), entries.size() * sizeof(ordoMediumLibrary));
    *list = array;
    *count = uint32_t(entries.size());
    return 0;
}

int32_t glue_ordoGetInputTrayList(ordoGlueRec *glue, McdHandle list, int32_t *count) {
    put(count, 0);
    if (glue == nullptr || list == nullptr || count == nullptr) return kOrdoMissingArgument;
    // A printer without the tray attribute is not an error: the result is 0, the count is 0 and
    // the list is left alone.
    if (glue_ordoSupportPrinterAttribute(glue, 0x1) == 0) return 0;
    std::vector<uint8_t> value;
    if (const int32_t rc = read_value(glue, kPrinter, 2150, value); rc != 0) return rc;
    std::vector<ordoInputTrayInfo> trays;
    if (const int32_t rc = parse_trays(value, trays); rc != 0) return rc;
    // Sized now, so that writing the records back at the end cannot fail with brand names made.
    if (!store_list<ordoInputTrayInfo>(list, trays)) return kOrdoNoMemory;
    *count = int32_t(trays.size());
    if (trays.empty()) return 0;
    // The state steps are optional: a failed read or a short value is ignored and the trays keep
    // their defaults. The value buffer is reused, which is fine because parse_trays has already
    // copied what it needs.
    if (glue_ordoSupportPrinterAttribute(glue, 0x2) != 0 &&
        read_value(glue, kPrinter, 2152, value) == 0)
        apply_media_state(value, trays);
    if (glue_ordoSupportPrinterAttribute(glue, 0x4) != 0 &&
        read_value(glue, kPrinter, 2216, value) == 0)
        apply_extended_state(value, trays);
    // The name step's result is returned only if no library attribute is supported; otherwise the
    // library step's result replaces it. Either way the list and count are already set, so a
    // non-zero result can come with a usable tray list.
    int32_t result = z_GetInputTrayMediaName(glue, trays);
    if (glue_ordoSupportPrinterAttribute(glue, 0x40 | 0x80 | 0x200) != 0)
        result = z_GetInputTrayMediumLibrary(glue, trays);
    // Runs even when the last step failed, so whatever was gathered reaches the list. From here
    // the list's records hold the brand-name pointers, which are not freed when the local vector
    // goes.
    store_list<ordoInputTrayInfo>(list, trays);
    return result;
}

int32_t glue_ordoGetInputTrayInfo(ordoGlueRec *glue, McdHandle list, int32_t index,
                                  ordoInputTrayInfo *info) {
    // The caller must set recordSize before the call; a struct of another size is refused, so the
    // assignment below cannot write past it.
    if (glue == nullptr || list == nullptr || info == nullptr || index < 0 ||
        uint32_t(index) >= stored_count<ordoInputTrayInfo>(list) ||
        info->recordSize != int32_t(sizeof(ordoInputTrayInfo)))
        return kOrdoMissingArgument;
    ordoInputTrayInfo tray = load_record<ordoInputTrayInfo>(list, uint32_t(index));
    // The tray builders above leave recordSize at 0, so the caller's value is carried over.
    // Otherwise the copy would clear it and a second call with the same struct would be refused.
    tray.recordSize = info->recordSize;
    *info = tray;
    return 0;
}

int32_t glue_ordoGetOutputBinList(ordoGlueRec *glue, McdHandle list, int32_t *count) {
    put(count, 0);
    if (glue == nullptr || list == nullptr || count == nullptr) return kOrdoMissingArgument;
    if (glue_ordoSupportPrinterAttribute(glue, 0x8) == 0) return 0;
    std::vector<uint8_t> value;
    std::vector<ordoOutputBinInfo> bins;
    int32_t rc = read_value(glue, kPrinter, 2153, value);
    if (rc == 0) rc = parse_bins(value, bins);
    // The count that follows is taken from the list itself, even after a failure, so it describes
    // what the handle holds then, which may be its earlier content.
    if (rc == 0 && !store_list<ordoOutputBinInfo>(list, bins)) rc = kOrdoNoMemory;
    *count = int32_t(stored_count<ordoOutputBinInfo>(list));
    if (rc != 0 || bins.empty() || glue_ordoSupportPrinterAttribute(glue, 0x10) == 0) return rc;
    // Unlike the tray states, a failure here is returned to the caller. The list then keeps the
    // bins stored above, with linger still at its default.
    rc = read_value(glue, kPrinter, 2154, value);
    if (rc == 0) rc = apply_bin_state(value, bins);
    if (rc == 0) store_list<ordoOutputBinInfo>(list, bins);
    return rc;
}

int32_t glue_ordoGetOutputBinInfo(ordoGlueRec *glue, McdHandle list, int32_t index,
                                  ordoOutputBinInfo *info) {
    // The same recordSize agreement as for trays: set by the caller, checked here and restored in
    // the copy.
    if (glue == nullptr || list == nullptr || info == nullptr || index < 0 ||
        uint32_t(index) >= stored_count<ordoOutputBinInfo>(list) ||
        info->recordSize != int32_t(sizeof(ordoOutputBinInfo)))
        return kOrdoMissingArgument;
    ordoOutputBinInfo bin = load_record<ordoOutputBinInfo>(list, uint32_t(index));
    bin.recordSize = info->recordSize;
    *info = bin;
    return 0;
}

int32_t glue_ordoGetFinishingList(ordoGlueRec *glue, uint32_t *flags) {
    put(flags, 0);
    if (flags == nullptr) return kOrdoMissingArgument;
    return read_and_decode(glue, kJobService, 2054,
                           [&](auto value) { return decode_finishing_list(value, *flags); });
}

int32_t glue_ordoGetFinishingList2(ordoGlueRec *glue, uint8_t bin, uint32_t *kinds,
                                   uint32_t *staple, uint32_t *punch, uint32_t *trimming,
                                   uint32_t *folding, uint32_t *inserting, uint32_t *binding) {
    uint32_t *const outputs[] = {kinds, staple, punch, trimming, folding, inserting, binding};
    for (uint32_t *o : outputs) put(o, 0);
    if (glue == nullptr) return kOrdoMissingArgument;
    if (glue_ordoSupportPrinterAttribute(glue, 0x20) == 0) return kOrdoNotSupported;
    FinishingSets sets;
    const int32_t rc = read_and_decode(
        glue, kPrinter, 2321, [&](auto value) { return decode_finishing_list2(value, bin, sets); });
    // Status 6 is treated as nothing to report: the call succeeds with the outputs at the zeros
    // set above.
    if (rc == 6) return 0;
    if (rc != 0) return rc;
    put(kinds, sets.kinds);
    put(staple, sets.staple);
    put(punch, sets.punch);
    put(trimming, sets.trimming);
    put(folding, sets.folding);
    put(inserting, sets.inserting);
    put(binding, sets.binding);
    return 0;
}

int32_t glue_ordoGetFinisherPathInfo(ordoGlueRec *glue, uint8_t *path, uint8_t *inserter,
                                     uint8_t *secondPath) {
    // A path of 7 and a second path of 0 stand when the read fails or no unit supplies a value.
    // inserter is not reset here.
    put(path, 7);
    put(secondPath, 0);
    FinisherPaths paths;
    const int32_t rc = read_and_decode(
        glue, kPrinter, 2163, [&](auto value) { return decode_finisher_paths(value, paths); });
    if (rc != 0) return rc;
    if (paths.pathSet) put(path, paths.path);
    if (paths.secondSet) put(secondPath, paths.secondPath);
    // An in-out value: the caller has to set it beforehand, and only a 0 is changed, to 2. A
    // choice already made is kept.
    if (paths.inserterPath && inserter != nullptr && *inserter == 0) *inserter = 2;
    return 0;
}

int32_t glue_ordoGetFinisherInfo2(ordoGlueRec *glue, uint32_t *count, ordoFinisherInfo **units) {
    put(count, 0);
    put(units, nullptr);
    if (count == nullptr || units == nullptr) return kOrdoMissingArgument;
    std::vector<ordoFinisherInfo> read;
    // The count is taken from the first byte before decoding, so it stands even if the units then
    // run short or the array cannot be made. Callers have to go by the result and the units
    // pointer, not by the count alone.
    const int32_t rc = read_and_decode(glue, kPrinter, 2297, [&](auto value) {
        if (!value.empty()) *count = value[0];
        return decode_finisher_units(value, read);
    });
    if (rc != 0 || read.empty()) return rc;
    auto *array =
        static_cast<ordoFinisherInfo *>(std::malloc(read.size() * sizeof(ordoFinisherInfo)));
    if (array == nullptr) return kOrdoNoMemory;
    std::memcpy(array, read.data(), read.size() * sizeof(ordoFinisherInfo));
    *units = array;
    return 0;
}

int32_t glue_ordoGetInserterSupport(ordoGlueRec *glue, uint8_t *flag) {
    put(flag, 0);
    if (flag == nullptr) return kOrdoMissingArgument;
    FinisherPaths paths;
    const int32_t rc = read_and_decode(
        glue, kPrinter, 2163, [&](auto value) { return decode_finisher_paths(value, paths); });
    // Uses the same attribute as the path query but looks only at whether a unit of kind 7 is
    // listed, whatever its path lists hold.
    if (rc == 0) *flag = paths.kind7 ? 1 : 0;
    return rc;
}

int32_t glue_ordoGetOutputPartitionsSupport(ordoGlueRec *glue, uint32_t *flags) {
    put(flags, 0);
    if (flags == nullptr) return kOrdoMissingArgument;
    // The flag word is passed straight to the decoder, which writes it only on success, so a
    // failure leaves the 0 set above. The single-flag queries below work the same way.
    return read_and_decode(glue, kJobService, 2125,
                           [&](auto value) { return decode_partitions(value, *flags); });
}

int32_t glue_ordoGetTabSheetSupport(ordoGlueRec *glue, uint8_t *flag) {
    put(flag, 0);
    if (flag == nullptr) return kOrdoMissingArgument;
    return read_and_decode(glue, kJobService, 2062,
                           [&](auto value) { return decode_tab_sheet(value, *flag); });
}

int32_t glue_ordoGetInsertSheetsSupport(ordoGlueRec *glue, uint8_t *flag) {
    put(flag, 0);
    if (flag == nullptr) return kOrdoMissingArgument;
    return read_and_decode(glue, kJobService, 2113,
                           [&](auto value) { return decode_insert_sheets(value, *flag); });
}

int32_t glue_ordoGetBinderSheetSupport(ordoGlueRec *glue, uint8_t *flag) {
    put(flag, 0);
    if (flag == nullptr) return kOrdoMissingArgument;
    return read_and_decode(glue, kJobService, 2097,
                           [&](auto value) { return decode_binder_sheet(value, *flag); });
}

int32_t glue_ordoGetBindingPrintsSupport(ordoGlueRec *glue, uint8_t *flagA, uint8_t *flagB) {
    put(flagA, 0);
    put(flagB, 0);
    if (flagA == nullptr || flagB == nullptr) return kOrdoMissingArgument;
    // Both flags are required because the decoder writes them as a pair, after the whole list has
    // been seen.
    return read_and_decode(glue, kJobService, 2185, [&](auto value) {
        return decode_binding_prints(value, *flagA, *flagB);
    });
}

}  // extern "C"
