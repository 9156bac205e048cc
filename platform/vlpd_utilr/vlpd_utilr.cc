// The XML and socket wrapper library: dictionary documents on libxml2 and a printer daemon
// interface that reports that no daemon is present. The XML layout is described in README.md.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "comm/common/util_text.h"
#include "comm/common/vlpd_util_api.h"
#include "common/base64.h"

namespace {

constexpr const char *kDict = "dict";
constexpr const char *kArray = "array";
constexpr const char *kLong = "long";
constexpr const char *kDouble = "double";
constexpr const char *kString = "string";
constexpr const char *kBinary = "binary";
constexpr const char *kKey = "key";
constexpr const char *kIndex = "index";

struct DocFree {
    void operator()(xmlDoc *doc) const { xmlFreeDoc(doc); }
};
using DocOwner = std::unique_ptr<xmlDoc, DocFree>;

// libxml2 spells its texts as unsigned chars.
const xmlChar *X(const char *text) {
    return reinterpret_cast<const xmlChar *>(text);
}

// Whether a UTF-8 text holds only characters that an XML 1.0 document can carry.
bool IsXmlText(std::string_view utf8) {
    if (xmlCheckUTF8(X(std::string(utf8).c_str())) == 0) return false;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        // U+FFFE and U+FFFF are not XML characters.
        if (c == 0xEF && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xBF &&
            (static_cast<unsigned char>(utf8[i + 2]) & 0xFE) == 0xBE) {
            return false;
        }
    }
    return true;
}

// An empty or missing encoding name stands for UTF-8.
std::string_view EncodingOrUtf8(const char *encoding) {
    return encoding == nullptr || *encoding == 0 ? std::string_view("UTF-8") : encoding;
}

// Whether a node is an element of the given kind.
bool IsKind(const xmlNode *node, const char *kind) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, X(kind)) == 0;
}

// Whether an element carries the given key attribute.
bool HasKey(xmlNode *node, const char *key) {
    xmlChar *value = xmlGetProp(node, X(kKey));
    const bool same = value != nullptr && xmlStrcmp(value, X(key)) == 0;
    xmlFree(value);
    return same;
}

// The text content of an element.
std::string ContentOf(xmlNode *node) {
    xmlChar *content = xmlNodeGetContent(node);
    std::string text = content != nullptr ? reinterpret_cast<const char *>(content) : "";
    xmlFree(content);
    return text;
}

// The n-th element child of kind (with key when one is given), or null.
xmlNode *FindChild(xmlNode *parent, const char *kind, const char *key, long n) {
    if (parent == nullptr || n < 0) return nullptr;
    for (xmlNode *child = parent->children; child != nullptr; child = child->next) {
        if (!IsKind(child, kind)) continue;
        if (key != nullptr && !HasKey(child, key)) continue;
        if (n-- == 0) return child;
    }
    return nullptr;
}

// The number of element children of kind with key.
int CountChildren(xmlNode *parent, const char *kind, const char *key) {
    int count = 0;
    for (xmlNode *child = parent->children; child != nullptr; child = child->next) {
        if (IsKind(child, kind) && HasKey(child, key) && count < INT_MAX) ++count;
    }
    return count;
}

// The n-th element child of an array, whatever its kind, or null.
xmlNode *ElementAt(xmlNode *array, int index) {
    if (index < 0) return nullptr;
    for (xmlNode *child = array->children; child != nullptr; child = child->next) {
        if (child->type != XML_ELEMENT_NODE) continue;
        if (index-- == 0) return child;
    }
    return nullptr;
}

// Hands out a malloc'd copy of bytes with a terminating zero.
bool HandOut(std::string_view bytes, char **text, int *length) {
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return false;
    auto *copy = static_cast<char *>(std::malloc(bytes.size() + 1));
    if (copy == nullptr) return false;
    std::memcpy(copy, bytes.data(), bytes.size());
    copy[bytes.size()] = 0;
    *text = copy;
    *length = static_cast<int>(bytes.size());
    return true;
}

// Reads an integer element.
bool ReadLong(xmlNode *node, long *value) {
    if (!IsKind(node, kLong) || value == nullptr) return false;
    const std::string text = ContentOf(node);
    errno = 0;
    char *end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != 0 || errno == ERANGE) return false;
    *value = parsed;
    return true;
}

// Reads a floating-point element.
bool ReadDouble(xmlNode *node, double *value) {
    if (!IsKind(node, kDouble) || value == nullptr) return false;
    const std::string text = ContentOf(node);
    char *end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != 0) return false;
    *value = parsed;
    return true;
}

// Reads a text element, converted into the named encoding.
bool ReadString(xmlNode *node, char **text, int *length, const char *encoding) {
    if (!IsKind(node, kString) || text == nullptr || length == nullptr) return false;
    const std::string utf8 = ContentOf(node);
    const auto converted = zv::comm::ConvertEncoding(EncodingOrUtf8(encoding), "UTF-8", utf8);
    return converted && HandOut(*converted, text, length);
}

// Reads a byte-string element into a malloc'd copy (no block for an empty value).
bool ReadBinary(xmlNode *node, void **data, int *length) {
    if (!IsKind(node, kBinary) || data == nullptr || length == nullptr) return false;
    const auto bytes = zv::base64::DecodeStrict(ContentOf(node));
    if (!bytes || bytes->size() > static_cast<size_t>(INT_MAX)) return false;
    void *copy = nullptr;
    if (!bytes->empty()) {
        copy = std::malloc(bytes->size());
        if (copy == nullptr) return false;
        std::memcpy(copy, bytes->data(), bytes->size());
    }
    *data = copy;
    *length = static_cast<int>(bytes->size());
    return true;
}

// A new element under parent, with a key attribute when one is given.
xmlNode *AddElement(xmlNode *parent, const char *kind, const char *key, const std::string &text) {
    xmlNode *node =
        xmlNewTextChild(parent, nullptr, X(kind), text.empty() ? nullptr : X(text.c_str()));
    if (node != nullptr && key != nullptr && xmlNewProp(node, X(kKey), X(key)) == nullptr) {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
        return nullptr;
    }
    return node;
}

// Formats a double so that reading it back gives the same value.
std::string DoubleText(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    return buffer;
}

}  // namespace

struct ZvXmlWriter {
    DocOwner doc;
    std::vector<xmlNode *> open;  // open dictionaries and arrays, root first

    xmlNode *Top() const { return open.back(); }
    bool InDict() const { return IsKind(Top(), kDict); }
    bool InArray() const { return IsKind(Top(), kArray); }
};

struct ZvXmlReader {
    DocOwner doc;
    std::vector<xmlNode *> open;  // open dictionaries and arrays; a lone long stands for an array

    xmlNode *Top() const { return open.back(); }
    bool InDict() const { return IsKind(Top(), kDict); }
    bool InArray() const { return IsKind(Top(), kArray) || IsKind(Top(), kLong); }
};

namespace {

// Whether a key can name an item (a non-empty XML text).
bool ValidKey(const char *key) {
    return key != nullptr && *key != 0 && IsXmlText(key);
}

// Writes one value element under the innermost open dictionary (with key) or array (without).
int WriteValue(ZvXmlWriter *writer, const char *key, const char *kind, const std::string &text) {
    if (writer == nullptr) return -1;
    if (key != nullptr ? (!writer->InDict() || !ValidKey(key)) : !writer->InArray()) return -1;
    return AddElement(writer->Top(), kind, key, text) != nullptr ? 0 : -1;
}

// Converts a text of the named encoding to UTF-8 that an XML document can carry.
std::optional<std::string> XmlTextOf(const char *text, int length, const char *encoding) {
    if (length < 0 || (text == nullptr && length > 0)) return std::nullopt;
    const std::span<const char> bytes(text, static_cast<size_t>(length));
    auto utf8 = zv::comm::ConvertEncoding("UTF-8", EncodingOrUtf8(encoding), bytes);
    if (!utf8 || !IsXmlText(*utf8)) return std::nullopt;
    return utf8;
}

// Base64 text of a byte block.
std::optional<std::string> BinaryTextOf(const void *data, int length) {
    if (length < 0 || (data == nullptr && length > 0)) return std::nullopt;
    return zv::base64::Encode(
        {static_cast<const unsigned char *>(data), static_cast<size_t>(length)});
}

// The reader's innermost dictionary child of kind and key, or null.
xmlNode *KeyedChild(ZvXmlReader *reader, const char *key, const char *kind) {
    if (reader == nullptr || key == nullptr || !reader->InDict()) return nullptr;
    return FindChild(reader->Top(), kind, key, 0);
}

// The reader's element index of the innermost open array, or null. A lone long opened as an
// array is its own only element.
xmlNode *ArrayElement(ZvXmlReader *reader, int index) {
    if (reader == nullptr || !reader->InArray()) return nullptr;
    if (IsKind(reader->Top(), kLong)) return index == 0 ? reader->Top() : nullptr;
    return ElementAt(reader->Top(), index);
}

// The array key of the open dictionary or, when there is none, a long of that key, which reads
// as an array of one element.
xmlNode *KeyedArray(ZvXmlReader *reader, const char *key) {
    xmlNode *array = KeyedChild(reader, key, kArray);
    return array != nullptr ? array : KeyedChild(reader, key, kLong);
}

}  // namespace

// ---- Printer daemon: not present on this system ----

// The daemon's queue list: always empty.
extern "C" int zvsktwrapQueueListNew(const char *, int *count, char ***names, void **listA,
                                     void **listB) {
    if (count == nullptr || names == nullptr) return -1;
    *count = 0;
    *names = nullptr;
    if (listA != nullptr) *listA = nullptr;
    if (listB != nullptr) *listB = nullptr;
    return 0;
}

// Releases a queue list made by zvsktwrapQueueListNew.
extern "C" void zvsktwrapQueueListDestroy(int count, char **names, void *, void *) {
    if (names == nullptr) return;
    for (int i = 0; i < count; ++i) std::free(names[i]);
    std::free(names);
}

// A daemon session: none, since there is no daemon.
extern "C" ZvSktSession *zvsktwrapNew(const char *, const char *, const char *, int) {
    return nullptr;
}

// A daemon request: fails without a session.
extern "C" int zvsktwrapControl(ZvSktSession *, int, const char *, int, char **, int *) {
    return -1;
}

// Closes a daemon session (there is never one).
extern "C" void zvsktwrapDestroy(ZvSktSession *) {}

// Nothing to release: libxml2's global state belongs to the whole process and other users in it
// may still need it, so it is never cleaned up from here.
extern "C" void zvxmlwrapCleanup(void) {}

// ---- Writer ----

// Starts a document with an empty root dictionary.
extern "C" ZvXmlWriter *zvxmlwrapSet_New(void) {
    auto writer = std::make_unique<ZvXmlWriter>();
    writer->doc.reset(xmlNewDoc(X("1.0")));
    if (!writer->doc) return nullptr;
    xmlNode *root = xmlNewDocNode(writer->doc.get(), nullptr, X(kDict), nullptr);
    if (root == nullptr) return nullptr;
    xmlDocSetRootElement(writer->doc.get(), root);
    writer->open.push_back(root);
    return writer.release();
}

// Opens the index-th dictionary of key inside the open dictionary.
extern "C" int zvxmlwrapSet_OpenDict(ZvXmlWriter *writer, const char *key, int index) {
    if (writer == nullptr || !writer->InDict() || !ValidKey(key) || index < 0) return -1;
    xmlNode *node = AddElement(writer->Top(), kDict, key, "");
    if (node == nullptr) return -1;
    if (xmlNewProp(node, X(kIndex), X(std::to_string(index).c_str())) == nullptr) return -1;
    writer->open.push_back(node);
    return 0;
}

// Writes a keyed integer.
extern "C" int zvxmlwrapSet_Long(ZvXmlWriter *writer, const char *key, long value) {
    if (key == nullptr) return -1;
    return WriteValue(writer, key, kLong, std::to_string(value));
}

// Writes a keyed floating-point value.
extern "C" int zvxmlwrapSet_Double(ZvXmlWriter *writer, const char *key, double value) {
    if (key == nullptr) return -1;
    return WriteValue(writer, key, kDouble, DoubleText(value));
}

// Writes a keyed text given in the named encoding.
extern "C" int zvxmlwrapSet_String(ZvXmlWriter *writer, const char *key, const char *text,
                                   int length, const char *encoding) {
    const auto utf8 = XmlTextOf(text, length, encoding);
    if (key == nullptr || !utf8) return -1;
    return WriteValue(writer, key, kString, *utf8);
}

// Writes a keyed byte string.
extern "C" int zvxmlwrapSet_Binary(ZvXmlWriter *writer, const char *key, const void *data,
                                   int length) {
    const auto text = BinaryTextOf(data, length);
    if (key == nullptr || !text) return -1;
    return WriteValue(writer, key, kBinary, *text);
}

// Opens an array under key inside the open dictionary.
extern "C" int zvxmlwrapSet_OpenArray(ZvXmlWriter *writer, const char *key) {
    if (writer == nullptr || !writer->InDict() || !ValidKey(key)) return -1;
    xmlNode *node = AddElement(writer->Top(), kArray, key, "");
    if (node == nullptr) return -1;
    writer->open.push_back(node);
    return 0;
}

// Appends an integer to the open array.
extern "C" int zvxmlwrapSet_LongToArray(ZvXmlWriter *writer, long value) {
    return WriteValue(writer, nullptr, kLong, std::to_string(value));
}

// Appends a floating-point value to the open array.
extern "C" int zvxmlwrapSet_DoubleToArray(ZvXmlWriter *writer, double value) {
    return WriteValue(writer, nullptr, kDouble, DoubleText(value));
}

// Appends a text given in the named encoding to the open array.
extern "C" int zvxmlwrapSet_StringToArray(ZvXmlWriter *writer, const char *text, int length,
                                          const char *encoding) {
    const auto utf8 = XmlTextOf(text, length, encoding);
    if (!utf8) return -1;
    return WriteValue(writer, nullptr, kString, *utf8);
}

// Appends a byte string to the open array.
extern "C" int zvxmlwrapSet_BinaryToArray(ZvXmlWriter *writer, const void *data, int length) {
    const auto text = BinaryTextOf(data, length);
    if (!text) return -1;
    return WriteValue(writer, nullptr, kBinary, *text);
}

// Closes the open array.
extern "C" int zvxmlwrapSet_CloseArray(ZvXmlWriter *writer) {
    if (writer == nullptr || !writer->InArray()) return -1;
    writer->open.pop_back();
    return 0;
}

// Closes the innermost open dictionary (never the root).
extern "C" int zvxmlwrapSet_CloseDict(ZvXmlWriter *writer) {
    if (writer == nullptr || writer->open.size() < 2 || !writer->InDict()) return -1;
    writer->open.pop_back();
    return 0;
}

// Ends the document, hands out its text (malloc'd) and releases the writer.
extern "C" int zvxmlwrapSet_Destroy(ZvXmlWriter *writer, char **text, int *length, int) {
    std::unique_ptr<ZvXmlWriter> owned(writer);
    if (!owned) return -1;
    if (text == nullptr || length == nullptr) return 0;
    xmlChar *dump = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(owned->doc.get(), &dump, &size, "UTF-8", 1);
    if (dump == nullptr || size < 0) {
        xmlFree(dump);
        return -1;
    }
    const bool ok =
        HandOut({reinterpret_cast<const char *>(dump), static_cast<size_t>(size)}, text, length);
    xmlFree(dump);
    return ok ? 0 : -1;
}

// ---- Reader ----

// Parses a dictionary document; none when it is not one.
extern "C" ZvXmlReader *zvxmlwrapGet_New(const char *text, int length) {
    if (text == nullptr || length <= 0) return nullptr;
    auto reader = std::make_unique<ZvXmlReader>();
    // Documents come from printers, the daemon and cache files: no network, no DTD.
    reader->doc.reset(xmlReadMemory(text, length, nullptr, nullptr,
                                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!reader->doc || reader->doc->intSubset != nullptr) return nullptr;
    xmlNode *root = xmlDocGetRootElement(reader->doc.get());
    if (!IsKind(root, kDict)) return nullptr;
    reader->open.push_back(root);
    return reader.release();
}

// The number of dictionaries of key in the open dictionary.
extern "C" int zvxmlwrapGet_DictCount(ZvXmlReader *reader, const char *key, int *count) {
    if (reader == nullptr || key == nullptr || count == nullptr || !reader->InDict()) return 0;
    *count = CountChildren(reader->Top(), kDict, key);
    return *count > 0 ? 1 : 0;
}

// Enters the index-th dictionary of key.
extern "C" int zvxmlwrapGet_OpenDict(ZvXmlReader *reader, const char *key, int index) {
    if (reader == nullptr || key == nullptr || !reader->InDict()) return 0;
    xmlNode *node = FindChild(reader->Top(), kDict, key, index);
    if (node == nullptr) return 0;
    reader->open.push_back(node);
    return 1;
}

// A keyed integer of the open dictionary.
extern "C" int zvxmlwrapGet_Long(ZvXmlReader *reader, const char *key, long *value, int) {
    return ReadLong(KeyedChild(reader, key, kLong), value) ? 1 : 0;
}

// A keyed floating-point value of the open dictionary.
extern "C" int zvxmlwrapGet_Double(ZvXmlReader *reader, const char *key, double *value, int) {
    return ReadDouble(KeyedChild(reader, key, kDouble), value) ? 1 : 0;
}

// A keyed text of the open dictionary, as a new text in the named encoding.
extern "C" int zvxmlwrapGet_String(ZvXmlReader *reader, const char *key, char **text, int *length,
                                   const char *encoding, const char *) {
    return ReadString(KeyedChild(reader, key, kString), text, length, encoding) ? 1 : 0;
}

// A keyed byte string of the open dictionary, as a malloc'd copy that the caller frees.
extern "C" int zvxmlwrapGet_Binary(ZvXmlReader *reader, const char *key, void **data, int *length) {
    return ReadBinary(KeyedChild(reader, key, kBinary), data, length) ? 1 : 0;
}

// The number of elements of the array key in the open dictionary.
extern "C" int zvxmlwrapGet_ArrayCount(ZvXmlReader *reader, const char *key, int *count) {
    xmlNode *array = KeyedArray(reader, key);
    if (array == nullptr || count == nullptr) return 0;
    if (IsKind(array, kLong)) {
        *count = 1;
        return 1;
    }
    int n = 0;
    for (xmlNode *child = array->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE && n < INT_MAX) ++n;
    }
    *count = n;
    return 1;
}

// Enters the array key of the open dictionary.
extern "C" int zvxmlwrapGet_OpenArray(ZvXmlReader *reader, const char *key) {
    xmlNode *array = KeyedArray(reader, key);
    if (array == nullptr) return 0;
    reader->open.push_back(array);
    return 1;
}

// An integer element of the open array.
extern "C" int zvxmlwrapGet_LongFromArray(ZvXmlReader *reader, int index, long *value, int) {
    return ReadLong(ArrayElement(reader, index), value) ? 1 : 0;
}

// A floating-point element of the open array.
extern "C" int zvxmlwrapGet_DoubleFromArray(ZvXmlReader *reader, int index, double *value, int) {
    return ReadDouble(ArrayElement(reader, index), value) ? 1 : 0;
}

// A text element of the open array, as a new text in the named encoding.
extern "C" int zvxmlwrapGet_StringFromArray(ZvXmlReader *reader, int index, char **text,
                                            int *length, const char *encoding, const char *) {
    return ReadString(ArrayElement(reader, index), text, length, encoding) ? 1 : 0;
}

// A byte-string element of the open array, as a malloc'd copy that the caller frees.
extern "C" int zvxmlwrapGet_BinaryFromArray(ZvXmlReader *reader, int index, void **data,
                                            int *length) {
    return ReadBinary(ArrayElement(reader, index), data, length) ? 1 : 0;
}

// Leaves the open array.
extern "C" int zvxmlwrapGet_CloseArray(ZvXmlReader *reader) {
    if (reader == nullptr || !reader->InArray()) return -1;
    reader->open.pop_back();
    return 0;
}

// Leaves the innermost open dictionary (never the root).
extern "C" int zvxmlwrapGet_CloseDict(ZvXmlReader *reader) {
    if (reader == nullptr || reader->open.size() < 2 || !reader->InDict()) return -1;
    reader->open.pop_back();
    return 0;
}

// Releases a reader.
extern "C" int zvxmlwrapGet_Destroy(ZvXmlReader *reader) {
    if (reader == nullptr) return -1;
    delete reader;
    return 0;
}
