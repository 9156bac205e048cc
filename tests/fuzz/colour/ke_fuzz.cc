// Fuzzes the image-enhancement parameters: builder-made colour data files whose kind-6 blocks
// take their types, header words, payloads and size words from the input go through the real
// file search and loaders, and the prepared object then filters one small image.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "colour/ZvXPKE/ke_naming.h"
#include "colour/ZvXPKE/ke_object.h"
#include "tests/support/cmdf_builder.h"

namespace {

using namespace zv::test;

constexpr const char *kPrinter = "Fuzz Printer";
// The top byte of each id becomes the block type, and for type 1 the next byte becomes the
// subtype, so 0x01020000 gives type 1, subtype 2. The draw below is modulo 11, the length of this
// list; the two must change together.
constexpr uint32_t kIds[] = {0x01010000, 0x01020000, 0x02010010, 0x02010020, 0x03010000, 0x04010000,
                             0x05010000, 0x06000000, 0x07000000, 0x08000000, 0x09000000};

class Input {
public:
    Input(const uint8_t *data, std::size_t size) : p_(data), end_(data + size) {}
    bool Empty() const { return p_ >= end_; }
    // Past the end this yields 0 instead of failing, so a short input still gives every setting a
    // defined value.
    uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
    uint32_t Word() {
        // Mostly small numbers, the sizes that matter; sometimes any value.
        const uint8_t form = Byte();
        if (form & 0x80)
            return uint32_t(Byte()) << 24 | uint32_t(Byte()) << 16 | Byte() << 8 | Byte();
        // Ten bits at most: form 0x02 followed by byte 0x10 gives 0x210, and the largest result is
        // 1023.
        return uint32_t(Byte()) | (form & 0x3) << 8;
    }

private:
    const uint8_t *p_;
    const uint8_t *end_;
};

const std::string &Folder() {
    static const std::string folder = [] {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array. The
        // static initialiser runs it once per process.
        char tmpl[] = "/tmp/ke_fuzz_XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        return std::string(tmpl);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    Input in(data, size);
    const int level = in.Byte() % 8;
    const uint32_t version = in.Byte() % 3;
    const uint8_t kind6Level = in.Byte() % 3;
    // Ranges from 50 to 50 + 255 * 4 = 1070, which fits the 16-bit resolution fields filled in
    // later.
    const int reso = 50 + in.Byte() * 4;
    const uint8_t order = in.Byte() & 1 ? 2 : 0;

    std::vector<KeBlock> blocks;
    while (!in.Empty() && blocks.size() < 16) {
        const uint8_t pick = in.Byte();
        // One byte makes two choices: its value modulo 11 picks the id and its top bit decides on
        // a size word. For example 0x81 is 129, which picks entry 8 (type 7) and also sets
        // sizeWord.
        KeBlock b{kIds[pick % 11], {CmdfFamily::kImageEnhancement, kIds[pick % 11] >> 24}};
        if (b.block.type == 1) b.block.subType = (b.dataID >> 16) & 0xFF;
        const int words = in.Byte() % 10;
        for (int i = 0; i < words; ++i) b.block.header.push_back(in.Word());
        const int bytes = in.Byte() * 4;
        // Stops when the input ends, so the last payload may be shorter than drawn, while missing
        // header words are filled with zeros.
        for (int i = 0; i < bytes && !in.Empty(); ++i) b.block.payload.push_back(in.Byte());
        if (pick & 0x80) b.block.sizeWord = in.Word();
        blocks.push_back(b);
    }
    const Bytes file = KeFile(kPrinter, kind6Level, blocks);
    char sum[8];
    std::snprintf(sum, sizeof sum, "%04X", ke_NameChecksum(kPrinter));
    const std::string name = Folder() + "/ZvM5" + sum + ".DAT";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before KE_Prepare looks for it. The name is the same on every run, so truncation
    // removes the previous input's blocks.
    std::ofstream(name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));

    KEParam param{};
    param.chUILevel = static_cast<int8_t>(level);
    param.dwFuncVersion = version;
    const std::string dataDir = Folder() + "/x";
    tagKEWork *work = KE_Prepare(&param, kPrinter, 0x0100, dataDir.c_str());
    if (!work) return 0;
    KEImage image{};
    image.wWidth = 9, image.wHeight = 7;
    image.wXreso = image.wYreso = static_cast<uint16_t>(reso);
    image.chOrder = order;
    // Nine pixels take 27 bytes a line at three bytes each for order 0, and 9 bytes for order 2;
    // both buffers are sized from this.
    image.dwBytePerLine = order == 0 ? 27 : 9;
    std::vector<uint8_t> src(image.dwBytePerLine * image.wHeight), dst(src.size());
    // Depends only on the index, so a given input always filters the same pixels. Values wrap at
    // 256: index 4 gives 148 + 360 = 508, stored as 252.
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 37 + (i % 5) * 90);
    KE_Execute1PlaneS2D(work, &image, src.data(), dst.data());
    KE_Execute1PlaneS2S(work, &image, src.data());
    KE_Finish(work);
    return 0;
}
