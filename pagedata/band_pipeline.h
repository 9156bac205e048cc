// Raster intake: lines of a page into bands (or a whole page) for the model's encoder, and the
// bands out as TransferHalftoneImage commands.
//
// Every function that can fail returns -1 (or 0 where noted) and leaves errorno at -2 unless
// stated otherwise. Buffers are sized from the geometry of every call, so a later call with more
// lines or wider lines than the first one grows them instead of running past them.
#ifndef ZV_PAGEDATA_BAND_PIPELINE_H
#define ZV_PAGEDATA_BAND_PIPELINE_H

#include <cstddef>
#include <cstdint>

#include "frontend/pdl_interface.h"

struct PrinterContext;
struct HTI;

// Starts the raster of a page: geometry, counters and PrepareHalftoneImage. 0 or -1.
int zrqlStartRaster(PrinterContext *context, const PdlPageDesc *page);
// Takes `lines` raster lines (one run of lineBytes per plane, planes one after another).
int zrqlRasterData(PrinterContext *context, const uint8_t *data, int lineBytes, int lines);
// Ends the raster of a page: the pending band or the buffered page goes out. 0 or -1.
int zrqlEndRaster(PrinterContext *context);
// Registration band set: hands the attribute data on and encodes a completed set. 0 or -1.
int zrqlInterpData(PrinterContext *context, const uint8_t *data, int lineBytes, int lines);

// Raw and aligned bytes of a line of lineBytes; sets the raster width. 0, or -1 for a geometry
// that no line can have.
int zrqlGetLineBytes(PrinterContext *context, int lineBytes, int &rawBytes, int &alignedBytes);
// PackBits band height for aligned bytes and planes, kept within the fixed band buffer.
int zrqlGetBandHeight(int alignedBytes, int planes);
// Band height of the whole-band encoders: 64 with model-method 0x200, else 256.
int getBandLineCount(const PrinterContext *context);

// Encodes one line of a call of `callLines` lines with the model's encoder. 0 or -1.
int zrqlEncodeLine(PrinterContext *context, int callLines, int lineBytes, const uint8_t *line);
// Copies lines into the whole-page buffer; -1 with errorno -7 when they do not fit.
int zrqlStorePageLines(PrinterContext *context, const uint8_t *data, int lineBytes, int lines);
// Writes PrepareHalftoneImage for the page. 0 or -1.
int zrqlPrepareHalftone(PrinterContext *context);
// Stores one band-codec line; 1 when the band is complete, 0 when not, -1 on failure.
int zrqlPluvStoreLine(PrinterContext *context, const uint8_t *line, int bytes);
// Encodes the stored band (or band-image entry `entry` under registration) plane by plane.
int zrqlPluvEncodeBand(PrinterContext *context, int lineBytes, const uint8_t *band, int entry);
// Sends the pending PackBits band; 1, or 0 when the transfer fails (the band stays pending).
int flushHalftoneData(PrinterContext *context);

// Makes the stored band for lines of lineBytes (band height + 1 lines). 0 or -1.
int StoreDataNew(PrinterContext *context, int lineBytes);
// Releases the stored band.
void StoreDataDestroy(PrinterContext *context);
// Stores one line; 1 when the band is full, 0 when not, -1 on failure.
int StoreRasterData(PrinterContext *context, const uint8_t *line, int lineBytes);
// Clears a band-image entry and frees its buffer.
void FreeHTI(HTI *entry);

// Releases the per-page band buffers (PackBits band, stored band); the band-codec output buffer
// lives until the context goes.
void zrqlReleasePageBuffers(PrinterContext *context);

#endif
