// Calibration XML reader.
#include "pagedata/calib_xml.h"

#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <new>
#include <utility>
#include <vector>

#include "common/base64.h"

namespace zv::pagedata {

// Made by zvxmlwrapGet_NewFromMemory and ended by zvxmlwrapGet_Destroy. Only document is owned:
// root points into its tree and dies with it.
struct XmlReader {
    xmlDocPtr document = nullptr;
    xmlNodePtr root = nullptr;  // the one entry of the node list
};

namespace {

void LogError(int line, int err) {
    LogCalibError("calib_xml.cc", line, err);
}

// Reads a regular file of bounded size without following a link.
bool ReadBounded(const char *path, std::vector<uint8_t> &bytes) {
    // O_NONBLOCK keeps the open from hanging on a FIFO at this path; the type check after it then
    // refuses whatever is not a regular file.
    const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
              std::size_t(st.st_size) <= kCalibXmlMaxBytes;
    if (ok) {
        bytes.resize(std::size_t(st.st_size));
        std::size_t got = 0;
        // read may return fewer bytes than asked for, so the loop goes on until the size from
        // fstat is reached. An earlier end of file or an error makes the whole reading fail.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            if (n <= 0) break;
            got += std::size_t(n);
        }
        ok = got == bytes.size();
    }
    ::close(fd);
    return ok;
}

// First element named `name` in document order, from `node` and its following siblings.
xmlNodePtr z_Get_SearchNode(xmlNodePtr node, const char *name) {
    // Iterative, so a deeply nested file cannot exhaust the stack.
    std::vector<xmlNodePtr> stack;
    // Depth-first walk: before going down to the children it stacks the next sibling, which may be
    // null, and the inner loop skips such nulls on the way up. For a tree a(b(c), d) the order is
    // a, b, c, d.
    for (xmlNodePtr n = node; n != nullptr;) {
        if (n->type == XML_ELEMENT_NODE && n->name != nullptr &&
            std::strcmp(reinterpret_cast<const char *>(n->name), name) == 0)
            return n;
        if (n->children != nullptr) {
            stack.push_back(n->next);
            n = n->children;
            continue;
        }
        n = n->next;
        while (n == nullptr && !stack.empty()) {
            n = stack.back();
            stack.pop_back();
        }
    }
    return nullptr;
}

// Text of the found element's first child element; empty when there is none.
bool ValueText(XmlReader *reader, const char *name, std::string &text, bool &found) {
    found = false;
    text.clear();
    if (reader == nullptr || name == nullptr) return false;
    const xmlNodePtr item = z_Get_SearchNode(reader->root, name);
    if (item == nullptr) return false;
    found = true;
    // The value sits one element deeper than the named item. Text placed straight inside the item
    // is passed over, and the item then counts as found with empty text.
    xmlNodePtr child = item->children;
    while (child != nullptr && child->type != XML_ELEMENT_NODE) child = child->next;
    if (child == nullptr) return true;
    xmlChar *content = xmlNodeGetContent(child);
    if (content != nullptr) {
        text = reinterpret_cast<const char *>(content);
        xmlFree(content);
    }
    return true;
}

// Reads the leading number and ignores what follows: "80 %" gives 80, and text without a number
// gives 0. "4294967295" becomes -1 here, and callers that store it as uint32_t get 4294967295
// back.
int32_t Decimal(const std::string &text) {
    return int32_t(std::strtoll(text.c_str(), nullptr, 10));
}

// A binary item padded with zeros to at least `minimum` bytes; `accept` judges the real length.
template <typename Accept>
void *PaddedBinary(XmlReader *reader, const char *name, std::size_t minimum, Accept accept,
                   bool &found) {
    void *data = nullptr;
    std::size_t length = 0;
    // Three results are possible: found with data, found with null for an empty item, and not
    // found for an item that is missing, cannot be decoded or is refused by accept. The caller
    // owns a returned block.
    found = zvxmlwrapGet_Binary(reader, name, &data, &length) == 1;
    if (!found || data == nullptr) return nullptr;
    if (!accept(length)) {
        std::free(data);
        found = false;
        return nullptr;
    }
    if (length < minimum) {
        void *bigger = std::realloc(data, minimum);
        if (bigger == nullptr) {
            std::free(data);
            found = false;
            return nullptr;
        }
        std::memset(static_cast<uint8_t *>(bigger) + length, 0, minimum - length);
        data = bigger;
    }
    return data;
}

bool AnyLength(std::size_t) {
    return true;
}

// Accepts two exact lengths; PaddedBinary then fills anything below kSoftTableBytes with zeros up
// to that size.
bool SoftTableLength(std::size_t n) {
    return n == kSoftTableShortBytes || n == kSoftTableBytes;
}

struct BinaryItem {
    const char *name;
    std::size_t offset;  // of the member in ZRCalib3 / ZRCalib4 (same layout)
    bool softTable;
};

#define ZV_ITEM(name, member, soft) \
    { name, offsetof(ZRCalib3, member), soft }
// In the order of the calibration record; the Mirva order reads each group C, M, Y, K.
constexpr BinaryItem kBinaryItems[14] = {
    ZV_ITEM("yellow_dhalf", pDhalf_Y_Current, false),
    ZV_ITEM("magenta_dhalf", pDhalf_M_Current, false),
    ZV_ITEM("cyan_dhalf", pDhalf_C_Current, false),
    ZV_ITEM("black_dhalf", pDhalf_K_Current, false),
    ZV_ITEM("yellow_dhalf_lite", pVELTRAlite_Y, false),
    ZV_ITEM("magenta_dhalf_lite", pVELTRAlite_M, false),
    ZV_ITEM("cyan_dhalf_lite", pVELTRAlite_C, false),
    ZV_ITEM("black_dhalf_lite", pVELTRAlite_K, false),
    ZV_ITEM("yellow_dhalf_soft", pDhalf_Y_SoftCalib, false),
    ZV_ITEM("magenta_dhalf_soft", pDhalf_M_SoftCalib, false),
    ZV_ITEM("cyan_dhalf_soft", pDhalf_C_SoftCalib, false),
    ZV_ITEM("black_dhalf_soft", pDhalf_K_SoftCalib, false),
    ZV_ITEM("data1", pCalibTable_SoftCalib_0, true),
    ZV_ITEM("data2", pCalibTable_SoftCalib_1, true),
};
#undef ZV_ITEM
// ReadBinaryItem writes into ZRCalib4 through offsets taken from ZRCalib3. This stops the build
// when the last of these members sits at a different place in the two records.
static_assert(offsetof(ZRCalib3, pCalibTable_SoftCalib_1) ==
              offsetof(ZRCalib4, pCalibTable_SoftCalib_1));

constexpr int kMirvaOrder[14] = {2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 12, 13};

// Reads one binary item into its member of a record laid out like ZRCalib3.
bool ReadBinaryItem(XmlReader *reader, void *record, const BinaryItem &item) {
    bool found = false;
    void *data = item.softTable
                     ? PaddedBinary(reader, item.name, kSoftTableBytes, SoftTableLength, found)
                     : PaddedBinary(reader, item.name, kCurveBytes, AnyLength, found);
    void **slot = reinterpret_cast<void **>(static_cast<uint8_t *>(record) + item.offset);
    // The slot is replaced even if the item is missing: the old block is freed and null is stored.
    // The member must therefore start as null or as a malloc'd block, which is why the records
    // come from calloc.
    std::free(*slot);
    *slot = data;
    return found;
}

}  // namespace

void LogCalibError(const char *source, int line, int err) {
    std::fprintf(stderr, "ERROR: src = %s, line = %d, err = %d\n", source, line, err);
}

// Returns 0 for success and 1 for failure, the reverse of zvxmlwrapGet_Binary, where 1 means
// found. The outputs are cleared first, so a failure leaves null and 0. The caller frees the
// block.
int util_decodeBase64(const char *text, char **data, int *length) {
    if (data != nullptr) *data = nullptr;
    if (length != nullptr) *length = 0;
    if (text == nullptr || data == nullptr || length == nullptr) {
        LogError(__LINE__, 1);
        return 1;
    }
    // The common library's lenient decoder: the same rules, written once.
    const auto bytes = zv::base64::DecodeGroupsIgnoringLineFeeds(text);
    if (!bytes || bytes->size() > std::size_t(INT32_MAX) - 1) {
        LogError(__LINE__, 1);
        return 1;
    }
    // The extra byte puts a zero after the data and keeps the request above zero bytes for an
    // empty result; it is not counted in the length.
    auto *block = static_cast<char *>(std::calloc(bytes->size() + 1, 1));
    if (block == nullptr) {
        LogError(__LINE__, 1);
        return 1;
    }
    if (!bytes->empty()) std::memcpy(block, bytes->data(), bytes->size());
    *data = block;
    *length = int(bytes->size());
    return 0;
}

XmlReader *zvxmlwrapGet_NewFromMemory(std::span<const uint8_t> bytes) {
    if (bytes.size() > kCalibXmlMaxBytes) {
        LogError(__LINE__, 1);
        return nullptr;
    }
    // No network, no entity substitution, no external DTD.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    xmlDocPtr document = xmlReadMemory(reinterpret_cast<const char *>(bytes.data()),
                                       int(bytes.size()), nullptr, nullptr, options);
    if (document == nullptr) {
        LogError(__LINE__, 1);
        return nullptr;
    }
    auto *reader = new (std::nothrow) XmlReader;
    if (reader == nullptr) {
        xmlFreeDoc(document);
        LogError(__LINE__, 1);
        return nullptr;
    }
    reader->document = document;
    reader->root = xmlDocGetRootElement(document);
    return reader;
}

XmlReader *zvxmlwrapGet_New(const char *path) {
    std::vector<uint8_t> bytes;
    if (path == nullptr || !ReadBounded(path, bytes)) {
        LogError(__LINE__, 1);
        return nullptr;
    }
    return zvxmlwrapGet_NewFromMemory(bytes);
}

int zvxmlwrapGet_Destroy(XmlReader *reader) {
    if (reader == nullptr) {
        LogError(__LINE__, 1);
        return 1;
    }
    xmlFreeDoc(reader->document);
    delete reader;
    return 0;
}

int zvxmlwrapGet_Integer(XmlReader *reader, const char *name, int32_t *value, int) {
    std::string text;
    bool found = false;
    ValueText(reader, name, text, found);
    // A missing or empty item stores 0 over whatever the caller had there; only the return value
    // tells a missing item from a real 0.
    if (value != nullptr) *value = text.empty() ? 0 : Decimal(text);
    return found ? 1 : 0;
}

int zvxmlwrapGet_Byte(XmlReader *reader, const char *name, uint8_t *value, int) {
    std::string text;
    bool found = false;
    ValueText(reader, name, text, found);
    // Keeps the low byte: "300" gives 44, and "-1" gives 255, which zGetCalibrationData_Mirva then
    // stores as an int8_t of -1.
    if (value != nullptr) *value = text.empty() ? 0 : uint8_t(Decimal(text) & 0xFF);
    return found ? 1 : 0;
}

// Returns 1 for a present item even when it is empty and data stays null, so callers must look at
// both. An item that is missing or cannot be decoded gives 0. The caller frees the block.
int zvxmlwrapGet_Binary(XmlReader *reader, const char *name, void **data, std::size_t *length) {
    if (data != nullptr) *data = nullptr;
    if (length != nullptr) *length = 0;
    std::string text;
    bool found = false;
    ValueText(reader, name, text, found);
    if (!found || data == nullptr || length == nullptr) return found ? 1 : 0;
    if (text.empty()) return 1;
    char *decoded = nullptr;
    int n = 0;
    if (util_decodeBase64(text.c_str(), &decoded, &n) != 0) return 0;
    if (n == 0) {
        std::free(decoded);
        return 1;
    }
    *data = decoded;
    *length = std::size_t(n);
    return 1;
}

namespace {

// The 14 binary items into a record laid out like ZRCalib3; closes the reader.
void ReadFourteen(XmlReader *reader, void *record) {
    // The result of each item is dropped, so missing ones just leave null. The reader is closed
    // even when there is no record to fill.
    if (reader != nullptr && record != nullptr)
        for (const BinaryItem &item : kBinaryItems) ReadBinaryItem(reader, record, item);
    if (reader != nullptr) zvxmlwrapGet_Destroy(reader);
}

}  // namespace

void zGetCalibrationData(XmlReader *reader, ZRCalib3 *calib) {
    ReadFourteen(reader, calib);
}

void zGetCalibrationData(XmlReader *reader, ZRCalib4 *calib) {
    ReadFourteen(reader, calib);
}

// Stops at the first item that is missing and returns 0, but the members read until then stay
// written, so the caller has to discard the record or accept it half filled. The reader stays open
// for the caller.
int zGetCalibrationData_Mirva(XmlReader *reader, ZRCalib4 *calib) {
    if (reader == nullptr || calib == nullptr) return 0;
    for (int index : kMirvaOrder)
        if (!ReadBinaryItem(reader, calib, kBinaryItems[index])) return 0;
    int32_t coverage = 0;
    const std::pair<const char *, unsigned long *> coverages[] = {
        {"cyan_coverage", &calib->dwCoverage_C},
        {"magenta_coverage", &calib->dwCoverage_M},
        {"yellow_coverage", &calib->dwCoverage_Y},
        {"black_coverage", &calib->dwCoverage_K}};
    // The detour through uint32_t prevents sign extension where unsigned long has 64 bits: -1
    // becomes 4294967295 instead of filling the upper half as well.
    for (const auto &[name, field] : coverages) {
        if (!zvxmlwrapGet_Integer(reader, name, &coverage, 0)) return 0;
        *field = static_cast<unsigned long>(static_cast<uint32_t>(coverage));
    }
    uint8_t f = 0;
    const std::pair<const char *, int8_t *> fvalues[] = {{"cyan_fvalue", &calib->chFvalue_C},
                                                         {"magenta_fvalue", &calib->chFvalue_M},
                                                         {"yellow_fvalue", &calib->chFvalue_Y},
                                                         {"black_fvalue", &calib->chFvalue_K}};
    for (const auto &[name, field] : fvalues) {
        if (!zvxmlwrapGet_Byte(reader, name, &f, 0)) return 0;
        *field = int8_t(f);
    }
    return 1;
}

// Closes a given reader on every path, even if the record has no user tables. Missing items do not
// stop it: the rest is still read, the result turns to 0, and missing numbers are stored as 0 over
// the defaults.
int zGetCalibrationData_Calib4(XmlReader *reader, ZRCalib4 *calib) {
    if (reader == nullptr) return 0;
    bool all = calib != nullptr && calib->pUserCalibInfo != nullptr;
    if (all) {
        USERCALIBINFO &info = *calib->pUserCalibInfo;
        int32_t v = 0;
        all &= zvxmlwrapGet_Integer(reader, "input_data_depth", &v, 0) == 1;
        info.dwInputCalibrationDepth = uint32_t(v);
        all &= zvxmlwrapGet_Integer(reader, "output_data_depth", &v, 0) == 1;
        info.dwOutputCalibrationDepth = uint32_t(v);
        // A depth above 16 has no table the engine can read.
        const bool depthOk = info.dwInputCalibrationDepth <= 16;
        // 2^depth entries of 8 bytes: depth 10 needs 8192 bytes, depth 12 needs 32768. A negative
        // depth in the file turns into a huge unsigned one, so depthOk also guards the shift,
        // which would be undefined.
        const std::size_t tableBytes = depthOk ? std::size_t(8) << info.dwInputCalibrationDepth : 0;
        const uint32_t rows = std::min<uint32_t>(info.dwCalibrationTableNum, 3);
        for (uint32_t i = 0; i < rows && info.lpUserCalibTable != nullptr; ++i) {
            USERCALIBTBL &row = info.lpUserCalibTable[i];
            // The first entry's items carry no number: "table", then "table1" and "table2".
            const std::string suffix = i == 0 ? "" : std::to_string(i);
            all &= zvxmlwrapGet_Integer(reader, ("density_characteristic" + suffix).c_str(), &v,
                                        0) == 1;
            row.dwTargetDensityType = uint32_t(v);
            all &= zvxmlwrapGet_Integer(reader, ("handle" + suffix).c_str(), &v, 0) == 1;
            row.dwObjectID = uint32_t(v);
            all &=
                zvxmlwrapGet_Integer(reader, ("target_medium_type" + suffix).c_str(), &v, 0) == 1;
            row.dwMediaType = uint32_t(v);
            bool found = false;
            // The minimum of 0 turns padding off: a table shorter than the depth needs is refused,
            // a longer one is kept whole. An empty item leaves null but counts as found.
            void *table = PaddedBinary(
                reader, ("table" + suffix).c_str(), 0,
                [&](std::size_t n) { return depthOk && n >= tableBytes; }, found);
            std::free(row.lpCalibrationTable);
            row.lpCalibrationTable = table;
            all &= found;
        }
    }
    zvxmlwrapGet_Destroy(reader);
    return all ? 1 : 0;
}

}  // namespace zv::pagedata
