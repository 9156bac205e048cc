#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "digest/cache_reader.h"
#include "digest/model_data.h"
#include "digest/tray_rules.h"
#include "digest/updaters.h"

namespace zv::digest {
namespace {

constexpr size_t kTrayAliases = 10;
constexpr size_t kSourceOptionLimit = 255;

using Value = std::optional<std::string>;

// Whether a flag value is the decimal text of `number`.
bool zDecimalEquals(std::string_view text, int64_t number) {
    int64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    return error == std::errc() && end == text.data() + text.size() && parsed == number;
}

// The pairs of a table, none for a missing table.
std::span<const FlagPair> zPairs(const FlagTablePtr &table) {
    return table ? std::span<const FlagPair>(table->entries) : std::span<const FlagPair>();
}

// The name of the `nth` pair (0 first) whose value is `number`.
const FlagPair *zPairByValue(const FlagTablePtr &table, int64_t number, int nth = 0) {
    for (const FlagPair &pair : zPairs(table)) {
        if (zDecimalEquals(pair.value, number) && nth-- == 0) return &pair;
    }
    return nullptr;
}

// Whether some tray has `alias`.
bool zHasAlias(const TrayContext &t, int64_t alias) {
    return zFindTrayByAlias(t.rows, alias) >= 0;
}

// Appends one option entry.
void zAppend(std::vector<OptionEntry> &entries, std::string key, Value value, std::string def) {
    entries.push_back(OptionEntry{std::move(key), std::move(value), nullptr, std::move(def)});
}

// The side deck of alias 161: "Large" for type 6, else "Small".
int analyze_GetZVSidePaperDeckCommon(const TrayContext &t, std::vector<OptionEntry> &entries) {
    const int64_t i = zFindTrayByAlias(t.rows, 161);
    Value value;
    if (i >= 0) value = t.rows[static_cast<size_t>(i)].type == 6 ? "Large" : "Small";
    zAppend(entries, "ZVSidePaperDeck", value, "None");
    return 0;
}

// "Large" only for a side deck of type 6.
int analyze_GetZVSidePaperDeck_Varrow(const TrayContext &t, std::vector<OptionEntry> &entries) {
    const bool large = std::any_of(t.rows.begin(), t.rows.end(),
                                   [](const TrayRow &r) { return r.alias == 161 && r.type == 6; });
    zAppend(entries, "ZVSidePaperDeck", large ? Value("Large") : std::nullopt, "None");
    return 0;
}

// A type-6 side deck is "None" when the cassette of alias 162 takes its place.
int analyze_GetZVSidePaperDeckZEPHRUNA(const TrayContext &t, std::vector<OptionEntry> &entries) {
    const int64_t i = zFindTrayByAlias(t.rows, 161);
    Value value;
    if (i >= 0) {
        const int64_t type = t.rows[static_cast<size_t>(i)].type;
        if (type == 6) value = zHasAlias(t, 162) ? "None" : "Large";
        if (type == 3) value = "Small";
    }
    zAppend(entries, "ZVSidePaperDeck", value, "None");
    return 0;
}

// The source options of the PPD's table whose alias some tray has, joined by ",".
int analyze_GetZVSrcOptionCommon(const TrayContext &t, std::vector<OptionEntry> &entries) {
    std::string text;
    for (const TrayRow &row : t.rows) {
        for (const FlagPair &pair : zPairs(t.ctx->srcOptions)) {
            if (!zDecimalEquals(pair.value, row.alias)) continue;
            if (text.empty()) {
                text = pair.name.substr(0, kSourceOptionLimit);
            } else if (text.find(pair.name) == std::string::npos &&
                       text.size() + 1 + pair.name.size() <= kSourceOptionLimit) {
                text += "," + pair.name;  // a name that does not fit is left out whole
            }
        }
    }
    zAppend(entries, "ZVSrcOption", text.empty() ? std::nullopt : Value(text), "None");
    return 0;
}

// Optional cassettes by the number of trays: 3, 4, 5 give one, two, three.
int analyze_GetZVSrcOptionCommonByCount(const TrayContext &t, std::vector<OptionEntry> &entries) {
    const size_t n = t.rows.size();
    Value value;
    if (n < 3)
        value = "None";
    else if (n == 3)
        value = "OptCas1";
    else if (n == 4)
        value = "OptCas2";
    else if (n == 5)
        value = "OptCas3";
    zAppend(entries, "ZVSrcOption", value, "None");
    return 0;
}

// Optional cassettes by the number of trays: 3 gives one, 4 or 5 two.
int analyze_GetZVSrcOptionUVRA(const TrayContext &t, std::vector<OptionEntry> &entries) {
    const size_t n = t.rows.size();
    Value value;
    if (n < 3)
        value = "None";
    else if (n == 3)
        value = "OptCas1";
    else if (n <= 5)
        value = "OptCas2";
    zAppend(entries, "ZVSrcOption", value, "None");
    return 0;
}

// Optional cassettes by the counted trays: 5 gives one, 6 to 8 two.
int analyze_GetZVSrcOption_Varrow(const TrayContext &t, std::vector<OptionEntry> &entries) {
    const int64_t n = t.counted;
    Value value;
    if (n < 5)
        value = "None";
    else if (n == 5)
        value = "OptCas1";
    else if (n <= 8)
        value = "OptCas2";
    zAppend(entries, "ZVSrcOption", value, "None");
    return 0;
}

// Optional cassettes by the number of decks of type 6.
int analyze_GetZVSrcOptionNOLL(const TrayContext &t, std::vector<OptionEntry> &entries) {
    const auto decks =
        std::count_if(t.rows.begin(), t.rows.end(), [](const TrayRow &r) { return r.type == 6; });
    zAppend(entries, "ZVSrcOption",
            decks == 3   ? "OptCas3"
            : decks == 1 ? "OptCas1"
                         : "None",
            "None");
    return 0;
}

// One optional cassette when alias 162 shows.
int analyze_GetZVSrcOptionZEPHRUNA(const TrayContext &t, std::vector<OptionEntry> &entries) {
    zAppend(entries, "ZVSrcOption", zHasAlias(t, 162) ? "OptCas1" : "None", "None");
    return 0;
}

// The paper decks by their aliases and the side deck's capacity.
int analyze_GetZVSrcOptionKIMSOVA(const TrayContext &t, std::vector<OptionEntry> &entries) {
    Value value;
    if (zHasAlias(t, 167)) {
        value = "PODDeck3";
    } else if (zHasAlias(t, 164)) {
        value = "PODDeck2";
    } else if (const int64_t i = zFindTrayByAlias(t.rows, 161); i >= 0) {
        value = t.rows[static_cast<size_t>(i)].capacity < 2000 ? "PODDeck1" : "MltDeck1";
    }
    zAppend(entries, "ZVSrcOption", value, "None");
    return 0;
}

// Optional cassettes by the highest cassette alias from 121 to 124.
int analyze_GetZVSrcOptionPIXOL(const TrayContext &t, std::vector<OptionEntry> &entries) {
    constexpr std::array<std::pair<int64_t, const char *>, 4> kCassettes = {
        {{124, "OptCas4"}, {123, "OptCas3"}, {122, "OptCas2"}, {121, "OptCas1"}}};
    Value value = "None";
    for (const auto &[alias, option] : kCassettes) {
        if (zHasAlias(t, alias)) {
            value = option;
            break;
        }
    }
    zAppend(entries, "ZVSrcOption", value, "None");
    return 0;
}

// The media name of a tray's medium type: the PPD's name, or "PlainPaper".
std::string zMediaName(const TrayContext &t, const TrayRow &row) {
    const FlagPair *media = zPairByValue(t.ctx->mediaTypes, row.mediumType);
    return media && !media->name.empty() ? media->name : "PlainPaper";
}

// Appends the media option of the slot that `trayName` names, if the PPD has one.
void zAppendMedia(const TrayContext &t, const TrayRow &row, std::string_view trayName,
                  bool byPrefix, std::vector<OptionEntry> &entries) {
    for (const FlagPair &slot : zPairs(t.ctx->slotMediaInfo)) {
        if (byPrefix ? slot.name.starts_with(trayName) : slot.name == trayName) {
            zAppend(entries, slot.value, zMediaName(t, row), "PlainPaper");
            return;
        }
    }
}

// One media option per tray whose slot the PPD names.
int analyze_GetZVXXXMediaTypeCommon(const TrayContext &t, std::vector<OptionEntry> &entries) {
    for (const TrayRow &row : t.rows) {
        if (const FlagPair *tray = zPairByValue(t.ctx->inputTrays, row.alias)) {
            zAppendMedia(t, row, tray->name, false, entries);
        }
    }
    return 0;
}

// As Common, slots found by prefix and the side deck named by its second name.
int analyze_GetZVXXXMediaType_Varrow(const TrayContext &t, std::vector<OptionEntry> &entries) {
    for (const TrayRow &row : t.rows) {
        // With few trays the side deck takes the PPD's second name for its alias.
        const int nth = row.alias == 161 && t.counted <= 4 ? 1 : 0;
        if (const FlagPair *tray = zPairByValue(t.ctx->inputTrays, row.alias, nth)) {
            zAppendMedia(t, row, tray->name, true, entries);
        }
    }
    return 0;
}

// As Common, the slot named from the alias and the cassettes fitted.
int analyze_GetZVXXXMediaTypeOSTRAVEL(const TrayContext &t, std::vector<OptionEntry> &entries) {
    const bool second = zHasAlias(t, 102);
    for (const TrayRow &row : t.rows) {
        const char *name = nullptr;
        switch (row.alias) {
            case 101: name = "Cas1"; break;
            case 102: name = "Cas2"; break;
            case 121: name = second ? "Cas3" : "Cas2"; break;
            case 122: name = second ? "Cas4" : "Cas3"; break;
            case 123: name = "Cas4"; break;
            case 7: name = "Manual"; break;
            default: continue;
        }
        zAppendMedia(t, row, name, false, entries);
    }
    return 0;
}

// As Common, the side deck named after the highest cassette fitted.
int analyze_GetZVXXXMediaTypePIXOL(const TrayContext &t, std::vector<OptionEntry> &entries) {
    if (!t.ctx->inputTrays || !t.ctx->slotMediaInfo || !t.ctx->mediaTypes) {
        return 0;
    }
    for (const TrayRow &row : t.rows) {
        std::string name;
        if (row.alias == 161) {
            name = zHasAlias(t, 123)   ? "Cas9"
                   : zHasAlias(t, 122) ? "Cas8"
                   : zHasAlias(t, 121) ? "Cas7"
                                       : "Cas6";
        } else if (const FlagPair *tray = zPairByValue(t.ctx->inputTrays, row.alias)) {
            name = tray->name;
        } else {
            continue;
        }
        zAppendMedia(t, row, name, false, entries);
    }
    return 0;
}

// "True" when the envelope feeder (alias 6) is fitted.
int analyze_GetZVEnvelopeFeederCommon(const TrayContext &t, std::vector<OptionEntry> &entries) {
    zAppend(entries, "ZVEnvelopeFeeder", zHasAlias(t, 6) ? "True" : "False", "False");
    return 0;
}

// Side-deck, source-option, media-type and envelope-feeder handlers of one row set.
struct InputHandlers {
    TrayHandler deck;
    TrayHandler source;
    TrayHandler media;
    TrayHandler envelope;
};

// The handlers a table row selects; the default set without a row.
InputHandlers zHandlersOf(std::optional<InputSet> set) {
    if (!set) {
        return {analyze_GetZVSidePaperDeckCommon, analyze_GetZVSrcOptionCommon,
                analyze_GetZVXXXMediaTypeCommon, nullptr};
    }
    const TrayHandler deck = analyze_GetZVSidePaperDeckCommon;
    const TrayHandler media = analyze_GetZVXXXMediaTypeCommon;
    switch (*set) {
        case InputSet::Zephruna:
            return {analyze_GetZVSidePaperDeckZEPHRUNA, analyze_GetZVSrcOptionZEPHRUNA,
                    analyze_GetZVXXXMediaType_Varrow, nullptr};
        case InputSet::Varrow:
            return {analyze_GetZVSidePaperDeck_Varrow, analyze_GetZVSrcOption_Varrow,
                    analyze_GetZVXXXMediaType_Varrow, nullptr};
        case InputSet::Holverant:
        case InputSet::Wendelsa:
        case InputSet::Dornisk:
        case InputSet::Farrondel:
        case InputSet::CommonByCount:
            return {deck, analyze_GetZVSrcOptionCommonByCount, media, nullptr};
        case InputSet::Kimsova: return {deck, analyze_GetZVSrcOptionKIMSOVA, media, nullptr};
        case InputSet::Uvra: return {deck, analyze_GetZVSrcOptionUVRA, media, nullptr};
        case InputSet::Ostravel:
            return {deck, analyze_GetZVSrcOptionCommonByCount, analyze_GetZVXXXMediaTypeOSTRAVEL,
                    nullptr};
        case InputSet::Noll: return {nullptr, analyze_GetZVSrcOptionNOLL, media, nullptr};
        case InputSet::PixolFull:
            return {deck, analyze_GetZVSrcOptionPIXOL, analyze_GetZVXXXMediaTypePIXOL,
                    analyze_GetZVEnvelopeFeederCommon};
        case InputSet::PixolSource: return {deck, analyze_GetZVSrcOptionPIXOL, media, nullptr};
    }
    return {deck, analyze_GetZVSrcOptionCommon, media, nullptr};
}

}  // namespace

// Index of the first tray with `alias`, or -1.
int64_t zFindTrayByAlias(std::span<const TrayRow> rows, int64_t alias) {
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].alias == alias) return static_cast<int64_t>(i);
    }
    return -1;
}

// Runs the model's tray handlers in order; the first failure stops the rest.
int analyze_GetInputOptions(const TrayContext &t, std::vector<OptionEntry> &entries) {
    const InputHandlers h = zHandlersOf(FindModelRow(Models().inputs, t.ctx->driverName));
    for (TrayHandler handler : {h.deck, h.source, h.media, h.envelope}) {
        if (!handler) continue;
        const int result = handler(t, entries);
        if (result != 0) return result;
    }
    return 0;
}

// The paper sources, their media types and the envelope feeder.
int z_Update_Prn_tray_list(AnalyzerContext *ctx, OptionListItem *out) {
    if (!ctx || !out) return -1;
    // Set once: a key missing from an entry repeats the previous entry's value.
    int64_t type = 0, capacity = 0, mediumType = 0, aliasCount = 0;
    std::array<int64_t, kTrayAliases> aliases{};
    const XmlKeyDescriptor element = XmlIntegerElements(kSlotTrayList, aliases);
    const XmlKeyDescriptor entry[] = {
        XmlInteger(kSlotTrayList, "type", &type),
        XmlArray(kSlotTrayList, "alias", &element, &aliasCount),
        XmlInteger(kSlotTrayList, "capacity", &capacity),
        XmlInteger(kSlotTrayList, "medium_type", &mediumType),
    };
    const XmlKeyDescriptor list[] = {XmlDict(kSlotTrayList, "list", entry)};

    TrayContext t{ctx, {}, 0};
    int result = 0;
    for (int64_t i = 0; i < ctx->readers[kSlotTrayList].count; ++i) {
        result = analyze_common_readxml_for_list(ctx, list, i);
        t.rows.push_back(result == 0 ? TrayRow{type, aliases[0], capacity, mediumType} : TrayRow{});
        if (result == 0 && (type == 3 || type == 6)) ++t.counted;
    }
    if (result != 0) {
        return result;
    }
    std::vector<OptionEntry> entries;
    entries.reserve(t.rows.size() + 3);
    result = analyze_GetInputOptions(t, entries);
    if (result != 0) {
        return result;
    }
    return zSetOptionList(entries, out);
}

}  // namespace zv::digest
