// Bits of the flag words "ZVModelMethod" (ModelMethod) and "ZVModelMethod2" (ModelMethod2) that
// tell the models apart. Each bit has one name here; where a bit steers several packets, its
// comment lists every effect so that nobody gives it a second name.
#ifndef ZV_PKMODULE_MODEL_METHOD_H
#define ZV_PKMODULE_MODEL_METHOD_H

#include <cstdint>

// ModelMethod.
// The page information carries "MediaType" (for slot Auto or Manual); the document's media-type
// byte is then 0xFF.
inline constexpr uint32_t kMMMediaTypeInPageInfo = 0x1;
// The page information carries "ZVTonerSaving"; the document then sends no toner saving.
inline constexpr uint32_t kMMTonerSavingInPageInfo = 0x2;
// JobStart2 instead of JobStart, with the identification attributes in it.
inline constexpr uint32_t kMMJobStart2 = 0x4;
// The container forms: box attribute 304, copy numbering 2301, insert sheet 2284, and media type
// 254 in place of 255.
inline constexpr uint32_t kMMContainerForms = 0x8;
inline constexpr uint32_t kMMTabSheet = 0x10;
// Copy numbering 2301 sends 20 in place of its byte 01.
inline constexpr uint32_t kMMCopySetByte20 = 0x20;
// The new set of output profiles.
inline constexpr uint32_t kMMNewProfiles = 0x40;
inline constexpr uint32_t kMMCovers = 0x80;
inline constexpr uint32_t kMMForceMono = 0x100;
// "Booklet" is sent also without the option.
inline constexpr uint32_t kMMBooklet = 0x200;
// An interleaf sheet of a kind other than 1 is fed from the manual tray.
inline constexpr uint32_t kMMInterleafManual = 0x400;
// "ZVSpecialPrintMode" "Mode2" turns toner saving on.
inline constexpr uint32_t kMMDraftSpecial = 0x800;
// Request number 1 in every packet header, and "Collate" "False" looked up as "Group".
inline constexpr uint32_t kMMRequestOne = 0x1000;
inline constexpr uint32_t kMMThreeEdges = 0x2000;
inline constexpr uint32_t kMMHalftone = 0x4000;
inline constexpr uint32_t kMMDotThinning = 0x8000;
inline constexpr uint32_t kMMTwoColors = 0x10000;
inline constexpr uint32_t kMMSpecialSmoothing = 0x20000;
// A booklet binds at its own edge without a shift.
inline constexpr uint32_t kMMBookletEdge = 0x40000;
inline constexpr uint32_t kMMAutoTray = 0x80000;
inline constexpr uint32_t kMMMediumCriterion = 0x100000;
inline constexpr uint32_t kMMNoTonerDensity = 0x200000;
// Job set-up steps of the page data generator.
inline constexpr uint32_t kMMCalibration = 0x1000000;
inline constexpr uint32_t kMMRegistration = 0x2000000;
inline constexpr uint32_t kMMDeviceClock = 0x4000000;
// The client-job attributes of the job, binder and document packets.
inline constexpr uint32_t kMMClientJob = 0x8000000;
inline constexpr uint32_t kMMNoCopy = 0x10000000;
inline constexpr uint32_t kMMNo2380 = 0x20000000;
inline constexpr uint32_t kMMNoColorInFooter = 0x40000000;

// ModelMethod2.
inline constexpr uint32_t kMM2BindShift = 0x1;
inline constexpr uint32_t kMM2No305 = 0x2;

#endif
