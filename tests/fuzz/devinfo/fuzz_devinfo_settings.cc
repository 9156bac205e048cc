// Settings documents through the item readers over the real wrapper library, and stored texts
// through the decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "devinfo/info_settings.h"

namespace {

BidiHandle zWrapper() {
    static BidiHandle bidi = Bidi_Create(ZV_STAGE_DIR "/usr/lib/Zorvan/CUPS_QLMR");
    if (bidi == nullptr) std::abort();
    return bidi;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view document(reinterpret_cast<const char *>(data), size);
    BidiHandle bidi = zWrapper();
    (void)zv::devinfo::ReadJobAccountSettings(bidi, document);
    (void)zv::devinfo::ReadPreferencePrintSettings(bidi, document);
    const std::string text(document);
    char *decoded = nullptr;
    int length = 0;
    if (util_decodeString(text.c_str(), &decoded, &length) == 0) std::free(decoded);
    return 0;
}
