// The binder-level builders: the binder brackets and the SetBinder members.
#include "comm/ordo/ordo_builders.h"
#include "comm/ordo/ordo_finishing.h"
#include "comm/ordo/ordo_jobstream.h"
#include "comm/ordo/ordo_value_writer.h"

using namespace zv::ordo;

namespace {

// Turns C-style calls into binder-level job records written to a caller's buffer. Apart from the
// start and end brackets, a call picks a numeric attribute id and describes the value's bytes, and
// the shared build helpers put them under the SetBinder carrier. Values richer than a single byte
// are described by a lambda that appends fields to a ValueOut in wire order, so the order of the
// chained calls is the format itself. Functions taking counted arrays check them first and return
// 0 before the value is started. The code keeps no state between calls.
constexpr uint32_t kBinderStartWord = 0x012D0000;

// Fixes the carrier so that the builders below give only an id and a fill. The fills capture their
// caller's parameters by reference, so they may run only during this call and must not be stored.
int32_t setBinder(uint8_t *buffer, uint16_t id, auto &&fill) {
    return buildValue(buffer, Carrier::setBinder, id, fill);
}

// Shortcut for attributes whose whole value is one byte; it needs no fill lambda.
int32_t binderU8(uint8_t *buffer, uint16_t id, uint32_t value) {
    return buildU8(buffer, Carrier::setBinder, id, value);
}

// The binder's own value of four bytes, a String8 name and a medium, under `attribute`.
int32_t frontBackSheet(uint8_t *buffer, uint16_t attribute, const uint32_t (&four)[4],
                       const uint8_t *name, const MediumBlock *medium,
                       const MediumBlockPlus *plus) {
    // Exactly one medium form is written, after the four bytes and the name. A non-null plus wins;
    // otherwise medium is dereferenced, so a caller passing a null plus must supply medium.
    return setBinder(buffer, attribute, [&](ValueOut &out) {
        for (uint32_t v : four) out.u8(v);
        out.string8(name);
        if (plus != nullptr) {
            putMediumPlus(out, *plus);
        } else {
            putMedium(out, *medium);
        }
    });
}

}  // namespace

namespace zv::ordo {

// Takes the carrier and id as parameters and sits outside the anonymous namespace, so the same tab
// sheet layout can be used at other levels than the binder. As in frontBackSheet, medium may be
// null only when plus is given.
int32_t buildTabSheet(uint8_t *buffer, Carrier carrier, uint16_t id, const TabSheet &sheet,
                      const MediumBlock *medium, const MediumBlockPlus *plus) {
    // The count has to fit the 16-bit field written ahead of the list; a larger one would no
    // longer agree with the number of entries that follow. A null list is accepted when the count
    // is 0, because the loop then never reads it.
    if (sheet.count > kCountU16Max || (sheet.list == nullptr && sheet.count != 0)) return 0;
    return buildValue(buffer, carrier, id, [&](ValueOut &out) {
        // The count precedes its entries so that a reader knows where the list stops and the fixed
        // fields resume. With a count of 3, the list takes 3 x 2 = 6 bytes between the count and
        // sheet.c.
        out.u8(sheet.a).u8(sheet.b).u16(sheet.count);
        for (uint32_t i = 0; i < sheet.count; ++i) out.u16(sheet.list[i]);
        out.u32(sheet.c).u8(sheet.d).u8(sheet.e).string8(sheet.name);
        if (plus != nullptr) {
            putMediumPlus(out, *plus);
        } else {
            putMedium(out, *medium);
        }
    });
}

}  // namespace zv::ordo

extern "C" {

// The opening bracket passes a fixed word along with its maker, whereas the closing bracket below
// passes a maker alone.
int32_t glue_ordoBinderStart(uint8_t *buffer) {
    return buildStart(buffer, make_BinderStart, kBinderStartWord);
}

int32_t glue_ordoBinderEnd(uint8_t *buffer) {
    return buildEnd(buffer, make_BinderEnd);
}

// Generic route for an attribute without its own builder: the caller supplies the id and the
// ready-made value bytes, so their layout is the caller's responsibility.
int32_t glue_ordoSetBinder(uint8_t *buffer, uint16_t attribute, uint32_t length,
                           const uint8_t *value) {
    return buildBytes(buffer, Carrier::setBinder, attribute, length, value);
}

int32_t glue_ordoSetBinderType(uint8_t *buffer, uint32_t value) {
    return binderU8(buffer, 2227, value);
}
int32_t glue_ordoSetBinderOutput(uint8_t *buffer, uint32_t value) {
    return binderU8(buffer, 2008, value);
}
int32_t glue_ordoSetBinderPartition(uint8_t *buffer, uint32_t value) {
    return binderU8(buffer, 2122, value);
}
int32_t glue_ordoSetBinderControlFace(uint8_t *buffer, uint32_t value) {
    return binderU8(buffer, 2123, value);
}
int32_t glue_ordoSetBinderFrontLoading(uint8_t *buffer, uint32_t value) {
    return binderU8(buffer, 2431, value);
}
int32_t glue_ordoSetBinderFinishingSaddlePressAdjustment(uint8_t *buffer, uint32_t value) {
    return binderU8(buffer, 2416, value);
}

int32_t glue_ordoSetBinderBindingPrint(uint8_t *buffer, uint32_t value) {
    // The value is two bytes long; the second is a constant zero that the caller cannot set.
    return setBinder(buffer, 2176, [&](ValueOut &out) { out.u8(value).u8(0); });
}

int32_t glue_ordoSetBinderCopy(uint8_t *buffer, uint32_t copies) {
    return setBinder(buffer, 2007, [&](ValueOut &out) { out.u16(copies); });
}

int32_t glue_ordoSetBinderShiftNumberOfCopy(uint8_t *buffer, uint32_t value) {
    return setBinder(buffer, 2328, [&](ValueOut &out) { out.u16(value); });
}

int32_t glue_ordoSetBinderImpression(uint8_t *buffer, uint32_t count) {
    return setBinder(buffer, 275, [&](ValueOut &out) { out.u32(count); });
}

int32_t glue_ordoSetBinderOutputBin(uint8_t *buffer, uint32_t bin) {
    // Four zero bytes follow the bin. They are part of this attribute's layout and must stay even
    // though no parameter feeds them.
    return setBinder(buffer, 2009, [&](ValueOut &out) { out.u8(bin).u32(0); });
}

int32_t glue_ordoSetBinderOutputBinChange(uint8_t *buffer, uint32_t a, uint32_t b) {
    return setBinder(buffer, 2382, [&](ValueOut &out) { out.u16(a).u32(b); });
}

int32_t glue_ordoSetBinderFinishingPartition(uint8_t *buffer, uint32_t a, uint32_t b) {
    return setBinder(buffer, 2195, [&](ValueOut &out) { out.u8(a).u32(b); });
}

int32_t glue_ordoSetBinderTrimmingValue(uint8_t *buffer, uint32_t value) {
    // The trailing byte is fixed at 3, so the caller chooses only the 16-bit amount.
    return setBinder(buffer, 2247, [&](ValueOut &out) { out.u16(value).u8(3); });
}

int32_t glue_ordoSetBinderTrimmingThreeEdges(uint8_t *buffer, uint32_t a, uint32_t b, uint32_t c,
                                             uint32_t d) {
    return setBinder(buffer, 2325, [&](ValueOut &out) { out.u16(a).u16(b).u16(c).u8(d); });
}

int32_t glue_ordoSetBinderGutterShift(uint8_t *buffer, uint32_t a, uint32_t b, uint32_t c) {
    return setBinder(buffer, 2337, [&](ValueOut &out) { out.u8(a).u32(b).u8(c); });
}

int32_t glue_ordoSetBinderFinishedSizeForBindingPrint(uint8_t *buffer, uint32_t a, uint32_t b,
                                                      uint32_t c, uint32_t d) {
    return setBinder(buffer, 2336, [&](ValueOut &out) { out.u16(a).u32(b).u32(c).u8(d); });
}

int32_t glue_ordoSetBinderVaultPrint(uint8_t *buffer, uint32_t a, uint32_t b, uint32_t c,
                                     uint32_t d) {
    return setBinder(buffer, 2311, [&](ValueOut &out) { out.u8(a).u8(b).u8(c).u8(d); });
}

int32_t glue_ordoSetBinderName(uint8_t *buffer, const uint8_t *name, uint16_t codeSet) {
    // Same layout as the TTLName2 form with the attribute pinned to 2091; the null check on the
    // name happens there too.
    return glue_ordoSetBinderTTLName2(buffer, 2091, name, codeSet);
}

int32_t glue_ordoSetBinderTTLName2(uint8_t *buffer, uint16_t attribute, const uint8_t *name,
                                   uint16_t codeSet) {
    // Refused up front, so a missing name yields 0 rather than a record holding an empty string.
    if (name == nullptr) return 0;
    return setBinder(buffer, attribute, [&](ValueOut &out) { out.codeSetString(codeSet, name); });
}

int32_t glue_ordoSetBinderTandem(uint8_t *buffer, uint32_t count, const uint8_t *bytes,
                                 uint32_t last) {
    // The range check must come before the narrowing cast to uint8_t below: a count of 256 would
    // become 0 there and the bytes would be dropped without notice.
    if (count > kCountU8Max || (bytes == nullptr && count != 0)) return 0;
    return setBinder(buffer, 339,
                     [&](ValueOut &out) { out.counted(uint8_t(count), bytes).u8(last); });
}

int32_t glue_ordoSetBinderFinishing(uint8_t *buffer, McdHandle list) {
    // The block must be large enough for the whole ordoFinList, whatever its count says, before it
    // is viewed as one. Casting sizeof to a signed type keeps the comparison signed, so a negative
    // size is refused instead of turning into a huge unsigned number.
    if (list == nullptr || list->data == nullptr || list->size < int32_t(sizeof(ordoFinList)))
        return 0;
    const auto &fin = *static_cast<const ordoFinList *>(list->data);
    // The count comes from the caller's data, so it is held to the capacity of the entries array
    // before the loop indexes by it.
    if (fin.count > ordoFinListCapacity) return 0;
    return setBinder(buffer, 2010, [&](ValueOut &out) {
        out.u8(fin.count);
        // Each entry takes 1 + 1 + 2 = 4 bytes, so a list of three gives a value of 1 + 3 x 4 = 13
        // bytes. Unused slots of the array are not written.
        for (uint8_t i = 0; i < fin.count; ++i) {
            const ordoFinEntry &e = fin.entries[i];
            out.u8(e.first).u8(e.second).u16(e.third);
        }
    });
}

int32_t glue_ordoSetBinderFinishingUnits(uint8_t *buffer, uint32_t count, const uint8_t *a,
                                         const uint8_t *b, const uint8_t *c, const uint8_t *d) {
    if (count > kCountU8Max) return 0;
    // The four arrays run in parallel and each needs at least count elements. They may be null
    // only when count is 0, which yields a value holding just the count byte.
    if (count != 0 && (a == nullptr || b == nullptr || c == nullptr || d == nullptr)) return 0;
    return setBinder(buffer, 2392, [&](ValueOut &out) {
        out.u8(count);
        // One element from each array is interleaved into a unit, then padded with eight zeros to
        // 12 bytes. Two units therefore give 1 + 2 x 12 = 25 bytes.
        for (uint32_t i = 0; i < count; ++i) out.u8(a[i]).u8(b[i]).u8(c[i]).u8(d[i]).zeros(8);
    });
}

int32_t glue_ordoSetBinderInsertSheet(uint8_t *buffer, uint32_t kind, uint32_t count,
                                      const uint16_t *ids, uint32_t a, uint32_t b, uint32_t c) {
    if (count > kCountU8Max || (ids == nullptr && count != 0)) return 0;
    // The same a, b and c are repeated after every id, making entries of 2 + 1 + 1 + 4 = 8 bytes.
    // Three ids give 2 + 3 x 8 = 26 bytes.
    return setBinder(buffer, 2284, [&](ValueOut &out) {
        out.u8(kind).u8(count);
        for (uint32_t i = 0; i < count; ++i) out.u16(ids[i]).u8(a).u8(b).u32(c);
    });
}

int32_t glue_ordoSetBinderInsertSheetList(uint8_t *buffer, uint32_t kind, uint32_t count,
                                          const uint16_t *ids, const uint8_t *as, const uint8_t *bs,
                                          uint32_t c) {
    if (count > kCountU8Max) return 0;
    if (count != 0 && (ids == nullptr || as == nullptr || bs == nullptr)) return 0;
    // Same attribute and byte layout as glue_ordoSetBinderInsertSheet, but the two single-byte
    // fields vary per id while c is still shared. A layout change in one has to be made in the
    // other.
    return setBinder(buffer, 2284, [&](ValueOut &out) {
        out.u8(kind).u8(count);
        for (uint32_t i = 0; i < count; ++i) out.u16(ids[i]).u8(as[i]).u8(bs[i]).u32(c);
    });
}

int32_t glue_ordoSetBinderInsertSheetTrayInfo(uint8_t *buffer, uint32_t on, uint32_t a, uint32_t m1,
                                              uint32_t m2, uint32_t m3, uint32_t m4, uint32_t m5,
                                              uint32_t m6, uint32_t b, uint32_t c) {
    const MediumBlock medium{m1, m2, m3, m4, m5, m6};
    return setBinder(buffer, 2282, [&](ValueOut &out) {
        out.u8(on);
        // Tests the low byte because that is what the one-byte field holds: 0x100 is written as 0
        // and so must count as off. The return leaves only the fill, so the record is still built,
        // with a one-byte value.
        if ((on & 0xFF) == 0) return;
        out.u8(a);
        putMedium(out, medium).u8(b).u8(c);
    });
}

int32_t glue_ordoSetBinderInsertSheetTrayInfoPlus(uint8_t *buffer, uint32_t count, uint32_t a,
                                                  uint32_t m1, uint32_t m2, uint32_t m3,
                                                  const uint8_t *name, uint32_t m4, uint32_t m5,
                                                  uint32_t m6, uint32_t m7, uint32_t m8,
                                                  uint32_t m9, uint32_t b, uint32_t c,
                                                  const uint8_t *firsts, const uint32_t *seconds) {
    // The arrays are needed only from two entries up; with a count of 0 or 1 they are never read
    // and may be null.
    if (count > kCountU8Max || (count >= 2 && (firsts == nullptr || seconds == nullptr))) return 0;
    return setBinder(buffer, 2346, [&](ValueOut &out) {
        out.u8(count);
        // A single entry is described by the scalar parameters a and m2, not by the arrays.
        if (count == 1) {
            out.u8(a);
            putMediumPlus(out, {m1, m2, m3, name, m4, m5, m6, m7, m8, m9}).u8(b).u8(c);
            return;
        }
        // From two entries up, firsts[i] takes the place of a and seconds[i] the place of m2,
        // while the other medium fields, b and c repeat in each entry. A count of 0 skips the loop
        // and leaves just the count byte.
        for (uint32_t i = 0; count >= 2 && i < count; ++i) {
            out.u8(firsts[i]);
            putMediumPlus(out, {m1, seconds[i], m3, name, m4, m5, m6, m7, m8, m9}).u8(b).u8(c);
        }
    });
}

int32_t glue_ordoSetBinderTabSheet(uint8_t *buffer, uint32_t a, uint32_t b, uint32_t count,
                                   const uint16_t *list, uint32_t c, uint32_t d, uint32_t e,
                                   const uint8_t *name, uint32_t m1, uint32_t m2, uint32_t m3,
                                   uint32_t m4, uint32_t m5, uint32_t m6) {
    const MediumBlock medium{m1, m2, m3, m4, m5, m6};
    // The null plus selects the plain medium form in buildTabSheet; the braces must follow the
    // member order of TabSheet.
    return zv::ordo::buildTabSheet(buffer, Carrier::setBinder, 2194,
                                   {a, b, count, list, c, d, e, name}, &medium, nullptr);
}

int32_t glue_ordoSetBinderMediumForBindingPrint(uint8_t *buffer, uint32_t a, uint32_t m1,
                                                uint32_t m2, uint32_t m3, uint32_t m4, uint32_t m5,
                                                uint32_t m6) {
    return setBinder(buffer, 2335, [&](ValueOut &out) {
        out.u8(a);
        putMedium(out, {m1, m2, m3, m4, m5, m6});
    });
}

int32_t glue_ordoSetBinderMediumForBindingPrintPlus(uint8_t *buffer, uint32_t a, uint32_t m1,
                                                    uint32_t m2, uint32_t m3, const uint8_t *name,
                                                    uint32_t m4, uint32_t m5, uint32_t m6,
                                                    uint32_t m7, uint32_t m8, uint32_t m9) {
    return setBinder(buffer, 2361, [&](ValueOut &out) {
        out.u8(a);
        putMediumPlus(out, {m1, m2, m3, name, m4, m5, m6, m7, m8, m9});
    });
}

int32_t glue_ordoSetBinderPerfectBindingCoverSheet(uint8_t *buffer, uint32_t a, uint32_t b,
                                                   uint32_t c, uint32_t d, uint32_t m1, uint32_t m2,
                                                   uint32_t m3, uint32_t m4, uint32_t m5,
                                                   uint32_t m6, uint32_t e, uint32_t f) {
    return setBinder(buffer, 2338, [&](ValueOut &out) {
        out.u8(a).u8(b).u8(c).u8(d);
        // The medium sits in the middle of the value: putMedium hands back the writer, so e and f
        // land directly after it.
        putMedium(out, {m1, m2, m3, m4, m5, m6}).u8(e).u8(f);
    });
}

int32_t glue_ordoSetBinderPerfectBindingCoverSheetPlus(
    uint8_t *buffer, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t m1, uint32_t m2,
    uint32_t m3, const uint8_t *name, uint32_t m4, uint32_t m5, uint32_t m6, uint32_t m7,
    uint32_t m8, uint32_t m9, uint32_t e, uint32_t f) {
    return setBinder(buffer, 2360, [&](ValueOut &out) {
        out.u8(a).u8(b).u8(c).u8(d);
        putMediumPlus(out, {m1, m2, m3, name, m4, m5, m6, m7, m8, m9}).u8(e).u8(f);
    });
}

int32_t glue_ordoSetBinderFrontBackSheet(uint8_t *buffer, uint16_t attribute, uint32_t a,
                                         uint32_t b, uint32_t c, uint32_t d, const uint8_t *name,
                                         uint32_t m1, uint32_t m2, uint32_t m3, uint32_t m4,
                                         uint32_t m5, uint32_t m6) {
    const MediumBlock medium{m1, m2, m3, m4, m5, m6};
    // The attribute comes from the caller, so one entry point can serve several ids that share
    // this layout.
    return frontBackSheet(buffer, attribute, {a, b, c, d}, name, &medium, nullptr);
}

int32_t glue_ordoSetBinderFrontBackSheetPlus(uint8_t *buffer, uint16_t attribute, uint32_t a,
                                             uint32_t b, uint32_t c, uint32_t d,
                                             const uint8_t *name, uint32_t m1, uint32_t m2,
                                             uint32_t m3, const uint8_t *name2, uint32_t m4,
                                             uint32_t m5, uint32_t m6, uint32_t m7, uint32_t m8,
                                             uint32_t m9) {
    // Two names are in play: name2 belongs to the medium block, while name is written before it,
    // after the four bytes.
    const MediumBlockPlus plus{m1, m2, m3, name2, m4, m5, m6, m7, m8, m9};
    return frontBackSheet(buffer, attribute, {a, b, c, d}, name, nullptr, &plus);
}

int32_t glue_ordoSetBinderNumberOfCopy(uint8_t *buffer, uint32_t a, uint32_t b, uint32_t c,
                                       uint32_t d, uint32_t e, uint32_t f) {
    return setBinder(buffer, 2301, [&](ValueOut &out) {
        // The caller's six values are set among constants at fixed positions. The first line
        // writes 13 bytes and the second 12, for 25 in all; f lands at offset 21, right after the
        // 0x0E byte. Adding or dropping a constant would shift every later field.
        out.u8(a).u8(1).u8(b).u32(c).u8(1).u8(0).u16(d).u16(e);
        out.u8(0).u8(0).u16(3).u8(0).u16(0).u8(0x0E).u8(f).u8(0).u8(0).u8(0);
    });
}

int32_t glue_ordoSetBinderMediumCriterion(uint8_t *buffer) {
    // Takes no settings from the caller; the value is the shared kUnspecifiedMedium block in the
    // plain medium layout.
    return setBinder(buffer, 2213,
                     [&](ValueOut &out) { putMedium(out, zv::ordo::kUnspecifiedMedium); });
}

}  // extern "C"
