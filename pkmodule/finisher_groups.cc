// Product data of our own where the job-stream tables leave it open: finisher groups with their
// output-bin tables, the puncher-unit rows of the multi-punch table, and model rows of the
// output-profile tables. A small representative set; extend the rows, not the code.
#include "pkmodule/value_tables.h"

namespace {

// Output-bin tables of finishers: bin code, 0, text length 0, two further bytes.
constexpr ValueRow<ByteValue> kFinisherBinsTwoTrays[] = {{"Auto", {0x17, 0x00, 0, 0, 0}},
                                                         {"TrayA", {0x6A, 0x00, 0, 0, 0}},
                                                         {"TrayB", {0x6B, 0x00, 0, 0, 0}},
                                                         {nullptr, {}}};
// "TrayA" and "TrayB" keep the codes of the two-tray table; the third tray adds 0x8F. The row
// without a name closes the table and must stay last.
constexpr ValueRow<ByteValue> kFinisherBinsThreeTrays[] = {{"Auto", {0x17, 0x00, 0, 0, 0}},
                                                           {"TrayA", {0x6A, 0x00, 0, 0, 0}},
                                                           {"TrayB", {0x6B, 0x00, 0, 0, 0}},
                                                           {"TrayC", {0x8F, 0x00, 0, 0, 0}},
                                                           {nullptr, {}}};
constexpr ValueRow<ByteValue> kFinisherBinsStacker[] = {
    {"Auto", {0x17, 0x00, 0, 0, 0}}, {"Stack", {0xA0, 0x00, 0, 0, 0}}, {nullptr, {}}};
// A bin name has its code only within its own table: "TrayA" is 0x8F here, the code "TrayC" has in
// the three-tray table, while "Stack" keeps 0xA0 in both stacker tables.
constexpr ValueRow<ByteValue> kFinisherBinsTrayAndStacker[] = {{"Auto", {0x17, 0x00, 0, 0, 0}},
                                                               {"TrayA", {0x8F, 0x00, 0, 0, 0}},
                                                               {"Stack", {0xA0, 0x00, 0, 0, 0}},
                                                               {nullptr, {}}};

// Finisher groups selected by "ZVTblOutputBin" 2 to 10, keyed by the finisher code.
constexpr FinisherRow kGroup2[] = {
    {"FNS-100", kFinisherBinsTwoTrays}, {"FNS-110", kFinisherBinsThreeTrays}, {nullptr, {}}};
constexpr FinisherRow kGroup3[] = {
    {"FNS-200", kFinisherBinsThreeTrays}, {"FNS-210", kFinisherBinsStacker}, {nullptr, {}}};
// "FNS-310" has a row with an empty bin table. The code is found in the group but offers no bins,
// which differs from a code that has no row at all.
constexpr FinisherRow kGroup4[] = {
    {"FNS-300", kFinisherBinsTrayAndStacker}, {"FNS-310", {}}, {nullptr, {}}};
constexpr FinisherRow kGroup5[] = {{"FNS-400", kFinisherBinsTwoTrays}, {nullptr, {}}};
constexpr FinisherRow kGroup6[] = {{"FNS-500", kFinisherBinsStacker}, {nullptr, {}}};
constexpr FinisherRow kGroup7[] = {{"FNS-600", kFinisherBinsThreeTrays}, {nullptr, {}}};
constexpr FinisherRow kGroup8[] = {{"FNS-700", kFinisherBinsTrayAndStacker}, {nullptr, {}}};
constexpr FinisherRow kGroup9[] = {{"FNS-800", kFinisherBinsTwoTrays}, {nullptr, {}}};
constexpr FinisherRow kGroup10[] = {{"FNS-900", kFinisherBinsStacker}, {nullptr, {}}};
// The order is the key: index i holds group i + 2, because finisher_group_table subtracts 2. A new
// group goes at the end, together with a higher upper bound there.
constexpr FinisherTable kGroups[] = {kGroup2, kGroup3, kGroup4, kGroup5, kGroup6,
                                     kGroup7, kGroup8, kGroup9, kGroup10};

// Multi punch: 1, then four bytes and eight bytes; the puncher units differ in the fourth byte.
constexpr ValueRow<ByteValue> kMultiPunch[] = {
    {"On", {0x01, 0x03, 0xFF, 0x18, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"PunchUnit1", {0x01, 0x03, 0xFF, 0x18, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"PunchUnit2", {0x01, 0x03, 0xFF, 0x18, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"PunchUnit3", {0x01, 0x03, 0xFF, 0x18, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"PunchUnit4", {0x01, 0x03, 0xFF, 0x03, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"PunchUnit5", {0x01, 0x03, 0xFF, 0x06, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"PunchUnit6", {0x01, 0x03, 0xFF, 0x13, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
    {nullptr, {}}};

// One-profile lists.
constexpr ProfileList Ps(std::string_view name) {
    // The 1 in front matches the single profile and the last 1 matches the single entry, so both
    // must follow when entries are added.
    return ProfileList{1, {OutputProfile{2, {ProfileEntry{4, 0, name}}, 1}}};
}
// Puts the same name into three entries numbered 1, 2 and 3, with a closing count of 3.
// Tems("Photo") is thus one profile that carries "Photo" three times.
constexpr ProfileList Tems(std::string_view name) {
    return ProfileList{
        1,
        {OutputProfile{
            1, {ProfileEntry{1, 0, name}, ProfileEntry{2, 0, name}, ProfileEntry{3, 0, name}}, 3}}};
}

// Two spellings lead to the same profile: "ZV4500PSNormal" and "PSnormal" both give "PS Normal".
// Change such a pair together.
constexpr ValueRow<ProfileList> kPsNew[] = {{"ZV4500PSNormal", Ps("PS Normal")},
                                            {"ZV4500PSTRnormal", Ps("PS TR Normal")},
                                            {"ZV4500PSPhoto", Ps("PS Photo")},
                                            {"ZV4500PSTRphoto", Ps("PS TR Photo")},
                                            {"PSnormal", Ps("PS Normal")},
                                            {"PSTRnormal", Ps("PS TR Normal")},
                                            {"PSphoto", Ps("PS Photo")},
                                            {"PSTRphoto", Ps("PS TR Photo")},
                                            {nullptr, {}}};
// Has only the four keys with the ZV4500 prefix. A short key such as "PSphoto" has a row in kPsNew
// but none here.
constexpr ValueRow<ProfileList> kPsConventional[] = {
    {"ZV4500PSNormal", Ps("ZV4500 PS Normal")},
    {"ZV4500PSTRnormal", Ps("ZV4500 PS TR Normal")},
    {"ZV4500PSPhoto", Ps("ZV4500 PS Photo")},
    {"ZV4500PSTRphoto", Ps("ZV4500 PS TR Photo")},
    {nullptr, {}}};
// The keys are the same as in kTemsConventional, so changing the set changes only the profile
// name: "ZV4500Photo" gives "Photo" here and "ZV4500 Photo" there.
constexpr ValueRow<ProfileList> kTemsNew[] = {{"ZV4500Normal", Tems("Normal")},
                                              {"ZV4500TRnormal", Tems("TR Normal")},
                                              {"ZV4500Photo", Tems("Photo")},
                                              {"ZV4500TRphoto", Tems("TR Photo")},
                                              {nullptr, {}}};
constexpr ValueRow<ProfileList> kTemsConventional[] = {{"ZV4500Normal", Tems("ZV4500 Normal")},
                                                       {"ZV4500TRnormal", Tems("ZV4500 TR Normal")},
                                                       {"ZV4500Photo", Tems("ZV4500 Photo")},
                                                       {"ZV4500TRphoto", Tems("ZV4500 TR Photo")},
                                                       {nullptr, {}}};

}  // namespace

// Maps the group number to its table by index: 2 gives kGroups[0] and 10 gives kGroups[8]. The
// range check has to come first, as the subtraction would otherwise index outside the array; other
// numbers get an empty table.
FinisherTable finisher_group_table(long n) {
    if (n < 2 || n > 10) {
        return {};
    }
    return kGroups[n - 2];
}

// "On" and "PunchUnit1" to "PunchUnit3" have identical bytes with 0x18 in fourth place. Only units
// 4, 5 and 6 differ there, with 0x03, 0x06 and 0x13.
BytesTable multi_punch_tbl() {
    return kMultiPunch;
}

// Family 1 selects the Tems tables and every other number the Ps tables, so the result is never
// empty. The spans view constants that last as long as the program, so callers own nothing.
std::span<const ValueRow<ProfileList>> get_output_profile_table(long family, bool new_set) {
    if (family == 1) {
        return new_set ? std::span<const ValueRow<ProfileList>>(kTemsNew) : kTemsConventional;
    }
    // The two arrays have 9 and 5 rows and so are different types. Making one branch a span gives
    // the conditional a common type to which the other array converts.
    return new_set ? std::span<const ValueRow<ProfileList>>(kPsNew) : kPsConventional;
}
