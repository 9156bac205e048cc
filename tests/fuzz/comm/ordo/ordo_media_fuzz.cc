// The medium, tray, bin and finisher reply decoders over arbitrary values. One source, three
// targets: ZV_MEDIA_FAMILY 0 runs the medium-library layouts, 1 the five tray steps, 2 the bin
// and finisher decoders. The first byte picks a layout or a split of the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "comm/ordo/ordo_media.h"

using namespace zv::ordo;

namespace {

[[maybe_unused]] void library(uint8_t pick, std::span<const uint8_t> value) {
    std::vector<ordoMediumLibrary> entries;
    parse_medium_library(value, MediumLayout(pick % 3), entries);
    free_medium_blocks(entries);
}

[[maybe_unused]] void trays(uint8_t pick, std::span<const uint8_t> rest) {
    // The first `pick` bytes are the tray value, the rest goes to every later step.
    const std::size_t split = std::min<std::size_t>(pick, rest.size());
    std::vector<ordoInputTrayInfo> list;
    if (parse_trays(rest.first(split), list) != 0) {
        list.resize(3);
        for (uint8_t i = 0; i < 3; ++i) list[i].trayNumber = uint8_t(i + 1);
    }
    const std::span<const uint8_t> value = rest.subspan(split);
    apply_media_state(value, list);
    apply_extended_state(value, list);
    static constexpr uint16_t kLibraries[] = {2356, 2396, 2425};
    apply_tray_library(value, kLibraries[pick % 3], list);
    uint8_t name[34];
    medium_name_from_reply(value, name);
    for (const ordoInputTrayInfo &t : list) {
        (void)medium_name_variable(t);
        std::free(t.brandName);
    }
}

[[maybe_unused]] void output(uint8_t pick, std::span<const uint8_t> value) {
    std::vector<ordoOutputBinInfo> bins;
    if (parse_bins(value, bins) != 0) bins.resize(2);
    apply_bin_state(value, bins);
    uint32_t flags = 0;
    decode_finishing_list(value, flags);
    FinishingSets sets;
    decode_finishing_list2(value, pick, sets);
    FinisherPaths paths;
    decode_finisher_paths(value, paths);
    std::vector<ordoFinisherInfo> units;
    decode_finisher_units(value, units);
    uint8_t a = 0, b = 0;
    decode_partitions(value, flags);
    decode_insert_sheets(value, a);
    decode_binder_sheet(value, a);
    decode_binding_prints(value, a, b);
    decode_tab_sheet(value, a);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const uint8_t> rest(data + 1, size - 1);
#if ZV_MEDIA_FAMILY == 0
    library(data[0], rest);
#elif ZV_MEDIA_FAMILY == 1
    trays(data[0], rest);
#else
    output(data[0], rest);
#endif
    return 0;
}
