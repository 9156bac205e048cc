// Cache file texts of any shape, read by every updater of the analyzer.
#include <cstddef>
#include <cstdint>

#include "comm/common/bidi_handle.h"
#include "digest/analyzer_context.h"
#include "digest/cache_reader.h"
#include "digest/updaters.h"

namespace {

// Driver names that select the different per-model rules.
constexpr const char *kDrivers[] = {"QL9999", "QL125", "QL12", "QL13", "QL14", "QL15",
                                    "QL16",   "QL17",  "QL18", "QL21", "QL31", "QL33",
                                    "QL34",   "QL35",  "QL36", "QL37", "QL38", "QL41",
                                    "QL42",   "QL46",  "QL47", "QL48", "QL51", "QL52"};

// A handle on the wrapper library linked into this program (no loading by path under the fuzzer).
BidiHandle LinkedBidi() {
// Expands each entry of the function list to its address, so the table is filled by position; the
// leading nullptr takes the member ahead of the functions.
#define ZV_SLOT(name, result, params) &name,
    static VlpdUtilLibrary table = {nullptr, ZV_VLPD_UTIL_FUNCTIONS(ZV_SLOT)};
#undef ZV_SLOT
    // Static like the table it points to, so the returned pointer stays valid across runs.
    static BidiHandleRec handle = {&table, nullptr, nullptr, 0};
    return &handle;
}

// Adding to the front of a null list creates a one-item list, which the returned pointer object
// then holds.
zv::digest::OptionListPtr List(const char *key, const char *value) {
    OptionListItem *list = nullptr;
    info_common_optlist_additem_front(&list, key, value);
    return zv::digest::OptionListPtr(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zv::digest;
    BidiHandle bidi = LinkedBidi();
    if (!bidi || size < 1) return 0;
    AnalyzerContext ctx;
    ctx.bidi = bidi;
    ctx.cacheFolder = "/nonexistent";
    // The modulo keeps any byte within the table: with 24 names, 25 selects index 1, QL125.
    ctx.driverName = kDrivers[data[0] % (sizeof kDrivers / sizeof kDrivers[0])];
    ctx.ppdOptions = List("ZVValueListSpecID", "0100,0200");
    ctx.mediaTypes = zflaginfo_init("m", kFlagTableCapacity);
    zflaginfo_get("PlainPaper:0,Thick:3", ctx.mediaTypes.get());
    ctx.inputTrays = zflaginfo_init("i", kFlagTableCapacity);
    zflaginfo_get("Cas1:101,Cas2:102,Manual:7", ctx.inputTrays.get());
    ctx.slotMediaInfo = zflaginfo_init("s", kFlagTableCapacity);
    // Cas1 and Manual repeat tray names from the table above, while Cas2 has no entry here, so
    // both a match and a miss are possible.
    zflaginfo_get("Cas1:ZVCas1Media,Manual:ZVManualMedia", ctx.slotMediaInfo.get());
    ctx.srcOptions = zflaginfo_init("o", kFlagTableCapacity);
    zflaginfo_get("OptCas1:102", ctx.srcOptions.get());
    ctx.finisherNames = zflaginfo_init("f", kFlagTableCapacity);
    zflaginfo_get("Staple Finisher:FNSU1", ctx.finisherNames.get());

    // The input has no terminating zero, so its length must travel with the pointer. A one-byte
    // input gives length 0.
    const char *text = reinterpret_cast<const char *>(data + 1);
    // Every slot gets the same text but its own root key, so one input can reach any reader. This
    // has to come before the updaters, which work from the context filled here.
    for (size_t slot = 0; slot < kReaderSlots; ++slot) {
        analyze_common_initialize_xmldata(&ctx, slot, text, static_cast<int64_t>(size - 1),
                                          PrinterInfoFileTable[slot].rootKey);
    }
    // Starts with one item because an empty list is a null pointer, and the updaters receive the
    // head by value.
    OptionListPtr out = List("ZVFirst", "1");
    for (auto updater :
         {z_Update_Prn_accessories, z_Update_Prn_functions, z_Update_Prn_specid,
          z_Update_Prn_platformVer, z_Update_Prn_resolutions, z_Update_Prn_fax_line_list,
          z_Update_Prn_extra, z_Update_Prn_finisher_list, z_Update_Prn_bin_list,
          z_Update_Prn_tray_list, z_Update_Prn_Complex_FinisherInformations}) {
        // The context and output list are shared, so an updater may meet items added by those
        // before it.
        updater(&ctx, out.get());
    }
    return 0;
}
