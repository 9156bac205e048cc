// Request operations of the printer-control protocol: for each, a writer that puts the request
// into a send buffer of known capacity, a reader of the reply packet as received, and a request
// function doing both around one exchange on the session's control channel.
//
// Writers return the packet length, or 0 when the request would not fit (nothing written, the
// counter unchanged). Readers return the reply status; a body shorter than its fixed fields is
// reported as 2 with nothing handed out. Request functions return -108 when the request does not
// fit the send buffer (nothing sent), a transport or exchange failure as is, else the reader's
// status.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/export.h"
#include "comm/ordo/ordo_packet.h"
#include "comm/ordo/ordo_session.h"

extern "C" {

struct _ParamNone {
    uint8_t unused;
};
struct _ParamObject {
    uint32_t object;
};
struct _ParamObjectx2 {
    uint32_t object;
    uint32_t second;
};
struct _ParamObjectWithMode {
    uint32_t object;
    uint8_t mode;
};
struct _ParamObjectWithPassword {
    uint32_t object;
    uint32_t password;
};
struct _ParamObjectWithAuthority {
    uint32_t object;
    uint8_t authority;
};
struct _ParamUserIDPassword {
    uint32_t user;
    uint32_t password;
};
struct _OutParamCheckUserPassword {
    uint32_t value;
    uint8_t first;
    uint8_t second;
};
struct _InParamChangeFileBoxPassword {
    uint32_t box;
    uint32_t word2;
    uint32_t word3;
    uint32_t word4;
    uint8_t flag;
};
struct _InParamEcho {
    const uint8_t *bytes;
    uint16_t length;
};
struct _OutParamEcho {
    uint8_t single;
    uint8_t *answer;  // from ORDO_AllocMemory; the caller releases it with ORDO_FreeMemory
    uint32_t length;
};

struct _ParamDateTime {
    uint32_t date;
    uint32_t time;
    uint8_t first;
    uint8_t second;
};
struct _InParamGet2 {
    uint16_t first;  // the client API puts 492 here (see ORDO_Get2)
    uint8_t second;
    uint8_t stringLength;
    const uint8_t *string;
    uint16_t objectCount;
    const uint32_t *objects;
    uint16_t attributeCount;
    const uint16_t *attributes;
};
struct _OutParamGet2 {
    uint16_t count;   // objects answered
    uint32_t length;  // of `data`
    uint8_t *data;    // per object: u32 object, u16 entry count, entries; ORDO_FreeMemory
};

// The fourth kind's fields, in a record of its own that the reply reader allocates.
struct _ResourceKind19 {
    uint8_t id[16];
    uint32_t value;
    uint16_t extra;
};
// A resource descriptor: the kind, the length of its fields, then the fields of that kind
// (kinds 1, 7, 15 and 19; any other kind has none).
struct _ResourceDescriptor {
    uint16_t kind;
    uint8_t length;
    union {
        struct {
            uint8_t a, b, c, d;
            uint16_t e;
        } k1;
        struct {
            uint16_t a;
            uint8_t b, c;
        } k7;
        struct {
            uint8_t a;
            uint8_t bytes[16];
            uint8_t c;
        } k15;
        _ResourceKind19 *k19;  // a reader's block: ORDO_FreeMemory
    } u;
};
struct _InParamReserve {
    uint16_t first;
    uint32_t second;
    uint16_t third;
};
struct _OutParamReserve {
    uint16_t first;
    uint32_t second;
    _ResourceDescriptor descriptor;
};
struct _ParamUnreserve {
    _ResourceDescriptor descriptor;
};

struct _ParamExecuteMethod {
    uint32_t object;
    uint16_t method;
    uint8_t *data;  // input: the parameter bytes; output: the result (ORDO_FreeMemory)
    uint16_t length;
};
struct _InParamDeleteFiles {
    uint16_t count;
    const uint32_t *files;
    uint32_t value;
};
struct _OutParamDeleteFiles {
    uint16_t count;
    uint32_t *files;  // ORDO_FreeMemory
    uint32_t size;    // in bytes
};

struct _ParamOperateFilesIn {
    uint16_t count;
    const uint32_t *files;
    uint32_t first;
    uint32_t second;
    uint32_t third;
};
struct _ParamOperateFilesOut {
    uint32_t value;
    uint16_t second;
    uint16_t count;
    uint32_t *files;  // ORDO_FreeMemory
    uint32_t size;    // in bytes
};

struct _ExecuteFile2Attribute {
    uint16_t id;
    uint16_t length;
    const uint8_t *bytes;
};
struct _ExecuteFile2Entry {
    uint32_t value;
    uint16_t attributeCount;
    const _ExecuteFile2Attribute *attributes;
};
struct _InParamExecuteFile2 {
    uint32_t file;
    uint8_t second;
    uint16_t entryCount;
    const _ExecuteFile2Entry *entries;
};
struct _OutParamExecuteFile2 {
    uint32_t first;
    uint32_t second;
    uint8_t third;
};

// The value of a ListEx request is a host-order integer of its type's width: uint8_t for type
// 2, uint16_t for types 4 and 5, uint32_t for types 6 and 7; other types carry none.
struct _InParamListEx {
    uint16_t key;
    uint16_t second;
    uint8_t mode;
    uint32_t object;
    uint16_t valueType;
    const void *value;
    uint16_t last;
};
struct _OutParamListEx {
    uint16_t key;
    uint8_t second;
    uint32_t object;
    uint16_t valueType;
    uint16_t word1;  // the u16 after the value
    uint16_t word2;
    uint16_t word3;
    uint16_t count;  // elements in `data`
    uint32_t length;
    uint8_t *data;  // ORDO_FreeMemory
};

struct _InParamListObjects2 {
    uint16_t key;
    uint16_t second;  // the client API puts 492 here
    uint8_t mode;
    uint16_t fourth;
    uint8_t fifth;
    uint32_t sixth;
    uint32_t seventh;
    uint16_t last;
};
struct _OutParamListObjects2 {
    uint16_t key;
    uint8_t second;
    uint16_t third;
    uint8_t fourth;
    uint32_t fifth;
    uint16_t sixth;
    uint16_t seventh;
    uint16_t count;     // objects in `objects`; 0 whenever no block is handed out
    uint32_t *objects;  // host order; ORDO_FreeMemory
};

struct _InParamGetListElement {
    uint16_t key;
    uint16_t second;  // the client API puts 492 here
    uint8_t mode;
    uint8_t fourth;
    uint8_t stringLength;
    const uint8_t *string;
    uint32_t object;
    uint16_t attribute;
    uint16_t last;
};
struct _OutParamList {
    uint16_t key;
    uint8_t second;
    uint32_t object;
    uint16_t attribute;
    uint16_t fifth;
    uint16_t sixth;
    uint16_t count;  // elements in `data`
    uint32_t length;
    uint8_t *data;  // ORDO_FreeMemory
};

struct _InParamSet2 {
    uint8_t first;
    uint8_t stringLength;
    const uint8_t *string;
    uint32_t object;
    uint16_t attribute;
    const uint8_t *value;
    uint16_t valueLength;
};
struct _ParamSet {
    uint32_t object;
    uint16_t attribute;
    uint32_t length;
    uint8_t *data;  // ORDO_FreeMemory
};

struct _InParamSetListElement {
    uint8_t first;
    uint8_t mode;
    uint8_t stringLength;
    const uint8_t *string;
    uint32_t object;
    uint16_t attribute;
    const uint8_t *value;
    uint16_t valueLength;
};
struct _ParamObjectAttribIndex {
    uint32_t object;
    uint16_t attribute;
    uint16_t index;
};

struct _InParamCheckUserPassword2 {
    uint8_t first;
    uint32_t second;
    uint8_t length1;
    const uint8_t *string1;
    uint8_t length2;
    const uint8_t *string2;
    uint8_t length3;
    const uint8_t *string3;
};
struct _OutParamCheckUserPassword2 {
    uint8_t first;
    uint32_t second;
    uint8_t skippedLength;  // of the String8 the reader steps over
    uint8_t fourth;
    uint8_t fifth;
};

struct _OutParamAcquireResource {
    uint32_t object;
    uint16_t length;
    uint8_t *data;  // ORDO_FreeMemory
};

ZV_EXPORT int16_t ORDO_Echo(ordoSessionRec *session, const _UserInfo *info, const _InParamEcho *in,
                            _OutParamEcho *out);
ZV_EXPORT int16_t ORDO_Delete(ordoSessionRec *session, const _UserInfo *info,
                              const _ParamObject *in, _ParamObject *out);
ZV_EXPORT int16_t ORDO_CancelJob(ordoSessionRec *session, const _UserInfo *info,
                                 const _ParamObject *in, _ParamObject *out);
ZV_EXPORT int16_t ORDO_PauseJob(ordoSessionRec *session, const _UserInfo *info,
                                const _ParamObject *in, _ParamObject *out);
ZV_EXPORT int16_t ORDO_ResumeJob(ordoSessionRec *session, const _UserInfo *info,
                                 const _ParamObject *in, _ParamObject *out);
ZV_EXPORT int16_t ORDO_PromoteJob(ordoSessionRec *session, const _UserInfo *info,
                                  const _ParamObjectx2 *in, _ParamObjectx2 *out);
ZV_EXPORT int16_t ORDO_Enable(ordoSessionRec *session, const _UserInfo *info,
                              const _ParamObject *in, _ParamObject *out);
ZV_EXPORT int16_t ORDO_Disable(ordoSessionRec *session, const _UserInfo *info,
                               const _ParamObject *in, _ParamObject *out);
ZV_EXPORT int16_t ORDO_Reset(ordoSessionRec *session, const _UserInfo *info,
                             const _ParamObjectWithMode *in, _ParamObjectWithMode *out);
ZV_EXPORT int16_t ORDO_CheckFileBoxPassword(ordoSessionRec *session, const _UserInfo *info,
                                            const _ParamObjectWithPassword *in,
                                            _ParamObjectWithAuthority *out);
ZV_EXPORT int16_t ORDO_ChangeFileBoxPassword(ordoSessionRec *session, const _UserInfo *info,
                                             const _InParamChangeFileBoxPassword *in,
                                             _ParamObjectWithMode *out);
ZV_EXPORT int16_t ORDO_CheckUserPassword(ordoSessionRec *session, const _UserInfo *info,
                                         const _ParamUserIDPassword *in,
                                         _OutParamCheckUserPassword *out);

ZV_EXPORT int16_t ORDO_SetDateTime(ordoSessionRec *session, const _UserInfo *info,
                                   const _ParamDateTime *in, _ParamDateTime *out);
ZV_EXPORT int16_t ORDO_GetDateTime(ordoSessionRec *session, const _UserInfo *info,
                                   const _ParamNone *in, _ParamDateTime *out);
ZV_EXPORT int16_t ORDO_Get2(ordoSessionRec *session, const _UserInfo *info, const _InParamGet2 *in,
                            _OutParamGet2 *out);
ZV_EXPORT int16_t ORDO_Reserve(ordoSessionRec *session, const _UserInfo *info,
                               const _InParamReserve *in, _OutParamReserve *out);
ZV_EXPORT int16_t ORDO_Unreserve(ordoSessionRec *session, const _UserInfo *info,
                                 const _ParamUnreserve *in, _ParamUnreserve *out);
ZV_EXPORT int16_t ORDO_ExecuteMethod(ordoSessionRec *session, const _UserInfo *info,
                                     const _ParamExecuteMethod *in, _ParamExecuteMethod *out);
ZV_EXPORT int16_t ORDO_DeleteFiles(ordoSessionRec *session, const _UserInfo *info,
                                   const _InParamDeleteFiles *in, _OutParamDeleteFiles *out);

ZV_EXPORT int16_t ORDO_ReplaceFiles(ordoSessionRec *session, const _UserInfo *info,
                                    const _ParamOperateFilesIn *in, _ParamOperateFilesOut *out);
ZV_EXPORT int16_t ORDO_ExecuteFile2(ordoSessionRec *session, const _UserInfo *info,
                                    const _InParamExecuteFile2 *in, _OutParamExecuteFile2 *out);
ZV_EXPORT int16_t ORDO_ListEx(ordoSessionRec *session, const _UserInfo *info,
                              const _InParamListEx *in, _OutParamListEx *out);
ZV_EXPORT int16_t ORDO_ListObjects2(ordoSessionRec *session, const _UserInfo *info,
                                    const _InParamListObjects2 *in, _OutParamListObjects2 *out);
ZV_EXPORT int16_t ORDO_GetListElement(ordoSessionRec *session, const _UserInfo *info,
                                      const _InParamGetListElement *in, _OutParamList *out);
ZV_EXPORT int16_t ORDO_Set2(ordoSessionRec *session, const _UserInfo *info, const _InParamSet2 *in,
                            _ParamSet *out);
ZV_EXPORT int16_t ORDO_SetListElement(ordoSessionRec *session, const _UserInfo *info,
                                      const _InParamSetListElement *in,
                                      _ParamObjectAttribIndex *out);
ZV_EXPORT int16_t ORDO_CheckUserPassword2(ordoSessionRec *session, const _UserInfo *info,
                                          const _InParamCheckUserPassword2 *in,
                                          _OutParamCheckUserPassword2 *out);
// Sent and answered on the resource channel. Object 0 continues the transfer whose last reply
// came with 29: nothing is sent and the next part of the same reply is read (-50 when no
// transfer is open). Each part is handed out once.
ZV_EXPORT int16_t ORDO_AcquireResource(ordoSessionRec *session, const _UserInfo *info,
                                       const _ParamObject *in, _OutParamAcquireResource *out);

}  // extern "C"

#define ZV_ORDO_OPERATION(name, In, Out)                                      \
    int make_##name(uint8_t *buffer, std::size_t capacity, uint16_t *counter, \
                    const _UserInfo *info, const In *in);                     \
    int16_t get_##name(const uint8_t *packet, std::size_t received, uint16_t expected, Out *out);

ZV_ORDO_OPERATION(echo, _InParamEcho, _OutParamEcho)
ZV_ORDO_OPERATION(Delete, _ParamObject, _ParamObject)
ZV_ORDO_OPERATION(CancelJob, _ParamObject, _ParamObject)
ZV_ORDO_OPERATION(PauseJob, _ParamObject, _ParamObject)
ZV_ORDO_OPERATION(ResumeJob, _ParamObject, _ParamObject)
ZV_ORDO_OPERATION(PromoteJob, _ParamObjectx2, _ParamObjectx2)
ZV_ORDO_OPERATION(Enable, _ParamObject, _ParamObject)
ZV_ORDO_OPERATION(Disable, _ParamObject, _ParamObject)
ZV_ORDO_OPERATION(Reset, _ParamObjectWithMode, _ParamObjectWithMode)
ZV_ORDO_OPERATION(CheckFileBoxPassword, _ParamObjectWithPassword, _ParamObjectWithAuthority)
ZV_ORDO_OPERATION(ChangeFileBoxPassword, _InParamChangeFileBoxPassword, _ParamObjectWithMode)
ZV_ORDO_OPERATION(CheckUserPassword, _ParamUserIDPassword, _OutParamCheckUserPassword)
ZV_ORDO_OPERATION(SetDateTime, _ParamDateTime, _ParamDateTime)
ZV_ORDO_OPERATION(GetDateTime, _ParamNone, _ParamDateTime)
ZV_ORDO_OPERATION(get2, _InParamGet2, _OutParamGet2)
ZV_ORDO_OPERATION(reserve, _InParamReserve, _OutParamReserve)
ZV_ORDO_OPERATION(unreserve, _ParamUnreserve, _ParamUnreserve)
ZV_ORDO_OPERATION(ExecuteMethod, _ParamExecuteMethod, _ParamExecuteMethod)
ZV_ORDO_OPERATION(DeleteFiles, _InParamDeleteFiles, _OutParamDeleteFiles)
ZV_ORDO_OPERATION(ReplaceFiles, _ParamOperateFilesIn, _ParamOperateFilesOut)
ZV_ORDO_OPERATION(ExecuteFile2, _InParamExecuteFile2, _OutParamExecuteFile2)
ZV_ORDO_OPERATION(listex, _InParamListEx, _OutParamListEx)
ZV_ORDO_OPERATION(listObject2, _InParamListObjects2, _OutParamListObjects2)
ZV_ORDO_OPERATION(getListElement, _InParamGetListElement, _OutParamList)
ZV_ORDO_OPERATION(set2, _InParamSet2, _ParamSet)
ZV_ORDO_OPERATION(setListElement, _InParamSetListElement, _ParamObjectAttribIndex)
ZV_ORDO_OPERATION(CheckUserPassword2, _InParamCheckUserPassword2, _OutParamCheckUserPassword2)
ZV_ORDO_OPERATION(AcquireResource, _ParamObject, _OutParamAcquireResource)
#undef ZV_ORDO_OPERATION
