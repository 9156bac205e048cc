// The option updaters: each reads one cache file through its reader slot and appends the PPD
// option values it derives to the output list. 0, -1 for a null context or list, or the failure
// of a descriptor walk.
#ifndef ZV_DIGEST_UPDATERS_H
#define ZV_DIGEST_UPDATERS_H

#include "digest/analyzer_context.h"

namespace zv::digest {

int z_Update_Prn_accessories(AnalyzerContext *ctx, OptionListItem *out);
int z_Update_Prn_functions(AnalyzerContext *ctx, OptionListItem *out);
int z_Update_Prn_specid(AnalyzerContext *ctx, OptionListItem *out);
int z_Update_Prn_platformVer(AnalyzerContext *ctx, OptionListItem *out);
int z_Update_Prn_resolutions(AnalyzerContext *ctx, OptionListItem *out);
int z_Update_Prn_fax_line_list(AnalyzerContext *ctx, OptionListItem *out);
int z_Update_Prn_extra(AnalyzerContext *ctx, OptionListItem *out);

int z_Update_Prn_finisher_list(AnalyzerContext *ctx, OptionListItem *out);
int z_Update_Prn_bin_list(AnalyzerContext *ctx, OptionListItem *out);
int z_Update_Prn_Complex_FinisherInformations(AnalyzerContext *ctx, OptionListItem *out);

int z_Update_Prn_tray_list(AnalyzerContext *ctx, OptionListItem *out);

}  // namespace zv::digest

#endif  // ZV_DIGEST_UPDATERS_H
