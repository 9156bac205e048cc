/*
 * Turns option keys, such as "TopLeft" or "Cas1", into the codes and byte values kept for them in
 * constant tables. A caller first takes a table from one of the accessor functions, some of which
 * choose between variants by a number or a flag bit, and then searches it by key, or by key and
 * setting where a key has several rows. The key tables end in a row with a null key, which a
 * search must not read as a string. The tables are constants with no mutable state, so calls may
 * come in any order; the one function that changes a value works on the caller's own.
 */
#include "pkmodule/value_tables.h"

#include <strings.h>

namespace {

// ---- Binder ------------------------------------------------------------------------------

constexpr ValueRow<ByteValue> kBooklet[] = {
    {"Left", {0x02, 0x00}}, {"Right", {0x03, 0x00}}, {"None", {0x01, 0x00}}, {nullptr, {}}};

// The second byte goes with the kind of position: 0x66 for the four corner keys, 0x67 for the four
// edge keys and 0xFF for "False". A new row has to set it together with the last byte.
constexpr ValueRow<ByteValue> kStapleLocation[] = {
    {"False", {0x0C, 0xFF, 0x00, 0x00}},       {"TopLeft", {0x0C, 0x66, 0x00, 0xCA}},
    {"BottomLeft", {0x0C, 0x66, 0x00, 0xCB}},  {"TopRight", {0x0C, 0x66, 0x00, 0xCC}},
    {"BottomRight", {0x0C, 0x66, 0x00, 0xCD}}, {"Left", {0x0C, 0x67, 0x00, 0xD3}},
    {"Right", {0x0C, 0x67, 0x00, 0xD4}},       {"Top", {0x0C, 0x67, 0x00, 0xD5}},
    {"Bottom", {0x0C, 0x67, 0x00, 0xD6}},      {nullptr, {}}};

constexpr ValueRow<ByteValue> kSaddleStitch[] = {
    {"False", {0x0E, 0xFF, 0x00, 0x00}}, {"True", {0x0E, 0xFF, 0xFF, 0xFF}}, {nullptr, {}}};

// The last byte uses the same edge codes as kStapleLocation, 0xD3 to 0xD6 for left, right, top and
// bottom, so the two tables should stay in step.
constexpr ValueRow<ByteValue> kPunch[] = {
    {"False", {0x05, 0xFF, 0x00, 0x00}},  {"Left", {0x05, 0xFF, 0x00, 0xD3}},
    {"Right", {0x05, 0xFF, 0x00, 0xD4}},  {"Top", {0x05, 0xFF, 0x00, 0xD5}},
    {"Bottom", {0x05, 0xFF, 0x00, 0xD6}}, {nullptr, {}}};

// The first byte, 0x0A, is shared with the C, half, accordion and double-parallel fold tables, and
// the "False" row is the same four bytes in all five. The last byte alone tells these folds apart.
constexpr ValueRow<ByteValue> kZfolding[] = {
    {"False", {0x0A, 0xFF, 0x00, 0x00}}, {"True", {0x0A, 0xFF, 0x00, 0xD7}}, {nullptr, {}}};

// Starts with 0x13 where the other fold tables have 0x0A, so its "False" row cannot stand in for
// theirs.
constexpr ValueRow<ByteValue> kVfolding[] = {
    {"False", {0x13, 0xFF, 0x00, 0x00}}, {"True", {0x13, 0xFF, 0xFF, 0xFF}}, {nullptr, {}}};

// Row order matters, because find_setting_value returns the first row that fits. The "True" row
// with a null setting fits any setting, so it must follow the patterns: "pattern3" gives 0xE6,
// while an unknown or absent setting falls through to 0xE3, the same as "pattern1". Placed first,
// it would hide the four patterns.
constexpr SettingRow kCfolding[] = {{"True", "pattern1", {0x0A, 0xFF, 0x00, 0xE3}},
                                    {"True", "pattern2", {0x0A, 0xFF, 0x00, 0xE4}},
                                    {"True", "pattern3", {0x0A, 0xFF, 0x00, 0xE6}},
                                    {"True", "pattern4", {0x0A, 0xFF, 0x00, 0xE5}},
                                    {"True", nullptr, {0x0A, 0xFF, 0x00, 0xE3}},
                                    {"False", nullptr, {0x0A, 0xFF, 0x00, 0x00}},
                                    {nullptr, nullptr, {}}};

// Has two patterns; "True" with any other setting, "pattern3" for instance, ends at the
// null-setting row and gives 0xEE, the value of "pattern1".
constexpr SettingRow kHalfFolding[] = {{"True", "pattern1", {0x0A, 0xFF, 0x00, 0xEE}},
                                       {"True", "pattern2", {0x0A, 0xFF, 0x00, 0xEF}},
                                       {"True", nullptr, {0x0A, 0xFF, 0x00, 0xEE}},
                                       {"False", nullptr, {0x0A, 0xFF, 0x00, 0x00}},
                                       {nullptr, nullptr, {}}};

// Same layout as kHalfFolding: the null-setting row repeats the bytes of "pattern1", so the two
// must be changed together to keep that default.
constexpr SettingRow kAccordionZfolding[] = {{"True", "pattern1", {0x0A, 0xFF, 0x00, 0xE7}},
                                             {"True", "pattern2", {0x0A, 0xFF, 0x00, 0xE8}},
                                             {"True", nullptr, {0x0A, 0xFF, 0x00, 0xE7}},
                                             {"False", nullptr, {0x0A, 0xFF, 0x00, 0x00}},
                                             {nullptr, nullptr, {}}};

constexpr SettingRow kDoubleParallelFolding[] = {{"True", "pattern1", {0x0A, 0xFF, 0x00, 0xEA}},
                                                 {"True", "pattern2", {0x0A, 0xFF, 0x00, 0xEB}},
                                                 {"True", "pattern3", {0x0A, 0xFF, 0x00, 0xEC}},
                                                 {"True", "pattern4", {0x0A, 0xFF, 0x00, 0xED}},
                                                 {"True", nullptr, {0x0A, 0xFF, 0x00, 0xE7}},
                                                 {"False", nullptr, {0x0A, 0xFF, 0x00, 0x00}},
                                                 {nullptr, nullptr, {}}};

constexpr ValueRow<ByteValue> kTrimming[] = {
    {"False", {0x03, 0xFF, 0x00, 0x00}}, {"True", {0x03, 0xFF, 0xFF, 0xFF}}, {nullptr, {}}};

// "None" has a code of its own, 3, which keeps 0 for the end row alone.
constexpr ValueRow<uint8_t> kOutputFace[] = {
    {"None", 3}, {"FaceUp", 1}, {"FaceDown", 2}, {nullptr, 0}};

// Both rows are 20 bytes long and differ just in the first two: 0x09, 0x01 for "True" against
// 0x01, 0x00 for "False". The rest must be kept equal when either row is edited.
constexpr ValueRow<ByteValue> kInserter[] = {
    {"True", {0x09, 0x01, 0x01, 0x00, 0xB5, 0x00, 0x00, 0xFF, 0xFE, 0xFF,
              0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03}},
    {"False", {0x01, 0x00, 0x01, 0x00, 0xB5, 0x00, 0x00, 0xFF, 0xFE, 0xFF,
               0xFE, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03}},
    {nullptr, {}}};

// Unlike kInserter, the rows differ in length: ten bytes for "True" and two for "False". Code that
// copies a value out has to go by the size of the row it found, not by one length for the table.
constexpr ValueRow<ByteValue> kInserter3[] = {
    {"True", {0x09, 0x01, 0x00, 0x00, 0xB5, 0x01, 0x00, 0x00, 0x00, 0x00}},
    {"False", {0x01, 0x00}},
    {nullptr, {}}};

// Cover rows: kind, print face, paper source.
constexpr ValueRow<ByteValue> kFrontSheet[] = {
    {"True", {0x02, 0x00, 0x00}}, {"False", {0x01, 0x01, 0x0C}}, {nullptr, {}}};
// Differs from kFrontSheet in one byte, the kind in the "True" row (0x03 instead of 0x02); the
// "False" rows are identical.
constexpr ValueRow<ByteValue> kBackSheet[] = {
    {"True", {0x03, 0x00, 0x00}}, {"False", {0x01, 0x01, 0x0C}}, {nullptr, {}}};

constexpr ValueRow<uint8_t> kPrintFace[] = {
    {"Off", 1}, {"OnlyFrontSide", 2}, {"OnlyBackSide", 3}, {"BothSides", 4}, {nullptr, 0}};
// Swaps the two single-sided codes of kPrintFace: "OnlyFrontSide" is 3 here and 2 there,
// "OnlyBackSide" the reverse. "Off" and "BothSides" agree, so a mix-up of the tables shows up only
// with single-sided covers.
constexpr ValueRow<uint8_t> kPrintFace2[] = {
    {"Off", 1}, {"OnlyFrontSide", 3}, {"OnlyBackSide", 2}, {"BothSides", 4}, {nullptr, 0}};

// The codes are the same numbers that kInputTray3 gives in hexadecimal for the keys both have, for
// example "Cas1" 141 = 0x8D and "Cas3" 101 = 0x65. A change to one table normally concerns the
// other.
constexpr ValueRow<uint8_t> kTrayAlias0[] = {
    {"Manual", 7},           {"Cas1", 141},           {"Cas2", 142},
    {"Cas3", 101},           {"Cas4", 102},           {"SideDeck", 161},
    {"InsertionUnit1", 181}, {"InsertionUnit2", 182}, {nullptr, 0}};
// Several keys share a code: "Cas5", "SideDeck" and "PodDeck" are all 161, so a code cannot be
// turned back into its key. The insertion units also have other codes than in kTrayAlias0, 196
// against 181 for the first.
constexpr ValueRow<uint8_t> kTrayAlias1[] = {
    {"Manual", 7},           {"Cas1", 141},    {"Cas2", 142},          {"Cas3", 101},
    {"Cas4", 102},           {"Cas5", 161},    {"Cas6", 162},          {"Cas7", 163},
    {"SideDeck", 161},       {"PodDeck", 161}, {"InsertionUnit", 194}, {"InsertionUnit1", 196},
    {"InsertionUnit2", 197}, {nullptr, 0}};
// Pairs with kInputTray2: "Cas3" is 121 = 0x79 in both. It has no insertion-unit rows, so those
// keys give 0 through find_att_binder_TrayAlias.
constexpr ValueRow<uint8_t> kTrayAlias2[] = {{"Manual", 7}, {"Cas1", 101}, {"Cas2", 102},
                                             {"Cas3", 121}, {"Cas4", 122}, {"SideDeck", 161},
                                             {nullptr, 0}};

// Gutter-shift rows: mode, shift (filled in for "Manual"), flag.
constexpr SettingRow kGutterShift[] = {{"True", "Auto", {0x02, 0x00, 0x00, 0x00, 0x00, 0x02}},
                                       {"True", "Device", {0x04, 0x00, 0x00, 0x00, 0x00, 0x02}},
                                       {"True", "Manual", {0x03, 0x00, 0x00, 0x00, 0x00, 0x02}},
                                       {"True", nullptr, {0x04, 0x00, 0x00, 0x00, 0x00, 0x02}},
                                       {"False", nullptr, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
                                       {nullptr, nullptr, {}}};

// Just the first byte depends on the key; the last three are the same in both rows.
constexpr ValueRow<ByteValue> kVaultPrint[] = {
    {"True", {0x02, 0x07, 0x09, 0x03}}, {"False", {0x01, 0x07, 0x09, 0x03}}, {nullptr, {}}};

// The four partition tables agree on "rotation", {3, 0}, and differ on "offset", so the table
// number matters for offset jobs. There is no "None" row here; a caller has to cope with finding
// nothing.
constexpr ValueRow<PartitionValue> kPartition1[] = {
    {"offset", {2, 0}}, {"rotation", {3, 0}}, {nullptr, {}}};
constexpr ValueRow<PartitionValue> kPartition2[] = {
    {"offset", {1, 0}}, {"rotation", {3, 0}}, {nullptr, {}}};
// The one table of the four whose "offset" sets the second field as well: {5, 1}.
constexpr ValueRow<PartitionValue> kPartition3[] = {
    {"offset", {5, 1}}, {"rotation", {3, 0}}, {nullptr, {}}};
// Repeats the two rows of kPartition1 and adds "None", so with this table the absence of a
// partition has a value of its own, {4, 0}.
constexpr ValueRow<PartitionValue> kPartition4[] = {
    {"None", {4, 0}}, {"offset", {2, 0}}, {"rotation", {3, 0}}, {nullptr, {}}};
// Knows "offset" alone. Its first field matches kPartition3, but the second is 0 instead of 1.
constexpr ValueRow<PartitionValue> kPartitionOffset[] = {{"offset", {5, 0}}, {nullptr, {}}};

// Output-bin values: bin code, bin number, text length 0, two further bytes.
constexpr ValueRow<ByteValue> kOutputBin1[] = {{"Auto", {0x17, 0x00, 0, 0, 0}},
                                               {"Tray", {0x12, 0x64, 0, 0, 0}},
                                               {"SubTray", {0x12, 0x65, 0, 0, 0}},
                                               {"Bin1", {0x12, 0x01, 0, 0, 0}},
                                               {"Bin2", {0x12, 0x02, 0, 0, 0}},
                                               {"Bin3", {0x12, 0x03, 0, 0, 0}},
                                               {"Bin4", {0x12, 0x04, 0, 0, 0}},
                                               {"Bin5", {0x12, 0x05, 0, 0, 0}},
                                               {"Bin6", {0x12, 0x06, 0, 0, 0}},
                                               {"Bin7", {0x12, 0x07, 0, 0, 0}},
                                               {nullptr, {}}};
// A subset of kOutputBin1 with the same bytes per key. "Tray", "SubTray" and "Bin5" to "Bin7" have
// no row here, so find_att_output_bin returns null for them.
constexpr ValueRow<ByteValue> kOutputBin2[] = {
    {"Auto", {0x17, 0x00, 0, 0, 0}}, {"Bin1", {0x12, 0x01, 0, 0, 0}},
    {"Bin2", {0x12, 0x02, 0, 0, 0}}, {"Bin3", {0x12, 0x03, 0, 0, 0}},
    {"Bin4", {0x12, 0x04, 0, 0, 0}}, {nullptr, {}}};

// Copy-set numbering values; bytes 3 to 6 hold the starting number of the job.
constexpr ValueRow<ByteValue> kNumberCopies[] = {
    {"True",
     {0x02, 0x01, 0x03, 0, 0, 0, 1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0E, 0, 0, 0}},
    {"False",
     {0x01, 0x01, 0x01, 0, 0, 0, 1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0E, 0, 0, 0}},
    {"None",
     {0x01, 0x01, 0x01, 0, 0, 0, 1, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0E, 0, 0, 0}},
    {nullptr, {}}};
// Matches kNumberCopies up to byte 15, so the starting number sits at bytes 3 to 6 here too. Byte
// 16 is 0x03 instead of 0 and one extra byte, 0x01, follows the 0x0E, which makes the rows 25
// bytes long instead of 24.
constexpr ValueRow<ByteValue> kNumberCopies2[] = {
    {"True", {0x02, 0x01, 0x03, 0,    0, 0, 1, 0x01, 0,    0, 0, 0, 0,
              0,    0,    0,    0x03, 0, 0, 0, 0x0E, 0x01, 0, 0, 0}},
    {"False", {0x01, 0x01, 0x01, 0,    0, 0, 1, 0x01, 0,    0, 0, 0, 0,
               0,    0,    0,    0x03, 0, 0, 0, 0x0E, 0x01, 0, 0, 0}},
    {"None", {0x01, 0x01, 0x01, 0,    0, 0, 1, 0x01, 0,    0, 0, 0, 0,
              0,    0,    0,    0x03, 0, 0, 0, 0x0E, 0x01, 0, 0, 0}},
    {nullptr, {}}};

// ---- Document ----------------------------------------------------------------------------

constexpr FormatValue kFormats[] = {{0x27, ""}, {0x06, "level3"}, {0x83, ""}};

// The codes do not rise with the page count: "16" is 7 but "6" is 9, and 8 is not used. They have
// to be looked up and cannot be computed.
constexpr ValueRow<uint8_t> kNup[] = {{"1", 2}, {"2", 3},  {"4", 4}, {"8", 5},
                                      {"9", 6}, {"16", 7}, {"6", 9}, {nullptr, 0}};
// Holds the rows of kNup with the same codes and adds "12", "18" and "32". Those three looked up
// in kNup would give 0.
constexpr ValueRow<uint8_t> kBookletNup[] = {{"1", 2},   {"2", 3},   {"4", 4},    {"8", 5},
                                             {"9", 6},   {"16", 7},  {"6", 9},    {"12", 10},
                                             {"18", 11}, {"32", 12}, {nullptr, 0}};
constexpr ValueRow<uint8_t> kColorMode[] = {{"auto", 3}, {"color", 1}, {"mono", 3}, {nullptr, 0}};
// Several keys share a code, "True" and "False" among them, so the code cannot tell these two
// apart; whoever needs that difference must look at the key.
constexpr ValueRow<uint8_t> kCollate[] = {
    {"True", 15},        {"False", 15},         {"Group", 15}, {"Staple", 11},
    {"StapleGroup", 15}, {"StapleCollate", 11}, {nullptr, 0}};
// Both tumble variants give the same code as "True", so the result says that the job is two-sided
// but not how the sheet is turned.
constexpr ValueRow<uint8_t> kDuplex1[] = {{"True", 2},           {"False", 1}, {"DuplexTumble", 2},
                                          {"DuplexNoTumble", 2}, {"None", 1},  {nullptr, 0}};
// As kDuplex1, except that two-sided is 4 instead of 2; one-sided stays 1 in both.
constexpr ValueRow<uint8_t> kDuplex2[] = {{"True", 4},           {"False", 1}, {"DuplexTumble", 4},
                                          {"DuplexNoTumble", 4}, {"None", 1},  {nullptr, 0}};
// Opposite edges share a value: top and bottom 0x30003, left and right 0x30004. These need more
// than 16 bits, hence the 32-bit row type and the separate lookup in find_att_bindedge.
constexpr ValueRow<uint32_t> kBindEdge[] = {
    {"Top", 0x30003}, {"Left", 0x30004}, {"Right", 0x30004}, {"Bottom", 0x30003}, {nullptr, 0}};

// Here the trays are told apart by text, with the same two numbers in each row. The other four
// input-tray tables set the first field to 1 and tell the trays apart by the second: "Cas1" is
// "CASSETTE1" here but 0x65 in kInputTray2.
constexpr ValueRow<InputTrayValue> kInputTray1[] = {
    {"Auto", {0, 2, "AUTO"}},      {"Cas1", {0, 2, "CASSETTE1"}},
    {"Cas2", {0, 2, "CASSETTE2"}}, {"Cas3", {0, 2, "CASSETTE3"}},
    {"Cas4", {0, 2, "CASSETTE4"}}, {"Env", {0, 2, "ENVELOPE-TRAY"}},
    {"Manual", {0, 2, "TRAY"}},    {nullptr, {}}};
// Keys share codes here: "Env" has the code of "Cas1", "Env2" that of "Cas2", and "SideDeck" that
// of "Cas5".
constexpr ValueRow<InputTrayValue> kInputTray2[] = {{"Auto", {1, 0x0B, ""}},
                                                    {"Cas1", {1, 0x65, ""}},
                                                    {"Cas2", {1, 0x66, ""}},
                                                    {"Cas3", {1, 0x79, ""}},
                                                    {"Cas4", {1, 0x7A, ""}},
                                                    {"SideDeck", {1, 0xA1, ""}},
                                                    {"Cas5", {1, 0xA1, ""}},
                                                    {"Manual", {1, 0x07, ""}},
                                                    {"Env", {1, 0x65, ""}},
                                                    {"Env2", {1, 0x66, ""}},
                                                    {nullptr, {}}};
// "Cas1" and "Cas2" are 0x8D and 0x8E, and 0x65 and 0x66 belong to "Cas3" and "Cas4". In
// kInputTray2 those last two codes mean "Cas1" and "Cas2", so a code has a meaning only together
// with its table. Envelope keys have no row.
constexpr ValueRow<InputTrayValue> kInputTray3[] = {
    {"Auto", {1, 0x0B, ""}},     {"Cas1", {1, 0x8D, ""}},    {"Cas2", {1, 0x8E, ""}},
    {"Cas3", {1, 0x65, ""}},     {"Cas4", {1, 0x66, ""}},    {"Cas5", {1, 0xA1, ""}},
    {"SideDeck", {1, 0xA1, ""}}, {"PodDeck", {1, 0xA1, ""}}, {"Cas6", {1, 0xA2, ""}},
    {"Cas7", {1, 0xA3, ""}},     {"Manual", {1, 0x07, ""}},  {nullptr, {}}};
// "Cas2" jumps to 0x79 where kInputTray2 and kInputTray5 have 0x66; "Cas3" and "Cas4" follow on
// from it.
constexpr ValueRow<InputTrayValue> kInputTray4[] = {
    {"Auto", {1, 0x0B, ""}},   {"Cas1", {1, 0x65, ""}}, {"Cas2", {1, 0x79, ""}},
    {"Cas3", {1, 0x7A, ""}},   {"Cas4", {1, 0x7B, ""}}, {"SideDeck", {1, 0xA1, ""}},
    {"Manual", {1, 0x07, ""}}, {"Env", {1, 0x65, ""}},  {nullptr, {}}};
// The four cassettes are consecutive here, 0x65 to 0x68.
constexpr ValueRow<InputTrayValue> kInputTray5[] = {
    {"Auto", {1, 0x0B, ""}},   {"Cas1", {1, 0x65, ""}},
    {"Cas2", {1, 0x66, ""}},   {"Cas3", {1, 0x67, ""}},
    {"Cas4", {1, 0x68, ""}},   {"SideDeck", {1, 0xA1, ""}},
    {"Manual", {1, 0x07, ""}}, {nullptr, {}}};

constexpr ValueRow<ByteValue> kResolution[] = {{"300", {0x05, 0x00, 0x00, 0x00, 0x00}},
                                               {"600", {0x08, 0x02, 0x58, 0x02, 0x58}},
                                               {"1200", {0x07, 0x00, 0x00, 0x00, 0x00}},
                                               {nullptr, {}}};
// The "True" row equals the "600" row of kResolution byte for byte, and "False" differs from it in
// the last two bytes.
constexpr ValueRow<ByteValue> kOutputAdjustment[] = {{"True", {0x08, 0x02, 0x58, 0x02, 0x58}},
                                                     {"False", {0x08, 0x02, 0x58, 0x01, 0x90}},
                                                     {nullptr, {}}};
constexpr ValueRow<uint8_t> kTonerSaving[] = {{"True", 2}, {"False", 1}, {nullptr, 0}};

// The first byte counts the byte pairs after it: 0x02 with four bytes, 0x06 with twelve. Row
// lengths therefore run from 5 to 13 bytes, and adding or removing a pair means changing the count
// too.
constexpr ValueRow<ByteValue> kHalftone1[] = {
    {"resolution", {0x02, 0x04, 0x01, 0x0E, 0x01}},
    {"gradation", {0x02, 0x04, 0x02, 0x0E, 0x02}},
    {"colortone", {0x03, 0x01, 0x03, 0x02, 0x03, 0x03, 0x03}},
    {"errdiffusion", {0x02, 0x04, 0x05, 0x0E, 0x05}},
    {"pattern1", {0x06, 0x01, 0x05, 0x02, 0x05, 0x03, 0x01, 0x0B, 0x05, 0x0C, 0x05, 0x0D, 0x01}},
    {"pattern2", {0x06, 0x01, 0x05, 0x02, 0x05, 0x03, 0x02, 0x0B, 0x05, 0x0C, 0x05, 0x0D, 0x02}},
    {"pattern3", {0x06, 0x01, 0x05, 0x02, 0x01, 0x03, 0x01, 0x0B, 0x05, 0x0C, 0x01, 0x0D, 0x01}},
    {"pattern4", {0x06, 0x01, 0x05, 0x02, 0x02, 0x03, 0x02, 0x0B, 0x05, 0x0C, 0x02, 0x0D, 0x02}},
    {"pattern5", {0x06, 0x01, 0x01, 0x02, 0x01, 0x03, 0x02, 0x0B, 0x01, 0x0C, 0x01, 0x0D, 0x02}},
    {"pattern6", {0x06, 0x01, 0x01, 0x02, 0x02, 0x03, 0x02, 0x0B, 0x01, 0x0C, 0x02, 0x0D, 0x02}},
    {"pattern7", {0x06, 0x01, 0x05, 0x02, 0x01, 0x03, 0x02, 0x0B, 0x05, 0x0C, 0x01, 0x0D, 0x02}},
    {nullptr, {}}};
// Rows here have exactly three pairs, so seven bytes. The pattern names are shared with kHalftone1
// but stand for other pairs, "pattern7" and "errdiffusion" are missing, and "hiresolution" and
// "tone" are new, so a key is valid only for the table it was meant for.
constexpr ValueRow<ByteValue> kHalftone2[] = {
    {"resolution", {0x03, 0x01, 0x01, 0x02, 0x01, 0x03, 0x01}},
    {"gradation", {0x03, 0x01, 0x02, 0x02, 0x02, 0x03, 0x02}},
    {"hiresolution", {0x03, 0x01, 0x04, 0x02, 0x04, 0x03, 0x04}},
    {"tone", {0x03, 0x01, 0x03, 0x02, 0x03, 0x03, 0x03}},
    {"colortone", {0x03, 0x01, 0x03, 0x02, 0x03, 0x03, 0x03}},
    {"pattern1", {0x03, 0x01, 0x01, 0x02, 0x02, 0x03, 0x02}},
    {"pattern2", {0x03, 0x01, 0x01, 0x02, 0x01, 0x03, 0x02}},
    {"pattern3", {0x03, 0x01, 0x01, 0x02, 0x03, 0x03, 0x03}},
    {"pattern4", {0x03, 0x01, 0x01, 0x02, 0x01, 0x03, 0x03}},
    {"pattern5", {0x03, 0x01, 0x04, 0x02, 0x02, 0x03, 0x02}},
    {"pattern6", {0x03, 0x01, 0x04, 0x02, 0x04, 0x03, 0x02}},
    {nullptr, {}}};

constexpr ValueRow<ByteValue> kSubstitute1[] = {
    {"False", {0x01, 0x04, 0x00}}, {"True", {0x01, 0x04, 0x01}}, {nullptr, {}}};
// Repeats the one switch of kSubstitute1 in three pairs: "True" puts 0x01 in the second byte of
// each pair, "False" 0x00.
constexpr ValueRow<ByteValue> kSubstitute2[] = {
    {"False", {0x03, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00}},
    {"True", {0x03, 0x01, 0x01, 0x02, 0x01, 0x03, 0x01}},
    {nullptr, {}}};

constexpr ValueRow<ByteValue> kPsMatching[] = {{"Saturation", {0x01, 0x04, 0x03}},
                                               {"Perceptual", {0x01, 0x04, 0x02}},
                                               {"Colorimetric", {0x01, 0x04, 0x04}},
                                               {nullptr, {}}};
// Uses the codes of kPsMatching for the three keys both have, written into three pairs instead of
// one. The additional keys are aliases: "Vividphoto" equals "Saturation", and "Monitor" and
// "Photographic" equal "Perceptual".
constexpr ValueRow<ByteValue> kTemsMatching[] = {
    {"Saturation", {0x03, 0x01, 0x03, 0x02, 0x03, 0x03, 0x03}},
    {"Perceptual", {0x03, 0x01, 0x02, 0x02, 0x02, 0x03, 0x02}},
    {"Colorimetric", {0x03, 0x01, 0x04, 0x02, 0x04, 0x03, 0x04}},
    {"Vividphoto", {0x03, 0x01, 0x03, 0x02, 0x03, 0x03, 0x03}},
    {"Monitor", {0x03, 0x01, 0x02, 0x02, 0x02, 0x03, 0x02}},
    {"Photographic", {0x03, 0x01, 0x02, 0x02, 0x02, 0x03, 0x02}},
    {nullptr, {}}};

// Only the second pair varies with the key: 0x01, 0x03, 0x05. The first and third pairs stay at
// 0x01.
constexpr ValueRow<ByteValue> kPsGradation[] = {
    {"Off", {0x03, 0x01, 0x01, 0x02, 0x01, 0x03, 0x01}},
    {"Smooth1", {0x03, 0x01, 0x01, 0x02, 0x03, 0x03, 0x01}},
    {"Smooth2", {0x03, 0x01, 0x01, 0x02, 0x05, 0x03, 0x01}},
    {nullptr, {}}};
// The first two pairs of kPsGradation without the third, so the count byte is 0x02 and the rows
// are five bytes long.
constexpr ValueRow<ByteValue> kTemsGradation[] = {{"Off", {0x02, 0x01, 0x01, 0x02, 0x01}},
                                                  {"Smooth1", {0x02, 0x01, 0x01, 0x02, 0x03}},
                                                  {"Smooth2", {0x02, 0x01, 0x01, 0x02, 0x05}},
                                                  {nullptr, {}}};
// The first two pairs change together here, while the third keeps 0x01 for all three keys.
constexpr ValueRow<ByteValue> kAdvanceSmoothing[] = {
    {"Off", {0x03, 0x01, 0x01, 0x02, 0x01, 0x03, 0x01}},
    {"Smooth1", {0x03, 0x01, 0x05, 0x02, 0x05, 0x03, 0x01}},
    {"Smooth2", {0x03, 0x01, 0x03, 0x02, 0x03, 0x03, 0x01}},
    {nullptr, {}}};
constexpr ValueRow<ByteValue> kBlackOverprint[] = {
    {"True", {0x01, 0x01, 0x01}}, {"False", {0x01, 0x01, 0x00}}, {nullptr, {}}};
// "Mode2" is the one key with a value; any other finds no row, which a caller must treat as having
// nothing to write.
constexpr ValueRow<ByteValue> kColorantDensity[] = {{"Mode2", {0x01, 0x01, 0x07}}, {nullptr, {}}};
// There is no "False" row: switching this off shows as a missing match, not as a code.
constexpr ValueRow<uint8_t> kColorMatching[] = {{"True", 4}, {nullptr, 0}};

// The general media codes; the small tables after it give different codes for some of the keys,
// chosen by flag bit. Many names share a code, for example "PlainPaperL", "PlainPaper2" and
// "PlainPaperH" are all 0x1A, so a code does not identify one name.
constexpr ValueRow<uint8_t> kMediumType[] = {{"Auto", 0xFF},
                                             {"None", 0xFE},
                                             {"PlainPaper", 0x03},
                                             {"RECYCLED", 0x0B},
                                             {"RECYCLED1", 0x0B},
                                             {"RECYCLED2", 0x37},
                                             {"RECYCLED3", 0x38},
                                             {"RECYCLED4", 0x39},
                                             {"COLOR", 0x0C},
                                             {"PREPUNCHED", 0x12},
                                             {"PREPUNCHED1", 0x12},
                                             {"PREPUNCHED2", 0x4C},
                                             {"LHEAD", 0x10},
                                             {"LHEADPLAIN", 0x30},
                                             {"LHEADHEAVY", 0x10},
                                             {"HEAVY", 0x08},
                                             {"HEAVY1", 0x08},
                                             {"HEAVY2", 0x09},
                                             {"OHP", 0x04},
                                             {"COATED", 0x0D},
                                             {"LABELS", 0x07},
                                             {"TRACING", 0x14},
                                             {"POSTCARD", 0x19},
                                             {"ENVELOPE", 0x06},
                                             {"EnvelopeH", 0x5C},
                                             {"CoatedPaper", 0x24},
                                             {"TAB", 0x22},
                                             {"TAB1", 0x22},
                                             {"TAB2", 0x31},
                                             {"GLOSSY", 0x27},
                                             {"JAPANESE", 0x2B},
                                             {"PlainPaperL", 0x1A},
                                             {"PlainPaperL2", 0x5B},
                                             {"ThickPaperH", 0x16},
                                             {"HEAVYL", 0x13},
                                             {"EMBOSS1", 0x43},
                                             {"EMBOSS2", 0x44},
                                             {"EMBOSS3", 0x45},
                                             {"EMBOSS4", 0x46},
                                             {"EMBOSS5", 0x47},
                                             {"EMBOSS6", 0x48},
                                             {"VELLUM1", 0x4A},
                                             {"VELLUM2", 0x4B},
                                             {"1SIDECOATED1", 0x4E},
                                             {"1SIDECOATED2", 0x4F},
                                             {"1SIDECOATED3", 0x50},
                                             {"1SIDECOATED4", 0x51},
                                             {"1SIDECOATED5", 0x52},
                                             {"2SIDECOATED1", 0x54},
                                             {"2SIDECOATED2", 0x55},
                                             {"2SIDECOATED3", 0x56},
                                             {"2SIDECOATED4", 0x57},
                                             {"2SIDECOATED5", 0x58},
                                             {"ROUGH", 0x13},
                                             {"ROUGH1", 0x13},
                                             {"ROUGH2", 0x66},
                                             {"ROUGH3", 0x67},
                                             {"PlainPaper1", 0x03},
                                             {"PlainPaper2", 0x1A},
                                             {"PlainPaper3", 0x5D},
                                             {"PlainPaperH", 0x1A},
                                             {"BOND", 0x13},
                                             {"BOND2", 0x66},
                                             {"BOND3", 0x67},
                                             {nullptr, 0}};

// "HEAVY1" keeps its general code 0x08, and "HEAVY2" becomes 0x2A instead of 0x09. Keys that an
// override table lacks have to be looked up in the general one.
constexpr ValueRow<uint8_t> kHeavy1[] = {{"HEAVY1", 0x08}, {"HEAVY2", 0x2A}, {nullptr, 0}};
// Adds "HEAVY3" and "HEAVY4", which kMediumType does not know, and puts 0x2F at "HEAVY2", so the
// 0x2A of kHeavy1 moves to "HEAVY3".
constexpr ValueRow<uint8_t> kHeavy2[] = {
    {"HEAVY1", 0x08}, {"HEAVY2", 0x2F}, {"HEAVY3", 0x2A}, {"HEAVY4", 0x36}, {nullptr, 0}};
constexpr ValueRow<uint8_t> kPlainL1[] = {{"PlainPaperL", 0x0A}, {nullptr, 0}};
// Has the same rows as kHeavy1 but belongs to another flag bit, 0x8 instead of 0x1, so an edit to
// one does not carry over to the other.
constexpr ValueRow<uint8_t> kHeavy3[] = {{"HEAVY1", 0x08}, {"HEAVY2", 0x2A}, {nullptr, 0}};
// Moves the light grades down: "PlainPaperL" is 0x0A instead of 0x1A, and "PlainPaperL2" takes
// over 0x1A from it instead of 0x5B.
constexpr ValueRow<uint8_t> kPlainL2[] = {
    {"PlainPaper", 0x03}, {"PlainPaperL", 0x0A}, {"PlainPaperL2", 0x1A}, {nullptr, 0}};
// The scale starts one grade lighter than in kHeavy2: 0x08 is "HEAVY2" here, and "HEAVY1" takes
// 0x1A. The other grades move up by one, which is why there is a "HEAVY5".
constexpr ValueRow<uint8_t> kHeavy4[] = {{"HEAVY1", 0x1A}, {"HEAVY2", 0x08}, {"HEAVY3", 0x2F},
                                         {"HEAVY4", 0x2A}, {"HEAVY5", 0x36}, {nullptr, 0}};
constexpr ValueRow<uint8_t> kCoated1[] = {{"CoatedPaper", 0x4D}, {nullptr, 0}};
constexpr ValueRow<uint8_t> kHeavy5[] = {
    {"HEAVY1", 0x08}, {"HEAVY2", 0x2F}, {"HEAVY3", 0x2A}, {nullptr, 0}};
constexpr ValueRow<uint8_t> kHeavy6[] = {{"ThickPaperH", 0x2A}, {nullptr, 0}};
// Overrides the same key as kHeavy6 with another code, 0x2F instead of 0x2A; the general table has
// 0x16. If both flags were set, the order in which the caller asks would decide.
constexpr ValueRow<uint8_t> kHeavy7[] = {{"ThickPaperH", 0x2F}, {nullptr, 0}};
constexpr ValueRow<uint8_t> kHeavyL1[] = {{"HEAVYL", 0x08}, {nullptr, 0}};
// The same three keys have 0x03, 0x1A and 0x5D in kMediumType; here 0x03 belongs to "PlainPaper2"
// and 0x1A to "PlainPaper3".
constexpr ValueRow<uint8_t> kPlain1[] = {
    {"PlainPaper1", 0x0A}, {"PlainPaper2", 0x03}, {"PlainPaper3", 0x1A}, {nullptr, 0}};
// Each code is one lower than in kMediumType, for example "1SIDECOATED1" is 0x4D instead of 0x4E.
// "1SIDECOATED5" has no row here.
constexpr ValueRow<uint8_t> k1SideCoated1[] = {{"1SIDECOATED1", 0x4D},
                                               {"1SIDECOATED2", 0x4E},
                                               {"1SIDECOATED3", 0x4F},
                                               {"1SIDECOATED4", 0x50},
                                               {nullptr, 0}};
// Shifted down by one like k1SideCoated1: "2SIDECOATED1" is 0x53 instead of 0x54, and
// "2SIDECOATED5" is left out.
constexpr ValueRow<uint8_t> k2SideCoated1[] = {{"2SIDECOATED1", 0x53},
                                               {"2SIDECOATED2", 0x54},
                                               {"2SIDECOATED3", 0x55},
                                               {"2SIDECOATED4", 0x56},
                                               {nullptr, 0}};
constexpr ValueRow<uint8_t> kPlainL3[] = {{"PlainPaperL", 0x5B}, {nullptr, 0}};
// The "THIN" keys do not occur in kMediumType, so without this table they have no code at all.
constexpr ValueRow<uint8_t> kThin1[] = {{"THIN1", 0x0A}, {"THIN2", 0x5B}, {nullptr, 0}};

// Ties one flag bit to the media codes that apply under it. The table refers to its array and does
// not copy the rows, which is why tables of different lengths fit in one type.
struct OverrideTable {
    uint32_t bit;
    CodeTable table;
};
// The bit is stored with each table, not derived from the position, because the sequence has a
// gap: 0x4000 is followed by 0x10000. A new entry needs a bit no other entry uses, since the
// search stops at the first equal one.
constexpr OverrideTable kMediumOverrides[] = {
    {0x1, kHeavy1},          {0x2, kHeavy2},          {0x4, kPlainL1},    {0x8, kHeavy3},
    {0x10, kPlainL2},        {0x20, kHeavy4},         {0x40, kCoated1},   {0x80, kHeavy5},
    {0x100, kHeavy6},        {0x200, kHeavy7},        {0x400, kHeavyL1},  {0x800, kPlain1},
    {0x1000, k1SideCoated1}, {0x2000, k2SideCoated1}, {0x4000, kPlainL3}, {0x10000, kThin1}};

// Needs 16-bit codes because "None" is 0xFFFE. "Unknown" is a real row with code 0, so a lookup
// that reports a missing key as 0 could not tell the two apart. "ledger" and "11x17" are two names
// for code 11.
constexpr ValueRow<uint16_t> kMediumSize[] = {{"None", 0xFFFE},
                                              {"Unknown", 0},
                                              {"A3", 1},
                                              {"a4", 2},
                                              {"a5", 3},
                                              {"a6", 4},
                                              {"b4", 6},
                                              {"b5", 7},
                                              {"Executive", 10},
                                              {"ledger", 11},
                                              {"11x17", 11},
                                              {"legal", 12},
                                              {"letter", 13},
                                              {"Statement", 60},
                                              {"postcard", 14},
                                              {"dbl_postcard", 15},
                                              {"4x_postcard", 55},
                                              {"Com10", 22},
                                              {"Monarch", 23},
                                              {"dl_envelope", 24},
                                              {"Envelope_B5", 25},
                                              {"Envelope_C5", 21},
                                              {"jenv_you4", 26},
                                              {"jenv_you2", 28},
                                              {"jenv_kaku2", 27},
                                              {"jenv_chou3", 193},
                                              {"SRA3", 74},
                                              {"12x18", 102},
                                              {"13x19", 111},
                                              {"Index_3x5", 64},
                                              {"jenv_you_chou3", 213},
                                              {"8k", 211},
                                              {"16k", 212},
                                              {"foolscap", 61},
                                              {"Oficio", 62},
                                              {"A_Oficio", 205},
                                              {"B_Oficio", 204},
                                              {"E_Oficio", 203},
                                              {"M_Oficio", 210},
                                              {"A_Letter", 206},
                                              {"G_Letter", 208},
                                              {"G_Legal", 209},
                                              {"I_Legal", 215},
                                              {"F4A", 214},
                                              {"A_Foolscap", 202},
                                              {"Custom", 19},
                                              {nullptr, 0}};

constexpr ValueRow<ByteValue> kTonerReduction[] = {{"False", {0x01, 0x00, 0x01}},
                                                   {"Level1", {0x01, 0x01, 0x01}},
                                                   {"Level2", {0x01, 0x01, 0x64}},
                                                   {nullptr, {}}};

// "None" gives the same value as "False"; the leading code and the middle of the three bytes
// change together between on and off.
constexpr ValueRow<InterleafValue> kAdditionalSheet[] = {{"True", {0x03, {0x05, 0x0B, 0x00}}},
                                                         {"False", {0x01, {0x05, 0x0C, 0x00}}},
                                                         {"None", {0x01, {0x05, 0x0C, 0x00}}},
                                                         {nullptr, {}}};
constexpr ValueRow<uint8_t> kAdditionalSheetPrint[] = {
    {"True", 3}, {"False", 2}, {"None", 2}, {nullptr, 0}};

constexpr ValueRow<uint8_t> kImageRefinement[] = {{"True", 2}, {"False", 1}, {nullptr, 0}};
// The codes run the other way from kImageRefinement: on is 1 and off is 2, so the two tables are
// not interchangeable.
constexpr ValueRow<uint8_t> kLineRefinement[] = {{"True", 1}, {"False", 2}, {nullptr, 0}};
constexpr ValueRow<uint8_t> kOhpPrintMode[] = {{"Transparent", 1}, {"Reflective", 2}, {nullptr, 0}};
// "False" is 0, the same as zCode's answer for no match. To tell an explicit "False" from an
// unknown key, look at the pointer from find_value instead.
constexpr ValueRow<uint8_t> kSpotColorMatching[] = {{"True", 1}, {"False", 0}, {nullptr, 0}};
// The byte is the key plus 4, written twice: "-3" gives 1, "0" gives 4 and "3" gives 7.
constexpr ValueRow<ByteValue> kSharpness[] = {
    {"-3", {0x01, 0x01}}, {"-2", {0x02, 0x02}}, {"-1", {0x03, 0x03}}, {"0", {0x04, 0x04}},
    {"1", {0x05, 0x05}},  {"2", {0x06, 0x06}},  {"3", {0x07, 0x07}},  {nullptr, {}}};
constexpr ValueRow<uint8_t> kLowCompression[] = {
    {"Image", 5}, {"Normal", 6}, {"Speed", 7}, {nullptr, 0}};
constexpr ValueRow<uint8_t> kLineObjectControl[] = {
    {"None", 1}, {"Resolution", 2}, {"Gradation", 3}, {nullptr, 0}};
constexpr ValueRow<uint8_t> kTonerReductionMode[] = {
    {"None", 1}, {"Normal", 2}, {"Gradation", 3}, {"Text", 4}, {nullptr, 0}};
// Spreads the 17 steps evenly over 1 to 100: step n gives 1 + (n - 1) * 99 / 16, rounded down.
// Step 4 is 1 + 18 = 19, step 9 is 1 + 49 = 50 and step 17 is 100.
constexpr ValueRow<uint8_t> kTonerDensity[] = {
    {"1", 1},   {"2", 7},   {"3", 13},  {"4", 19},  {"5", 25},   {"6", 31},
    {"7", 38},  {"8", 44},  {"9", 50},  {"10", 56}, {"11", 62},  {"12", 69},
    {"13", 75}, {"14", 81}, {"15", 87}, {"16", 93}, {"17", 100}, {nullptr, 0}};
// Off is 255 rather than 0, and mode n has the code n; 0 stays free to mean that no row matched.
constexpr ValueRow<uint8_t> kDotThinning[] = {{"False", 255}, {"Mode1", 1}, {"Mode2", 2},
                                              {"Mode3", 3},   {"Mode4", 4}, {nullptr, 0}};
// Follows kDotThinning, with 255 for off and n for mode n, but the off key is "None" instead of
// "False" and there are six modes.
constexpr ValueRow<uint8_t> kSpecialSmoothing[] = {{"None", 255}, {"Mode1", 1}, {"Mode2", 2},
                                                   {"Mode3", 3},  {"Mode4", 4}, {"Mode5", 5},
                                                   {"Mode6", 6},  {nullptr, 0}};
constexpr ValueRow<SpecialAdjustValue> kSpecialAdjust[] = {
    {"False", {0, 0}}, {"Settings1", {1, 0x0001}}, {"Settings2", {1, 0x0003}}, {nullptr, {}}};
// Grouped in threes with a gap: red, green and blue are 2 to 4, cyan, magenta and yellow are 7 to
// 9.
constexpr ValueRow<uint8_t> kBiColor[] = {{"Red", 2},     {"Green", 3}, {"Blue", 4}, {"Yellow", 9},
                                          {"Magenta", 8}, {"Cyan", 7},  {nullptr, 0}};

// A code lookup that gives 0 for no match.
uint8_t zCode(CodeTable table, std::string_view key) {
    // The pointer is null when no row fits, so it is tested before it is read. Returning 0 for
    // that is unambiguous only with tables that have no row of code 0, unlike kSpotColorMatching.
    const uint8_t *value = find_value(table, key);
    return value != nullptr ? *value : 0;
}

}  // namespace

// Finds the first row whose key equals the given one, ignoring case, and whose setting fits. A
// null setting in the row fits everything; a null setting from the caller fits only such rows.
// With kCfolding, "true" and "pattern2" give the row ending in 0xE4, and "true" with null the one
// ending in 0xE3. The result points into the table and is null when nothing fits.
const ByteValue *find_setting_value(SettingTable table, std::string_view key, const char *setting) {
    for (const SettingRow &row : table) {
        // The end row has to be caught before the comparison below, which builds a string view
        // from the key and must not be given null.
        if (row.key == nullptr) {
            break;
        }
        // The key is a string view and need not end in a zero byte, so the lengths are compared
        // first and then exactly that many characters. The length test also keeps a key such as
        // "Tru" from matching "True" as a prefix.
        if (std::string_view(row.key).size() != key.size() ||
            ::strncasecmp(row.key, key.data(), key.size()) != 0) {
            continue;
        }
        // The null test on the row comes first, so a catch-all row is accepted even without a
        // setting; strcasecmp is reached only with two real strings.
        if (row.setting == nullptr ||
            (setting != nullptr && ::strcasecmp(row.setting, setting) == 0)) {
            return &row.value;
        }
    }
    // Reached for an unknown or empty key, and also for a known key when the table has neither the
    // setting nor a catch-all row for it.
    return nullptr;
}

// The arrays are local to this source file, so these accessors are the way to them from outside.
// They build nothing and return the same constant rows on each call.
BytesTable booklet_tbl() {
    return kBooklet;
}
BytesTable staple_location_tbl() {
    return kStapleLocation;
}
BytesTable saddle_stitch_tbl() {
    return kSaddleStitch;
}
BytesTable punch_tbl() {
    return kPunch;
}
// Gives the Z-fold rows; the other kinds of fold have accessors of their own below.
BytesTable folding_tbl() {
    return kZfolding;
}
BytesTable Vfolding_tbl() {
    return kVfolding;
}
// The keys repeat in this and the next three tables, so they are to be searched with
// find_setting_value; a search by key alone could not choose among the patterns.
SettingTable Cfolding_tbl() {
    return kCfolding;
}
SettingTable HalfFolding_tbl() {
    return kHalfFolding;
}
SettingTable AccordionZfolding_tbl() {
    return kAccordionZfolding;
}
SettingTable DoubleParallelFolding_tbl() {
    return kDoubleParallelFolding;
}
BytesTable trimming_tbl() {
    return kTrimming;
}
CodeTable output_face_tbl_1() {
    return kOutputFace;
}
BytesTable inserter_tbl() {
    return kInserter;
}
BytesTable inserter3_tbl() {
    return kInserter3;
}
BytesTable bind_front_sheet_type_tbl() {
    return kFrontSheet;
}
BytesTable bind_back_sheet_type_tbl() {
    return kBackSheet;
}
CodeTable bind_print_face_type_tbl() {
    return kPrintFace;
}
CodeTable bind_print_face_type_tbl_2() {
    return kPrintFace2;
}
SettingTable gutter_shift_type_tbl() {
    return kGutterShift;
}
BytesTable vault_print_tbl() {
    return kVaultPrint;
}
BytesTable output_bin_tbl_1() {
    return kOutputBin1;
}
BytesTable output_bin_tbl_2() {
    return kOutputBin2;
}
BytesTable number_copies_tbl() {
    return kNumberCopies;
}
BytesTable number_copies_2_tbl() {
    return kNumberCopies2;
}

// Tray-alias table n (0, 1 or 2; table 0 for any other n).
CodeTable get_tray_alias_table(long n) {
    // Number 0 has no case of its own and shares the default with negative and too large numbers,
    // so a wrong number gives a usable table instead of an error.
    switch (n) {
        case 1: return kTrayAlias1;
        case 2: return kTrayAlias2;
        default: return kTrayAlias0;
    }
}

// Partition table n (0 to 3; table 0 for any other n).
std::span<const ValueRow<PartitionValue>> output_partition_table(long n) {
    // The numbers count from 0 and the array names from 1, so n = 1 gives kPartition2 and n = 3
    // gives kPartition4.
    switch (n) {
        case 1: return kPartition2;
        case 2: return kPartition3;
        case 3: return kPartition4;
        default: return kPartition1;
    }
}

std::span<const ValueRow<PartitionValue>> output_partition_offset_tbl() {
    return kPartitionOffset;
}

// The output-bin bytes of a key, or null.
const uint8_t *find_att_output_bin(BytesTable table, std::string_view key) {
    // Hands back the bytes without their size, so the caller has to know the length; the rows of
    // both output-bin tables are five bytes long.
    const ByteValue *value = find_value(table, key);
    return value != nullptr ? value->bytes.data() : nullptr;
}

// The print-face code of a key, 0 when none.
uint8_t find_binder_PrintFace(CodeTable table, std::string_view key) {
    // No print-face row has the code 0, so 0 reliably means that the key is unknown.
    return zCode(table, key);
}
// The tray code of a key, 0 when none.
uint8_t find_att_binder_TrayAlias(CodeTable table, std::string_view key) {
    return zCode(table, key);
}

// The format row of a format number, or null outside the table.
const FormatValue *find_format(long format) {
    // The limit 3 is the number of rows in kFormats and must grow with it. Format 1 gives the
    // second row, 0x06 with "level3"; -1 and 3 give null, which the caller must check.
    return format >= 0 && format < 3 ? &kFormats[format] : nullptr;
}

CodeTable n_up_tbl() {
    return kNup;
}
CodeTable booklet_n_up_tbl() {
    return kBookletNup;
}
CodeTable color_mode_tbl() {
    return kColorMode;
}
CodeTable collate_tbl() {
    return kCollate;
}
CodeTable get_duplex_table(long n) {
    // Only 1 selects the second table; 0, 2 and any other number give the first. The other two-way
    // choices below work the same way.
    return n == 1 ? CodeTable(kDuplex2) : CodeTable(kDuplex1);
}
// The number is ignored, as there is a single table; the parameter keeps the call in line with the
// other numbered tables.
std::span<const ValueRow<uint32_t>> get_bindedge_table(long) {
    return kBindEdge;
}

// Input-tray table n (0 to 4; table 0 for any other n).
std::span<const ValueRow<InputTrayValue>> get_input_tray_table(long n) {
    // Array names are one ahead of the numbers here too: n = 4 gives kInputTray5. The first table
    // is the one that names trays by text, so an unexpected number also changes the kind of value
    // returned.
    switch (n) {
        case 1: return kInputTray2;
        case 2: return kInputTray3;
        case 3: return kInputTray4;
        case 4: return kInputTray5;
        default: return kInputTray1;
    }
}

BytesTable resolution_tbl() {
    return kResolution;
}
BytesTable output_adjustment_tbl() {
    return kOutputAdjustment;
}
CodeTable toner_saving_tbl() {
    return kTonerSaving;
}
BytesTable get_halftone_table(long n) {
    return n == 1 ? BytesTable(kHalftone2) : BytesTable(kHalftone1);
}
BytesTable get_substitute_table(long n) {
    return n == 1 ? BytesTable(kSubstitute2) : BytesTable(kSubstitute1);
}
BytesTable get_rgb_matching_method_tbl(long n) {
    // The conversion in each branch is needed because the arrays have 7 and 4 rows and so
    // different types; without it they would become plain pointers and lose their row count.
    return n == 1 ? BytesTable(kTemsMatching) : BytesTable(kPsMatching);
}
BytesTable get_gradation_smoothing_table(long n) {
    return n == 1 ? BytesTable(kTemsGradation) : BytesTable(kPsGradation);
}
BytesTable advance_smoothing_tbl() {
    return kAdvanceSmoothing;
}
BytesTable black_overprint_tbl() {
    return kBlackOverprint;
}
BytesTable colorant_density_tbl() {
    return kColorantDensity;
}
CodeTable color_matching_tbl() {
    return kColorMatching;
}
CodeTable medium_type_tbl() {
    return kMediumType;
}

// The media-type override table of one flag bit.
CodeTable medium_type_override_tbl(uint32_t bit) {
    // Compares for equality and does not test bits, so the caller must ask for one flag at a time:
    // 0x1 finds kHeavy1, but the combination 0x3 finds nothing, and neither does 0x8000.
    for (const OverrideTable &o : kMediumOverrides) {
        if (o.bit == bit) {
            return o.table;
        }
    }
    // This empty table has no end row either, so code that walks it must also stop at the end of
    // the table and not wait for a null key.
    return {};
}

Code16Table medium_size_tbl() {
    return kMediumSize;
}
BytesTable toner_reduction_tbl() {
    return kTonerReduction;
}
std::span<const ValueRow<InterleafValue>> additional_sheet_tbl() {
    return kAdditionalSheet;
}
CodeTable additional_sheet_print_tbl() {
    return kAdditionalSheetPrint;
}
CodeTable image_refinement_tbl() {
    return kImageRefinement;
}
CodeTable line_refinement_tbl() {
    return kLineRefinement;
}
CodeTable ohp_print_mode_tbl() {
    return kOhpPrintMode;
}
CodeTable spot_color_matching_tbl() {
    return kSpotColorMatching;
}
BytesTable sharpness_tbl() {
    return kSharpness;
}
CodeTable low_compression_tbl() {
    return kLowCompression;
}
CodeTable line_object_control_tbl() {
    return kLineObjectControl;
}
CodeTable toner_reduction_mode_tbl() {
    return kTonerReductionMode;
}
CodeTable toner_density_tbl_0() {
    return kTonerDensity;
}
CodeTable dot_thinning_mode_tbl() {
    return kDotThinning;
}
CodeTable special_smoothing_mode_tbl() {
    return kSpecialSmoothing;
}
std::span<const ValueRow<SpecialAdjustValue>> image_adjustment_special_mode_tbl_0() {
    return kSpecialAdjust;
}
CodeTable bi_color_tbl() {
    return kBiColor;
}

// Takes no table because there is one collate table; 0 means the key is unknown, as its rows hold
// 11 or 15.
uint8_t find_att_collate(std::string_view key) {
    return zCode(kCollate, key);
}
uint8_t find_att_n_up(CodeTable table, std::string_view key) {
    return zCode(table, key);
}
// Off is 1 and on is 2, so 0 means an unknown key and must not be read as off.
uint8_t find_att_toner_saving(std::string_view key) {
    return zCode(kTonerSaving, key);
}
// Works with the general table and with an override table alike. A 0 from an override table says
// that it has no code for this key, not that the medium is unknown.
uint8_t find_att_medium_type(CodeTable table, std::string_view key) {
    return zCode(table, key);
}

// The binding-edge code of a key.
uint32_t find_att_bindedge(std::span<const ValueRow<uint32_t>> table, std::string_view key) {
    // Does what zCode does but keeps 32 bits; a byte would cut 0x30003 down to 0x03.
    const uint32_t *value = find_value(table, key);
    return value != nullptr ? *value : 0;
}

// Writes one pure-black pair into the two-pair value (count 02, RGB pair, CMYK pair).
void set_method_type_rgb_tbl(ByteValue *value, int kind, bool on) {
    // Does nothing without a value to write to. The value belongs to the caller and is changed in
    // place; the constant tables are not touched.
    if (value == nullptr) {
        return;
    }
    // An empty or short value is first given both pairs with their switches off, so the writes
    // below stay within its size and the pair not asked for is valid too. A value of five or more
    // bytes is kept, which lets a second call add the other pair.
    if (value->size < 5) {
        *value = ByteValue{0x02, 0x01, 0x01, 0x02, 0x01};
    }
    // Kind 0 is the pair at bytes 1 and 2; any other kind is the pair at bytes 3 and 4.
    const std::size_t at = kind == 0 ? 1 : 3;
    // The pair's number is written again along with its switch, so the pair is right whatever a
    // longer value held there; the count in byte 0 is left as it was.
    value->bytes[at] = kind == 0 ? 0x01 : 0x02;
    // On is 0x02 and off is 0x01. From an empty value, kind 1 with on gives 02 01 01 02 02; kind 0
    // with on after that gives 02 01 02 02 02, and the two calls in the other order end the same.
    value->bytes[at + 1] = on ? 0x02 : 0x01;
}
