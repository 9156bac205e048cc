// The option update: printer-derived values from the analyzer, decoding of the protected option
// values, checks of the secured-print options and the CUPS layout options in the driver's keys.
#ifndef ZV_DEVINFO_INFO_OPTIONS_H
#define ZV_DEVINFO_INFO_OPTIONS_H

#include <stddef.h>

#include <string_view>

#include "devinfo/info_api.h"
#include "devinfo/info_session.h"

namespace zv::devinfo {

// Option look-ups the update steps share: keys are matched as the option list's find does (by
// prefix), values without regard to ASCII case.
bool HasOption(const OptionListItem *list, const char *key);
bool OptionEquals(const OptionListItem *list, const char *key, std::string_view value);

// The text read as hexadecimal digits from its end up to the first other character.
unsigned long zatoh(const char *text, long length);

// Stores a long value under key and, cut at "_" characters, under numbered keys; 0 or -1.
int zOpstListAddItemArray(OptionListItem *list, const char *key, const char *value);

int zDecodeOption(OptionListItem *list, const char *key, const char *encodeType);
int zDecodeOptions(OptionListItem *list);
int zValidatePrintSettings(InfoSessionRec &session, OptionListItem *list);
int zConvertOptionList(InfoSessionRec &session, OptionListItem *list);
int zUpdateOptionList(InfoSessionRec &session, bool force, const char *specId,
                      OptionListItem *list);
int zGetMediumLibListPrinterXML(InfoSessionRec &session, OptionListItem *list, bool force);

}  // namespace zv::devinfo

#endif  // ZV_DEVINFO_INFO_OPTIONS_H
