// zvstream-dump: prints a page-data command stream one command per line and, with --decode,
// decodes every band back to raster and says what the stream holds. With --registration it
// rebuilds the planes of registration pages and, given --raster, compares them with the CUPS
// raster the job was made of. It exits 1, naming what is missing, when the stream ends inside a
// command or before the job is closed; --fragment reads a piece of a stream without the close.
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/zvstream-dump/pluv_decode.h"
#include "tools/zvstream-dump/registration_reader.h"
#include "tools/zvstream-dump/stream_reader.h"

namespace {

// Reads a whole file (or standard input for "-").
bool ReadAll(const char *path, std::vector<uint8_t> &out) {
    FILE *f = std::strcmp(path, "-") == 0 ? stdin : std::fopen(path, "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "zvstream-dump: %s: %s\n", path, std::strerror(errno));
        return false;
    }
    uint8_t buf[65536];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    // fread returns 0 both at the end and on an error, and only ferror tells them apart. Standard
    // input is left open because it was not opened here.
    const bool ok = !std::ferror(f);
    if (f != stdin) std::fclose(f);
    return ok;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: zvstream-dump [--decode] [--quiet] [--fragment] [--line-bytes N] FILE|-\n"
                 "       zvstream-dump --registration [--quiet] [--raster CUPS-RASTER] FILE|-\n"
                 "  prints one line per command; --decode also decodes the bands to raster\n"
                 "  and prints pages, bands, bytes and the compression ratio; --registration\n"
                 "  rebuilds the planes of registration pages and compares them with the\n"
                 "  banded CMYK raster given. A stream that ends before the job is closed\n"
                 "  is an error unless --fragment is given.\n");
}

// The pages of a banded CMYK raster file: per page the four planes in the stream's order
// (K, Y, M, C), each `height` lines of the plane's bytes.
struct RasterPlanes {
    // `planeBytes` is one plane's share of a raster line. A line of 2480 bytes gives 620 for each
    // of the four planes.
    unsigned width = 0, height = 0, planeBytes = 0;
    std::vector<uint8_t> planes[4];
};

// Appends one entry per page and returns false on an unreadable file, another raster layout or a
// short line. On failure `pages` may already hold earlier pages or a partial one, so the caller
// must not use it.
bool ReadRaster(const char *path, std::vector<RasterPlanes> &pages) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "zvstream-dump: %s: %s\n", path, std::strerror(errno));
        return false;
    }
    cups_raster_t *raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    cups_page_header2_t header;
    bool ok = raster != nullptr;
    // A header that can't be read ends the loop without clearing `ok`, just as the end of the file
    // does. A file cut between pages therefore shows up only through the page count that
    // Registration compares.
    while (ok && cupsRasterReadHeader2(raster, &header)) {
        // The checks run for each page. The division by 4 below relies on the line length being a
        // multiple of 4, and the height limit bounds what is reserved for the planes.
        if (header.cupsColorSpace != CUPS_CSPACE_CMYK ||
            header.cupsColorOrder != CUPS_ORDER_BANDED || header.cupsBytesPerLine % 4 != 0 ||
            header.cupsHeight > 65535) {
            std::fprintf(stderr, "zvstream-dump: %s: not banded CMYK raster\n", path);
            ok = false;
            break;
        }
        RasterPlanes page;
        page.width = header.cupsWidth;
        page.height = header.cupsHeight;
        page.planeBytes = header.cupsBytesPerLine / 4;
        std::vector<uint8_t> line(header.cupsBytesPerLine);
        for (auto &plane : page.planes) plane.reserve(size_t{page.planeBytes} * page.height);
        for (unsigned y = 0; ok && y < header.cupsHeight; ++y) {
            ok = cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) ==
                 header.cupsBytesPerLine;
            // Arriving C, M, Y, K; the stream sends K first.
            for (int p = 0; ok && p < 4; ++p) {
                // Reverses the plane order within the line. With 620 bytes per plane, p = 0 (K)
                // starts at byte 1860 and p = 3 (C) at byte 0.
                const uint8_t *from = line.data() + size_t{page.planeBytes} * (3 - p);
                page.planes[p].insert(page.planes[p].end(), from, from + page.planeBytes);
            }
        }
        pages.push_back(std::move(page));
    }
    // cupsRasterClose frees the raster stream but leaves the descriptor open, so that is closed
    // separately.
    if (raster != nullptr) cupsRasterClose(raster);
    close(fd);
    return ok;
}

// Prints what the registration pages hold; compares them with the raster when it is given.
int Registration(const zvstream::ParseResult &parsed, const char *rasterPath) {
    // Returns the exit status for main. A decoding error or an unreadable raster ends it before
    // any page is printed, while a mismatch only sets the status to 1, so the remaining pages are
    // still reported.
    const zvstream::RegistrationResult result =
        zvstream::DecodeRegistration(parsed, zvstream::PluvDecoder());
    if (!result.ok()) {
        std::fprintf(stderr, "zvstream-dump: %s\n", result.error.c_str());
        return 1;
    }
    std::vector<RasterPlanes> raster;
    if (rasterPath != nullptr && !ReadRaster(rasterPath, raster)) return 1;
    static const char kColours[] = "KYMC";
    int status = 0;
    for (size_t i = 0; i < result.pages.size(); ++i) {
        const zvstream::RegistrationPage &p = result.pages[i];
        std::printf(
            "page %zu: %dx%d, depth %d, registration: line offset %u, block width %u, "
            "extension %u lines, mask %zu bytes at %zu, image at byte %u of %zu\n",
            i + 1, p.width, p.height, p.depth, p.ajln, p.sfwd, p.exln, p.maskBytes, p.maskStart,
            p.extraBytes, p.combinedBytes);
        for (int c = 0; c < 4; ++c) {
            std::printf("  %c: %zu combined lines in %d bands, %zu runs:", kColours[c],
                        p.CombinedLines(c), p.bands, p.runs[c].size());
            // Prints each run as blocks and signed shift: 12 blocks shifted by -1 give "12x-1",
            // and no shift gives "+0".
            for (const zvstream::RegistrationRun &run : p.runs[c])
                std::printf(" %ux%+d", run.blocks, run.shift);
            std::printf("\n");
        }
        if (rasterPath == nullptr) continue;
        // The pages are matched by index. Geometry is compared first, so that planes of another
        // size get their own message instead of a plain "differ".
        if (i >= raster.size() || raster[i].width != static_cast<unsigned>(p.width) ||
            raster[i].height != static_cast<unsigned>(p.height) ||
            raster[i].planeBytes != p.imageBytes) {
            std::printf("  rebuilt planes: the raster has no page of this geometry\n");
            status = 1;
            continue;
        }
        int differing = 0;
        // Counts the planes that differ in length or in any byte. The printed line says only
        // whether there were some, not which.
        for (int c = 0; c < 4; ++c) differing += p.plane[c] != raster[i].planes[c];
        std::printf("  rebuilt planes: %s\n", differing == 0 ? "equal to the raster" : "differ");
        if (differing != 0) status = 1;
    }
    // Catches surplus raster pages, which the loop above never visits because it runs over the
    // registration pages.
    if (rasterPath != nullptr && raster.size() != result.pages.size()) {
        std::printf("rebuilt planes: %zu registration page(s) for %zu raster page(s)\n",
                    result.pages.size(), raster.size());
        status = 1;
    }
    return status;
}

}  // namespace

// Exits with 2 for a wrong command line, 1 when reading, parsing, decoding or comparing fails, and
// 0 otherwise. The steps run from cheap to costly: the whole input is read and parsed, then
// checked for its close, and only then decoded.
int main(int argc, char **argv) {
    bool decode = false;
    bool quiet = false;
    bool registration = false;
    bool fragment = false;
    const char *rasterPath = nullptr;
    zvstream::DecodeOptions options;
    options.pluvDecode = zvstream::PluvDecoder();
    const char *path = nullptr;
    // An option that needs a value matches only if another argument follows. A trailing "--raster"
    // thus falls through to the last branch and prints the usage, as does a second file name.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--decode") {
            decode = true;
        } else if (arg == "--registration") {
            registration = true;
        } else if (arg == "--raster" && i + 1 < argc) {
            rasterPath = argv[++i];
        } else if (arg == "--fragment") {
            fragment = true;
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (arg == "--line-bytes" && i + 1 < argc) {
            options.pluvLineBytes = std::strtoul(argv[++i], nullptr, 10);
        } else if (path == nullptr && (arg == "-" || arg[0] != '-')) {
            path = argv[i];
        } else {
            Usage();
            return 2;
        }
    }
    if (path == nullptr) {
        Usage();
        return 2;
    }
    std::vector<uint8_t> stream;
    if (!ReadAll(path, stream)) return 1;
    const zvstream::ParseResult parsed = zvstream::Parse(stream);
    // Printed before the parse error is looked at, so that the commands found ahead of the damage
    // are still listed. --quiet drops only this listing; the page and stream summaries further
    // down are printed regardless.
    if (!quiet) {
        for (const zvstream::Command &cmd : parsed.commands) {
            std::printf("%08zx %s\n", cmd.offset, zvstream::Describe(cmd).c_str());
        }
    }
    if (!parsed.ok()) {
        std::fprintf(stderr, "zvstream-dump: %s at offset %zu\n", parsed.error.c_str(),
                     parsed.errorOffset);
        return 1;
    }
    // --fragment excuses only the missing close. A parse error has already ended the program
    // above, with or without the option.
    if (const std::string missing = zvstream::MissingClose(parsed); !fragment && !missing.empty()) {
        std::fprintf(stderr, "zvstream-dump: %s\n", missing.c_str());
        return 1;
    }
    // Takes precedence over --decode when both are given. The --raster file is used on this path
    // only.
    if (registration) return Registration(parsed, rasterPath);
    // Without --decode the run still serves as a check, since reaching this point means that the
    // stream parsed and its close was found or excused.
    if (!decode) return 0;
    const zvstream::DecodeResult decoded = zvstream::DecodeRaster(parsed, options);
    if (!decoded.ok()) {
        std::fprintf(stderr, "zvstream-dump: %s\n", decoded.error.c_str());
        return 1;
    }
    size_t bands = 0;
    size_t raster = 0;
    size_t encoded = 0;
    for (size_t i = 0; i < decoded.pages.size(); ++i) {
        const zvstream::DecodedPage &p = decoded.pages[i];
        size_t bytes = 0;
        // Adds up the first `planes` entries only, giving the decoded size that is set against the
        // page's encoded bytes.
        for (int k = 0; k < p.planes; ++k) bytes += p.plane[static_cast<size_t>(k)].size();
        std::printf(
            "page %zu: %dx%d, depth %d, %d plane(s), %d lines, %d bands, %zu bytes "
            "encoded from %zu bytes of raster\n",
            i + 1, p.width, p.height, p.depth, p.planes, p.lines[0], p.bands, p.encodedBytes,
            bytes);
        bands += static_cast<size_t>(p.bands);
        raster += bytes;
        encoded += p.encodedBytes;
    }
    // The ratio is raster size over band data: 1000000 bytes of raster from 50000 encoded bytes
    // print as 20.0:1. A stream without band data prints 0.0 rather than dividing by zero.
    std::printf(
        "stream: %zu bytes, %zu page(s), %zu band(s), band data %zu bytes for %zu bytes "
        "of raster (ratio %.1f:1)\n",
        stream.size(), decoded.pages.size(), bands, encoded, raster,
        encoded != 0 ? static_cast<double>(raster) / static_cast<double>(encoded) : 0.0);
    return 0;
}
