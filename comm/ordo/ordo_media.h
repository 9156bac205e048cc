// What the printer holds on the paper side: its medium library, its input trays and what is
// loaded in them, its output bins, finishers and the finishing capabilities of the print job
// service.
//
// Every count and length in a reply is checked against the bytes that arrived: a reply that runs
// short gives 2 and frees whatever the call allocated. Blocks handed to the caller (brand names,
// parameter lists, the library and finisher arrays) are malloc'd; the caller frees them with
// free().
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/export.h"
#include "comm/common/mcd_handle.h"
#include "comm/ordo/ordo_session.h"

// One medium-library entry. Older layouts fill `name` and the type list; the brand layout
// (brandForm 1) fills the three allocated blocks instead.
struct ordoMediumLibrary {
    int32_t brandForm;
    uint32_t mediumId;
    int16_t kind;
    uint8_t name[256];  // String8, at most 255 characters
    uint8_t typeListLength;
    uint8_t typeList[255];
    uint16_t brandNameLength;
    uint8_t *brandName;  // not terminated
    uint16_t engineParamLength;
    uint8_t *engineParams;  // big-endian u16 values as received
    uint16_t extraParamLength;
    uint8_t *extraParams;
};

// One input tray. An ordoInputTrayList handle holds a u32 count and then the records, packed
// right after the count (so not aligned: copy records in and out).
struct ordoInputTrayInfo {
    int32_t brandForm;
    int32_t recordSize;
    uint8_t trayName[34];  // String8, at most 32 characters
    uint8_t trayNumber;
    uint8_t trayType;
    uint8_t orientation;
    uint8_t alias[10];
    uint32_t capacity;
    uint8_t mediumType;
    uint8_t mediumColor;
    uint8_t mediumOrientation;
    uint8_t feed;
    uint16_t mediumSize;
    uint32_t mediumWidth;
    uint32_t mediumHeight;
    uint8_t mediumLinger;
    uint8_t exState1;
    uint8_t exState2;
    uint16_t exState3;
    uint8_t mediumName[34];  // String8, at most 32 characters
    uint32_t mediumLibId;
    uint16_t mediumLibKind;
    uint8_t mediumLibName[256];
    uint16_t brandNameLength;
    // Owned by the list: whoever disposes of the list frees every record's brand name first. A
    // copy made by glue_ordoGetInputTrayInfo points into the list's block.
    uint8_t *brandName;
};

// One output bin, laid out in its list handle as the trays are.
struct ordoOutputBinInfo {
    int32_t recordSize;
    uint8_t binName[34];  // String8, at most 32 characters
    uint8_t spare;
    uint8_t binNumber;
    uint8_t binType;
    uint8_t alias[10];
    uint32_t capacity;
    uint8_t linger;
};

// One finisher unit. The bit sets stay 0 here; glue_ordoGetFinishingList2 for the unit fills
// them.
struct ordoFinisherInfo {
    uint8_t unit;
    uint8_t name[256];  // String8, at most 255 characters
    uint8_t unitType;
    uint8_t binNumber;
    uint32_t kinds;
    uint32_t staple;
    uint32_t punch;
    uint32_t trimming;
    uint32_t folding;
    uint32_t inserting;
    uint32_t binding;
};

extern "C" {

// The library entries of the kind the first of the bits 1, 2, 4 of `kinds` selects. *list is
// null until success, then the caller's array of *count records.
ZV_EXPORT int32_t glue_ordoGetMediumLibrary(ordoGlueRec *glue, ordoMediumLibrary **list,
                                            uint32_t kinds, uint32_t *count);
// Builds the tray list in `list` (a handle the caller made). A failing media-state or
// extended-state step leaves those fields at their defaults.
ZV_EXPORT int32_t glue_ordoGetInputTrayList(ordoGlueRec *glue, McdHandle list, int32_t *count);
// Copies tray `index`; info->recordSize must be sizeof(ordoInputTrayInfo).
ZV_EXPORT int32_t glue_ordoGetInputTrayInfo(ordoGlueRec *glue, McdHandle list, int32_t index,
                                            ordoInputTrayInfo *info);
ZV_EXPORT int32_t glue_ordoGetOutputBinList(ordoGlueRec *glue, McdHandle list, int32_t *count);
ZV_EXPORT int32_t glue_ordoGetOutputBinInfo(ordoGlueRec *glue, McdHandle list, int32_t index,
                                            ordoOutputBinInfo *info);
ZV_EXPORT int32_t glue_ordoGetFinishingList(ordoGlueRec *glue, uint32_t *flags);
// Bin 255 merges every bin. Without printer attribute bit 32: 9, nothing asked.
ZV_EXPORT int32_t glue_ordoGetFinishingList2(ordoGlueRec *glue, uint8_t bin, uint32_t *kinds,
                                             uint32_t *staple, uint32_t *punch, uint32_t *trimming,
                                             uint32_t *folding, uint32_t *inserting,
                                             uint32_t *binding);
// `path` starts at 7 and `secondPath` at 0; `inserter` keeps what the caller put there unless a
// kind-10 path finds it 0. A path whose second list is empty changes nothing.
ZV_EXPORT int32_t glue_ordoGetFinisherPathInfo(ordoGlueRec *glue, uint8_t *path, uint8_t *inserter,
                                               uint8_t *secondPath);
// *count is stored before the array is made; trust *units only on result 0.
ZV_EXPORT int32_t glue_ordoGetFinisherInfo2(ordoGlueRec *glue, uint32_t *count,
                                            ordoFinisherInfo **units);
ZV_EXPORT int32_t glue_ordoGetInserterSupport(ordoGlueRec *glue, uint8_t *flag);
ZV_EXPORT int32_t glue_ordoGetOutputPartitionsSupport(ordoGlueRec *glue, uint32_t *flags);
ZV_EXPORT int32_t glue_ordoGetTabSheetSupport(ordoGlueRec *glue, uint8_t *flag);
ZV_EXPORT int32_t glue_ordoGetInsertSheetsSupport(ordoGlueRec *glue, uint8_t *flag);
ZV_EXPORT int32_t glue_ordoGetBinderSheetSupport(ordoGlueRec *glue, uint8_t *flag);
ZV_EXPORT int32_t glue_ordoGetBindingPrintsSupport(ordoGlueRec *glue, uint8_t *flagA,
                                                   uint8_t *flagB);

}  // extern "C"

namespace zv::ordo {

// The reply decoders, over the bytes after the attribute identifier. Each answers 0 or 2 (the
// value runs short) and changes nothing on 2.

enum class MediumLayout { types1 = 0, types2 = 1, brand = 2 };
// Entries into `out` (count records, brand blocks malloc'd); on failure `out` is empty. -108
// when a block cannot be allocated.
int32_t parse_medium_library(std::span<const uint8_t> value, MediumLayout layout,
                             std::vector<ordoMediumLibrary> &out);
// Frees the blocks of brand-form records (the records themselves stay).
void free_medium_blocks(std::span<ordoMediumLibrary> entries);

// Trays of attribute 2150, each at the defaults and then filled.
int32_t parse_trays(std::span<const uint8_t> value, std::vector<ordoInputTrayInfo> &out);
int32_t apply_media_state(std::span<const uint8_t> value, std::span<ordoInputTrayInfo> trays);
int32_t apply_extended_state(std::span<const uint8_t> value, std::span<ordoInputTrayInfo> trays);
// Element-wise library records (after the identifier: u16 element count, records) of attribute
// 2356, 2396 or 2425; -108 when a brand block cannot be allocated (the step's blocks freed).
int32_t apply_tray_library(std::span<const uint8_t> value, uint16_t attribute,
                           std::span<ordoInputTrayInfo> trays);
// The medium name in a method-144 reply, into a String8 of at most 32 characters.
bool medium_name_from_reply(std::span<const uint8_t> reply, uint8_t name[34]);
// The PDL-environment variable that names the medium of a tray.
std::vector<uint8_t> medium_name_variable(const ordoInputTrayInfo &tray);

int32_t parse_bins(std::span<const uint8_t> value, std::vector<ordoOutputBinInfo> &out);
int32_t apply_bin_state(std::span<const uint8_t> value, std::span<ordoOutputBinInfo> bins);

struct FinishingSets {
    uint32_t kinds = 0, staple = 0, punch = 0, trimming = 0, folding = 0, inserting = 0,
             binding = 0;
};
int32_t decode_finishing_list(std::span<const uint8_t> value, uint32_t &flags);
int32_t decode_finishing_list2(std::span<const uint8_t> value, uint8_t bin, FinishingSets &out);

struct FinisherPaths {
    bool pathSet = false;
    uint8_t path = 0;
    bool secondSet = false;
    uint8_t secondPath = 0;
    bool inserterPath = false;  // a path of kind 10
    bool kind7 = false;
};
int32_t decode_finisher_paths(std::span<const uint8_t> value, FinisherPaths &out);
int32_t decode_finisher_units(std::span<const uint8_t> value, std::vector<ordoFinisherInfo> &out);

// The decoders of the job service's {u8 code, u8 state} lists (2125, 2113, 2097, 2185) and of
// the tab-sheet list (2062, as 2054).
int32_t decode_partitions(std::span<const uint8_t> value, uint32_t &flags);
int32_t decode_insert_sheets(std::span<const uint8_t> value, uint8_t &flag);
int32_t decode_binder_sheet(std::span<const uint8_t> value, uint8_t &flag);
int32_t decode_binding_prints(std::span<const uint8_t> value, uint8_t &flagA, uint8_t &flagB);
int32_t decode_tab_sheet(std::span<const uint8_t> value, uint8_t &flag);

}  // namespace zv::ordo
