// Fuzzes registration correction through its five hooks: job options, page geometry, the line
// counts of every call pair and the raster and flag data are arbitrary, and the calls may come
// out of pairs. Every call either fails cleanly or leaves band images whose planes lie inside
// their buffers with whole combined lines.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include "pagedata/DIGREG/digreg_state.h"
#include "pagedata/model_table.h"
#include "pagedata/printer_context.h"

namespace {

const std::string &Folder() {
    static const std::string folder = [] {
        char name[] = "/tmp/zv-fuzz-digreg-band.XXXXXX";
        const char *made = mkdtemp(name);
        if (made == nullptr) std::abort();
        std::ofstream(std::string(made) + "/ZvQX8INK.DAT") << "Fill=1,2,3,4\nText=5\n";
        return std::string(made);
    }();
    return folder;
}

void Check(bool condition) {
    if (!condition) std::abort();
}

// Reads the input's bytes in turn; past its end every byte is zero.
struct Reader {
    const std::uint8_t *data;
    std::size_t size, at = 0;
    std::uint8_t Byte() { return at < size ? data[at++] : 0; }
    unsigned Word() { return Byte() | static_cast<unsigned>(Byte()) << 8; }
    void Fill(std::vector<std::uint8_t> &out) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = size == 0 ? 0 : data[(at + i) % size];
        }
        at += std::min(out.size(), size - std::min(at, size));
    }
};

// Takes the band images as the page data generator does, checking their layout.
void Drain(PrinterContext &context) {
    HTIBandSet *set = context.digregPage;
    Check(set->entryCount >= 0 && set->entryCount <= DIGREG_MAX_ENTRIES);
    if (!set->ready) return;
    for (int i = 0; i < set->entryCount; ++i) {
        HTI &entry = set->entries[i];
        Check(entry.buffer != nullptr);
        for (const HTIPlane &plane : entry.planes) {
            if (plane.data == nullptr) continue;
            Check(plane.bytes == plane.lines * static_cast<std::uint32_t>(set->combinedLineBytes));
            Check(plane.data >= entry.buffer &&
                  plane.data + plane.bytes <= entry.buffer + entry.totalBytes);
            // Touch every byte so that a plane outside its buffer is reported.
            volatile std::uint8_t sink = 0;
            for (std::uint32_t b = 0; b < plane.bytes; ++b) sink = sink ^ plane.data[b];
        }
        std::free(entry.buffer);
        entry = HTI{};
    }
    set->entryCount = 0;
    set->ready = 0;
}

}  // namespace

// Input: "key=value" options separated by newlines, a zero byte, then the page (width, lines,
// type, gutter and binding bytes) and the calls, each a byte of lines and mode and its data.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const auto *end = static_cast<const std::uint8_t *>(std::memchr(data, 0, size));
    const std::size_t optionBytes = end != nullptr ? static_cast<std::size_t>(end - data) : size;
    std::deque<std::string> texts;
    std::vector<OptionlistEntry> nodes;
    std::string item;
    auto flush = [&] {
        const auto eq = item.find('=');
        if (eq != std::string::npos) {
            texts.push_back(item.substr(0, eq));
            char *key = texts.back().data();
            texts.push_back(item.substr(eq + 1));
            nodes.push_back(OptionlistEntry{key, texts.back().data(), nullptr});
        }
        item.clear();
    };
    for (std::size_t i = 0; i < optionBytes; ++i) {
        if (data[i] == '\n') {
            flush();
        } else {
            item.push_back(static_cast<char>(data[i]));
        }
    }
    flush();
    texts.push_back(Folder());
    nodes.push_back(
        OptionlistEntry{const_cast<char *>("ZVDriverRootPath"), texts.back().data(), nullptr});
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].next = &nodes[i + 1];

    Reader in{data, size, std::min(size, optionBytes + 1)};
    static constexpr int kTypes[] = {3, 4, 5, 6, 7, 8, 131, 132, 133, 134, 135, 136};
    const int width = 1 + static_cast<int>(in.Word() % 2400);
    const int lines = 1 + static_cast<int>(in.Word() % 700);
    const int type = kTypes[in.Byte() % 12];

    PrinterContext context;
    context.modelIndex = getPrinterID("Zorvan LBP-C510");
    ZROEFDev device{};
    auto *gaps = static_cast<DigregGapData *>(std::calloc(1, sizeof(DigregGapData)));
    for (std::int16_t &gap : gaps->gaps) gap = static_cast<std::int16_t>(in.Word());
    device.registrationData = gaps;
    if (pdl_startjob_for_digreg(&context, nodes.data(), &device) == 0) {
        int page[5] = {width, lines, type, 0, 0};
        std::memcpy(context.pageDesc, page, sizeof page);
        if (pdl_startpage_for_digreg(&context, &context.pageDesc) == 0) {
            const DigregInfo *s = context.digregInfo;
            const int planes = GetColorMaxCount(s);
            for (int call = 0; call < 64 && in.at < in.size; ++call) {
                const std::uint8_t head = in.Byte();
                const int n = head & 0x3F;
                const int planeBytes = std::max(1, (width * s->depth + 7) / 8 + in.Byte() % 3 - 1);
                const int flagBytes = std::max(1, (width + 1) / 2 + in.Byte() % 3 - 1);
                std::vector<std::uint8_t> raster(static_cast<std::size_t>(n) * planes * planeBytes);
                std::vector<std::uint8_t> flags(static_cast<std::size_t>(n) * flagBytes);
                in.Fill(raster);
                in.Fill(flags);
                bool failed = false;
                if ((head & 0x80) == 0) {
                    failed = pdl_rasterdata_for_digreg(&context, raster.data(), planeBytes, n) != 0;
                }
                if (!failed && (head & 0x40) == 0) {
                    failed = pdl_interpdata_for_digreg(&context, flags.data(), flagBytes, n) != 0;
                    if (!failed) Drain(context);
                }
                if (failed) break;
            }
        }
        auto *block = static_cast<DigregParamBlock *>(device.registrationData);
        FreeDigregShiftData(&block->shift);
        std::free(block);
        device.registrationData = nullptr;
    }
    std::free(device.registrationData);
    Check(pdl_endjob_for_digreg(&context) == 0);
    return 0;
}
