// What the client learned of the printer's jobs, binders (a job's grouping of documents) and
// documents: three singly linked lists, the readers that add Get2 reply data to them, searches,
// deletes and the handle lists written from them. The client record holds one of each and
// releases them when the connection closes.
//
// Get2 reply data: per object a u32 handle, a u16 entry count and that many entries {u16 id,
// u16 length, value}. The data carries no length of its own, so the readers take its byte length
// after the data. Every reader steps from entry to entry by the entry's length, skips ids it does
// not know, and checks each value against its entry before reading it.
#pragma once

#include <cstdint>

#include "base/export.h"
#include "comm/common/mcd_handle.h"
#include "comm/ordo/ordo_session.h"
#include "comm/ordo/ordo_values.h"

extern "C" {

struct JobAttrList {
    uint32_t job;
    uint8_t jobName[36];  // String8 cut to 32 bytes
    uint32_t jobNameCodeSet;
    uint8_t ownerName[36];
    uint32_t ownerNameCodeSet;
    // A String8 of the text in bytes 48 to 63 of attribute 280 (up to its first zero), then the
    // whole 64-byte value at 33.
    uint8_t area280[97];
    uint8_t state[3];  // the first three bytes of attribute 283
    uint8_t spare[4];
    uint32_t statusCode;
    uint16_t copies;
    uint32_t cleared;
    uint32_t value275;
    uint32_t value277;
    uint32_t value2006;
    DateTimeRec dateTime;
    uint32_t binders[16];  // zero after the last; none when the printer lists more than 15
    uint32_t documents[16];
    JobAttrList *next;
};

struct BinderAttrList {
    uint32_t binder;
    uint16_t copies;
    uint32_t job;
    uint8_t value2008;
    uint8_t state;  // attribute 2227
    uint32_t documents[15];
    BinderAttrList *next;
};

struct DocumentAttrList {
    uint32_t document;
    uint16_t copies;
    uint32_t parent;  // the binder or job it belongs to
    DocumentAttrList *next;
};

// With a null list a new zero-filled entry, else a new entry appended at the end (returned);
// null when out of memory.
ZV_EXPORT JobAttrList *create_JobAttrList(JobAttrList *list);
ZV_EXPORT BinderAttrList *create_BinderAttrList(BinderAttrList *list);
ZV_EXPORT DocumentAttrList *create_DocumentAttrList(DocumentAttrList *list);

// The existing entry of that job (binders: of that job; documents: as the search finds it), or a
// new entry at the end, the head set when the list was empty. New binder and document entries
// get the parent handle; a new job entry's handle is left for the caller.
ZV_EXPORT JobAttrList *append_JobAttrList(JobAttrList **head, uint32_t job);
ZV_EXPORT BinderAttrList *append_BinderAttrList(BinderAttrList **head, uint32_t job);
ZV_EXPORT DocumentAttrList *append_DocumentAttrList(DocumentAttrList **head, uint32_t parent,
                                                    uint32_t document);

ZV_EXPORT JobAttrList *search_JobAttrDataFromBuf(JobAttrList *list, uint32_t job);
// With a document handle other than 0 the first entry of that document, else the first of that
// parent.
ZV_EXPORT DocumentAttrList *search_DocumentAttrDataFromBuf(DocumentAttrList *list, uint32_t parent,
                                                           uint32_t document);
// Among the job's binders: a binder of state 0 ends the walk; of those with state 2 the one with
// most copies (the earlier on a tie) wins. When a binder of another non-zero state was seen, the
// best state-2 binder (null when none); otherwise the binder that ended the walk, or null.
ZV_EXPORT BinderAttrList *search_BinderAttrDataFromBuf(BinderAttrList *list, uint32_t job);

// Unlink and free the first entry of that job (jobs, binders) or parent (documents).
ZV_EXPORT void delete_JobAttrList(JobAttrList **head, uint32_t job);
ZV_EXPORT void delete_BinderAttrList(BinderAttrList **head, uint32_t job);
ZV_EXPORT void delete_DocumentAttrList(DocumentAttrList **head, uint32_t parent);

ZV_EXPORT JobAttrList *dispose_JobAttrList(JobAttrList *list);
ZV_EXPORT BinderAttrList *dispose_BinderAttrList(BinderAttrList *list);
ZV_EXPORT DocumentAttrList *dispose_DocumentAttrList(DocumentAttrList *list);

// Append one entry per object answered to the list. 0; -50 when the data or the head is missing
// (missing data with a head disposes the list); -108 when an entry cannot be allocated (the whole
// list is disposed, the head null); 2 when an object or value runs past the data or a value is
// shorter than its layout (the entries this call appended are freed, the list stays as it was).
ZV_EXPORT int32_t get_JobAttrList_FromGet2(const uint8_t *data, uint32_t length, uint32_t objects,
                                           JobAttrList **head);
ZV_EXPORT int32_t get_BinderAttrList_FromGet2(const uint8_t *data, uint32_t length,
                                              uint32_t objects, BinderAttrList **head);
ZV_EXPORT int32_t get_DocumentAttrList_FromGet2(const uint8_t *data, uint32_t length,
                                                uint32_t objects, DocumentAttrList **head);

// Write the job handles (other than 0), or each job's binder or document handles up to its first
// zero, to `handles` of `capacity` bytes. 0; -50 for a missing output; -108 when fewer than 4
// bytes remain before a handle (what was written and its count stay).
ZV_EXPORT int32_t get_ObjectHandleListFromBuf(const JobAttrList *list, uint32_t *handles,
                                              uint32_t *count, uint32_t capacity);
ZV_EXPORT int32_t get_BinderObjectHandleListFromBuf(const JobAttrList *list, uint32_t *handles,
                                                    uint32_t *count, uint32_t capacity);
ZV_EXPORT int32_t get_DocumentObjectHandleListFromBuf(const JobAttrList *list, uint32_t *handles,
                                                      uint32_t *count, uint32_t capacity);

// The larger (unsigned) of `code` and the largest status code in the record's job list.
ZV_EXPORT uint32_t compare_And_Get_StatusCode(ordoGlueRec *glue, uint32_t code);
// Copies 50 bytes when both handles hold exactly 50; answers 0.
ZV_EXPORT int32_t copy_BinderFinList(McdHandle source, McdHandle destination);
// Grows the destination to the source's size when smaller and copies the source's bytes; 0 or the
// size query's error.
ZV_EXPORT int32_t copy_BinderBinInfo(McdHandle source, McdHandle destination);

}  // extern "C"
