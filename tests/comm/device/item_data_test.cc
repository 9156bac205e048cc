// The GetData reply decoder and the SetData request builder as pure functions: reply bytes in,
// XML values out; a request dictionary in, wire bytes out.
#include "comm/device/item_data.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <variant>
#include <vector>

#include "comm/device/xml_codes.h"

namespace zv::comm {
namespace {

using Bytes = std::vector<uint8_t>;

// Lays out one item as it stands on the wire: the id in four bytes and the data length in two,
// both high byte first, then the data. Item(44, {0, 0, 0, 0x1F}) gives 00 00 00 2C 00 04 00 00 00
// 1F. The length keeps the low 16 bits of the size, so data must stay below 65536 bytes.
Bytes Item(uint32_t id, const Bytes &data) {
    Bytes b = {uint8_t(id >> 24), uint8_t(id >> 16),         uint8_t(id >> 8),
               uint8_t(id),       uint8_t(data.size() >> 8), uint8_t(data.size())};
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Puts the parts end to end with nothing between them, so a case can follow one item with another,
// with a truncated tail, or put a reply header in front.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A compact text form of values, for comparing whole decodes: key=value, arrays [..], dicts {..}.
std::string Show(const XmlValues &values);
// Calls the overload for lists on the children, and that one calls back here, so nested arrays and
// dictionaries come out whole; the list overload is declared first for this reason.
std::string Show(const XmlValue &v) {
    std::string out = v.key.empty() ? "" : v.key + "=";
    switch (v.kind) {
        case XmlValue::Kind::Long: return out + std::to_string(v.number);
        case XmlValue::Kind::Text: return out + "'" + v.text + "'";
        case XmlValue::Kind::Array: return out + "[" + Show(v.children) + "]";
        // The index is printed as well as the children, so the expected strings also pin the
        // numbering of the items: the first is #0, the next #1.
        case XmlValue::Kind::Dict:
            return out + "#" + std::to_string(v.index) + "{" + Show(v.children) + "}";
    }
    return out;
}
std::string Show(const XmlValues &values) {
    std::string out;
    // The space goes in only once something has been written, so an empty list gives an empty
    // string and there is no space before a closing bracket.
    for (const XmlValue &v : values) out += (out.empty() ? "" : " ") + Show(v);
    return out;
}

// The count is passed apart from the bytes, which lets a case announce more items than the bytes
// hold.
std::string Decode(const Bytes &items, uint16_t count) {
    return Show(DecodeGetDataItems(items, count));
}

TEST(GetDataReply, ItemsDecodeByTheirLayouts) {
    // Two scan entries of 37 bytes each: a name field of 33 bytes, then one byte each for
    // security, signal, channel and result. In the first entry 3 reads as WPA2-PSK, 4 as Good, 11
    // as the channel and 1 as Valid.
    Bytes scan(74, 0);
    scan[0] = 'N', scan[1] = 'e', scan[2] = 't';
    scan[33] = 3, scan[34] = 4, scan[35] = 11, scan[36] = 1;
    // This byte belongs to the second entry's security, at offset 70. It is set so that the entry
    // is not all zeros and the empty name alone must end the scan.
    scan[37 + 33] = 1;  // the second entry's name starts with a zero byte
    Bytes wireless(14, 0);
    // The order on the wire differs from the order of the output. The six bytes from 0xAA to 0xFF
    // lie between 9 and 7 but come out last, as WlanStatus_BSSID, while WlanInfo gathers 9, 7 and
    // two 16-bit values, 0x0102 = 258 and 0x0304 = 772.
    wireless = {2, 5, 9, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF, 7, 0x01, 0x02, 0x03, 0x04};
    // Four leading bytes that leave no trace in the decoded text, then twelve signed 16-bit
    // values, three for each of K, C, M and Y. The last has i = 11, so its bytes are FF F4, which
    // is -12.
    Bytes gaps = {0, 0, 0, 0};
    for (int i = 0; i < 12; ++i) {
        gaps.push_back(0xFF);
        gaps.push_back(uint8_t(0xFF - i));  // -1, -2, ...
    }
    // The expected ID is the XML id, not the one on the wire: 44 comes out as 100043, and an id
    // without a mapping as -1. When the data cannot be decoded the ID is still written without a
    // value, and the following item is still found through the length field.
    const struct {
        const char *what;
        Bytes items;
        uint16_t count;
        std::string expected;
    } cases[] = {
        {"sales area of a 32-bit value", Item(44, {0, 0, 0, 0x1F}), 1,
         "ItemList=#0{ID=100043 Item='Europe'}"},
        {"multi-purpose mode", Item(100761, {0x80, 0, 0x02, 0, 0, 0, 0, 0, 0, 0}), 1,
         "ItemList=#0{ID=764 Item=['A1' 'C7']}"},
        {"multi-purpose mode without a bit", Item(100761, Bytes(10, 0)), 1,
         "ItemList=#0{ID=764 Item=[' ']}"},
        {"a scan stops at an empty name; the next item is read at its place",
         Join({Item(200770, scan), Item(200711, {7})}), 2,
         "ItemList=#0{ID=120774 Item=#0{SSID='Net' Security='WPA2-PSK' Rssi='Good' Channel=11 "
         "Result='Valid'}} ItemList=#1{ID=120712 Item=7}"},
        {"a kind-0 item without a layout writes only its ID",
         Join({Item(200790, Bytes(209, 0x41)), Item(51, {1})}), 2,
         "ItemList=#0{ID=120794} ItemList=#1{ID=100053 Item='inch'}"},
        {"data shorter than the layout write only the ID", Join({Item(44, {0, 2}), Item(51, {0})}),
         2, "ItemList=#0{ID=100043} ItemList=#1{ID=100053 Item='mm'}"},
        {"an address of four bytes", Item(200101, {192, 168, 0, 1}), 1,
         "ItemList=#0{ID=120103 Item='192.168.0.1'}"},
        {"an address of five bytes writes only the ID", Item(200101, {1, 2, 3, 4, 5}), 1,
         "ItemList=#0{ID=120103}"},
        {"an item passing the reply's end ends the list",
         Join({Item(200711, {3}), Bytes{0, 3, 0x0F, 0x07, 0, 10, 1, 2}}), 2,
         "ItemList=#0{ID=120712 Item=3}"},
        {"a count above the items ends at the last item", Item(200711, {3}), 5,
         "ItemList=#0{ID=120712 Item=3}"},
        {"hex text", Item(11, {0x0A, 0xFF}), 1, "ItemList=#0{ID=100013 Item='0AFF'}"},
        {"16-bit values as 0x text", Item(100342, {0x12, 0x34, 0xAB, 0xCD}), 1,
         "ItemList=#0{ID=343 Item='0x12340xabcd'}"},
        {"version", Item(100142, {0x01, 0x02}), 1, "ItemList=#0{ID=143 Item='01.02'}"},
        {"table text", Item(100671, {2}), 1, "ItemList=#0{ID=673 Item='Mode2'}"},
        {"table text without a row", Item(100671, {9}), 1, "ItemList=#0{ID=673}"},
        {"wide table text", Item(202324, {0, 0, 0, 1}), 1, "ItemList=#0{ID=122323 Item='Inch'}"},
        {"network text", Item(200781, {0}), 1, "ItemList=#0{ID=120782 Item='Error'}"},
        {"registration gaps", Item(100890, gaps), 1,
         "ItemList=#0{ID=894 DIGIREG_K=[-1 -2 -3] DIGIREG_C=[-4 -5 -6] DIGIREG_M=[-7 -8 -9] "
         "DIGIREG_Y=[-10 -11 -12]}"},
        {"tray paper", Item(100950, {0, 2, 3, 2, 0, 210, 1, 41, 0, 0, 0, 0}), 1,
         "ItemList=#0{ID=954 Item=['Size_A4' 'Type_Stationary' 'Orientation_Long_Edge' 210 297 "
         "'mm']}"},
        {"wireless status", Item(200760, wireless), 1,
         "ItemList=#0{ID=120764 ConnectStatus='Connect' WlanStatus='VeryGood' "
         "WlanInfo=[9 7 258 772] WlanStatus_BSSID=[170 187 204 221 238 255]}"},
        {"kind 1 by its digit", Item(101001, {1, 2}), 1, "ItemList=#0{ID=1002 Item=[1 2]}"},
        {"kind 1 of length 0 has no array", Item(101001, {}), 1, "ItemList=#0{ID=1002}"},
        {"kind 4 by its digit", Item(10014, {0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF}), 1,
         "ItemList=#0{ID=110012 Item=[256 4294967295]}"},
        {"kind 9 text up to its zero", Item(200019, {'a', 'b', 0, 'c'}), 1,
         "ItemList=#0{ID=120013 Item='ab'}"},
        {"a control byte in a printer text", Item(200019, {'a', 1, 'b'}), 1,
         "ItemList=#0{ID=120013 Item='a?b'}"},
        {"an id the table does not know", Item(12, {1}), 1, "ItemList=#0{ID=-1}"},
    };
    // The case's description is printed on a mismatch, and EXPECT lets the remaining cases run.
    for (const auto &c : cases) EXPECT_EQ(Decode(c.items, c.count), c.expected) << c.what;
}

TEST(GetDataReply, HexTextsStopAt1023Characters) {
    // 511 bytes make 1022 hex characters, which still fit, so the size is that of the text with an
    // empty Item plus 1022.
    EXPECT_EQ(Decode(Item(11, Bytes(511, 0xAB)), 1).size(),
              std::string("ItemList=#0{ID=100013 Item=''}").size() + 1022);
    // 512 bytes would need 1024 characters. The value is then left out altogether, not cut short.
    EXPECT_EQ(Decode(Item(11, Bytes(512, 0xAB)), 1), "ItemList=#0{ID=100013}");
    // 171 values of two bytes take six characters each, such as 0x0101, so 1026 in all. The same
    // bytes as plain hex would need only 684 and would fit.
    EXPECT_EQ(Decode(Item(100792, Bytes(2 * 171, 1)), 1), "ItemList=#0{ID=793}");
}

TEST(GetDataReply, TheHeaderDecidesCommandAndError) {
    // The same readable item follows each full header below, so a different result can come only
    // from the header.
    const Bytes items = Item(200711, {3});
    const struct {
        // A full header is six bytes, the last two being the item count. A second byte of 0, or a
        // reply of only three bytes, gives no values at all, while a fourth byte of 2 gives
        // Error=4 and drops the item.
        Bytes reply;
        // Explains an empty reply: 255 becomes Error=2 and 254 becomes Error=1. The cases with
        // bytes in the reply pass 0.
        uint8_t failure;
        std::string expected;
    } cases[] = {
        {{}, 255, "Command=5 Error=2"},
        {{}, 254, "Command=5 Error=1"},
        {Join({{0, 1, 6, 0, 0, 1}, items}), 0, "Command=5 ItemList=#0{ID=120712 Item=3}"},
        {Join({{0, 1, 6, 2, 0, 1}, items}), 0, "Command=5 Error=4"},
        {Join({{0, 0, 6, 0, 0, 1}, items}), 0, ""},
        {{0, 1, 6}, 0, ""},
    };
    for (const auto &c : cases) EXPECT_EQ(Show(DecodeGetDataReply(c.reply, c.failure)), c.expected);
}

// A request dictionary held in maps.
struct FakeDict final : RequestDict {
    std::map<std::string, long> longs;
    std::map<std::string, std::string> texts;
    // The variant lets one array mix numbers and texts, as the tray paper request does.
    std::map<std::string, std::vector<std::variant<long, std::string>>> arrays;

    std::optional<long> Long(const char *key) const override {
        const auto it = longs.find(key);
        return it != longs.end() ? std::optional<long>(it->second) : std::nullopt;
    }
    std::optional<std::string> Text(const char *key) const override {
        const auto it = texts.find(key);
        return it != texts.end() ? std::optional<std::string>(it->second) : std::nullopt;
    }
    // A missing array gives no count, while an array that is present but empty gives 0, so a
    // caller can tell the two apart.
    std::optional<int> ArrayCount(const char *key) const override {
        const auto it = arrays.find(key);
        return it != arrays.end() ? std::optional<int>(int(it->second.size())) : std::nullopt;
    }
    std::optional<long> LongAt(const char *key, int index) const override {
        const auto it = arrays.find(key);
        if (it == arrays.end() || index >= int(it->second.size())) return std::nullopt;
        // get_if gives null when the element holds a text, so an element of the wrong type looks
        // the same to the caller as one past the end.
        const auto *v = std::get_if<long>(&it->second[std::size_t(index)]);
        return v != nullptr ? std::optional<long>(*v) : std::nullopt;
    }
    std::optional<std::string> TextAt(const char *key, int index) const override {
        const auto it = arrays.find(key);
        if (it == arrays.end() || index >= int(it->second.size())) return std::nullopt;
        const auto *v = std::get_if<std::string>(&it->second[std::size_t(index)]);
        return v != nullptr ? std::optional<std::string>(*v) : std::nullopt;
    }
};

// Takes the XML id, as the request side names items, and converts it to the wire id before
// building. A refusal stays nullopt, which differs from an item with empty data: that one still
// has its six bytes of id and length.
std::optional<Bytes> Made(int32_t xmlId, const FakeDict &dict) {
    const auto item = MakeSetDataItem(uint32_t(convertXml2Ordo(xmlId)), dict);
    if (!item) return std::nullopt;
    return Bytes(item->begin(), item->end());
}

TEST(SetDataRequest, ItemsAreMadeFromTheirRequestValues) {
    using Array = std::vector<std::variant<long, std::string>>;
    // Builds a filled dictionary inside the table's initialiser. FakeDict has virtual functions
    // and so is no aggregate, which rules out listing its maps in braces there.
    const auto with = [](auto fill) {
        FakeDict d;
        fill(d);
        return d;
    };
    // In the multi-purpose mode the letter picks one of ten bytes and the digit a bit counted from
    // the top: A1 is 0x80 in the first byte, C7 is 0x02 in the third and J7 is 0x02 in the last.
    // K1, A8 and the number 5 set nothing and do not make the request fail.
    const struct {
        const char *what;
        int32_t xmlId;
        FakeDict dict;
        std::optional<Bytes> expected;
    } cases[] = {
        {"a long item sends its low byte", 120712, with([](FakeDict &d) { d.longs["Item"] = 300; }),
         Item(200711, {0x2C})},
        {"a table text", 673, with([](FakeDict &d) { d.texts["Item"] = "Mode2"; }),
         Item(100671, {2})},
        {"a text outside the table fails", 673,
         with([](FakeDict &d) { d.texts["Item"] = "Mode9"; }), std::nullopt},
        {"a missing table text fails", 673, FakeDict{}, std::nullopt},
        {"a wide table text", 122333, with([](FakeDict &d) { d.texts["Item"] = "Pound"; }),
         Item(202334, {0, 0, 0, 1})},
        {"an unknown network text gives 255", 120073,
         with([](FakeDict &d) { d.texts["Item"] = "Magic"; }), Item(200071, {255})},
        {"an address", 120103, with([](FakeDict &d) { d.texts["Item"] = "10.0.12.255"; }),
         Item(200101, {10, 0, 12, 255})},
        {"five address parts fail", 120103,
         with([](FakeDict &d) { d.texts["Item"] = "1.2.3.4.5"; }), std::nullopt},
        {"a part above 255 fails", 120103, with([](FakeDict &d) { d.texts["Item"] = "1.2.3.256"; }),
         std::nullopt},
        {"multi-purpose mode from texts", 764,
         with([](FakeDict &d) { d.arrays["Item"] = Array{"A1", "C7", "K1", "A8", 5L, "J7"}; }),
         Item(100761, {0x80, 0, 0x02, 0, 0, 0, 0, 0, 0, 0x02})},
        {"multi-purpose mode without an array", 764, FakeDict{}, Item(100761, Bytes(10, 0))},
        {"tray paper", 954, with([](FakeDict &d) {
             // The position in the array decides the meaning. The numbers go out in two bytes
             // each, high byte first: 210 as 0, 210 and 297 as 1, 41, since 256 + 41 = 297.
             d.arrays["Item"] =
                 Array{"Size_A4", "Type_Stationary", "Orientation_Long_Edge", 210L, 297L, "mm"};
         }),
         Item(100950, {0, 2, 3, 2, 0, 210, 1, 41, 0, 0, 0, 0})},
        {"tray paper without its unit text fails", 954, with([](FakeDict &d) {
             d.arrays["Item"] = Array{"Size_A4", "Type_Stationary", "Orientation_Long_Edge"};
         }),
         std::nullopt},
        {"kind 2 by its digit", 143, with([](FakeDict &d) {
             // Each element gives two bytes. 0x10203 keeps its low 16 bits, 02 03, and a text
             // where a number belongs is sent as FF FF instead of failing the item.
             d.arrays["Item"] = Array{0x10203L, "x"};
         }),
         Item(100142, {0x02, 0x03, 0xFF, 0xFF})},
        {"kind 4 by its digit", 110012, with([](FakeDict &d) { d.arrays["Item"] = Array{-2L}; }),
         Item(10014, {0xFF, 0xFF, 0xFF, 0xFE})},
        {"kind 1 without an array", 1002, FakeDict{}, Item(101001, {})},
        {"kind 9 text", 120013, with([](FakeDict &d) { d.texts["Item"] = "abc"; }),
         Item(200019, {'a', 'b', 'c'})},
        {"an empty kind-9 text fails", 120013, with([](FakeDict &d) { d.texts["Item"] = ""; }),
         std::nullopt},
        {"an unknown id fails", 5, FakeDict{}, std::nullopt},
        {"a tray item that is only reported fails", 1234, FakeDict{}, std::nullopt},
        {"a record of its own layout fails", 894, FakeDict{}, std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(Made(c.xmlId, c.dict), c.expected) << c.what;
}

TEST(SetDataRequest, AddressTexts) {
    const struct {
        const char *text;
        std::optional<std::array<uint8_t, 4>> address;
    } cases[] = {
        {"1.2.3.4", std::array<uint8_t, 4>{1, 2, 3, 4}},
        {"001.2.3.4", std::array<uint8_t, 4>{1, 2, 3, 4}},
        {"192.168.1", std::array<uint8_t, 4>{192, 168, 1, 0}},
        {"1.2.3.4.5", std::nullopt},
        {"1.2.3.256", std::nullopt},
        {"1234.1.1.1", std::nullopt},
        {"1..2.3", std::nullopt},
        {"", std::nullopt},
        {"1.2.3.4.", std::nullopt},
        {"1.2.x.4", std::nullopt},
        {"-1.2.3.4", std::nullopt},
    };
    for (const auto &c : cases) EXPECT_EQ(ParseIpv4Address(c.text), c.address) << c.text;
}

TEST(SetDataRequest, WirelessSettingsFillOnlyTheFieldsOfTheirSecurity) {
    // Holds WEP values beside the WPA ones to show that they stay out of the block. The name and
    // the key are longer than their fields to show where they are cut.
    FakeDict wpa;
    wpa.texts = {{"SSID", std::string(40, 'S')},
                 {"Security", "WPA2-PSK"},
                 {"WPASecurity", "AES-COMP"},
                 {"PSKInput", "Hex"},
                 {"PSK", std::string(70, 'k')},
                 {"WEPLength", "104bit"},
                 {"WEP1", "wepkey"}};
    // The channel has a bit above the low byte, so that the check of byte 208 shows it being
    // reduced to 0x0B.
    wpa.longs = {{"Channel", 0x10B}, {"WEPNum", 3}};
    const auto block = MakeWirelessSettings(wpa);
    ASSERT_TRUE(block);
    ASSERT_EQ(block->size(), kWirelessSettingsSize);
    const Bytes b(block->begin(), block->end());
    // The 40 characters are cut to the 33 of the field, and all 33 are used: no closing zero is
    // kept.
    EXPECT_EQ(Bytes(b.begin(), b.begin() + 33), Bytes(33, 'S'));
    // The same code that a scan entry decodes as WPA2-PSK.
    EXPECT_EQ(b[33], 3);
    EXPECT_EQ(b[34], 1);
    EXPECT_EQ(b[35], 1);
    EXPECT_EQ(Bytes(b.begin() + 36, b.begin() + 100), Bytes(64, 'k'));
    // The whole WEP part stays zero although WEPLength, WEPNum and WEP1 are present.
    EXPECT_EQ(Bytes(b.begin() + 100, b.begin() + 208), Bytes(108, 0));
    EXPECT_EQ(b[208], 0x0B);

    // The reverse case: a PSK is given but must not appear. PSKInput and WPASecurity are absent,
    // and that is no failure here because WEP does not need them.
    FakeDict wep;
    wep.texts = {{"SSID", "net"},          {"Security", "WEP"},     {"WEPLength", "104bit"},
                 {"WEPInput", "40bitHex"}, {"Auth80211", "Common"}, {"WEP2", std::string(30, 'w')},
                 {"PSK", "ignored"}};
    wep.longs = {{"WEPNum", 2}};
    const auto wepBlock = MakeWirelessSettings(wep);
    ASSERT_TRUE(wepBlock);
    const Bytes w(wepBlock->begin(), wepBlock->end());
    EXPECT_EQ(Bytes(w.begin() + 34, w.begin() + 100), Bytes(66, 0));
    EXPECT_EQ(w[100], 1);
    EXPECT_EQ(w[101], 2);
    // The keys have slots of 26 bytes starting at 102. No WEP1 was given, so its slot stays zero
    // and the block is still made; WEP2 starts at 128 and its 30 characters are cut to 26.
    EXPECT_EQ(Bytes(w.begin() + 102, w.begin() + 128), Bytes(26, 0));
    EXPECT_EQ(Bytes(w.begin() + 128, w.begin() + 154), Bytes(26, 'w'));
    EXPECT_EQ(Bytes(w.begin() + 154, w.begin() + 206), Bytes(52, 0));
    EXPECT_EQ(w[206], 2);
    EXPECT_EQ(w[207], 1);

    // A text the security needs is missing.
    FakeDict missing = wpa;
    // Each check starts from a fresh copy of a dictionary that worked, so the one erased text is
    // the sole reason for the refusal.
    missing.texts.erase("PSKInput");
    EXPECT_FALSE(MakeWirelessSettings(missing));
    missing = wep;
    missing.texts.erase("Auth80211");
    EXPECT_FALSE(MakeWirelessSettings(missing));
    missing = wpa;
    missing.texts.erase("SSID");
    EXPECT_FALSE(MakeWirelessSettings(missing));
    // Through the item: the id and the whole block.
    const auto item = MakeSetDataItem(200790, wpa);
    ASSERT_TRUE(item);
    // The six bytes are the four of the id and the two of the length. The wire id is passed
    // directly here, without the conversion that Made does.
    EXPECT_EQ(item->size(), 6 + kWirelessSettingsSize);
}

TEST(SetDataRequest, TheBlockHoldsItsItemsUpTo65532Bytes) {
    // These are not well-formed items; the block joins whatever bytes it is given and counts the
    // entries, not the contents.
    const std::vector<SecretBytes> two = {SecretBytes{1, 2, 3}, SecretBytes{4}};
    const auto block = MakeSetDataBlock(two);
    ASSERT_TRUE(block);
    // The first two bytes count what follows them: the 9, two bytes of item count and four item
    // bytes make 7.
    EXPECT_EQ(Bytes(block->begin(), block->end()), (Bytes{0, 7, 9, 0, 2, 1, 2, 3, 4}));
    // Together exactly at the limit. The length field also covers the 9 and the item count, three
    // bytes, so 65535 - 3 = 65532 bytes are left for items.
    std::vector<SecretBytes> full = {SecretBytes(kSetDataItemsLimit - 1), SecretBytes(1)};
    const auto fits = MakeSetDataBlock(full);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->size(), 5 + kSetDataItemsLimit);
    // The length field is now at its highest value, 65532 + 3 = 65535.
    EXPECT_EQ((*fits)[0], 0xFF);
    EXPECT_EQ((*fits)[1], 0xFF);
    // One more byte would need a length of 65536, which two bytes cannot hold, so the block is
    // refused instead of going out with a wrapped length.
    full.push_back(SecretBytes(1));
    EXPECT_FALSE(MakeSetDataBlock(full));
}

}  // namespace
}  // namespace zv::comm
