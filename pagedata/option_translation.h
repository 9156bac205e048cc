// Job option translation: the job attribute text for the packet module program and the numeric
// job settings of the context, and the per-plane reference parameters of the band codec.
#ifndef ZV_PAGEDATA_OPTION_TRANSLATION_H
#define ZV_PAGEDATA_OPTION_TRANSLATION_H

#include <cstdint>
#include <string>
#include <string_view>

#include "frontend/pdl_interface.h"
#include "pagedata/model_method.h"

struct PrinterContext;

// Size of the job attribute text buffer.
inline constexpr int kJobAttributeTextSize = 8192;

// Builds the job attribute text ("ps:" items, then "updf:" items) into buffer (size bytes, with
// its terminating zero) and fills the job settings of context. 1, or 0 for a missing argument,
// a model index outside the model table or a text that does not fit.
int make_cups_option(const OptionlistEntry *options, char *buffer, int size,
                     PrinterContext *context);

// Appends "key=value;" to text when key and value lengths plus 2 are less than room - 1, and
// returns that length; else 0, with nothing appended.
int make_option_string(std::string &text, std::string_view key, std::string_view value, int room);

// 1 when the key is never passed in the "ps:" part for the context's model-method bits.
int skip_cups_option(const PrinterContext *context, std::string_view key);

// Slot code of an "InputSlot" value; 0 when unknown or missing.
int searchInputTbl(const char *value);

// Band-codec parameter table that a "ZVHalftone" value names.
enum PluvHalftoneTable : int { kPluvTableNone = 0, kPluvTableGradation = 1, kPluvTableTone = 2 };
PluvHalftoneTable searchPLUVHalftoneTbl(const char *value);

// The "updf:" part built from the "ps:" text.
std::string make_updfstring(std::string_view psText);
// One "updf:" item (0 resolution, 1 page rotation, 2 media size) as "key=value;".
std::string get_updf_option_string(std::string_view psText, int kind);

// Reads the per-plane band-codec parameters from the options into the context's plane records.
// 1, or 0 when an option is missing, short, out of range or names references the codec cannot
// use (a first left distance of 0, a first up reference that cannot lie before the coded byte).
int zStartJob_PluvParam(PrinterContext *context, const OptionlistEntry *options, int colour);

#endif
