/* The analyzer's API, bound by name by the printer information service: create an analyzer for a
 * queue, update option lists from the cached printer information and from the function version,
 * and answer calibration questions per printer family. Results are 0 for success and -1 for a
 * missing argument unless said otherwise. */
#ifndef ZV_DIGEST_ANALYZE_API_H
#define ZV_DIGEST_ANALYZE_API_H

#include <stdint.h>

#include "colour/calib_records.h"
#include "comm/common/bidi_handle.h"
#include "base/export.h"
#include "devinfo/ppd_optlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* An analyzer handle; the information service only holds and passes it. */
typedef void *AnalyzeHandle;

/* The handle and the cache folder stay the caller's and must outlive the analyzer. */
ZV_EXPORT AnalyzeHandle Analyze_Create(BidiHandle bidi, const char *queue, const char *cacheFolder);
ZV_EXPORT void Analyze_Destroy(AnalyzeHandle handle);
/* refresh non-zero: every cache file is read again. */
ZV_EXPORT int64_t Analyze_Info_FromPrinter(AnalyzeHandle handle, OptionListItem *out,
                                           uint8_t refresh);
ZV_EXPORT int64_t Analyze_Info_FromFunctionVersion(AnalyzeHandle handle, long version,
                                                   OptionListItem *out);
ZV_EXPORT int64_t Analyze_Info_CreateDefault_Calib3Info(AnalyzeHandle handle,
                                                        OptionListItem *options, ZRCalib3 *calib3);
ZV_EXPORT int64_t Analyze_Info_CreateDefault_Calib4Info(AnalyzeHandle handle,
                                                        OptionListItem *options, ZRCalib4 *calib4);
ZV_EXPORT int64_t Analyze_Info_GetCalib3Settings(AnalyzeHandle handle, OptionListItem *options,
                                                 int64_t *selected, int64_t *first,
                                                 int64_t *second);
/* settings: three {halftone kind, medium type, density} triples, objects 0 to 2. */
ZV_EXPORT int64_t Analyze_Info_GetCalib4Settings(AnalyzeHandle handle, OptionListItem *options,
                                                 int32_t *blackOnly, int64_t *horizontal,
                                                 int64_t *vertical, int64_t *settings);

#ifdef __cplusplus
}

#include <memory>

#include "digest/analyzer_context.h"

namespace zv::digest {
// Builds a context from an already read PPD option list (what Analyze_Create does after reading
// the queue's PPD); null when the source-option table cannot be filled.
std::unique_ptr<AnalyzerContext> zCreateAnalyzer(BidiHandle bidi, const char *queue,
                                                 const char *cacheFolder, OptionListPtr ppd);
int z_Update_FuncVer(AnalyzerContext *ctx, const char *analyzerKey, long number,
                     const char *optionKey, OptionListItem *out);
}  // namespace zv::digest
#endif

#endif /* ZV_DIGEST_ANALYZE_API_H */
