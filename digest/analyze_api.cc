#include "digest/analyze_api.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "digest/cache_reader.h"
#include "digest/calib_defaults.h"
#include "digest/updaters.h"

namespace zv::digest {
namespace {

using Updater = int (*)(AnalyzerContext *, OptionListItem *);

// The updaters of an update from the printer, each gated by the file it reads.
struct UpdateStep {
    Updater updater;
    size_t slot;
};
constexpr std::array<UpdateStep, 10> kUpdateSteps = {{
    {z_Update_Prn_accessories, kSlotAccessories},
    {z_Update_Prn_functions, kSlotFunctions},
    {z_Update_Prn_specid, kSlotSpecId},
    {z_Update_Prn_platformVer, kSlotSpecId},
    {z_Update_Prn_finisher_list, kSlotFinisherList},
    {z_Update_Prn_bin_list, kSlotBinList},
    {z_Update_Prn_tray_list, kSlotTrayList},
    {z_Update_Prn_resolutions, kSlotResolutions},
    {z_Update_Prn_fax_line_list, kSlotFaxLineList},
    {z_Update_Prn_extra, kSlotTrayList},
}};

// Function-version keys of the PPD and the numbered options they feed (none: key:value pairs).
struct FuncVerPair {
    const char *analyzerKey;
    const char *optionKey;
};
constexpr std::array<FuncVerPair, 6> kFuncVerPairs = {{
    {"ZVAnlz_FuncVer_UI", nullptr},
    {"ZVAnlz_FuncVer_CommonFlag", "ZV_Prot_CommonFlag"},
    {"ZVAnlz_FuncVer_JobScriptFlag", "ZV_Prot_JobScriptFlag"},
    {"ZVAnlz_FuncVer_BinderScriptFlag", "ZV_Prot_BinderScriptFlag"},
    {"ZVAnlz_FuncVer_DocumentScriptFlag", "ZV_Prot_DocumentScriptFlag"},
    {"ZVAnlz_FuncVer_CJLScriptFlag", "ZV_Prot_CJLScriptFlag"},
}};

// Reads the printer identifier's hexadecimal digits as a decimal number (0x0310 is version 310).
long zFunctionVersionNumber(long version) {
    char text[32];
    snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(version));
    long number = 0;
    for (const char *p = text; *p >= '0' && *p <= '9'; ++p) {
        number = number * 10 + (*p - '0');
    }
    return number;
}

AnalyzerContext *zContext(AnalyzeHandle handle) {
    return static_cast<AnalyzerContext *>(handle);
}

// Makes one flag table and fills it from the PPD items whose keys begin with `key`.
int zFillTable(AnalyzerContext &ctx, FlagTablePtr &table, const char *key) {
    table = zflaginfo_init(key, kFlagTableCapacity);
    return zflaginfo_getflags(ctx.ppdOptions.get(), key, table.get());
}

}  // namespace

// A context over a read PPD option list, with its flag tables and driver name.
std::unique_ptr<AnalyzerContext> zCreateAnalyzer(BidiHandle bidi, const char *queue,
                                                 const char *cacheFolder, OptionListPtr ppd) {
    if (!bidi || !queue || !ppd) {
        return nullptr;
    }
    auto ctx = std::unique_ptr<AnalyzerContext>(new (std::nothrow) AnalyzerContext);
    if (!ctx) {
        return nullptr;
    }
    ctx->bidi = bidi;
    ctx->queue = queue;
    ctx->cacheFolder = cacheFolder;
    ctx->ppdOptions = std::move(ppd);
    zFillTable(*ctx, ctx->mediaTypes, "ZV_Prot_MediaType");
    zFillTable(*ctx, ctx->slotMediaInfo, "ZVAnlz_SlotMediaInfo");
    zFillTable(*ctx, ctx->inputTrays, "ZVAnlz_InputTray");
    zFillTable(*ctx, ctx->finisherNames, "ZVAnlz_FinisherName");
    const int last = zFillTable(*ctx, ctx->srcOptions, "ZVAnlz_SrcOption");
    ctx->driverName = OptionValue(ctx->ppdOptions.get(), "ZVAnlz_DriverName");
    if (last != 0) {
        return nullptr;
    }
    return ctx;
}

// Writes the options of every applying function-version entry of `analyzerKey`.
int z_Update_FuncVer(AnalyzerContext *ctx, const char *analyzerKey, long number,
                     const char *optionKey, OptionListItem *out) {
    if (!ctx || !analyzerKey || !out) {
        return -1;
    }
    const OptionListItem *cursor = ctx->ppdOptions.get();
    const char *value = nullptr;
    while (OptionList_Get_FlagValue(&cursor, analyzerKey, number, &value)) {
        const int result =
            optionKey ? OptionList_Set_FlagValue(ctx->ppdOptions.get(), optionKey, value, out)
                      : OptionList_Set_ArrrayFlagValue(value, out);
        if (result != 0) {
            return result;
        }
    }
    return 0;
}

}  // namespace zv::digest

using namespace zv::digest;

// Creates the analyzer of a queue: its PPD option list, flag tables and driver name.
extern "C" AnalyzeHandle Analyze_Create(BidiHandle bidi, const char *queue,
                                        const char *cacheFolder) {
    if (!bidi || !queue) {
        return nullptr;
    }
    OptionListPtr ppd(info_common_optlist_create(queue));
    if (!ppd) {
        return nullptr;
    }
    return zCreateAnalyzer(bidi, queue, cacheFolder, std::move(ppd)).release();
}

// Frees the analyzer with its readers, tables and option list.
extern "C" void Analyze_Destroy(AnalyzeHandle handle) {
    delete zContext(handle);
}

// Writes the option values derived from the cached printer information.
extern "C" int64_t Analyze_Info_FromPrinter(AnalyzeHandle handle, OptionListItem *out,
                                            uint8_t refresh) {
    AnalyzerContext *ctx = zContext(handle);
    if (!ctx || !out) {
        return -1;
    }
    int lastLoad = 0;
    for (size_t slot = 0; slot < kReaderSlots; ++slot) {
        if (refresh) {
            analyze_common_destroy_xmldata(ctx, slot);
        }
        if (!ctx->readers[slot].reader) {
            lastLoad = analyze_common_create_xmldata(ctx, slot);
        }
    }
    if (lastLoad != 0) {
        return lastLoad;
    }
    for (const UpdateStep &step : kUpdateSteps) {
        if (!ctx->readers[step.slot].reader) continue;
        const int result = step.updater(ctx, out);
        if (result != 0) {
            return result;
        }
    }
    return z_Update_Prn_Complex_FinisherInformations(ctx, out);
}

// Writes the protocol flags that apply to the printer's function version.
extern "C" int64_t Analyze_Info_FromFunctionVersion(AnalyzeHandle handle, long version,
                                                    OptionListItem *out) {
    AnalyzerContext *ctx = zContext(handle);
    if (!ctx || !out) {
        return -1;
    }
    const long number = zFunctionVersionNumber(version);
    for (const auto &pair : kFuncVerPairs) {
        const int result = z_Update_FuncVer(ctx, pair.analyzerKey, number, pair.optionKey, out);
        if (result != 0) {
            return result;
        }
    }
    return 0;
}

// Fills a Calib3 record with the printer family's defaults.
extern "C" int64_t Analyze_Info_CreateDefault_Calib3Info(AnalyzeHandle handle,
                                                         OptionListItem *options,
                                                         ZRCalib3 *calib3) {
    if (!handle || !options || !calib3) {
        return -1;
    }
    return analyze_CreateDefault_Calib3Info(zContext(handle), options, calib3);
}

// Fills a Calib4 record with the printer family's defaults.
extern "C" int64_t Analyze_Info_CreateDefault_Calib4Info(AnalyzeHandle handle,
                                                         OptionListItem *options,
                                                         ZRCalib4 *calib4) {
    if (!handle || !options || !calib4) {
        return -1;
    }
    return analyze_CreateDefault_Calib4Info(zContext(handle), options, calib4);
}

// The halftone kinds a Calib3 request names.
extern "C" int64_t Analyze_Info_GetCalib3Settings(AnalyzeHandle handle, OptionListItem *options,
                                                  int64_t *selected, int64_t *first,
                                                  int64_t *second) {
    if (!handle || !options || !selected || !first || !second) {
        return -1;
    }
    return analyze_GetCalib3Settings(zContext(handle), options, selected, first, second);
}

// The black-only flag, resolution and per-object settings a Calib4 request names.
extern "C" int64_t Analyze_Info_GetCalib4Settings(AnalyzeHandle handle, OptionListItem *options,
                                                  int32_t *blackOnly, int64_t *horizontal,
                                                  int64_t *vertical, int64_t *settings) {
    if (!handle || !options || !blackOnly || !horizontal || !vertical || !settings) {
        return -1;
    }
    return analyze_GetCalib4Settings(zContext(handle), options, blackOnly, horizontal, vertical,
                                     settings);
}
