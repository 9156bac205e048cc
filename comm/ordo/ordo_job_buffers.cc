/*
 * Reads the printer's jobs with their binders and documents in batched Get2 calls and answers for
 * one job, either from lists kept in the glue record or from a fresh read.
 * glue_ordoGetJobListToBuf fills the kept lists, jobs first, because the handles of the binders
 * and documents to ask for are collected from the job entries. glue_ordoGetJobListToBuf_NotComm
 * and glue_ordoGetJobAttrFromBuf work from those kept lists. glue_ordoGetJobAttrFromPrn builds its
 * own short lists and frees them before it returns, leaving the kept ones alone. Both per-job
 * calls end in answerJob, so they share the same defaults and the same choice of copies.
 */
#include "comm/ordo/ordo_job_buffers.h"

#include <array>
#include <cstring>
#include <span>

#include "comm/ordo/ordo_attr_lists.h"
#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_reads.h"
#include "comm/ordo/ordo_support.h"
#include "comm/ordo/ordo_outputs.h"

using zv::ordo::put;
using zv::ordo::WorkHandle;

namespace {

constexpr int32_t kMissing = -50;

// The print job service and the class and list kind of its jobs.
constexpr uint32_t kJobService = 501;
constexpr uint16_t kJobClass = 201;
constexpr uint8_t kJobListKind = 22;

// What a job entry holds when the printer sends nothing for it.
constexpr uint8_t kNoBinderOutput = 11;

// The attributes of one Get2, at most eleven.
struct IdList {
    // jobIds can add eight plain attributes and three that depend on support, which fills the
    // array exactly. add() does not check for room, so a twelfth attribute needs a larger array.
    std::array<uint16_t, 11> ids{};
    uint16_t count = 0;
    void add(uint16_t id) { ids[count++] = id; }
};

IdList jobIds(ordoGlueRec *glue, uint32_t bits) {
    static constexpr uint16_t kAlways[] = {4, 6, 283, 275, 277, 2006, 9, 280};
    IdList list;
    // Bit i selects kAlways[i], so the order of the table is part of the meaning of `bits`: 0x4 is
    // index 2 and asks for 283, 0x80 is index 7 and asks for 280.
    for (std::size_t i = 0; i < std::size(kAlways); ++i) {
        if ((bits & (1u << i)) != 0) list.add(kAlways[i]);
    }
    if ((bits & 0x100) != 0 && glue_ordoSupportJobAttribute(glue, 0x2) != 0) list.add(2018);
    if ((bits & 0x200) != 0 && glue_ordoSupportJobAttribute(glue, 0x4) != 0) list.add(2027);
    if ((bits & 0x400) != 0 && glue_ordoSupportJobAttribute(glue, 0x40) != 0) list.add(2007);
    return list;
}

IdList binderIds(ordoGlueRec *glue, uint32_t bits) {
    IdList list;
    // 36 is asked for whatever the bits say, so the request is never empty. 2227 and 2027 below
    // depend on the printer's support alone, not on `bits`.
    list.add(36);
    if ((bits & 0x1) != 0 && glue_ordoSupportBinderAttribute(glue, 0x1) != 0) list.add(2007);
    if ((bits & 0x40) != 0 && glue_ordoSupportBinderAttribute(glue, 0x40) != 0) list.add(2008);
    if (glue_ordoSupportBinderAttribute(glue, 0x80) != 0) list.add(2227);
    if (glue_ordoSupportBinderAttribute(glue, 0x100) != 0) list.add(2027);
    return list;
}

IdList documentIds(uint32_t bits) {
    IdList list;
    list.add(36);
    if ((bits & 0x1) != 0) list.add(2007);
    return list;
}

// One batched Get2 of `objects` parsed by `parse` into `head`.
template <typename Entry, typename Parse>
int32_t readInto(ordoGlueRec *glue, const uint32_t *objects, uint32_t count, const IdList &ids,
                 Entry **head, Parse parse) {
    // The count goes out as 16 bits; without this test 65537 objects would be sent as 1.
    if (count > 0xFFFF) return kOrdoNoMemory;
    WorkHandle reply(RecievePacketSize(glue->session));
    if (reply.handle == nullptr) return kOrdoNoMemory;
    uint32_t size = 0;
    uint16_t answered = 0;
    const int32_t rc = glue_ordoGet2(glue, uint16_t(count), objects, ids.count, ids.ids.data(),
                                     reply.handle, &size, &answered);
    // The caller owns whatever hangs on *head, also after a failure: disposeKept clears the kept
    // lists, and glue_ordoGetJobAttrFromPrn disposes its own at the end.
    if (rc != 0) return rc;
    const std::span<const uint8_t> data = reply.bytes(size);
    // The parser is given the number of objects the printer answered, not the number asked for,
    // and the length of the span rather than the reported size.
    return parse(data.data(), uint32_t(data.size()), answered, head);
}

// Handles of a job's binders or documents, up to the first zero.
uint32_t childCount(const uint32_t (&children)[16]) {
    // Handles 5, 7, 0 give 2. A full array has no closing zero, so the bound of 16 is tested
    // before the element is read.
    uint32_t n = 0;
    while (n < 16 && children[n] != 0) ++n;
    return n;
}

void copyString8(uint8_t *out, const uint8_t *string8) {
    // The length byte is copied with the text, so a length of 5 copies 6 bytes. No terminator is
    // added, and `out` needs room for the longest string the entry can hold.
    if (out != nullptr) std::memcpy(out, string8, std::size_t(string8[0]) + 1);
}

// The outputs of both per-job answers.
struct JobOutputs {
    // The structure is filled by position from JOB_OUTPUT_ARGUMENTS, so both must keep the same
    // order. Swapping neighbours of one type, such as state1 and state2, would still compile. A
    // null pointer is an output the caller did not ask for.
    uint8_t *name;
    uint32_t *nameCodeSet;
    uint8_t *owner;
    uint32_t *ownerCodeSet;
    uint8_t *state1;
    uint8_t *state2;
    uint8_t *state3;
    uint32_t *stateWord;
    uint32_t *impressions;
    uint32_t *count277;
    uint32_t *size;
    DateTimeRec *time;
    uint8_t *clientIdName;
    uint8_t *clientIdRaw;
    uint32_t *binder;
    uint32_t *document;
    uint16_t *binderCopies;
    uint16_t *documentCopies;
    uint8_t *binderOutput;

    // The four state outputs share one request bit, so asking for one of them is enough to read
    // the attribute.
    bool anyState() const {
        return state1 != nullptr || state2 != nullptr || state3 != nullptr || stateWord != nullptr;
    }
};

// Fills the outputs from a job list and its binders and documents; 8 when the job is not there.
int32_t answerJob(JobAttrList *jobs, BinderAttrList *binders, DocumentAttrList *documents,
                  uint32_t job, const JobOutputs &o) {
    // Handle 0 marks the entry of an empty list, never a job.
    const JobAttrList *entry = job != 0 ? search_JobAttrDataFromBuf(jobs, job) : nullptr;
    // When the job is not found, the outputs in this block keep what the caller had in them; the
    // five binder and document outputs further down are written either way.
    if (entry != nullptr) {
        copyString8(o.name, entry->jobName);
        put(o.nameCodeSet, entry->jobNameCodeSet);
        copyString8(o.owner, entry->ownerName);
        put(o.ownerCodeSet, entry->ownerNameCodeSet);
        put(o.state1, entry->state[0]);
        put(o.state2, entry->state[1]);
        put(o.state3, entry->state[2]);
        put(o.stateWord, entry->statusCode);
        put(o.impressions, entry->value275);
        put(o.count277, entry->value277);
        put(o.size, entry->value2006);
        put(o.time, entry->dateTime);
        copyString8(o.clientIdName, entry->area280);
        // The area starts with a String8, copied above by its own length; the raw part is always
        // the 64 bytes at offsets 33 to 96.
        if (o.clientIdRaw != nullptr) std::memcpy(o.clientIdRaw, entry->area280 + 33, 64);
    }
    uint16_t binderCopies = 0;
    uint8_t binderOutput = kNoBinderOutput;
    uint32_t binderHandle = 0;
    uint32_t documentHandle = 0;
    if (const BinderAttrList *b = search_BinderAttrDataFromBuf(binders, job); b != nullptr) {
        // This value is provisional: with 1 here and 3 in the job entry the answer is 3, while a
        // job entry of 1 leaves the binder's number in place.
        binderCopies = b->copies;
        binderOutput = b->value2008;
        binderHandle = b->binder;
        // The binder's first document is the key for the document search below. If that search
        // finds nothing, this handle is still the one reported.
        documentHandle = b->documents[0];
    }
    uint16_t documentCopies = 0;
    if (const DocumentAttrList *d = search_DocumentAttrDataFromBuf(documents, job, documentHandle);
        d != nullptr) {
        documentCopies = d->copies;
        documentHandle = d->document;
    }
    // The job's own copies, when it asks for more than one, are what its binder prints.
    if (entry != nullptr && entry->copies > 1) binderCopies = entry->copies;
    put(o.binder, binderHandle);
    put(o.document, documentHandle);
    put(o.binderCopies, binderCopies);
    put(o.documentCopies, documentCopies);
    put(o.binderOutput, binderOutput);
    return entry != nullptr ? 0 : kOrdoJobNotFound;
}

void disposeKept(ordoGlueRec *glue) {
    // Each field takes the result of its dispose call; without the assignment the glue record
    // would go on pointing at a disposed list.
    glue->jobAttrList = dispose_JobAttrList(static_cast<JobAttrList *>(glue->jobAttrList));
    glue->binderAttrList =
        dispose_BinderAttrList(static_cast<BinderAttrList *>(glue->binderAttrList));
    glue->documentAttrList =
        dispose_DocumentAttrList(static_cast<DocumentAttrList *>(glue->documentAttrList));
}

// Binders (kind 0) or documents (kind 1) of every kept job, read into their kept list.
int32_t readChildren(ordoGlueRec *glue, bool binders) {
    const auto *jobs = static_cast<const JobAttrList *>(glue->jobAttrList);
    const int32_t room = RecievePacketSize(glue->session);
    WorkHandle buffer(room);
    if (buffer.handle == nullptr) return kOrdoNoMemory;
    auto *handles = static_cast<uint32_t *>(buffer.handle->data);
    uint32_t count = 0;
    const uint32_t capacity = uint32_t(buffer.handle->size);
    const int32_t rc = binders
                           ? get_BinderObjectHandleListFromBuf(jobs, handles, &count, capacity)
                           : get_DocumentObjectHandleListFromBuf(jobs, handles, &count, capacity);
    // No children is a success: no request is sent and the kept list stays as it was.
    if (rc != 0 || count == 0) return rc;
    if (binders) {
        // The parser writes straight into the field of the glue record, so a list left by a failed
        // read is still reached by disposeKept.
        auto **head = reinterpret_cast<BinderAttrList **>(&glue->binderAttrList);
        return readInto(glue, handles, count, binderIds(glue, 0x7F), head,
                        get_BinderAttrList_FromGet2);
    }
    auto **head = reinterpret_cast<DocumentAttrList **>(&glue->documentAttrList);
    return readInto(glue, handles, count, documentIds(0x1), head, get_DocumentAttrList_FromGet2);
}

// Reads and keeps the jobs; `listed` tells whether the job read itself got through.
int32_t readJobList(ordoGlueRec *glue, uint32_t *handles, uint32_t *capacity, uint16_t *count,
                    bool &listed) {
    WorkHandle objects(RecievePacketSize(glue->session));
    if (objects.handle == nullptr) return kOrdoNoMemory;
    uint32_t size = 0;
    uint16_t jobs = 0;
    int32_t rc = glue_ordoListObjects2(glue, kJobClass, kJobListKind, kJobService, 0,
                                       objects.handle, &size, &jobs);
    if (rc != 0) return rc;
    auto **head = reinterpret_cast<JobAttrList **>(&glue->jobAttrList);
    // An empty list differs from no list: glue_ordoGetJobAttrFromBuf gives kOrdoNoJobList only for
    // a null pointer, and kOrdoJobNotFound for a job missing from an empty list.
    if (jobs == 0) {
        // No jobs: an empty list is kept, one entry of handle 0 that no answer counts.
        *head = create_JobAttrList(nullptr);
        if (*head == nullptr) return kOrdoNoMemory;
    } else {
        // 0x7FF sets all eleven bits of jobIds, since the later per-job answers may want any of
        // these attributes.
        rc = readInto(glue, static_cast<const uint32_t *>(objects.handle->data), jobs,
                      jobIds(glue, 0x7FF), head, get_JobAttrList_FromGet2);
        if (rc != 0) return rc;
    }
    // From here on a failure no longer clears the caller's count: if 12 jobs were copied and the
    // binder read then fails, the caller gets the error together with the count 12.
    listed = true;
    rc = glue_ordoGetJobListToBuf_NotComm(glue, handles, capacity, count);
    if (rc != 0 || *count == 0) return rc;
    // jobIds asks for 2018 under this same support check.
    if (glue_ordoSupportJobAttribute(glue, 0x2) != 0) {
        if (rc = readChildren(glue, true); rc != 0) return rc;
    }
    return readChildren(glue, false);
}

}  // namespace

// The outputs as the two per-job calls receive them.
#define JOB_OUTPUT_ARGUMENTS                                                                \
    name, nameCodeSet, owner, ownerCodeSet, state1, state2, state3, stateWord, impressions, \
        count277, size, time, clientIdName, clientIdRaw, binder, document, binderCopies,    \
        documentCopies, binderOutput

extern "C" {

int32_t glue_ordoGetJobListToBuf(ordoGlueRec *glue, uint32_t *handles, uint32_t *capacity,
                                 uint16_t *count) {
    // Cleared before the other arguments are checked, so a refused call also leaves a count of 0.
    if (count != nullptr) *count = 0;
    if (glue == nullptr || handles == nullptr || capacity == nullptr || count == nullptr)
        return kMissing;
    // The old lists go before the printer is asked, so a failed read does not bring the previous
    // jobs back.
    disposeKept(glue);
    bool listed = false;
    const int32_t rc = readJobList(glue, handles, capacity, count, listed);
    if (rc != 0) {
        disposeKept(glue);
        if (!listed) *count = 0;
    }
    return rc;
}

int32_t glue_ordoGetJobListToBuf_NotComm(ordoGlueRec *glue, uint32_t *handles, uint32_t *capacity,
                                         uint16_t *count) {
    if (glue == nullptr) return kMissing;
    if (handles == nullptr || capacity == nullptr || count == nullptr) {
        // A missing output does more than refuse the call: it also drops the kept lists.
        disposeKept(glue);
        return kMissing;
    }
    uint32_t copied = 0;
    int32_t rc = get_ObjectHandleListFromBuf(static_cast<const JobAttrList *>(glue->jobAttrList),
                                             handles, &copied, *capacity);
    // The count is 16 bits wide; a list it cannot count is refused like one that does not fit.
    if (copied > 0xFFFF) {
        // Cast to 16 bits, 65536 would come out as 0; the caller gets 65535 and an error instead.
        copied = 0xFFFF;
        rc = kOrdoNoMemory;
    }
    *count = uint16_t(copied);
    if (rc != 0) disposeKept(glue);
    return rc;
}

int32_t glue_ordoGetJobAttrFromBuf(ordoGlueRec *glue, uint32_t job, ZV_ORDO_JOB_ATTR_OUTPUTS) {
    if (glue == nullptr) return kMissing;
    const JobOutputs outputs{JOB_OUTPUT_ARGUMENTS};
    auto *jobs = static_cast<JobAttrList *>(glue->jobAttrList);
    // answerJob runs before the test for a missing list, so even with kOrdoNoJobList the handles
    // and copies are set to 0 and the binder output to kNoBinderOutput.
    const int32_t rc =
        answerJob(jobs, static_cast<BinderAttrList *>(glue->binderAttrList),
                  static_cast<DocumentAttrList *>(glue->documentAttrList), job, outputs);
    return jobs == nullptr ? kOrdoNoJobList : rc;
}

int32_t glue_ordoGetJobAttrFromPrn(ordoGlueRec *glue, uint32_t job, ZV_ORDO_JOB_ATTR_OUTPUTS) {
    if (glue == nullptr) return kMissing;
    const JobOutputs o{JOB_OUTPUT_ARGUMENTS};
    // `bits` follows the numbering of jobIds and `binderBits` that of binderIds. The code set
    // outputs set no bit of their own.
    uint32_t bits = 0;
    uint32_t binderBits = 0;
    if (name != nullptr) bits |= 0x1;
    if (owner != nullptr) bits |= 0x2;
    if (o.anyState()) bits |= 0x4;
    if (impressions != nullptr) bits |= 0x8;
    if (count277 != nullptr) bits |= 0x10;
    if (size != nullptr) bits |= 0x20;
    if (time != nullptr) bits |= 0x40;
    if (clientIdName != nullptr || clientIdRaw != nullptr) bits |= 0x80;
    if (binder != nullptr) bits |= 0x100;
    if (document != nullptr) bits |= 0x200;
    if (binderCopies != nullptr) {
        // The copies may come from the job or from its binder, so the job's 2007, its binder
        // handles and the binder's 2007 are all requested.
        bits |= 0x400 | 0x100;
        binderBits |= 0x1;
    }
    if (binderOutput != nullptr) {
        bits |= 0x100;
        binderBits |= 0x40;
    }
    const bool documentCopiesAsked = documentCopies != nullptr;
    // 0x300 is 0x100 and 0x200 together: the document is found through the job's binder or,
    // without one, in the job's own list.
    if (documentCopiesAsked) bits |= 0x300;

    JobAttrList *jobs = nullptr;
    BinderAttrList *binders = nullptr;
    DocumentAttrList *documents = nullptr;
    // The reads sit in a lambda so that an early return still passes the three dispose calls
    // below.
    auto read = [&]() -> int32_t {
        int32_t rc = readInto(glue, &job, 1, jobIds(glue, bits), &jobs, get_JobAttrList_FromGet2);
        if (rc != 0) return rc;
        const JobAttrList *entry = search_JobAttrDataFromBuf(jobs, job);
        const BinderAttrList *chosen = nullptr;
        if (entry != nullptr && binderBits != 0 && glue_ordoSupportJobAttribute(glue, 0x2) != 0 &&
            entry->binders[0] != 0) {
            rc = readInto(glue, entry->binders, childCount(entry->binders),
                          binderIds(glue, binderBits), &binders, get_BinderAttrList_FromGet2);
            if (rc != 0) return rc;
            chosen = search_BinderAttrDataFromBuf(binders, job);
        }
        if (!documentCopiesAsked || entry == nullptr) return 0;
        uint32_t wanted = 0;
        // With a binder found, only its own document list counts, and the job's list is not tried
        // as a second choice.
        if (chosen != nullptr) {
            if (glue_ordoSupportBinderAttribute(glue, 0x100) != 0) wanted = chosen->documents[0];
        } else if (glue_ordoSupportJobAttribute(glue, 0x4) != 0) {
            wanted = entry->documents[0];
        }
        // No document to read is not an error; answerJob then reports 0 document copies.
        if (wanted == 0) return 0;
        return readInto(glue, &wanted, 1, documentIds(0x1), &documents,
                        get_DocumentAttrList_FromGet2);
    };
    int32_t rc = read();
    // After a failed read the outputs are left untouched. The lists must live until answerJob has
    // copied from them, so they are disposed only afterwards.
    if (rc == 0) rc = answerJob(jobs, binders, documents, job, o);
    dispose_JobAttrList(jobs);
    dispose_BinderAttrList(binders);
    dispose_DocumentAttrList(documents);
    return rc;
}

int32_t glue_ordoDisposeJobListBuf(ordoGlueRec *glue) {
    if (glue == nullptr) return kMissing;
    disposeKept(glue);
    return 0;
}

}  // extern "C"
