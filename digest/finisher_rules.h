// The finisher rules: what a finisher unit's functions and the output bins' aliases mean for the
// staple, punch and fold options and for the finisher, copy-tray and finisher-tray options.
#ifndef ZV_DIGEST_FINISHER_RULES_H
#define ZV_DIGEST_FINISHER_RULES_H

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "digest/analyzer_context.h"
#include "digest/model_data.h"

namespace zv::digest {

// The texts of a function or detail list and how many of them the unit reported.
struct FunctionList {
    std::span<const std::optional<std::string>> texts;
    const int64_t *count = nullptr;
};

// Whether one of the list's texts is a prefix of `word`.
inline bool ListNames(const FunctionList &list, std::string_view word) {
    const int64_t reported = list.count ? *list.count : 0;
    const size_t n =
        std::min(list.texts.size(), static_cast<size_t>(std::max<int64_t>(reported, 0)));
    for (size_t i = 0; i < n; ++i) {
        if (list.texts[i] && word.starts_with(*list.texts[i])) return true;
    }
    return false;
}

// A detail word and the option value it stands for.
struct DetailPair {
    std::string_view detail;
    std::string_view value;
};

// What the staple, punch and fold getters look at.
struct FinishingFunctionRecord {
    const std::optional<std::string> *driverName;  // null for folding
    std::string_view word;                         // "staple", "punch" or "folding"
    FunctionList functions;
    std::span<const DetailPair> pairs;
    FunctionList details;
    std::optional<std::string_view> defaultValue;
};

// One fitted finisher unit.
struct FinisherRow {
    int64_t binCount;
    std::string name;  // empty when the unit reported none
};

// The non-zero aliases of all output bins.
struct BinAliases {
    std::array<int64_t, 10> values{};
    int64_t count = 0;
};

// What the closing finisher step's handlers look at.
struct FinisherContext {
    const AnalyzerContext *ctx;
    std::vector<FinisherRow> rows;
    BinAliases aliases;
};

using FinisherHandler = int (*)(const FinisherContext &, std::optional<std::string> &);

std::optional<std::string> analyze_GetFinishingFunctionOptionString(
    const FinishingFunctionRecord &r);
std::optional<std::string> analyze_GetPuncherOptionString(const FinishingFunctionRecord &r);
std::optional<std::string> analyze_GetPuncherOptionStringSearchTableListOrder(
    const FinishingFunctionRecord &r);
std::optional<std::string> analyze_GetPuncherOptionStringDetailFuncListOrder(
    const FinishingFunctionRecord &r);

int analyze_CheckBinAlias(const BinAliases &aliases, int64_t lo, int64_t hi);
std::optional<std::string> analyze_GetZVFinisherValueString(const FinisherContext &f);
std::optional<std::string> analyze_GetZVFinTrayByBinTrayCount(
    const FinisherContext &f, std::span<const ProductBinLimit> table);
std::optional<std::string> analyze_GetZVCopyTrayByBinTrayAlias(
    const FinisherContext &f, std::span<const ProductBinLimit> table, int64_t lo, int64_t hi);
std::optional<std::string> analyze_GetZVFinisherByBinTrayAlias(
    const FinisherContext &f, std::span<const ProductBinLimit> table, int64_t lo, int64_t hi);

}  // namespace zv::digest

#endif  // ZV_DIGEST_FINISHER_RULES_H
