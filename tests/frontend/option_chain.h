// Builds a host option list (OptionlistEntry chain) for tests; keys and values are owned
// copies, writable like the host's.
#ifndef ZV_TESTS_FRONTEND_OPTION_CHAIN_H
#define ZV_TESTS_FRONTEND_OPTION_CHAIN_H

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/pdl_interface.h"

namespace zv::test {

// Turns key and value pairs into a linked list in the order they are added, and owns both the
// nodes and their text. Each string gets its own heap array, so growth of either vector moves only
// the owning pointers and the links stay valid. What head() returns lives as long as this object,
// which is why copying is deleted.
class OptionChain {
public:
    OptionChain(std::initializer_list<std::pair<std::string, std::string>> options) {
        for (const auto &[key, value] : options) add(key, value);
    }
    OptionChain() = default;
    OptionChain(const OptionChain &) = delete;
    OptionChain &operator=(const OptionChain &) = delete;

    void add(const std::string &key, const std::string &value) {
        auto node = std::make_unique<OptionlistEntry>();
        node->key = own(key);
        node->value = own(value);
        // The new node ends the chain until the next add() links another behind it.
        if (!nodes_.empty()) nodes_.back()->next = node.get();
        nodes_.push_back(std::move(node));
    }
    OptionlistEntry *head() { return nodes_.empty() ? nullptr : nodes_.front().get(); }
    const OptionlistEntry &node(size_t i) const { return *nodes_.at(i); }

private:
    char *own(const std::string &text) {
        texts_.push_back(std::make_unique<char[]>(text.size() + 1));
        std::memcpy(texts_.back().get(), text.c_str(), text.size() + 1);
        return texts_.back().get();
    }
    std::vector<std::unique_ptr<OptionlistEntry>> nodes_;
    std::vector<std::unique_ptr<char[]>> texts_;
};

}  // namespace zv::test

#endif
