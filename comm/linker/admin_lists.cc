/*
 * Answers the administrative requests that list a printer's finishers, bins, trays, media, boxes,
 * forms, profiles and fax lines as an XML document with one indexed dictionary per entry. A
 * handler checks the device record and opens a writer through Reply, makes the list call, then
 * walks the entries, writing a ListDict for each, and closes the writer into the caller's reply. A
 * failed list call drops the document and fails the request, while a failure inside the walk only
 * ends it and the entries written so far are returned. Handles, plug-in arrays and work buffers
 * belong to scoped owners, so early returns release them too.
 */
#include "comm/linker/admin_lists.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/device/bidi_common.h"
#include "comm/device/bidi_xml.h"
#include "comm/linker/plugin_tables.h"
#include "comm/linker/request_common.h"
#include "comm/ordo/ordo_list_handle.h"
#include "comm/ordo/ordo_media.h"

namespace zv::comm {
namespace {

// Size in bytes of each scratch buffer for names and engine parameters. Names copied into one are
// cut at 65535 bytes, which leaves room for a closing zero.
constexpr std::size_t kWorkBufferSize = 65536;

// The encoding of the device record's locale; LATIN1 for a record without a locale.
class LocaleEncoding {
public:
    explicit LocaleEncoding(BidiCommonRec *record)
        : text_(bidi_common_get_encoding_string_for_os_locale(record)) {}
    // The pointer may belong to this object, so the object must outlive every use of it; the
    // handlers keep it as a local for the whole walk.
    const char *name() const {
        return text_ != nullptr ? text_.get() : bidi_common_get_default_encoding_string();
    }

private:
    struct Free {
        void operator()(char *p) const { std::free(p); }
    };
    std::unique_ptr<char, Free> text_;
};

// The dictionary of one list element. Values live here until it is written, so the items can
// point at them.
class ListDict {
public:
    // The item holds the address of the stored copy, not of the parameter, which is gone when the
    // call returns. The key is passed on as a pointer, and the callers use string literals.
    void Long(const char *key, int32_t value) {
        longs_.push_back(value);
        items_.push_back(XmlLong(key, &longs_.back()));
    }
    // Bytes from the printer, made fit for the named encoding.
    void Text(const char *key, std::string_view bytes, const char *encoding) {
        // Only the pointer to the encoding name is stored, because the item needs the address of
        // such a pointer; the name itself must stay valid until Write.
        encodings_.push_back(encoding);
        // The item is built from the stored string, since c_str() of the temporary would dangle
        // after this call.
        texts_.push_back(XmlSafeText(bytes, encoding));
        items_.push_back(XmlText(key, texts_.back().c_str(), &encodings_.back()));
    }
    // Builds the element items in a vector kept in arrays_, each pointing at its number in longs_.
    // An empty input still adds the key, with an array of count 0.
    void LongList(const char *key, const std::vector<int32_t> &values) {
        auto &elements = arrays_.emplace_back();
        for (const int32_t value : values) {
            longs_.push_back(value);
            elements.push_back(XmlLongElement(&longs_.back()));
        }
        // Must come after the last push_back: AddArray records elements.data(), and later growth
        // of the vector would leave that pointer stale.
        AddArray(key, elements);
    }
    // This class does not copy the strings, so they must live until Write; the finisher handler
    // passes literals from its tables. One stored encoding pointer serves all the elements.
    void TextList(const char *key, const std::vector<const char *> &values, const char *encoding) {
        encodings_.push_back(encoding);
        auto &elements = arrays_.emplace_back();
        for (const char *value : values)
            elements.push_back(XmlTextElement(value, &encodings_.back()));
        AddArray(key, elements);
    }
    // Wraps the collected items as one dictionary under "list" and writes it at position index.
    // The handlers go on to the next entry only when this gives 0.
    int Write(BidiCommonRec *record, ZvXmlWriter *writer, int index) {
        int count = static_cast<int>(items_.size());
        BidiXmlItem *first = items_.data();
        const BidiXmlItem list = XmlDict("list", &first, &count);
        return bidi_common_makexmldata_for_list(record, writer, &list, 1, index);
    }

private:
    // The array item takes the address of a head pointer and of a count, so both are stored here
    // rather than passed from locals.
    void AddArray(const char *key, std::vector<BidiXmlItem> &elements) {
        counts_.push_back(static_cast<int>(elements.size()));
        heads_.push_back(elements.data());
        items_.push_back(XmlArray(key, &heads_.back(), &counts_.back()));
    }

    // Deques, because adding at the end leaves references to existing elements valid; in a vector,
    // the addresses already put into items would break as soon as it grew.
    std::deque<int32_t> longs_;
    std::deque<std::string> texts_;
    std::deque<const char *> encodings_;
    std::deque<std::vector<BidiXmlItem>> arrays_;
    std::deque<int> counts_;
    std::deque<BidiXmlItem *> heads_;
    // A vector, since Write needs the items as one contiguous block. Growth does no harm here, as
    // no address of an item is taken before Write.
    std::vector<BidiXmlItem> items_;
};

// The non-zero alias bytes, in order.
std::vector<int32_t> Aliases(const uint8_t (&alias)[10]) {
    // Zero marks an unused slot and is skipped wherever it stands, so 3, 0, 7 followed by zeros
    // gives 3 and 7.
    std::vector<int32_t> out;
    for (const uint8_t a : alias) {
        if (a != 0) out.push_back(a);
    }
    return out;
}

// The common frame: the device record and an open writer, closed into the reply or dropped.
class Reply {
public:
    Reply(CommContext *context, char **text, int32_t *length)
        : record_(RequestRecord(context, text, length)), text_(text), length_(length) {}
    // Covers the returns that neither close nor fail the reply. After Close or Fail writer_ is
    // null and this does nothing.
    ~Reply() { Drop(); }
    // Whether the context, its device record and the reply pointers are there.
    bool Usable() const { return record_ != nullptr; }
    // Call it once, and only after Usable: a second call would overwrite writer_ without closing
    // the first writer.
    bool Open() {
        writer_ = bidi_common_setxmlopen(record_);
        return writer_ != nullptr;
    }
    BidiCommonRec *record() const { return record_; }
    ZvXmlWriter *writer() const { return writer_; }
    // Finishes the document into the caller's text pointer. The length goes through a local,
    // because the caller's length pointer is tested for null before it is written.
    int32_t Close() {
        int n = 0;
        const int32_t result = bidi_common_setxmlclose(record_, writer_, text_, &n, 0);
        // Reset whatever the close returned, so that the destructor does not close the same writer
        // again.
        writer_ = nullptr;
        if (length_ != nullptr) *length_ = n;
        return result;
    }
    // A request that fails leaves no reply: the document so far is made and thrown away.
    int32_t Fail(int32_t result) {
        Drop();
        return result;
    }

private:
    // The writer is released by closing it, so the text goes to a local and not to the caller. If
    // the close makes none, text stays null, which free accepts.
    void Drop() {
        if (writer_ == nullptr) return;
        char *text = nullptr;
        int n = 0;
        bidi_common_setxmlclose(record_, writer_, &text, &n, 0);
        std::free(text);
        writer_ = nullptr;
    }

    BidiCommonRec *record_;
    char **text_;
    int32_t *length_;
    ZvXmlWriter *writer_ = nullptr;
};

// A list call that stays non-zero after clearing is a transport or memory failure: the request
// fails with it rather than report an empty list that the caller would cache. A protocol status
// clears to 0 and gives the (empty) list.
bool ListCallFailed(int32_t result) {
    return Cleared(result) != 0;
}

// The list call on the handle (skipped without one, so the walk finds nothing): the request's
// result when the call fails it.
template <typename Call>
std::optional<int32_t> RunListCall(Reply &reply, McdHandle handle, Call call) {
    // Without a handle no call is made and nullopt lets the handler go on; its loop or HandleWords
    // tests the handle again, and the reply closes with an empty list.
    if (handle == nullptr) return std::nullopt;
    const int32_t listed = call(handle);
    if (!ListCallFailed(listed)) return std::nullopt;
    // The value is returned as it came, not cleared, so commAdminCtrl can still recognise 4107 and
    // answer with a result_error document.
    return reply.Fail(listed);
}

struct HandleOwner {
    McdHandle handle;
    explicit HandleOwner(int32_t size) : handle(Mcd_Mem_NewHandle(size)) {}
    ~HandleOwner() {
        if (handle != nullptr) Mcd_Mem_DisposeHandle(handle);
    }
    // A copy would dispose of the same handle twice.
    HandleOwner(const HandleOwner &) = delete;
    HandleOwner &operator=(const HandleOwner &) = delete;
};

// The 32-bit words a list handle holds, at most `count`.
std::vector<uint32_t> HandleWords(McdHandle handle, std::size_t count) {
    std::vector<uint32_t> words;
    if (handle == nullptr || handle->data == nullptr || handle->size < 4) return words;
    // Takes the smaller of the reported count and what the data holds, dropping a partial word: a
    // count of 5 with 10 bytes of data gives 2 words.
    words.resize(std::min<std::size_t>(count, std::size_t(handle->size) / 4));
    // memcpy makes no demand on the alignment of the handle's data; the words keep the host's byte
    // order.
    if (!words.empty()) std::memcpy(words.data(), handle->data, words.size() * 4);
    return words;
}

// Lets unique_ptr release blocks that must go back through free, where its default delete would be
// wrong.
struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using Malloced = std::unique_ptr<T, FreeDeleter>;

template <typename T>
Malloced<T> WorkBuffer() {
    // calloc, so the buffer starts zeroed. The result is null when memory is short, and the
    // handlers test for that before they open a writer.
    return Malloced<T>(static_cast<T *>(std::calloc(kWorkBufferSize, 1)));
}

// ---- Finishers ----

constexpr std::pair<uint32_t, const char *> kFunctions[] = {
    {1, "staple"},    {2, "saddle"},    {4, "punch"},   {8, "folding"},
    {16, "inserter"}, {32, "trimming"}, {64, "binder"},
};

// Ties one bit of one detail word to its name in the reply. The member pointer lets a single loop
// test words that sit in different fields of the record.
struct DetailName {
    uint32_t ordoFinisherInfo::*set;
    uint32_t bit;
    const char *name;
};
constexpr DetailName kDetails[] = {
    {&ordoFinisherInfo::staple, 1, "staple_stitching"},
    {&ordoFinisherInfo::staple, 2, "stapleless_stitching"},
    {&ordoFinisherInfo::punch, 1, "punching_2_holes"},
    {&ordoFinisherInfo::punch, 2, "punching_2or3_holes"},
    {&ordoFinisherInfo::punch, 4, "punching_3_holes"},
    {&ordoFinisherInfo::punch, 8, "punching_French_4_holes"},
    {&ordoFinisherInfo::punch, 16, "punching_Swedish_4_holes"},
    {&ordoFinisherInfo::punch, 32, "punching_multiple_holes"},
    {&ordoFinisherInfo::trimming, 1, "trimming_1_direction"},
    {&ordoFinisherInfo::trimming, 2, "trimming_3_direction"},
    {&ordoFinisherInfo::folding, 1, "folding_center"},
    {&ordoFinisherInfo::folding, 2, "folding_z"},
    {&ordoFinisherInfo::folding, 4, "folding_c"},
    {&ordoFinisherInfo::folding, 8, "folding_middle"},
    {&ordoFinisherInfo::inserting, 1, "inserting_cover_sheet"},
    {&ordoFinisherInfo::inserting, 2, "inserting_multiple_sheet"},
    {&ordoFinisherInfo::binding, 1, "perfect_binding"},
};

// A printer without the detailed finishing list (9): the kinds from the plain list, the details
// from the finisher paths and the kinds. The result ends the walk when non-zero.
int32_t FinishingFallback(CommContext *context, ordoFinisherInfo &unit) {
    // A protocol status that clears to 0 is let through, with kinds as the call left it; a failure
    // that stays non-zero gives -1.
    if (Cleared(pluginGetFinishingList(context, &unit.kinds)) != 0) return -1;
    uint8_t path = 0, inserter = 0, secondPath = 0;
    const int32_t result =
        Cleared(pluginGetFinisherPathInfo(context, &path, &inserter, &secondPath));
    if (result == 0) {
        // Paths 7 to 11 map onto the first five punch bits: path 9 gives 1 << 2 = 4, reported as
        // punching_3_holes. Any other path gives no hole detail, though the punch kind stays set.
        if ((unit.kinds & 4) != 0) unit.punch = path >= 7 && path <= 11 ? 1u << (path - 7) : 0;
        // A non-zero second path adds the inserter kind (16) even if the plain list lacked it. The
        // value 13 gives inserting_multiple_sheet; other values leave the detail empty.
        if (secondPath != 0) {
            unit.kinds |= 16;
            unit.inserting = secondPath == 13 ? 2 : 0;
        }
    }
    // The plain list tells only the kind, so one detail stands for each: staple_stitching,
    // trimming_1_direction and folding_z. The bits are ORed in, so details already in the record
    // remain.
    if ((unit.kinds & 1) != 0) unit.staple |= 1;
    if ((unit.kinds & 32) != 0) unit.trimming |= 1;
    if ((unit.kinds & 8) != 0) unit.folding |= 2;
    return result;
}

// ---- Medium library ----

constexpr std::array<const char *, 38> kEngineKeys = {
    "weight",
    "surface",
    "shape",
    "color",
    "transfer",
    "gross",
    "side1_crul",
    "side2_crul",
    "pickup_air",
    "grain",
    "side1_top_regist",
    "side2_top_regist",
    "side1_side_regist",
    "side2_side_regist",
    "side1_hmag",
    "side1_vmag",
    "side2_hmag",
    "side2_vmag",
    "side2_top_auto_regist",
    "side1_skew",
    "side2_skew",
    "separate",
    "itbcln",
    "gutter_shift",
    "profile",
    "staple",
    "staple_bind",
    "side_regist_slope",
    "stack",
    "saddle",
    "saddle_fold",
    "punch_hole",
    "fold",
    "side2_transfer",
    "side1_end_toner_adj",
    "side2_end_toner_adj",
    "side1_end_toner",
    "side2_end_toner",
};

// The parameter index of engine key k, or -1 when the table leaves the key out.
int ParameterIndex(int key, int32_t engineParamType) {
    // Type 1 uses a different layout: keys 0 to 24 keep their index, 25 to 32 move up, and the
    // last five, 33 to 37, are left out of the reply. Other types use the key's own position.
    if (engineParamType != 1) return key;
    if (key <= 24) return key;
    // Key 25, "staple", is read at index 30 and key 32, "fold", at index 37; the indexes 25 to 29
    // have no key for this type.
    if (key <= 32) return key + 5;
    return -1;
}

}  // namespace

// Writes one medium as a list element. With brandForm 1 the name and parameters come from separate
// blocks with their own lengths, otherwise from fields inside the record; both forms are copied
// into the caller's buffers first, so one decoding loop serves both. Returns -1 for an empty
// buffer, else the result of the write.
int WriteMediumEntry(BidiCommonRec *record, ZvXmlWriter *writer, int index,
                     const ordoMediumLibrary &entry, int32_t engineParamType,
                     const char *localeEncoding, std::span<char> nameBuffer,
                     std::span<uint8_t> paramBuffer) {
    // For an empty name buffer, size() - 1 below would wrap to a huge limit.
    if (nameBuffer.empty() || paramBuffer.empty()) return -1;
    // The caller reuses the buffers, so they still hold the previous medium; without the fill, a
    // shorter parameter block would be followed by that medium's values.
    std::fill(nameBuffer.begin(), nameBuffer.end(), '\0');
    std::fill(paramBuffer.begin(), paramBuffer.end(), 0);
    std::size_t nameLength = 0, paramLength = 0;
    if (entry.brandForm == 1) {
        if (entry.brandName != nullptr) {
            nameLength = std::min<std::size_t>(entry.brandNameLength, nameBuffer.size() - 1);
            std::memcpy(nameBuffer.data(), entry.brandName, nameLength);
        }
        if (entry.engineParams != nullptr) {
            paramLength = std::min<std::size_t>(entry.engineParamLength, paramBuffer.size());
            std::memcpy(paramBuffer.data(), entry.engineParams, paramLength);
        }
    } else {
        const std::string name = PrefixedText(entry.name, sizeof entry.name);
        nameLength = std::min(name.size(), nameBuffer.size() - 1);
        std::memcpy(nameBuffer.data(), name.data(), nameLength);
        // Bounded three ways: by the stated length, by the field the bytes are read from and by
        // the buffer they are written to.
        paramLength = std::min<std::size_t>(
            {entry.typeListLength, sizeof entry.typeList, paramBuffer.size()});
        std::memcpy(paramBuffer.data(), entry.typeList, paramLength);
    }
    ListDict dict;
    dict.Long("id", static_cast<int32_t>(entry.mediumId));
    dict.Text("name", std::string_view(nameBuffer.data(), nameLength), localeEncoding);
    // Every key of the table is written: the buffer is zero-filled, so a parameter the entry's
    // block does not hold reads 0.
    for (int key = 0; key < static_cast<int>(kEngineKeys.size()); ++key) {
        const int p = ParameterIndex(key, engineParamType);
        if (p < 0) continue;
        const std::size_t at = std::size_t(p) * 2;
        // Each parameter is two bytes, high byte first: 0x01 0x2C reads as 1 * 256 + 44 = 300. The
        // test makes a parameter beyond a small buffer read 0.
        const int value =
            at + 2 <= paramBuffer.size() ? paramBuffer[at] << 8 | paramBuffer[at + 1] : 0;
        dict.Long(kEngineKeys[key], value);
    }
    return dict.Write(record, writer, index);
}

// Writes one profile as a list element. The name is read as a zero-terminated string, while the
// group name goes through PrefixedText; both use the same encoding, chosen by the profile's use.
// Returns -1 for an empty name buffer, else the result of the write.
int WriteProfile(BidiCommonRec *record, ZvXmlWriter *writer, int index, const ProfileFields &fields,
                 std::span<char> nameBuffer, const unsigned char (&groupName)[256],
                 const char *localeEncoding) {
    if (nameBuffer.empty()) return -1;
    // The name's length is found by searching for its zero, so the last byte is forced to zero to
    // keep that search inside the buffer. A name that fills the buffer loses its last byte.
    nameBuffer.back() = '\0';
    // Look-up tables carry their names in the locale's encoding.
    const char *encoding =
        fields.use == 241 ? localeEncoding : bidi_common_get_default_encoding_string();
    ListDict dict;
    dict.Long("handle", static_cast<int32_t>(fields.handle));
    dict.Long("character", fields.character);
    dict.Text("name", std::string_view(nameBuffer.data()), encoding);
    dict.Text("group_name", PrefixedText(groupName, sizeof groupName), encoding);
    dict.Long("use", fields.use);
    dict.Long("colorspace", fields.colourSpace);
    return dict.Write(record, writer, index);
}

}  // namespace zv::comm

using namespace zv::comm;

extern "C" {

// The plug-in hands over an array of units; a second call for each unit fills in its kinds and
// details in place, and the set bits are then turned into two lists of names.
int32_t ctrl_get_finisher_list(CommContext *context, const char *, int32_t, char **replyText,
                               int32_t *replyLength) {
    Reply reply(context, replyText, replyLength);
    if (!reply.Usable() || !reply.Open()) return -1;
    uint32_t count = 0;
    ordoFinisherInfo *units = nullptr;
    const int32_t listed = pluginGetFinisherInfo2(context, &count, &units);
    // Taken over before the result is looked at, so the array is freed on the failing return as
    // well.
    Malloced<ordoFinisherInfo> owned(units);
    if (ListCallFailed(listed)) return reply.Fail(listed);
    const char *latin1 = bidi_common_get_default_encoding_string();
    for (uint32_t i = 0; units != nullptr && i < count; ++i) {
        ordoFinisherInfo &unit = units[i];
        int32_t result =
            pluginGetFinishingList2(context, unit.unit, &unit.kinds, &unit.staple, &unit.punch,
                                    &unit.trimming, &unit.folding, &unit.inserting, &unit.binding);
        // Status 9 is the one with another way to the data. Other non-zero results end the walk,
        // and here they are not cleared first.
        if (result == 9) result = FinishingFallback(context, unit);
        if (result != 0) break;
        std::vector<const char *> functions, details;
        for (const auto &[bit, name] : kFunctions) {
            if ((unit.kinds & bit) != 0) functions.push_back(name);
        }
        for (const DetailName &detail : kDetails) {
            // Selects the word through the member pointer and tests the bit in it: punch = 5 adds
            // punching_2_holes and punching_3_holes.
            if ((unit.*detail.set & detail.bit) != 0) details.push_back(detail.name);
        }
        ListDict dict;
        dict.Long("type", unit.unitType);
        dict.Text("name", PrefixedText(unit.name, sizeof unit.name), latin1);
        dict.Long("binnum", unit.binNumber);
        dict.TextList("func", functions, latin1);
        dict.TextList("detail_func", details, latin1);
        if (dict.Write(reply.record(), reply.writer(), static_cast<int>(i)) != 0) break;
    }
    return reply.Close();
}

int32_t ctrl_get_bin_list(CommContext *context, const char *, int32_t, char **replyText,
                          int32_t *replyLength) {
    Reply reply(context, replyText, replyLength);
    if (!reply.Usable() || !reply.Open()) return -1;
    HandleOwner list(8);
    // Stays 0 when the list call is skipped. Otherwise it bounds the walk, which reads the entries
    // back from the handle by index.
    int count = 0;
    if (const auto failed = RunListCall(reply, list.handle, [&](McdHandle h) {
            return pluginGetOutputBinList(context, h, &count);
        }))
        return *failed;
    const char *latin1 = bidi_common_get_default_encoding_string();
    for (int i = 0; list.handle != nullptr && i < count; ++i) {
        // A fresh zeroed record for each bin, so a field the call leaves alone does not show the
        // value of the bin before.
        ordoOutputBinInfo bin{};
        bin.recordSize = sizeof bin;
        if (Cleared(pluginGetOutputBinInfo(context, list.handle, i, &bin)) != 0) break;
        ListDict dict;
        dict.Text("name", PrefixedText(bin.binName, sizeof bin.binName), latin1);
        dict.Long("number", bin.binNumber);
        dict.Long("type", bin.binType);
        dict.LongList("alias", Aliases(bin.alias));
        dict.Long("capacity", static_cast<int32_t>(bin.capacity));
        dict.Long("status", 0);
        dict.Long("linger", bin.linger);
        if (dict.Write(reply.record(), reply.writer(), i) != 0) break;
    }
    return reply.Close();
}

int32_t ctrl_get_tray_list(CommContext *context, const char *, int32_t, char **replyText,
                           int32_t *replyLength) {
    Reply reply(context, replyText, replyLength);
    if (!reply.Usable()) return -1;
    auto libName = WorkBuffer<char>();
    // The buffer is taken before the writer is opened, so when memory is short the request ends
    // with 0 and no document has been started.
    if (libName == nullptr) return 0;
    if (!reply.Open()) return -1;
    HandleOwner list(8);
    // The list owns the brand-name blocks of its records; they go before the handle does.
    struct BrandNames {
        // Declared after the handle's owner and therefore destroyed before it, while the records
        // can still be read. This also runs when the list call fails.
        McdHandle handle;
        ~BrandNames() {
            const uint32_t n = zv::ordo::stored_count<ordoInputTrayInfo>(handle);
            for (uint32_t i = 0; i < n; ++i)
                std::free(zv::ordo::load_record<ordoInputTrayInfo>(handle, i).brandName);
        }
    } brandNames{list.handle};
    int count = 0;
    if (const auto failed = RunListCall(reply, list.handle, [&](McdHandle h) {
            return pluginGetInputTrayList(context, h, &count);
        }))
        return *failed;
    const char *latin1 = bidi_common_get_default_encoding_string();
    const char *paperNames = bidi_common_get_papername_encoding_string();
    const LocaleEncoding locale(reply.record());
    const char *encoding = locale.name();
    for (int i = 0; list.handle != nullptr && i < count; ++i) {
        ordoInputTrayInfo tray{};
        tray.recordSize = sizeof tray;
        std::memset(libName.get(), 0, kWorkBufferSize);
        if (Cleared(pluginGetInputTrayInfo(context, list.handle, i, &tray)) != 0) break;
        std::string mediumLibName;
        // Form 1 has the name in a block of its own with a separate length; other forms have it
        // inside the record. The block still belongs to the list, so it is copied and not freed
        // here.
        if (tray.brandForm == 1) {
            const std::size_t n =
                tray.brandName != nullptr
                    ? std::min<std::size_t>(tray.brandNameLength, kWorkBufferSize - 1)
                    : 0;
            if (n > 0) std::memcpy(libName.get(), tray.brandName, n);
            mediumLibName.assign(libName.get(), n);
        } else {
            mediumLibName = PrefixedText(tray.mediumLibName, sizeof tray.mediumLibName);
        }
        ListDict dict;
        dict.Text("name", PrefixedText(tray.trayName, sizeof tray.trayName), latin1);
        dict.Long("number", tray.trayNumber);
        dict.Long("type", tray.trayType);
        dict.Long("orientation", tray.orientation);
        dict.LongList("alias", Aliases(tray.alias));
        dict.Long("capacity", static_cast<int32_t>(tray.capacity));
        dict.Long("medium_type", tray.mediumType);
        dict.Long("medium_color", tray.mediumColor);
        dict.Long("medium_orientation", tray.mediumOrientation);
        dict.Long("medium_size", tray.mediumSize);
        dict.Long("medium_size_width", static_cast<int32_t>(tray.mediumWidth));
        dict.Long("medium_size_height", static_cast<int32_t>(tray.mediumHeight));
        dict.Long("medium_linger", tray.mediumLinger);
        // Three encodings meet in one element: the default one for the tray name, the paper-name
        // one here and the locale's for the library name.
        dict.Text("medium_name", PrefixedText(tray.mediumName, sizeof tray.mediumName), paperNames);
        dict.Long("medium_lib_id", static_cast<int32_t>(tray.mediumLibId));
        dict.Text("medium_lib_name", mediumLibName, encoding);
        if (dict.Write(reply.record(), reply.writer(), i) != 0) break;
    }
    return reply.Close();
}

// Lists the media of one level. The request is read before the writer is opened, so a failed read
// can return its result directly.
int32_t ctrl_get_medium_lib_list(CommContext *context, const char *requestXml,
                                 int32_t requestLength, char **replyText, int32_t *replyLength) {
    Reply reply(context, replyText, replyLength);
    if (!reply.Usable()) return -1;
    auto nameBuffer = WorkBuffer<char>();
    auto paramBuffer = WorkBuffer<uint8_t>();
    if (nameBuffer == nullptr || paramBuffer == nullptr) return 0;
    int32_t level = 0, engineParamType = 0;
    const int32_t read =
        ReadRequest(reply.record(), requestXml, requestLength,
                    {XmlLong("level", &level), XmlLong("engine_param_type", &engineParamType)});
    if (read != 0) return read;
    if (!reply.Open()) return -1;
    // A level outside 1 to 4 is no error: the plug-in is not asked and the reply is an empty list.
    // The level is 0 unless the request sets it.
    if (level < 1 || level > 4) return reply.Close();
    ordoMediumLibrary *entries = nullptr;
    uint32_t count = 0;
    // The level selects one bit: level 1 asks with 1, level 3 with 1 << 2 = 4.
    const int32_t listed = pluginGetMediumLibrary(context, &entries, 1u << (level - 1), &count);
    // Every entry's blocks and the array go, however far the walk got.
    struct Entries {
        ordoMediumLibrary *entries;
        uint32_t count;
        // Each entry has three blocks besides the array itself. The owner exists before the result
        // is tested, so whatever a failing call handed over is freed too.
        ~Entries() {
            for (uint32_t i = 0; entries != nullptr && i < count; ++i) {
                std::free(entries[i].brandName);
                std::free(entries[i].engineParams);
                std::free(entries[i].extraParams);
            }
            std::free(entries);
        }
    } owned{entries, count};
    if (ListCallFailed(listed)) return reply.Fail(listed);
    const LocaleEncoding locale(reply.record());
    const char *encoding = locale.name();
    for (uint32_t i = 0; entries != nullptr && i < count; ++i) {
        // The same two buffers serve all the media, since WriteMediumEntry clears them at its
        // start.
        if (WriteMediumEntry(reply.record(), reply.writer(), static_cast<int>(i), entries[i],
                             engineParamType, encoding, {nameBuffer.get(), kWorkBufferSize},
                             {paramBuffer.get(), kWorkBufferSize}) != 0)
            break;
    }
    return reply.Close();
}

int32_t ctrl_get_filebox_list(CommContext *context, const char *, int32_t, char **replyText,
                              int32_t *replyLength) {
    Reply reply(context, replyText, replyLength);
    if (!reply.Usable() || !reply.Open()) return -1;
    HandleOwner list(8);
    int count = 0;
    if (const auto failed = RunListCall(reply, list.handle, [&](McdHandle h) {
            return pluginGetFileBoxList(context, 1, h, &count);
        }))
        return *failed;
    const LocaleEncoding locale(reply.record());
    const char *encoding = locale.name();
    for (int i = 0; list.handle != nullptr && i < count; ++i) {
        long number = 0;
        uint32_t boxHandle = 0, codeSet = 0, files = 0, password = 0;
        uint8_t printFlag = 0;
        unsigned char name[256] = {};
        // A box whose data cannot be read ends the list there, so the boxes after it are left out
        // as well.
        if (Cleared(pluginGetFileBoxInfo(context, list.handle, i, &number, &boxHandle, name,
                                         &codeSet, &printFlag, &files, &password)) != 0)
            break;
        ListDict dict;
        dict.Long("number", static_cast<int32_t>(number));
        dict.Long("handle", static_cast<int32_t>(boxHandle));
        dict.Text("name", PrefixedText(name, sizeof name), encoding);
        dict.Long("exe_prin", printFlag);
        dict.Long("files", static_cast<int32_t>(files));
        dict.Long("password", static_cast<int32_t>(password));
        if (dict.Write(reply.record(), reply.writer(), i) != 0) break;
    }
    return reply.Close();
}

int32_t ctrl_get_form_list(CommContext *context, const char *, int32_t, char **replyText,
                           int32_t *replyLength) {
    Reply reply(context, replyText, replyLength);
    if (!reply.Usable() || !reply.Open()) return -1;
    HandleOwner list(0);
    int count = 0;
    if (const auto failed = RunListCall(
            reply, list.handle, [&](McdHandle h) { return pluginGetFormList(context, h, &count); }))
        return *failed;
    const LocaleEncoding locale(reply.record());
    const char *encoding = locale.name();
    for (int i = 0; list.handle != nullptr && i < count; ++i) {
        long formHandle = 0;
        uint32_t codeSet = 0;
        unsigned char name[256] = {};
        CommFormDateTime dateTime{};
        uint8_t colour = 0;
        // The outputs are locals set to zero for each form, so a value the call leaves alone reads
        // 0 and not that of the form before.
        if (Cleared(pluginGetFormInfo(context, list.handle, i, &formHandle, &codeSet, name,
                                      &dateTime, &colour)) != 0)
            break;
        ListDict dict;
        dict.Long("handle", static_cast<int32_t>(formHandle));
        // The protocol client hands form names over length-prefixed, as it does the box names.
        dict.Text("name", PrefixedText(name, sizeof name), encoding);
        dict.Long("year", dateTime.year);
        dict.Long("month", dateTime.month);
        dict.Long("day", dateTime.day);
        dict.Long("hour", dateTime.hour);
        dict.Long("minute", dateTime.minute);
        dict.Long("second", dateTime.second);
        dict.Long("color", colour);
        if (dict.Write(reply.record(), reply.writer(), i) != 0) break;
    }
    return reply.Close();
}

// Works in two steps: the list call fills the handle with 32-bit profile handles, then each
// profile is looked up by that value, not by its index as bins and trays are.
int32_t ctrl_get_profile_list(CommContext *context, const char *, int32_t, char **replyText,
                              int32_t *replyLength) {
    Reply reply(context, replyText, replyLength);
    if (!reply.Usable()) return -1;
    auto nameBuffer = WorkBuffer<char>();
    if (nameBuffer == nullptr) return 0;
    if (!reply.Open()) return -1;
    HandleOwner list(8);
    uint16_t count = 0;
    if (const auto failed = RunListCall(reply, list.handle, [&](McdHandle h) {
            return pluginGet_ProfileHandleListToBuf(context, h, &count, 0);
        }))
        return *failed;
    const LocaleEncoding locale(reply.record());
    const char *encoding = locale.name();
    // Copied out once, and capped by what the handle really holds. Without a handle the vector is
    // empty and so is the list.
    const std::vector<uint32_t> handles = HandleWords(list.handle, count);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        ProfileFields fields;
        fields.handle = handles[i];
        unsigned char groupName[256] = {};
        std::memset(nameBuffer.get(), 0, kWorkBufferSize);
        if (Cleared(pluginGet_ProfileHandleInfoFromBuf(context, fields.handle, &fields.character,
                                                       nameBuffer.get(), groupName, &fields.use,
                                                       &fields.colourSpace)) != 0)
            break;
        if (WriteProfile(reply.record(), reply.writer(), static_cast<int>(i), fields,
                         {nameBuffer.get(), kWorkBufferSize}, groupName, encoding) != 0)
            break;
    }
    return reply.Close();
}

// Builds each line's element from several plug-in calls and writes it only when all of them have
// succeeded, so a line that fails halfway is not listed and ends the walk.
int32_t ctrl_get_fax_line_list(CommContext *context, const char *, int32_t, char **replyText,
                               int32_t *replyLength) {
    Reply reply(context, replyText, replyLength);
    if (!reply.Usable() || !reply.Open()) return -1;
    HandleOwner list(0);
    int count = 0;
    if (const auto failed = RunListCall(reply, list.handle, [&](McdHandle h) {
            return pluginGetFAXComponentInstanceList(context, h, &count);
        }))
        return *failed;
    // A negative count would turn into a huge size_t, so it becomes 0; HandleWords caps one that
    // is too large.
    const std::vector<uint32_t> lines =
        HandleWords(list.handle, count > 0 ? std::size_t(count) : 0);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const uint32_t line = lines[i];
        uint8_t identifier = 0, type = 0, support = 0;
        const int32_t named = pluginGetFaxLineIdentifier(context, line, &identifier);
        // Status 9 is answered with the fixed identifier 2 and the line is still listed. Other
        // non-zero results end the walk without being cleared.
        if (named == 9) {
            identifier = 2;
        } else if (named != 0) {
            break;
        }
        if (Cleared(pluginGetFaxLineType(context, line, &type)) != 0) break;
        if (Cleared(pluginGetFaxLineIdentifierSupported(context, line, &support)) != 0) break;
        // The plug-in may free and replace the mode array, so it starts on the heap too.
        ModeList modes{1, static_cast<uint8_t *>(std::calloc(1, 1))};
        if (modes.modes == nullptr) break;
        const int32_t moded =
            line == 617 ? Cleared(pluginGetIPFaxCommunicationMode(context, &modes)) : 0;
        // Taken over only after the call, when the pointer may have been replaced; from here on,
        // each way out of this round frees the current block.
        Malloced<uint8_t> ownedModes(modes.modes);
        if (moded != 0) break;
        std::vector<int32_t> values;
        for (uint8_t k = 0; modes.modes != nullptr && k < modes.count; ++k)
            values.push_back(modes.modes[k]);
        ListDict dict;
        dict.Long("id", identifier);
        dict.Long("type", type);
        dict.Long("id_support", support);
        dict.LongList("communication_mode", values);
        if (dict.Write(reply.record(), reply.writer(), static_cast<int>(i)) != 0) break;
    }
    return reply.Close();
}

}  // extern "C"
