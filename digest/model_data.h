// Product data of the analyzer: which "ZVSpecID" codes select which per-model rules, the finisher
// product names the rules look for, and the option codes they write. The rows live in
// model_data.cc, the one place to edit when a model is added.
#ifndef ZV_DIGEST_MODEL_DATA_H
#define ZV_DIGEST_MODEL_DATA_H

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zv::digest {

// A row of a per-model table: matches when `code` is a prefix of the driver name.
template <typename Set>
struct ModelRow {
    std::string_view code;
    Set set;
};

// The first row whose code is a prefix of `driverName`; none for a missing driver name.
template <typename Set>
std::optional<Set> FindModelRow(std::span<const ModelRow<Set>> rows,
                                const std::optional<std::string> &driverName) {
    if (!driverName) {
        return std::nullopt;
    }
    for (const ModelRow<Set> &row : rows) {
        if (driverName->starts_with(row.code)) {
            return row.set;
        }
    }
    return std::nullopt;
}

// Finisher, copy-tray and finisher-tray handler triples.
enum class FinisherSet {
    Yarrick,
    Pendra,
    Ostrel,   // Common, Common, Ostrel
    Umbrast,  // Umbrast, Umbrast, Common
    Salvik,
    Tollan,
    Zennor,
    Lusseva,
    Farrondel,     // Common, Common, FARRONDEL
    Uvra,          // UVRA, LUSSEVA, LUSSEVA
    Abrisk,        // Abrisk, Common, Common
    Braxmoor,      // BRAXMOOR, Common, BRAXMOOR
    Vren,          // VREN, LUSSEVA, VREN
    Dunmarrow,     // DUNMARROW, LUSSEVA, Common
    SpecialInner,  // SpecialInnerTrayCommon, Common, Common
    VrenKessiba,   // VREN, LUSSEVA, KESSIBA
};
enum class PuncherSet { Trumbel, TrumbelMulti, MultipleHoles };
enum class StapleSet { Wendelsa, Ozmit };
// Side-deck, source-option, media-type and envelope-feeder handler sets.
enum class InputSet {
    Zephruna,       // ZEPHRUNA, ZEPHRUNA, Varrow, none
    Varrow,         // Varrow, Varrow, Varrow, none
    Holverant,      // Common, HOLVERANT, Common, none
    Wendelsa,       // Common, Wendelsa, Common, none
    Dornisk,        // Common, DORNISK, Common, none
    Farrondel,      // Common, FARRONDEL, Common, none
    Kimsova,        // Common, KIMSOVA, Common, none
    CommonByCount,  // Common, CommonByCount, Common, none
    Uvra,           // Common, UVRA, Common, none
    Ostravel,       // Common, CommonByCount, OSTRAVEL, none
    Noll,           // none, NOLL, Common, none
    PixolFull,      // Common, PIXOL, PIXOL, Common
    PixolSource,    // Common, PIXOL, Common, none
};
enum class Calib3SettingsSet { Qlm, Quallen, Vornel, BrellinOskave };
enum class DefaultCalib3Set { Quallen, Vornel, BrellinOskave };
enum class Calib4SettingsSet { Takevro, Vellstag, Granthil, Aldro };
enum class DefaultCalib4Set { Meridallo, Takevro, Caldorin, Vellstag, Aldro, Pixol };

// A finisher product name with the largest bin count that still counts as its small form.
struct ProductBinLimit {
    int64_t binCount;
    std::string_view productName;
};

struct ModelData {
    std::span<const ModelRow<FinisherSet>> finishers;             // 20 rows
    std::span<const ModelRow<PuncherSet>> punchers;               // 11 rows
    std::span<const ModelRow<StapleSet>> staples;                 // 2 rows
    std::span<const ModelRow<InputSet>> inputs;                   // 22 rows
    std::span<const ModelRow<Calib3SettingsSet>> calib3Settings;  // 6 rows
    std::span<const ModelRow<DefaultCalib3Set>> defaultCalib3;    // 5 rows
    std::span<const ModelRow<Calib4SettingsSet>> calib4Settings;  // 10 rows
    std::span<const ModelRow<DefaultCalib4Set>> defaultCalib4;    // 18 rows

    // Fax models whose first three lines can always dial by ID.
    std::span<const std::string_view> faxDialDeviceNames;  // 2 names

    // Finisher-list product names.
    std::span<const char *const> trimmerNames;       // 14 saddle and booklet finishers
    std::span<const char *const> innerTrimmerNames;  // 4
    std::span<const char *const> proPuncherNames;    // 19 punchers and finishers

    // Per-model finisher handlers.
    std::span<const ProductBinLimit> finTrayOstrel;    // limits 2, 3
    std::span<const ProductBinLimit> finTrayPendra;    // limits 2, 3, 2, 3
    std::span<const ProductBinLimit> finTrayYarrick;   // limits 2, 3
    std::span<const ProductBinLimit> copyTrayPendra;   // limits 2, 1 (also Umbrast)
    std::span<const ProductBinLimit> copyTrayYarrick;  // limits 1, 1
    std::span<const ProductBinLimit> finisherSalvik;   // limit 1
    std::span<const ProductBinLimit> finisherPendra;   // limit 2
    std::span<const ProductBinLimit> finisherYarrick;  // limit 1
    std::span<const ProductBinLimit> finisherTollan;   // two three-way units, limits 2, 2
    std::span<const ProductBinLimit> innerTwoWayTray;  // limit 2 (Umbrast, Zennor, LUSSEVA)
    std::string_view innerFinisherVren;                // VREN finisher-tray test
    std::string_view innerTwoWayTrayVren;              // VREN and DUNMARROW finisher test
    std::string_view innerTrayFamily;                  // compared over its first 21 characters
    std::span<const std::string_view> kessibaNames;    // an inner finisher, a shift sorter

    std::string_view innerTrayCode;
    std::string_view modelCode1;
    std::string_view modelCode2;
    std::string_view modelCode3;
};

// The driver's product data.
const ModelData &Models();

}  // namespace zv::digest

#endif  // ZV_DIGEST_MODEL_DATA_H
