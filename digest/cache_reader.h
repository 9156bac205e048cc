// Reading the printer-information cache files into per-file readers, the key descriptors with
// which updaters say what they read, and the option entries with which they say what they write.
#ifndef ZV_DIGEST_CACHE_READER_H
#define ZV_DIGEST_CACHE_READER_H

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "comm/common/bidi_handle.h"
#include "digest/analyzer_context.h"

namespace zv::digest {

// Reader slots, one per cache file, in the order of the file table.
enum CacheSlot : size_t {
    kSlotAccessories = 0,
    kSlotFunctions,
    kSlotSpecId,
    kSlotFinisherList,
    kSlotBinList,
    kSlotTrayList,
    kSlotResolutions,
    kSlotFaxLineList,
    kSlotDeviceName,
};

struct PrinterInfoFile {
    const char *fileName;  // appended to the cache folder
    const char *rootKey;   // "list" for list files, else null
};
extern const PrinterInfoFile PrinterInfoFileTable[kReaderSlots];

// Kinds of a key descriptor.
enum XmlKind : int {
    kKindDict = 1,
    kKindInteger = 2,
    kKindText = 4,
    kKindArray = 6,
    kKindIntegerElements = 7,
    kKindTextElements = 9,
};

// One key to read. Array element targets are bounded: elements beyond them are not read, and the
// count an array reports is cut to the room its element descriptor has.
struct XmlKeyDescriptor {
    size_t slot = 0;
    const char *key = nullptr;  // null for the element descriptor of an array
    int kind = 0;
    int64_t *integer = nullptr;                   // kind 2
    std::optional<std::string> *text = nullptr;   // kind 4
    std::span<int64_t> integers;                  // kind 7
    std::span<std::optional<std::string>> texts;  // kind 9
    std::span<const XmlKeyDescriptor> nested;     // kinds 1 and 6
    int64_t *count = nullptr;                     // kind 6: receives the element count
};

// Descriptors of each kind.
inline XmlKeyDescriptor XmlInteger(size_t slot, const char *key, int64_t *target) {
    XmlKeyDescriptor d;
    d.slot = slot, d.key = key, d.kind = kKindInteger, d.integer = target;
    return d;
}
inline XmlKeyDescriptor XmlText(size_t slot, const char *key, std::optional<std::string> *target) {
    XmlKeyDescriptor d;
    d.slot = slot, d.key = key, d.kind = kKindText, d.text = target;
    return d;
}
inline XmlKeyDescriptor XmlIntegerElements(size_t slot, std::span<int64_t> targets) {
    XmlKeyDescriptor d;
    d.slot = slot, d.kind = kKindIntegerElements, d.integers = targets;
    return d;
}
inline XmlKeyDescriptor XmlTextElements(size_t slot,
                                        std::span<std::optional<std::string>> targets) {
    XmlKeyDescriptor d;
    d.slot = slot, d.kind = kKindTextElements, d.texts = targets;
    return d;
}
inline XmlKeyDescriptor XmlArray(size_t slot, const char *key, const XmlKeyDescriptor *element,
                                 int64_t *count) {
    XmlKeyDescriptor d;
    d.slot = slot, d.key = key, d.kind = kKindArray, d.nested = std::span(element, 1),
    d.count = count;
    return d;
}
inline XmlKeyDescriptor XmlDict(size_t slot, const char *key,
                                std::span<const XmlKeyDescriptor> nested) {
    XmlKeyDescriptor d;
    d.slot = slot, d.key = key, d.kind = kKindDict, d.nested = nested;
    return d;
}

// Readers.
int analyze_common_create_xmldata(AnalyzerContext *ctx, size_t slot);
int analyze_common_initialize_xmldata(AnalyzerContext *ctx, size_t slot, const char *text,
                                      int64_t length, const char *rootKey);
void analyze_common_destroy_xmldata(AnalyzerContext *ctx, size_t slot);
int analyze_common_destroy_all_xmldata(AnalyzerContext *ctx);
int analyze_common_create_all_xmldata(AnalyzerContext *ctx);

// Descriptor walker.
int analyze_common_getxmlkeydata(AnalyzerContext *ctx, ZvXmlReader *reader,
                                 const XmlKeyDescriptor *descriptor, int64_t elementCount);
int analyze_common_getxmloneinfo(AnalyzerContext *ctx, ZvXmlReader *reader,
                                 std::span<const XmlKeyDescriptor> table, int64_t index);
int analyze_common_readxml(AnalyzerContext *ctx, std::span<const XmlKeyDescriptor> table);
int analyze_common_readxml_for_list(AnalyzerContext *ctx, std::span<const XmlKeyDescriptor> table,
                                    int64_t index);

// One option to write: the getter's result (when it has one) replaces the value; without a
// value the default is written. Entries without a key are skipped.
struct OptionEntry {
    std::string key;
    std::optional<std::string> value;
    std::function<std::optional<std::string>()> getter;
    std::string defaultValue;
};

int zGetOptionString(std::span<OptionEntry> entries);
int zSetOptionList(std::span<OptionEntry> entries, OptionListItem *outList);
int zReadXMLandSetOptionList(AnalyzerContext *ctx, std::span<const XmlKeyDescriptor> descriptors,
                             std::span<OptionEntry> entries, OptionListItem *outList);

// Common getters.
std::optional<std::string> zGetString(const std::optional<std::string> &text);
std::optional<std::string> zGetBoolString(int64_t value);
std::optional<std::string> zGetBinaryString(int64_t value);
std::optional<std::string> zGetHexString(int64_t value);
std::optional<std::string> zGetSpecIDString(int64_t value);

// Whether printer text may go into a PPD option value: printable ASCII without quote or colon.
bool zIsSafeOptionValue(std::string_view text);

}  // namespace zv::digest

#endif  // ZV_DIGEST_CACHE_READER_H
