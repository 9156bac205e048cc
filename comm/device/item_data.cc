/*
 * Converts between the device's binary data items and XML value trees, in both directions. For
 * replies, DecodeGetDataReply reads the header and hands the rest to DecodeGetDataItems, which
 * cuts it into items of id, length and data and lets DecodeValue choose a layout by id. For
 * requests, MakeSetDataItem picks an encoder by id from the values in a RequestDict and wraps the
 * result as a wire item, and MakeSetDataBlock then joins finished items under one command header.
 * Both directions share TableOf and the id predicates, so a change to those lists alters reading
 * and writing together. No state is kept between calls.
 */
#include "comm/device/item_data.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "comm/device/bidi_xml.h"
#include "comm/device/xml_codes.h"
#include "comm/ordo/ordo_cursor.h"
#include "comm/ordo/ordo_values.h"

namespace zv::comm {

// Wipes the memory before it is released. n is the allocated capacity, not the used size, so bytes
// left behind by a shrunken vector are cleared too, and so is the old buffer when a vector grows.
// explicit_bzero is used because a plain memset just before a free may be optimised away.
template <typename T>
void ZeroingAllocator<T>::deallocate(T *p, std::size_t n) {
    explicit_bzero(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
}
// The member is defined in this source file, so this instantiation is what lets other sources link
// against it; another element type needs its own line here.
template struct ZeroingAllocator<uint8_t>;

XmlValue XmlLongValue(std::string key, long number) {
    XmlValue v;
    v.kind = XmlValue::Kind::Long;
    v.key = std::move(key);
    v.number = number;
    return v;
}

// The elements get empty keys, since array elements are written without one. An empty vector gives
// an array without children, which the tray paper decoder uses as a starting point to fill by
// hand.
XmlValue XmlLongArray(std::string key, const std::vector<long> &values) {
    XmlValue v;
    v.kind = XmlValue::Kind::Array;
    v.key = std::move(key);
    for (const long n : values) v.children.push_back(XmlLongValue({}, n));
    return v;
}

// The texts put into these trees pass through here, so device bytes that do not suit LATIN1 or XML
// are replaced in this one place and decoders can pass raw text.
XmlValue XmlTextValue(std::string key, std::string text) {
    XmlValue v;
    v.kind = XmlValue::Kind::Text;
    v.key = std::move(key);
    v.text = XmlSafeText(text, "LATIN1");
    return v;
}

namespace {

using Data = std::span<const uint8_t>;
using zv::ordo::Cursor;

constexpr std::size_t kTextArea = 1024;  // hex and "0x" texts longer than 1023 are left out
constexpr const char *kItem = "Item";

XmlValue TextArray(std::string key, const std::vector<std::string> &texts) {
    XmlValue v;
    v.kind = XmlValue::Kind::Array;
    v.key = std::move(key);
    for (const std::string &t : texts) v.children.push_back(XmlTextValue({}, t));
    return v;
}

// A text of the item when it has a name; nothing otherwise.
void AddNamed(XmlValues &out, const char *key, const char *text) {
    if (text != nullptr) out.push_back(XmlTextValue(key, text));
}

// The data up to the first zero byte.
std::string TextOf(Data data) {
    const auto *bytes = reinterpret_cast<const char *>(data.data());
    return std::string(bytes, strnlen(bytes, data.size()));
}

// No bounds check here or in U32: the caller must have checked that the bytes at this offset
// exist.
uint16_t U16(Data d, std::size_t at) {
    return ordoGet16(d.data() + at);
}
uint32_t U32(Data d, std::size_t at) {
    return ordoGet32(d.data() + at);
}

bool IsOneOf(uint32_t id, std::initializer_list<uint32_t> ids) {
    for (const uint32_t i : ids)
        if (i == id) return true;
    return false;
}

// The item value table of a one-byte (or, for the units, 32-bit) table item; null for others.
const ItemDataEntry *TableOf(uint32_t id, bool &wide) {
    // Both directions use this lookup: DecodeValue turns a code into its text with the table,
    // MakeSetDataItem turns a text back into its code.
    wide = false;
    if (IsOneOf(id, {100671, 100681, 101431, 101491, 102031})) return ItemDataExMode;
    if (id == 101451) return ItemDataLightPaperVolubilePrevention;
    if (id == 101781) return ItemDataAAPQualitymode;
    if (id == 101791) return ItemDataMobileprintHalftones;
    if (id == 101801) return ItemDataPapersizeMismatchaction;
    if (id == 101811 || id == 101821) return ItemDataPaperfeedmethod;
    if (id == 101831) return ItemDataReportPrintLanguage;
    if (id == 102291) return ItemDataSelectIppUsbOs;
    if (id == 102371) return ItemDataLightAdjust;
    if (id == 101281 || id == 202361) return ItemDataCRGStop;
    // From here on wide stays true, even when null is returned, so callers may look at it only
    // after they got a table.
    wide = true;
    if (id == 202324) return ItemDataUnitLength;
    if (id == 202334) return ItemDataUnitWeight;
    return nullptr;
}

bool IsTrayPaper(uint32_t id) {
    return IsOneOf(id, {100950, 100960, 100970, 101230, 101240, 101660, 101670, 101680, 101690});
}
bool IsVersion(uint32_t id) {
    return IsOneOf(id, {100142, 100152, 100162, 100172, 100182, 101152, 101162, 101172, 101182});
}
bool IsByteLong(uint32_t id) {
    return IsOneOf(id, {200691, 200701, 200711, 200721, 200731, 201741});
}
bool IsAddress(uint32_t id) {
    return IsOneOf(id, {200101, 200111, 200121});
}

// The one-byte network value texts, by item.
const char *NetworkText(uint32_t id, uint8_t code) {
    switch (id) {
        case 200071: return getIpv4AutoGetAddrStr(code);
        case 200081: return getIpv4AutoIPStr(code);
        case 200091: return getIpv4ProtocolStr(code);
        case 200781: return getWlanConnectResultStr(code);
        case 200801: return getWlanInterfaceSettingStr(code);
        default: return nullptr;
    }
}

// Four signed or unsigned 16-bit triples after a 32-bit word: registration gaps and colour plane
// positions, black first.
bool PlaneTriples(Data d, const char *prefix, bool isSigned, XmlValues &out) {
    // The 32-bit word, then 4 planes of 3 values of 2 bytes. The check comes before anything is
    // added, so a failure leaves out untouched.
    if (d.size() < 4 + 24) return false;
    static const char *const kPlanes[] = {"K", "C", "M", "Y"};
    for (int plane = 0; plane < 4; ++plane) {
        std::vector<long> values;
        for (int i = 0; i < 3; ++i) {
            // Plane 2 ("M"), value 1 is read at 4 + 2 * (3 * 2 + 1) = 18.
            const uint16_t v = U16(d, 4 + 2 * (3 * plane + i));
            // The cast through int16_t extends the sign: 0xFFFE becomes -2 when signed and 65534
            // otherwise.
            values.push_back(isSigned ? long(int16_t(v)) : long(v));
        }
        out.push_back(XmlLongArray(std::string(prefix) + kPlanes[plane], values));
    }
    return true;
}

// The values of one item; false when its data are too short for its layout (then only its
// "ID" is written).
bool DecodeValue(uint32_t id, Data d, XmlValues &out) {
    char area[kTextArea];
    // The ids with a layout of their own are tested first, because many of them also end in a
    // digit that the switch at the bottom would accept: 100761 would otherwise come out as plain
    // byte values. A code without a name is not a failure; it returns true with nothing added.
    if (id == 11 || id == 200811) {
        // Two digits per byte plus the final zero must fit the area: 511 bytes give 1022
        // characters and pass, 512 give 1024 and are refused.
        if (2 * d.size() > kTextArea - 1) return false;
        for (std::size_t i = 0; i < d.size(); ++i)
            std::snprintf(area + 2 * i, 3, "%02X", unsigned(d[i]));
        // Needed for empty data, where the loop has written no terminator.
        area[2 * d.size()] = 0;
        out.push_back(XmlTextValue(kItem, area));
        return true;
    }
    if (id == 34 || id == 44) {
        if (d.size() < 4) return false;
        if (id == 34) {
            AddNamed(out, "ModelCode", getModelCodeStr(U32(d, 0)));
        } else {
            AddNamed(out, kItem, getAreaInfoStr(U32(d, 0)));
        }
        return true;
    }
    if (id == 51) {
        if (d.empty()) return false;
        AddNamed(out, kItem, getCustomUnitStr(d[0]));
        return true;
    }
    if (IsVersion(id)) {
        if (d.size() < 2) return false;
        out.push_back(XmlTextValue(kItem, setVersion(U16(d, 0))));
        return true;
    }
    if (id == 100342 || id == 100792) {
        const std::size_t n = d.size() / 2;
        // Six characters per 16-bit value: 170 values take 1020 characters and fit, 171 would take
        // 1026. An odd last byte is ignored by the division above.
        if (6 * n > kTextArea - 1) return false;
        for (std::size_t i = 0; i < n; ++i)
            std::snprintf(area + 6 * i, 7, "0x%04x", unsigned(U16(d, 2 * i)));
        area[6 * n] = 0;
        out.push_back(XmlTextValue(kItem, area));
        return true;
    }
    if (id == 100801 || id == 201379) {
        out.push_back(XmlTextValue(kItem, TextOf(d)));
        return true;
    }
    bool wide = false;
    if (const ItemDataEntry *table = TableOf(id, wide)) {
        // The table decides the width, so the length can be checked only after the lookup.
        if (d.size() < (wide ? 4u : 1u)) return false;
        AddNamed(out, kItem,
                 wide ? convertOrdoULONG_To_XMLString(U32(d, 0), table)
                      : convertOrdoUBYTE_To_XMLString(d[0], table));
        return true;
    }
    if (id == 100761) {
        if (d.size() < 10) return false;
        std::vector<std::string> texts;
        for (int position = 0; position < 10; ++position) {
            for (int sub = 1; sub <= 7; ++sub) {
                // The top bit is sub-position 1 and 0x02 is 7; the lowest bit is not read. Byte 2
                // holding 0x20 gives "C3", which MultiPurposeMode turns back into the same bit.
                if (d[position] & (0x80 >> (sub - 1)))
                    texts.push_back({char('A' + position), char('0' + sub)});
            }
        }
        // With no bit set the array still gets one element. MultiPurposeMode skips it when it
        // comes back, as it is not two characters long.
        if (texts.empty()) texts.push_back(" ");
        out.push_back(TextArray(kItem, texts));
        return true;
    }
    if (id == 100890) return PlaneTriples(d, "DIGIREG_", true, out);
    if (id == 100920) return PlaneTriples(d, "CPR_", false, out);
    if (id == 100930) {
        // The leading word is skipped here too, then come nine single bytes per plane. The planes
        // run from yellow to black, the reverse of PlaneTriples.
        if (d.size() < 4 + 36) return false;
        static const char *const kKeys[] = {"DHALF_Y", "DHALF_M", "DHALF_C", "DHALF_K"};
        for (int plane = 0; plane < 4; ++plane) {
            std::vector<long> values;
            for (int i = 0; i < 9; ++i) values.push_back(d[4 + 9 * plane + i]);
            out.push_back(XmlLongArray(kKeys[plane], values));
        }
        return true;
    }
    if (IsTrayPaper(id)) {
        // Twelve bytes are required although the last three are not read; TrayPaper writes those
        // as zero.
        if (d.size() < 12) return false;
        // The record's texts and numbers in one array, in the record's order; a text without a
        // name is left out.
        XmlValue array = XmlLongArray(kItem, {});
        const auto text = [&](const char *t) {
            if (t != nullptr) array.children.push_back(XmlTextValue({}, t));
        };
        text(getPaperSizeStr(U16(d, 0)));
        text(getPaperTypeStr(d[2]));
        text(getPaperOrientationStr(d[3]));
        array.children.push_back(XmlLongValue({}, U16(d, 4)));
        array.children.push_back(XmlLongValue({}, U16(d, 6)));
        text(getCustomUnitStr(d[8]));
        out.push_back(std::move(array));
        return true;
    }
    if (IsOneOf(id, {200071, 200081, 200091, 200781, 200801})) {
        if (d.empty()) return false;
        AddNamed(out, kItem, NetworkText(id, d[0]));
        return true;
    }
    if (IsAddress(id)) {
        // The length must match exactly here, where the other fixed layouts accept longer data.
        if (d.size() != 4) return false;
        std::snprintf(area, sizeof area, "%u.%u.%u.%u", d[0], d[1], d[2], d[3]);
        out.push_back(XmlTextValue(kItem, area));
        return true;
    }
    if (IsByteLong(id)) {
        if (d.empty()) return false;
        out.push_back(XmlLongValue(kItem, d[0]));
        return true;
    }
    if (id == 200760) {
        if (d.size() < 14) return false;
        AddNamed(out, "ConnectStatus", getWlanStatusStr(d[0]));
        AddNamed(out, "WlanStatus", getWlanRssiStr(d[1]));
        // The numbers are not adjacent in the record: the six BSSID bytes 3 to 8 lie between the
        // first and the second of them.
        out.push_back(XmlLongArray("WlanInfo", {d[2], d[9], U16(d, 10), U16(d, 12)}));
        out.push_back(XmlLongArray("WlanStatus_BSSID", {d[3], d[4], d[5], d[6], d[7], d[8]}));
        return true;
    }
    if (id == 200770) {
        // An entry is 33 name bytes followed by four one-byte fields. Bytes after the last full
        // entry are ignored: 80 bytes hold two entries and 6 spare bytes.
        constexpr std::size_t kEntry = 37, kName = 33;
        for (std::size_t n = 0; n < d.size() / kEntry; ++n) {
            const Data e = d.subspan(n * kEntry, kEntry);
            // An entry whose name starts with a zero byte ends the list, even if more entries
            // follow.
            if (e[0] == 0) break;
            XmlValue entry;
            entry.kind = XmlValue::Kind::Dict;
            entry.key = kItem;
            entry.index = int(n);
            std::string name;
            // Zero bytes are dropped wherever they stand instead of ending the name, so a full
            // 33-byte name without a terminator is read correctly.
            for (std::size_t i = 0; i < kName; ++i)
                if (e[i] != 0) name += char(e[i]);
            entry.children.push_back(XmlTextValue("SSID", name));
            AddNamed(entry.children, "Security", getWlanSecurityStr(e[33]));
            AddNamed(entry.children, "Rssi", getWlanRssiStr(e[34]));
            entry.children.push_back(XmlLongValue("Channel", e[35]));
            AddNamed(entry.children, "Result", getWlanResultStatusStr(e[36]));
            out.push_back(std::move(entry));
        }
        return true;
    }
    // Any other item by the kind its last decimal digit names.
    std::vector<long> values;
    // 1 means bytes, 2 means 16-bit values, 4 means 32-bit values and 9 means text; with other
    // digits the item keeps just its "ID". A tail too short for a whole value is ignored, so five
    // bytes of a 16-bit item give two values.
    switch (id % 10) {
        case 1:
            for (const uint8_t b : d) values.push_back(b);
            break;
        case 2:
            for (std::size_t i = 0; i + 2 <= d.size(); i += 2) values.push_back(U16(d, i));
            break;
        case 4:
            for (std::size_t i = 0; i + 4 <= d.size(); i += 4) values.push_back(long(U32(d, i)));
            break;
        case 9: out.push_back(XmlTextValue(kItem, TextOf(d))); return true;
        default: return true;
    }
    // Without values no "Item" is written at all, rather than an empty array.
    if (!values.empty()) out.push_back(XmlLongArray(kItem, values));
    return true;
}

}  // namespace

// Reads at most count items and stops at the first one whose header or data run past the end,
// keeping those already decoded: a count of 3 over data for two items gives two entries. Each
// entry is a dictionary "ItemList" carrying its position as index.
XmlValues DecodeGetDataItems(std::span<const uint8_t> items, uint16_t count) {
    XmlValues list;
    Cursor in(items.data(), items.size());
    for (uint16_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        uint16_t length = 0;
        if (!in.u32(id) || !in.u16(length) || in.left() < length) break;
        const Data data(in.here(), length);
        // Skipped by the stated length whatever DecodeValue makes of the data, so an item it
        // cannot read does not disturb the next one.
        in.skip(length);
        XmlValue entry;
        entry.kind = XmlValue::Kind::Dict;
        entry.key = "ItemList";
        entry.index = i;
        entry.children.push_back(XmlLongValue("ID", convertOrdo2Xml(int32_t(id))));
        // Collected apart from the entry, so that a failed decode adds nothing after the "ID".
        XmlValues values;
        if (DecodeValue(id, data, values)) {
            for (XmlValue &v : values) entry.children.push_back(std::move(v));
        }
        list.push_back(std::move(entry));
    }
    return list;
}

// Builds the value list for a whole reply. A nonzero failureByte means the reply is not looked at:
// the result is the fixed command 5 and the converted error. Otherwise a header that is cut short
// or has a zero presence word gives an empty list, which callers must be ready for.
XmlValues DecodeGetDataReply(std::span<const uint8_t> reply, uint8_t failureByte) {
    XmlValues out;
    if (failureByte != 0) {
        out.push_back(XmlLongValue("Command", 5));
        out.push_back(XmlLongValue("Error", getErrorCodeForXml(failureByte)));
        return out;
    }
    Cursor in(reply.data(), reply.size());
    uint16_t presence = 0, count = 0;
    uint8_t command = 0, error = 0;
    if (!in.u16(presence) || presence == 0 || !in.u8(command) || !in.u8(error) || !in.u16(count))
        return out;
    out.push_back(XmlLongValue("Command", convertOrdoCommand2Xml(command)));
    // An error reported in the header ends the list after "Command" and "Error"; items that follow
    // are not decoded.
    if (error != 0) {
        out.push_back(XmlLongValue("Error", getErrorCodeForXml(error)));
        return out;
    }
    for (XmlValue &v : DecodeGetDataItems({in.here(), in.left()}, count))
        out.push_back(std::move(v));
    return out;
}

// Reads decimal parts separated by dots. Leading zeros are allowed and do not mean octal, so "010"
// is 10. Signs, spaces and other characters give nullopt, as does an empty text.
std::optional<std::array<uint8_t, 4>> ParseIpv4Address(const std::string &text) {
    std::array<uint8_t, 4> address{};
    std::size_t part = 0, digits = 0;
    unsigned value = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        // A dot is imagined after the end, so the last part is checked and stored by the same code
        // as the others. It also makes a trailing dot fail, as the part after it has no digits.
        const char c = i < text.size() ? text[i] : '.';
        if (c >= '0' && c <= '9') {
            // Three digits at most keep value at 999 or below, so it cannot overflow before the
            // range check.
            if (++digits > 3) return std::nullopt;
            value = value * 10 + unsigned(c - '0');
            continue;
        }
        // part == 4 must be tested before the store below, or a fifth part would be written past
        // the array.
        if (c != '.' || digits == 0 || value > 255 || part == 4) return std::nullopt;
        address[part++] = uint8_t(value);
        value = 0;
        digits = 0;
    }
    return address;
}

namespace {

// A wire item: id, length, data.
SecretBytes WireItem(uint32_t id, std::span<const uint8_t> data) {
    // Six header bytes: four of id, two of length. The length is cut to 16 bits here, so the
    // caller must have limited the data to 65535 bytes, as MakeSetDataItem does.
    SecretBytes item(6 + data.size());
    ordoPut32(item.data(), id);
    ordoPut16(item.data() + 4, uint16_t(data.size()));
    // Empty data may have a null address, which memcpy must not be given even for zero bytes.
    if (!data.empty()) std::memcpy(item.data() + 6, data.data(), data.size());
    return item;
}

// A text's bytes into a field of the block, cut to the field; the copy read is wiped.
void PutText(SecretBytes &block, std::size_t at, std::size_t width, std::string text) {
    // The field must lie inside the block. A shorter text leaves the rest as it was, zero in a
    // fresh block; one that fills the field has no zero byte after it.
    std::memcpy(block.data() + at, text.data(), std::min(width, text.size()));
    explicit_bzero(text.data(), text.size());
}

// A text that must be present, converted to its one-byte code.
bool PutCode(SecretBytes &block, std::size_t at, const RequestDict &dict, const char *key,
             uint32_t (*convert)(const char *)) {
    const std::optional<std::string> text = dict.Text(key);
    if (!text) return false;
    block[at] = uint8_t(convert(text->c_str()));
    return true;
}

// The one-byte network texts, by item.
uint32_t (*NetworkCode(uint32_t id))(const char *) {
    // 200781 has no case although NetworkText decodes it; a request for it goes on to the
    // last-digit switch of MakeSetDataItem.
    switch (id) {
        case 200071: return getIpv4AutoGetAddrVal;
        case 200081: return getIpv4AutoIPVal;
        case 200091: return getIpv4ProtocolVal;
        case 200801: return getWlanInterfaceSettingVal;
        default: return nullptr;
    }
}

// The tray paper record from the array "Item": size, type and orientation texts, width and
// height, unit text.
std::optional<SecretBytes> TrayPaper(const RequestDict &dict) {
    // The positions 0 to 5 follow the order in which DecodeValue writes the record. The four texts
    // are mandatory.
    const std::optional<std::string> size = dict.TextAt(kItem, 0), type = dict.TextAt(kItem, 1),
                                     orientation = dict.TextAt(kItem, 2),
                                     unit = dict.TextAt(kItem, 5);
    if (!size || !type || !orientation || !unit) return std::nullopt;
    SecretBytes record(12, 0);
    ordoPut16(record.data(), uint16_t(getPaperSizeVal(size->c_str())));
    record[2] = uint8_t(getPaperTypeVal(type->c_str()));
    record[3] = uint8_t(getPaperOrientationVal(orientation->c_str()));
    // A width or height that cannot be read becomes 0 instead of refusing the record.
    ordoPut16(record.data() + 4, uint16_t(dict.LongAt(kItem, 3).value_or(0)));
    ordoPut16(record.data() + 6, uint16_t(dict.LongAt(kItem, 4).value_or(0)));
    record[8] = uint8_t(getCustomUnitVal(unit->c_str()));
    return record;
}

// The ten position bytes of the multi-purpose mode from texts such as "C3".
std::optional<SecretBytes> MultiPurposeMode(const RequestDict &dict) {
    SecretBytes bytes(10, 0);
    const int count = dict.ArrayCount(kItem).value_or(0);
    // A negative count turns into a huge unsigned number and is refused here as well.
    if (std::size_t(count) > kSetDataItemsLimit) return std::nullopt;
    for (int i = 0; i < count; ++i) {
        const std::optional<std::string> t = dict.TextAt(kItem, i);
        // Elements that are not a letter A to J followed by a digit 1 to 7 are skipped without
        // failing the request, so no array or only bad elements gives ten zero bytes.
        if (!t || t->size() != 2) continue;
        const char letter = (*t)[0], digit = (*t)[1];
        if (letter < 'A' || letter > 'J' || digit < '1' || digit > '7') continue;
        // "C3" sets 0x80 >> 2 = 0x20 in byte 2. Because bits are combined with or, order and
        // duplicates do not matter.
        bytes[std::size_t(letter - 'A')] |= uint8_t(0x80 >> (digit - '1'));
    }
    return bytes;
}

// The values of an array "Item" of longs, each `width` bytes big-endian (no array: none);
// nullopt when they cannot fit one item.
std::optional<SecretBytes> Numbers(const RequestDict &dict, int width) {
    SecretBytes bytes;
    const int count = dict.ArrayCount(kItem).value_or(0);
    if (std::size_t(count) * std::size_t(width) > kSetDataItemsLimit) return std::nullopt;
    for (int i = 0; i < count; ++i) {
        // An element that cannot be read as a long becomes -1, that is all bits set: 0xFF in one
        // byte, 0xFFFF in two.
        const auto v = uint32_t(dict.LongAt(kItem, i).value_or(-1));
        // Highest byte first, and bits above the width are lost: 300 gives 0x01 0x2C in two bytes
        // but just 0x2C in one.
        for (int b = width - 1; b >= 0; --b) bytes.push_back(uint8_t(v >> (8 * b)));
    }
    return bytes;
}

}  // namespace

// Builds the fixed-layout wireless block. Name and security text are mandatory; the security text
// decides which key fields are filled, and the fields of the other kind stay zero. The highest
// offset written is 208, so kWirelessSettingsSize must be at least 209.
std::optional<SecretBytes> MakeWirelessSettings(const RequestDict &dict) {
    SecretBytes block(kWirelessSettingsSize, 0);
    std::optional<std::string> ssid = dict.Text("SSID");
    std::optional<std::string> security = dict.Text("Security");
    if (!ssid || !security) return std::nullopt;
    PutText(block, 0, 33, std::move(*ssid));
    block[33] = uint8_t(getWlanSecurityVal(security->c_str()));
    // The comparison is with the request's text, not the converted code. A security text that
    // matches neither branch needs no key fields and still yields a block.
    if (*security == "WPA-PSK" || *security == "WPA2-PSK") {
        std::optional<std::string> psk = dict.Text("PSK");
        if (!psk || !PutCode(block, 34, dict, "WPASecurity", getWlanWPASecurityVal) ||
            !PutCode(block, 35, dict, "PSKInput", getWlanPSKInputVal)) {
            // On this path PutText, which does the wiping otherwise, is not reached, so the key
            // has to be cleared here before leaving.
            if (psk) explicit_bzero(psk->data(), psk->size());
            return std::nullopt;
        }
        PutText(block, 36, 64, std::move(*psk));
    } else if (*security == "WEP") {
        if (!PutCode(block, 100, dict, "WEPLength", getWlanWEPLengthVal) ||
            !PutCode(block, 101, dict, "WEPInput", getWlanWEPInputVal) ||
            !PutCode(block, 207, dict, "Auth80211", getWlan80211AuthVal))
            return std::nullopt;
        static const char *const kKeys[] = {"WEP1", "WEP2", "WEP3", "WEP4"};
        // Each key is optional and its field stays zero when absent. The fields start at 102, 128,
        // 154 and 180 and end right before the key number at 206.
        for (std::size_t k = 0; k < 4; ++k) {
            if (std::optional<std::string> key = dict.Text(kKeys[k]))
                PutText(block, 102 + 26 * k, 26, std::move(*key));
        }
        block[206] = uint8_t(dict.Long("WEPNum").value_or(0));
    }
    block[208] = uint8_t(dict.Long("Channel").value_or(0));
    return block;
}

// Encodes one item for a set request, or returns nullopt when the id cannot be set or the request
// lacks a usable value. As in DecodeValue, ids with their own layout are tested before the last
// digit is consulted, so a new special id belongs above the switch.
std::optional<SecretBytes> MakeSetDataItem(uint32_t ordoId, const RequestDict &dict) {
    std::optional<SecretBytes> data;
    bool wide = false;
    // The two tray paper ids are refused here although DecodeValue reads them, because IsTrayPaper
    // would otherwise accept them further down.
    if (ordoId == 0 || ordoId == 101230 || ordoId == 101240) return std::nullopt;
    if (const ItemDataEntry *table = TableOf(ordoId, wide)) {
        const std::optional<std::string> text = dict.Text(kItem);
        if (!text) return std::nullopt;
        uint32_t value = 0;
        uint8_t byte = 0;
        // A text missing from the table refuses the whole item, whereas decoding an unknown code
        // merely leaves the value out.
        if (wide ? !convertXMLString_To_OrdoULONG(text->c_str(), table, &value)
                 : !convertXMLString_To_OrdoUBYTE(text->c_str(), table, &byte))
            return std::nullopt;
        data = SecretBytes(wide ? 4 : 1);
        if (wide) {
            ordoPut32(data->data(), value);
        } else {
            (*data)[0] = byte;
        }
    } else if (IsByteLong(ordoId)) {
        // A missing number is sent as 0, and a larger one is cut to its low byte: 256 becomes 0.
        data = SecretBytes{uint8_t(dict.Long(kItem).value_or(0))};
    } else if (const auto convert = NetworkCode(ordoId)) {
        data = SecretBytes(1);
        if (!PutCode(*data, 0, dict, kItem, convert)) return std::nullopt;
    } else if (IsAddress(ordoId)) {
        const std::optional<std::string> text = dict.Text(kItem);
        if (!text) return std::nullopt;
        const auto address = ParseIpv4Address(*text);
        if (!address) return std::nullopt;
        data = SecretBytes(address->begin(), address->end());
    } else if (ordoId == 100761) {
        data = MultiPurposeMode(dict);
    } else if (IsTrayPaper(ordoId)) {
        data = TrayPaper(dict);
    } else if (ordoId == 200790) {
        // This id ends in 0, which the switch below refuses, so it can be set only through this
        // branch.
        data = MakeWirelessSettings(dict);
    } else {
        switch (ordoId % 10) {
            case 1: data = Numbers(dict, 1); break;
            case 2: data = Numbers(dict, 2); break;
            case 4: data = Numbers(dict, 4); break;
            case 9: {
                std::optional<std::string> text = dict.Text(kItem);
                // An empty text is refused, while a missing number array is accepted and gives an
                // item of length 0.
                if (!text || text->empty()) return std::nullopt;
                data = SecretBytes(text->begin(), text->end());
                break;
            }
            default: return std::nullopt;
        }
    }
    // Catches the helpers that returned nullopt and data too long for the 16-bit length field,
    // where 65536 bytes would be announced as 0.
    if (!data || data->size() > 0xFFFF) return std::nullopt;
    return WireItem(ordoId, *data);
}

// Joins wire items in the order given into one command block. An empty list is accepted and gives
// a five-byte block with a count of 0.
std::optional<SecretBytes> MakeSetDataBlock(const std::vector<SecretBytes> &items) {
    std::size_t total = 0;
    for (const SecretBytes &item : items) total += item.size();
    // The limit also has to keep 3 + total within the 16-bit length field, so kSetDataItemsLimit
    // must not exceed 65532.
    if (total > kSetDataItemsLimit || items.size() > 0xFFFF) return std::nullopt;
    SecretBytes block(5 + total);
    // The length leaves out its own two bytes and covers the command byte, the two count bytes and
    // the items. Items of 7 and 10 bytes give a block of 22 bytes with a length of 20.
    ordoPut16(block.data(), uint16_t(3 + total));
    block[2] = 9;
    ordoPut16(block.data() + 3, uint16_t(items.size()));
    std::size_t at = 5;
    for (const SecretBytes &item : items) {
        std::memcpy(block.data() + at, item.data(), item.size());
        at += item.size();
    }
    return block;
}

}  // namespace zv::comm
