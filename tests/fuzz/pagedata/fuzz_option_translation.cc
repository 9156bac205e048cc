// Fuzzes the job option translation with arbitrary option lists: the attribute text must always
// fit its buffer and the per-plane codec parameters must be usable whenever they are accepted.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "codec/brnt_codec.h"
#include "pagedata/model_table.h"
#include "pagedata/option_translation.h"
#include "pagedata/printer_context.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    if (size < 3) return 0;
    // First bytes: model, colour, buffer size; then "key=value" items separated by newlines.
    const int model = data[0] % static_cast<int>(modelTable().size());
    const int colour = data[1] & 1;
    const int bufferSize = 16 + data[2] * 32;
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
    for (std::size_t i = 3; i < size; ++i) {
        if (data[i] == '\n')
            flush();
        else if (data[i] != 0)
            item.push_back(static_cast<char>(data[i]));
    }
    flush();
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i) nodes[i].next = &nodes[i + 1];
    const OptionlistEntry *options = nodes.empty() ? nullptr : nodes.data();

    PrinterContext context;
    context.modelIndex = model;
    std::vector<char> buffer(static_cast<std::size_t>(bufferSize));
    if (make_cups_option(options, buffer.data(), bufferSize, &context) == 1 &&
        std::strlen(buffer.data()) >= static_cast<std::size_t>(bufferSize))
        std::abort();
    if (zStartJob_PluvParam(&context, options, colour) == 1)
        for (const BrntRefParams &p : context.pluvParams)
            if (!zv::codec::refParamsUsable(p, 256)) std::abort();
    return 0;
}
