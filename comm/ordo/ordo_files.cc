/*
 * Lists the forms, files and file boxes of a printer, collects their attributes and serves them to
 * C callers entry by entry. A list function gets object identifiers through list_objects, builds
 * an entry for each, asks for attributes with Get2 and stores the entries in the caller's handle;
 * the matching info function later copies one stored entry out without a request. The answer
 * parsers work on a staged copy, so a malformed answer changes no entry. Answers go to entries by
 * position, except where only some entries had an object to ask about; there the object identifier
 * decides.
 */
#include "comm/ordo/ordo_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "comm/ordo/ordo_cursor.h"
#include "comm/ordo/ordo_entries.h"
#include "comm/ordo/ordo_glue.h"
#include "comm/ordo/ordo_list_handle.h"
#include "comm/ordo/ordo_outputs.h"
#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_reads.h"
#include "comm/ordo/ordo_support.h"

using namespace zv::ordo;

namespace {

// Only glue_ordoGetFileBoxSize answers these two codes; the other functions here use
// kOrdoMissingArgument and kOrdoNoMemory.
constexpr int32_t kFamilyMissing = 15850;
constexpr int32_t kFamilyNoMemory = 15851;
// A listing of an empty container.
constexpr int32_t kEmpty = 30;
// A Get2 attribute the printer does not hold for these objects.
constexpr int32_t kAttributeRefused = 33;

constexpr uint16_t kFormClass = 1015;
constexpr uint16_t kFileClass = 201;
constexpr uint16_t kFileBoxClass = 1002;
constexpr uint32_t kSupervisor = 101;
constexpr uint32_t kFileBoxService = 2002;
// Limits the file requests only; forms and boxes are asked for all at once.
constexpr uint16_t kFilesPerGet2 = 10;

void put_string8(uint8_t *out, const uint8_t (&string8)[33]) {
    // Copies the length byte and the text it counts, so bytes behind them in `out` keep their old
    // content. Names are stored with at most 32 characters, so `out` needs room for 33 bytes.
    if (out != nullptr) std::memcpy(out, string8, std::size_t(string8[0]) + 1);
}

// The objects of a class, as host-order u32.
int32_t list_objects(ordoGlueRec *glue, uint16_t objectClass, uint8_t kind, uint32_t key1,
                     uint32_t key2, std::vector<uint32_t> &objects) {
    // Cleared first, so a failed listing leaves no identifiers of an earlier one.
    objects.clear();
    WorkHandle work(RecievePacketSize(glue->session));
    if (work.handle == nullptr) return kOrdoNoMemory;
    uint32_t size = 0;
    uint16_t count = 0;
    const int32_t rc =
        glue_ordoListObjects2(glue, objectClass, kind, key1, key2, work.handle, &size, &count);
    if (rc != 0) return rc;
    const std::span<const uint8_t> bytes = work.bytes(size);
    // The reported count is cut to the whole identifiers that arrived: a count of 4 with 10 bytes
    // gives 2.
    objects.resize(std::min<std::size_t>(count, bytes.size() / 4));
    std::memcpy(objects.data(), bytes.data(), objects.size() * 4);
    return 0;
}

// One Get2 answer: the records of the answered objects.
struct Answer {
    WorkHandle work;
    uint32_t size = 0;
    uint16_t answered = 0;
    explicit Answer(ordoGlueRec *glue) : work(RecievePacketSize(glue->session)) {}
    // The span points into the work handle, so it may be used only while this Answer lives.
    std::span<const uint8_t> data() const { return work.bytes(size); }
};

// Get2 of one attribute for all `objects`, at most `perRequest` objects a request.
int32_t get2_all(ordoGlueRec *glue, std::span<const uint32_t> objects, uint16_t perRequest,
                 uint16_t attribute, Answer &answer) {
    // The constructor of Answer cannot report a failed allocation, so it is tested here, before
    // the handle is used.
    if (answer.work.handle == nullptr) return kOrdoNoMemory;
    // The request carries a 16-bit count, so objects beyond 65535 are not asked for. A
    // `perRequest` of 0 puts them all in one request.
    const uint16_t count = uint16_t(std::min<std::size_t>(objects.size(), 0xFFFF));
    return glue_ordoGet2_ForObjCount(glue, count, perRequest == 0 ? count : perRequest,
                                     objects.data(), 1, &attribute, answer.work.handle,
                                     &answer.size, &answer.answered);
}

// Walks the answered objects' records, handing each attribute of object k to
// visit(k, object, id, value); false when a record runs past the data or `visit` refuses.
template <typename Visit>
bool walk_objects(std::span<const uint8_t> data, uint16_t answered, Visit &&visit) {
    // An object's record is its u32 identifier, a u16 number of entries and the entries
    // themselves. One cursor runs through all records, so each entry must be consumed exactly for
    // the next identifier to be read from the right place. `k` counts answered records and need
    // not be the object's place in the request.
    Cursor in(data.data(), data.size());
    for (uint16_t k = 0; k < answered; ++k) {
        uint32_t object = 0;
        uint16_t entries = 0;
        if (!in.u32(object) || !in.u16(entries)) return false;
        if (!walkEntries(in, entries, [&](uint16_t id, std::span<const uint8_t> value) {
                return visit(k, object, id, value);
            }))
            return false;
    }
    return true;
}

// Entry k takes answered object k; more answered objects than entries is malformed. The entries
// change only when the whole data reads.
template <typename Entry>
int32_t objects_into_entries(std::span<const uint8_t> data, uint16_t answered,
                             std::span<Entry> entries,
                             bool (*set)(Entry &, uint16_t, std::span<const uint8_t>)) {
    if (answered > entries.size()) return kOrdoStatusShort;
    std::vector<Entry> staged(entries.begin(), entries.end());
    const bool read = walk_objects(
        data, answered, [&](uint16_t k, uint32_t, uint16_t id, std::span<const uint8_t> value) {
            // The object identifier is not compared, so this fits only requests that name the
            // objects in entry order and are answered in that order. For a request over part of
            // the entries, use one of the parsers that match by identifier.
            return set(staged[k], id, value);
        });
    if (!read) return kOrdoStatusShort;
    std::copy(staged.begin(), staged.end(), entries.begin());
    return 0;
}

bool code_set_name(std::span<const uint8_t> value, uint16_t &codeSet, uint8_t (&name)[33]) {
    Cursor in(value.data(), value.size());
    uint16_t set = 0;
    uint8_t read[33] = {};
    // Both parts are read into locals first, so a short value changes neither output. The whole
    // zero-filled buffer is then copied, which leaves no tail of a longer earlier name.
    if (!in.u16(set) || !readString8(in, read, 32)) return false;
    codeSet = set;
    std::memcpy(name, read, sizeof read);
    return true;
}

bool date_time(std::span<const uint8_t> value, DateTimeRec &out) {
    // The conversion gets a bare pointer and no length, so the eight bytes have to be checked
    // here.
    if (value.size() < 8) return false;
    ORDO2MacDateTime(value.data(), &out, 0);
    return true;
}

// The first file of an object list (u16 count, u32 objects) that is not a thumbnail (lowest byte
// 255); 0 when there is none.
bool z_IsThumbnailFormFile(uint32_t file) {
    // Looks at the lowest byte alone: 0x2FF matches, 0x201 does not.
    return (file & 0xFF) == 0xFF;
}

template <typename Entry>
int32_t store_entries(McdHandle list, const std::vector<Entry> &entries, uint32_t count) {
    return store_list<Entry>(list, entries, count) ? 0 : kOrdoNoMemory;
}

}  // namespace

// ---- Attribute parsers ----

bool zv::ordo::z_SetFormAttribute(ordoFormInfo &entry, uint16_t id,
                                  std::span<const uint8_t> value) {
    // An identifier without a case returns true, because false would end the walk and discard the
    // whole answer.
    switch (id) {
        case 11804: return code_set_name(value, entry.nameCodeSet, entry.formName);
        case 11806: return date_time(value, entry.dateTime);
        case 231: {
            Cursor in(value.data(), value.size());
            uint16_t count = 0;
            // After this check the reads in the loop cannot run short. For the files 0x1FF and
            // 0x102 the first is skipped and 0x102 is stored; if all are skipped, or the count is
            // 0, formFile keeps its value, which is 0 in a new entry.
            if (!in.u16(count) || in.left() / 4 < count) return false;
            for (uint16_t i = 0; i < count; ++i) {
                uint32_t file = 0;
                in.u32(file);
                if (z_IsThumbnailFormFile(file)) continue;
                entry.formFile = file;
                break;
            }
            return true;
        }
        case 11716:
            if (value.empty()) return false;
            entry.formFlag = value[0];
            return true;
        default: return true;
    }
}

bool zv::ordo::z_SetFileAttribute(ordoFileInfo &e, uint16_t id, std::span<const uint8_t> value) {
    // Values of several parts are read into locals and stored only when complete, so a short one
    // leaves the entry's fields as they were. Extra bytes at the end of a value are ignored.
    Cursor in(value.data(), value.size());
    switch (id) {
        case 4:
        case 6: {
            uint16_t codeSet = 0;
            // Attributes 4 and 6 share one layout; 4 fills the first name and code set, 6 the
            // second.
            if (!code_set_name(value, codeSet, id == 4 ? e.fileName : e.secondName)) return false;
            (id == 4 ? e.nameCodeSet : e.secondCodeSet) = codeSet;
            return true;
        }
        case 283: return in.u8(e.attr283);
        case 275: return in.u32(e.attr275);
        case 277: return in.u32(e.attr277);
        case 311: return in.u32(e.attr311);
        case 263: {
            uint32_t a = 0;
            uint8_t b = 0;
            if (!in.u32(a) || !in.u8(b)) return false;
            e.attr263 = a;
            e.attr263b = b;
            return true;
        }
        case 9: return date_time(value, e.dateTime1);
        case 10909: return date_time(value, e.dateTime2);
        case 2029: {
            uint8_t a = 0;
            uint16_t b = 0;
            uint32_t c = 0, d = 0;
            // Twelve bytes in all: a byte, a skipped byte, a u16 and two u32.
            if (!in.u8(a) || !in.skip(1) || !in.u16(b) || !in.u32(c) || !in.u32(d)) return false;
            e.attr2029a = a, e.attr2029b = b, e.attr2029c = c, e.attr2029d = d;
            return true;
        }
        case 2214: {
            uint16_t v = 0;
            // The first byte is passed over, so the value needs three bytes.
            if (!in.skip(1) || !in.u16(v)) return false;
            e.attr2214 = v;
            return true;
        }
        case 2158: {
            uint8_t a = 0, b = 0;
            if (!in.skip(1) || !in.u8(a) || !in.u8(b)) return false;
            e.attr2158a = a, e.attr2158b = b;
            return true;
        }
        default: return true;
    }
}

bool zv::ordo::z_SetFileBoxAttribute(ordoFileBoxInfo &e, uint16_t id,
                                     std::span<const uint8_t> value) {
    Cursor in(value.data(), value.size());
    switch (id) {
        case 10617: {
            uint16_t number = 0;
            if (!in.u16(number)) return false;
            e.boxNumber = number;
            return true;
        }
        case 10601: {
            uint16_t codeSet = 0;
            if (!code_set_name(value, codeSet, e.boxName)) return false;
            e.nameCodeSet = codeSet;
            return true;
        }
        case 10911: return in.u8(e.attr10911);
        case 10645: {
            uint8_t n = 0;
            // The count is followed by pairs of bytes, of which only the first is looked at. One
            // pair starting with 4 sets the flag, and no pair clears it.
            if (!in.u8(n) || in.left() / 2 < n) return false;
            for (uint8_t i = 0; i < n; ++i) {
                if (in.here()[2 * i] == 4) e.flag10645 = 1;
            }
            return true;
        }
        default: return true;
    }
}

// ---- Per-object parsers ----

int32_t zv::ordo::z_GetForm_ForGet2(std::span<const uint8_t> data, uint16_t answered,
                                    std::span<ordoFormInfo> entries) {
    return objects_into_entries(data, answered, entries, &z_SetFormAttribute);
}

int32_t zv::ordo::z_GetFile_ForGet2(std::span<const uint8_t> data, uint16_t answered,
                                    std::span<ordoFileInfo> entries) {
    return objects_into_entries(data, answered, entries, &z_SetFileAttribute);
}

int32_t zv::ordo::z_GetFileBox_ForGet2(std::span<const uint8_t> data, uint16_t answered,
                                       std::span<ordoFileBoxInfo> entries) {
    return objects_into_entries(data, answered, entries, &z_SetFileBoxAttribute);
}

int32_t zv::ordo::z_GetForm_ForGet2_SearchHandleFromFormList(std::span<const uint8_t> data,
                                                             uint16_t answered,
                                                             std::span<ordoFormInfo> entries) {
    // The answers are about form files, and forms without a file were not asked for, so positions
    // do not line up. With the form files 0x10, 0 and 0x12, the second answer belongs to the third
    // entry.
    std::vector<ordoFormInfo> staged(entries.begin(), entries.end());
    const bool read = walk_objects(
        data, answered, [&](uint16_t, uint32_t file, uint16_t id, std::span<const uint8_t> value) {
            // The test for 0 keeps a form without a file from matching an answer for object 0.
            const auto hit = std::find_if(staged.begin(), staged.end(), [&](const ordoFormInfo &f) {
                return f.formFile != 0 && f.formFile == file;
            });
            // A file no form points to is read into a scratch entry and dropped.
            ordoFormInfo scratch{};
            // The value is parsed even when no form matches, so a malformed one still fails the
            // whole answer.
            return z_SetFormAttribute(hit != staged.end() ? *hit : scratch, id, value);
        });
    if (!read) return kOrdoStatusShort;
    std::copy(staged.begin(), staged.end(), entries.begin());
    return 0;
}

int32_t zv::ordo::document_attributes(std::span<const uint8_t> data, uint16_t answered,
                                      std::span<const uint32_t> documents,
                                      std::span<ordoFileInfo> entries) {
    std::vector<ordoFileInfo> staged(entries.begin(), entries.end());
    // documents[k] is the first document of entry k. The list can be shorter than the entries, or
    // empty when the printer refused attribute 2027; entries beyond it get nothing.
    const std::size_t files = std::min(documents.size(), staged.size());
    const bool read = walk_objects(
        data, answered,
        [&](uint16_t, uint32_t document, uint16_t id, std::span<const uint8_t> value) {
            // No stop at the first match: two files can name the same document, and both entries
            // then take its values.
            for (std::size_t k = 0; k < files; ++k) {
                if (documents[k] == document && !z_SetFileAttribute(staged[k], id, value))
                    return false;
            }
            return true;
        });
    if (!read) return kOrdoStatusShort;
    std::copy(staged.begin(), staged.end(), entries.begin());
    return 0;
}

int32_t zv::ordo::first_documents(std::span<const uint8_t> data, uint16_t answered,
                                  std::vector<uint32_t> &out) {
    // Starts as one 0 for each answered object, and 0 keeps meaning that the file has no document.
    // The places match the file list only while the answers come in request order.
    std::vector<uint32_t> documents(answered, 0);
    const bool read = walk_objects(
        data, answered, [&](uint16_t k, uint32_t, uint16_t id, std::span<const uint8_t> value) {
            if (id != 2027) return true;
            Cursor in(value.data(), value.size());
            uint16_t n = 0;
            if (!in.u16(n)) return false;
            // The count is taken as signed, so values from 0x8000 up are treated like 0 and read
            // no document.
            if (int16_t(n) <= 0) return true;
            return in.u32(documents[k]);
        });
    if (!read) return kOrdoStatusShort;
    out = std::move(documents);
    return 0;
}

int32_t z_GetSupport_FileBox(ordoGlueRec *glue, uint8_t *flag) {
    put(flag, 0);
    if (glue == nullptr || flag == nullptr) return kOrdoMissingArgument;
    std::vector<uint8_t> value;
    if (const int32_t rc = read_attribute_value(glue, kSupervisor, 1002, value); rc != 0)
        return masked(rc);
    Cursor in(value.data(), value.size());
    uint16_t count = 0;
    // Each record is a u16 class and a state byte, three bytes together.
    if (!in.u16(count) || in.left() / 3 < count) return kOrdoStatusShort;
    bool served = false;
    for (uint16_t i = 0; i < count; ++i) {
        uint16_t objectClass = 0;
        uint8_t state = 0;
        in.u16(objectClass), in.u8(state);
        // Being served takes state 1; the class merely appearing in the list is not enough.
        if (objectClass == kFileBoxClass && state == 1) served = true;
    }
    if (!served) return 0;
    std::vector<uint32_t> boxes;
    const int32_t rc = list_objects(glue, kFileBoxClass, 23, 4033, 0, boxes);
    // The flag also needs at least one listed box. A failed listing returns its masked code with
    // the flag still 0.
    if (rc == 0 && !boxes.empty()) *flag = 1;
    return masked(rc);
}

extern "C" {

int32_t glue_ordoGetFormList(ordoGlueRec *glue, McdHandle list, int32_t *count) {
    if (glue == nullptr || list == nullptr || count == nullptr) return kOrdoMissingArgument;
    std::vector<uint32_t> forms;
    const auto empty = [&](int32_t rc) {
        store_list_count(list, 0);
        *count = 0;
        return rc;
    };
    // On a failed listing the caller's list and count are set to empty, so an older list cannot be
    // mistaken for the new one.
    if (const int32_t rc = list_objects(glue, kFormClass, 23, 4037, 0, forms); rc != 0)
        return empty(rc);
    std::vector<ordoFormInfo> entries(forms.size(), ordoFormInfo{});
    for (std::size_t i = 0; i < forms.size(); ++i) {
        entries[i].formObject = forms[i];
        // Preset to 1, which stays in force for each form whose flag is not read later.
        entries[i].formFlag = 1;
    }
    // Stored now with a count of 0, before any attribute is asked for: a handle that cannot hold
    // the entries ends the work here, and the count is raised only at the end.
    if (!store_list<ordoFormInfo>(list, entries, 0)) return empty(kOrdoNoMemory);
    *count = 0;
    Answer names(glue);
    // The names are optional: a failed request or malformed answer leaves them blank and does not
    // affect the result.
    if (get2_all(glue, forms, 0, 11804, names) == 0)
        z_GetForm_ForGet2(names.data(), names.answered, entries);
    Answer times(glue);
    // The date request decides both the result and the count. If 5 forms are listed and 4 answer
    // it, the caller gets a count of 4; if it fails, the count is 0 and the error is returned.
    int32_t result = get2_all(glue, forms, 0, 11806, times);
    if (result == 0) result = z_GetForm_ForGet2(times.data(), times.answered, entries);
    const uint32_t answered = result == 0 ? times.answered : 0;
    if (result == 0) {
        // The form files and their flags complete the entries; without them the list still
        // stands.
        Answer files(glue);
        int32_t step = get2_all(glue, forms, 0, 231, files);
        if (step == 0) step = z_GetForm_ForGet2(files.data(), files.answered, entries);
        std::vector<uint32_t> formFiles;
        for (const ordoFormInfo &e : entries) {
            // If the files could not be read, the list stays empty and the flag request is left
            // out.
            if (step == 0 && e.formFile != 0) formFiles.push_back(e.formFile);
        }
        if (!formFiles.empty()) {
            Answer flags(glue);
            step = get2_all(glue, formFiles, 0, 11716, flags);
            // `formFiles` has no place for forms without a file, so this answer needs the parser
            // that searches by file identifier.
            if (step == 0)
                step = z_GetForm_ForGet2_SearchHandleFromFormList(flags.data(), flags.answered,
                                                                  entries);
        }
        if (step != 0)
            std::fprintf(stderr, "DEBUG: the form files of the form list could not be read (%d)\n",
                         step);
    }
    store_list<ordoFormInfo>(list, entries, answered);
    *count = int32_t(answered);
    return result;
}

int32_t glue_ordoGetFormInfo(ordoGlueRec *glue, McdHandle list, int32_t index, uint32_t *object,
                             uint16_t *codeSet, uint8_t *name, DateTimeRec *dateTime,
                             uint8_t *flag) {
    ordoFormInfo e{};
    // The record comes from the stored list and `glue` is only tested for null. If no record can
    // be fetched, no output is written.
    if (glue == nullptr || list == nullptr || !indexed_record(list, index, e))
        return kOrdoMissingArgument;
    put(object, e.formObject);
    put(codeSet, e.nameCodeSet);
    put_string8(name, e.formName);
    put(dateTime, e.dateTime);
    put(flag, e.formFlag);
    return 0;
}

int32_t glue_ordoGetFileList(ordoGlueRec *glue, uint32_t container, uint32_t key2, McdHandle list,
                             int32_t *count, uint32_t options, uint32_t *flags) {
    if (glue == nullptr || list == nullptr || count == nullptr) return kOrdoMissingArgument;
    std::vector<uint32_t> files;
    // Unlike the form and box lists, a failed listing returns here with the caller's list and
    // count left as they were.
    if (const int32_t rc = list_objects(glue, kFileClass, 20, container, key2, files); rc != 0)
        return rc;
    std::vector<ordoFileInfo> entries(files.size(), ordoFileInfo{});
    for (std::size_t i = 0; i < files.size(); ++i) entries[i].fileObject = files[i];
    // The list and count are already valid before the attributes are read, so a later error still
    // leaves the caller a list of file objects.
    if (!store_list<ordoFileInfo>(list, entries)) return kOrdoNoMemory;
    *count = int32_t(files.size());

    std::vector<uint16_t> attributes = {4, 6, 283, 275, 277, 263, 9, 10909};
    if ((options & kOrdoFileListWith311) != 0) attributes.push_back(311);
    // Its answer goes into `documents` and not into the entries.
    attributes.push_back(2027);
    std::vector<uint32_t> documents;
    // One request for each attribute, so a printer that refuses one of them with 33 still delivers
    // the others.
    for (const uint16_t attribute : attributes) {
        Answer answer(glue);
        int32_t rc = get2_all(glue, files, kFilesPerGet2, attribute, answer);
        bool carried = false;
        if (rc == 0) {
            rc = attribute == 2027 ? first_documents(answer.data(), answer.answered, documents)
                                   : z_GetFile_ForGet2(answer.data(), answer.answered, entries);
            // Walks the answer again only to learn whether the attribute came back for at least
            // one file; a request can succeed without carrying it.
            walk_objects(answer.data(), answer.answered,
                         [&](uint16_t, uint32_t, uint16_t id, std::span<const uint8_t>) {
                             carried = carried || id == attribute;
                             return true;
                         });
        }
        // A refused attribute is passed over. Any other failure ends the list, after saving what
        // the earlier attributes brought.
        if (rc != 0 && rc != kAttributeRefused) {
            store_list<ordoFileInfo>(list, entries);
            return rc;
        }
        // The bit is added to *flags when 311 was asked for and no file carried it. It is only
        // ever set here, so the caller has to clear *flags before the call.
        if (attribute == 311 && !carried && flags != nullptr) *flags |= kOrdoFileListWith311;
    }
    // The first document of each file completes its entry; the list stands without it. Only
    // files that have a document ask for one, and each answer goes to the files it belongs to:
    // answers matched by position would land on the wrong file once one file has none.
    std::vector<uint32_t> asked;
    // Zeros and repeats are dropped: the documents 7, 0, 7, 9 are asked for as 7, 9.
    // document_attributes then gives the values of 7 to entries 0 and 2 and those of 9 to entry 3.
    for (const uint32_t document : documents) {
        if (document != 0 && std::find(asked.begin(), asked.end(), document) == asked.end())
            asked.push_back(document);
    }
    if (!asked.empty()) {
        static constexpr uint16_t kDocumentAttributes[] = {2029, 2214, 2158};
        Answer answer(glue);
        const uint16_t count16 = uint16_t(std::min<std::size_t>(asked.size(), 0xFFFF));
        if (answer.work.handle != nullptr &&
            glue_ordoGet2_ForObjCount(glue, count16, kFilesPerGet2, asked.data(), 3,
                                      kDocumentAttributes, answer.work.handle, &answer.size,
                                      &answer.answered) == 0)
            document_attributes(answer.data(), answer.answered, documents, entries);
    }
    store_list<ordoFileInfo>(list, entries);
    return 0;
}

int32_t glue_ordoGetFileInfo(ordoGlueRec *glue, McdHandle list, int32_t index, uint32_t *object,
                             uint8_t *name, int32_t *codeSet, uint8_t *name2, int32_t *codeSet2,
                             uint8_t *attr283, uint32_t *attr275, uint32_t *attr277,
                             uint32_t *attr263, int32_t *attr263b, DateTimeRec *dateTime1,
                             uint8_t *attr2029a, uint16_t *attr2029b, uint32_t *attr2029c,
                             uint32_t *attr2029d, uint16_t *attr2214, uint8_t *attr2158a,
                             uint8_t *attr2158b, DateTimeRec *dateTime2, uint32_t *attr311) {
    ordoFileInfo e{};
    // Reads a list filled by glue_ordoGetFileList; no output is written unless the record was
    // fetched.
    if (glue == nullptr || list == nullptr || !indexed_record(list, index, e))
        return kOrdoMissingArgument;
    put(object, e.fileObject);
    put_string8(name, e.fileName);
    put(codeSet, e.nameCodeSet);
    put_string8(name2, e.secondName);
    put(codeSet2, e.secondCodeSet);
    put(attr283, e.attr283);
    put(attr275, e.attr275);
    put(attr277, e.attr277);
    put(attr263, e.attr263);
    put(attr263b, e.attr263b);
    put(dateTime1, e.dateTime1);
    put(attr2029a, e.attr2029a);
    put(attr2029b, e.attr2029b);
    put(attr2029c, e.attr2029c);
    put(attr2029d, e.attr2029d);
    put(attr2214, e.attr2214);
    put(attr2158a, e.attr2158a);
    put(attr2158b, e.attr2158b);
    put(dateTime2, e.dateTime2);
    put(attr311, e.attr311);
    return 0;
}

int32_t glue_ordoGetFileBoxList(ordoGlueRec *glue, int32_t withFiles, McdHandle list,
                                int32_t *count) {
    if (glue == nullptr || list == nullptr || count == nullptr) return kOrdoMissingArgument;
    const auto empty = [&](int32_t rc) {
        store_list_count(list, 0);
        *count = 0;
        return rc;
    };
    std::vector<uint32_t> boxes;
    if (const int32_t rc = list_objects(glue, kFileBoxClass, 23, 4033, 0, boxes); rc != 0)
        return empty(rc);
    std::vector<ordoFileBoxInfo> entries(boxes.size(), ordoFileBoxInfo{});
    for (std::size_t i = 0; i < boxes.size(); ++i) entries[i].boxObject = boxes[i];
    // As in the form list, the entries are stored with a count of 0 first and the true count
    // follows at the end.
    if (!store_list<ordoFileBoxInfo>(list, entries, 0)) return empty(kOrdoNoMemory);
    *count = 0;

    Answer numbers(glue);
    // The box numbers are optional; without them boxNumber stays 0 and the result is unaffected.
    if (get2_all(glue, boxes, 0, 10617, numbers) == 0)
        z_GetFileBox_ForGet2(numbers.data(), numbers.answered, entries);
    std::vector<uint16_t> kept = {10601};
    // 10911 is asked for only when the support check reports it, and it comes after the names.
    if (glue_ordoSupportFileBoxAttribute(glue, 0x1) != 0) kept.push_back(10911);
    int32_t result = 0;
    uint32_t answered = 0;
    for (const uint16_t attribute : kept) {
        Answer answer(glue);
        result = get2_all(glue, boxes, 0, attribute, answer);
        if (result == 0) result = z_GetFileBox_ForGet2(answer.data(), answer.answered, entries);
        // Each pass overwrites the result and the count, so the last attribute asked for decides
        // both. With 10911 supported, the number of boxes that answered it is what the caller
        // gets.
        answered = result == 0 ? answer.answered : 0;
    }
    if (withFiles != 0) {
        // From here on the file listings decide the result, while `answered` keeps the value from
        // the attributes.
        result = 0;
        for (ordoFileBoxInfo &box : entries) {
            std::vector<uint32_t> files;
            const int32_t rc = list_objects(glue, kFileClass, 20, box.boxObject, 0, files);
            // Result 30 is the normal answer for an empty box. Any other failure stops the loop,
            // and the boxes after it keep a fileCount and boxEmpty of 0.
            if (rc != 0 && rc != kEmpty) {
                result = rc;
                break;
            }
            box.fileCount = rc == kEmpty ? 0 : int32_t(files.size());
            // Set from result 30 alone: a listing that succeeds with no files gives a fileCount of
            // 0 and a boxEmpty of 0.
            box.boxEmpty = rc == kEmpty ? 1 : 0;
        }
    }
    store_list<ordoFileBoxInfo>(list, entries, answered);
    *count = int32_t(answered);
    return result;
}

int32_t glue_ordoGetFileBoxInfo(ordoGlueRec *glue, McdHandle list, int32_t index, uint32_t *number,
                                uint32_t *object, uint8_t *name, uint32_t *codeSet,
                                uint8_t *attr10911, int32_t *fileCount, int32_t *empty) {
    ordoFileBoxInfo e{};
    // Reads a list filled by glue_ordoGetFileBoxList, so fileCount and boxEmpty are meaningful
    // only if that call was made with `withFiles` set.
    if (glue == nullptr || list == nullptr || !indexed_record(list, index, e))
        return kOrdoMissingArgument;
    put(number, e.boxNumber);
    put(object, e.boxObject);
    put_string8(name, e.boxName);
    put(codeSet, e.nameCodeSet);
    put(attr10911, e.attr10911);
    put(fileCount, e.fileCount);
    put(empty, e.boxEmpty);
    return 0;
}

int32_t glue_ordoGetFileBoxSize(ordoGlueRec *glue, uint16_t attribute, uint32_t *total,
                                uint8_t *unit) {
    if (glue == nullptr || total == nullptr || unit == nullptr) return kFamilyMissing;
    std::vector<uint8_t> value;
    const int32_t rc = read_attribute_value(glue, kFileBoxService, attribute, value);
    // The caller sees this function's own code for a failed allocation; other read errors pass
    // unchanged.
    if (rc != 0) return rc == kOrdoNoMemory ? kFamilyNoMemory : rc;
    Cursor in(value.data(), value.size());
    uint32_t readTotal = 0;
    uint8_t readUnit = 0;
    // The value is a u32 and a byte. Both must be there before either output is written, so the
    // caller does not get a total without its unit.
    if (!in.u32(readTotal) || !in.u8(readUnit)) return kOrdoStatusShort;
    *total = readTotal;
    *unit = readUnit;
    return 0;
}

}  // extern "C"
