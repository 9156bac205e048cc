// Option values come from job options: every getter must survive any key and value text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "frontend/option_toolbox.h"

// Splits the input into an option list and calls the getters on it with the first line's key,
// checking only that they survive. The nodes point into the key and value strings, so those
// vectors are completed first and then left alone. Total size also chooses the array index and
// paper code. Empty input needs no guard, because splitting always yields at least one entry.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Lines of "key=value"; the first line's key is also the key looked up.
    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> keys, values;
    size_t pos = 0;
    // With <=, an empty text still gives one empty line, so keys[0] and values[0] exist.
    while (pos <= text.size() && keys.size() < 64) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // Only the first equals sign splits: "a=b=c" gives key "a" and value "b=c". Without one,
        // the whole line is the key and the value is empty.
        size_t eq = line.find('=');
        keys.push_back(line.substr(0, eq));
        values.push_back(eq == std::string::npos ? "" : line.substr(eq + 1));
        pos = end + 1;
    }
    std::vector<OptionlistEntry> nodes(keys.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].key = keys[i].data();
        nodes[i].value = values[i].data();
        nodes[i].next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
    }
    OptionlistEntry *list = nodes.data();
    const char *key = keys[0].c_str();
    // Runs from -1 to 5, so the array getters also see a negative index.
    const long index = static_cast<long>(size % 7) - 1;

    char *out = nullptr;
    Common_Optionlist_GetStrings(list, key, &out, "d");
    free(out);
    long l;
    int i;
    double d;
    unsigned char b;
    Common_Optionlist_GetLong(list, key, &l, 0);
    Common_Optionlist_GetInt(list, key, &i, 0);
    Common_Optionlist_GetDouble(list, key, &d, 0);
    Common_Optionlist_GetBool(list, key, &b, 0);
    // The pointer was just freed; without the reset, a getter that stores nothing would make the
    // next free a double one.
    out = nullptr;
    Common_Optionlist_GetArrayStrings(list, key, &out, index, "d");
    free(out);
    Common_Optionlist_GetArrayLong(list, key, &l, index, 0);
    Common_Optionlist_GetArrayDouble(list, key, &d, index, 0);
    Common_Optionlist_GetArrayBool(list, key, &b, index, 0);
    Common_Optionlist_CheckFlag(list, key, values[0].c_str());
    out = nullptr;
    if (Common_Optionlist_GetArrayFlagValue(list, key, values[0].c_str(), index, &out)) free(out);
    int code, isMax;
    long orientation;
    double paper[4], margins[4];
    Common_Optionlist_GetPaperSize(list, static_cast<int>(size), &code, &isMax, &orientation, paper,
                                   margins);
    return 0;
}
