// Check-result files through the result reader over the real wrapper library. The seeds hold a
// pass for "alice" and for department "1234", both with the password "pw".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "devinfo/info_management.h"

namespace {

BidiHandle zWrapper() {
    static BidiHandle bidi = Bidi_Create(ZV_STAGE_DIR "/usr/lib/Zorvan/CUPS_QLMR");
    if (bidi == nullptr) std::abort();
    return bidi;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using zv::devinfo::CheckKind;
    const std::string_view document(reinterpret_cast<const char *>(data), size);
    BidiHandle bidi = zWrapper();
    (void)zv::devinfo::CachedCheckPassed(bidi, document, CheckKind::User, "alice", "pw");
    (void)zv::devinfo::CachedCheckPassed(bidi, document, CheckKind::Department, "1234", "pw");
    return 0;
}
