// The analyzer's context, its name-to-value flag tables and the option-list toolbox with which
// every updater writes its results.
#ifndef ZV_DIGEST_ANALYZER_CONTEXT_H
#define ZV_DIGEST_ANALYZER_CONTEXT_H

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comm/common/bidi_handle.h"
#include "devinfo/ppd_optlist.h"

namespace zv::digest {

// Pairs of a flag table, in the order they were first named.
struct FlagPair {
    std::string name;
    std::string value;
};

// A name-to-value table parsed from packed PPD strings ("name:value,name:value").
struct FlagInfoTable {
    std::vector<FlagPair> entries;
    int64_t capacity = 0;
};
using FlagTablePtr = std::unique_ptr<FlagInfoTable>;

// Frees an option list when its owner goes.
struct OptionListDeleter {
    void operator()(OptionListItem *list) const { info_common_optlist_destroy(list); }
};
using OptionListPtr = std::unique_ptr<OptionListItem, OptionListDeleter>;

// One parsed cache file: the wrapper library's reader and the number of "list" entries.
struct ReaderSlot {
    ZvXmlReader *reader = nullptr;
    int64_t count = 0;
};

inline constexpr size_t kReaderSlots = 9;
inline constexpr int64_t kFlagTableCapacity = 1024;

// One analyzer handle: made by Analyze_Create, freed by Analyze_Destroy.
struct AnalyzerContext {
    BidiHandle bidi = nullptr;  // borrowed from the information service
    std::string queue;
    const char *cacheFolder = nullptr;      // borrowed; the caller keeps it alive
    std::optional<std::string> driverName;  // "ZVSpecID" code that selects per-model tables
    std::array<ReaderSlot, kReaderSlots> readers{};
    FlagTablePtr mediaTypes;
    FlagTablePtr inputTrays;
    FlagTablePtr slotMediaInfo;
    FlagTablePtr srcOptions;
    FlagTablePtr finisherNames;
    OptionListPtr ppdOptions;

    AnalyzerContext() = default;
    AnalyzerContext(const AnalyzerContext &) = delete;
    AnalyzerContext &operator=(const AnalyzerContext &) = delete;
    ~AnalyzerContext();  // releases the readers through the borrowed handle
};

// Flag tables.
FlagTablePtr zflaginfo_init(const char *name, int64_t capacity);
void zflaginfo_term(FlagTablePtr &table);
const FlagPair *zflaginfo_find(const FlagInfoTable *table, std::string_view name);
int zflaginfo_get(const char *text, FlagInfoTable *table);
int zflaginfo_getflags(OptionListItem *list, const char *key, FlagInfoTable *table);

// Option-list toolbox.
void OptionList_Add(OptionListItem *list, const char *key, const char *value);
int OptionList_Get(const OptionListItem *list, const char *key, char **value);
void OptionList_Terminate(OptionListItem **list);
int z_get_key_value_from_option_list(const OptionListItem **cursor, const char *needle,
                                     const char **key, const char **value);
int OptionList_Get_FlagValue(const OptionListItem **cursor, const char *key, long version,
                             const char **value);
int OptionList_Set_FlagValue(const OptionListItem *ppdOptions, const char *optionKey,
                             const char *text, OptionListItem *outList);
int OptionList_Set_ArrrayFlagValue(const char *text, OptionListItem *outList);
std::string z_create_flag_key_fom_option_list(const OptionListItem *ppdOptions,
                                              const OptionListItem *outList, std::string_view base);
long zGetNearestListValue(const OptionListItem *ppdOptions, long value, const char *listKey);
int zStringExistenceCheck(const char *const *array, std::string_view word, long count);

// The value of `key` in `list` (case-insensitive), or nullopt.
std::optional<std::string> OptionValue(const OptionListItem *list, const char *key);

}  // namespace zv::digest

#endif  // ZV_DIGEST_ANALYZER_CONTEXT_H
