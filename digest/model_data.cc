/*
 * Maps driver name prefixes to rule families and supplies the product names, bin limits and codes
 * that the rules compare against. The arrays stay private to the unnamed namespace; kModels
 * gathers views of them, and Models() hands that one object out. A caller passes a table and the
 * driver name to FindModelRow, as analyze_GetInputOptions does with the inputs table, and gets the
 * family of the first matching row or nothing. Each table is searched on its own, so a model may
 * have a row in one and none in another.
 */
#include "digest/model_data.h"

#include <array>

namespace zv::digest {
namespace {

using F = FinisherSet;
using I = InputSet;

// Rows are tried in order: a longer code must stand before a shorter code it begins with.
constexpr std::array<ModelRow<FinisherSet>, 20> kFinishers = {{
    {"QL125", F::Yarrick},     {"QL12", F::Pendra},      {"QL13", F::Ostrel},
    {"QL14", F::Umbrast},      {"QL15", F::Salvik},      {"QL16", F::Tollan},
    {"QL17", F::Zennor},       {"QL18", F::Lusseva},     {"QL21", F::Farrondel},
    {"QL22", F::Farrondel},    {"QL23", F::Farrondel},   {"QL24", F::Farrondel},
    {"QL31", F::Uvra},         {"QL32", F::Uvra},        {"QL33", F::Abrisk},
    {"QL34", F::Braxmoor},     {"QL35", F::Vren},        {"QL36", F::Dunmarrow},
    {"QL37", F::SpecialInner}, {"QL38", F::VrenKessiba},
}};

// The array size must equal the number of rows. A size one too large still compiles and leaves a
// last row with an empty code; every string starts with an empty prefix, so each otherwise
// unmatched driver name would select Trumbel, the enumerator with value 0. The same holds for the
// other row tables, each with its own first enumerator.
constexpr std::array<ModelRow<PuncherSet>, 11> kPunchers = {{
    {"QL13", PuncherSet::Trumbel},
    {"QL14", PuncherSet::TrumbelMulti},
    {"QL15", PuncherSet::TrumbelMulti},
    {"QL16", PuncherSet::TrumbelMulti},
    {"QL17", PuncherSet::TrumbelMulti},
    {"QL18", PuncherSet::TrumbelMulti},
    {"QL21", PuncherSet::TrumbelMulti},
    {"QL22", PuncherSet::TrumbelMulti},
    {"QL31", PuncherSet::TrumbelMulti},
    {"QL32", PuncherSet::TrumbelMulti},
    {"QL35", PuncherSet::MultipleHoles},
}};

// Any other driver name gets an empty optional from the lookup, not a default family.
constexpr std::array<ModelRow<StapleSet>, 2> kStaples = {{
    {"QL21", StapleSet::Wendelsa},
    {"QL33", StapleSet::Ozmit},
}};

// A missing row is also a choice: zHandlersOf then uses the common handlers, which match tray
// aliases against the PPD's source options. Adding a CommonByCount row switches that model to
// counting trays, so four trays give "OptCas2". Holverant, Wendelsa, Dornisk, Farrondel and
// CommonByCount currently lead to the same handlers. A "QL125" name falls under "QL12" here, as it
// has no row of its own.
constexpr std::array<ModelRow<InputSet>, 22> kInputs = {{
    {"QL41", I::Zephruna},      {"QL42", I::Varrow},        {"QL43", I::Holverant},
    {"QL44", I::Holverant},     {"QL21", I::Wendelsa},      {"QL45", I::Dornisk},
    {"QL22", I::Farrondel},     {"QL46", I::Kimsova},       {"QL12", I::CommonByCount},
    {"QL13", I::CommonByCount}, {"QL14", I::CommonByCount}, {"QL15", I::CommonByCount},
    {"QL16", I::CommonByCount}, {"QL17", I::CommonByCount}, {"QL31", I::Uvra},
    {"QL32", I::Uvra},          {"QL47", I::Ostravel},      {"QL48", I::Noll},
    {"QL49", I::Noll},          {"QL51", I::PixolFull},     {"QL52", I::PixolSource},
    {"QL53", I::PixolSource},
}};

// "QL6" is one character shorter than the other codes, so it takes every name that begins with it,
// "QL61" included. A more specific "QL6x" row would have to stand above it.
constexpr std::array<ModelRow<Calib3SettingsSet>, 6> kCalib3Settings = {{
    {"QL6", Calib3SettingsSet::Qlm},
    {"QL71", Calib3SettingsSet::Quallen},
    {"QL72", Calib3SettingsSet::Quallen},
    {"QL73", Calib3SettingsSet::Quallen},
    {"QL74", Calib3SettingsSet::Vornel},
    {"QL75", Calib3SettingsSet::BrellinOskave},
}};

// These five codes also stand in kCalib3Settings, but the two tables use different enum types and
// are searched separately, so a new model may need a row in each. "QL6" has settings and no
// default here.
constexpr std::array<ModelRow<DefaultCalib3Set>, 5> kDefaultCalib3 = {{
    {"QL71", DefaultCalib3Set::Quallen},
    {"QL72", DefaultCalib3Set::Quallen},
    {"QL73", DefaultCalib3Set::Quallen},
    {"QL74", DefaultCalib3Set::Vornel},
    {"QL75", DefaultCalib3Set::BrellinOskave},
}};

// The family here can differ from the one in kDefaultCalib4: "QL51" and "QL52" are Aldro here and
// Pixol there, while "QL76" has a row only here.
constexpr std::array<ModelRow<Calib4SettingsSet>, 10> kCalib4Settings = {{
    {"QL12", Calib4SettingsSet::Takevro},
    {"QL13", Calib4SettingsSet::Takevro},
    {"QL14", Calib4SettingsSet::Takevro},
    {"QL15", Calib4SettingsSet::Takevro},
    {"QL16", Calib4SettingsSet::Takevro},
    {"QL17", Calib4SettingsSet::Vellstag},
    {"QL18", Calib4SettingsSet::Vellstag},
    {"QL76", Calib4SettingsSet::Granthil},
    {"QL51", Calib4SettingsSet::Aldro},
    {"QL52", Calib4SettingsSet::Aldro},
}};

// "QL81" can never win over "QL8": both select the same family.
constexpr std::array<ModelRow<DefaultCalib4Set>, 18> kDefaultCalib4 = {{
    {"QL8", DefaultCalib4Set::Meridallo},
    {"QL81", DefaultCalib4Set::Meridallo},
    {"QL61", DefaultCalib4Set::Meridallo},
    {"QL12", DefaultCalib4Set::Takevro},
    {"QL13", DefaultCalib4Set::Takevro},
    {"QL14", DefaultCalib4Set::Takevro},
    {"QL15", DefaultCalib4Set::Takevro},
    {"QL16", DefaultCalib4Set::Takevro},
    {"QL21", DefaultCalib4Set::Caldorin},
    {"QL22", DefaultCalib4Set::Caldorin},
    {"QL17", DefaultCalib4Set::Vellstag},
    {"QL18", DefaultCalib4Set::Vellstag},
    {"QL23", DefaultCalib4Set::Vellstag},
    {"QL24", DefaultCalib4Set::Aldro},
    {"QL51", DefaultCalib4Set::Pixol},
    {"QL52", DefaultCalib4Set::Pixol},
    {"QL53", DefaultCalib4Set::Pixol},
    {"QL54", DefaultCalib4Set::Pixol},
}};

// The element type has to be std::string_view to match the span in ModelData; an array of const
// char * would not convert to it.
constexpr std::array<std::string_view, 2> kFaxDialDeviceNames = {"Zorvan QX-F410",
                                                                 "Zorvan QX-F420"};

// The size must match the names given: a larger one compiles and leaves null pointers at the end
// for whoever walks the list.
constexpr std::array<const char *, 14> kTrimmerNames = {
    "Booklet Finisher-B1", "Booklet Finisher-B2", "Booklet Finisher-B3", "Booklet Finisher-B4",
    "Booklet Finisher-B5", "Booklet Finisher-B6", "Booklet Finisher-B7", "Saddle Finisher-S1",
    "Saddle Finisher-S2",  "Saddle Finisher-S3",  "Saddle Finisher-S4",  "Saddle Finisher-S5",
    "Saddle Finisher-S6",  "Saddle Finisher-S7",
};

constexpr std::array<const char *, 4> kInnerTrimmerNames = {
    "Booklet Trimmer-T1",
    "Booklet Trimmer-T2",
    "Two-Knife Trimmer-K1",
    "Two-Knife Trimmer-K2",
};

// Shares "Booklet Finisher-B1", "Booklet Finisher-B2" and "Saddle Finisher-S1" with kTrimmerNames,
// so one product can be found in both lists.
constexpr std::array<const char *, 19> kProPuncherNames = {
    "Pro Puncher-P1",      "Pro Puncher-P2",      "Pro Puncher-P3",     "Pro Puncher-P4",
    "Pro Puncher-P5",      "Pro Puncher-P6",      "Pro Puncher-P7",     "Pro Puncher-P8",
    "Pro Puncher-P9",      "Puncher Unit-U1",     "Puncher Unit-U2",    "Puncher Unit-U3",
    "Puncher Unit-U4",     "Staple Finisher-F1",  "Staple Finisher-F2", "Staple Finisher-F3",
    "Booklet Finisher-B1", "Booklet Finisher-B2", "Saddle Finisher-S1",
};

// The limit comes first and is inclusive: "Staple Finisher-F1" is in its small form with 2 bins
// and no longer with 3.
constexpr std::array<ProductBinLimit, 2> kFinTrayOstrel = {
    {{2, "Staple Finisher-F1"}, {3, "Saddle Finisher-S1"}}};
constexpr std::array<ProductBinLimit, 4> kFinTrayPendra = {{{2, "Staple Finisher-F2"},
                                                            {3, "Saddle Finisher-S2"},
                                                            {2, "Staple Finisher-F3"},
                                                            {3, "Saddle Finisher-S3"}}};
constexpr std::array<ProductBinLimit, 2> kFinTrayYarrick = {
    {{2, "Staple Finisher-F4"}, {3, "Saddle Finisher-S4"}}};
// Limits belong to the list, not to the product: "Inner Finisher-N1" has limit 1 here and 2 in
// kFinisherPendra, so with 2 bins it is small only there.
constexpr std::array<ProductBinLimit, 2> kCopyTrayPendra = {
    {{2, "Staple Finisher-F2"}, {1, "Inner Finisher-N1"}}};
// "Staple Finisher-F4" has limit 1 here but 2 in kFinTrayYarrick.
constexpr std::array<ProductBinLimit, 2> kCopyTrayYarrick = {
    {{1, "Staple Finisher-F4"}, {1, "Inner Finisher-N2"}}};
constexpr std::array<ProductBinLimit, 1> kFinisherSalvik = {{{1, "Inner Finisher-N3"}}};
constexpr std::array<ProductBinLimit, 1> kFinisherPendra = {{{2, "Inner Finisher-N1"}}};
constexpr std::array<ProductBinLimit, 1> kFinisherYarrick = {{{1, "Inner Finisher-N2"}}};
constexpr std::array<ProductBinLimit, 2> kFinisherTollan = {
    {{2, "Three-Way Unit-W1"}, {2, "Three-Way Unit-W2"}}};
constexpr std::array<ProductBinLimit, 1> kInnerTwoWayTray = {{{2, "Inner 2Way Tray-J1"}}};
constexpr std::array<std::string_view, 2> kKessibaNames = {"Inner Finisher-N4", "Shift Sorter-H1"};

// Initializers are matched to the ModelData members by position. Swapping two row tables fails to
// compile because their enum types differ, but swapping two ProductBinLimit lists or two of the
// strings compiles and silently changes the rules. The spans do not own their rows; they stay
// valid because the arrays have static storage.
constexpr ModelData kModels = {
    kFinishers,
    kPunchers,
    kStaples,
    kInputs,
    kCalib3Settings,
    kDefaultCalib3,
    kCalib4Settings,
    kDefaultCalib4,
    kFaxDialDeviceNames,
    kTrimmerNames,
    kInnerTrimmerNames,
    kProPuncherNames,
    kFinTrayOstrel,
    kFinTrayPendra,
    kFinTrayYarrick,
    kCopyTrayPendra,
    kCopyTrayYarrick,
    kFinisherSalvik,
    kFinisherPendra,
    kFinisherYarrick,
    kFinisherTollan,
    kInnerTwoWayTray,
    "Inner Finisher-N4",  // VREN's inner finisher
    "Inner 2Way Tray-J1",
    "Inner 2Way Tray Fam-J",  // the family: names compared over these 21 characters
    kKessibaNames,
    "INRU1",  // inner-tray code
    "FNSK1",  // model code 1
    "FNSK2",  // model code 2
    "FNSK3",  // model code 3
};

}  // namespace

// The driver's product data.
const ModelData &Models() {
    // Returns a reference to a constant built at compile time, so nothing has to be set up first
    // and the views taken from it last for the whole program.
    return kModels;
}

}  // namespace zv::digest
