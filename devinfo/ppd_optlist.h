// The queue's driver settings read from its PPD into a key/value list, plus a sorted list of
// long values. Shared by the information service and the analyzer; items are C heap blocks so
// that either library may free a list the other made.
#ifndef ZV_DEVINFO_PPD_OPTLIST_H
#define ZV_DEVINFO_PPD_OPTLIST_H

#include <cups/file.h>

#ifdef __cplusplus
extern "C" {
#endif

// One key/value pair of an option list; key and value are the item's own heap copies.
typedef struct OptionListItem {
    char *key;
    char *value;
    struct OptionListItem *next;
} OptionListItem;

// A list of long values kept in ascending order.
typedef struct LongValueList {
    long value;
    struct LongValueList *next;
} LongValueList;

OptionListItem *info_common_optlist_create(const char *queue);
void info_common_optlist_destroy(OptionListItem *list);
OptionListItem *info_common_optlist_find(OptionListItem *list, const char *key);
char *info_common_optlist_getvalue(const OptionListItem *list, const char *key);
void info_common_optlist_changevalue(OptionListItem *list, const char *key, const char *value);
void info_common_optlist_additem_back(OptionListItem *list, const char *key, const char *value);
void info_common_optlist_additem_front(OptionListItem **list, const char *key, const char *value);
long info_common_optlist_getoptkeyandvalue(const char *line, char *key, char *value, long size);
long info_common_optlist_cnuivalue_getoptkeyandvalue(const char *text, char *key, char *value);

LongValueList *info_common_long_val_list_add(LongValueList *list, long value);
void info_common_long_val_list_free(LongValueList *list);
LongValueList *info_common_convert_hex_string_to_long_val_list(const char *text);

// Opens the queue's PPD: inside a job of the queue the file the server named (`path` then gets
// null), else a temporary copy fetched from the server (`path` gets the copy's name).
cups_file_t *wrapCupsFileOpen2(const char *queue, const char *mode, char **path);
// Deletes the copy when there is one, frees `path` and closes the file.
void wrapCupsFileClose2(cups_file_t *file, char *path);

// Printer information is never kept in the PPD: these keep their constant answers.
long info_common_write_data_for_ppd(const char *queue, const char *key, const char *value);
long info_common_read_data_from_ppd(const char *queue, const char *key, char **value);
long info_common_exist_data_from_ppd(const char *queue, const char *key);
long info_common_is_ppd_cache(const char *queue);

#ifdef __cplusplus
}

namespace zv::devinfo {
// Buffer sizes of the PPD line readers (key and value buffers hold this many bytes).
inline constexpr long kPpdKeyBufferSize = 256;
inline constexpr long kPpdLineBufferSize = 512;

// Builds the option list from an already opened PPD file; null when nothing was read.
OptionListItem *OptionListFromPpdFile(cups_file_t *file);
}  // namespace zv::devinfo
#endif

#endif  // ZV_DEVINFO_PPD_OPTLIST_H
