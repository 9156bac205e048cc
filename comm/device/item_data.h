// Device settings by item: the printer's GetData reply turned into the values of the XML reply,
// and the "ItemList" of a SetData request turned into the parameter block the protocol client
// sends. Both are pure functions: the reply decoder over the reply's bytes, the request builder
// over a view of one request dictionary, so that the same code serves the wrapper library's
// documents, the tests and the fuzz targets.
//
// Wire items in both directions: u32 protocol item id, u16 length, `length` data bytes, all
// big-endian.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zv::comm {

// One value of an XML reply, as the writer writes it: a long, a text, an array of elements
// (children without keys) or a dictionary (keyed children).
struct XmlValue {
    enum class Kind { Long, Text, Array, Dict };
    Kind kind = Kind::Long;
    std::string key;
    long number = 0;
    std::string text;                // LATIN1
    int index = 0;                   // a dictionary's index among those of its key
    std::vector<XmlValue> children;  // an array's elements or a dictionary's items
};
using XmlValues = std::vector<XmlValue>;

XmlValue XmlLongValue(std::string key, long number);
XmlValue XmlTextValue(std::string key, std::string text);
XmlValue XmlLongArray(std::string key, const std::vector<long> &values);

// The "ItemList" dictionaries of a GetData reply's `count` items. Each item gets "ID" and, when
// its data decode, its value; an item whose data fall short of what its layout reads gets only
// "ID". An item whose header or data would pass the end of `items` ends the list.
XmlValues DecodeGetDataItems(std::span<const uint8_t> items, uint16_t count);

// The whole GetData reply: {u16 presence, u8 command, u8 error, u16 count, items}. A non-zero
// failure byte (the plug-in's own, the method failed) gives "Command" 5 and its "Error"; a zero
// presence word, or a reply shorter than its header, gives no values.
XmlValues DecodeGetDataReply(std::span<const uint8_t> reply, uint8_t failureByte);

// Bytes that may hold secrets: zeroed before their memory is released.
template <typename T>
struct ZeroingAllocator {
    using value_type = T;
    ZeroingAllocator() = default;
    template <typename U>
    ZeroingAllocator(const ZeroingAllocator<U> &) {}
    T *allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
    void deallocate(T *p, std::size_t n);
    bool operator==(const ZeroingAllocator &) const { return true; }
};
using SecretBytes = std::vector<uint8_t, ZeroingAllocator<uint8_t>>;

// One dictionary of a request: what the request builder reads from it. Texts are LATIN1.
class RequestDict {
public:
    virtual ~RequestDict() = default;
    virtual std::optional<long> Long(const char *key) const = 0;
    virtual std::optional<std::string> Text(const char *key) const = 0;
    // The number of elements of an array; nullopt when there is no array of that key.
    virtual std::optional<int> ArrayCount(const char *key) const = 0;
    virtual std::optional<long> LongAt(const char *key, int index) const = 0;
    virtual std::optional<std::string> TextAt(const char *key, int index) const = 0;
};

// The 209-byte wireless settings block of item 200790 from a request dictionary; nullopt when a
// text it needs is missing.
inline constexpr std::size_t kWirelessSettingsSize = 209;
std::optional<SecretBytes> MakeWirelessSettings(const RequestDict &dict);

// The wire item for one request dictionary of the protocol item id `ordoId` (0 for an XML ID
// the item table does not know); nullopt when the item cannot be made.
std::optional<SecretBytes> MakeSetDataItem(uint32_t ordoId, const RequestDict &dict);

// The SetData parameter block: {u16 3 + items' size, u8 9, u16 count, items}; nullopt when the
// items together pass 65532 bytes.
inline constexpr std::size_t kSetDataItemsLimit = 65532;
std::optional<SecretBytes> MakeSetDataBlock(const std::vector<SecretBytes> &items);

// An IPv4 address text, at most four decimal parts of one to three digits each at most 255,
// into four bytes (parts not given are 0); nullopt otherwise.
std::optional<std::array<uint8_t, 4>> ParseIpv4Address(const std::string &text);

}  // namespace zv::comm
