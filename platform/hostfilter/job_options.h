// The option list the host filter hands the front end, assembled from the queue's PPD, the
// job's options and the authenticated user.
#ifndef ZV_PLATFORM_HOSTFILTER_JOB_OPTIONS_H
#define ZV_PLATFORM_HOSTFILTER_JOB_OPTIONS_H

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/pdl_interface.h"

namespace zv::hostfilter {

using KeyValue = std::pair<std::string, std::string>;

struct OptionSources {
    std::vector<KeyValue> ppdKeywords;    // every main keyword of the PPD with its value
    std::vector<KeyValue> markedChoices;  // every PPD option with its marked choice
    std::vector<KeyValue> jobOptions;     // the job's options (argv[5])
    std::string user;                     // the authenticated CUPS user (argv[2])
};

// True for keys a job option may not set, however the job spells them: "ZVJobUser", keys
// naming code or files to load and the debug keys (see frontend/job_keys.h).
bool isPpdOnlyKey(std::string_view key);

// The option list in lookup order (the first node of a key wins): "ZVJobUser", the marked
// choices, the job options that are neither PPD-only nor PPD options, then the PPD keywords.
// The keys of the job options left out for being PPD-only go to `dropped` when it is given.
std::vector<KeyValue> assembleOptions(const OptionSources &sources,
                                      std::vector<std::string> *dropped = nullptr);

// Owns an OptionlistEntry chain with writable copies of its keys and values.
class OptionChain {
public:
    explicit OptionChain(const std::vector<KeyValue> &options);
    OptionlistEntry *head() { return nodes_.empty() ? nullptr : &nodes_.front(); }

private:
    std::vector<std::unique_ptr<char[]>> texts_;
    std::vector<OptionlistEntry> nodes_;
};

}  // namespace zv::hostfilter

#endif
