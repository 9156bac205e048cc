// Feeds arbitrary text to the dictionary reader and reads every item it finds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "comm/common/vlpd_util_api.h"

namespace {

// Reads the items that a fuzzed document could hold under a few keys, entering nested levels.
void Walk(ZvXmlReader *reader, int depth) {
    // The same keys are tried with each typed getter at each level, so a key that names an item of
    // another kind reaches the mismatch paths too.
    static const char *const kKeys[] = {"list", "a", "s", "b", "d"};
    for (const char *key : kKeys) {
        long value = 0;
        double d = 0;
        char *text = nullptr;
        int length = 0;
        void *data = nullptr;
        zvxmlwrapGet_Long(reader, key, &value, 0);
        zvxmlwrapGet_Double(reader, key, &d, 0);
        // The text belongs to the caller only when the getter reports success, so the free hangs
        // on its result; the binary getters follow the same pattern.
        if (zvxmlwrapGet_String(reader, key, &text, &length, "SHIFT_JIS", nullptr)) std::free(text);
        if (zvxmlwrapGet_Binary(reader, key, &data, &length)) std::free(data);
        int count = 0;
        if (zvxmlwrapGet_ArrayCount(reader, key, &count) && zvxmlwrapGet_OpenArray(reader, key)) {
            // The count comes from the fuzzed document, so the cap of 64 keeps one large array
            // from using up the run.
            for (int i = 0; i < count && i < 64; ++i) {
                zvxmlwrapGet_LongFromArray(reader, i, &value, 0);
                zvxmlwrapGet_DoubleFromArray(reader, i, &d, 0);
                if (zvxmlwrapGet_StringFromArray(reader, i, &text, &length, "UTF-8", nullptr))
                    std::free(text);
                if (zvxmlwrapGet_BinaryFromArray(reader, i, &data, &length)) std::free(data);
            }
            zvxmlwrapGet_CloseArray(reader);
        }
        // Walk starts at depth 0 and enters dictionaries while depth is below 4, so at most five
        // levels are read. Five keys with up to eight dictionaries each already allow 40 nested
        // walks per level.
        if (depth < 4 && zvxmlwrapGet_DictCount(reader, key, &count)) {
            for (int i = 0; i < count && i < 8; ++i) {
                if (zvxmlwrapGet_OpenDict(reader, key, i)) {
                    // The nested walk uses the same reader, whose position OpenDict has moved, so
                    // CloseDict must follow before the next index or key is looked up.
                    Walk(reader, depth + 1);
                    zvxmlwrapGet_CloseDict(reader);
                }
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    // The limit of 1 MiB also keeps the size within int for the cast below.
    if (size > 1 << 20) return 0;
    const std::string text(reinterpret_cast<const char *>(bytes), size);
    ZvXmlReader *reader = zvxmlwrapGet_New(text.data(), static_cast<int>(text.size()));
    if (reader == nullptr) return 0;
    Walk(reader, 0);
    zvxmlwrapGet_Destroy(reader);
    return 0;
}
