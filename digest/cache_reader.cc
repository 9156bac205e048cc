#include "digest/cache_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "base/io.h"

namespace zv::digest {

const PrinterInfoFile PrinterInfoFileTable[kReaderSlots] = {
    {"/Accessories.xml", nullptr},  {"/Functions.xml", nullptr},    {"/Specid.xml", nullptr},
    {"/Finisher_list.xml", "list"}, {"/Bin_list.xml", "list"},      {"/Tray_list.xml", "list"},
    {"/Resolutions.xml", nullptr},  {"/Fax_line_list.xml", "list"}, {"/Devicename.xml", nullptr},
};

namespace {

constexpr size_t kPathBufferSize = 1024;
constexpr const char *kEncoding = "UTF-8";
static_assert(sizeof(long) == sizeof(int64_t), "the wrapper's longs fill 64-bit targets");

// Closes a descriptor when it goes out of scope.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) close(fd);
    }
};

// Frees a text the wrapper library handed out.
struct FreeDeleter {
    void operator()(char *text) const { free(text); }
};
using LibraryText = std::unique_ptr<char, FreeDeleter>;

// The reader of a descriptor's slot, or null when that file has none.
ZvXmlReader *zSlotReader(AnalyzerContext *ctx, size_t slot) {
    return slot < kReaderSlots ? ctx->readers[slot].reader : nullptr;
}

// The element count an array may fill: what it reported, cut to the element descriptor's room.
int64_t zElementRoom(const XmlKeyDescriptor &element, int64_t reported) {
    int64_t room = reported;
    if (element.kind == kKindIntegerElements) {
        room = std::min<int64_t>(room, static_cast<int64_t>(element.integers.size()));
    } else if (element.kind == kKindTextElements) {
        room = std::min<int64_t>(room, static_cast<int64_t>(element.texts.size()));
    }
    return std::max<int64_t>(room, 0);
}

}  // namespace

// Loads one cache file into its reader slot: 0, -1 when it cannot be opened, or the error of a
// failed read.
int analyze_common_create_xmldata(AnalyzerContext *ctx, size_t slot) {
    if (!ctx || slot >= kReaderSlots || !ctx->cacheFolder) {
        return -1;
    }
    char path[kPathBufferSize];
    const int written =
        snprintf(path, sizeof path, "%s%s", ctx->cacheFolder, PrinterInfoFileTable[slot].fileName);
    if (written < 0 || static_cast<size_t>(written) >= sizeof path) {
        return -1;  // a path that does not fit is a file that cannot be opened
    }
    const FdCloser file{open(path, O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        return -1;
    }
    const off_t size = lseek(file.fd, 0, SEEK_END);
    // The wrapper library takes an int length: larger files are not printer information.
    if (size < 0 || size > INT_MAX || lseek(file.fd, 0, SEEK_SET) != 0) {
        return -1;
    }
    std::vector<char> text;
    try {
        text.assign(static_cast<size_t>(size) + 1, '\0');
    } catch (const std::bad_alloc &) {
        return -1;
    }
    // A file that shrank while it was read ends early: what arrived is parsed.
    const zv::base::ReadResult whole =
        zv::base::ReadExactly(file.fd, text.data(), static_cast<size_t>(size));
    if (whole.status == zv::base::ReadStatus::kError) return errno != 0 ? errno : -1;
    return analyze_common_initialize_xmldata(ctx, slot, text.data(),
                                             static_cast<int64_t>(whole.got),
                                             PrinterInfoFileTable[slot].rootKey);
}

// Parses one file's text into its slot; text that does not parse leaves the slot empty.
int analyze_common_initialize_xmldata(AnalyzerContext *ctx, size_t slot, const char *text,
                                      int64_t length, const char *rootKey) {
    if (!ctx || !text || slot >= kReaderSlots || length < 0 || length > INT_MAX) {
        return -1;
    }
    analyze_common_destroy_xmldata(ctx, slot);
    ZvXmlReader *reader = Bidi_zvxmlwrapGet_New(ctx->bidi, text, static_cast<int>(length));
    if (!reader) {
        return 0;
    }
    int count = 0;
    if (rootKey && !Bidi_zvxmlwrapGet_DictCount(ctx->bidi, reader, "list", &count)) {
        count = 0;
    }
    ctx->readers[slot] = ReaderSlot{reader, std::max(count, 0)};
    return 0;
}

// Releases one slot's reader.
void analyze_common_destroy_xmldata(AnalyzerContext *ctx, size_t slot) {
    if (!ctx || slot >= kReaderSlots || !ctx->readers[slot].reader) {
        return;
    }
    Bidi_zvxmlwrapGet_Destroy(ctx->bidi, ctx->readers[slot].reader);
    ctx->readers[slot] = ReaderSlot{};
}

// Releases every slot's reader.
int analyze_common_destroy_all_xmldata(AnalyzerContext *ctx) {
    if (!ctx) {
        return -1;
    }
    for (size_t slot = 0; slot < kReaderSlots; ++slot) {
        analyze_common_destroy_xmldata(ctx, slot);
    }
    return 0;
}

// Loads slots 0 to 8, stopping at the first failure.
int analyze_common_create_all_xmldata(AnalyzerContext *ctx) {
    for (size_t slot = 0; slot < kReaderSlots; ++slot) {
        const int result = analyze_common_create_xmldata(ctx, slot);
        if (result != 0) {
            return result;
        }
    }
    return 0;
}

AnalyzerContext::~AnalyzerContext() {
    analyze_common_destroy_all_xmldata(this);
}

// Reads one leaf into its target; a key that is missing leaves the target as it was.
int analyze_common_getxmlkeydata(AnalyzerContext *ctx, ZvXmlReader *reader,
                                 const XmlKeyDescriptor *d, int64_t elementCount) {
    if (!ctx || !d) {
        return -1;
    }
    switch (d->kind) {
        case kKindInteger: {
            if (!d->integer) return -1;
            long value = 0;
            if (reader && Bidi_zvxmlwrapGet_Long(ctx->bidi, reader, d->key, &value, 0)) {
                *d->integer = value;
            }
            return 0;
        }
        case kKindText: {
            if (!d->text) return -1;
            char *raw = nullptr;
            int length = 0;
            if (reader && Bidi_zvxmlwrapGet_String(ctx->bidi, reader, d->key, &raw, &length,
                                                   kEncoding, nullptr)) {
                const LibraryText owned(raw);
                if (owned) {
                    *d->text = std::string(owned.get());
                }
            }
            return 0;
        }
        case kKindIntegerElements: {
            const int64_t n =
                std::min<int64_t>(elementCount, static_cast<int64_t>(d->integers.size()));
            for (int64_t i = 0; reader && i < n; ++i) {
                long value = 0;
                if (Bidi_zvxmlwrapGet_LongFromArray(ctx->bidi, reader, static_cast<int>(i), &value,
                                                    0)) {
                    d->integers[static_cast<size_t>(i)] = value;
                }
            }
            return 0;
        }
        case kKindTextElements: {
            const int64_t n =
                std::min<int64_t>(elementCount, static_cast<int64_t>(d->texts.size()));
            for (int64_t i = 0; reader && i < n; ++i) {
                char *raw = nullptr;
                int length = 0;
                if (Bidi_zvxmlwrapGet_StringFromArray(ctx->bidi, reader, static_cast<int>(i), &raw,
                                                      &length, kEncoding, nullptr)) {
                    const LibraryText owned(raw);
                    if (owned) {
                        d->texts[static_cast<size_t>(i)] = std::string(owned.get());
                    }
                }
            }
            return 0;
        }
        default: return -1;
    }
}

// Walks a descriptor table; dictionaries and arrays are entered, walked and left again.
int analyze_common_getxmloneinfo(AnalyzerContext *ctx, ZvXmlReader *reader,
                                 std::span<const XmlKeyDescriptor> table, int64_t index) {
    if (!ctx) {
        return -1;
    }
    for (const XmlKeyDescriptor &d : table) {
        int result = 0;
        if (d.kind == kKindArray) {
            if (d.count) *d.count = 0;
            int reported = 0;
            if (!reader || !Bidi_zvxmlwrapGet_ArrayCount(ctx->bidi, reader, d.key, &reported) ||
                reported <= 0 || d.nested.empty()) {
                continue;
            }
            const int64_t room = zElementRoom(d.nested.front(), reported);
            if (d.count) *d.count = room;
            // An array that cannot be entered is read as missing: its elements keep their values.
            if (room == 0 || !Bidi_zvxmlwrapGet_OpenArray(ctx->bidi, reader, d.key)) {
                continue;
            }
            result = analyze_common_getxmloneinfo(ctx, reader, d.nested, room);
            Bidi_zvxmlwrapGet_CloseArray(ctx->bidi, reader);
        } else if (d.kind == kKindDict) {
            // A dictionary that cannot be entered must not have its keys read from the level above.
            if (!reader || index < 0 || index > INT_MAX ||
                !Bidi_zvxmlwrapGet_OpenDict(ctx->bidi, reader, d.key, static_cast<int>(index))) {
                continue;
            }
            result = analyze_common_getxmloneinfo(ctx, reader, d.nested, 0);
            Bidi_zvxmlwrapGet_CloseDict(ctx->bidi, reader);
        } else {
            result = analyze_common_getxmlkeydata(ctx, reader, &d, index);
        }
        if (result != 0) {
            return result;
        }
    }
    return 0;
}

// Reads leaf descriptors, each from the reader of its own file.
int analyze_common_readxml(AnalyzerContext *ctx, std::span<const XmlKeyDescriptor> table) {
    if (!ctx) {
        return -1;
    }
    for (const XmlKeyDescriptor &d : table) {
        const int result = analyze_common_getxmlkeydata(ctx, zSlotReader(ctx, d.slot), &d, 0);
        if (result != 0) {
            return result;
        }
    }
    return 0;
}

// Reads the `index`-th list entry: each top-level descriptor against its own file's reader.
int analyze_common_readxml_for_list(AnalyzerContext *ctx, std::span<const XmlKeyDescriptor> table,
                                    int64_t index) {
    if (!ctx) {
        return -1;
    }
    for (const XmlKeyDescriptor &d : table) {
        const int result =
            analyze_common_getxmloneinfo(ctx, zSlotReader(ctx, d.slot), std::span(&d, 1), index);
        if (result != 0) {
            return result;
        }
    }
    return 0;
}

// Runs every entry's getter; a result replaces the entry's value.
int zGetOptionString(std::span<OptionEntry> entries) {
    for (OptionEntry &entry : entries) {
        if (!entry.getter) continue;
        if (auto result = entry.getter()) {
            entry.value = std::move(result);
        }
    }
    return 0;
}

// Appends every keyed entry to the output list: its value, or its default without one.
int zSetOptionList(std::span<OptionEntry> entries, OptionListItem *outList) {
    if (!outList) {
        return -1;
    }
    for (OptionEntry &entry : entries) {
        if (entry.key.empty()) continue;
        const std::string &value = entry.value ? *entry.value : entry.defaultValue;
        OptionList_Add(outList, entry.key.c_str(), value.c_str());
        entry.value.reset();
    }
    return 0;
}

// Reads the descriptors, runs the getters and writes the entries.
int zReadXMLandSetOptionList(AnalyzerContext *ctx, std::span<const XmlKeyDescriptor> descriptors,
                             std::span<OptionEntry> entries, OptionListItem *outList) {
    const int result = analyze_common_readxml(ctx, descriptors);
    if (result != 0) {
        return result;
    }
    zGetOptionString(entries);
    return zSetOptionList(entries, outList);
}

// Printable ASCII without the quote and colon that would end a PPD value.
bool zIsSafeOptionValue(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c >= 0x20 && c <= 0x7E && c != '"' && c != ':'; });
}

// A copy of printer text fit for a PPD value; nothing (keep the default) otherwise.
std::optional<std::string> zGetString(const std::optional<std::string> &text) {
    if (!text || !zIsSafeOptionValue(*text)) {
        return std::nullopt;
    }
    return text;
}

// "True" for a non-zero value, else "False".
std::optional<std::string> zGetBoolString(int64_t value) {
    return std::string(value != 0 ? "True" : "False");
}

// The low 32 bits as a signed decimal number.
std::optional<std::string> zGetBinaryString(int64_t value) {
    return std::to_string(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

// At least four upper-case hexadecimal digits.
std::optional<std::string> zGetHexString(int64_t value) {
    char text[32];
    snprintf(text, sizeof text, "%04lX", static_cast<unsigned long>(value));
    return std::string(text);
}

// The low 32 bits as at least four upper-case hexadecimal digits.
std::optional<std::string> zGetSpecIDString(int64_t value) {
    char text[16];
    snprintf(text, sizeof text, "%04X", static_cast<unsigned>(static_cast<uint32_t>(value)));
    return std::string(text);
}

}  // namespace zv::digest
