// Fuzzes registration correction's job and page set-up: the parameter-file text and the job
// options are arbitrary. A set-up either fails cleanly or leaves shifts inside their window and
// run lists that cover the page's blocks exactly.
#include <unistd.h>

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

// The driver folder of the fuzz run, holding the parameter file under its default name.
const std::string &Folder() {
    // The static initialiser runs once per process, so every input reuses one directory. mkdtemp
    // overwrites the X's in place, hence the writable array.
    static const std::string folder = [] {
        char name[] = "/tmp/zv-fuzz-digreg.XXXXXX";
        const char *made = mkdtemp(name);
        if (made == nullptr) std::abort();
        return std::string(made);
    }();
    return folder;
}

// Aborting makes the fuzzer keep the input, and unlike assert it survives NDEBUG builds.
void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

// Input: the parameter-file text, a zero byte, then "key=value" options separated by newlines.
// The option "@page" gives the page words "width,lines,type,rotation".
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const auto *end = static_cast<const std::uint8_t *>(std::memchr(data, 0, size));
    // Without a zero byte the whole input is file text and no options follow. For "Fill=1", a
    // zero, then "a=b", fileBytes is 6 and the options start at index 7.
    const std::size_t fileBytes = end != nullptr ? static_cast<std::size_t>(end - data) : size;
    {
        // Truncation removes the previous input's text, and the enclosing scope closes the file,
        // flushing it before job set-up runs.
        std::ofstream file(Folder() + "/ZvQX8INK.DAT", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(fileBytes));
    }

    // Nodes keep raw pointers into these strings. A deque's push_back leaves existing elements in
    // place, whereas a growing vector would move short strings and their characters.
    std::deque<std::string> texts;
    std::vector<OptionlistEntry> nodes;
    // These values stand for whatever "@page" leaves out: "@page=100,20" yields 100, 20, 6, 0, 0.
    // The fifth word is always 0.
    int page[5] = {4958, 64, 6, 0, 0};
    std::string item;
    // Splits at the first '=', so "a=b=c" becomes key "a" and value "b=c"; an item without '=' is
    // dropped.
    auto flush = [&] {
        const auto eq = item.find('=');
        if (eq != std::string::npos) {
            if (item.compare(0, eq, "@page") == 0) {
                std::sscanf(item.c_str() + eq + 1, "%d,%d,%d,%d", &page[0], &page[1], &page[2],
                            &page[3]);
            } else {
                texts.push_back(item.substr(0, eq));
                char *key = texts.back().data();
                texts.push_back(item.substr(eq + 1));
                nodes.push_back(OptionlistEntry{key, texts.back().data(), nullptr});
            }
        }
        item.clear();
    };
    for (std::size_t i = fileBytes + 1; i < size; ++i) {
        if (data[i] == '\n') {
            // Zero bytes are skipped, since one inside an item would cut its C string short.
            flush();
        } else if (data[i] != 0) {
            item.push_back(static_cast<char>(data[i]));
        }
    }
    flush();
    texts.push_back(Folder());
    nodes.push_back(
        OptionlistEntry{const_cast<char *>("ZVDriverRootPath"), texts.back().data(), nullptr});
    // Linking waits for the last push_back, because vector growth would move the nodes and leave
    // stale next pointers.
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].next = &nodes[i + 1];

    PrinterContext context;
    context.modelIndex = getPrinterID("Zorvan LBP-C510");
    ZROEFDev device{};
    auto *gaps = static_cast<DigregGapData *>(std::calloc(1, sizeof(DigregGapData)));
    // The gaps reuse the file text's leading bytes, two for each: 5 bytes fill two gaps and calloc
    // leaves the others zero.
    for (int i = 0; i < 12 && i < static_cast<int>(fileBytes) / 2; ++i) {
        std::memcpy(&gaps->gaps[i], data + 2 * i, 2);
    }
    device.registrationData = gaps;
    // Success must replace the gap data with a DigregParamBlock, which the cast below relies on;
    // failure must leave null, as checked after this branch.
    if (pdl_startjob_for_digreg(&context, nodes.data(), &device) == 0) {
        const DigregInfo *s = context.digregInfo;
        auto *block = static_cast<DigregParamBlock *>(device.registrationData);
        Check(block != nullptr && block->shift.blockCount <= s->sgmx);
        Check(s->blockCount <= s->sgmx);
        for (int c = 0; c < 4; ++c) {
            for (int i = 0; i < s->blockCount; ++i) {
                // Adding ajln maps the window to trll through trlu - 1. With trll 0, trlu 16 and
                // ajln 8, cmdGaps spans -8 to 7 and drvGaps 0 to 15.
                Check(s->cmdGaps[c][i] >= s->trll - s->ajln);
                Check(s->cmdGaps[c][i] <= s->trlu - s->ajln - 1);
                Check(s->drvGaps[c][i] == static_cast<uint8_t>(s->cmdGaps[c][i] + s->ajln));
            }
        }
        std::memcpy(context.pageDesc, page, sizeof page);
        if (pdl_startpage_for_digreg(&context, &context.pageDesc) == 0) {
            // Left binding takes the dropped blocks out of the runs: 10 blocks with 2 dropped need
            // run lengths summing to 8, such as 5 and 3.
            int n = s->blockCount - (s->bindMode == kBindLeft ? s->droppedBlocks : 0);
            for (const ShiftRunList *list : context.digregPage->runLists) {
                Check(list != nullptr && list->count >= 1 && list->lastIndex + 1 == list->count);
                int blocks = 0;
                for (uint32_t i = 0; i < list->count; ++i) blocks += list->runs[i].length;
                Check(blocks == n);
            }
        }
        // The shift data goes first, since it is reached through the block.
        FreeDigregShiftData(&block->shift);
        std::free(block);
        device.registrationData = nullptr;
    }
    Check(device.registrationData == nullptr);
    // Ending the job must succeed even after a failed set-up.
    Check(pdl_endjob_for_digreg(&context) == 0);
    return 0;
}
