// Helpers shared by the packet module's tests.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pkmodule/buftool.h"
#include "pkmodule/option_list.h"

namespace zvtest {

struct OptionListFree {
    void operator()(OptionList *list) const { option_list_free(list); }
};
using Options = std::unique_ptr<OptionList, OptionListFree>;

// An option list holding the pairs, added in order.
inline Options MakeOptions(std::initializer_list<std::pair<const char *, const char *>> pairs) {
    OptionList *list = nullptr;
    for (const auto &[key, value] : pairs) {
        option_list_add(&list, key, value, 1);
    }
    return Options(list);
}

// The packets of a chain, one byte vector per node.
inline std::vector<std::vector<uint8_t>> Packets(const buflist *chain) {
    std::vector<std::vector<uint8_t>> packets;
    for (const buflist *node = chain; node != nullptr; node = node->next) {
        packets.emplace_back(node->data, node->data + node->size);
    }
    return packets;
}

// All bytes of a chain, back to back.
inline std::vector<uint8_t> Stream(const buflist *chain) {
    std::vector<uint8_t> bytes;
    for (const auto &packet : Packets(chain)) {
        bytes.insert(bytes.end(), packet.begin(), packet.end());
    }
    return bytes;
}

// A fresh folder under the build tree, removed with the object.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string pattern = std::string(ZV_BINARY_DIR) + "/pkmodule-test-XXXXXX";
        path = mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path); }
    void Write(const std::string &name, const std::string &text) const {
        std::ofstream(path / name, std::ios::binary) << text;
    }
};

}  // namespace zvtest
