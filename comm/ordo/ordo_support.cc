/*
 * Answers questions about what the printer supports from one word of bits per list, kept in the
 * client record. A constant row describes each list; support() takes the row, reads the list
 * through read_attribute_value on the first question, turns its identifiers into bits and sets the
 * row's flag in queriedOnce, so later questions need no read. The functions made by the macro only
 * pick the row. The identifier lists and the print modes use the same reader but cache nothing.
 */
#include "comm/ordo/ordo_support.h"

#include <cstdio>

#include "comm/ordo/ordo_reads.h"
#include "comm/ordo/ordo_values.h"

namespace zv::ordo {
namespace {

struct Bit {
    uint16_t id;
    uint32_t bit;
};

enum class ListKind { attributes, events };

// One cached query: where its list lies, how its identifiers map to bits, and its flag.
struct SupportQuery {
    const char *name;
    uint32_t object;
    uint16_t attribute;
    // A pointer to member, not an address, so that one constant row serves every client record.
    uint32_t ordoGlueRec::*word;
    // This row's flag in queriedOnce. It must differ from that of the other rows, or reading one
    // list would mark another as read too.
    uint32_t once;
    ListKind kind;
    std::span<const Bit> bits;
};

// Bits have meaning only within their own table: 2007 is 0x40 here but 0x1 in the binder table, so
// a mask must go to the query it was written for.
constexpr Bit kJobAttributes[] = {{2018, 0x2}, {2027, 0x4}, {2007, 0x40},
                                  {12, 0x80},  {7, 0x100},  {277, 0x200}};
constexpr Bit kBinderAttributes[] = {{2007, 0x1},   {2009, 0x2},   {2008, 0x40},
                                     {2227, 0x80},  {2027, 0x100}, {2301, 0x200},
                                     {2194, 0x400}, {275, 0x800},  {2337, 0x1000}};
constexpr Bit kExecJobOperations[] = {{11, 0x1},  {32, 0x2},  {33, 0x4}, {34, 0x8},
                                      {35, 0x10}, {68, 0x20}, {3, 0x80}};
// 341, 342 and 343 all give 0x100, and 350, 351 and 352 all give 0x400, so these two bits cannot
// tell which of the three was reported.
constexpr Bit kPrinterAttributes[] = {{2150, 0x1},  {2152, 0x2},  {2216, 0x4},  {2153, 0x8},
                                      {2154, 0x10}, {2321, 0x20}, {2356, 0x40}, {2396, 0x80},
                                      {341, 0x100}, {342, 0x100}, {343, 0x100}, {2425, 0x200},
                                      {350, 0x400}, {351, 0x400}, {352, 0x400}};
constexpr Bit kSuperVisorAttributes[] = {{1082, 0x1}, {1098, 0x2}, {1050, 0x4}};
constexpr Bit kFileBoxAttributes[] = {{10911, 0x1}};
constexpr Bit kPrinterEvents[] = {{153, 0x1}};
constexpr Bit kJobEvents[] = {{155, 0x1}, {58, 0x2}, {24, 0x4}, {18, 0x8}, {154, 0x10}};
constexpr Bit kDocumentAttributes[] = {{2313, 0x1}};
constexpr Bit kJobServiceAttributes[] = {{116, 0x1}, {89, 0x2}, {359, 0x4}};
constexpr Bit kFaxJobServiceAttributes[] = {{4140, 0x1}, {359, 0x2}, {363, 0x4}};
constexpr Bit kLookUpTableAttributes[] = {{11918, 0x1}, {179, 0x2}, {178, 0x4}};

const SupportQuery kJobAttribute{
    "job attributes",     501,           63, &ordoGlueRec::supportJobAttributes, 0x1,
    ListKind::attributes, kJobAttributes};
const SupportQuery kBinderAttribute{
    "binder attributes", 501, 64, &ordoGlueRec::supportBinderAttributes, 0x4, ListKind::attributes,
    kBinderAttributes};
const SupportQuery kExecJobOperation{
    "job operations",  501, 212, &ordoGlueRec::supportExecJobOperations, 0x8, ListKind::attributes,
    kExecJobOperations};
const SupportQuery kPrinterAttribute{"printer attributes",
                                     601,
                                     111,
                                     &ordoGlueRec::supportPrinterAttributes,
                                     0x20,
                                     ListKind::attributes,
                                     kPrinterAttributes};
const SupportQuery kSuperVisorAttribute{"supervisor attributes",
                                        101,
                                        1003,
                                        &ordoGlueRec::supportSuperVisorAttributes,
                                        0x40,
                                        ListKind::attributes,
                                        kSuperVisorAttributes};
const SupportQuery kFileBoxAttribute{"file box attributes",
                                     2002,
                                     169,
                                     &ordoGlueRec::supportFileBoxAttributes,
                                     0x80,
                                     ListKind::attributes,
                                     kFileBoxAttributes};
const SupportQuery kPrinterEvent{
    "printer events", 601,           80, &ordoGlueRec::supportPrinterEvents, 0x100,
    ListKind::events, kPrinterEvents};
const SupportQuery kJobEvent{"job events",     501,       80, &ordoGlueRec::supportJobEvents, 0x200,
                             ListKind::events, kJobEvents};
const SupportQuery kDocumentAttribute{"document attributes",
                                      501,
                                      65,
                                      &ordoGlueRec::supportDocumentAttributes,
                                      0x400,
                                      ListKind::attributes,
                                      kDocumentAttributes};
const SupportQuery kJobServiceAttribute{"job service attributes",
                                        501,
                                        135,
                                        &ordoGlueRec::supportJobServiceAttributes,
                                        0x800,
                                        ListKind::attributes,
                                        kJobServiceAttributes};
const SupportQuery kFaxJobServiceAttribute{"fax job service attributes",
                                           503,
                                           135,
                                           &ordoGlueRec::supportFaxJobServiceAttributes,
                                           0x1000,
                                           ListKind::attributes,
                                           kFaxJobServiceAttributes};
const SupportQuery kLookUpTableAttribute{"look-up table attributes",
                                         2021,
                                         169,
                                         &ordoGlueRec::supportLookUpTableAttributes,
                                         0x2000,
                                         ListKind::attributes,
                                         kLookUpTableAttributes};
// With no identifiers to map, the word is 0 after the first question: a mask of 0 answers 1,
// another mask 0.
const SupportQuery kSuperVisorEvent{
    "supervisor events", 101, 80, &ordoGlueRec::supportSuperVisorEvents, 0x4000,
    ListKind::events,    {}};

// A mask of several bits asks for any of them, not all: with a word of 0x6, mask 0x5 answers 1
// through 0x4, while mask 0x9 answers 0.
int32_t answer(const ordoGlueRec *glue, const SupportQuery &q, uint32_t mask) {
    if (mask == 0) return 1;
    return (glue->*q.word & mask) != 0 ? 1 : 0;
}

int32_t support(ordoGlueRec *glue, const SupportQuery &q, uint32_t mask) {
    if (glue == nullptr) return 0;
    if ((glue->queriedOnce & q.once) == 0) {
        // Set before the read, so a failed read counts as well and the printer is not asked again
        // for this list.
        glue->queriedOnce |= q.once;
        std::vector<uint8_t> value;
        const int32_t rc = read_attribute_value(glue, q.object, q.attribute, value);
        uint32_t &word = glue->*q.word;
        // Event words start from 0 even when the read failed. Attribute words are only added to,
        // so bits already in the record stay.
        if (q.kind == ListKind::events) word = 0;
        if (rc == 0) {
            // Order and repeats do not matter, since bits are ORed in, and an identifier outside
            // the table is passed over. Job events 155, 58 and 154 give 0x13, which the step below
            // cuts to 0x3.
            for (const uint16_t id : supported_identifiers(value)) {
                for (const Bit &b : q.bits) {
                    if (b.id == id) word |= b.bit;
                }
            }
            // A printer that reports both job-event forms is taken to report the first alone.
            if (q.word == &ordoGlueRec::supportJobEvents && (word & 0x1) != 0) word &= ~0x10u;
        } else {
            std::fprintf(stderr, "DEBUG: the printer's list of %s could not be read (%d)\n", q.name,
                         int(rc));
        }
    }
    return answer(glue, q, mask);
}

// The supported identifiers of one list attribute as native u32 in `handle`.
int32_t identifierList(ordoGlueRec *glue, uint16_t attribute, McdHandle handle, uint32_t *count) {
    if (glue == nullptr || handle == nullptr || count == nullptr) return -50;
    std::vector<uint8_t> value;
    const int32_t rc = read_attribute_value(glue, 501, attribute, value);
    if (rc != 0) return rc;
    const std::vector<uint16_t> ids = supported_identifiers(value);
    *count = uint32_t(ids.size());
    // Four bytes for each identifier, so 3 of them ask for 12; an empty list still asks for 1. The
    // count is already stored, so it describes the handle only when the result is 0.
    if (Mcd_Mem_SetHandleSize(handle, int32_t(std::max<std::size_t>(ids.size() * 4, 1))) !=
        MCD_NO_ERR)
        return -108;
    auto *out = static_cast<uint32_t *>(handle->data);
    for (std::size_t i = 0; i < ids.size(); ++i) out[i] = ids[i];
    return 0;
}

}  // namespace

// The bytes 00 02 07 E2 01 07 EB 00 announce two entries, 2018 with flag 1 and 2027 with flag 0,
// and give just 2018.
std::vector<uint16_t> supported_identifiers(std::span<const uint8_t> value) {
    std::vector<uint16_t> ids;
    if (value.size() < 2) return ids;
    const std::size_t count = ordoGet16(value.data());
    // `at` moves by 3 only after 3 bytes were found left, so the unsigned subtraction cannot wrap.
    // A count larger than the entries present ends the loop early.
    for (std::size_t i = 0, at = 2; i < count && value.size() - at >= 3; ++i, at += 3) {
        if (value[at + 2] == 1) ids.push_back(ordoGet16(&value[at]));
    }
    return ids;
}

// The record is used without a null check, so callers test it first. `value` is emptied before
// anything can fail and holds no old bytes on an error.
int32_t read_attribute_value(ordoGlueRec *glue, uint32_t object, uint16_t attribute,
                             std::vector<uint8_t> &value) {
    value.clear();
    McdHandle handle = Mcd_Mem_NewHandleClear(std::max(RecievePacketSize(glue->session), 1));
    if (handle == nullptr) return -108;
    uint32_t size = 0;
    const int32_t rc =
        glue_ordoListAttributesOpen(glue, object, 1, &attribute, handle, &size, nullptr);
    // The first 2 bytes are the identifier and are left out: a size of 10 gives 8 bytes. A shorter
    // reply leaves the value empty with a result of 0, so decoders must accept an empty value.
    if (rc == 0 && size >= 2) {
        const auto *data = static_cast<const uint8_t *>(handle->data);
        value.assign(data + 2, data + size);
    }
    Mcd_Mem_DisposeHandle(handle);
    return rc;
}

}  // namespace zv::ordo

using namespace zv::ordo;

extern "C" {

// A new list needs a word in the record, an unused flag, a table, a row, a line below and a
// declaration in the header.
#define ZV_SUPPORT_QUERY(name, table)                                  \
    int32_t glue_ordoSupport##name(ordoGlueRec *glue, uint32_t mask) { \
        return support(glue, table, mask);                             \
    }
ZV_SUPPORT_QUERY(JobAttribute, kJobAttribute)
ZV_SUPPORT_QUERY(BinderAttribute, kBinderAttribute)
ZV_SUPPORT_QUERY(ExecJobOperation, kExecJobOperation)
ZV_SUPPORT_QUERY(PrinterAttribute, kPrinterAttribute)
ZV_SUPPORT_QUERY(SuperVisorAttribute, kSuperVisorAttribute)
ZV_SUPPORT_QUERY(FileBoxAttribute, kFileBoxAttribute)
ZV_SUPPORT_QUERY(PrinterEvent, kPrinterEvent)
ZV_SUPPORT_QUERY(JobEvent, kJobEvent)
ZV_SUPPORT_QUERY(DocumentAttribute, kDocumentAttribute)
ZV_SUPPORT_QUERY(JobServiceAttribute, kJobServiceAttribute)
ZV_SUPPORT_QUERY(FaxJobServiceAttribute, kFaxJobServiceAttribute)
ZV_SUPPORT_QUERY(LookUpTableAttribute, kLookUpTableAttribute)
ZV_SUPPORT_QUERY(SuperVisorEvent, kSuperVisorEvent)
#undef ZV_SUPPORT_QUERY

int32_t glue_ordoSupportJobAttributeList(ordoGlueRec *glue, McdHandle handle, uint32_t *count) {
    return identifierList(glue, 63, handle, count);
}

int32_t glue_ordoSupportMethodList(ordoGlueRec *glue, McdHandle handle, uint32_t *count) {
    return identifierList(glue, 116, handle, count);
}

// Unlike the other lists, this value is a u8 count, then pairs of u8 mode and u8 flag. The bytes
// 03 02 01 03 00 07 01 give 0x100 for mode 2, nothing for mode 3 and 0x40 for mode 7, so 0x140.
int32_t glue_ordoSupport_PrintMode(ordoGlueRec *glue, uint32_t *modes) {
    if (modes == nullptr || glue == nullptr) return -50;
    *modes = 0;
    std::vector<uint8_t> value;
    const int32_t rc = read_attribute_value(glue, 501, 209, value);
    if (rc != 0) return rc;
    // A count of 0 for an empty value stops the loop before it subtracts 1 from a size of 0, which
    // would wrap.
    const std::size_t count = value.empty() ? 0 : value[0];
    for (std::size_t i = 0, at = 1; i < count && value.size() - at >= 2; ++i, at += 2) {
        if (value[at + 1] != 1) continue;
        switch (value[at]) {
            case 2: *modes |= 0x100; break;
            case 3: *modes |= 0x1; break;
            case 4: *modes |= 0x2; break;
            case 7: *modes |= 0x40; break;
            default: break;
        }
    }
    return 0;
}

}  // extern "C"
