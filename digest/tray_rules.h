// The input-tray rules: which side deck, optional cassettes, per-tray media types and envelope
// feeder the printer's trays stand for, by the model's handler set.
#ifndef ZV_DIGEST_TRAY_RULES_H
#define ZV_DIGEST_TRAY_RULES_H

#include <cstdint>
#include <span>
#include <vector>

#include "digest/analyzer_context.h"
#include "digest/cache_reader.h"

namespace zv::digest {

// One input tray as the printer reported it.
struct TrayRow {
    int64_t type = 0;
    int64_t alias = 0;  // the first alias
    int64_t capacity = 0;
    int64_t mediumType = 0;
};

// What the tray handlers look at: the trays in list order and how many are of type 3 or 6.
struct TrayContext {
    const AnalyzerContext *ctx;
    std::vector<TrayRow> rows;
    int64_t counted;
};

using TrayHandler = int (*)(const TrayContext &, std::vector<OptionEntry> &);

int64_t zFindTrayByAlias(std::span<const TrayRow> rows, int64_t alias);
int analyze_GetInputOptions(const TrayContext &t, std::vector<OptionEntry> &entries);

}  // namespace zv::digest

#endif  // ZV_DIGEST_TRAY_RULES_H
