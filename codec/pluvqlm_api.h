/*
 * Exported entry points of the band compression library (libzorvan_pluvqlm.so).
 * Lengths and counts are in bytes and lines; results of -1 mean unusable arguments.
 */
#ifndef ZV_CODEC_PLUVQLM_API_H
#define ZV_CODEC_PLUVQLM_API_H

#include <stdint.h>

#include "codec/brnt_ref_params.h"

#ifdef __cplusplus
extern "C" {
#endif

/* State of a stream being written command by command: `pos` bytes stored in `out` (which may
 * hold `size` bytes) and `bits` (0 to 7) pending bits in the low bits of `acc`. */
typedef struct BrntBitWriter {
    unsigned char *out;
    long size;
    long pos;
    uint32_t acc;
    int bits;
} BrntBitWriter;

/* Command indexes of PutCmd. */
enum {
    BRNT_CMD_UP = 0,
    BRNT_CMD_CACHE = 1,
    BRNT_CMD_XUP = 2,
    BRNT_CMD_RAW = 3,
    BRNT_CMD_LEFT = 4,
    BRNT_CMD_FAR = 5,
    BRNT_CMD_XLEFT = 6,
    BRNT_CMD_HIGH = 7,
    BRNT_CMD_ZERO = 8,
    BRNT_CMD_NOP = 9,
    BRNT_CMD_END = 10,
    BRNT_CMD_END2 = 11
};

/* Codes up to `lines` lines of `bytesPerLine` bytes from `src` into `out` (`outSize` bytes, at
 * least 4) and ends the stream; stores the number of complete lines coded in *linesCoded and
 * returns the stream length (a multiple of 4). Runs shorter than `minMatch` are not taken.
 * -1 when the arguments cannot give a valid stream (missing pointers, a first up or left
 * reference that does not lie before the coded byte, too small an output). */
long lBrntCompEx(const unsigned char *src, unsigned char *out, long bytesPerLine, long lines,
                 long outSize, long depth, long *linesCoded, const BrntRefParams *params,
                 long minMatch, long reserved);

/* lBrntCompEx with a minimum match of 1. */
long lBrntComp(const unsigned char *src, unsigned char *out, long bytesPerLine, long lines,
               long outSize, long depth, long *linesCoded, const BrntRefParams *params);

/* lBrntCompEx for source lines that lie bytesPerLine + linePadding bytes apart. */
long lBrntCompEx2(const unsigned char *src, unsigned char *out, long bytesPerLine, long lines,
                  long outSize, long depth, long *linesCoded, const BrntRefParams *params,
                  long minMatch, long linePadding);

/* Writes the stream of an all-zero band (for leftA 1 and the up reference one line above) and
 * returns its length; `out` must hold 5 x lines x (bytesPerLine / 16383 + 1) + 24 bytes.
 * 0 for an empty geometry. */
long FillBlank(unsigned char *out, long bytesPerLine, long lines);

/* Writes one command with its count (the cache distance for cache, the byte for raw, unused
 * for zero, nop and the end codes). 0, or -1 for an unknown command, a count out of range or
 * too little room (nothing is written then). */
int PutCmd(BrntBitWriter *writer, int command, long count);

/* Byte offset from the band start of the reference (dx, dy) of column `column` in line `line`,
 * lines lying `pitch` bytes apart. */
long GetRefOffset(long column, long line, long dx, long dy, long pitch, long bytesPerLine);

/* Decodes `lines` lines of `bytesPerLine` bytes into `out` (bytesPerLine x lines bytes) from
 * *stream, which holds *remaining bytes. Returns `lines` and moves *stream past the byte that
 * holds the end code (reducing *remaining); 0 when lines or *remaining is 0; -1 for a malformed
 * stream or bad arguments, leaving *stream and *remaining unchanged. */
long lBrntDecode(const unsigned char **stream, unsigned char *out, long bytesPerLine, long lines,
                 long *remaining, long reserved, const BrntRefParams *params);

#ifdef __cplusplus
}
#endif

#endif
