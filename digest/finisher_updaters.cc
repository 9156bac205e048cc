#include <strings.h>

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "digest/cache_reader.h"
#include "digest/finisher_rules.h"
#include "digest/model_data.h"
#include "digest/updaters.h"

namespace zv::digest {
namespace {

constexpr size_t kFunctionTexts = 1024;
constexpr size_t kBinAliases = 10;
constexpr int64_t kCopyTrayLow = 101;
constexpr int64_t kCopyTrayHigh = 105;

using Value = std::optional<std::string>;

// A fixed option value.
Value Fixed(std::string_view value) {
    return std::string(value);
}

// The `Value` of `value` when `condition` holds, else nothing.
Value When(bool condition, std::string_view value) {
    return condition ? Fixed(value) : std::nullopt;
}

constexpr std::array<DetailPair, 5> kPunchPairs = {{
    {"punching_2_holes", "PUNU2"},
    {"punching_2or3_holes", "PUNU23"},
    {"punching_3_holes", "PUNU3"},
    {"punching_French_4_holes", "PUNF4"},
    {"punching_Swedish_4_holes", "PUNS4"},
}};

// The handler triple of a finisher-table row.
struct FinisherHandlers {
    FinisherHandler finisher;
    FinisherHandler copyTray;
    FinisherHandler finTray;
};

// Whether some collected bin alias equals `alias`.
bool zHasAlias(const BinAliases &aliases, int64_t alias) {
    return analyze_CheckBinAlias(aliases, alias, alias) != 0;
}

// The first row of `table` whose product name begins `name`.
const ProductBinLimit *zProductOf(std::span<const ProductBinLimit> table, std::string_view name) {
    for (const ProductBinLimit &product : table) {
        if (name.starts_with(product.productName)) return &product;
    }
    return nullptr;
}

// Whether a row's name begins with `product`.
bool zRowIs(const FinisherRow &row, std::string_view product) {
    return !row.name.empty() && row.name.starts_with(product);
}

// "None" when a row of one of the `units` has a single bin; else the finisher helper over them.
int zFinisherUnlessSingleBin(const FinisherContext &f, std::span<const ProductBinLimit> units,
                             Value &value) {
    for (const FinisherRow &row : f.rows) {
        for (const ProductBinLimit &unit : units) {
            if (zRowIs(row, unit.productName) && row.binCount == 1) {
                value = Fixed("None");
                return 0;
            }
        }
    }
    value = analyze_GetZVFinisherByBinTrayAlias(f, units, kCopyTrayLow, kCopyTrayHigh);
    return 0;
}

// The inner-tray code when an inner two-way tray is fitted and alias 119 shows; else the value
// of the finisher-name table.
int zInnerTrayFinisher(const FinisherContext &f, bool innerTray, Value &value) {
    if (innerTray && zHasAlias(f.aliases, 119)) {
        value = Fixed(Models().innerTrayCode);
    } else {
        value = analyze_GetZVFinisherValueString(f);
    }
    return 0;
}

// Models without a copy-tray or finisher-tray rule write nothing.
int analyze_GetZVFinTrayCommon(const FinisherContext &, Value &) {
    return 0;
}

// The finisher value the PPD names for the fitted units.
int analyze_GetZVFinisherCommon(const FinisherContext &f, Value &value) {
    value = analyze_GetZVFinisherValueString(f);
    return 0;
}

// Models whose finisher tray shows as alias 121.
int zFinTrayByAlias121(const FinisherContext &f, Value &value) {
    if (zHasAlias(f.aliases, 121)) value = Fixed("FNTU1");
    return 0;
}

// Finisher tray by the bin counts of two finisher products.
int analyze_GetZVFinTray_Ostrel(const FinisherContext &f, Value &value) {
    if (auto v = analyze_GetZVFinTrayByBinTrayCount(f, Models().finTrayOstrel)) value = v;
    return 0;
}

// Finisher tray by the bin counts of four finisher products.
int analyze_GetZVFinTray_Pendra(const FinisherContext &f, Value &value) {
    if (auto v = analyze_GetZVFinTrayByBinTrayCount(f, Models().finTrayPendra)) value = v;
    return 0;
}

// Finisher tray by the bin counts of two finisher products.
int analyze_GetZVFinTray_Yarrick(const FinisherContext &f, Value &value) {
    if (auto v = analyze_GetZVFinTrayByBinTrayCount(f, Models().finTrayYarrick)) value = v;
    return 0;
}

// "EXTU1" when the inner finisher is fitted and its tray shows as alias 119.
int analyze_GetZVFinTrayVREN(const FinisherContext &f, Value &value) {
    const bool inner = std::any_of(f.rows.begin(), f.rows.end(), [](const FinisherRow &row) {
        return zRowIs(row, Models().innerFinisherVren);
    });
    if (inner && zHasAlias(f.aliases, 119)) value = Fixed("EXTU1");
    return 0;
}

// "FNTU1" when one of two named units is fitted and alias 119 shows.
int analyze_GetZVFinTrayKESSIBA(const FinisherContext &f, Value &value) {
    const auto &names = Models().kessibaNames;
    const bool fitted = std::any_of(f.rows.begin(), f.rows.end(), [&](const FinisherRow &row) {
        return std::find(names.begin(), names.end(), row.name) != names.end();
    });
    if (fitted && zHasAlias(f.aliases, 119)) value = Fixed("FNTU1");
    return 0;
}

// Models whose copy tray shows as an alias from 101 to 105.
int zCopyTrayByAliasRange(const FinisherContext &f, Value &value) {
    if (analyze_CheckBinAlias(f.aliases, kCopyTrayLow, kCopyTrayHigh)) value = Fixed("CPTU1");
    return 0;
}

// "CPTU1" when the copy tray shows as alias 101.
int analyze_GetZVCopyTrayLUSSEVA(const FinisherContext &f, Value &value) {
    if (zHasAlias(f.aliases, 101)) value = Fixed("CPTU1");
    return 0;
}

// Copy tray by two products' bin counts or a copy-tray alias.
int analyze_GetZVCopyTray_Pendra(const FinisherContext &f, Value &value) {
    if (auto v = analyze_GetZVCopyTrayByBinTrayAlias(f, Models().copyTrayPendra, kCopyTrayLow,
                                                     kCopyTrayHigh)) {
        value = v;
    }
    return 0;
}

// Copy tray by two products' bin counts or a copy-tray alias.
int analyze_GetZVCopyTray_Yarrick(const FinisherContext &f, Value &value) {
    if (auto v = analyze_GetZVCopyTrayByBinTrayAlias(f, Models().copyTrayYarrick, kCopyTrayLow,
                                                     kCopyTrayHigh)) {
        value = v;
    }
    return 0;
}

// Finisher value unless a small inner finisher feeds the copy tray.
int analyze_GetZVFinisher_Salvik(const FinisherContext &f, Value &value) {
    value = analyze_GetZVFinisherByBinTrayAlias(f, Models().finisherSalvik, kCopyTrayLow,
                                                kCopyTrayHigh);
    return 0;
}

// Finisher value unless a small inner finisher feeds the copy tray.
int analyze_GetZVFinisher_Pendra(const FinisherContext &f, Value &value) {
    value = analyze_GetZVFinisherByBinTrayAlias(f, Models().finisherPendra, kCopyTrayLow,
                                                kCopyTrayHigh);
    return 0;
}

// Finisher value unless a small inner finisher feeds the copy tray.
int analyze_GetZVFinisher_Yarrick(const FinisherContext &f, Value &value) {
    value = analyze_GetZVFinisherByBinTrayAlias(f, Models().finisherYarrick, kCopyTrayLow,
                                                kCopyTrayHigh);
    return 0;
}

// "None" for a single-bin three-way unit, else the finisher helper over both units.
int analyze_GetZVFinisher_Tollan(const FinisherContext &f, Value &value) {
    return zFinisherUnlessSingleBin(f, Models().finisherTollan, value);
}

// "None" for a single-bin inner two-way tray, else the finisher helper over it.
int analyze_GetZVFinisher_InnerTwoWay(const FinisherContext &f, Value &value) {
    return zFinisherUnlessSingleBin(f, Models().innerTwoWayTray, value);
}

// Model code 1 when alias 119 shows, else the finisher value.
int analyze_GetZVFinisherUVRA(const FinisherContext &f, Value &value) {
    if (zHasAlias(f.aliases, 119)) {
        value = Fixed(Models().modelCode1);
    } else {
        value = analyze_GetZVFinisherValueString(f);
    }
    return 0;
}

// Model code 1 when alias 119 is one of exactly two aliases, else the finisher value.
int analyze_GetZVFinisherBRAXMOOR(const FinisherContext &f, Value &value) {
    if (zHasAlias(f.aliases, 119) && f.aliases.count == 2) {
        value = Fixed(Models().modelCode1);
    } else {
        value = analyze_GetZVFinisherValueString(f);
    }
    return 0;
}

// The inner-tray code for an inner two-way tray with alias 119, else the finisher value.
int analyze_GetZVFinisherVREN(const FinisherContext &f, Value &value) {
    const bool inner = std::any_of(f.rows.begin(), f.rows.end(), [](const FinisherRow &row) {
        return zRowIs(row, Models().innerTwoWayTrayVren);
    });
    return zInnerTrayFinisher(f, inner, value);
}

// As VREN, the tray told by its family name (21 characters, any case).
int analyze_GetZVFinisherSpecialInnerTrayCommon(const FinisherContext &f, Value &value) {
    const std::string_view family = Models().innerTrayFamily;
    const size_t n = std::min<size_t>(21, family.size());
    const bool inner = std::any_of(f.rows.begin(), f.rows.end(), [&](const FinisherRow &row) {
        return row.name.size() >= n && strncasecmp(row.name.c_str(), family.data(), n) == 0;
    });
    return zInnerTrayFinisher(f, inner, value);
}

// By the first unit's bin count: the inner-tray code or a model code.
int analyze_GetZVFinisherAbrisk(const FinisherContext &f, Value &value) {
    switch (f.rows.front().binCount) {
        case 2: value = Fixed(Models().innerTrayCode); break;
        case 3: value = Fixed(Models().modelCode2); break;
        case 1: value = Fixed(Models().modelCode3); break;
        default: value = Fixed("None"); break;
    }
    return 0;
}

// The handlers a finisher-table row selects.
FinisherHandlers zHandlersOf(FinisherSet set) {
    switch (set) {
        case FinisherSet::Yarrick:
            return {analyze_GetZVFinisher_Yarrick, analyze_GetZVCopyTray_Yarrick,
                    analyze_GetZVFinTray_Yarrick};
        case FinisherSet::Pendra:
            return {analyze_GetZVFinisher_Pendra, analyze_GetZVCopyTray_Pendra,
                    analyze_GetZVFinTray_Pendra};
        case FinisherSet::Ostrel:
            return {analyze_GetZVFinisherCommon, analyze_GetZVFinTrayCommon,
                    analyze_GetZVFinTray_Ostrel};
        case FinisherSet::Umbrast:
            return {analyze_GetZVFinisher_InnerTwoWay, analyze_GetZVCopyTray_Pendra,
                    analyze_GetZVFinTrayCommon};
        case FinisherSet::Salvik:
            return {analyze_GetZVFinisher_Salvik, zCopyTrayByAliasRange, zFinTrayByAlias121};
        case FinisherSet::Tollan:
            return {analyze_GetZVFinisher_Tollan, zCopyTrayByAliasRange, zFinTrayByAlias121};
        case FinisherSet::Zennor:
            return {analyze_GetZVFinisher_InnerTwoWay, zCopyTrayByAliasRange, zFinTrayByAlias121};
        case FinisherSet::Lusseva:
            return {analyze_GetZVFinisher_InnerTwoWay, analyze_GetZVCopyTrayLUSSEVA,
                    zFinTrayByAlias121};
        case FinisherSet::Farrondel:
            return {analyze_GetZVFinisherCommon, analyze_GetZVFinTrayCommon, zFinTrayByAlias121};
        case FinisherSet::Uvra:
            return {analyze_GetZVFinisherUVRA, analyze_GetZVCopyTrayLUSSEVA, zFinTrayByAlias121};
        case FinisherSet::Abrisk:
            return {analyze_GetZVFinisherAbrisk, analyze_GetZVFinTrayCommon,
                    analyze_GetZVFinTrayCommon};
        case FinisherSet::Braxmoor:
            return {analyze_GetZVFinisherBRAXMOOR, analyze_GetZVFinTrayCommon, zFinTrayByAlias121};
        case FinisherSet::Vren:
            return {analyze_GetZVFinisherVREN, analyze_GetZVCopyTrayLUSSEVA,
                    analyze_GetZVFinTrayVREN};
        case FinisherSet::Dunmarrow:
            return {analyze_GetZVFinisherVREN, analyze_GetZVCopyTrayLUSSEVA,
                    analyze_GetZVFinTrayCommon};
        case FinisherSet::SpecialInner:
            return {analyze_GetZVFinisherSpecialInnerTrayCommon, analyze_GetZVFinTrayCommon,
                    analyze_GetZVFinTrayCommon};
        case FinisherSet::VrenKessiba:
            return {analyze_GetZVFinisherVREN, analyze_GetZVCopyTrayLUSSEVA,
                    analyze_GetZVFinTrayKESSIBA};
    }
    return {analyze_GetZVFinisherCommon, analyze_GetZVFinTrayCommon, analyze_GetZVFinTrayCommon};
}

// Fills the finisher, copy-tray and finisher-tray values for the context's model.
int analyze_GetFinisherOption(const FinisherContext &f, Value &finisher, Value &copyTray,
                              Value &finTray) {
    if (f.rows.empty()) {
        return 0;
    }
    const auto set = FindModelRow(Models().finishers, f.ctx->driverName);
    if (!set) {
        return analyze_GetZVFinisherCommon(f, finisher);
    }
    const FinisherHandlers handlers = zHandlersOf(*set);
    int result = handlers.finisher(f, finisher);
    if (result == 0) result = handlers.copyTray(f, copyTray);
    if (result == 0) result = handlers.finTray(f, finTray);
    return result;
}

// Every non-zero alias of the bin list, at most ten.
BinAliases analyze_GetBinAlias(AnalyzerContext *ctx) {
    BinAliases collected;
    std::array<int64_t, kBinAliases> aliases{};
    int64_t aliasCount = 0;
    const XmlKeyDescriptor element = XmlIntegerElements(kSlotBinList, aliases);
    const XmlKeyDescriptor entry[] = {XmlArray(kSlotBinList, "alias", &element, &aliasCount)};
    const XmlKeyDescriptor list[] = {XmlDict(kSlotBinList, "list", entry)};
    for (int64_t i = 0; i < ctx->readers[kSlotBinList].count; ++i) {
        aliases.fill(0);
        if (analyze_common_readxml_for_list(ctx, list, i) != 0) continue;
        for (int64_t alias : aliases) {
            // Aliases beyond the ten the list holds are dropped.
            if (alias != 0 && collected.count < static_cast<int64_t>(collected.values.size())) {
                collected.values[static_cast<size_t>(collected.count++)] = alias;
            }
        }
    }
    return collected;
}

// One row per finisher unit: its bin count and product name.
std::vector<FinisherRow> zFinisherRows(AnalyzerContext *ctx) {
    std::vector<FinisherRow> rows;
    int64_t binnum = 0;
    std::optional<std::string> name;
    const XmlKeyDescriptor entry[] = {XmlInteger(kSlotFinisherList, "binnum", &binnum),
                                      XmlText(kSlotFinisherList, "name", &name)};
    const XmlKeyDescriptor list[] = {XmlDict(kSlotFinisherList, "list", entry)};
    for (int64_t i = 0; i < ctx->readers[kSlotFinisherList].count; ++i) {
        binnum = 0;
        name.reset();
        analyze_common_readxml_for_list(ctx, list, i);
        rows.push_back(FinisherRow{binnum, name.value_or("")});
    }
    return rows;
}

}  // namespace

// Whether one of the first `count` collected aliases lies in lo to hi.
int analyze_CheckBinAlias(const BinAliases &aliases, int64_t lo, int64_t hi) {
    const int64_t n = std::min<int64_t>(aliases.count, static_cast<int64_t>(aliases.values.size()));
    for (int64_t i = 0; i < n; ++i) {
        const int64_t a = aliases.values[static_cast<size_t>(i)];
        if (a >= lo && a <= hi) return 1;
    }
    return 0;
}

// The finisher value the PPD's finisher-name table gives the fitted units; the last unit wins.
Value analyze_GetZVFinisherValueString(const FinisherContext &f) {
    Value result;
    const FlagInfoTable *table = f.ctx->finisherNames.get();
    if (!table) return result;
    for (const FinisherRow &row : f.rows) {
        if (row.name.empty()) continue;
        for (const FlagPair &pair : table->entries) {
            if (row.name.starts_with(pair.name)) {
                result = pair.value;
                break;
            }
        }
    }
    return result;
}

// "FNTU1" when a fitted unit has more bins than its product's small form.
Value analyze_GetZVFinTrayByBinTrayCount(const FinisherContext &f,
                                         std::span<const ProductBinLimit> table) {
    for (const FinisherRow &row : f.rows) {
        if (row.name.empty()) continue;
        const ProductBinLimit *product = zProductOf(table, row.name);
        if (product && row.binCount > product->binCount) return Fixed("FNTU1");
    }
    return std::nullopt;
}

// "CPTU1" when a unit of the table has more bins than its limit or a copy-tray alias shows.
Value analyze_GetZVCopyTrayByBinTrayAlias(const FinisherContext &f,
                                          std::span<const ProductBinLimit> table, int64_t lo,
                                          int64_t hi) {
    for (const FinisherRow &row : f.rows) {
        if (row.name.empty()) continue;
        const ProductBinLimit *product = zProductOf(table, row.name);
        if (product &&
            (row.binCount > product->binCount || analyze_CheckBinAlias(f.aliases, lo, hi))) {
            return Fixed("CPTU1");
        }
    }
    return std::nullopt;
}

// The finisher-name value, unless the only unit is a small unit of the table whose tray shows as
// a copy tray.
Value analyze_GetZVFinisherByBinTrayAlias(const FinisherContext &f,
                                          std::span<const ProductBinLimit> table, int64_t lo,
                                          int64_t hi) {
    for (const FinisherRow &row : f.rows) {
        if (row.name.empty()) continue;
        const ProductBinLimit *product = zProductOf(table, row.name);
        if (product && row.binCount <= product->binCount &&
            analyze_CheckBinAlias(f.aliases, lo, hi)) {
            continue;
        }
        if (Value value = analyze_GetZVFinisherValueString(f)) return value;
    }
    return std::nullopt;
}

// The staple or fold value of one finisher unit.
Value analyze_GetFinishingFunctionOptionString(const FinishingFunctionRecord &r) {
    const bool named = ListNames(r.functions, r.word);
    if (r.driverName) {
        if (FindModelRow(Models().staples, *r.driverName)) {
            // Both staple rows answer the same way: a unit that staples is a stapler.
            return When(r.word == "staple" && named, "True");
        }
    }
    if (!named) return std::nullopt;
    if (!r.pairs.empty()) {
        Value result;
        for (const DetailPair &pair : r.pairs) {
            if (ListNames(r.details, pair.detail)) result = Fixed(pair.value);
        }
        return result;
    }
    return r.defaultValue ? Fixed(*r.defaultValue) : std::nullopt;
}

// The first punch pair, in table order, that the detail list names.
Value analyze_GetPuncherOptionStringSearchTableListOrder(const FinishingFunctionRecord &r) {
    if (!ListNames(r.functions, "punch")) return std::nullopt;
    for (const DetailPair &pair : r.pairs) {
        if (ListNames(r.details, pair.detail)) return Fixed(pair.value);
    }
    return std::nullopt;
}

// The first detail, in the unit's order, that begins one of the punch pairs' words.
Value analyze_GetPuncherOptionStringDetailFuncListOrder(const FinishingFunctionRecord &r) {
    if (!ListNames(r.functions, "punch")) return std::nullopt;
    const int64_t reported = r.details.count ? *r.details.count : 0;
    const size_t n =
        std::min(r.details.texts.size(), static_cast<size_t>(std::max<int64_t>(reported, 0)));
    for (size_t i = 0; i < n; ++i) {
        const std::optional<std::string> &detail = r.details.texts[i];
        if (!detail) continue;
        for (const DetailPair &pair : r.pairs) {
            if (pair.detail.starts_with(*detail)) return Fixed(pair.value);
        }
    }
    return std::nullopt;
}

// The punch value of one finisher unit.
Value analyze_GetPuncherOptionString(const FinishingFunctionRecord &r) {
    const bool punch = ListNames(r.functions, "punch");
    const bool twoHoles = ListNames(r.details, "punching_2_holes");
    const bool frenchFour = ListNames(r.details, "punching_French_4_holes");
    const auto set = r.driverName ? FindModelRow(Models().punchers, *r.driverName) : std::nullopt;
    if (set) {
        switch (*set) {
            case PuncherSet::Trumbel: return When(punch && twoHoles, "PUNU2");
            case PuncherSet::TrumbelMulti:
                if (punch && twoHoles) return Fixed(frenchFour ? "PUNU24" : "PUNU2");
                return analyze_GetPuncherOptionStringSearchTableListOrder(r);
            case PuncherSet::MultipleHoles:
                if (punch && ListNames(r.details, "punching_multiple_holes")) return Fixed("PUNM");
                return analyze_GetPuncherOptionStringSearchTableListOrder(r);
        }
    }
    if (punch && twoHoles && frenchFour) return Fixed("PUNF24");
    return analyze_GetPuncherOptionStringSearchTableListOrder(r);
}

// One option per finishing function of the fitted finisher units.
int z_Update_Prn_finisher_list(AnalyzerContext *ctx, OptionListItem *out) {
    if (!ctx || !out) return -1;
    int64_t type = 0, binnum = 0, funcCount = 0, detailCount = 0;
    std::optional<std::string> name;
    std::vector<std::optional<std::string>> funcs(kFunctionTexts), details(kFunctionTexts);
    const XmlKeyDescriptor funcElement = XmlTextElements(kSlotFinisherList, funcs);
    const XmlKeyDescriptor detailElement = XmlTextElements(kSlotFinisherList, details);
    const XmlKeyDescriptor entry[] = {
        XmlInteger(kSlotFinisherList, "type", &type),
        XmlText(kSlotFinisherList, "name", &name),
        XmlInteger(kSlotFinisherList, "binnum", &binnum),
        XmlArray(kSlotFinisherList, "func", &funcElement, &funcCount),
        XmlArray(kSlotFinisherList, "detail_func", &detailElement, &detailCount),
    };
    const XmlKeyDescriptor list[] = {XmlDict(kSlotFinisherList, "list", entry)};

    const FunctionList functions{funcs, &funcCount};
    const FunctionList detailList{details, &detailCount};
    const std::optional<std::string> &driver = ctx->driverName;
    const FinishingFunctionRecord staple{&driver, "staple",   functions,
                                         {},      detailList, std::nullopt};
    const FinishingFunctionRecord punch{&driver,     "punch",    functions,
                                        kPunchPairs, detailList, std::nullopt};
    const FinishingFunctionRecord folding{nullptr, "folding", functions, {}, detailList, "FLDU1"};
    const auto nameBegins = [&](std::span<const char *const> products) {
        return name &&
               zStringExistenceCheck(products.data(), *name, static_cast<long>(products.size()));
    };
    int stackers = 0;
    OptionEntry entries[] = {
        {"ZVOptionStaple",
         {},
         [&] { return analyze_GetFinishingFunctionOptionString(staple); },
         "False"},
        {"ZVPuncher", {}, [&] { return analyze_GetPuncherOptionString(punch); }, "None"},
        {"ZVFolder", {}, [&] { return analyze_GetFinishingFunctionOptionString(folding); }, "None"},
        {"ZVTrimmer",
         {},
         [&] {
             return When(nameBegins(Models().trimmerNames) && ListNames(functions, "trimming"),
                         "TRMU1");
         },
         "None"},
        {"ZVInnerTrimmer",
         {},
         [&] {
             return When(nameBegins(Models().innerTrimmerNames) && ListNames(functions, "trimming"),
                         "ITRMU1");
         },
         "None"},
        {"ZVInsertUnit",
         {},
         [&] { return When(type != 18 && ListNames(functions, "inserter"), "INSU1"); },
         "None"},
        {"ZVEnableMultiInserter",
         {},
         [&] {
             return When(ListNames(functions, "inserter") &&
                             ListNames(detailList, "inserting_multiple_sheet") && type != 18,
                         "True");
         },
         "False"},
        {"ZVStacker",
         {},
         [&] { return type == 15 ? Fixed(stackers++ == 0 ? "STKU1" : "STKU2") : std::nullopt; },
         "None"},
        {"ZVBinderOption", {}, [&] { return When(type == 18, "BIDU1"); }, "None"},
        {"ZVProPuncher",
         {},
         [&] {
             return When(nameBegins(Models().proPuncherNames) &&
                             ListNames(detailList, "punching_multiple_holes"),
                         "PUNU1");
         },
         "None"},
        {"ZVTopBottomTrimmer",
         {},
         [&] { return When(type == 12 && ListNames(detailList, "trimming_3_direction"), "TBTU1"); },
         "None"},
    };
    for (int64_t i = 0; i < ctx->readers[kSlotFinisherList].count; ++i) {
        std::fill(funcs.begin(), funcs.end(), std::nullopt);
        std::fill(details.begin(), details.end(), std::nullopt);
        funcCount = detailCount = 0;
        const int result = analyze_common_readxml_for_list(ctx, list, i);
        if (result != 0) return result;
        zGetOptionString(entries);
        name.reset();
    }
    return zSetOptionList(entries, out);
}

// The centre-tray setting from the output bins.
int z_Update_Prn_bin_list(AnalyzerContext *ctx, OptionListItem *out) {
    if (!ctx || !out) return -1;
    int64_t number = 0, aliasCount = 0;
    std::array<int64_t, kBinAliases> aliases{};
    const XmlKeyDescriptor element = XmlIntegerElements(kSlotBinList, aliases);
    const XmlKeyDescriptor entry[] = {XmlInteger(kSlotBinList, "number", &number),
                                      XmlArray(kSlotBinList, "alias", &element, &aliasCount)};
    const XmlKeyDescriptor list[] = {XmlDict(kSlotBinList, "list", entry)};
    OptionEntry entries[] = {
        {"ZVTrayCSetting",
         {},
         [&] {
             const bool centre = std::find(aliases.begin(), aliases.end(), 101) != aliases.end();
             return When(number == 3 && centre, "FinCenterTray");
         },
         "FinTopTray"},
    };
    for (int64_t i = 0; i < ctx->readers[kSlotBinList].count; ++i) {
        aliases.fill(0);
        const int result = analyze_common_readxml_for_list(ctx, list, i);
        if (result != 0) return result;
        zGetOptionString(entries);
    }
    return zSetOptionList(entries, out);
}

// The finisher, copy-tray and finisher-tray options by the model's rules.
int z_Update_Prn_Complex_FinisherInformations(AnalyzerContext *ctx, OptionListItem *out) {
    if (!ctx || !out) return -1;
    const FinisherContext f{ctx, zFinisherRows(ctx), analyze_GetBinAlias(ctx)};
    OptionEntry entries[] = {{"ZVFinisher", {}, nullptr, "None"},
                             {"ZVCopyTray", {}, nullptr, "None"},
                             {"ZVFinTray", {}, nullptr, "None"}};
    const int result =
        analyze_GetFinisherOption(f, entries[0].value, entries[1].value, entries[2].value);
    zSetOptionList(entries, out);
    return result;
}

}  // namespace zv::digest
