/*
 * Turns the byte stream into a list of commands and, in a second step, the commands into raster
 * planes. Parse reads each command byte, its attributes and, for two commands, a tail of word
 * blocks or band data, and stops at the first error. DecodeRaster walks that list, opens a page at
 * BeginPage and hands each band to the decoder of its compression code; decoded lines enter a
 * plane through AddLines, which keeps them in order. JBIG bands are gathered instead and decoded
 * at EndPage. Band data are views into the caller's stream, which must outlive the commands.
 */
#include "tools/zvstream-dump/stream_reader.h"

#include <algorithm>
#include <cstdio>

#include "tools/oracles/jbig_decode.h"
#include "tools/oracles/tiff_g4.h"

namespace zvstream {

namespace {

// Attributes whose value byte follows the identifier directly (no form byte).
bool IsDirect(uint8_t id) {
    // An identifier belongs in this list or in the one of IsFormed, not in both. The list decides
    // how many bytes Parse consumes, so a misplaced identifier would throw off everything read
    // after it.
    switch (id) {
        case 0xC2:
        case 0xC3:
        case 0xC4:
        case 0xC5:
        case 0xC6:
        case 0xC8:
        case 0xC9:
        case 0xCB:
        case 0xE1:
        case 0xE4:
        case 0xE5:
        case 0xF2:
        case 0xFE: return true;
        default: return false;
    }
}

// Attributes that carry a form byte.
bool IsFormed(uint8_t id) {
    switch (id) {
        case 0xC1:
        case 0xD8:
        case 0xDD:
        case 0xF0:
        case 0xE9:
        case 0xF1:
        case 0xE7:
        case 0xDE:
        case 0xCA:
        case 0xE6:
        case 0xE3:
        case 0xE8:
        case 0xD7: return true;
        default: return false;
    }
}

bool IsCommand(uint8_t code) {
    // The question mark is the name CommandName gives to codes it does not know, so adding a name
    // there also makes Parse accept the code.
    return CommandName(code)[0] != '?';
}

// Bounds-checked big-endian cursor over the stream.
class Cursor {
public:
    // Each read either takes all its bytes or fails without moving, so pos_ never passes the end
    // and left() cannot wrap.
    explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    size_t pos() const { return pos_; }
    size_t left() const { return bytes_.size() - pos_; }
    bool Peek(uint8_t &out) const {
        if (pos_ >= bytes_.size()) return false;
        out = bytes_[pos_];
        return true;
    }
    bool U8(uint32_t &out) {
        if (left() < 1) return false;
        out = bytes_[pos_++];
        return true;
    }
    bool U16(uint32_t &out) {
        if (left() < 2) return false;
        out = static_cast<uint32_t>(bytes_[pos_] << 8 | bytes_[pos_ + 1]);
        pos_ += 2;
        return true;
    }
    bool U32(uint32_t &out) {
        if (left() < 4) return false;
        out = static_cast<uint32_t>(bytes_[pos_]) << 24 |
              static_cast<uint32_t>(bytes_[pos_ + 1]) << 16 |
              static_cast<uint32_t>(bytes_[pos_ + 2]) << 8 | bytes_[pos_ + 3];
        pos_ += 4;
        return true;
    }
    bool Take(size_t n, std::span<const uint8_t> &out) {
        if (left() < n) return false;
        // A view, not a copy: it is valid only as long as the stream's own buffer.
        out = bytes_.subspan(pos_, n);
        pos_ += n;
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

// Reads the value(s) of one form; false on an unknown form or a short stream.
bool ReadForm(Cursor &cur, uint8_t form, std::vector<int64_t> &values, std::string &error) {
    // A case that runs short breaks out to the shared error below the switch. A first value may
    // already be consumed by then, which does not matter because Parse gives up.
    uint32_t a = 0;
    uint32_t b = 0;
    switch (form) {
        case 0x80:
            if (!cur.U8(a)) break;
            values = {a};
            return true;
        case 0x84:
            if (!cur.U16(a)) break;
            values = {a};
            return true;
        case 0x85:
            if (!cur.U16(a) || !cur.U16(b)) break;
            values = {a, b};
            return true;
        case 0x88:
            if (!cur.U32(a)) break;
            values = {a};
            return true;
        case 0xA1:
            if (!cur.U8(a) || !cur.U8(b)) break;
            values = {static_cast<int8_t>(a), static_cast<int8_t>(b)};
            return true;
        case 0xA4:
            if (!cur.U16(a)) break;
            // Forms of the same width differ in sign: the bytes FF FE read as 65534 in form 84 and
            // as -2 in form A4.
            values = {static_cast<int16_t>(a)};
            return true;
        case 0xA5:
            if (!cur.U16(a) || !cur.U16(b)) break;
            values = {static_cast<int16_t>(a), static_cast<int16_t>(b)};
            return true;
        case 0xA8:
            if (!cur.U32(a)) break;
            values = {static_cast<int32_t>(a)};
            return true;
        default: error = "unknown form byte"; return false;
    }
    error = "stream ends inside an attribute";
    return false;
}

// Reads the registration blocks of PrepareHalftoneImage (88 count words [9C length bytes]).
bool ReadBlocks(Cursor &cur, Command &cmd, std::string &error) {
    uint8_t next = 0;
    // Both markers lie below 0xC0, so the attribute loop in Parse has stopped in front of them.
    // The bytes 88 02 00000005 00000009 give one block with the words 5 and 9.
    while (cur.Peek(next) && next == 0x88) {
        uint32_t skip = 0;
        uint32_t count = 0;
        cur.U8(skip);
        if (!cur.U8(count)) {
            error = "stream ends inside a word block";
            return false;
        }
        WordBlock block;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t word = 0;
            if (!cur.U32(word)) {
                error = "stream ends inside a word block";
                return false;
            }
            block.words.push_back(word);
        }
        if (cur.Peek(next) && next == 0x9C) {
            uint32_t length = 0;
            cur.U8(skip);
            std::span<const uint8_t> bytes;
            if (!cur.U8(length) || !cur.Take(length, bytes)) {
                error = "stream ends inside counted bytes";
                return false;
            }
            // Set even for a length of zero, so a block with empty counted bytes differs from one
            // without any.
            block.hasBytes = true;
            block.bytes.assign(bytes.begin(), bytes.end());
        }
        cmd.blocks.push_back(std::move(block));
    }
    return true;
}

// Reads the data length and the band data of TransferHalftoneImage.
bool ReadBandData(Cursor &cur, Command &cmd, std::string &error) {
    uint32_t form = 0;
    uint32_t length = 0;
    if (!cur.U8(form)) {
        error = "band without data length";
        return false;
    }
    // The form byte picks the width of the length field: 9D 01 00 announces 256 bytes, while 9E is
    // followed by four length bytes.
    if (form == 0x9D) {
        if (!cur.U16(length)) {
            error = "stream ends inside the data length";
            return false;
        }
    } else if (form == 0x9E) {
        if (!cur.U32(length)) {
            error = "stream ends inside the data length";
            return false;
        }
    } else {
        error = "band data length is neither 9D nor 9E";
        return false;
    }
    cmd.dataLengthForm = static_cast<uint8_t>(form);
    if (!cur.Take(length, cmd.data)) {
        error = "band data runs past the end of the stream";
        return false;
    }
    // The size travels in the signed forms too (MMR models) but always counts bytes.
    const Attribute *size = cmd.Find(0xD7);
    // Minus one stands for a missing size attribute; no length equals it, so such a band is
    // refused.
    int64_t announced = size != nullptr && !size->values.empty() ? size->values[0] : -1;
    // A size of 40000 in the signed 16-bit form was read as -25536; the mask brings 40000 back.
    if (size != nullptr && size->form == 0xA4) announced &= 0xFFFF;
    if (size != nullptr && size->form == 0xA8) announced &= 0xFFFFFFFF;
    if (announced != static_cast<int64_t>(length)) {
        error = "band data length differs from the announced size";
        return false;
    }
    return true;
}

// Name of an attribute in the readable dump.
const char *AttributeName(uint8_t command, uint8_t id) {
    switch (id) {
        case 0xC1: return "versions";
        case 0xD8: return "resolution";
        case 0xE9: return "vresolution";
        case 0xC3: return "paper";
        case 0xF1: return "custom";
        case 0xC4: return "media";
        case 0xC5: return "duplex";
        case 0xF2: return "slot";
        case 0xE7: return "size";
        case 0xDE: return "rotation";
        case 0xC8: return command == 0x03 ? "orientation" : "C8";
        case 0xCA: return "offset";
        case 0xCB: return "colour";
        case 0xE6: return "depth";
        case 0xE5: return command == 0x61 ? "space" : "plane";
        case 0xE4: return "eop";
        case 0xE3: return "band";
        case 0xE8: return "pos";
        case 0xE1: return "compression";
        case 0xD7: return "size";
        default: return nullptr;
    }
}

}  // namespace

// The first match wins when an identifier is repeated. The pointer goes into the attribute list
// and lasts only until that list changes.
const Attribute *Command::Find(uint8_t id) const {
    for (const Attribute &a : attributes) {
        if (a.id == id) return &a;
    }
    return nullptr;
}

int64_t Command::Value(uint8_t id, size_t index, int64_t fallback) const {
    const Attribute *a = Find(id);
    // A missing attribute and a missing value both give the fallback, so code that must know
    // whether the attribute was sent uses Find, as the plane choice in DecodePluv does.
    if (a == nullptr || index >= a->values.size()) return fallback;
    return a->values[index];
}

const char *CommandName(uint8_t code) {
    // The begin codes 01, 02 and 03 differ from their end codes only in bit 0x10, which
    // MissingClose relies on.
    switch (code) {
        case 0x01: return "BeginJob";
        case 0x11: return "EndJob";
        case 0x02: return "BeginMedia";
        case 0x12: return "EndMedia";
        case 0x51: return "SetPaperSource";
        case 0x03: return "BeginPage";
        case 0x13: return "EndPage";
        case 0x53: return "BlankPage";
        case 0x61: return "PrepareHalftoneImage";
        case 0x62: return "TransferHalftoneImage";
        default: return "?";
    }
}

// Keeps a stack of owed end commands and returns an empty string when none is left. BeginJob,
// BeginMedia, BeginPage, EndPage leave 0x11 and 0x12 on it, reported innermost first as "stream
// ends without EndMedia, EndJob".
std::string MissingClose(const ParseResult &parsed) {
    if (parsed.commands.empty()) return "no commands: the job never started";
    std::vector<uint8_t> open;  // the end commands owed, innermost last
    for (const Command &cmd : parsed.commands) {
        if (cmd.code == 0x01 || cmd.code == 0x02 || cmd.code == 0x03) {
            open.push_back(static_cast<uint8_t>(cmd.code | 0x10));
        } else if (cmd.code == 0x11 || cmd.code == 0x12 || cmd.code == 0x13) {
            if (open.empty() || open.back() != cmd.code) {
                return std::string(CommandName(cmd.code)) + " at offset " +
                       std::to_string(cmd.offset) + " closes nothing that is open";
            }
            open.pop_back();
        }
    }
    if (open.empty()) return "";
    std::string text = "stream ends without";
    for (auto end = open.rbegin(); end != open.rend(); ++end) {
        text += std::string(end == open.rbegin() ? " " : ", ") + CommandName(*end);
    }
    return text;
}

// Reads until the stream is used up; an empty stream gives no commands and no error. On failure
// the commands completed before it stay in the result and the broken one is left out. The bytes 03
// E7 85 03E8 07D0 become one BeginPage at offset 0 with length 7 and the size values 1000 and
// 2000.
ParseResult Parse(std::span<const uint8_t> stream) {
    ParseResult result;
    Cursor cur(stream);
    uint8_t next = 0;
    while (cur.Peek(next)) {
        Command cmd;
        cmd.offset = cur.pos();
        uint32_t code = 0;
        cur.U8(code);
        cmd.code = static_cast<uint8_t>(code);
        if (!IsCommand(cmd.code)) {
            result.error = "unknown command byte";
            result.errorOffset = cmd.offset;
            return result;
        }
        std::string error;
        // Attribute identifiers start at 0xC0 and the command codes lie below it, so a lower byte
        // ends the list: it is a tail marker or the next command.
        while (cur.Peek(next) && next >= 0xC0) {
            const size_t at = cur.pos();
            uint32_t id = 0;
            cur.U8(id);
            Attribute attr;
            attr.id = static_cast<uint8_t>(id);
            if (IsDirect(attr.id)) {
                uint32_t v = 0;
                if (!cur.U8(v)) error = "stream ends inside an attribute";
                attr.values = {v};
            } else if (IsFormed(attr.id)) {
                uint32_t form = 0;
                if (!cur.U8(form)) {
                    error = "stream ends inside an attribute";
                } else {
                    attr.form = static_cast<uint8_t>(form);
                    // The return value can be dropped because ReadForm sets the error text
                    // whenever it fails, and that text is tested below.
                    ReadForm(cur, attr.form, attr.values, error);
                }
            } else {
                error = "unknown attribute";
            }
            if (!error.empty()) {
                result.error = error;
                result.errorOffset = at;
                return result;
            }
            cmd.attributes.push_back(std::move(attr));
        }
        // Errors in the tail report where the tail starts, attribute errors where their attribute
        // starts.
        const size_t at = cur.pos();
        if (cmd.code == 0x61 && !ReadBlocks(cur, cmd, error)) {
            result.error = error;
            result.errorOffset = at;
            return result;
        }
        if (cmd.code == 0x62 && !ReadBandData(cur, cmd, error)) {
            result.error = error;
            result.errorOffset = at;
            return result;
        }
        cmd.length = cur.pos() - cmd.offset;
        result.commands.push_back(std::move(cmd));
    }
    return result;
}

std::string Describe(const Command &command) {
    std::string line = CommandName(command.code);
    char buf[64];
    for (const Attribute &a : command.attributes) {
        const char *name = AttributeName(command.code, a.id);
        if (name != nullptr) {
            line += ' ';
            line += name;
        } else {
            std::snprintf(buf, sizeof buf, " %02X", a.id);
            line += buf;
        }
        line += '=';
        for (size_t i = 0; i < a.values.size(); ++i) {
            std::snprintf(buf, sizeof buf, i == 0 ? "%lld" : ",%lld",
                          static_cast<long long>(a.values[i]));
            line += buf;
        }
    }
    for (size_t b = 0; b < command.blocks.size(); ++b) {
        const WordBlock &block = command.blocks[b];
        // Only the first block is labelled as parameters; each later one is printed as a plane.
        line += b == 0 ? " params=" : " plane=";
        for (size_t i = 0; i < block.words.size(); ++i) {
            std::snprintf(buf, sizeof buf, i == 0 ? "%u" : ",%u", block.words[i]);
            line += buf;
        }
        if (block.hasBytes) {
            line += " entries=";
            for (uint8_t byte : block.bytes) {
                std::snprintf(buf, sizeof buf, "%02X", byte);
                line += buf;
            }
        }
    }
    if (command.code == 0x62) {
        std::snprintf(buf, sizeof buf, " data=%zu", command.data.size());
        line += buf;
    }
    return line;
}

// Unpacks up to the next 0x80, which ends a segment here, where common PackBits skips it as a
// no-op. Output is appended to out and pos is left behind the last byte read, so repeated calls
// walk the band. Input that ends between runs returns true with sawSeparator false; input that
// ends inside a run returns false. The bytes 02 41 42 43 FE 00 80 give 41 42 43 00 00 00.
bool UnpackBitsSegment(std::span<const uint8_t> in, size_t &pos, std::vector<uint8_t> &out,
                       bool &sawSeparator) {
    sawSeparator = false;
    while (pos < in.size()) {
        const uint8_t h = in[pos++];
        if (h == 0x80) {
            sawSeparator = true;
            return true;
        }
        if (h < 0x80) {
            const size_t n = static_cast<size_t>(h) + 1;
            if (in.size() - pos < n) return false;
            out.insert(out.end(), in.begin() + static_cast<std::ptrdiff_t>(pos),
                       in.begin() + static_cast<std::ptrdiff_t>(pos + n));
            pos += n;
        } else {
            if (pos >= in.size()) return false;
            // Headers from 0x81 to 0xFF repeat one byte: 0x81 gives 128 copies and 0xFF gives 2.
            const size_t n = 257 - static_cast<size_t>(h);  // 1 - (h as signed)
            out.insert(out.end(), n, in[pos++]);
        }
    }
    return true;
}

namespace {

// Appends decoded lines to a plane, checking that they arrive in page order.
bool AddLines(DecodedPage &page, int plane, int y, int lines, size_t lineBytes,
              std::span<const uint8_t> bytes, std::string &error) {
    // Callers must pass lines times lineBytes bytes, because the line counter grows by lines
    // whatever the size of bytes.
    if (plane < 0 || plane > 3) {
        error = "plane out of range";
        return false;
    }
    // The first band of the page fixes the line length for all four planes.
    if (page.lineBytes == 0) page.lineBytes = lineBytes;
    if (lineBytes != page.lineBytes) {
        error = "line length changes within a page";
        return false;
    }
    // Each plane has its own counter, so planes may be interleaved freely while the bands of one
    // plane must follow each other: after 64 lines the next y must be 64.
    if (y != page.lines[plane]) {
        error = "band y does not follow the lines already sent";
        return false;
    }
    page.plane[plane].insert(page.plane[plane].end(), bytes.begin(), bytes.end());
    page.lines[plane] += lines;
    page.planes = std::max(page.planes, plane + 1);
    return true;
}

// Decodes one PackBits band into the page.
bool DecodePackBits(const Command &cmd, DecodedPage &page, std::string &error) {
    const int lines = static_cast<int>(cmd.Value(0xE3, 1, 0));
    const int y = static_cast<int>(cmd.Value(0xE8, 1, 0));
    // The band is first cut into segments, and their number then tells the layout: one segment is
    // a whole single-plane band, four per line are four planes.
    std::vector<std::vector<uint8_t>> segments;
    size_t pos = 0;
    bool endedWithSeparator = false;
    while (pos < cmd.data.size()) {
        std::vector<uint8_t> seg;
        bool sep = false;
        if (!UnpackBitsSegment(cmd.data, pos, seg, sep)) {
            error = "PackBits data ends inside a run";
            return false;
        }
        if (!sep) {
            error = "PackBits band does not end with 0x80";
            return false;
        }
        endedWithSeparator = true;
        segments.push_back(std::move(seg));
    }
    // A segment without a separator has already returned above, so the flag is still false only
    // for a band without data.
    if (!endedWithSeparator || lines <= 0) {
        error = "empty PackBits band";
        return false;
    }
    if (segments.size() == 1) {
        if (segments[0].size() % static_cast<size_t>(lines) != 0) {
            error = "PackBits band does not split into equal lines";
            return false;
        }
        return AddLines(page, 0, y, lines, segments[0].size() / static_cast<size_t>(lines),
                        segments[0], error);
    }
    if (segments.size() != static_cast<size_t>(lines) * 4) {
        error = "PackBits band has neither one nor four planes per line";
        return false;
    }
    const size_t lineBytes = segments[0].size();
    // Segments run line by line with the planes inside each line, so plane 1 of a two-line band
    // takes segments 1 and 5.
    for (int p = 0; p < 4; ++p) {
        std::vector<uint8_t> plane;
        for (int l = 0; l < lines; ++l) {
            const std::vector<uint8_t> &seg =
                segments[static_cast<size_t>(l) * 4 + static_cast<size_t>(p)];
            if (seg.size() != lineBytes) {
                error = "PackBits plane lines differ in length";
                return false;
            }
            plane.insert(plane.end(), seg.begin(), seg.end());
        }
        if (!AddLines(page, p, y, lines, lineBytes, plane, error)) return false;
    }
    return true;
}

// Reads a little-endian 32-bit value.
uint32_t Le32(std::span<const uint8_t> b, size_t at) {
    // The length in the band frame is little-endian, unlike the fields Cursor reads. The caller
    // must have checked that four bytes exist at the offset.
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// Checks the frame around one chunk of band-codec output; the codec bytes on success.
bool PluvFrame(const Command &cmd, std::span<const uint8_t> &codec, std::string &error) {
    // The frame is 8 parameter bytes, a more-flag, a 4-byte length, the codec bytes, a 4-byte end
    // mark when the flag is 0, and a closing 0x80. The codec view is set only when every check
    // passes, and it points into the band data.
    const std::span<const uint8_t> f = cmd.data;
    if (f.size() < 14) {
        error = "band frame shorter than its fixed part";
        return false;
    }
    const uint8_t more = f[8];
    if (more > 1) {
        error = "band frame more-flag is neither 0 nor 1";
        return false;
    }
    const uint32_t n4 = Le32(f, 9);
    if (n4 < 4) {
        error = "band frame length below 4";
        return false;
    }
    const size_t n = n4 - 4;
    // The length field is 4 above the codec size: a field of 104 means 100 codec bytes and a frame
    // of 114 bytes with the flag set or 118 without.
    const size_t expected = n + (more ? 14 : 18);
    if (f.size() != expected) {
        error = "band frame length disagrees with the band size";
        return false;
    }
    if (!more) {
        const uint8_t *tail = &f[13 + n];
        if (!(tail[0] == 0xBD && tail[1] == 0x3C && tail[2] == 0xBC &&
              (tail[3] == 0xBC || tail[3] == 0xDC))) {
            error = "band frame end mark is wrong";
            return false;
        }
    }
    if (f[f.size() - 1] != 0x80) {
        error = "band frame does not end with 0x80";
        return false;
    }
    codec = f.subspan(13, n);
    return true;
}

// Decodes one framed band-codec chunk into the page.
bool DecodePluv(const Command &cmd, DecodedPage &page, const DecodeOptions &options,
                std::string &error) {
    const std::span<const uint8_t> f = cmd.data;
    std::span<const uint8_t> codec;
    // Must come before the copy below, as it proves that the 8 parameter bytes are present.
    if (!PluvFrame(cmd, codec, error)) return false;
    if (options.pluvDecode == nullptr) {
        error = "no band-codec decoder given";
        return false;
    }
    std::array<uint8_t, 8> params{};
    std::copy(f.begin(), f.begin() + 8, params.begin());
    const int lines = static_cast<int>(cmd.Value(0xE3, 1, 0));
    const int width = static_cast<int>(cmd.Value(0xE3, 0, 0));
    const int y = static_cast<int>(cmd.Value(0xE8, 1, 0));

    int plane = -1;
    if (cmd.Find(0xE5) != nullptr) {
        plane = static_cast<int>(cmd.Value(0xE5));
    } else {
        // Without a plane attribute the first plane whose line count equals y takes the band; with
        // plane 0 at 64 lines and the rest at 0, y 0 means plane 1.
        for (int p = 0; p < 4; ++p) {
            if (page.lines[p] == y) {
                plane = p;
                break;
            }
        }
    }
    if (plane < 0) {
        error = "band y fits no plane";
        return false;
    }
    if (page.depth < 1 || page.depth > 8) {
        error = "band depth outside 1 to 8 bits";
        return false;
    }
    // A band can hold no more than its width allows; anything larger is not a band of this page.
    constexpr size_t kMaxBandBytes = size_t{1} << 28;
    const size_t widest = (static_cast<size_t>(width) * static_cast<size_t>(page.depth) + 7) / 8;
    if (widest * static_cast<size_t>(lines) > kMaxBandBytes ||
        options.pluvLineBytes * static_cast<size_t>(lines) > kMaxBandBytes) {
        error = "band larger than any page";
        return false;
    }
    std::vector<uint8_t> out;
    // The line length comes from the caller's option, else from earlier bands of the page, else it
    // is searched for below.
    size_t lineBytes = options.pluvLineBytes != 0 ? options.pluvLineBytes : page.lineBytes;
    if (lineBytes > widest) {
        error = "band line longer than its width";
        return false;
    }
    if (lineBytes != 0) {
        if (!options.pluvDecode(codec, params, lineBytes, lines, out)) {
            error = "band codec stream does not decode";
            return false;
        }
    } else {
        bool decoded = false;
        // The widest line is tried first, then up to 31 shorter ones, so 250 runs down to 219. The
        // decoder's success is the only test of a length. AddLines then stores the hit in the
        // page, and later bands skip the search.
        for (size_t w = widest; w > 0 && widest - w < 32; --w) {
            out.clear();
            if (options.pluvDecode(codec, params, w, lines, out)) {
                lineBytes = w;
                decoded = true;
                break;
            }
        }
        if (!decoded) {
            error = "band codec stream decodes at no line length";
            return false;
        }
    }
    return AddLines(page, plane, y, lines, lineBytes, out, error);
}

// A page sent whole: raw lines (compression 0) or one MMR (CCITT T.6) page (compression 4).
bool DecodeWholePage(const Command &cmd, DecodedPage &page, std::string &error) {
    const int width = static_cast<int>(cmd.Value(0xE3, 0, 0));
    const int lines = static_cast<int>(cmd.Value(0xE3, 1, 0));
    const int y = static_cast<int>(cmd.Value(0xE8, 1, 0));
    if (width <= 0 || lines <= 0 || width % 8 != 0) {
        error = "whole-page band without a byte-wide geometry";
        return false;
    }
    const size_t lineBytes = static_cast<size_t>(width) / 8;
    if (cmd.Value(0xE1) == 0) {
        if (cmd.data.size() != lineBytes * static_cast<size_t>(lines)) {
            error = "raw band size differs from its geometry";
            return false;
        }
        return AddLines(page, 0, y, lines, lineBytes, cmd.data, error);
    }
    // DecodeRaster calls this for codes 0 and 4 only, so what is left here is MMR. T.6 data carry
    // no dimensions, so the band geometry supplies them.
    const auto decoded = zv::testing::tiffDecodeG4(cmd.data, static_cast<uint32_t>(width),
                                                   static_cast<uint32_t>(lines));
    if (!decoded || decoded->size() != lineBytes * static_cast<size_t>(lines)) {
        error = "MMR page does not decode";
        return false;
    }
    return AddLines(page, 0, y, lines, lineBytes, *decoded, error);
}

// The JBIG bands of a page form one image; decoded once the page ends.
bool DecodeJbigPage(DecodedPage &page, std::vector<uint8_t> &jbig, int firstY, std::string &error) {
    if (jbig.empty()) return true;
    // The image header gives width and height (big-endian, after four bytes); a size no page
    // can have is refused before the decoder allocates it.
    if (jbig.size() < 20) {
        error = "JBIG data shorter than its header";
        return false;
    }
    const auto be32 = [&](size_t at) {
        return static_cast<uint32_t>(jbig[at]) << 24 | static_cast<uint32_t>(jbig[at + 1]) << 16 |
               static_cast<uint32_t>(jbig[at + 2]) << 8 | jbig[at + 3];
    };
    if (be32(4) == 0 || be32(4) > 65535u * 8 || be32(8) == 0 || be32(8) > 65535u) {
        error = "JBIG image larger than any page";
        return false;
    }
    const auto image = zv::testing::jbigDecode(jbig);
    // Emptied so the next page gathers from scratch and takes its own first y; DecodeRaster uses
    // an empty buffer as the sign of a first band.
    jbig.clear();
    if (!image || image->width == 0) {
        error = "JBIG data does not decode";
        return false;
    }
    const size_t lineBytes = (image->width + 7) / 8;
    return AddLines(page, 0, firstY, static_cast<int>(image->height), lineBytes, image->bits,
                    error);
}

}  // namespace

// Holds at most one open page; bands and preparations outside one are errors. The first failing
// band ends the walk with its offset in the error text, and the result keeps what was decoded
// until then.
DecodeResult DecodeRaster(const ParseResult &parsed, const DecodeOptions &options) {
    DecodeResult result;
    if (!parsed.ok()) {
        result.error = "stream does not parse: " + parsed.error;
        return result;
    }
    DecodedPage *page = nullptr;
    std::vector<uint8_t> jbig;
    int jbigY = 0;
    for (const Command &cmd : parsed.commands) {
        switch (cmd.code) {
            case 0x03: {
                result.pages.emplace_back();
                // Taken anew after each emplace_back, since growing the vector may move the pages
                // and leave an older pointer dangling.
                page = &result.pages.back();
                int w = static_cast<int>(cmd.Value(0xE7, 0, 0));
                int h = static_cast<int>(cmd.Value(0xE7, 1, 0));
                const int64_t rotation = cmd.Value(0xDE, 0, 0);
                // For rotation values 1 and 3 the page is recorded with its sides swapped: 1000 by
                // 2000 becomes 2000 by 1000.
                if (rotation == 1 || rotation == 3) std::swap(w, h);
                page->width = w;
                page->height = h;
                break;
            }
            case 0x61:
                if (page == nullptr) {
                    result.error = "halftone image outside a page";
                    return result;
                }
                // DecodePluv sizes its lines from this depth, so the preparation has to come
                // before the bands.
                page->depth = static_cast<int>(cmd.Value(0xE6, 0, 0));
                break;
            case 0x13:
                if (page != nullptr && !DecodeJbigPage(*page, jbig, jbigY, result.error))
                    return result;
                page = nullptr;
                break;
            case 0x62: {
                if (page == nullptr) {
                    result.error = "band outside a page";
                    return result;
                }
                page->bands++;
                page->encodedBytes += cmd.data.size();
                const int64_t compression = cmd.Value(0xE1);
                bool ok = false;
                if (compression == 1) {
                    ok = DecodePackBits(cmd, *page, result.error);
                } else if (compression == 3) {
                    ok = DecodePluv(cmd, *page, options, result.error);
                } else if (compression == 0 || compression == 4) {
                    ok = DecodeWholePage(cmd, *page, result.error);
                } else if (compression == 5) {
                    // The gathered image is placed at the y of its first band; the y of later ones
                    // is not looked at.
                    if (jbig.empty()) jbigY = static_cast<int>(cmd.Value(0xE8, 1, 0));
                    jbig.insert(jbig.end(), cmd.data.begin(), cmd.data.end());
                    ok = jbig.size() <= (size_t{1} << 28);
                    if (!ok) result.error = "JBIG page larger than any page";
                } else {
                    result.error = "compression " + std::to_string(compression) + " is not decoded";
                }
                if (!ok) {
                    char at[48];
                    std::snprintf(at, sizeof at, " (band at offset %zu)", cmd.offset);
                    result.error += at;
                    return result;
                }
                break;
            }
            default: break;
        }
    }
    return result;
}

// Opens the frame check to readers outside this source, such as TakeBand. The codec bytes are a
// view into the command's data, and success means that at least 14 frame bytes exist.
bool BandCodecBytes(const Command &command, std::span<const uint8_t> &codec, std::string &error) {
    return PluvFrame(command, codec, error);
}

}  // namespace zvstream
