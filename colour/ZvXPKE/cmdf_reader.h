// Reader of the tagged colour data file (CMDF). The file is loaded whole into one zero-filled
// block, its image, and every lookup answers with pointers into that image. Nothing in the file
// is trusted: a count, offset, name or size that does not fit the image answers "not found"
// (false, 0 or null), exactly as a missing entry does.
//
// The colour engine and the colour-data module carry the same reader but each allocates images
// from its own heap, so the loader takes the allocator pair; each library then defines
// ke_CMDFIF_LoadFile and ke_CMDFIF_Free over its own pair (the engine's is in cmdf_engine.cc).
//
// Signatures and kinds are host numbers: a signature is its four characters read as one
// big-endian word ('PRNT' is 0x50524E54).
#ifndef ZV_COLOUR_ZVXPKE_CMDF_READER_H
#define ZV_COLOUR_ZVXPKE_CMDF_READER_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "base/export.h"

namespace zv::cmdf {

// Files above this size are refused; no colour data file comes near it.
inline constexpr std::size_t kMaxFileSize = 64u << 20;

// The kinds of parameter sets a data table row names.
enum Kind : uint32_t {
    kHalftone = 1,
    kColourTable = 2,
    kColourMatching = 3,
    kColourBalance = 4,
    kImageEnhancement = 6,
};

// Which reading of a kind's block types a getter applies; kind 4 holds colour-balance and
// calibration blocks under the same signatures with different type numbers.
enum class BlockFamily {
    kHalftone,
    kColourTable,
    kColourMatching,
    kColourBalance,
    kCalibration,
    kImageEnhancement
};

using AllocFn = void *(*)(std::size_t size);  // zero-filled block or null
using FreeFn = void (*)(void *block);

// Loads the whole file into a new image; null when it cannot be opened, is not a regular file,
// is empty or above kMaxFileSize, memory runs out or it cannot be read to its end.
void *LoadImage(const char *fileName, AllocFn alloc, FreeFn release);
// Makes an image of bytes already in memory (the same block layout LoadImage gives).
void *MakeImage(std::span<const std::byte> bytes, AllocFn alloc);
// Gives an image back to the allocator it came from; null is ignored.
void FreeImage(void *image, FreeFn release);
// The file bytes of an image made above (empty for null).
std::span<const uint8_t> ImageBytes(const void *image);

// A block found by a getter: where it starts and the data size its header gives.
struct Block {
    const uint8_t *start = nullptr;
    uint32_t size = 0;
};
// Looks up the block dataID of the printer's parameter set for one family. The result's start
// is set without success in one case: a halftone block of type 3 with a sub-type other than 1.
bool FindBlock(std::span<const uint8_t> image, const char *printerName, BlockFamily family,
               uint32_t dataID, Block &out);

// Shared by the C entry points of both libraries: writes a getter's outputs.
int BlockGetter(const void *image, const char *printerName, BlockFamily family, uint32_t dataID,
                const void **blockOut, uint32_t *sizeOut);

}  // namespace zv::cmdf

// The reader's entry points. Getters that take blockOut/sizeOut, levelOut and similar write only
// the outputs that are given.
ZV_EXPORT_C void *ke_CMDFIF_LoadFile(const char *fileName);
ZV_EXPORT_C int ke_CMDFIF_Free(void *image);
ZV_EXPORT_C int ke_CMDFIF_IsCMDF(const void *image);
ZV_EXPORT_C uint32_t ke_CMDFIF_GetTagCount(const void *image);
ZV_EXPORT_C const void *ke_CMDFIF_GetTagPtr(const void *image, uint32_t signature);
ZV_EXPORT_C uint32_t ke_CMDFIF_GetPrinterCount(const void *image);
ZV_EXPORT_C const char *ke_CMDFIF_GetPrinterName(const void *image, uint32_t number);
ZV_EXPORT_C uint32_t ke_CMDFIF_GetDataTblNo(const void *image, const char *printerName);
ZV_EXPORT_C int ke_CMDFIF_GetXXDataTblInfo(const void *image, uint32_t dataTblNo, uint32_t kind,
                                           uint32_t *levelOut, uint32_t *xxDataTblNoOut);
ZV_EXPORT_C int ke_CMDFIF_GetLevelInfo(const void *image, const char *printerName, uint32_t kind,
                                       uint32_t *levelOut);
ZV_EXPORT_C int ke_CMDFIF_GetXXDataInfo(const void *image, uint32_t xxDataTblNo,
                                        uint32_t indexSignature, uint32_t dataID,
                                        uint32_t *dataNoOut);
ZV_EXPORT_C uint32_t ke_CMDFIF_GetXXDataCount(const void *image, uint32_t xxDataTblNo,
                                              uint32_t indexSignature);
ZV_EXPORT_C int ke_CMDFIF_GetHTdata(const void *image, const char *printerName, uint32_t dataID,
                                    const void **blockOut, uint32_t *sizeOut);
ZV_EXPORT_C int ke_CMDFIF_GetCTdata(const void *image, const char *printerName, uint32_t dataID,
                                    const void **blockOut, uint32_t *sizeOut);
ZV_EXPORT_C int ke_CMDFIF_GetCMSdata(const void *image, const char *printerName, uint32_t dataID,
                                     const void **blockOut, uint32_t *sizeOut);
ZV_EXPORT_C int ke_CMDFIF_GetCBCdata(const void *image, const char *printerName, uint32_t dataID,
                                     const void **blockOut, uint32_t *sizeOut);
ZV_EXPORT_C int ke_CMDFIF_GetCalibdata(const void *image, const char *printerName, uint32_t dataID,
                                       const void **blockOut, uint32_t *sizeOut);
// Only the colour engine has this one.
ZV_EXPORT_C int ke_CMDFIF_GetKEdata(const void *image, const char *printerName, uint32_t dataID,
                                    const void **blockOut, uint32_t *sizeOut);

#endif
