// The job-option assembly over a job's option text as CUPS hands it to the filter (argv[5]) and
// the user name before it: what the job may set, what only the PPD may, and the list the front
// end walks.
#include <cups/cups.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/hostfilter/job_options.h"

namespace {

using zv::hostfilter::KeyValue;

// A queue's PPD as the filter reads it: marked choices and main keywords, including keys that
// name code to load, which no job may override.
const std::vector<KeyValue> kMarked = {
    {"PageSize", "A4"}, {"ZVColorMode", "Mono"}, {"Duplex", "None"}};
const std::vector<KeyValue> kKeywords = {{"ZVDriverRootPath", "/usr/lib/Zorvan/CUPS_QLMR/"},
                                         {"ZV_PdlWrapper_PdlPath", "libzorvanlumor"},
                                         {"ZVNeedInterpData", "False"}};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Command-line arguments end at their first zero byte.
    std::string input(reinterpret_cast<const char *>(data), size);
    input.resize(std::min(input.size(), input.find('\0')));
    // The user name ends at the first newline; the rest is the job's option text.
    const size_t cut = input.find('\n');
    zv::hostfilter::OptionSources sources;
    sources.user = cut == std::string::npos ? std::string() : input.substr(0, cut);
    const std::string text = cut == std::string::npos ? input : input.substr(cut + 1);
    sources.markedChoices = kMarked;
    sources.ppdKeywords = kKeywords;
    cups_option_t *options = nullptr;
    const int count = cupsParseOptions(text.c_str(), 0, &options);
    for (int i = 0; i < count; ++i)
        sources.jobOptions.emplace_back(options[i].name, options[i].value);
    cupsFreeOptions(count, options);

    std::vector<std::string> dropped;
    const std::vector<KeyValue> assembled = zv::hostfilter::assembleOptions(sources, &dropped);
    // The user comes first and the PPD's keywords last, whatever the job says.
    if (assembled.empty() || assembled.front() != KeyValue{"ZVJobUser", sources.user})
        __builtin_trap();
    if (assembled.size() < kKeywords.size() + 1 ||
        !std::equal(kKeywords.begin(), kKeywords.end(), assembled.end() - kKeywords.size()))
        __builtin_trap();
    // Nothing of the job that only the PPD may set gets in before the PPD's own value.
    for (size_t i = 1 + kMarked.size(); i + kKeywords.size() < assembled.size(); ++i)
        if (zv::hostfilter::isPpdOnlyKey(assembled[i].first)) __builtin_trap();
    if (assembled.size() + dropped.size() >
        1 + kMarked.size() + sources.jobOptions.size() + kKeywords.size())
        __builtin_trap();

    zv::hostfilter::OptionChain chain(assembled);
    size_t walked = 0;
    for (const OptionlistEntry *node = chain.head(); node != nullptr; node = node->next, ++walked) {
        if (walked >= assembled.size() || assembled[walked].first != node->key ||
            assembled[walked].second != node->value)
            __builtin_trap();
    }
    if (walked != assembled.size()) __builtin_trap();
    return 0;
}
