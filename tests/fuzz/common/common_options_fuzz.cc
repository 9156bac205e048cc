// Option lists are job input: every getter of the common library, its Base64 decoders and its
// code-set choice must survive any keys and values.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/common_api.h"

namespace {

// Turns the input into a linked option list and runs it through the getters, then through the
// locale, code-set, paper-size and Base64 functions; results are discarded, since only surviving
// the calls counts. The first byte sets the LANG variable and the encoding argument, the other
// bytes become the list, and the total size supplies the array index and paper code. The list
// items only borrow text from two string vectors, which must stay unchanged while the list is in
// use. One output pointer serves the text getters in turn, so it is freed and nulled here between
// calls; otherwise a getter that stored nothing would lead to a double free.
void Release(char *&text) {
    std::free(text);
    text = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the environment's language; then lines of "key=value". The first
    // line's key and value are also the key, flag name and Base64 text looked up.
    static const char *const kLangs[] = {nullptr, "en", "ja_JP", "fr_FR", "C"};
    const char *lang = kLangs[data[0] % 5];
    if (lang == nullptr) {
        // The environment outlives a single run in the same process, so a language set by an
        // earlier input has to be removed explicitly.
        unsetenv("LANG");
    } else {
        setenv("LANG", lang, 1);
    }
    static const char *const kEncodings[] = {nullptr, "MacRoman", "UTF-8", "SHIFT_JIS"};
    // Uses the bits above the lowest three, so one byte varies both choices: 10 gives 10 % 5 = 0,
    // no LANG, and (10 >> 3) % 4 = 1, MacRoman.
    const char *encoding = kEncodings[(data[0] >> 3) % 4];

    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    std::vector<std::string> keys, values;
    // The test is <= so that even an empty text yields one line, which makes keys[0] and values[0]
    // valid below. A trailing newline likewise adds an empty last entry: "a=1\n" gives the keys
    // "a" and "". At most 64 lines are kept.
    for (size_t pos = 0; pos <= text.size() && keys.size() < 64;) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        const size_t eq = line.find('=');
        keys.push_back(line.substr(0, eq));
        values.push_back(eq == std::string::npos ? "" : line.substr(eq + 1));
        pos = end + 1;
    }
    // Built only once both vectors are complete, because growing them could move the strings and
    // leave the item pointers dangling.
    std::vector<OptionlistEntry> items(keys.size());
    for (size_t i = 0; i < items.size(); ++i) {
        items[i].key = keys[i].data();
        // Some items carry no value at all.
        items[i].value = values[i].empty() && i % 2 == 1 ? nullptr : values[i].data();
        items[i].next = i + 1 < items.size() ? &items[i + 1] : nullptr;
    }
    OptionlistEntry *list = items.data();
    const char *key = keys[0].c_str();
    const char *name = values[0].c_str();
    // Ranges from -1 to 7, so a negative index and ones past the end of short arrays are tried:
    // size 9 gives -1, size 17 gives 7.
    const long index = static_cast<long>(size % 9) - 1;

    long l = 0;
    unsigned long ul = 0;
    double d = 0;
    unsigned char b = 0;
    Common_Optionlist_GetLong(list, key, &l, 1);
    Common_Optionlist_GetULong(list, key, &ul, 1);
    Common_Optionlist_GetDouble(list, key, &d, 1);
    Common_Optionlist_GetBool(list, key, &b, 1);
    Common_Optionlist_GetArrayLong(list, key, &l, index, 1);
    Common_Optionlist_GetArrayULong(list, key, &ul, index, 1);
    Common_Optionlist_GetArrayDouble(list, key, &d, index, 1);
    Common_Optionlist_GetArrayBool(list, key, &b, index, 1);

    Common_Optionlist_CheckFlag(list, key, name);
    Common_Optionlist_CheckFlagFromBase64(list, key, name);
    char *out = nullptr;
    Common_Optionlist_GetFlagValue(list, key, name, &out);
    Release(out);
    Common_Optionlist_GetFlagValueFromBase64(list, key, name, &out);
    Release(out);
    Common_Optionlist_GetArrayFlagValue(list, key, name, index, &out);
    Release(out);
    Common_Optionlist_GetArrayFlagValueFromBase64(list, key, name, index, &out);
    Release(out);

    Common_Optionlist_GetStrings(list, key, &out, encoding, "d");
    Release(out);
    Common_Optionlist_GetStringsFromBase64(list, key, &out, encoding, nullptr);
    Release(out);
    Common_Optionlist_GetStrings_Limit(list, key, &out, encoding, "d", index);
    Release(out);
    Common_Optionlist_GetStringsFromBase64_Limit(list, key, &out, encoding, "d", index);
    Release(out);
    Common_Optionlist_GetArrayStrings(list, key, &out, encoding, index, nullptr);
    Release(out);
    Common_Optionlist_GetArrayStringsFromBase64(list, key, &out, encoding, index, "d");
    Release(out);
    Common_Optionlist_GetArrayStrings_Limit(list, key, &out, encoding, index, "d", 4);
    Release(out);
    Common_Optionlist_GetArrayStringsFromBase64_Limit(list, key, &out, encoding, index, nullptr, 4);
    Release(out);
    Common_Optionlist_GetFAXRecipientsStrings(list, key, &out, encoding, "d");
    Release(out);
    Common_Optionlist_GetFAXRecipientsStringsFromBase64(list, key, &out, encoding, "d");
    Release(out);

    // The returned text belongs to the caller; free also accepts a null result.
    std::free(Common_GetLocale(list));
    std::free(Common_GetEncoding(list));
    Common_GetChangeCodeSet(list, &l);

    int code = 0, isMax = 0;
    double paper[4], margins[4];
    Common_Optionlist_GetPaperSize(list, static_cast<int>(size % 2400), &code, &isMax, &l, paper,
                                   margins);

    // The decoders straight on the value, with and without its terminator.
    int length = 0;
    util_decodeBase64(name, &out, &length);
    Release(out);
    unsigned char *bytes = nullptr;
    // The explicit length carries zero bytes inside the value through to the decoder, whereas the
    // C string passed above ends at the first one.
    util_decodeBase64Binary(values[0].data(), static_cast<int>(values[0].size()), &bytes, &length);
    std::free(bytes);
    util_encodeBase64Binary(reinterpret_cast<const unsigned char *>(values[0].data()),
                            static_cast<int>(values[0].size()), &out, &length);
    Release(out);
    // The last argument is the size of the whole input, which is at least one more than the
    // value's length.
    z_GetVal(reinterpret_cast<const unsigned char *>(values[0].data()),
             static_cast<int>(values[0].size()), static_cast<int>(size));
    return 0;
}
