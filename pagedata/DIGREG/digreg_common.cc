// Buffers, geometry helpers, the parameter-file line reader and the interpolation flags shared by
// every stage of registration correction.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "base/unique_fd.h"
#include "pagedata/DIGREG/digreg_state.h"
#include "pagedata/pdl_log.h"

// Reads hexadecimal settings into an interpolation block, manages the reusable per-colour band
// buffers held in the job state, and computes line widths and page rotation. Settings flow from
// the line reader through a skip callback and then a parse callback, while the smoothing flags are
// added to the same block separately. The buffer getters share one growing allocator, and each
// releasing call resets its descriptor, so a get may follow a free. Failures mostly pass through
// this function, which logs the error code but returns 1 whatever that code is.
int digregFail(const char *source, int line, int err) {
    pdlLogError(source, line, err);
    return 1;
}

// Gives the product as a size, or nothing if a factor is negative or the product overflows. The
// sign test comes first because the cast would turn -1 into the largest size_t.
std::optional<size_t> DigregBytes(long long a, long long b) {
    if (a < 0 || b < 0) return std::nullopt;
    size_t product = 0;
    if (__builtin_mul_overflow(static_cast<size_t>(a), static_cast<size_t>(b), &product)) {
        return std::nullopt;
    }
    return product;
}

// ---- Line reader ---------------------------------------------------------------------------

int cups_common_read_text_file_by_one_line(const char *path, LineSkipFn skip, LineParseFn parse,
                                           void *context) {
    // The parser steers the loop through its result: -1 aborts with failure, 2 restarts from the
    // top of the file, and other values move on to the next line. A parser that returns 2 must
    // also change its own state, or the same line would send it back again.
    if (path == nullptr || skip == nullptr || parse == nullptr) {
        return digregFail(kSrcLineReader, __LINE__, -1);
    }
    // The file must be a regular file reached without a final symbolic link; O_NONBLOCK keeps a
    // FIFO put in its place from stalling the job at open.
    zv::base::UniqueFd fd(open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    // The check uses the open descriptor, not the path, so the file examined is the one that gets
    // read.
    if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return digregFail(kSrcLineReader, __LINE__, -1);
    }
    // Until fdopen succeeds the descriptor belongs to fd, which closes it on the early returns.
    // Afterwards the stream owns it and fclose closes it, hence the release that follows.
    FILE *file = fdopen(fd.get(), "r");
    if (file == nullptr) return digregFail(kSrcLineReader, __LINE__, -1);
    (void)fd.release();
    int result = 0;
    std::array<char, 512> line{};
    for (;;) {
        line.fill('\0');
        // At most 511 characters arrive per pass; a longer line comes in pieces, and skip and
        // parse see each piece as a line of its own.
        if (std::fgets(line.data(), static_cast<int>(line.size()), file) == nullptr) break;
        if (skip(line.data()) != 0) continue;
        const int rc = parse(line.data(), context);
        if (rc == -1) {
            result = digregFail(kSrcLineReader, __LINE__, -1);
            break;
        }
        if (rc == 2) std::rewind(file);
    }
    // fgets returns null both at end of file and on a read error; ferror tells them apart, so a
    // partial read is not reported as success.
    if (result == 0 && std::ferror(file)) result = digregFail(kSrcLineReader, __LINE__, -1);
    std::fclose(file);
    return result;
}

// Returns 1 for text to ignore: a leading ';' or '[', or a first character below 32, which covers
// the terminator of an empty string, newlines and tabs. Through the signed cast, bytes from 128 up
// count as negative and are skipped too. A leading space, 32, is kept.
int DigregSkipLine(char *line) {
    if (line == nullptr) return 1;
    const auto first = static_cast<signed char>(line[0]);
    return first == ';' || first == '[' || first < 32 ? 1 : 0;
}

namespace {

// Describes where and how one key's values are stored, so a single parser serves byte arrays and
// 32-bit fields alike. The name is handed to strstr through data(), so it must view a
// null-terminated literal.
struct FileKey {
    std::string_view name;
    size_t offset;  // in DigregInterpParams
    int width;      // bytes per value: 1 or 4
    // The exact number of values required; fewer or more make the parser reject the line.
    int count;
};

// Searched in this order, so that "TextLarge" is never taken for "Text".
constexpr std::array<FileKey, 11> kFileKeys = {{
    {"Fill", offsetof(DigregInterpParams, fill), 1, 4},
    {"TextLarge", offsetof(DigregInterpParams, textLarge), 1, 4},
    {"TextSmall", offsetof(DigregInterpParams, textSmall), 1, 4},
    {"LineThick", offsetof(DigregInterpParams, lineThick), 1, 4},
    {"LineThin", offsetof(DigregInterpParams, lineThin), 1, 4},
    {"BmpImg", offsetof(DigregInterpParams, bmpImg), 1, 4},
    {"BmpEdge", offsetof(DigregInterpParams, bmpEdge), 1, 4},
    {"BmpIsolation", offsetof(DigregInterpParams, bmpIsolation), 1, 4},
    {"Text", offsetof(DigregInterpParams, text), 4, 1},
    {"Line", offsetof(DigregInterpParams, line), 4, 1},
    {"Bmp", offsetof(DigregInterpParams, bmp), 4, 1},
}};

}  // namespace

// Returns 0 when values were stored, 1 when the line holds nothing usable and -1 when the value
// count is wrong, which makes the line reader stop. The context must point to a
// DigregInterpParams, since the table's offsets are applied to it unchecked.
int DigregParseLine(char *line, void *context) {
    if (line == nullptr || context == nullptr) return -1;
    const FileKey *key = nullptr;
    const char *at = nullptr;
    for (const FileKey &candidate : kFileKeys) {
        // The key may stand anywhere in the line, and the first table entry found wins, whatever
        // its position in the text.
        at = std::strstr(line, candidate.name.data());
        if (at != nullptr) {
            key = &candidate;
            break;
        }
    }
    if (key == nullptr) return 1;
    char *equals = std::strchr(const_cast<char *>(at), '=');
    if (equals == nullptr) return 1;
    char *text = equals + 1;
    // The skip test is reused on the text after '=', so "Fill=" with nothing behind it, or with a
    // ';' next, leaves the field untouched instead of storing zero.
    if (DigregSkipLine(text) != 0) return 1;

    // All values are read before any is stored: a line with too many values must not write
    // past the key's field.
    std::array<long, 4> values{};
    int count = 0;
    for (char *piece = text;; ++count) {
        char *comma = std::strchr(piece, ',');
        // Surplus values are counted but not kept. "Fill=1,2,3,10" gives four values, the last
        // being 16; a fifth would raise count to 5 and fail the comparison below. An empty piece
        // between commas reads as 0 and still counts.
        if (count < key->count) values[count] = std::strtol(piece, nullptr, 16);
        if (comma == nullptr) {
            ++count;
            break;
        }
        piece = comma + 1;
    }
    if (count != key->count) return -1;
    auto *field = reinterpret_cast<uint8_t *>(context) + key->offset;
    for (int i = 0; i < count; ++i) {
        if (key->width == 1) {
            // Only the low byte survives, so 1FF is stored as FF.
            field[i] = static_cast<uint8_t>(values[i]);
        } else {
            const auto value = static_cast<int32_t>(static_cast<uint32_t>(values[i]));
            // memcpy writes the 32-bit value without assuming anything about the alignment of the
            // byte pointer.
            std::memcpy(field + 4 * i, &value, sizeof value);
        }
    }
    return 0;
}

// ---- Interpolation flags -------------------------------------------------------------------

uint16_t GetSpecialSmoothModeFlag(int row, int mode) {
    static constexpr uint16_t kTable[1][6] = {{0x3155, 0x3154, 0x0000, 0xFFFF, 0x3155, 0x3155}};
    // The table has one row, so any other row falls back to 0, just as an unknown mode falls back
    // to column 0. The lookup therefore cannot fail.
    if (row < 0 || row > 0) row = 0;
    if (mode < 0 || mode > 5) mode = 0;
    return kTable[row][mode];
}

// Fills elements 4 and 5 of the eight byte arrays, just behind the four values the parser loads,
// so neither step overwrites the other.
int SetDigregInterpData(DigregInfo *state, DigregInterpParams *interp) {
    if (state == nullptr || interp == nullptr) return digregFail(kSrcStartJob1, __LINE__, -1);
    const uint16_t flags = GetSpecialSmoothModeFlag(state->smdt, state->smoothMode);
    uint8_t *entries[8] = {interp->fill,      interp->textLarge,   interp->textSmall,
                           interp->lineThick, interp->lineThin,    interp->bmpImg,
                           interp->bmpEdge,   interp->bmpIsolation};
    for (int i = 0; i < 8; ++i) {
        // Two bits belong to each array, lowest pair first, and a set bit gives 0. With 0x3155 the
        // lowest pair is 01, so fill gets 0 then 1; pair 6 is 11, so bmpEdge gets 0 and 0. Mode 2
        // (0x0000) therefore sets sixteen ones and mode 3 (0xFFFF) sixteen zeros.
        entries[i][4] = (flags >> (2 * i)) & 1 ? 0 : 1;
        entries[i][5] = (flags >> (2 * i + 1)) & 1 ? 0 : 1;
    }
    return 0;
}

// ---- Buffers -------------------------------------------------------------------------------

int GetBandDataBuffer(BandDataBuffer *buffer, int width, int lines, bool clear) {
    // Makes room for width times lines bytes and never shrinks. When the present block suffices,
    // the stored width and lines stay as they were, so they describe capacity and not the latest
    // request.
    if (buffer == nullptr) return digregFail(kSrcCommon, __LINE__, -1);
    const std::optional<size_t> wanted = DigregBytes(width, lines);
    const std::optional<size_t> capacity = DigregBytes(buffer->lines, buffer->width);
    if (!wanted || !capacity) return digregFail(kSrcCommon, __LINE__, -1);
    if (*capacity < *wanted || (buffer->data == nullptr && *wanted > 0)) {
        // A buffer that grows takes half as much again, so that bands whose calls bring a few
        // more lines each time do not copy it at every call.
        int rows = lines;
        if (buffer->data != nullptr && width > 0) {
            // A block of 100 by 10 asked for 12 lines offers 1000 / 100 * 3 / 2 = 15 rows, so 1500
            // bytes are taken. If the larger size does not fit the types, the exact request is
            // used.
            const long long roomy = std::max<long long>(lines, *capacity / width * 3 / 2);
            if (roomy <= std::numeric_limits<int>::max() && DigregBytes(width, roomy)) {
                rows = static_cast<int>(roomy);
            }
        }
        const size_t bytes = *DigregBytes(width, rows);
        // A first block comes zeroed from calloc, but the part realloc adds is uninitialised
        // unless clear is set.
        void *grown =
            buffer->data == nullptr ? std::calloc(1, bytes) : std::realloc(buffer->data, bytes);
        // On failure realloc leaves the old block valid, and the descriptor still points to it, so
        // the caller can go on using it or free it.
        if (grown == nullptr) return digregFail(kSrcCommon, __LINE__, -1);
        buffer->data = static_cast<uint8_t *>(grown);
        buffer->width = width;
        buffer->lines = rows;
    }
    if (clear && buffer->data != nullptr) {
        // The whole capacity is cleared, including spare rows beyond the request.
        std::memset(buffer->data, 0, *DigregBytes(buffer->lines, buffer->width));
    }
    return 0;
}

void FreeBandDataBuffer(BandDataBuffer *buffer) {
    if (buffer == nullptr) {
        (void)digregFail(kSrcCommon, __LINE__, -1);
        return;
    }
    // Resetting the descriptor after the free makes a second call harmless and lets the next get
    // start from an empty buffer.
    std::free(buffer->data);
    *buffer = BandDataBuffer{};
}

namespace {

// Unlike the plain getter, a failure here also gives up the old block, so callers are not left
// with a buffer that is too small. The null test avoids logging the same null pointer twice.
int GetOrFree(BandDataBuffer *buffer, int width, int lines, bool clear) {
    if (GetBandDataBuffer(buffer, width, lines, clear) == 0) return 0;
    if (buffer != nullptr) FreeBandDataBuffer(buffer);
    return 1;
}

// The argument must be the first of four consecutive buffers.
void FreeSet(BandDataBuffer *set) {
    if (set == nullptr) {
        (void)digregFail(kSrcCommon, __LINE__, -1);
        return;
    }
    for (int c = 0; c < 4; ++c) FreeBandDataBuffer(&set[c]);
}

}  // namespace

int GetOneColorImageBufferMemory(BandDataBuffer *b, int w, int l) {
    return GetOrFree(b, w, l, false);
}
void FreeAllColorImageBufferMemory(BandDataBuffer *set) {
    FreeSet(set);
}
int GetOneColorAttributeBitMapMemory(BandDataBuffer *b, int w, int l) {
    return GetOrFree(b, w, l, false);
}
void FreeAllColorAttributeBitMapMemory(BandDataBuffer *set) {
    FreeSet(set);
}
int GetOneColorImageTransferMemory(BandDataBuffer *b, int w, int l) {
    return GetOrFree(b, w, l, false);
}
void FreeImageTransferMemory(BandDataBuffer *b) {
    FreeBandDataBuffer(b);
}
int GetAttributeTransferMemory(BandDataBuffer *b, int w, int l) {
    return GetOrFree(b, w, l, false);
}
void FreeAttributeTransferMemory(BandDataBuffer *b) {
    FreeBandDataBuffer(b);
}
int GetProtrudedImageMemory(BandDataBuffer *b, int w, int l) {
    return GetOrFree(b, w, l, false);
}
void FreeProtrudedImageMemory(BandDataBuffer *b) {
    FreeBandDataBuffer(b);
}
int GetProtrudedAttributeMemory(BandDataBuffer *b, int w, int l) {
    return GetOrFree(b, w, l, false);
}
void FreeProtrudedAttributeMemory(BandDataBuffer *b) {
    FreeBandDataBuffer(b);
}
int GetOneColorCombineBandDataMemory(BandDataBuffer *b, int w, int l) {
    // This getter asks for clearing, unlike its siblings: a combined band starts from zeros on
    // every call, while the others may still hold earlier bytes.
    return GetOrFree(b, w, l, true);
}
void FreeOneColorCombineBandDataMemory(BandDataBuffer *b) {
    FreeBandDataBuffer(b);
}

int GetGrowthInterpolateFlagMemory(DigregInfo *state, int colour, int width, int lines) {
    // The upper limit on lines keeps lines + 2 below from overflowing int.
    if (state == nullptr || colour < 0 || colour > 3 ||
        lines > std::numeric_limits<int>::max() - 2) {
        return digregFail(kSrcCommon, __LINE__, -1);
    }
    // Three buffers are needed together: one line, the band with two extra lines, and the band
    // itself. If one fails, all three are released, so a colour never keeps a partial set.
    if (GetBandDataBuffer(&state->growthPrevious[colour], width, 1, false) != 0 ||
        GetBandDataBuffer(&state->growthWork[colour], width, lines + 2, false) != 0 ||
        GetBandDataBuffer(&state->growthResult[colour], width, lines, false) != 0) {
        FreeGrowthInterpolateFlagMemory(state, colour);
        return 1;
    }
    return 0;
}

void FreeGrowthInterpolateFlagMemory(DigregInfo *state, int colour) {
    if (state == nullptr || colour < 0 || colour > 3) {
        (void)digregFail(kSrcCommon, __LINE__, -1);
        return;
    }
    FreeBandDataBuffer(&state->growthPrevious[colour]);
    FreeBandDataBuffer(&state->growthWork[colour]);
    FreeBandDataBuffer(&state->growthResult[colour]);
}

// Releases the band buffers of the four colours and zeroes their growth line counts, since the
// lines counted went with the buffers. The gap arrays are left alone; they have their own release
// functions.
void FreeDigregInfoMemory(DigregInfo *state) {
    if (state == nullptr) {
        (void)digregFail(kSrcCommon, __LINE__, -1);
        return;
    }
    for (int c = 0; c < 4; ++c) {
        FreeImageTransferMemory(&state->imageTransfer[c]);
        FreeAttributeTransferMemory(&state->attributeTransfer[c]);
        FreeProtrudedImageMemory(&state->imageProtruded[c]);
        FreeProtrudedAttributeMemory(&state->attributeProtruded[c]);
        FreeOneColorCombineBandDataMemory(&state->combined[c]);
        FreeGrowthInterpolateFlagMemory(state, c);
        state->growthLines[c] = 0;
    }
}

void FreeCmdGapArrayMemory(DigregInfo *state) {
    if (state == nullptr) return;
    // Iterating by reference makes the null land in the state itself, so a repeated call frees
    // nothing twice.
    for (int8_t *&array : state->cmdGaps) {
        std::free(array);
        array = nullptr;
    }
}

void FreeDrvGapArrayMemory(DigregInfo *state) {
    if (state == nullptr) return;
    for (uint8_t *&array : state->drvGaps) {
        std::free(array);
        array = nullptr;
    }
}

void FreeBeforeCorrectGapArrayMemory(DigregInfo *state) {
    if (state == nullptr) return;
    for (BeforeCorrectGap *&array : state->beforeGaps) {
        std::free(array);
        array = nullptr;
    }
}

// ---- Geometry ------------------------------------------------------------------------------

int CheckInputImageTypeAndGetPlaneBit(int imageType, int *bits) {
    // Types 128 apart share a depth: 3 and 131 give 1 bit, 5 and 133 give 4. An unknown type
    // writes 0 to bits, logs the type as the error code and returns 1.
    int found = 0;
    switch (imageType) {
        case 3:
        case 6:
        case 131:
        case 134: found = 1; break;
        case 4:
        case 7:
        case 132:
        case 135: found = 2; break;
        case 5:
        case 8:
        case 133:
        case 136: found = 4; break;
        default: break;
    }
    if (bits != nullptr) *bits = found;
    return found == 0 ? digregFail(kSrcCommon, __LINE__, imageType) : 0;
}

int GetColorMaxCount(const DigregInfo *state) {
    // Mode 2 counts as four colours only when there are four planes; mode 0 is always one.
    if (state->colorMode == 0 || (state->colorMode == 2 && state->planeCount != 4)) return 1;
    return 4;
}

int GetColorOffset(const DigregInfo *state, int colour) {
    if (GetColorMaxCount(state) < 4) return 0;
    // Plane order 128 reverses the planes, so colour 0 is found at index 3. With a single colour
    // the offset is 0 for any colour.
    return state->planeOrder == 128 ? 3 - colour : colour;
}

int GetAppointedBoundaryWidthByteFromPaperPixelWidth(int widthPx, int bitsPerPixel,
                                                     int boundaryBits) {
    const long long boundary = boundaryBits == 0 ? 32 : boundaryBits;
    const long long bits = static_cast<long long>(widthPx) * bitsPerPixel;
    // Rounds up to a whole boundary, then converts to bytes: 100 pixels of 2 bits are 200 bits,
    // which become 224 bits or 28 bytes at a 32-bit boundary. A boundary of 0 means 32.
    return static_cast<int>((bits + boundary - 1) / boundary * boundary / 8);
}

void GetDigregLeftMargin(const DigregInfo *state, int *out) {
    if (out == nullptr) return;
    // Only right binding moves the left margin, and the options give no margins.
    *out = state != nullptr && state->bindMode == kBindRight ? state->pageMargins[2] : 0;
}

int GetBlendPixels(uint8_t depth, int topx, int sfwd, int sgmx) {
    // Both values are divisors below, so zero in either yields no blend pixels.
    if (depth == 0 || topx == 0) return 0;
    const long long pixels = static_cast<long long>(sfwd) * sgmx / topx / depth;
    return static_cast<uint16_t>(pixels);
}

int GetExtraBytes(uint8_t depth, int topx, int sfwd, int sgmx, uint16_t boundaryBits, int offsetPx,
                  int bkpx) {
    const long long boundary = boundaryBits == 0 ? 32 : boundaryBits;
    // The fixed 33 pixels are added before rounding. With depth 2, topx 600, sfwd 100 and sgmx 60
    // the blend is 5; with bkpx 10 and no offset that makes 48 pixels, 96 bits, and so 12 bytes.
    const auto pixels = static_cast<uint16_t>(
        static_cast<long long>(bkpx) + GetBlendPixels(depth, topx, sfwd, sgmx) + offsetPx + 33);
    const long long bits = static_cast<long long>(pixels) * depth;
    return static_cast<uint16_t>((bits + boundary - 1) / boundary * (boundary / 8));
}

// Gives the input line width plus the extra bytes, and reports the extra part separately if asked.
// The binding offset and left margin are summed into one pixel offset first, so they are rounded
// together. The state must not be null.
int GetCombinedLineWidthBytes(const DigregInfo *state, int *extra) {
    int margin = 0;
    GetDigregLeftMargin(state, &margin);
    const int bytes = GetExtraBytes(state->depthByte, state->topx, state->sfwd, state->sgmx,
                                    static_cast<uint16_t>(state->boundaryBits),
                                    state->bindOffset + margin, state->bkpx);
    if (extra != nullptr) *extra = bytes;
    return bytes + state->image.lineBytes;
}

void DecideMarginAndBindEdgeByPaperRotationInfo(int turns, int direction, int *margins, int *edge) {
    if (margins == nullptr && edge == nullptr) return;
    enum { kTop = 0, kBottom = 1, kLeft = 2, kRight = 3 };
    // Each pass is one quarter turn, so four turns restore the start and zero or fewer change
    // nothing.
    for (int i = 0; i < turns; ++i) {
        if (margins != nullptr) {
            // The four values are copied first because the assignments form a cycle and would
            // otherwise read margins already overwritten. In direction 0, top 10, bottom 20, left
            // 30, right 40 become top 40, bottom 30, left 10, right 20.
            const int top = margins[kTop], bottom = margins[kBottom];
            const int left = margins[kLeft], right = margins[kRight];
            if (direction == 0) {  // top -> left -> bottom -> right -> top
                margins[kLeft] = top;
                margins[kBottom] = left;
                margins[kRight] = bottom;
                margins[kTop] = right;
            } else {
                margins[kRight] = top;
                margins[kBottom] = right;
                margins[kLeft] = bottom;
                margins[kTop] = left;
            }
        }
        // Edges run from 1 to 4 and wrap: direction 0 turns 4 into 1, the other direction turns 1
        // into 4. Values outside that range pass through unchanged.
        if (edge != nullptr && *edge >= 1 && *edge <= 4) {
            *edge = direction == 0 ? *edge % 4 + 1 : (*edge + 2) % 4 + 1;
        }
    }
}
