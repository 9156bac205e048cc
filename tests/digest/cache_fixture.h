// Test fixtures for the analyzer: cache files written through the XML wrapper library, a cache
// folder per test and option lists built from pairs.
#ifndef ZV_TESTS_DIGEST_CACHE_FIXTURE_H
#define ZV_TESTS_DIGEST_CACHE_FIXTURE_H

#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "comm/common/bidi_handle.h"
#include "digest/analyzer_context.h"

namespace zv::digest::testing {

using Texts = std::vector<std::string>;
using Longs = std::vector<long>;
using Value = std::variant<long, std::string, Longs, Texts>;
using Dict = std::vector<std::pair<std::string, Value>>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The driver folder of the staged build, whose "Bidi" subfolder holds the wrapper library.
std::string StagedDriverFolder();

// A BidiHandle on the staged wrapper library, released with the owner.
struct Bidi {
    BidiHandle handle;
    Bidi();
    ~Bidi();
    Bidi(const Bidi &) = delete;
    Bidi &operator=(const Bidi &) = delete;
};

// The dictionary text of `root` with one "list" dictionary per element of `list`.
std::string WriteDocument(BidiHandle bidi, const Dict &root, const std::vector<Dict> &list = {});

// A temporary cache folder removed with its files at the end.
struct CacheFolder {
    std::string path;
    CacheFolder();
    ~CacheFolder();
    void Write(const std::string &name, const std::string &text) const;
    void Remove(const std::string &name) const;
};

// A context over `folder` with the given driver name and PPD options, no readers loaded.
std::unique_ptr<AnalyzerContext> MakeContext(BidiHandle bidi, const CacheFolder &folder,
                                             const char *driverName, const Pairs &ppd = {});

// An option list holding `pairs` in order.
OptionListPtr MakeList(const Pairs &pairs);
// The pairs of an option list in order.
Pairs Items(const OptionListItem *list);
// The value of `key` in `list`, or "<absent>".
std::string ValueOf(const OptionListItem *list, const std::string &key);

}  // namespace zv::digest::testing

#endif  // ZV_TESTS_DIGEST_CACHE_FIXTURE_H
