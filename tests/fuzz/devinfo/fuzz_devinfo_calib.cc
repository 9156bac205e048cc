// One calibration fetch over fuzzed printer replies and fuzzed cache files: the entry reply, the
// cached entry file, the cached data file and the data reply all come from the input, the get
// flags from its last bytes. The wrapper library is linked in and bound directly.
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "comm/common/bidi_handle.h"
#include "devinfo/calib_cache.h"
#include "devinfo/info_cache.h"
#include "devinfo/info_session.h"

namespace {

std::string gEntryReply;
volatile uint8_t gSink;

// Reads every byte of a block, so that a block shorter than it claims is caught.
void zTouch(const void *block, int64_t length) {
    uint8_t sum = 0;
    for (int64_t i = 0; i < length; ++i) sum ^= static_cast<const uint8_t *>(block)[i];
    gSink = sum;
}

std::string gDataReply;

// The front end's request handler: the fuzzed reply of each request, none for the rest.
int32_t zFakeAdminCtrl(CommContext *, int32_t id, const char *, int32_t, char **reply,
                       int32_t *replySize) {
    const std::string *text = id == 0x1b057 ? &gEntryReply : id == 0x1b058 ? &gDataReply : nullptr;
    if (text == nullptr || text->empty()) return 0;
    *reply = static_cast<char *>(std::malloc(text->size()));
    if (*reply == nullptr) return -1;
    std::memcpy(*reply, text->data(), text->size());
    *replySize = static_cast<int32_t>(text->size());
    return 0;
}

struct Fixture {
    VlpdUtilLibrary table{};
    BidiHandleRec handle{};
    CommLibraryBinding comm{};
    InfoSessionRec session{};

    Fixture() {
#define ZV_FUZZ_BIND(name, result, params) table.name = &::name;
        ZV_VLPD_UTIL_FUNCTIONS(ZV_FUZZ_BIND)
#undef ZV_FUZZ_BIND
        handle.table = &table;
        comm.adminCtrl = &zFakeAdminCtrl;
        session.bidi = &handle;
        session.comm = &comm;
        session.commRoute = 1;
        session.twoWay = 1;
        char folder[] = "/tmp/zvfuzzcalibXXXXXX";
        if (mkdtemp(folder) != nullptr) session.cacheFolder = folder;
    }
    ~Fixture() {
        if (session.cacheFolder) std::filesystem::remove_all(*session.cacheFolder);
    }
};

// Puts a cache file in place, or removes it for an empty text.
void zPlace(const std::string &path, const std::string &text) {
    if (text.empty()) {
        unlink(path.c_str());
    } else {
        zv::devinfo::WriteCacheFile(path, text);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static Fixture fixture;
    if (!fixture.session.cacheFolder) return 0;
    FuzzedDataProvider input(data, size);
    const uint64_t flags = input.ConsumeIntegral<uint16_t>();
    gEntryReply = input.ConsumeRandomLengthString(1 << 16);
    const std::string cachedEntry = input.ConsumeRandomLengthString(1 << 16);
    const std::string cachedData = input.ConsumeRandomLengthString(1 << 16);
    gDataReply = input.ConsumeRemainingBytesAsString();

    InfoSessionRec &session = fixture.session;
    std::string entryFile;
    std::string dataFile;
    zv::devinfo::zMakeCalib3InfoFileName(&session, 1, 0, 0x10000, &entryFile);
    zv::devinfo::zMakeCalib3InfoFileName(&session, 1, 1, 0x10000, &dataFile);
    zPlace(entryFile, cachedEntry);
    zPlace(dataFile, cachedData);

    zv::devinfo::DhalfInfo info;
    void *block = nullptr;
    int64_t length = 0;
    zv::devinfo::zGetCalibration3Info(&session, 1, 0x10000, &info, &block, &length, flags);
    if (block != nullptr) zTouch(block, length);
    std::free(block);
    // The colour engine reads a fixed number of bytes of every curve.
    for (const auto *curve :
         {&info.yellow, &info.magenta, &info.cyan, &info.black, &info.yellowLite, &info.magentaLite,
          &info.cyanLite, &info.blackLite}) {
        if (curve->data != nullptr) zTouch(curve->data, zv::devinfo::kCurveMinimum);
    }
    zv::devinfo::FreeDhalfCurves(info);
    return 0;
}
