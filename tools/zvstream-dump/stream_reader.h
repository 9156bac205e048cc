// Reader of the page-data command stream: splits a stream into commands with their attributes,
// prints them one per line, and decodes the bands of each page back to raster lines (PackBits,
// the band codec, raw and MMR pages, JBIG pages).
//
// It is written from the byte layout of the stream alone and checks it strictly: an unknown
// command, attribute or form, a length that runs past the end, or a data length that disagrees
// with the announced size is an error with its offset. It serves as the oracle of the page-path
// tests, so it shares no code with the writer.
#ifndef ZV_TOOLS_ZVSTREAM_DUMP_STREAM_READER_H
#define ZV_TOOLS_ZVSTREAM_DUMP_STREAM_READER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zvstream {

// One attribute: its identifier, the form byte (0 for a direct one-byte value) and its values.
struct Attribute {
    uint8_t id = 0;
    uint8_t form = 0;
    std::vector<int64_t> values;
};

// A counted block of the registration form: 88 count words, optionally 9C length bytes.
struct WordBlock {
    std::vector<uint32_t> words;
    bool hasBytes = false;
    std::vector<uint8_t> bytes;
};

// One command of the stream.
struct Command {
    size_t offset = 0;  // of the command byte
    size_t length = 0;  // bytes of the command, band data included
    uint8_t code = 0;
    std::vector<Attribute> attributes;
    std::vector<WordBlock> blocks;  // PrepareHalftoneImage registration form
    std::span<const uint8_t> data;  // TransferHalftoneImage band data
    uint8_t dataLengthForm = 0;     // 0x9D or 0x9E

    // The attribute with this identifier, if present.
    const Attribute *Find(uint8_t id) const;
    // Its first value, or the fallback.
    int64_t Value(uint8_t id, size_t index = 0, int64_t fallback = -1) const;
};

// Result of splitting a stream.
struct ParseResult {
    std::vector<Command> commands;
    std::string error;  // empty on success
    size_t errorOffset = 0;
    bool ok() const { return error.empty(); }
};

// Splits a whole stream into commands.
ParseResult Parse(std::span<const uint8_t> stream);

// What a stream of whole commands lacks to be a closed job: empty when every BeginJob,
// BeginMedia and BeginPage is closed by its end command in reverse order, else a text naming the
// end commands that are missing (or the end command that came out of turn).
std::string MissingClose(const ParseResult &parsed);

// Name of a command byte ("BeginJob", ...), or "?" for an unknown one.
const char *CommandName(uint8_t code);

// One readable line for a command: its name and every field.
std::string Describe(const Command &command);

// Decoded raster of one page: per plane, lines of lineBytes bytes in page order.
struct DecodedPage {
    int width = 0;                              // BeginPage width in pixels (as written)
    int height = 0;                             // BeginPage height in lines
    int depth = 0;                              // PrepareHalftoneImage depth
    int planes = 0;                             // planes seen in the bands
    size_t lineBytes = 0;                       // bytes per decoded line of every plane
    std::array<std::vector<uint8_t>, 4> plane;  // lines of each plane
    std::array<int, 4> lines{};                 // lines decoded per plane
    int bands = 0;                              // TransferHalftoneImage commands of the page
    size_t encodedBytes = 0;
};

// Band decoder for compression code 3 (the printer's band codec): decodes `lines` lines of
// `lineBytes` bytes from `codec` with the reference parameters `params` into `out`; false on error.
using PluvDecodeFn = bool (*)(std::span<const uint8_t> codec, const std::array<uint8_t, 8> &params,
                              size_t lineBytes, int lines, std::vector<uint8_t> &out);

// Options of the raster decode.
struct DecodeOptions {
    // Bytes per line of band-codec bands; 0 tries widths from the band width downward.
    size_t pluvLineBytes = 0;
    PluvDecodeFn pluvDecode = nullptr;
};

// Result of decoding a whole stream.
struct DecodeResult {
    std::vector<DecodedPage> pages;
    std::string error;
    bool ok() const { return error.empty(); }
};

// Decodes every band of every page back to raster lines.
DecodeResult DecodeRaster(const ParseResult &parsed, const DecodeOptions &options = {});

// The codec bytes of a band-codec band (compression 3) once its frame is checked; false with
// the error otherwise.
bool BandCodecBytes(const Command &command, std::span<const uint8_t> &codec, std::string &error);

// PackBits decode of one segment (up to a 0x80 or the end); advances `pos` past the separator.
bool UnpackBitsSegment(std::span<const uint8_t> in, size_t &pos, std::vector<uint8_t> &out,
                       bool &sawSeparator);

}  // namespace zvstream

#endif
