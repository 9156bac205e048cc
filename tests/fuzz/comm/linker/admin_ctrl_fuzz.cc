// Fuzzed request XML for every administrative request ID through commAdminCtrl, against an
// in-memory entry table that answers every query with data: the first byte picks the request.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "comm/linker/admin_ctrl.h"
#include "comm/linker/comm_api.h"
#include "comm/ordo/ordo_values.h"

namespace {

// Callers name T because plain numbers in braces would deduce int: six values as uint8_t take 6
// bytes, as int 24. The block comes from malloc and passes to whoever receives the answer.
template <typename T>
T *Allocated(std::initializer_list<T> values) {
    auto *p = static_cast<T *>(std::malloc(values.size() * sizeof(T)));
    std::memcpy(p, values.begin(), values.size() * sizeof(T));
    return p;
}

int32_t Index(CommContext *, int) {
    return 0;
}
int32_t Byte(CommContext *, uint8_t *v) {
    *v = 1;
    return 0;
}
int32_t Plex(CommContext *, uint8_t *a, uint8_t *b) {
    *a = *b = 1;
    return 0;
}
int32_t Auth(CommContext *, AuthTypeList *list) {
    // The count is in pairs, not bytes: 3 goes with the six bytes (1,2), (1,4), (2,3).
    list->count = 3;
    list->pairs = Allocated<uint8_t>({1, 2, 1, 4, 2, 3});
    return 0;
}
int32_t Notice(CommContext *, NoticeModes *modes) {
    // Here one byte makes one entry, so the count equals the block's length.
    modes->count = 3;
    modes->modes = Allocated<uint8_t>({2, 3, 1});
    modes->supported = 1;
    return 0;
}
int32_t Must(CommContext *, uint8_t, uint8_t *must) {
    *must = 1;
    return 0;
}
int32_t Units(CommContext *, uint8_t *hd, long *, uint8_t *, long *memory, uint8_t *, char *,
              uint8_t *cardUnit, char *) {
    *hd = 1;
    *memory = 1024;
    *cardUnit = 1;
    return 0;
}
int32_t UserId(CommContext *, const unsigned char *, int *identifier, uint8_t *valid) {
    *identifier = 42;
    *valid = 1;
    return 0;
}
int32_t Check(CommContext *, int, const char *, uint8_t *, uint8_t *passed, const char *, uint8_t) {
    *passed = 1;
    return 0;
}
int32_t Name(CommContext *, unsigned char *name) {
    // A length byte followed by its text, at the greatest length a byte can state: 1 + 255 fills
    // 256 bytes, which the caller's buffer must have. A run of 0xE9 isn't valid UTF-8, so the name
    // also tests the conversion of text.
    name[0] = 255;
    std::memset(name + 1, 0xE9, 255);
    return 0;
}
int32_t Identity(CommContext *, CommSpecificationId *identity) {
    std::memset(identity->identifier, 0xA5, sizeof identity->identifier);
    identity->version = 2;
    return 0;
}
int32_t Firmware(CommContext *, int, int, unsigned char *name, int, uint16_t *version, void *,
                 void *) {
    // The length byte 3 covers a letter, a control character and 0xFF, a byte that never occurs in
    // UTF-8.
    name[0] = 3;
    std::memcpy(name + 1, "P\x01\xff", 3);
    *version = 7;
    return 0;
}
int32_t Resolutions(CommContext *, uint32_t *flags) {
    *flags = 7;
    return 0;
}
int32_t Digreg(CommContext *, int *a, int *b, int *c, int *d, int *e, int *f, int *g, int *h,
               int *i, int *j, int *k, int *l, int *m) {
    // All thirteen outputs turn negative, so code that formats or narrows them meets a sign.
    for (int *v : {a, b, c, d, e, f, g, h, i, j, k, l, m}) *v = -3;
    return 0;
}
// The handle is resized before the copy, so the three 4-byte values fit its 12 bytes exactly. The
// count of 70000 also exceeds what 16 bits can hold, and a reader has to limit it by the handle's
// size.
int32_t CalibrationList(CommContext *, McdHandle list, int *count, uint32_t) {
    if (Mcd_Mem_SetHandleSize(list, 3 * 4) != 0) return -108;
    const uint32_t handles[] = {1, 2, 3};
    std::memcpy(list->data, handles, sizeof handles);
    *count = 70000;  // more than the block holds
    return 0;
}
// The answers vary with the handle, so one list yields different entries: handle 1 gives 2 and
// 0x20000, handle 2 gives 3 and 0x40000, handle 3 gives 2 and 0x80000. Only the first of the eight
// memory handles is resized; the others stay as the caller made them.
int32_t CalibrationInfo(CommContext *, uint32_t handle, uint32_t *size, DateTimeRec *, uint8_t *c,
                        uint32_t *type, McdHandle y, McdHandle, McdHandle, McdHandle, McdHandle,
                        McdHandle, McdHandle, McdHandle, uint8_t *, uint16_t *x, uint16_t *ry,
                        uint8_t *, uint8_t *, uint8_t *, uint8_t *) {
    *size = handle;
    *c = handle == 2 ? 3 : 2;
    *type = 0x10000u << handle;
    *x = *ry = 600;
    Mcd_Mem_SetHandleSize(y, 4);
    return 0;
}
// The handle is left untouched while the size claims 1048576 bytes, so a caller must check the
// claim against the block.
int32_t CalibData(CommContext *, uint32_t, McdHandle, int *size) {
    *size = 1 << 20;  // more than the block holds
    return 0;
}
// Only the kind, the year and the weekday are written; the other outputs keep whatever the caller
// put there. The weekday buffer must have at least 16 bytes.
int32_t Clock(CommContext *, int *kind, int *year, int *, int *, char *weekday, int *, int *, int *,
              int *) {
    *kind = 0;
    *year = 2026;
    std::memset(weekday, 'x', 16);  // no terminator
    return 0;
}
int32_t SetClock(CommContext *, int *kind) {
    *kind = 2;
    return 0;
}
// Fails without touching its outputs, which leads callers down their error path.
int32_t Analyze(CommContext *, const char *, int, char **, int *) {
    return -1;
}

// The context is made once and shared by every input, so whatever a request changes in it is still
// there for the next one.
CommContext *Context() {
    static CommContext *context = [] {
        CommContext *c = commCreateContext("q", "multi_usb_lumo://V/M",
                                           ZV_STAGE_DIR "/usr/lib/Zorvan/CUPS_QLMR", "none", 2, 0);
        if (c == nullptr || commBidiNew(c) != 0) std::abort();
        // Static because the context keeps a pointer to it for the rest of the process. Slots not
        // assigned below stay null.
        static AdminFunctionTable table{};
        table.adminStart = &Index;
        table.adminEnd = &Index;
        table.getPlexSupport = &Plex;
        table.getManagementLevelSupport = &Byte;
        table.getSecuredSupport = &Byte;
        table.getVaultPrintSupport = &Byte;
        table.getAuthenticationTypeSupport = &Auth;
        table.getJobResultNoticeModesSupport = &Notice;
        table.getMustAuthentication = &Must;
        table.getOptionalUnitsSupport = &Units;
        table.getUserIDFromString = &UserId;
        table.checkUserPassword = &Check;
        table.getComponentModel = &Name;
        table.getSpecificationID = &Identity;
        table.getFirmwareInfo = &Firmware;
        table.getResolutionsSupported = &Resolutions;
        table.getDigregData = &Digreg;
        table.getCalibrationHandleListToBuf = &CalibrationList;
        table.getCalibrationHandleInfoFromBuf = &CalibrationInfo;
        table.getCalibData = &CalibData;
        table.getDateTime = &Clock;
        table.setDateTime = &SetClock;
        table.analyzeXml = &Analyze;
        c->adminTable = &table;
        c->adminType = ADMIN_PLUGIN_USBMUX;
        return c;
    }();
    return context;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    CommContext *context = Context();
    // The modulo maps whatever the first byte holds to a valid row.
    const CommRequestRow &row = commReqProcTbl[data[0] % COMM_REQUEST_COUNT];
    // With a single input byte this points just past the data; the call then gets null and length
    // 0. The text has no terminator, so the length alone bounds it.
    const char *xml = reinterpret_cast<const char *>(data + 1);
    char *reply = nullptr;
    int32_t length = 0;
    // The result is ignored, as a refused request is a normal outcome. The reply starts as null,
    // so the free below also suits a request that gives none.
    commAdminCtrl(context, static_cast<int32_t>(row.requestId), size > 1 ? xml : nullptr,
                  static_cast<int32_t>(size - 1), &reply, &length);
    std::free(reply);
    return 0;
}
