/*
 * Builds the inputs of the analyzer tests and reads their results back. WriteDocument drives the
 * wrapper library's writer from New to Destroy, with WriteValue adding each keyed value, and the
 * text it returns is what CacheFolder::Write stores as a cache file. MakeContext puts a context
 * together by hand from a handle, a folder and a list made by MakeList; Items and ValueOf turn
 * such a list back into strings. The helpers check with EXPECT, so a failure inside them is
 * recorded but does not stop the test.
 */
#include "tests/digest/cache_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace zv::digest::testing {
namespace {

// Writes one keyed value into the open dictionary.
void WriteValue(BidiHandle bidi, ZvXmlWriter *writer, const std::string &key, const Value &value) {
    // The alternatives are tried in turn. The array branches open an array under the key, add
    // elements without keys and close it again before the next key goes into the dictionary.
    if (const long *number = std::get_if<long>(&value)) {
        EXPECT_EQ(Bidi_zvxmlwrapSet_Long(bidi, writer, key.c_str(), *number), 0);
    } else if (const std::string *text = std::get_if<std::string>(&value)) {
        EXPECT_EQ(Bidi_zvxmlwrapSet_String(bidi, writer, key.c_str(), text->data(),
                                           static_cast<int>(text->size()), "UTF-8"),
                  0);
    } else if (const Longs *numbers = std::get_if<Longs>(&value)) {
        EXPECT_EQ(Bidi_zvxmlwrapSet_OpenArray(bidi, writer, key.c_str()), 0);
        for (long n : *numbers) Bidi_zvxmlwrapSet_LongToArray(bidi, writer, n);
        EXPECT_EQ(Bidi_zvxmlwrapSet_CloseArray(bidi, writer), 0);
    } else if (const Texts *texts = std::get_if<Texts>(&value)) {
        EXPECT_EQ(Bidi_zvxmlwrapSet_OpenArray(bidi, writer, key.c_str()), 0);
        for (const std::string &t : *texts) {
            Bidi_zvxmlwrapSet_StringToArray(bidi, writer, t.data(), static_cast<int>(t.size()),
                                            "UTF-8");
        }
        EXPECT_EQ(Bidi_zvxmlwrapSet_CloseArray(bidi, writer), 0);
    }
}

}  // namespace

std::string StagedDriverFolder() {
    return std::string(ZV_STAGE_DIR) + "/usr/lib/Zorvan/CUPS_QLMR";
}

Bidi::Bidi() : handle(Bidi_Create(StagedDriverFolder().c_str())) {
    // A constructor cannot use ASSERT, so a failure is recorded here and the test goes on with a
    // null handle.
    EXPECT_NE(handle, nullptr) << "the wrapper library is not staged";
}

Bidi::~Bidi() {
    Bidi_Destroy(handle);
}

std::string WriteDocument(BidiHandle bidi, const Dict &root, const std::vector<Dict> &list) {
    ZvXmlWriter *writer = Bidi_zvxmlwrapSet_New(bidi);
    EXPECT_NE(writer, nullptr);
    for (const auto &[key, value] : root) WriteValue(bidi, writer, key, value);
    for (size_t i = 0; i < list.size(); ++i) {
        // The index is the entry's position, counted from 0. Closing the dictionary below returns
        // to the root, so the next entry becomes a sibling and not a child.
        EXPECT_EQ(Bidi_zvxmlwrapSet_OpenDict(bidi, writer, "list", static_cast<int>(i)), 0);
        for (const auto &[key, value] : list[i]) WriteValue(bidi, writer, key, value);
        EXPECT_EQ(Bidi_zvxmlwrapSet_CloseDict(bidi, writer), 0);
    }
    char *text = nullptr;
    int length = 0;
    // Ends the writer and hands over its text, which this function has to free once it is copied.
    EXPECT_EQ(Bidi_zvxmlwrapSet_Destroy(bidi, writer, &text, &length, 0), 0);
    std::string document(text ? text : "", text ? static_cast<size_t>(length) : 0);
    free(text);
    return document;
}

CacheFolder::CacheFolder() {
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/zv_digest_cache_XXXXXX";
    const char *made = mkdtemp(pattern);
    EXPECT_NE(made, nullptr);
    // An empty path would turn a later Write into one at the file system root, such as
    // /Specid.xml.
    path = made ? made : "/nonexistent";
}

CacheFolder::~CacheFolder() {
    // The overload with an error code reports failures without throwing, and a destructor must not
    // throw.
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

void CacheFolder::Write(const std::string &name, const std::string &text) const {
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the analyzer opens it.
    std::ofstream(path + "/" + name, std::ios::binary | std::ios::trunc) << text;
}

void CacheFolder::Remove(const std::string &name) const {
    std::filesystem::remove(path + "/" + name);
}

std::unique_ptr<AnalyzerContext> MakeContext(BidiHandle bidi, const CacheFolder &folder,
                                             const char *driverName, const Pairs &ppd) {
    auto ctx = std::make_unique<AnalyzerContext>();
    ctx->bidi = bidi;
    ctx->cacheFolder = folder.path.c_str();
    if (driverName) ctx->driverName = driverName;
    Pairs withRoot = ppd;
    // Goes first and is added even without a driver name, so the PPD list is never empty.
    withRoot.insert(withRoot.begin(), {"ZVAnlz_DriverName", driverName ? driverName : ""});
    ctx->ppdOptions = MakeList(withRoot);
    return ctx;
}

OptionListPtr MakeList(const Pairs &pairs) {
    OptionListItem *head = nullptr;
    // Adding at the head while walking backwards keeps the order of the pairs. No pairs give a
    // null list.
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it) {
        auto *item = static_cast<OptionListItem *>(calloc(1, sizeof(OptionListItem)));
        item->key = strdup(it->first.c_str());
        item->value = strdup(it->second.c_str());
        item->next = head;
        head = item;
    }
    return OptionListPtr(head);
}

Pairs Items(const OptionListItem *list) {
    Pairs items;
    for (; list; list = list->next) {
        items.emplace_back(list->key ? list->key : "<null>", list->value ? list->value : "<null>");
    }
    return items;
}

std::string ValueOf(const OptionListItem *list, const std::string &key) {
    for (; list; list = list->next) {
        // Keys match without regard to case and the first match wins, so a duplicate goes
        // unnoticed here; Items would show it.
        if (list->key && strcasecmp(list->key, key.c_str()) == 0) {
            return list->value ? list->value : "<null>";
        }
    }
    return "<absent>";
}

}  // namespace zv::digest::testing
