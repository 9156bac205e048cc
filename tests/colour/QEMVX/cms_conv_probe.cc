// Runs the finishing converters over colours from a file, for the Python reference
// (cms_conv_reference.py): probe LUT COLOURS OUT. LUT holds 4096 little-endian node words,
// COLOURS little-endian colour words. For each converter of the list and each of its orders OUT
// receives the single-colour results (4 bytes each), then the line result of all colours as
// pixels of that order (destination prefilled with 0xEE). Each run starts with a fresh cache.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "colour/QEMVX/cms_conv.h"

namespace {

struct Converter {
    LPFN_CMSCONV1C single;
    LPFN_CMSCONV1R line;
    bool threeChannel;
};

#define ZV_PROBE(name, three) \
    { CmsConv_1C_##name, CmsConv_1R_##name, three }
const Converter kConverters[] = {
    ZV_PROBE(3ch_sRGBtodRGB, true),      ZV_PROBE(3ch_sRGBtodRGB_2, true),
    ZV_PROBE(3ch_sRGBtoKWTRGB, true),    ZV_PROBE(3ch_sRGBtoKWTGray, true),
    ZV_PROBE(3ch_KWTRGBtoKWTGray, true), ZV_PROBE(3ch_dRGBtodGray, true),
    ZV_PROBE(3ch_sRGBtodGray, true),     ZV_PROBE(3ch_sRGBtodGray_2, true),
    ZV_PROBE(3ch_sRGBtoGray, true),      ZV_PROBE(3ch_NTSCTEMStoGray, true),
    ZV_PROBE(3ch_NTSCPCLtoGray, true),   ZV_PROBE(3ch_AverageGray, true),
    ZV_PROBE(1ch_sRGBtoKWTGray, false),  ZV_PROBE(1ch_KWTRGBtoKWTGray, false),
    ZV_PROBE(1ch_sRGBtoGray, false),     ZV_PROBE(1ch_NTSCTEMStoGray, false),
    ZV_PROBE(1ch_NTSCPCLtoGray, false),  ZV_PROBE(1ch_NewNTSCPCLtoGray, false),
    ZV_PROBE(1ch_dRGBtodGray, false),    ZV_PROBE(1ch_sRGBtodGray, false),
    ZV_PROBE(1ch_sRGBtodGray_2, false),  ZV_PROBE(1ch_AverageGray, false),
};
#undef ZV_PROBE

std::vector<uint8_t> Read(const char *path) {
    std::vector<uint8_t> bytes;
    if (FILE *f = std::fopen(path, "rb")) {
        uint8_t buffer[65536];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return bytes;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) return 2;
    std::vector<uint8_t> lut = Read(argv[1]);
    const std::vector<uint8_t> colourBytes = Read(argv[2]);
    if (lut.size() != 16384 || colourBytes.size() % 4 != 0) return 2;
    const std::size_t count = colourBytes.size() / 4;
    std::vector<uint32_t> colours(count);
    std::memcpy(colours.data(), colourBytes.data(), colourBytes.size());
    FILE *out = std::fopen(argv[3], "wb");
    if (out == nullptr) return 2;
    for (const Converter &c : kConverters) {
        for (int order = c.threeChannel ? 0 : 3; order < (c.threeChannel ? 3 : 6); ++order) {
            auto object = std::make_unique<DRASK_OBJ>();
            std::vector<CMSCOLORCACHE> cache(kColorCacheEntries);
            object->obj[1].u.G.lpLut = lut.data();
            object->obj[1].u.G.lpdt_ColorCache = cache.data();
            std::vector<uint32_t> results(count);
            for (std::size_t i = 0; i < count; ++i)
                results[i] = c.single(object.get(), colours[i], 1, order);
            std::fwrite(results.data(), 4, count, out);
            std::fill(cache.begin(), cache.end(), CMSCOLORCACHE{});
            const bool four = order == 2 || order == 5;
            const std::size_t size = four ? 4 : 3;
            std::vector<uint8_t> line(count * size);
            for (std::size_t i = 0; i < count; ++i) std::memcpy(&line[i * size], &colours[i], size);
            std::vector<uint8_t> result(c.threeChannel ? line.size() : count, 0xEE);
            c.line(object.get(), line.data(), result.data(), int(count), 1, order);
            std::fwrite(result.data(), 1, result.size(), out);
        }
    }
    std::fclose(out);
    return 0;
}
