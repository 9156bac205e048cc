#include "devinfo/ppd_optlist.h"

#include <cups/cups.h>
#include <cups/ppd.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "devinfo/job_ppd.h"

namespace {

constexpr int kOpenRetries = 60;
constexpr std::string_view kUiValuePrefix = "*%ZVUIValue:";
constexpr std::string_view kPlatformVersionGroup = "ZVPlatformVersion";
constexpr std::string_view kSpecIdGroup = "ZVSpecID";
constexpr std::string_view kPlatformVersionList = "ZVValueListPlatformVersion";
constexpr std::string_view kSpecIdList = "ZVValueListSpecID";

// Duplicates a text onto the C heap; null for a null text.
char *zDup(const char *text) {
    return text ? strdup(text) : nullptr;
}

// Whether an item's key equals `key`, ignoring case.
bool zKeyEquals(const OptionListItem *item, const char *key) {
    return item->key && strcasecmp(item->key, key) == 0;
}

// Replaces the value of every item whose key equals `key`; true when one existed.
bool zReplaceValues(OptionListItem *list, const char *key, const char *value) {
    bool found = false;
    for (OptionListItem *item = list; item; item = item->next) {
        if (zKeyEquals(item, key)) {
            free(item->value);
            item->value = zDup(value);
            found = true;
        }
    }
    return found;
}

// A new zero-filled item holding copies of key and value.
OptionListItem *zNewItem(const char *key, const char *value) {
    auto *item = static_cast<OptionListItem *>(calloc(1, sizeof(OptionListItem)));
    if (item) {
        item->key = zDup(key);
        item->value = zDup(value);
    }
    return item;
}

// True when `text` holds `word` at position `pos`.
bool zHasAt(std::string_view text, size_t pos, std::string_view word) {
    return text.size() >= pos + word.size() && text.substr(pos, word.size()) == word;
}

// Collects the choice names of one of the two value-list option groups.
struct ChoiceCollector {
    std::string_view groupKey;  // option name of the group ("ZVSpecID")
    std::string_view listKey;   // item key the choices are stored under
    std::string choices;
    bool any = false;

    // Adds the choice named on one line of the group, if the line names one.
    void Take(std::string_view line) {
        if (line.size() >= 8 && strncasecmp(line.data(), "*Default", 8) == 0) {
            return;
        }
        const size_t start = groupKey.size() + 2;
        if (line.size() < start) {
            return;
        }
        const size_t slash = line.find('/', start);
        if (slash == std::string_view::npos) {
            return;
        }
        if (any) {
            choices += ',';
        }
        choices.append(line.substr(start, slash - start));
        any = true;
    }
};

// Closes the PPD copy opened by wrapCupsFileOpen2.
struct PpdFileCloser {
    char *path;
    void operator()(cups_file_t *file) const { wrapCupsFileClose2(file, path); }
};

}  // namespace

namespace zv::devinfo {

// Reads the "*ZV" keys outside option groups, the "*%ZVUIValue:" lines and the choice lists of
// the "ZVSpecID" and platform-version groups into a new list (newest first).
OptionListItem *OptionListFromPpdFile(cups_file_t *file) {
    OptionListItem *list = nullptr;
    if (!file) {
        return nullptr;
    }
    char line[kPpdLineBufferSize];
    char key[kPpdKeyBufferSize];
    char value[kPpdKeyBufferSize];
    bool inGroup = false;
    ChoiceCollector collector{};
    bool collecting = false;

    while (cupsFileGets(file, line, sizeof line)) {
        const std::string_view text(line);
        if (zHasAt(text, 1, "OpenUI")) {
            inGroup = true;
            collecting = false;
            if (text.find(kPlatformVersionGroup) != std::string_view::npos) {
                collector = ChoiceCollector{kPlatformVersionGroup, kPlatformVersionList, {}, false};
                collecting = true;
            } else if (text.find(kSpecIdGroup) != std::string_view::npos) {
                collector = ChoiceCollector{kSpecIdGroup, kSpecIdList, {}, false};
                collecting = true;
            }
            continue;
        }
        if (inGroup) {
            if (zHasAt(text, 1, "CloseUI")) {
                if (collecting && collector.any) {
                    const std::string listKey(collector.listKey);
                    info_common_optlist_additem_front(&list, listKey.c_str(),
                                                      collector.choices.c_str());
                }
                inGroup = false;
                collecting = false;
            } else if (collecting) {
                collector.Take(text);
            }
            continue;
        }
        if (zHasAt(text, 1, "ZV")) {
            if (info_common_optlist_getoptkeyandvalue(line + 1, key, value, sizeof key) >= 1) {
                info_common_optlist_additem_front(&list, key, value);
            }
        } else if (zHasAt(text, 0, kUiValuePrefix)) {
            if (info_common_optlist_cnuivalue_getoptkeyandvalue(line + kUiValuePrefix.size(), key,
                                                                value) >= 1) {
                info_common_optlist_additem_front(&list, key, value);
            }
        }
    }
    return list;
}

}  // namespace zv::devinfo

extern "C" {

// Builds the option list of a queue from its PPD as CUPS hands it out.
OptionListItem *info_common_optlist_create(const char *queue) {
    if (!queue) {
        return nullptr;
    }
    char *path = nullptr;
    errno = 0;
    cups_file_t *file = wrapCupsFileOpen2(queue, "r", &path);
    // Running out of descriptors is often passing (other jobs closing theirs): wait it out.
    for (int retry = 0; !file && errno == EMFILE && retry < kOpenRetries; ++retry) {
        sleep(1);
        errno = 0;
        file = wrapCupsFileOpen2(queue, "r", &path);
    }
    if (!file) {
        return nullptr;
    }
    std::unique_ptr<cups_file_t, PpdFileCloser> owner(file, PpdFileCloser{path});
    return zv::devinfo::OptionListFromPpdFile(file);
}

// Frees every item of a list with its texts.
void info_common_optlist_destroy(OptionListItem *list) {
    while (list) {
        OptionListItem *next = list->next;
        free(list->key);
        free(list->value);
        free(list);
        list = next;
    }
}

// The first item whose key begins with `key` (case-sensitive).
OptionListItem *info_common_optlist_find(OptionListItem *list, const char *key) {
    if (!key) {
        return nullptr;
    }
    const size_t length = strlen(key);
    for (OptionListItem *item = list; item; item = item->next) {
        if (item->key && strncmp(item->key, key, length) == 0) {
            return item;
        }
    }
    return nullptr;
}

// A heap copy of the value of the first item whose key equals `key`, ignoring case.
char *info_common_optlist_getvalue(const OptionListItem *list, const char *key) {
    if (!key) {
        return nullptr;
    }
    for (const OptionListItem *item = list; item; item = item->next) {
        if (zKeyEquals(item, key)) {
            return zDup(item->value);
        }
    }
    return nullptr;
}

// Gives every item whose key equals `key` a copy of `value`.
void info_common_optlist_changevalue(OptionListItem *list, const char *key, const char *value) {
    if (key && value) {
        zReplaceValues(list, key, value);
    }
}

// Sets `key` to `value`: replaces existing values or appends a new last item.
void info_common_optlist_additem_back(OptionListItem *list, const char *key, const char *value) {
    if (!list || !key || !value) {
        return;
    }
    if (zReplaceValues(list, key, value)) {
        return;
    }
    OptionListItem *last = list;
    while (last->next) {
        last = last->next;
    }
    last->next = zNewItem(key, value);
}

// Sets `key` to `value`: replaces existing values or puts a new item first.
void info_common_optlist_additem_front(OptionListItem **list, const char *key, const char *value) {
    if (!list || !key || !value) {
        return;
    }
    if (zReplaceValues(*list, key, value)) {
        return;
    }
    OptionListItem *item = zNewItem(key, value);
    if (item) {
        item->next = *list;
        *list = item;
    }
}

// Splits a PPD main keyword line (without its "*") into key and value; value length + 1 or -1.
long info_common_optlist_getoptkeyandvalue(const char *line, char *key, char *value, long size) {
    if (!line || !key || !value || size < 2) {
        return -1;
    }
    const char *end = line + strcspn(line, " \t\r\n\":");
    const long keyLength = end - line;
    if (keyLength >= size - 1) {
        return -1;
    }
    memcpy(key, line, static_cast<size_t>(keyLength));
    key[keyLength] = '\0';
    value[0] = '\0';
    if (*end == '\0') {
        return 1;
    }
    // The character that ended the key is spent: a colon after it is a separator of its own, so
    // "Key: :v" and "Key\":v" give "v".
    const char *p = end + 1;
    p += strspn(p, " \t");
    p += strspn(p, ":");
    p += strspn(p, " \t");
    p += strspn(p, "\"");
    const long valueLength = static_cast<long>(strcspn(p, "\r\t\"\n"));
    if (valueLength >= size - 1) {
        return -1;
    }
    memcpy(value, p, static_cast<size_t>(valueLength));
    value[valueLength] = '\0';
    return valueLength + 1;
}

// Splits the text of a "*%ZVUIValue:" line, "Key Name(value)", into key and value.
long info_common_optlist_cnuivalue_getoptkeyandvalue(const char *text, char *key, char *value) {
    constexpr long kLimit = zv::devinfo::kPpdKeyBufferSize - 2;
    if (!text || !key || !value) {
        return -1;
    }
    long keyLength = 0;
    const char *p = text;
    for (; *p && *p != '(' && *p != '\r' && *p != '\n'; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '*') {
            continue;
        }
        if (keyLength >= kLimit) {
            return -1;
        }
        key[keyLength++] = *p;
    }
    key[keyLength] = '\0';
    value[0] = '\0';
    if (*p != '(') {
        return 1;
    }
    ++p;
    const long valueLength = static_cast<long>(strcspn(p, ")\r\n"));
    if (valueLength > kLimit) {
        return -1;
    }
    memcpy(value, p, static_cast<size_t>(valueLength));
    value[valueLength] = '\0';
    return valueLength + 1;
}

// Inserts a value in ascending order (after equal ones); the new first item, or null with the
// whole list freed when memory runs out.
LongValueList *info_common_long_val_list_add(LongValueList *list, long value) {
    auto *node = static_cast<LongValueList *>(calloc(1, sizeof(LongValueList)));
    if (!node) {
        info_common_long_val_list_free(list);
        return nullptr;
    }
    node->value = value;
    if (!list || value < list->value) {
        node->next = list;
        return node;
    }
    LongValueList *at = list;
    while (at->next && at->next->value <= value) {
        at = at->next;
    }
    node->next = at->next;
    at->next = node;
    return list;
}

// Frees a long-value list.
void info_common_long_val_list_free(LongValueList *list) {
    while (list) {
        LongValueList *next = list->next;
        free(list);
        list = next;
    }
}

// The comma-separated hexadecimal numbers of `text` as an ascending list.
LongValueList *info_common_convert_hex_string_to_long_val_list(const char *text) {
    if (!text || !*text) {
        return nullptr;
    }
    const std::string copy(text);
    LongValueList *list = nullptr;
    size_t pos = 0;
    while (pos < copy.size()) {
        if (copy[pos] == ',') {
            ++pos;
            continue;
        }
        const size_t comma = std::min(copy.find(',', pos), copy.size());
        const std::string token = copy.substr(pos, comma - pos);
        list = info_common_long_val_list_add(list, strtol(token.c_str(), nullptr, 16));
        if (!list) {
            return nullptr;
        }
        pos = comma;
    }
    return list;
}

// Opens a temporary copy of the queue's PPD fetched from CUPS; the copy's path goes out.
cups_file_t *wrapCupsFileOpen2(const char *queue, const char *mode, char **path) {
    if (!queue || !mode || !path) {
        errno = EINVAL;
        return nullptr;
    }
    *path = nullptr;
    // Inside a job of this queue the server has named its PPD already; it is read in place and
    // no path goes out, as there is no copy to delete. A name that cannot be opened falls back to
    // asking the server.
    if (const auto job = zv::devinfo::JobPpdPath(queue)) {
        if (cups_file_t *file = cupsFileOpen(job->c_str(), mode)) return file;
    }
    // The queue's PPD as the server hands it out, the same way for local and remote servers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const char *copy = cupsGetPPD(queue);
#pragma GCC diagnostic pop
    if (!copy) {
        return nullptr;
    }
    cups_file_t *file = cupsFileOpen(copy, mode);
    if (!file) {
        const int error = errno;
        unlink(copy);
        errno = error;
        return nullptr;
    }
    *path = strdup(copy);
    if (!*path) {
        cupsFileClose(file);
        unlink(copy);
        errno = ENOMEM;
        return nullptr;
    }
    return file;
}

// Deletes the temporary PPD copy and closes the file.
void wrapCupsFileClose2(cups_file_t *file, char *path) {
    if (path) {
        unlink(path);
        free(path);
    }
    if (file) {
        cupsFileClose(file);
    }
}

long info_common_write_data_for_ppd(const char *, const char *, const char *) {
    return -1;
}
long info_common_read_data_from_ppd(const char *, const char *, char **) {
    return -1;
}
long info_common_exist_data_from_ppd(const char *, const char *) {
    return 0;
}
long info_common_is_ppd_cache(const char *) {
    return 0;
}

}  // extern "C"
