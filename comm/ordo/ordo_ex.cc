/*
 * Sends queries to object 601 through method 12 and unpacks the replies into structures built with
 * calloc, malloc and realloc. A request goes from a parameter block through callExtended to
 * call_method, and a successful reply goes to its parse function. Parsing insists on the 4-byte
 * header but accepts a reply that ends early, leaving the missing fields 0. Each result is built
 * in a local and then assigned over the caller's structure without freeing what that held, so an
 * earlier result must be released first with the matching glue_exFree function.
 */
#include "comm/ordo/ordo_ex.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "comm/ordo/ordo_cursor.h"
#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_values.h"

using namespace zv::ordo;

namespace {

constexpr int32_t kMissing = -50;
constexpr uint32_t kPrinter = 601;
constexpr uint16_t kExtendedMethod = 12;
constexpr std::size_t kHeader = 4;

// Reads up to `count` words into a zero-filled allocation of `count` words; the reply may end
// early, the rest stays 0. Null when the allocation fails.
uint32_t *readWords(Cursor &in, std::size_t count) {
    auto *words = static_cast<uint32_t *>(std::calloc(count, sizeof(uint32_t)));
    for (std::size_t i = 0; i < count; ++i) {
        uint32_t w = 0;
        // Reading goes on even without an allocation, so the cursor moves on equally and the
        // fields after the words are still found.
        if (!in.u32(w)) break;
        if (words != nullptr) words[i] = w;
    }
    return words;
}

// A count the reply claims, cut to the records of `width` bytes that arrived.
uint16_t clamped(uint16_t claimed, const Cursor &in, std::size_t width) {
    // With 10 records claimed, 9 bytes left and a width of 4, the answer is 2.
    return uint16_t(std::min<std::size_t>(claimed, in.left() / width));
}

// A code-set text inside one entry: u16 code set, u8 length, the bytes.
void readText(Cursor &in, ordoExString &out) {
    out = {};
    uint8_t length = 0;
    // A text that announces more bytes than are left is dropped: `text` stays null and `length` 0,
    // though the code set is kept.
    if (!in.u16(out.codeSet) || !in.u8(length) || in.left() < length) return;
    if (length != 0) {
        out.text = static_cast<char *>(std::malloc(std::size_t(length) + 1));
        // When the allocation fails, the length stays 0 to match the null text. The skip below
        // still runs, so the next text is read from its own start.
        if (out.text != nullptr) {
            std::memcpy(out.text, in.here(), length);
            out.text[length] = '\0';
            out.length = length;
        }
    }
    in.skip(length);
}

void freeDetail(ordoExJobDetail *detail) {
    // A detail is null when its allocation failed in readDetail; the entry is kept all the same.
    if (detail == nullptr) return;
    std::free(detail->words);
    std::free(detail->text1.text);
    std::free(detail->text2.text);
    std::free(detail);
}

// One entry's detail, read only from the entry's own bytes.
ordoExJobDetail *readDetail(std::span<const uint8_t> entry) {
    auto *detail = static_cast<ordoExJobDetail *>(std::calloc(1, sizeof(ordoExJobDetail)));
    if (detail == nullptr) return nullptr;
    Cursor in(entry.data(), entry.size());
    // Null is answered only when out of memory; a short entry gives a detail with zeros for what
    // is missing.
    if (!in.u16(detail->innerLength)) return detail;
    if (detail->innerLength != 0) {
        // A separate cursor keeps the words inside the inner block: an inner length of 8 fills at
        // most two words, even when more bytes follow. `in` does not move meanwhile, hence the
        // skip before the texts.
        Cursor inner(in.here(), std::min<std::size_t>(in.left(), detail->innerLength));
        detail->words = readWords(inner, kOrdoExDetailWords);
    }
    // The 2 is the inner length word itself. In an entry of 30 bytes with an inner length of 20,
    // the texts start at byte 22.
    if (std::size_t(detail->innerLength) + 2 < entry.size()) {
        in.skip(std::min<std::size_t>(in.left(), detail->innerLength));
        readText(in, detail->text1);
        readText(in, detail->text2);
    }
    return detail;
}

// Reads `count` job entries at the cursor; each next entry starts 2 + its length after the last,
// whatever its inner layout holds. An entry of length 0 gives up the whole array (null, count
// 0). The count is cut to the entries that arrived.
ordoExJobEntry *readJobEntries(Cursor &in, uint16_t &count) {
    // An entry takes at least its 2-byte length, so 1000 claimed entries with 60 bytes left
    // allocate 30 slots, not 1000.
    const uint16_t wanted = clamped(count, in, 2);
    count = 0;
    if (wanted == 0) return nullptr;
    auto *entries = static_cast<ordoExJobEntry *>(std::calloc(wanted, sizeof(ordoExJobEntry)));
    if (entries == nullptr) return nullptr;
    uint16_t made = 0;
    while (made < wanted) {
        uint16_t length = 0;
        if (!in.u16(length)) break;
        if (length == 0) {
            zv::ordo::free_ex_job_entries(entries, made);
            return nullptr;
        }
        // For an entry cut short by the end of the reply, entryLength keeps the announced length
        // while the detail sees only the bytes that arrived.
        const std::size_t inside = std::min<std::size_t>(length, in.left());
        entries[made].entryLength = length;
        entries[made].detail = readDetail({in.here(), inside});
        ++made;
        in.skip(inside);
    }
    if (made == 0) {
        std::free(entries);
        return nullptr;
    }
    // This can be less than the slots allocated; free_ex_job_entries needs this number.
    count = made;
    return entries;
}

// The reply header; false when it is short or the data word is 0.
bool readHeader(Cursor &in, uint8_t &kind, uint8_t &result) {
    uint16_t data = 0;
    return in.u16(data) && in.u8(kind) && in.u8(result) && data != 0;
}

// Keeps an entry of kinds 101-104 when its bit of status word 2 is set.
bool keepEntry(uint32_t kind, uint32_t statusWord2) {
    static constexpr uint32_t kBits[] = {0x04, 0x08, 0x10, 0x20};
    // The range test must come first, as it guards the index. Kind 103 is kept when 0x10 is set.
    return kind >= 101 && kind <= 104 && (statusWord2 & kBits[kind - 101]) != 0;
}

// The parameter block {L, block}: the request kind alone, or kind, n and n identifiers.
bool makeBlock(const uint8_t *header, const uint32_t *ids, std::vector<uint8_t> &block) {
    const uint8_t n = header[1];
    // The length byte below holds 2 + 4n, which fits only up to n = 63 (254), so kOrdoExMaxIds
    // must not exceed that.
    if (n > kOrdoExMaxIds || (n != 0 && ids == nullptr)) return false;
    block.assign(1 + 2 + 4 * std::size_t(n), 0);
    // The length does not count its own byte: two identifiers give 10 in a block of 11 bytes.
    block[0] = uint8_t(2 + 4 * n);
    block[1] = header[0];
    block[2] = n;
    for (std::size_t i = 0; i < n; ++i) ordoPut32(block.data() + 3 + 4 * i, ids[i]);
    return true;
}

int32_t callExtended(ordoGlueRec *glue, std::span<const uint8_t> block, MethodReply &reply) {
    return call_method(glue, kPrinter, kExtendedMethod, block, reply);
}

template <typename Record, typename Parse>
int32_t kindQuery(ordoGlueRec *glue, uint8_t kind, Record *out, Parse parse) {
    if (glue == nullptr || out == nullptr) return kMissing;
    const uint8_t block[] = {1, kind};
    MethodReply reply;
    if (const int32_t rc = callExtended(glue, block, reply); rc != 0) return rc;
    return parse(reply.data(), *out) ? 0 : kMissing;
}

}  // namespace

int32_t zv::ordo::call_method(ordoGlueRec *glue, uint32_t object, uint16_t method,
                              std::span<const uint8_t> parameters, MethodReply &reply,
                              std::size_t capacity) {
    if (glue == nullptr) return kMissing;
    // Capacity 0 stands for the session's packet size; a negative size becomes 0 rather than a
    // huge unsigned number.
    if (capacity == 0) capacity = std::size_t(std::max(RecievePacketSize(glue->session), 0));
    reply.bytes.assign(capacity, 0);
    // Passed in as the room available. After a failed call it is set to 0, so the capacity is not
    // taken for data received.
    reply.received = uint32_t(capacity);
    // The length travels as a u16, so the parameters must not exceed 65535 bytes.
    const uint16_t length = uint16_t(parameters.size());
    const int32_t rc = glue_ordoExecuteMethod(glue, object, method, parameters.data(), &length,
                                              reply.bytes.data(), &reply.received);
    if (rc != 0) reply.received = 0;
    return rc;
}

void zv::ordo::free_ex_job_entries(ordoExJobEntry *entries, std::size_t count) {
    if (entries == nullptr) return;
    for (std::size_t i = 0; i < count; ++i) freeDetail(entries[i].detail);
    std::free(entries);
}

bool zv::ordo::parse_ex_status(std::span<const uint8_t> reply, ordoExStatus &out) {
    Cursor in(reply.data(), reply.size());
    ordoExStatus read{};
    if (!readHeader(in, read.kind, read.result)) return false;
    // With a non-zero result the reply is not read further, and the other fields of `out` keep
    // what they held.
    if (read.result != 0) {
        out.kind = read.kind;
        out.result = read.result;
        return true;
    }
    in.u16(read.valueA);
    read.statusWords = readWords(in, kOrdoExStatusWords);
    // Without the status words this is 0, and keepEntry then refuses every entry.
    const uint32_t word2 = read.statusWords != nullptr ? read.statusWords[2] : 0;
    // The length only decides whether a block is read; the number of words is fixed.
    if (in.u16(read.blockLength) && read.blockLength != 0)
        read.block = readWords(in, kOrdoExBlockWords);
    uint16_t entries = 0;
    in.u16(entries);
    entries = clamped(entries, in, 4 * kOrdoExBlockWords);
    bool gaveUp = false;
    for (uint16_t i = 0; i < entries; ++i) {
        uint32_t entry[kOrdoExBlockWords] = {};
        for (uint32_t &w : entry) in.u32(w);
        // Entries that are not kept are still read, since the values and the job size come after
        // the last one.
        if (gaveUp || !keepEntry(entry[0], word2)) continue;
        const std::size_t bytes = (read.jobEntryCount + 1u) * sizeof entry;
        // Held in a second pointer because a failed realloc leaves the old array allocated, and it
        // must still be freed.
        auto *grown = static_cast<uint32_t *>(std::realloc(read.jobEntries, bytes));
        if (grown == nullptr) {
            // The array cannot grow: it is given up and nothing more is kept.
            std::free(read.jobEntries);
            read.jobEntries = nullptr;
            read.jobEntryCount = 0;
            gaveUp = true;
            continue;
        }
        read.jobEntries = grown;
        // jobEntryCount counts entries, not words, so entry 2 starts at word 2 *
        // kOrdoExBlockWords.
        std::memcpy(read.jobEntries + read.jobEntryCount * kOrdoExBlockWords, entry, sizeof entry);
        ++read.jobEntryCount;
    }
    if (in.u16(read.valueCount)) {
        read.valueCount = clamped(read.valueCount, in, 4);
        if (read.valueCount != 0) read.values = readWords(in, read.valueCount);
    } else {
        read.valueCount = 0;
    }
    // The job size has the form of a single job entry, so the array reader serves with a count of
    // 1; the pointer is null when there is none.
    uint16_t one = 1;
    read.jobSize = readJobEntries(in, one);
    out = read;
    return true;
}

bool zv::ordo::parse_ex_consumables(std::span<const uint8_t> reply, ordoExList &out) {
    Cursor in(reply.data(), reply.size());
    ordoExList read{};
    if (!readHeader(in, read.kind, read.result)) return false;
    in.u16(read.count);
    // The count is kept as claimed and only decides whether words are read, so it does not give
    // the size of `values`.
    if (read.count != 0) read.values = readWords(in, kOrdoExConsumableWords);
    out = read;
    return true;
}

bool zv::ordo::parse_ex_job_ids(std::span<const uint8_t> reply, ordoExList &out) {
    Cursor in(reply.data(), reply.size());
    ordoExList read{};
    if (!readHeader(in, read.kind, read.result)) return false;
    in.u16(read.count);
    // Here the count does match the array: 100 claimed with 12 bytes left becomes 3.
    read.count = clamped(read.count, in, 4);
    if (read.count != 0) read.values = readWords(in, read.count);
    out = read;
    return true;
}

bool zv::ordo::parse_ex_job_info(std::span<const uint8_t> reply, ordoExJobInfo &out) {
    Cursor in(reply.data(), reply.size());
    ordoExJobInfo read{};
    if (!readHeader(in, read.kind, read.result)) return false;
    in.u16(read.count);
    // The call replaces the claimed count with the number of entries built, which
    // glue_exFreeJobInfo relies on.
    read.entries = readJobEntries(in, read.count);
    out = read;
    return true;
}

extern "C" {

int32_t glue_exGetStatus(ordoGlueRec *glue, uint8_t kind, ordoExStatus *status) {
    return kindQuery(glue, kind, status, parse_ex_status);
}

int32_t glue_exGetConsumableStatus(ordoGlueRec *glue, uint8_t kind, ordoExList *list) {
    return kindQuery(glue, kind, list, parse_ex_consumables);
}

int32_t glue_exGetJobIdList(ordoGlueRec *glue, uint8_t kind, ordoExList *list) {
    return kindQuery(glue, kind, list, parse_ex_job_ids);
}

int32_t glue_exGetJobInfo(ordoGlueRec *glue, const uint8_t *header, const uint32_t *ids,
                          ordoExJobInfo *info) {
    if (glue == nullptr || header == nullptr || info == nullptr) return kMissing;
    std::vector<uint8_t> block;
    if (!makeBlock(header, ids, block)) return kMissing;
    MethodReply reply;
    if (const int32_t rc = callExtended(glue, block, reply); rc != 0) return rc;
    return parse_ex_job_info(reply.data(), *info) ? 0 : kMissing;
}

int32_t glue_exGetData(ordoGlueRec *glue, const uint8_t *header, const uint32_t *ids,
                       uint8_t **reply, uint32_t *replyLength) {
    if (glue == nullptr || header == nullptr || reply == nullptr || replyLength == nullptr)
        return kMissing;
    std::vector<uint8_t> block;
    if (!makeBlock(header, ids, block)) return kMissing;
    MethodReply answer;
    // The code is not tested here: a failed call still hands over a buffer, with length 0, and the
    // caller must free it.
    const int32_t rc = callExtended(glue, block, answer);
    *reply = static_cast<uint8_t *>(std::calloc(std::max<std::size_t>(answer.bytes.size(), 1), 1));
    if (*reply == nullptr) return kMissing;
    // Copies the whole capacity; replyLength tells how much of it was received.
    std::memcpy(*reply, answer.bytes.data(), answer.bytes.size());
    *replyLength = answer.received;
    return rc;
}

void glue_exFreeStatus(ordoExStatus *status) {
    if (status == nullptr) return;
    std::free(status->statusWords);
    std::free(status->block);
    std::free(status->jobEntries);
    std::free(status->values);
    // jobSize has no count of its own, so the pointer decides between one entry and none.
    zv::ordo::free_ex_job_entries(status->jobSize, status->jobSize != nullptr ? 1 : 0);
    *status = {};
}

void glue_exFreeList(ordoExList *list) {
    if (list == nullptr) return;
    std::free(list->values);
    *list = {};
}

void glue_exFreeJobInfo(ordoExJobInfo *info) {
    if (info == nullptr) return;
    zv::ordo::free_ex_job_entries(info->entries, info->count);
    *info = {};
}

}  // extern "C"
