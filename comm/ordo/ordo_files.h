// Forms, files and file boxes stored on the printer: the lists of their objects with the
// attributes read for all of them, the getters that copy one entry out of such a list, the file
// box size and whether the printer has a file box at all.
//
// A list is a handle the caller made: a u32 count, then the entries packed after it. Each Get2
// answer is walked object by object and attribute by attribute, every value read inside its own
// entry: an entry that runs past the reply, or more answered objects than the list has entries,
// is a malformed reply (2) and changes nothing.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/export.h"
#include "comm/common/mcd_handle.h"
#include "comm/ordo/ordo_session.h"
#include "comm/ordo/ordo_values.h"

struct ordoFormInfo {
    uint32_t formObject;
    uint16_t nameCodeSet;
    uint8_t formName[33];  // String8, at most 32 characters
    DateTimeRec dateTime;
    uint32_t formFile;  // the first listed file that is not a thumbnail
    uint8_t formFlag;
};

struct ordoFileInfo {
    uint32_t fileObject;
    uint8_t fileName[33];  // String8, at most 32 characters
    int32_t nameCodeSet;
    uint8_t secondName[33];
    int32_t secondCodeSet;
    uint8_t attr283;
    uint32_t attr275;
    uint32_t attr277;
    uint32_t attr263;
    int32_t attr263b;
    DateTimeRec dateTime1;
    DateTimeRec dateTime2;
    uint32_t attr311;
    // Of the file's first document.
    uint8_t attr2029a;
    uint16_t attr2029b;
    uint32_t attr2029c;
    uint32_t attr2029d;
    uint16_t attr2214;
    uint8_t attr2158a;
    uint8_t attr2158b;
};

struct ordoFileBoxInfo {
    uint32_t boxNumber;
    uint32_t boxObject;
    uint8_t boxName[33];  // String8, at most 32 characters
    uint32_t nameCodeSet;
    uint8_t attr10911;
    uint8_t flag10645;
    int32_t fileCount;
    int32_t boxEmpty;  // 1 when the box's file listing answered that it is empty
};

// The option bit that adds attribute 311 to the file list, and the flag it reports when no file
// carries that attribute.
inline constexpr uint32_t kOrdoFileListWith311 = 0x80000;

extern "C" {

// Entries whose form-file step fails keep form file 0 and flag 1; the list still answers 0.
ZV_EXPORT int32_t glue_ordoGetFormList(ordoGlueRec *glue, McdHandle list, int32_t *count);
// `name` holds 33 bytes; every output is optional.
ZV_EXPORT int32_t glue_ordoGetFormInfo(ordoGlueRec *glue, McdHandle list, int32_t index,
                                       uint32_t *object, uint16_t *codeSet, uint8_t *name,
                                       DateTimeRec *dateTime, uint8_t *flag);
ZV_EXPORT int32_t glue_ordoGetFileList(ordoGlueRec *glue, uint32_t container, uint32_t key2,
                                       McdHandle list, int32_t *count, uint32_t options,
                                       uint32_t *flags);
// Names hold 33 bytes; every output is optional.
ZV_EXPORT int32_t glue_ordoGetFileInfo(ordoGlueRec *glue, McdHandle list, int32_t index,
                                       uint32_t *object, uint8_t *name, int32_t *codeSet,
                                       uint8_t *name2, int32_t *codeSet2, uint8_t *attr283,
                                       uint32_t *attr275, uint32_t *attr277, uint32_t *attr263,
                                       int32_t *attr263b, DateTimeRec *dateTime1,
                                       uint8_t *attr2029a, uint16_t *attr2029b, uint32_t *attr2029c,
                                       uint32_t *attr2029d, uint16_t *attr2214, uint8_t *attr2158a,
                                       uint8_t *attr2158b, DateTimeRec *dateTime2,
                                       uint32_t *attr311);
ZV_EXPORT int32_t glue_ordoGetFileBoxList(ordoGlueRec *glue, int32_t withFiles, McdHandle list,
                                          int32_t *count);
ZV_EXPORT int32_t glue_ordoGetFileBoxInfo(ordoGlueRec *glue, McdHandle list, int32_t index,
                                          uint32_t *number, uint32_t *object, uint8_t *name,
                                          uint32_t *codeSet, uint8_t *attr10911, int32_t *fileCount,
                                          int32_t *empty);
ZV_EXPORT int32_t glue_ordoGetFileBoxSize(ordoGlueRec *glue, uint16_t attribute, uint32_t *total,
                                          uint8_t *unit);

}  // extern "C"

// *flag := 1 when the printer lists file boxes as an object class it serves and holds at least
// one box. Protocol statuses answer 0.
int32_t z_GetSupport_FileBox(ordoGlueRec *glue, uint8_t *flag);

namespace zv::ordo {

// The per-object Get2 parsers over a reply's data (`answered` object records), entry k taking
// answered object k. Each answers 0 or 2 and changes nothing on 2.
int32_t z_GetForm_ForGet2(std::span<const uint8_t> data, uint16_t answered,
                          std::span<ordoFormInfo> entries);
int32_t z_GetFile_ForGet2(std::span<const uint8_t> data, uint16_t answered,
                          std::span<ordoFileInfo> entries);
int32_t z_GetFileBox_ForGet2(std::span<const uint8_t> data, uint16_t answered,
                             std::span<ordoFileBoxInfo> entries);
// Attribute 11716 of form files: each answered file's value goes to the entry whose form file it
// is.
int32_t z_GetForm_ForGet2_SearchHandleFromFormList(std::span<const uint8_t> data, uint16_t answered,
                                                   std::span<ordoFormInfo> entries);
// The attributes of first documents: each answered document's values go to every entry k whose
// first document (documents[k]) it is.
int32_t document_attributes(std::span<const uint8_t> data, uint16_t answered,
                            std::span<const uint32_t> documents, std::span<ordoFileInfo> entries);
// Attribute 2027 of files: the first document of each answered file (0 for none).
int32_t first_documents(std::span<const uint8_t> data, uint16_t answered,
                        std::vector<uint32_t> &out);
// One attribute value into an entry; false when the value is too short for it.
bool z_SetFormAttribute(ordoFormInfo &entry, uint16_t id, std::span<const uint8_t> value);
bool z_SetFileAttribute(ordoFileInfo &entry, uint16_t id, std::span<const uint8_t> value);
bool z_SetFileBoxAttribute(ordoFileBoxInfo &entry, uint16_t id, std::span<const uint8_t> value);

}  // namespace zv::ordo
