// Bits of "ZVVKR2ModelMethod" (the context's modelMethod2), the flag word that tells the models
// apart on the page path. Each bit has one name here; where a bit steers several steps, its
// comment lists every effect so that nobody gives it a second name.
#ifndef ZV_PAGEDATA_MODEL_METHOD_H
#define ZV_PAGEDATA_MODEL_METHOD_H

#include <cstdint>

// "ZVSpecialPrintMode" picks the retouch kind from the retouch table.
inline constexpr uint32_t kMethodRetouchTable = 0x1;
// Band sizes in the D7 A4 form, and the band data flushed to the packet module apart from its
// header.
inline constexpr uint32_t kMethodSplitBandData = 0x2;
// Band-codec parameters come from the per-plane options instead of the model table; required by
// band-codec models; frames that end the page close with BD 3C BC BC.
inline constexpr uint32_t kMethodPluvFromOptions = 0x4;
// Grey pages are sent with three further blank planes.
inline constexpr uint32_t kMethodBlankPlanes = 0x8;
// Per-plane band-codec options for four planes, and the "HHA" screen for monochrome jobs.
inline constexpr uint32_t kMethodPluvFourPlanes = 0x20;
// Band attributes (plane and end of page) and colour space 15 in the halftone preparation.
inline constexpr uint32_t kMethodPlaneAttributes = 0x40;
// Paper size code 10 becomes 29.
inline constexpr uint32_t kMethodLedgerCode29 = 0x80;
// "ZVDraftMode" is passed in the job attribute text.
inline constexpr uint32_t kMethodDraftModeOption = 0x100;
// Whole bands of 64 lines instead of 256.
inline constexpr uint32_t kMethodBand64 = 0x200;
// Calibration type 4 is read like type 3.
inline constexpr uint32_t kMethodCalibType4 = 0x400;
// The paper source command carries the input-slot code.
inline constexpr uint32_t kMethodPaperSource = 0x1000;
// Host copies may be on.
inline constexpr uint32_t kMethodHostCopies = 0x2000;
// "ZVSpecialPrintMode" "Mode2" gives retouch kind 17 in processing mode 17.
inline constexpr uint32_t kMethodRetouchMode2 = 0x4000;
// Calibration type 5 whatever the option says.
inline constexpr uint32_t kMethodCalibType5 = 0x10000;
// Band-codec models collect bands (band store on), and in whole-page mode a call wider than the
// page's line bytes widens them by the depth.
inline constexpr uint32_t kMethodBandStore = 0x20000;
// Host copies write the stored blank back side instead of a new blank page.
inline constexpr uint32_t kMethodBlankBackPage = 0x40000;

#endif
