// The extended queries of newer printers: status, consumables, job identifiers, job entries and
// data items, all through method 12 of the printer object. The records the queries fill own
// allocated parts; the matching free function releases them.
//
// Results: 0 on success; -50 for a missing record or output, for a parameter block that cannot
// be allocated, for more than 63 identifiers (nothing is sent) and for a status reply without
// data; otherwise the method call's result unchanged. A failed call leaves the record as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/export.h"
#include "comm/ordo/ordo_session.h"

struct ordoExString {
    uint16_t codeSet;
    uint8_t length;
    char *text;  // a zero-terminated copy; null for an empty text
};

struct ordoExJobDetail {
    uint16_t innerLength;
    uint32_t *words;  // 8 words; null when the inner length is 0
    ordoExString text1;
    ordoExString text2;
};

struct ordoExJobEntry {
    uint16_t entryLength;
    ordoExJobDetail *detail;
};

struct ordoExJobInfo {
    uint8_t kind;
    uint8_t result;
    uint16_t count;
    ordoExJobEntry *entries;
};

struct ordoExList {
    uint8_t kind;
    uint8_t result;
    uint16_t count;
    uint32_t *values;
};

struct ordoExStatus {
    uint8_t kind;
    uint8_t result;
    uint16_t valueA;
    uint32_t *statusWords;  // 22 words
    uint16_t blockLength;
    uint32_t *block;  // 7 words, null when the block length is 0
    uint16_t jobEntryCount;
    uint32_t *jobEntries;  // jobEntryCount entries of 7 words
    uint16_t valueCount;
    uint32_t *values;
    ordoExJobEntry *jobSize;  // one entry
};

inline constexpr std::size_t kOrdoExStatusWords = 22;
inline constexpr std::size_t kOrdoExBlockWords = 7;
inline constexpr std::size_t kOrdoExDetailWords = 8;
inline constexpr std::size_t kOrdoExConsumableWords = 12;
inline constexpr std::size_t kOrdoExMaxIds = 63;

extern "C" {

ZV_EXPORT int32_t glue_exGetStatus(ordoGlueRec *glue, uint8_t kind, ordoExStatus *status);
ZV_EXPORT int32_t glue_exGetConsumableStatus(ordoGlueRec *glue, uint8_t kind, ordoExList *list);
ZV_EXPORT int32_t glue_exGetJobIdList(ordoGlueRec *glue, uint8_t kind, ordoExList *list);
// `header` is {u8 request kind, u8 n} in memory order; `ids` holds n identifiers.
ZV_EXPORT int32_t glue_exGetJobInfo(ordoGlueRec *glue, const uint8_t *header, const uint32_t *ids,
                                    ordoExJobInfo *info);
// The reply buffer is allocated (malloc) and handed over unparsed in *reply, also when the call
// failed; the caller frees it.
ZV_EXPORT int32_t glue_exGetData(ordoGlueRec *glue, const uint8_t *header, const uint32_t *ids,
                                 uint8_t **reply, uint32_t *replyLength);

ZV_EXPORT void glue_exFreeStatus(ordoExStatus *status);
ZV_EXPORT void glue_exFreeList(ordoExList *list);
ZV_EXPORT void glue_exFreeJobInfo(ordoExJobInfo *info);

}  // extern "C"

namespace zv::ordo {

// The reply of a method call: a zero-filled buffer of its capacity and the bytes received.
struct MethodReply {
    std::vector<uint8_t> bytes;
    uint32_t received = 0;
    std::span<const uint8_t> data() const { return {bytes.data(), received}; }
};

// Calls a method with a reply buffer of `capacity` bytes (0: the session's receive size).
int32_t call_method(ordoGlueRec *glue, uint32_t object, uint16_t method,
                    std::span<const uint8_t> parameters, MethodReply &reply,
                    std::size_t capacity = 0);

// The reply parsers; false when the reply does not hold its header. Counts are clamped to the
// records that arrived. On false the record is left untouched.
bool parse_ex_status(std::span<const uint8_t> reply, ordoExStatus &out);
bool parse_ex_consumables(std::span<const uint8_t> reply, ordoExList &out);
bool parse_ex_job_ids(std::span<const uint8_t> reply, ordoExList &out);
bool parse_ex_job_info(std::span<const uint8_t> reply, ordoExJobInfo &out);

// Frees count job entries with their details and texts, then the array; null is ignored.
void free_ex_job_entries(ordoExJobEntry *entries, std::size_t count);

}  // namespace zv::ordo
