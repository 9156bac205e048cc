/*
 * Runs CCITT Group 4 data through libtiff in both directions without touching the disk. Each
 * direction writes a one-strip TIFF into a MemFile, closes the writer, rewinds and opens the same
 * bytes for reading. Decoding stores the coded strip raw and reads it back decoded; encoding does
 * the reverse, so libtiff's codec works in just one of the two steps.
 */
#include "tools/oracles/tiff_g4.h"

#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace zv::testing {
namespace {

// A growable in-memory file behind libtiff's client I/O hooks.
struct MemFile {
    std::vector<std::uint8_t> bytes;
    toff_t pos = 0;
};

tsize_t memRead(thandle_t h, tdata_t buf, tsize_t size) {
    auto *f = static_cast<MemFile *>(h);
    // At or past the end the read gives 0 bytes, which also keeps the subtraction below from
    // wrapping.
    if (f->pos >= f->bytes.size()) return 0;
    const auto n = std::min<toff_t>(static_cast<toff_t>(size), f->bytes.size() - f->pos);
    std::memcpy(buf, f->bytes.data() + f->pos, n);
    f->pos += n;
    return static_cast<tsize_t>(n);
}

tsize_t memWrite(thandle_t h, tdata_t buf, tsize_t size) {
    auto *f = static_cast<MemFile *>(h);
    const auto end = f->pos + static_cast<toff_t>(size);
    // Grows only when the write ends past the current size, since libtiff also goes back to patch
    // offsets in bytes already written. A gap left by a seek is filled with zeros.
    if (end > f->bytes.size()) f->bytes.resize(end);
    std::memcpy(f->bytes.data() + f->pos, buf, static_cast<std::size_t>(size));
    f->pos = end;
    return size;
}

toff_t memSeek(thandle_t h, toff_t off, int whence) {
    auto *f = static_cast<MemFile *>(h);
    // Any whence other than SEEK_SET and SEEK_CUR counts from the end. The position may pass the
    // end; memRead and memWrite deal with that.
    toff_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->pos : f->bytes.size();
    f->pos = base + off;
    return f->pos;
}

// The MemFile belongs to the caller, so closing the TIFF must leave its bytes for the reader that
// follows.
int memClose(thandle_t) {
    return 0;
}
toff_t memSize(thandle_t h) {
    return static_cast<MemFile *>(h)->bytes.size();
}
// Zero means the file cannot be mapped, so libtiff falls back to memRead.
int memMap(thandle_t, tdata_t *, toff_t *) {
    return 0;
}
void memUnmap(thandle_t, tdata_t, toff_t) {}

void quiet(const char *, const char *, va_list) {}

struct TiffCloser {
    void operator()(TIFF *t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

TiffPtr openMem(MemFile &f, const char *mode) {
    // These handlers are global to the process, so libtiff's messages stay silent for other users
    // of it too; failures show only in return values.
    TIFFSetErrorHandler(quiet);
    TIFFSetWarningHandler(quiet);
    return TiffPtr(TIFFClientOpen("mem", mode, &f, memRead, memWrite, memSeek, memClose, memSize,
                                  memMap, memUnmap));
}

void setG4Fields(TIFF *t, std::uint32_t width, std::uint32_t lines) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, lines);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    // One strip holds all the lines, which is why strip 0 stands for the whole page everywhere
    // below.
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, lines);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    // With white as the minimum, a 1 bit is black.
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(t, TIFFTAG_FILLORDER, FILLORDER_LSB2MSB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> tiffDecodeG4(std::span<const std::uint8_t> coded,
                                                      std::uint32_t width, std::uint32_t lines) {
    MemFile f;
    {
        // The writer is confined to this block because closing it writes the TIFF directory,
        // without which the reader could not find the strip.
        auto w = openMem(f, "w");
        if (!w) return std::nullopt;
        setG4Fields(w.get(), width, lines);
        std::vector<std::uint8_t> copy(coded.begin(), coded.end());
        if (TIFFWriteRawStrip(w.get(), 0, copy.data(), static_cast<tmsize_t>(copy.size())) < 0) {
            return std::nullopt;
        }
    }
    f.pos = 0;
    auto r = openMem(f, "r");
    if (!r) return std::nullopt;
    // Lines are whole bytes: 1600 x 10 pixels give 200 * 10 = 2000 bytes.
    const std::size_t size = static_cast<std::size_t>(width / 8) * lines;
    std::vector<std::uint8_t> out(size);
    if (size == 0) return out;
    // A short count is refused like an error, so a partly decoded page never gets out.
    if (TIFFReadEncodedStrip(r.get(), 0, out.data(), static_cast<tmsize_t>(size)) !=
        static_cast<tmsize_t>(size)) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> tiffEncodeG4(std::span<const std::uint8_t> page,
                                                      std::uint32_t width, std::uint32_t lines) {
    MemFile f;
    {
        auto w = openMem(f, "w");
        if (!w) return std::nullopt;
        setG4Fields(w.get(), width, lines);
        std::vector<std::uint8_t> copy(page.begin(), page.end());
        // Takes pixels and runs the G4 coder, unlike the raw write used for decoding.
        if (TIFFWriteEncodedStrip(w.get(), 0, copy.data(), static_cast<tmsize_t>(copy.size())) <
            0) {
            return std::nullopt;
        }
    }
    f.pos = 0;
    auto r = openMem(f, "r");
    if (!r) return std::nullopt;
    // The coded size is known only from the finished file; a strip of no bytes counts as failure.
    const tmsize_t rawSize = TIFFRawStripSize(r.get(), 0);
    if (rawSize <= 0) return std::nullopt;
    std::vector<std::uint8_t> out(static_cast<std::size_t>(rawSize));
    if (TIFFReadRawStrip(r.get(), 0, out.data(), rawSize) != rawSize) return std::nullopt;
    return out;
}

}  // namespace zv::testing
