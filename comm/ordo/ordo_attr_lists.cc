/*
 * Keeps what Get2 replies say about the printer's jobs, binders and documents in three singly
 * linked lists and answers questions from them. Shared templates do the linking, and the exported
 * functions apply them to one entry type each. Reply data runs through readGet2, which has a
 * cursor walk the objects and passes each attribute to the entry type's reader. Searches, deletes
 * and handle writers then work on the finished lists. A function that takes a pointer to the head
 * may replace the head, so callers should reread it after the call.
 */
#include "comm/ordo/ordo_attr_lists.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>

#include "comm/ordo/ordo_cursor.h"
#include "comm/ordo/ordo_entries.h"
#include "comm/ordo/ordo_packet.h"

namespace {

using Value = std::span<const uint8_t>;

// Answered when a reply ends early or a value is too short. Entries from earlier calls survive it,
// whereas kOrdoNoMemory from readGet2 empties the list.
constexpr int32_t kCut = 2;
constexpr int32_t kMissing = -50;

using zv::ordo::lastEntry;

template <typename Entry>
Entry *createEntry(Entry *list) {
    return zv::ordo::newEntry(list);
}

// The callback is empty because entries hold their data inline. A field that owned memory would
// have to be freed here and in deleteFirst.
template <typename Entry>
Entry *disposeList(Entry *list) {
    return zv::ordo::disposeEntries(list, [](Entry &) {});
}

// The existing entry `found`, or a new one at the end of the list.
template <typename Entry>
Entry *appendEntry(Entry **head, Entry *found) {
    if (head == nullptr) return nullptr;
    if (found != nullptr) return found;
    Entry *entry = createEntry(*head);
    // With an empty list the new entry is linked to nothing yet, so it must become the head. After
    // a failed allocation this stores null again.
    if (*head == nullptr) *head = entry;
    return entry;
}

// Walks the addresses of the links rather than the entries, so removing the head and removing a
// later entry are the same assignment.
template <typename Entry, typename Match>
void deleteFirst(Entry **head, Match match) {
    if (head == nullptr) return;
    for (Entry **link = head; *link != nullptr; link = &(*link)->next) {
        if (match(**link)) {
            Entry *gone = *link;
            *link = gone->next;
            std::free(gone);
            return;
        }
    }
}

// This and the two wider readers leave `out` alone when the value is too short, and ignore bytes
// beyond the field's width.
bool readU8(Value v, uint8_t &out) {
    if (v.size() < 1) return false;
    out = v[0];
    return true;
}
bool readU16(Value v, uint16_t &out) {
    if (v.size() < 2) return false;
    out = ordoGet16(v.data());
    return true;
}
bool readU32(Value v, uint32_t &out) {
    if (v.size() < 4) return false;
    out = ordoGet32(v.data());
    return true;
}
// An object list whose handles go to `handles` (room for 15) when there are at most 15; the
// handles after the last stay zero.
bool readObjects(Value v, uint32_t *handles, std::size_t room) {
    uint32_t found[kOrdoObjectListKeep] = {};
    if (ordoSkipObjectList(v.data(), v.data() + v.size(), found) == nullptr) return false;
    // Clears the full target because it can be larger than `found`: a job's 16 slots keep a zero
    // after 15 handles, and that zero ends the walk in writeChildHandles.
    std::fill(handles, handles + room, 0u);
    std::copy(found, found + kOrdoObjectListKeep, handles);
    return true;
}
bool readName(Value v, uint8_t *text, uint32_t &codeSet) {
    uint16_t set = 0;
    if (get_String8CodeSetToBuf(v.data(), v.data() + v.size(), &set, text) == nullptr) return false;
    codeSet = set;
    return true;
}

// Called once per attribute. An unknown id answers true so that the walk goes on; false makes
// readGet2 drop all entries its call has added.
bool readJobEntry(JobAttrList &e, uint16_t id, Value v) {
    switch (id) {
        case 4: return readName(v, e.jobName, e.jobNameCodeSet);
        case 6: return readName(v, e.ownerName, e.ownerNameCodeSet);
        case 9:
            // The converter is given no length, so the 8 bytes it reads must be checked here.
            if (v.size() < 8) return false;
            ORDO2MacDateTime(v.data(), &e.dateTime, 0);
            return true;
        case 275: return readU32(v, e.value275);
        case 277: return readU32(v, e.value277);
        case 2006: return readU32(v, e.value2006);
        case 280: {
            if (v.size() < 64) return false;
            const uint8_t *text = v.data() + 48;
            // The length byte is 0 to 16: "AB" and a zero give 2, with the letters at 1 and 2,
            // while a text without a zero gives 16. The full value then fills 33 to 96, the end of
            // the array.
            e.area280[0] = uint8_t(std::find(text, text + 16, 0) - text);
            std::memcpy(e.area280 + 1, text, e.area280[0]);
            std::memcpy(e.area280 + 33, v.data(), 64);
            return true;
        }
        // The size test comes first because it guards both v[3] and the subtraction. With v[3] =
        // 2, 12 bytes pass, since (12 - 4) / 4 = 2, and 11 bytes fail.
        case 283:
            // Three state bytes, then a code count and its codes.
            if (v.size() < 4 || (v.size() - 4) / 4 < v[3]) return false;
            std::memcpy(e.state, v.data(), 3);
            return true;
        case 2007: return readU16(v, e.copies);
        case 2018: return readObjects(v, e.binders, 16);
        case 2027: return readObjects(v, e.documents, 16);
        default: return true;
    }
}

bool readBinderEntry(BinderAttrList &e, uint16_t id, Value v) {
    switch (id) {
        case 2007: return readU16(v, e.copies);
        // This is the handle that the binder search, append and delete match on; the binder's own
        // handle is stored by readGet2 through its member pointer.
        case 36: return readU32(v, e.job);
        case 2008: return readU8(v, e.value2008);
        case 2227: return readU8(v, e.state);
        case 2027: return readObjects(v, e.documents, 15);
        default: return true;
    }
}

bool readDocumentEntry(DocumentAttrList &e, uint16_t id, Value v) {
    switch (id) {
        case 2007: return readU16(v, e.copies);
        case 36: return readU32(v, e.parent);
        default: return true;
    }
}

// `handle` names the field that receives each object's own handle, and `readEntry` stores its
// attributes, so one walk serves all three entry types.
template <typename Entry, typename ReadEntry>
int32_t readGet2(const uint8_t *data, uint32_t length, uint32_t objects, Entry **head,
                 uint32_t Entry::*handle, ReadEntry readEntry) {
    if (head == nullptr) return kMissing;
    if (data == nullptr) {
        *head = disposeList(*head);
        return kMissing;
    }
    // The last entry from before this call marks where its additions begin; null means that the
    // list was empty and everything in it is new.
    Entry *const before = lastEntry(*head);
    // Takes back what this call appended, leaving the list as it was.
    auto cut = [&] {
        if (before == nullptr) {
            *head = disposeList(*head);
        } else {
            // If the list held two entries and the reply breaks off in its third object, whatever
            // follows the second entry is freed and that entry is the tail again.
            before->next = disposeList(before->next);
        }
        return kCut;
    };
    zv::ordo::Cursor at(data, length);
    switch (zv::ordo::readObjects(at, objects, head, before, handle, readEntry)) {
        case zv::ordo::ObjectsRead::whole: return 0;
        case zv::ordo::ObjectsRead::noMemory: *head = disposeList(*head); return kOrdoNoMemory;
        default: return cut();
    }
}

// Capacity counts bytes, not handles: 10 bytes take two handles, and the third is refused with 2
// bytes left and the count at 2. Both pointers must be non-null, since the constructor already
// writes the count.
class HandleWriter {
public:
    HandleWriter(uint32_t *handles, uint32_t *count, uint32_t capacity)
        : handles_(handles), count_(count), left_(capacity) {
        *count_ = 0;
    }
    bool put(uint32_t handle) {
        if (left_ < 4) return false;
        handles_[(*count_)++] = handle;
        left_ -= 4;
        return true;
    }

private:
    uint32_t *handles_;
    uint32_t *count_;
    uint32_t left_;
};

// Each job's handles of one kind up to the first zero.
int32_t writeChildHandles(const JobAttrList *list, uint32_t *handles, uint32_t *count,
                          uint32_t capacity, uint32_t (JobAttrList::*children)[16]) {
    if (handles == nullptr || count == nullptr) return kMissing;
    HandleWriter out(handles, count, capacity);
    for (; list != nullptr; list = list->next) {
        const uint32_t *child = list->*children;
        // A full array has no closing zero, so the index limit must be tested before the slot is
        // read.
        for (std::size_t i = 0; i < 16 && child[i] != 0; ++i)
            if (!out.put(child[i])) return kOrdoNoMemory;
    }
    return 0;
}

}  // namespace

extern "C" {

JobAttrList *create_JobAttrList(JobAttrList *list) {
    return createEntry(list);
}
BinderAttrList *create_BinderAttrList(BinderAttrList *list) {
    return createEntry(list);
}
DocumentAttrList *create_DocumentAttrList(DocumentAttrList *list) {
    return createEntry(list);
}

JobAttrList *append_JobAttrList(JobAttrList **head, uint32_t job) {
    // The head is tested here as well because the search argument reads *head before appendEntry
    // can check it. Until the caller sets a new entry's job, another append for that job finds
    // nothing and adds a second entry.
    return appendEntry(head, head == nullptr ? nullptr : search_JobAttrDataFromBuf(*head, job));
}

BinderAttrList *append_BinderAttrList(BinderAttrList **head, uint32_t job) {
    if (head == nullptr) return nullptr;
    // Matches on the job, so for a job with several binders this finds the first one in the list.
    BinderAttrList *found = *head;
    while (found != nullptr && found->job != job) found = found->next;
    BinderAttrList *entry = appendEntry(head, found);
    if (entry != nullptr && found == nullptr) entry->job = job;
    return entry;
}

DocumentAttrList *append_DocumentAttrList(DocumentAttrList **head, uint32_t parent,
                                          uint32_t document) {
    if (head == nullptr) return nullptr;
    DocumentAttrList *found = search_DocumentAttrDataFromBuf(*head, parent, document);
    DocumentAttrList *entry = appendEntry(head, found);
    // A found entry keeps its own parent, which can differ from `parent` when it was matched by
    // its document handle.
    if (entry != nullptr && found == nullptr) entry->parent = parent;
    return entry;
}

JobAttrList *search_JobAttrDataFromBuf(JobAttrList *list, uint32_t job) {
    while (list != nullptr && list->job != job) list = list->next;
    return list;
}

DocumentAttrList *search_DocumentAttrDataFromBuf(DocumentAttrList *list, uint32_t parent,
                                                 uint32_t document) {
    for (; list != nullptr; list = list->next) {
        if (document != 0 ? list->document == document : list->parent == parent) return list;
    }
    return nullptr;
}

// List order matters, as binders behind a state 0 are not looked at. States 2, 2, 0 with 3, 5 and
// 1 copies give the second binder; states 1, 0 give null; a state 0 met first is itself the
// answer.
BinderAttrList *search_BinderAttrDataFromBuf(BinderAttrList *list, uint32_t job) {
    BinderAttrList *best = nullptr;
    BinderAttrList *stopper = nullptr;
    bool sawNonZero = false;
    for (; list != nullptr; list = list->next) {
        if (list->job != job) continue;
        if (list->state == 0) {
            stopper = list;
            break;
        }
        sawNonZero = true;
        if (list->state == 2 && (best == nullptr || list->copies > best->copies)) best = list;
    }
    return sawNonZero ? best : stopper;
}

void delete_JobAttrList(JobAttrList **head, uint32_t job) {
    deleteFirst(head, [job](const JobAttrList &e) { return e.job == job; });
}
void delete_BinderAttrList(BinderAttrList **head, uint32_t job) {
    deleteFirst(head, [job](const BinderAttrList &e) { return e.job == job; });
}
// Removes one document per call, so a parent with three documents needs three calls.
void delete_DocumentAttrList(DocumentAttrList **head, uint32_t parent) {
    deleteFirst(head, [parent](const DocumentAttrList &e) { return e.parent == parent; });
}

// The caller's pointer still holds the old address afterwards and must be replaced by the returned
// value.
JobAttrList *dispose_JobAttrList(JobAttrList *list) {
    return disposeList(list);
}
BinderAttrList *dispose_BinderAttrList(BinderAttrList *list) {
    return disposeList(list);
}
DocumentAttrList *dispose_DocumentAttrList(DocumentAttrList *list) {
    return disposeList(list);
}

int32_t get_JobAttrList_FromGet2(const uint8_t *data, uint32_t length, uint32_t objects,
                                 JobAttrList **head) {
    return readGet2(data, length, objects, head, &JobAttrList::job, readJobEntry);
}
int32_t get_BinderAttrList_FromGet2(const uint8_t *data, uint32_t length, uint32_t objects,
                                    BinderAttrList **head) {
    return readGet2(data, length, objects, head, &BinderAttrList::binder, readBinderEntry);
}
int32_t get_DocumentAttrList_FromGet2(const uint8_t *data, uint32_t length, uint32_t objects,
                                      DocumentAttrList **head) {
    return readGet2(data, length, objects, head, &DocumentAttrList::document, readDocumentEntry);
}

int32_t get_ObjectHandleListFromBuf(const JobAttrList *list, uint32_t *handles, uint32_t *count,
                                    uint32_t capacity) {
    if (handles == nullptr || count == nullptr) return kMissing;
    HandleWriter out(handles, count, capacity);
    // A zero job handle is passed over and the walk continues, unlike the child lists, where a
    // zero ends that job's handles.
    for (; list != nullptr; list = list->next)
        if (list->job != 0 && !out.put(list->job)) return kOrdoNoMemory;
    return 0;
}
int32_t get_BinderObjectHandleListFromBuf(const JobAttrList *list, uint32_t *handles,
                                          uint32_t *count, uint32_t capacity) {
    return writeChildHandles(list, handles, count, capacity, &JobAttrList::binders);
}
int32_t get_DocumentObjectHandleListFromBuf(const JobAttrList *list, uint32_t *handles,
                                            uint32_t *count, uint32_t capacity) {
    return writeChildHandles(list, handles, count, capacity, &JobAttrList::documents);
}

uint32_t compare_And_Get_StatusCode(ordoGlueRec *glue, uint32_t code) {
    if (glue == nullptr) return code;
    // The list can only raise the result: code 5 with entries 3 and 9 gives 9, and an empty list
    // gives 5.
    for (auto *e = static_cast<const JobAttrList *>(glue->jobAttrList); e != nullptr; e = e->next)
        code = std::max(code, e->statusCode);
    return code;
}

int32_t copy_BinderFinList(McdHandle source, McdHandle destination) {
    constexpr int32_t kFinList = 50;
    int32_t from = 0, to = 0;
    // A failed size query or any other size skips the copy, and the answer is still 0, so the
    // result does not tell whether anything was copied.
    if (Mcd_Mem_GetHandleSize(source, &from) == MCD_NO_ERR &&
        Mcd_Mem_GetHandleSize(destination, &to) == MCD_NO_ERR && from == kFinList && to == kFinList)
        std::memcpy(destination->data, source->data, kFinList);
    return 0;
}

int32_t copy_BinderBinInfo(McdHandle source, McdHandle destination) {
    int32_t from = 0, to = 0;
    if (int rc = Mcd_Mem_GetHandleSize(source, &from); rc != MCD_NO_ERR) return rc;
    if (int rc = Mcd_Mem_GetHandleSize(destination, &to); rc != MCD_NO_ERR) return rc;
    // The destination grows but never shrinks: copying 20 bytes into 50 replaces the first 20 and
    // leaves the other 30 and the size as they were.
    if (to < from) {
        if (int rc = Mcd_Mem_SetHandleSize(destination, from); rc != MCD_NO_ERR) return rc;
    }
    // The data pointer is read after the resize, not kept from before it, and an empty source
    // copies nothing.
    if (from > 0) std::memcpy(destination->data, source->data, std::size_t(from));
    return 0;
}

}  // extern "C"
