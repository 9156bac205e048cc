/*
 * Reads XML command documents into protocol values and writes protocol results back as XML
 * replies. The reading functions parse the text into a short-lived Request, fetch entries by key
 * and convert them with the tables of xml_codes.h. The writing functions first collect a tree of
 * XmlValues in memory, and MakeXmlDocument then turns it into text. z_GetAreaInfo uses both
 * directions: it writes its own request, passes it to the context's admin table and reads the area
 * name from the reply. Integer results are 0 for success; the checks made here fail with -1.
 */
#include "comm/device/xml_commands.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/export.h"
#include "comm/common/bidi_handle.h"
#include "comm/device/admin_entries.h"
#include "comm/device/bidi_xml.h"
#include "comm/device/xml_codes.h"
#include "comm/ordo/ordo_ex.h"

namespace zv::comm {
namespace {

// The character set name given to the library for reading and writing texts alike.
constexpr const char *kLatin1 = "LATIN1";
// The XML item ID of the area name. makeInXmlAreaInfo asks for it and analyzeOutXmlAreaInfo looks
// for it, so both must use the same number.
constexpr long kAreaItem = 100043;

// A parsed request document and the dictionary it stands in, read through the device record's
// wrapper library.
class Request final : public RequestDict {
public:
    // A null record, a null text or a length of 0 or less leaves the reader null instead of
    // calling the library.
    Request(BidiCommonRec *record, const char *text, int length)
        : bidi_(record != nullptr ? record->bidi : nullptr),
          reader_(record != nullptr && text != nullptr && length > 0
                      ? Bidi_zvxmlwrapGet_New(bidi_, text, length)
                      : nullptr) {}
    ~Request() override {
        if (reader_ != nullptr) Bidi_zvxmlwrapGet_Destroy(bidi_, reader_);
    }
    // A copy would hold the same reader, and both destructors would destroy it.
    Request(const Request &) = delete;
    Request &operator=(const Request &) = delete;

    // The accessors hand the reader to the library without testing it, so callers ask this first
    // and give up when it is false.
    bool parsed() const { return reader_ != nullptr; }

    std::optional<long> Long(const char *key) const override {
        long value = 0;
        // Only a result above 0 counts as found; 0 and negative results both become nullopt.
        if (Bidi_zvxmlwrapGet_Long(bidi_, reader_, key, &value, 0) <= 0) return std::nullopt;
        return value;
    }
    std::optional<std::string> Text(const char *key) const override {
        char *text = nullptr;
        int length = 0;
        if (Bidi_zvxmlwrapGet_String(bidi_, reader_, key, &text, &length, kLatin1, nullptr) <= 0)
            return std::nullopt;
        // Taken frees the library's buffer, so the pointer must not be used after this.
        return Taken(text, length);
    }
    // An empty array gives 0, which callers can tell from nullopt for an array that cannot be
    // read.
    std::optional<int> ArrayCount(const char *key) const override {
        int count = 0;
        if (Bidi_zvxmlwrapGet_ArrayCount(bidi_, reader_, key, &count) <= 0 || count < 0)
            return std::nullopt;
        return count;
    }
    // The array is opened and closed again for each element, so the reader is back in the
    // enclosing dictionary after every call and other keys can be read next.
    std::optional<long> LongAt(const char *key, int index) const override {
        if (Bidi_zvxmlwrapGet_OpenArray(bidi_, reader_, key) <= 0) return std::nullopt;
        long value = 0;
        const bool found = Bidi_zvxmlwrapGet_LongFromArray(bidi_, reader_, index, &value, 0) > 0;
        Bidi_zvxmlwrapGet_CloseArray(bidi_, reader_);
        return found ? std::optional<long>(value) : std::nullopt;
    }
    std::optional<std::string> TextAt(const char *key, int index) const override {
        if (Bidi_zvxmlwrapGet_OpenArray(bidi_, reader_, key) <= 0) return std::nullopt;
        char *text = nullptr;
        int length = 0;
        const bool found = Bidi_zvxmlwrapGet_StringFromArray(bidi_, reader_, index, &text, &length,
                                                             kLatin1, nullptr) > 0;
        // Closing comes before the test of found, so a failed read does not leave the array open.
        Bidi_zvxmlwrapGet_CloseArray(bidi_, reader_);
        if (!found) return std::nullopt;
        return Taken(text, length);
    }

    // Unlike ArrayCount, a missing list and an empty one both give 0 here.
    int DictCount(const char *key) const {
        int count = 0;
        if (Bidi_zvxmlwrapGet_DictCount(bidi_, reader_, key, &count) <= 0 || count < 0) return 0;
        return count;
    }
    // After a success, Long and Text read inside the opened dictionary until CloseDict. A failed
    // open must not be followed by CloseDict.
    bool OpenDict(const char *key, int index) const {
        return Bidi_zvxmlwrapGet_OpenDict(bidi_, reader_, key, index) > 0;
    }
    void CloseDict() const { Bidi_zvxmlwrapGet_CloseDict(bidi_, reader_); }

private:
    // A text the library handed out, copied and wiped (it may be a key).
    static std::string Taken(char *text, int length) {
        std::string copy;
        if (text != nullptr && length > 0) copy.assign(text, std::size_t(length));
        if (text != nullptr) {
            // The wipe must come before the free. explicit_bzero is used because a compiler may
            // drop a plain memset on memory that is about to be freed.
            if (length > 0) explicit_bzero(text, std::size_t(length));
            std::free(text);
        }
        return copy;
    }

    // Must stay declared before reader_: members are initialized in this order, and creating the
    // reader already uses bidi_.
    BidiHandle bidi_;
    ZvXmlReader *reader_;
};

// The longs of an array of at most `limit` elements; nullopt when there is no array, it is
// longer or an element is not a long (then `fallback` stands in for it when given).
std::optional<std::vector<long>> Longs(const Request &request, const char *key, std::size_t limit,
                                       std::optional<long> fallback) {
    const std::optional<int> count = request.ArrayCount(key);
    // The limit is checked before any element is read. ArrayCount gives no negative count, so the
    // cast cannot turn one into a huge number.
    if (!count || std::size_t(*count) > limit) return std::nullopt;
    std::vector<long> values;
    for (int i = 0; i < *count; ++i) {
        const std::optional<long> v = request.LongAt(key, i);
        // With a fallback of 0, an array of 5, a text and 7 reads as 5, 0, 7; without a fallback
        // the whole array is refused.
        if (!v && !fallback) return std::nullopt;
        values.push_back(v ? *v : *fallback);
    }
    return values;
}

// The identifiers of an array of at most 63 longs (an element that is no long reads as 0),
// each converted for the protocol.
template <typename Convert>
int ReadIds(BidiCommonRec *record, const char *text, int length, const char *key, Convert convert,
            std::vector<uint32_t> *ids) {
    if (ids == nullptr) return -1;
    // Clearing first means a caller's old ids do not survive a failure. An empty array is a
    // success with an empty list.
    ids->clear();
    const Request request(record, text, length);
    if (!request.parsed()) return -1;
    const auto values = Longs(request, key, kMaxRequestIds, 0L);
    if (!values) return -1;
    for (const long v : *values) ids->push_back(convert(v));
    return 0;
}

// "Command" and, for a non-zero error byte, "Error".
XmlValues CommandAndError(uint8_t command, uint8_t error) {
    XmlValues values{XmlLongValue("Command", convertOrdoCommand2Xml(command))};
    // An error byte without a row is still written, as -1, so the reply shows that something
    // failed.
    if (error != 0) values.push_back(XmlLongValue("Error", getErrorCodeForXml(error)));
    return values;
}

// Writes one value and, through recursion, all that it holds. Array elements come back here with
// inArray set; the members of a dictionary go through WriteXmlValues, because they have keys
// again. The first non-zero library result is passed up.
int WriteOne(BidiCommonRec *record, ZvXmlWriter *writer, const XmlValue &v, bool inArray) {
    BidiHandle b = record->bidi;
    // Array elements have no name, so their key is not used.
    const char *key = inArray ? nullptr : v.key.c_str();
    switch (v.kind) {
        case XmlValue::Kind::Long:
            return inArray ? Bidi_zvxmlwrapSet_LongToArray(b, writer, v.number)
                           : Bidi_zvxmlwrapSet_Long(b, writer, key, v.number);
        case XmlValue::Kind::Text:
            return inArray ? Bidi_zvxmlwrapSet_StringToArray(b, writer, v.text.c_str(),
                                                             int(v.text.size()), kLatin1)
                           : Bidi_zvxmlwrapSet_String(b, writer, key, v.text.c_str(),
                                                      int(v.text.size()), kLatin1);
        case XmlValue::Kind::Array: {
            if (int rc = Bidi_zvxmlwrapSet_OpenArray(b, writer, key); rc != 0) return rc;
            for (const XmlValue &e : v.children)
                if (int rc = WriteOne(record, writer, e, true); rc != 0) return rc;
            return Bidi_zvxmlwrapSet_CloseArray(b, writer);
        }
        case XmlValue::Kind::Dict: {
            // The index tells apart dictionaries written under the same key.
            if (int rc = Bidi_zvxmlwrapSet_OpenDict(b, writer, key, v.index); rc != 0) return rc;
            if (int rc = WriteXmlValues(record, writer, v.children); rc != 0) return rc;
            return Bidi_zvxmlwrapSet_CloseDict(b, writer);
        }
    }
    // Reached only for a kind that has no case above.
    return -1;
}

}  // namespace

// Also serves as the inner step for dictionaries, called from WriteOne. An empty list writes
// nothing and gives 0.
int WriteXmlValues(BidiCommonRec *record, ZvXmlWriter *writer, const XmlValues &values) {
    if (record == nullptr || writer == nullptr) return -1;
    for (const XmlValue &v : values)
        if (int rc = WriteOne(record, writer, v, false); rc != 0) return rc;
    return 0;
}

int MakeXmlDocument(BidiCommonRec *record, const XmlValues &values, char **text, int *length) {
    if (record == nullptr || text == nullptr || length == nullptr) return -1;
    ZvXmlWriter *writer = bidi_common_setxmlopen(record);
    if (writer == nullptr) return -1;
    if (WriteXmlValues(record, writer, values) != 0) {
        // A value the library refuses is left out; the rest of the reply still goes out.
        std::fputs("DEBUG: a value of an XML reply could not be written\n", stderr);
    }
    // The close call fills text and length, and its result is the result of the function; a failed
    // write alone does not change it.
    return bidi_common_setxmlclose(record, writer, text, length, 0);
}

int bidi_mirva_get_command(BidiCommonRec *record, const char *text, int length, int32_t *command) {
    if (command == nullptr) return -1;
    *command = -1;
    // The output is already -1 at this point, so each failure below leaves a defined value.
    const Request request(record, text, length);
    if (!request.parsed()) return -1;
    const std::optional<long> value = request.Long("Command");
    if (!value) return -1;
    *command = int32_t(*value);
    return 0;
}

// A document without "GetAreaInfo" is no error: the flag is 0 and the call succeeds. Only a null
// output or an unparsed document fails.
int bidi_mirva_getindata_for_GetStatus(BidiCommonRec *record, const char *text, int length,
                                       int32_t *areaFlag) {
    if (areaFlag == nullptr) return -1;
    *areaFlag = 0;
    const Request request(record, text, length);
    if (!request.parsed()) return -1;
    *areaFlag = int32_t(request.Long("GetAreaInfo").value_or(0));
    return 0;
}

int bidi_mirva_getindata_for_GetJobInfo(BidiCommonRec *record, const char *text, int length,
                                        std::vector<uint32_t> *ids) {
    // Job ids need no table and are only narrowed to 32 bits, so an XML value of -1 becomes
    // 0xFFFFFFFF.
    return ReadIds(
        record, text, length, "JobList", [](long id) { return uint32_t(id); }, ids);
}

int bidi_mirva_getindata_for_JobOperation(BidiCommonRec *record, const char *text, int length,
                                          int32_t *operation, int32_t *jobId) {
    if (operation == nullptr || jobId == nullptr) return -1;
    const Request request(record, text, length);
    if (!request.parsed()) return -1;
    const std::optional<long> xmlOperation = request.Long("Operation");
    // "Operation" is required, while a missing "JobID" is passed on as -1. Both outputs are set
    // after this last check, so a failure leaves them untouched.
    if (!xmlOperation) return -1;
    *operation = getJobOperationForOrdo(int32_t(*xmlOperation));
    *jobId = int32_t(request.Long("JobID").value_or(-1));
    return 0;
}

// The converted protocol code, not the XML number, decides how "Param" is read: as a number looked
// up in a table, as a text, or not at all. The operation is stored before "Param" is checked, so
// on failure it may already have changed while the parameter has not.
int bidi_mirva_getindata_for_DeviceOperation(BidiCommonRec *record, const char *text, int length,
                                             int32_t *operation, uint32_t *parameter) {
    if (operation == nullptr || parameter == nullptr) return -1;
    const Request request(record, text, length);
    if (!request.parsed()) return -1;
    const std::optional<long> xmlOperation = request.Long("Operation");
    *operation = getDeviceOperationForOrdo(int32_t(xmlOperation.value_or(-1)));
    int32_t value = 0;
    switch (*operation) {
        case 26:
        case 30:
        case 36:
        case 37:
            // A missing "Param" is looked up as -1. A number without a row, or an operation
            // without a table, fails the request.
            if (!getDeviceOperationValFromOpeParamTbl(int32_t(request.Long("Param").value_or(-1)),
                                                      getOpeParamTbl(*operation), &value))
                return -1;
            break;
        case 21:
            if (!getDeviceOperationCRGCounterForOrdo(int32_t(request.Long("Param").value_or(-1)),
                                                     &value))
                return -1;
            break;
        case 32: {
            const std::optional<std::string> param = request.Text("Param");
            // "Param" is a text for this operation and must match the table's spelling exactly;
            // "Wired" gives 0.
            if (!param || !getDeviceOperationInterfaceChangeVal(param->c_str(), &value)) return -1;
            break;
        }
        default:
            // Other operations ignore "Param" and get parameter 0. An operation number that is
            // present but unknown ends here too and succeeds with operation 0; a missing one
            // fails.
            if (!xmlOperation) return -1;
    }
    *parameter = uint32_t(value);
    return 0;
}

int bidi_mirva_getindata_for_GetData(BidiCommonRec *record, const char *text, int length,
                                     std::vector<uint32_t> *ids) {
    // An XML ID without a protocol id stays in the list as 0 instead of being dropped, so the ids
    // keep the count and order of the request.
    return ReadIds(
        record, text, length, "IDList",
        [](long id) { return uint32_t(convertXml2Ordo(int32_t(id))); }, ids);
}

std::optional<SecretBytes> bidi_mirva_getindata_for_SetData(BidiCommonRec *record, const char *text,
                                                            int length) {
    const Request request(record, text, length);
    if (!request.parsed()) return std::nullopt;
    const int count = request.DictCount("ItemList");
    // Every item takes at least its 6-byte header, so more could never fit one block.
    if (count == 0 || std::size_t(count) > kSetDataItemsLimit / 6) return std::nullopt;
    std::vector<SecretBytes> items;
    // One bad item spoils the whole request. The loop still visits the remaining items, but
    // nothing more is collected and no block is built.
    bool failed = false;
    for (int i = 0; i < count; ++i) {
        // An item that did not open is skipped without CloseDict, since there is nothing to close.
        if (!request.OpenDict("ItemList", i)) {
            failed = true;
            continue;
        }
        // A missing "ID" is looked up as -1, and an ID without a row becomes protocol id 0.
        const long id = request.Long("ID").value_or(-1);
        std::optional<SecretBytes> item =
            MakeSetDataItem(uint32_t(convertXml2Ordo(int32_t(id))), request);
        // MakeSetDataItem reads its value through the request, so the dictionary must stay open
        // until it returns. Closing before the test covers both outcomes.
        request.CloseDict();
        if (!item) {
            failed = true;
            continue;
        }
        if (!failed) items.push_back(std::move(*item));
    }
    if (failed) return std::nullopt;
    return MakeSetDataBlock(items);
}

int bidi_mirva_makexmldata_for_GetJobIdList(BidiCommonRec *record, uint8_t command, uint8_t error,
                                            const uint32_t *ids, uint16_t count, char **text,
                                            int *length) {
    XmlValues values = CommandAndError(command, error);
    // With no jobs the "JobList" entry is left out altogether; it is not written as an empty
    // array.
    if (error == 0 && count != 0 && ids != nullptr)
        values.push_back(XmlLongArray("JobList", std::vector<long>(ids, ids + count)));
    return MakeXmlDocument(record, values, text, length);
}

int bidi_mirva_makexmldata_for_JobOperation(BidiCommonRec *record, uint8_t command, uint8_t error,
                                            char **text, int *length) {
    return MakeXmlDocument(record, CommandAndError(command, error), text, length);
}

int bidi_mirva_makexmldata_for_DeviceOperation(BidiCommonRec *record, uint8_t command,
                                               uint8_t error, int32_t operation, uint32_t value,
                                               char **text, int *length) {
    XmlValues values = CommandAndError(command, error);
    if (error == 0) {
        values.push_back(XmlLongValue("Operation", getDeviceOperationForXml(operation)));
        // The results of these operations are protocol codes, translated back through the
        // operation's own table. A code without a row leaves out "Result" while "Operation" is
        // still written. Results of other operations are written as the plain number.
        if (operation == 27 || operation == 29 || operation == 31 || operation == 33) {
            int32_t xml = 0;
            if (getDeviceOperationStrFromOpeParamTbl(int32_t(value), getOpeParamTbl(operation),
                                                     &xml))
                values.push_back(XmlLongValue("Result", xml));
        } else {
            values.push_back(XmlLongValue("Result", long(value)));
        }
    }
    return MakeXmlDocument(record, values, text, length);
}

int bidi_mirva_makexmldata_for_SetData(BidiCommonRec *record, uint8_t command, uint8_t error,
                                       const uint32_t *ids, uint8_t count, char **text,
                                       int *length) {
    XmlValues values = CommandAndError(command, error);
    if (error == 0) {
        std::vector<long> xmlIds;
        // A null ids pointer gives an empty "IDList". The counter is as narrow as count, but the
        // loop ends even at 255, because i stops on reaching count. An id without a row is listed
        // as -1.
        for (uint8_t i = 0; ids != nullptr && i < count; ++i)
            xmlIds.push_back(convertOrdo2Xml(int32_t(ids[i])));
        values.push_back(XmlLongArray("IDList", xmlIds));
    }
    return MakeXmlDocument(record, values, text, length);
}

int bidi_mirva_makexmldata_for_GetData(BidiCommonRec *record, std::span<const uint8_t> reply,
                                       uint8_t failureByte, char **text, int *length) {
    // The decoder supplies the complete list of values, so nothing is added here.
    return MakeXmlDocument(record, DecodeGetDataReply(reply, failureByte), text, length);
}

int makeInXmlAreaInfo(BidiCommonRec *record, char **text, int *length) {
    return MakeXmlDocument(record, {XmlLongValue("Command", 5), XmlLongValue("IDList", kAreaItem)},
                           text, length);
}

// Succeeds for any reply that parses, even one without the area item; *area then keeps its old
// value, so callers must look at it and not only at the result.
int analyzeOutXmlAreaInfo(BidiCommonRec *record, const char *text, int length, char **area) {
    if (area == nullptr) return -1;
    const Request reply(record, text, length);
    if (!reply.parsed()) return -1;
    const int count = reply.DictCount("ItemList");
    for (int i = 0; i < count; ++i) {
        if (!reply.OpenDict("ItemList", i)) continue;
        if (reply.Long("ID").value_or(-1) == kAreaItem) {
            if (const std::optional<std::string> name = reply.Text("Item")) {
                // The old text is freed, so *area must be null or come from malloc on entry. If
                // several items match, the last one stays.
                std::free(*area);
                *area = strdup(name->c_str());
            }
        }
        reply.CloseDict();
    }
    return 0;
}

int z_GetAreaInfo(CommContext *context, long flag, char **area) {
    BidiCommonRec *record = DeviceRecordOf(context);
    if (context == nullptr || context->adminTable == nullptr ||
        context->adminTable->analyzeXml == nullptr || record == nullptr || area == nullptr)
        return -1;
    // With flag 0 nothing is sent and *area stays as it is, but the arguments above must still be
    // valid.
    if (flag == 0) return 0;
    char *request = nullptr;
    int requestLength = 0;
    if (makeInXmlAreaInfo(record, &request, &requestLength) != 0) {
        // Freeing is harmless if no text was made, since the pointer starts as null.
        std::free(request);
        return -1;
    }
    char *reply = nullptr;
    int replyLength = 0;
    const int result =
        context->adminTable->analyzeXml(context, request, requestLength, &reply, &replyLength);
    // The reply is read only when the call succeeded. The outcome of reading it is not returned,
    // so a result of 0 does not prove that a name was found.
    if (result == 0) analyzeOutXmlAreaInfo(record, reply, replyLength, area);
    // Both texts belong to this function once the call is over; the area name was copied with
    // strdup and outlives them.
    std::free(request);
    std::free(reply);
    return result;
}

}  // namespace zv::comm
