/*
 * Merges the option sources into one list, whose order settles which value of a repeated key is
 * found first, then turns such a list into a linked chain of C strings. The chain copies every
 * text, so the list may go once the constructor returns. The chain object itself must outlive
 * every use of its head.
 */
#include "platform/hostfilter/job_options.h"

#include <algorithm>
#include <cstring>

#include "frontend/job_keys.h"

namespace zv::hostfilter {

bool isPpdOnlyKey(std::string_view key) {
    return jobkeys::isGuardedKey(key);
}

std::vector<KeyValue> assembleOptions(const OptionSources &sources,
                                      std::vector<std::string> *dropped) {
    std::vector<KeyValue> options;
    // First in the list, so no later entry of the same key can win a first-match lookup.
    options.emplace_back("ZVJobUser", sources.user);
    options.insert(options.end(), sources.markedChoices.begin(), sources.markedChoices.end());
    for (const KeyValue &option : sources.jobOptions) {
        if (isPpdOnlyKey(option.first)) {
            if (dropped != nullptr) dropped->push_back(option.first);
            continue;
        }
        // A PPD option reaches the list as its marked choice, which the job's value has set.
        bool isPpdOption = std::any_of(sources.markedChoices.begin(), sources.markedChoices.end(),
                                       [&](const KeyValue &c) { return c.first == option.first; });
        if (!isPpdOption) options.push_back(option);
    }
    options.insert(options.end(), sources.ppdKeywords.begin(), sources.ppdKeywords.end());
    return options;
}

OptionChain::OptionChain(const std::vector<KeyValue> &options) {
    auto own = [this](const std::string &text) {
        // Each text has its own heap block: when this vector grows, only the owning pointers move,
        // not the characters the nodes point at.
        texts_.push_back(std::make_unique<char[]>(text.size() + 1));
        std::memcpy(texts_.back().get(), text.c_str(), text.size() + 1);
        return texts_.back().get();
    };
    // Sized in full before any address is taken, because a later reallocation would leave the next
    // pointers dangling.
    nodes_.resize(options.size());
    for (size_t i = 0; i < options.size(); ++i) {
        nodes_[i].key = own(options[i].first);
        nodes_[i].value = own(options[i].second);
        nodes_[i].next = i + 1 < options.size() ? &nodes_[i + 1] : nullptr;
    }
}

}  // namespace zv::hostfilter
