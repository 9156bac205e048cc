// zvstream-dump: prints a page-data command stream one command per line and, with --decode,
// decodes every band back to raster and says what the stream holds.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/zvstream-dump/pluv_decode.h"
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
    const bool ok = !std::ferror(f);
    if (f != stdin) std::fclose(f);
    return ok;
}

void Usage() {
    std::fprintf(stderr,
                 "usage: zvstream-dump [--decode] [--quiet] [--line-bytes N] FILE|-\n"
                 "  prints one line per command; --decode also decodes the bands to raster\n"
                 "  and prints pages, bands, bytes and the compression ratio.\n");
}

}  // namespace

int main(int argc, char **argv) {
    bool decode = false;
    bool quiet = false;
    zvstream::DecodeOptions options;
    options.pluvDecode = zvstream::PluvDecoder();
    const char *path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--decode") {
            decode = true;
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
    std::printf(
        "stream: %zu bytes, %zu page(s), %zu band(s), band data %zu bytes for %zu bytes "
        "of raster (ratio %.1f:1)\n",
        stream.size(), decoded.pages.size(), bands, encoded, raster,
        encoded != 0 ? static_cast<double>(raster) / static_cast<double>(encoded) : 0.0);
    return 0;
}
