// Constant value tables of the binder and document attributes: rows of {key text, value}
// ended by a row whose key is null, searched in order without regard to case; the first match
// wins and no match leaves the attribute out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

// A short byte string kept inside a table row.
struct ByteValue {
    std::array<uint8_t, 40> bytes{};
    std::size_t size = 0;
    constexpr ByteValue() = default;
    constexpr ByteValue(std::initializer_list<uint8_t> list) {
        for (uint8_t b : list) bytes[size++] = b;
    }
    constexpr std::span<const uint8_t> span() const { return std::span(bytes.data(), size); }
};

// One row of a value table.
template <typename V>
struct ValueRow {
    const char *key;
    V value;
};

// The value of the first row whose key equals `key` without regard to case, or null.
template <typename V>
const V *find_value(std::span<const ValueRow<V>> table, std::string_view key) {
    for (const ValueRow<V> &row : table) {
        if (row.key == nullptr) {
            break;
        }
        const std::string_view row_key(row.key);
        if (row_key.size() == key.size()) {
            bool same = true;
            for (std::size_t i = 0; i < key.size() && same; ++i) {
                const auto lower = [](char c) {
                    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
                };
                same = lower(row_key[i]) == lower(key[i]);
            }
            if (same) {
                return &row.value;
            }
        }
    }
    return nullptr;
}

using CodeTable = std::span<const ValueRow<uint8_t>>;
using Code16Table = std::span<const ValueRow<uint16_t>>;
using BytesTable = std::span<const ValueRow<ByteValue>>;

// A row of a table whose match also depends on a setting (null setting: any setting).
struct SettingRow {
    const char *key;
    const char *setting;
    ByteValue value;
};
using SettingTable = std::span<const SettingRow>;
// The value of the first row matching the key and (unless its setting is null) the setting.
const ByteValue *find_setting_value(SettingTable table, std::string_view key, const char *setting);

// ---- Binder tables -----------------------------------------------------------------------

// Partition rows: the partition and whether the offset count is sent with it.
struct PartitionValue {
    uint8_t partition;
    uint8_t with_count;
};

// A finisher group row: the finisher code and the output-bin table it brings.
struct FinisherRow {
    const char *code;
    BytesTable output_bins;
};
using FinisherTable = std::span<const FinisherRow>;

BytesTable booklet_tbl();
BytesTable staple_location_tbl();
BytesTable saddle_stitch_tbl();
BytesTable punch_tbl();
BytesTable folding_tbl();
BytesTable Vfolding_tbl();
SettingTable Cfolding_tbl();
SettingTable HalfFolding_tbl();
SettingTable AccordionZfolding_tbl();
SettingTable DoubleParallelFolding_tbl();
BytesTable trimming_tbl();
BytesTable multi_punch_tbl();
CodeTable output_face_tbl_1();
BytesTable inserter_tbl();
BytesTable inserter3_tbl();
BytesTable bind_front_sheet_type_tbl();
BytesTable bind_back_sheet_type_tbl();
CodeTable bind_print_face_type_tbl();
CodeTable bind_print_face_type_tbl_2();
CodeTable get_tray_alias_table(long n);
SettingTable gutter_shift_type_tbl();
BytesTable vault_print_tbl();
std::span<const ValueRow<PartitionValue>> output_partition_table(long n);
std::span<const ValueRow<PartitionValue>> output_partition_offset_tbl();
BytesTable output_bin_tbl_1();
BytesTable output_bin_tbl_2();
BytesTable number_copies_tbl();
BytesTable number_copies_2_tbl();
// The finisher group table for "ZVTblOutputBin" values 2 to 10 (empty for others); the data of
// these groups lives in finisher_groups.cc.
FinisherTable finisher_group_table(long n);

const uint8_t *find_att_output_bin(BytesTable table, std::string_view key);
uint8_t find_binder_PrintFace(CodeTable table, std::string_view key);
uint8_t find_att_binder_TrayAlias(CodeTable table, std::string_view key);

// ---- Document tables ---------------------------------------------------------------------

// Format kinds and texts by format number.
struct FormatValue {
    uint8_t kind;
    std::string_view text;
};
const FormatValue *find_format(long format);

// An input-tray value: entry count 0 (attribute 2030, kind and name) or 1 (attribute 2158, code).
struct InputTrayValue {
    uint8_t entry_count;
    uint8_t kind_or_code;
    std::string_view name;
};

// One profile of an output-profile list.
struct ProfileEntry {
    uint8_t id;
    uint32_t number;
    std::string_view name;
};
struct OutputProfile {
    uint8_t kind;
    std::array<ProfileEntry, 3> entries;
    uint8_t entry_count;
};
// An output-profile row value: the profiles of the list.
struct ProfileList {
    uint8_t count;
    std::array<OutputProfile, 3> profiles;
};

// The interleaf-sheet row value.
struct InterleafValue {
    uint8_t kind;
    std::array<uint8_t, 3> bytes;
};

// The special-adjustment row value.
struct SpecialAdjustValue {
    uint8_t flag;
    uint16_t level;
};

CodeTable n_up_tbl();
CodeTable booklet_n_up_tbl();
CodeTable color_mode_tbl();
CodeTable collate_tbl();
CodeTable get_duplex_table(long n);
std::span<const ValueRow<uint32_t>> get_bindedge_table(long n);
std::span<const ValueRow<InputTrayValue>> get_input_tray_table(long n);
BytesTable resolution_tbl();
BytesTable output_adjustment_tbl();
CodeTable toner_saving_tbl();
BytesTable get_halftone_table(long n);
BytesTable get_substitute_table(long n);
BytesTable get_rgb_matching_method_tbl(long n);
BytesTable get_gradation_smoothing_table(long n);
BytesTable advance_smoothing_tbl();
BytesTable black_overprint_tbl();
BytesTable colorant_density_tbl();
CodeTable color_matching_tbl();
std::span<const ValueRow<ProfileList>> get_output_profile_table(long family, bool new_set);
CodeTable medium_type_tbl();
// The override table of one "ZVTblMediaType" bit (empty for bits without a table).
CodeTable medium_type_override_tbl(uint32_t bit);
Code16Table medium_size_tbl();
BytesTable toner_reduction_tbl();
std::span<const ValueRow<InterleafValue>> additional_sheet_tbl();
CodeTable additional_sheet_print_tbl();
CodeTable image_refinement_tbl();
CodeTable line_refinement_tbl();
CodeTable ohp_print_mode_tbl();
CodeTable spot_color_matching_tbl();
BytesTable sharpness_tbl();
CodeTable low_compression_tbl();
CodeTable line_object_control_tbl();
CodeTable toner_reduction_mode_tbl();
CodeTable toner_density_tbl_0();
CodeTable dot_thinning_mode_tbl();
CodeTable special_smoothing_mode_tbl();
std::span<const ValueRow<SpecialAdjustValue>> image_adjustment_special_mode_tbl_0();
CodeTable bi_color_tbl();

// 8-bit code lookups: 0 when no row matches.
uint8_t find_att_collate(std::string_view key);
uint8_t find_att_n_up(CodeTable table, std::string_view key);
uint8_t find_att_toner_saving(std::string_view key);
uint8_t find_att_medium_type(CodeTable table, std::string_view key);
// The binding-edge code of a key, 0 when none.
uint32_t find_att_bindedge(std::span<const ValueRow<uint32_t>> table, std::string_view key);
// Writes the pure-black pair of a kind (0 RGB, 1 CMYK) into a two-pair value of 2286.
void set_method_type_rgb_tbl(ByteValue *value, int kind, bool on);
