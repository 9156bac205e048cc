#include "comm/device/bidi_xml.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/log_line.h"
#include "comm/common/util_text.h"

namespace {

constexpr const char *kDefaultEncoding = "LATIN1";
constexpr const char *kPaperNameEncoding = "SHIFT_JIS";

// The encoding named by an item; the layer's default when it names none.
const char *EncodingOf(const BidiXmlItem &item) {
    return item.encoding != nullptr && *item.encoding != nullptr ? *item.encoding
                                                                 : kDefaultEncoding;
}

// The length of a text item's text, or -1 when it does not fit the library's length.
int TextLength(const char *text) {
    const std::size_t length = std::strlen(text);
    return length > INT_MAX ? -1 : static_cast<int>(length);
}

// The byte length a binary item names, or -1 when it names none.
int BinaryLength(const BidiXmlItem &item) {
    return item.length != nullptr && *item.length >= 0 ? *item.length : -1;
}

// Writes one non-container item.
int WriteValue(BidiHandle bidi, ZvXmlWriter *writer, const BidiXmlItem &item) {
    switch (item.type) {
        case BIDI_XML_NONE: return 0;
        case BIDI_XML_LONG:
            if (item.value == nullptr) return -1;
            return Bidi_zvxmlwrapSet_Long(bidi, writer, item.key,
                                          *static_cast<int32_t *>(item.value));
        case BIDI_XML_DOUBLE:
            if (item.value == nullptr) return -1;
            return Bidi_zvxmlwrapSet_Double(bidi, writer, item.key,
                                            *static_cast<double *>(item.value));
        case BIDI_XML_STRING: {
            const auto *text = static_cast<const char *>(item.value);
            if (text == nullptr || TextLength(text) < 0) return -1;
            return Bidi_zvxmlwrapSet_String(bidi, writer, item.key, text, TextLength(text),
                                            EncodingOf(item));
        }
        case BIDI_XML_BINARY: {
            const int length = BinaryLength(item);
            if (item.value == nullptr || length < 0) return -1;
            return Bidi_zvxmlwrapSet_Binary(bidi, writer, item.key,
                                            *static_cast<const void *const *>(item.value), length);
        }
        case BIDI_XML_LONG_IN_ARRAY:
            if (item.value == nullptr) return -1;
            return Bidi_zvxmlwrapSet_LongToArray(bidi, writer, *static_cast<int32_t *>(item.value));
        case BIDI_XML_DOUBLE_IN_ARRAY:
            if (item.value == nullptr) return -1;
            return Bidi_zvxmlwrapSet_DoubleToArray(bidi, writer,
                                                   *static_cast<double *>(item.value));
        case BIDI_XML_STRING_IN_ARRAY: {
            const auto *text = static_cast<const char *>(item.value);
            if (text == nullptr || TextLength(text) < 0) return -1;
            return Bidi_zvxmlwrapSet_StringToArray(bidi, writer, text, TextLength(text),
                                                   EncodingOf(item));
        }
        case BIDI_XML_BINARY_IN_ARRAY: {
            const int length = BinaryLength(item);
            if (length < 0 || (item.value == nullptr && length > 0)) return -1;
            return Bidi_zvxmlwrapSet_BinaryToArray(bidi, writer, item.value, length);
        }
        default: return -1;
    }
}

// Writes items in order; on a failed non-container item its key goes to *failedKey.
int WriteItems(BidiHandle bidi, ZvXmlWriter *writer, const BidiXmlItem *items, int count, int index,
               const char **failedKey) {
    int result = 0;
    for (int i = 0; i < count; ++i) {
        const BidiXmlItem &item = items[i];
        if (item.type == BIDI_XML_DICT || item.type == BIDI_XML_ARRAY) {
            const bool dict = item.type == BIDI_XML_DICT;
            const int opened = dict ? Bidi_zvxmlwrapSet_OpenDict(bidi, writer, item.key, index)
                                    : Bidi_zvxmlwrapSet_OpenArray(bidi, writer, item.key);
            if (opened != 0) continue;
            const auto *const *children = static_cast<const BidiXmlItem *const *>(item.value);
            const int childCount = item.count != nullptr ? *item.count : 0;
            if (children != nullptr && *children != nullptr && childCount > 0) {
                // A failed child leaves it out; the container is still closed.
                const char *ignored = nullptr;
                WriteItems(bidi, writer, *children, childCount, 0, &ignored);
            }
            result = dict ? Bidi_zvxmlwrapSet_CloseDict(bidi, writer)
                          : Bidi_zvxmlwrapSet_CloseArray(bidi, writer);
            continue;
        }
        result = WriteValue(bidi, writer, item);
        if (result != 0) {
            *failedKey = item.key;
            return result;
        }
    }
    return result;
}

// Whether bytes [i, i + n) of text form one well-formed UTF-8 character that XML can carry.
std::size_t Utf8CharLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return (lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r') ? 1 : 0;
    std::size_t n;
    uint32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) {
        n = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        n = 3, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        n = 4, code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - i < n) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    const bool overlong = (n == 3 && code < 0x800) || (n == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool nonCharacter = code == 0xFFFE || code == 0xFFFF || code > 0x10FFFF;
    return overlong || surrogate || nonCharacter ? 0 : n;
}

bool IsUtf8Name(std::string_view name) {
    return strcasecmp(std::string(name).c_str(), "UTF-8") == 0 ||
           strcasecmp(std::string(name).c_str(), "UTF8") == 0;
}

}  // namespace

extern "C" {

// The encoding of every text of this layer unless said otherwise.
const char *bidi_common_get_default_encoding_string(void) {
    return kDefaultEncoding;
}

// The encoding of paper names reported by the device.
const char *bidi_common_get_papername_encoding_string(void) {
    return kPaperNameEncoding;
}

// The encoding of the record's locale, as a new text.
char *bidi_common_get_encoding_string_for_os_locale(BidiCommonRec *record) {
    if (record == nullptr) return strdup("UTF-8");
    return util_getEncodingFromLocale(record->locale);
}

// Starts a reply document.
ZvXmlWriter *bidi_common_setxmlopen(BidiCommonRec *record) {
    if (record == nullptr) return nullptr;
    return Bidi_zvxmlwrapSet_New(record->bidi);
}

// Ends a reply document and hands it over.
int bidi_common_setxmlclose(BidiCommonRec *record, ZvXmlWriter *writer, char **text, int *length,
                            int flag) {
    if (record == nullptr || text == nullptr || length == nullptr) return -1;
    return Bidi_zvxmlwrapSet_Destroy(record->bidi, writer, text, length, flag);
}

// Writes one plain item.
int bidi_common_setxmldata(BidiCommonRec *record, ZvXmlWriter *writer, const BidiXmlItem *item) {
    if (record == nullptr || item == nullptr) return -1;
    return WriteValue(record->bidi, writer, *item);
}

// Writes a run of items, containers with their children.
int bidi_common_setxmloneinfo(BidiCommonRec *record, ZvXmlWriter *writer, const BidiXmlItem *items,
                              int count, int index) {
    if (record == nullptr || writer == nullptr || items == nullptr) return -1;
    const char *failedKey = nullptr;
    return WriteItems(record->bidi, writer, items, count, index, &failedKey);
}

// Writes each item with the same index: the i-th entries of repeated keys.
int bidi_common_makexmldata_for_list(BidiCommonRec *record, ZvXmlWriter *writer,
                                     const BidiXmlItem *items, int count, int index) {
    if (record == nullptr || items == nullptr) return -1;
    for (int i = 0; i < count; ++i) {
        const int result = bidi_common_setxmloneinfo(record, writer, &items[i], 1, index);
        if (result != 0) return result;
    }
    return 0;
}

// Writes a whole document.
int bidi_common_makexmldata(BidiCommonRec *record, const BidiXmlItem *items, int count, char **text,
                            int *length) {
    if (record == nullptr || items == nullptr || text == nullptr || length == nullptr) return -1;
    ZvXmlWriter *writer = bidi_common_setxmlopen(record);
    if (writer == nullptr) return -1;
    const char *failedKey = nullptr;
    if (WriteItems(record->bidi, writer, items, count, 0, &failedKey) != 0) {
        // The reply goes out without the item; the log says which one it lost.
        zv::base::WriteLogLine(std::string("DEBUG: XML item not written: ") +
                               (failedKey != nullptr ? failedKey : "(array element)"));
    }
    return bidi_common_setxmlclose(record, writer, text, length, 0);
}

// Reads one request key.
int bidi_common_getxmlkeydata(BidiCommonRec *record, ZvXmlReader *reader, const BidiXmlItem *item) {
    if (record == nullptr || reader == nullptr || item == nullptr || item->value == nullptr) {
        return -1;
    }
    if (item->type == BIDI_XML_LONG) {
        long value = 0;
        if (Bidi_zvxmlwrapGet_Long(record->bidi, reader, item->key, &value, 0) == 0) return -1;
        // A request value that does not fit the 32-bit output is not taken.
        if (value < INT32_MIN || value > INT32_MAX) return -1;
        *static_cast<int32_t *>(item->value) = static_cast<int32_t>(value);
        return 0;
    }
    if (item->type == BIDI_XML_STRING) {
        char *text = nullptr;
        int length = 0;
        if (Bidi_zvxmlwrapGet_String(record->bidi, reader, item->key, &text, &length,
                                     EncodingOf(*item), nullptr) == 0) {
            return -1;
        }
        *static_cast<char **>(item->value) = text;
        if (item->length != nullptr) *item->length = length;
        return 0;
    }
    return -1;
}

// Reads the keys of a request.
int bidi_common_readxmldata(BidiCommonRec *record, const char *text, int length,
                            const BidiXmlItem *items, int count) {
    if (record == nullptr || text == nullptr || length < 0 || items == nullptr) return -1;
    ZvXmlReader *reader = Bidi_zvxmlwrapGet_New(record->bidi, text, length);
    if (reader == nullptr) return -1;
    for (int i = 0; i < count; ++i) {
        if (bidi_common_getxmlkeydata(record, reader, &items[i]) != 0) break;
    }
    return Bidi_zvxmlwrapGet_Destroy(record->bidi, reader);
}

}  // extern "C"

namespace zv::comm {

// Makes a printer's text safe to write in the named encoding.
std::string XmlSafeText(std::string_view text, std::string_view encoding) {
    std::string out;
    out.reserve(text.size());
    if (IsUtf8Name(encoding)) {
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t n = Utf8CharLength(text, i);
            if (n == 0) {
                out += '?';
                ++i;
            } else {
                out.append(text.substr(i, n));
                i += n;
            }
        }
        return out;
    }
    // In the single- and double-byte encodings the driver names, bytes below 0x20 are never part
    // of a longer character, so control characters can be replaced byte by byte.
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        out += byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r' ? '?' : c;
    }
    if (!ConvertEncoding("UTF-8", encoding, out)) {
        for (char &c : out)
            if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    }
    return out;
}

}  // namespace zv::comm
