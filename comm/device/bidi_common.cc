#include "comm/device/bidi_common.h"

#include <cstdlib>
#include <cstring>

// Statuses 1 to 36 of the protocol are reports, not failures.
extern "C" int bidi_common_clear_ordo_error(int code) {
    return code >= 1 && code <= 36 ? 0 : code;
}

namespace zv::comm {

// Makes the device record of a context's administrative side.
BidiCommonRec *NewBidiCommonRec(const char *vlpdUri, const char *driverFolder, const char *locale) {
    auto *record = static_cast<BidiCommonRec *>(std::calloc(1, sizeof(BidiCommonRec)));
    if (record == nullptr) return nullptr;
    bool ok = true;
    if (vlpdUri != nullptr) {
        record->vlpdUri = strdup(vlpdUri);
        ok = record->vlpdUri != nullptr;
    }
    if (ok) {
        record->bidi = Bidi_Create(driverFolder);
        ok = record->bidi != nullptr;
    }
    if (ok && locale != nullptr && std::strncmp(locale, "none", 4) != 0) {
        record->locale = strdup(locale);
        ok = record->locale != nullptr;
    }
    if (!ok) {
        FreeBidiCommonRec(record);
        return nullptr;
    }
    return record;
}

// Releases a device record with its buffers, texts, status reader and wrapper library.
void FreeBidiCommonRec(BidiCommonRec *record) {
    if (record == nullptr) return;
    std::free(record->pendingData);
    record->pendingData = nullptr;
    record->pendingSize = 0;
    Mcd_Mem_DisposeHandle(record->calibrationHandleList);
    record->calibrationHandleList = nullptr;
    record->calibrationHandleCount = 0;
    std::free(record->vlpdUri);
    std::free(record->connectionUri);
    std::free(record->locale);
    if (record->statusMessages != nullptr) {
        Bidi_zvxmlwrapGet_Destroy(record->bidi, record->statusMessages);
    }
    Bidi_Destroy(record->bidi);
    std::free(record);
}

}  // namespace zv::comm
