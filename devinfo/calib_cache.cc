/*
 * Gets a halftone calibration entry from the printer, along with its calibration data if wanted,
 * and keeps both XML replies in the session's cache folder. The two public look-ups differ in the
 * file names they build and the parameters they send, and both end in zGetCalibrationInfoCommon.
 * The entry is requested from the printer every time; only the data may come from the cache, and
 * the entry's handle and time decide whether it does. Saved replies go through the same parsers as
 * fresh ones. Curves and data are malloc'd blocks that pass to the caller.
 */
#include "devinfo/calib_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/unique_fd.h"
#include "devinfo/info_cache.h"

namespace zv::devinfo {
namespace {

constexpr long kEntryRequest = 0x1b057;
constexpr long kDataRequest = 0x1b058;
constexpr size_t kPathLimit = 1023;

// Zero has no bit to test, so zGetDhalfInfo checks for it separately before it masks the flags.
constexpr uint64_t kAlways = 0;
// Each flag selects a group and not always a single item: 0x2 stands for the six time fields, 0x10
// for the four normal curves.
constexpr uint64_t kFlagSize = 0x1;
constexpr uint64_t kFlagTime = 0x2;
constexpr uint64_t kFlagCharacter = 0x4;
constexpr uint64_t kFlagType = 0x8;
constexpr uint64_t kFlagCurves = 0x10;
constexpr uint64_t kFlagLiteCurves = 0x20;
constexpr uint64_t kFlagResolution = 0x80;
constexpr uint64_t kFlagDensity = 0x100;
constexpr uint64_t kFlagMedium = 0x200;
constexpr uint64_t kFlagInputDepth = 0x400;
constexpr uint64_t kFlagOutputDepth = 0x800;

// One item of an entry reply: a number or a curve, and the get flag that selects it.
struct EntryItem {
    const char *name;
    uint64_t flag;
    // Exactly one of the two member pointers is set in each item. The reading loop tests number
    // first and takes the item for a curve when it is null.
    int64_t DhalfInfo::*number;
    DhalfCurve DhalfInfo::*curve;
};

// The names are the keys looked up in the reply, so their order here does not have to follow the
// printer's. A new field needs its key, its flag and one member pointer in this table.
constexpr EntryItem kEntryItems[] = {
    {"handle", kAlways, &DhalfInfo::handle, nullptr},
    {"size", kFlagSize, &DhalfInfo::size, nullptr},
    {"year", kFlagTime, &DhalfInfo::year, nullptr},
    {"month", kFlagTime, &DhalfInfo::month, nullptr},
    {"day", kFlagTime, &DhalfInfo::day, nullptr},
    {"hour", kFlagTime, &DhalfInfo::hour, nullptr},
    {"minute", kFlagTime, &DhalfInfo::minute, nullptr},
    {"second", kFlagTime, &DhalfInfo::second, nullptr},
    {"character", kFlagCharacter, &DhalfInfo::character, nullptr},
    {"type", kFlagType, &DhalfInfo::type, nullptr},
    {"cyan_dhalf", kFlagCurves, nullptr, &DhalfInfo::cyan},
    {"magenta_dhalf", kFlagCurves, nullptr, &DhalfInfo::magenta},
    {"yellow_dhalf", kFlagCurves, nullptr, &DhalfInfo::yellow},
    {"black_dhalf", kFlagCurves, nullptr, &DhalfInfo::black},
    {"cyan_dhalf_lite", kFlagLiteCurves, nullptr, &DhalfInfo::cyanLite},
    {"magenta_dhalf_lite", kFlagLiteCurves, nullptr, &DhalfInfo::magentaLite},
    {"yellow_dhalf_lite", kFlagLiteCurves, nullptr, &DhalfInfo::yellowLite},
    {"black_dhalf_lite", kFlagLiteCurves, nullptr, &DhalfInfo::blackLite},
    {"resolution_type", kFlagResolution, &DhalfInfo::resolutionType, nullptr},
    {"resolution_x", kFlagResolution, &DhalfInfo::resolutionX, nullptr},
    {"resolution_y", kFlagResolution, &DhalfInfo::resolutionY, nullptr},
    {"density_characteristic", kFlagDensity, &DhalfInfo::densityCharacteristic, nullptr},
    {"target_medium_type", kFlagMedium, &DhalfInfo::targetMediumType, nullptr},
    {"input_data_depth", kFlagInputDepth, &DhalfInfo::inputDataDepth, nullptr},
    {"halftone_output_data_depth", kFlagOutputDepth, &DhalfInfo::halftoneOutputDataDepth, nullptr},
};

// Releases a reader of the session's wrapper library at the end of a scope.
struct ReaderCloser {
    // The wrapper needs the session handle to destroy a reader, so the handle travels with the
    // deleter and has to outlive the reader.
    BidiHandle bidi;
    void operator()(ZvXmlReader *reader) const { Bidi_zvxmlwrapGet_Destroy(bidi, reader); }
};
using Reader = std::unique_ptr<ZvXmlReader, ReaderCloser>;

// Gives a null reader for empty text and for a length that does not fit the wrapper's int
// parameter; callers treat null as a failed parse.
Reader zOpenReader(BidiHandle bidi, const char *text, int64_t length) {
    if (text == nullptr || length <= 0 || length > INT32_MAX) return Reader(nullptr, {bidi});
    return Reader(Bidi_zvxmlwrapGet_New(bidi, text, static_cast<int>(length)), {bidi});
}

struct FreeDeleter {
    void operator()(void *block) const { std::free(block); }
};
using Block = std::unique_ptr<char, FreeDeleter>;

// The halftone part of a cache file name.
std::string_view zHalftonePart(int64_t halftoneType) {
    // Types not listed share the name "reso", so they also share a cache file when the rest of the
    // name is equal.
    switch (halftoneType) {
        case 0x20000: return "hireso";
        case 0x40000: return "grad";
        case 0x80000: return "quality";
        case 0x100000: return "errdiff";
        default: return "reso";
    }
}

std::string_view zMediumPart(int64_t mediumType) {
    // Any medium other than 36 and 10 falls under "Plane_", including the 0 of an unset type.
    if (mediumType == 36) return "Coated_";
    if (mediumType == 10) return "Flimsy_";
    return "Plane_";
}

std::string_view zDensityPart(int64_t density) {
    // Only 3 and 1 have a part of their own; every other number, 0 and 2 among them, gives
    // "Linear_".
    if (density == 3) return "Upper_";
    if (density == 1) return "Lower_";
    return "Linear_";
}

// The head of a cache file name: folder, download kind and file kind.
std::optional<std::string> zNameHead(InfoSessionRec *session, int64_t downloadType, int kind) {
    // Without a cache folder no name can be built, so both public look-ups end with -1 before the
    // printer is asked.
    if (session == nullptr || !session->cacheFolder) return std::nullopt;
    std::string name = *session->cacheFolder;
    // Any download type other than 0 counts as a download; the number itself is not part of the
    // name.
    name += downloadType != 0 ? "/CalibDownload_" : "/CalibResident_";
    name += kind == kCalibDataFile ? "CalibData_" : "DhalfList_";
    return name;
}

// Finished names look like "/CalibDownload_DhalfList_600_600_Plane_Linear_reso.xml" with
// resolution, medium and density, or "/CalibResident_CalibData_grad.xml" without them, each behind
// the cache folder.
int64_t zFinishName(std::string name, int64_t halftoneType, std::string *out) {
    name += zHalftonePart(halftoneType);
    name += ".xml";
    // A name that is too long is refused whole and out keeps its old content; cutting it could
    // make two different settings meet in one file.
    if (name.size() > kPathLimit) return -1;
    *out = std::move(name);
    return 0;
}

// The whole text of a cache file, or none.
std::optional<std::string> zReadText(InfoSessionRec *session, const std::string &path) {
    char *text = nullptr;
    int64_t length = 0;
    if (!zCalibInfoFileAccess(session, path.c_str(), 1, &text, &length)) return std::nullopt;
    // The length is passed along so that a zero byte in the file does not end the text early. The
    // block was allocated by the read and is freed here.
    std::string contents(text, static_cast<size_t>(length));
    std::free(text);
    return contents;
}

bool zWriteText(InfoSessionRec *session, const std::string &path, std::string_view text) {
    int64_t count = static_cast<int64_t>(text.size());
    // The cast is there because reading and writing share one void pointer parameter; operation 2
    // only reads through it.
    return zCalibInfoFileAccess(session, path.c_str(), 2, const_cast<char *>(text.data()),
                                &count) &&
           count == static_cast<int64_t>(text.size());
}

}  // namespace

// Each curve is reset after its block is freed, so a second call on the same object does nothing.
// Copies of an entry share the blocks, so only one of them may be passed here.
void FreeDhalfCurves(DhalfInfo &info) {
    for (DhalfCurve *curve :
         {&info.yellow, &info.magenta, &info.cyan, &info.black, &info.yellowLite, &info.magentaLite,
          &info.cyanLite, &info.blackLite}) {
        std::free(curve->data);
        *curve = DhalfCurve{};
    }
}

// Builds a request document with one number for each pair. Any failing step gives no document, so
// a request with some keys left out is not sent.
std::optional<std::string> NumberRequest(
    BidiHandle bidi, std::initializer_list<std::pair<const char *, long>> items) {
    ZvXmlWriter *writer = Bidi_zvxmlwrapSet_New(bidi);
    if (writer == nullptr) return std::nullopt;
    bool ok = true;
    for (const auto &[key, value] : items) {
        // After the first failure no further key is written, but the loop is not left with a
        // return, because the writer still has to be destroyed.
        ok = ok && Bidi_zvxmlwrapSet_Long(bidi, writer, key, value) == 0;
    }
    char *text = nullptr;
    int length = 0;
    // Destroying the writer is also what delivers the text. The call stands first in the condition
    // so that it runs even when ok is already false; behind ok it would be skipped and the writer
    // would leak.
    ok = Bidi_zvxmlwrapSet_Destroy(bidi, writer, &text, &length, 0) == 0 && ok && text != nullptr &&
         length > 0;
    std::optional<std::string> document;
    if (ok) document.emplace(text, static_cast<size_t>(length));
    std::free(text);
    return document;
}

// A curve that is absent or empty is no error: the result is 0 with an empty curve. Only null
// arguments and a failed allocation give -1.
int64_t zGetDhalfData(BidiHandle bidi, ZvXmlReader *reader, const char *name, DhalfCurve *out) {
    if (bidi == nullptr || reader == nullptr || name == nullptr || out == nullptr) return -1;
    *out = DhalfCurve{};
    void *buffer = nullptr;
    int length = 0;
    // The reading calls of the wrapper report failure with 0, while the writing calls used in
    // NumberRequest report success with 0.
    if (Bidi_zvxmlwrapGet_Binary(bidi, reader, name, &buffer, &length) == 0) {
        std::free(buffer);
        return 0;
    }
    Block owned(static_cast<char *>(buffer));
    if (owned == nullptr || length <= 0) return 0;
    // The colour engine reads a fixed number of bytes of every curve, whatever the printer sent.
    const size_t size = std::max<size_t>(static_cast<size_t>(length), kCurveMinimum);
    // calloc clears the bytes behind a short curve, so a reader of the fixed size finds zeros
    // there. The recorded length stays the one the printer sent, and the block may therefore be
    // larger than it says.
    void *copy = std::calloc(1, size);
    if (copy == nullptr) return -1;
    std::memcpy(copy, owned.get(), static_cast<size_t>(length));
    out->data = copy;
    out->length = length;
    return 0;
}

// Fills the output completely or not at all: the items are gathered in a local entry, and a
// failure frees its curves and leaves out untouched. On success the caller owns the curves and
// releases them with FreeDhalfCurves.
int64_t zGetDhalfInfo(InfoSessionRec *session, const char *reply, int64_t length, DhalfInfo *out,
                      uint64_t flags) {
    if (session == nullptr || out == nullptr) return -1;
    Reader reader = zOpenReader(session->bidi, reply, length);
    if (reader == nullptr) return -1;
    DhalfInfo work;
    bool failed = false;
    for (const EntryItem &item : kEntryItems) {
        // Items that are not selected keep their initial values. Flags of 0x12, for example, read
        // 11 items: the handle, six time fields and four curves.
        if (item.flag != kAlways && (flags & item.flag) == 0) continue;
        if (item.number != nullptr) {
            long value = 0;
            if (Bidi_zvxmlwrapGet_Long(session->bidi, reader.get(), item.name, &value, 0) == 0) {
                // A selected number has to be in the reply, unlike a curve, whose absence
                // zGetDhalfData accepts.
                failed = true;
            } else {
                work.*item.number = value;
            }
        } else if (zGetDhalfData(session->bidi, reader.get(), item.name, &(work.*item.curve)) !=
                   0) {
            failed = true;
        }
    }
    if (failed) {
        FreeDhalfCurves(work);
        return -1;
    }
    *out = work;
    return 0;
}

// Returns 0 with null data when the reply belongs to another handle or holds no data, so a caller
// has to look at the length and not only at the result. -1 means null arguments or a reply that
// could not be opened.
int64_t zGetCalibrationData(InfoSessionRec *session, int64_t handle, const char *reply,
                            int64_t length, void **data, int64_t *dataLength) {
    if (session == nullptr || data == nullptr || dataLength == nullptr) return -1;
    *data = nullptr;
    *dataLength = 0;
    Reader reader = zOpenReader(session->bidi, reply, length);
    if (reader == nullptr) return -1;
    long replied = 0;
    // The handle is compared before the data is taken, so the data of another calibration is not
    // handed out under this one.
    if (Bidi_zvxmlwrapGet_Long(session->bidi, reader.get(), "handle", &replied, 0) == 0 ||
        replied != handle) {
        return 0;
    }
    void *buffer = nullptr;
    int size = 0;
    if (Bidi_zvxmlwrapGet_Binary(session->bidi, reader.get(), "data", &buffer, &size) == 0 ||
        size <= 0) {
        std::free(buffer);
        return 0;
    }
    *data = buffer;
    *dataLength = size;
    return 0;
}

// Asks the printer for the data of one handle and writes it to dataFile. Both outputs stay empty
// unless every step succeeds, and the block then belongs to the caller.
int64_t zGetAndSaveCalibrationData(InfoSessionRec *session, const DhalfInfo &info,
                                   const std::string &dataFile, void **data, int64_t *dataLength) {
    if (session == nullptr || data == nullptr || dataLength == nullptr) return -1;
    *data = nullptr;
    *dataLength = 0;
    const auto request = NumberRequest(session->bidi, {{"handle", info.handle}});
    if (!request) return -1;
    char *reply = nullptr;
    long replyLength = 0;
    const int result = BidiControl(*session, kDataRequest, request->c_str(),
                                   static_cast<long>(request->size()), &reply, &replyLength, true);
    Block ownedReply(reply);
    // The transport's own result is passed on here, but the download step in
    // zGetCalibrationInfoCommon reduces it to -1.
    if (result != 0) return result;
    void *block = nullptr;
    int64_t blockLength = 0;
    if (zGetCalibrationData(session, info.handle, reply, replyLength, &block, &blockLength) != 0)
        return -1;
    // The whole reply is saved and not the decoded block, so that a later read can check its
    // handle and decode it in the same way. A reply without data is not written and leaves an
    // existing file as it is.
    if (blockLength != 0 &&
        !zWriteText(session, dataFile, std::string_view(reply, static_cast<size_t>(replyLength)))) {
        std::free(block);
        return -1;
    }
    *data = block;
    *dataLength = blockLength;
    return 0;
}

// True means that the two differ and the data must be downloaded again; it does not mean that the
// check passed.
bool zCheckObjectHandleAndCalibTimeStamp(const DhalfInfo &fresh, const DhalfInfo &cached) {
    // Both entries are read with the same flags. Without kFlagTime the time fields hold their
    // initial values on both sides, and the handle alone decides.
    return fresh.handle != cached.handle || fresh.year != cached.year ||
           fresh.month != cached.month || fresh.day != cached.day || fresh.hour != cached.hour ||
           fresh.minute != cached.minute || fresh.second != cached.second;
}

// Every parameter that affects the file's content here goes into its name, so two resolutions or
// media do not overwrite each other. On failure name is left unchanged.
int64_t zMakeCalib4InfoFileName(InfoSessionRec *session, int64_t downloadType, int kind,
                                int64_t halftoneType, int64_t resolutionX, int64_t resolutionY,
                                int64_t mediumType, int64_t densityCharacteristic,
                                std::string *name) {
    if (name == nullptr) return -1;
    auto head = zNameHead(session, downloadType, kind);
    if (!head) return -1;
    *head += std::to_string(resolutionX) + "_" + std::to_string(resolutionY) + "_";
    *head += zMediumPart(mediumType);
    *head += zDensityPart(densityCharacteristic);
    return zFinishName(std::move(*head), halftoneType, name);
}

// This form has no resolution, medium or density in the name, so there is one file for each
// download kind, file kind and halftone part.
int64_t zMakeCalib3InfoFileName(InfoSessionRec *session, int64_t downloadType, int kind,
                                int64_t halftoneType, std::string *name) {
    if (name == nullptr) return -1;
    auto head = zNameHead(session, downloadType, kind);
    if (!head) return -1;
    return zFinishName(std::move(*head), halftoneType, name);
}

// The cache files live beside the printer-information files and follow their rules: nothing is
// followed through a link, only regular files count, and a write replaces the file whole.
bool zCalibInfoFileAccess(InfoSessionRec *session, const char *path, int operation, void *a,
                          int64_t *b) {
    if (session == nullptr || path == nullptr) return false;
    switch (operation) {
        case 0: {
            // Opening for reading and writing means that a file without write permission counts as
            // absent. O_NONBLOCK keeps the open from waiting on a special file, which the S_ISREG
            // test then turns down.
            const zv::base::UniqueFd fd(open(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat info {};
            return fd.valid() && fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode);
        }
        case 1: {
            // For a read, a is the address of a char pointer that receives a malloc'd block, and b
            // receives the length.
            if (a == nullptr || b == nullptr) return false;
            const auto contents = ReadCacheFile(path);
            if (!contents) return false;
            // The extra byte ends the text with a zero and keeps the request above zero bytes for
            // an empty file. It is not counted in the length.
            char *copy = static_cast<char *>(std::calloc(1, contents->size() + 1));
            if (copy == nullptr) return false;
            std::memcpy(copy, contents->data(), contents->size());
            *static_cast<char **>(a) = copy;
            *b = static_cast<int64_t>(contents->size());
            return true;
        }
        case 2: {
            // For a write, a is the text itself and b is an input with its length; a negative
            // length would turn into a huge size_t.
            if (a == nullptr || b == nullptr || *b < 0) return false;
            return WriteCacheFile(
                path, std::string_view(static_cast<const char *>(a), static_cast<size_t>(*b)));
        }
        default: return false;
    }
}

// On success out owns its curves, and data, if any, is the caller's to free. A request or a parse
// that fails leaves out empty.
int64_t zGetCalibrationInfoCommon(InfoSessionRec *session, int64_t downloadType,
                                  int64_t halftoneType, int64_t resolutionX, int64_t resolutionY,
                                  int64_t mediumType, int64_t densityCharacteristic, DhalfInfo *out,
                                  void **data, int64_t *dataLength, uint64_t flags,
                                  const std::string &entryFile, const std::string &dataFile) {
    if (session == nullptr || out == nullptr) return -1;
    // Both pointers are needed to hand out data; with just one of them the call behaves as if only
    // the entry were wanted.
    const bool wantData = data != nullptr && dataLength != nullptr;
    if (wantData) {
        *data = nullptr;
        *dataLength = 0;
    }
    const auto request =
        NumberRequest(session->bidi, {{"download_type", downloadType},
                                      {"halftone_type", halftoneType},
                                      {"resolution_x", resolutionX},
                                      {"resolution_y", resolutionY},
                                      {"calib_media_type", mediumType},
                                      {"density_characteristic", densityCharacteristic}});
    if (!request) {
        *out = DhalfInfo{};
        return -1;
    }
    char *reply = nullptr;
    long replyLength = 0;
    const int sent = BidiControl(*session, kEntryRequest, request->c_str(),
                                 static_cast<long>(request->size()), &reply, &replyLength, true);
    // Ownership is taken before the result is looked at, so a reply that came with an error is
    // freed too.
    Block ownedReply(reply);
    if (sent != 0) {
        *out = DhalfInfo{};
        return sent;
    }
    DhalfInfo fresh;
    if (zGetDhalfInfo(session, reply, replyLength, &fresh, flags) != 0) {
        *out = DhalfInfo{};
        return -1;
    }
    // This view points into the reply that ownedReply holds, so it can be used up to the end of
    // the function.
    const std::string_view replyText(reply, static_cast<size_t>(replyLength));

    // Downloads the data again and, when that worked, keeps the entry it belongs to.
    void *block = nullptr;
    int64_t blockLength = 0;
    const auto download = [&]() -> int64_t {
        // The data file is written before the entry file. In the reverse order, a failed data
        // write would leave a new entry on disk, and the next call would find it matching and read
        // data that is old or not there.
        int64_t result = zGetAndSaveCalibrationData(session, fresh, dataFile, &block, &blockLength);
        if (result != 0) return -1;
        return zWriteText(session, entryFile, replyText) ? 0 : -1;
    };

    int64_t result = 0;
    // Without an entry file the data is downloaded if wanted. A call for the entry alone writes
    // nothing, so it does not leave an entry on disk that has no data beside it.
    if (!zCalibInfoFileAccess(session, entryFile.c_str(), 0, nullptr, nullptr)) {
        if (wantData) result = download();
    } else {
        const auto cachedText = zReadText(session, entryFile);
        DhalfInfo cached;
        if (!cachedText ||
            zGetDhalfInfo(session, cachedText->data(), static_cast<int64_t>(cachedText->size()),
                          &cached, flags) != 0) {
            FreeDhalfCurves(fresh);
            *out = DhalfInfo{};
            return -1;
        }
        // Only the handle and time of the cached entry are used from here on, and those are plain
        // numbers, so its curves can go before the comparison.
        FreeDhalfCurves(cached);
        if (!wantData) {
            // Only the entry was asked for.
        } else if (zCheckObjectHandleAndCalibTimeStamp(fresh, cached)) {
            result = download();
        } else if (const auto dataText = zReadText(session, dataFile)) {
            // The handle is checked again inside, against the fresh entry. A data file of another
            // handle gives result 0 with no data, and so does a data file that cannot be read,
            // since this branch is then not entered.
            result =
                zGetCalibrationData(session, fresh.handle, dataText->data(),
                                    static_cast<int64_t>(dataText->size()), &block, &blockLength);
        }
    }
    *out = fresh;
    // Because of this, the result can be -1 while out and data are both filled; the caller has to
    // release them whatever the result is.
    if (wantData && block != nullptr) {
        // A failed write of the entry file still hands out the data that came with it.
        *data = block;
        *dataLength = blockLength;
    } else {
        std::free(block);
    }
    return result;
}

int64_t zGetCalibration4Info(InfoSessionRec *session, int64_t downloadType, int64_t halftoneType,
                             int64_t resolutionX, int64_t resolutionY, int64_t mediumType,
                             int64_t densityCharacteristic, DhalfInfo *out, void **data,
                             int64_t *dataLength, uint64_t flags) {
    std::string entryFile;
    std::string dataFile;
    // Both names are built before the printer is contacted. If either fails, the outputs stay as
    // the caller set them, whereas a failed request clears them.
    if (zMakeCalib4InfoFileName(session, downloadType, 0, halftoneType, resolutionX, resolutionY,
                                mediumType, densityCharacteristic, &entryFile) != 0 ||
        zMakeCalib4InfoFileName(session, downloadType, kCalibDataFile, halftoneType, resolutionX,
                                resolutionY, mediumType, densityCharacteristic, &dataFile) != 0) {
        return -1;
    }
    return zGetCalibrationInfoCommon(session, downloadType, halftoneType, resolutionX, resolutionY,
                                     mediumType, densityCharacteristic, out, data, dataLength,
                                     flags, entryFile, dataFile);
}

int64_t zGetCalibration3Info(InfoSessionRec *session, int64_t downloadType, int64_t halftoneType,
                             DhalfInfo *out, void **data, int64_t *dataLength, uint64_t flags) {
    std::string entryFile;
    std::string dataFile;
    if (zMakeCalib3InfoFileName(session, downloadType, 0, halftoneType, &entryFile) != 0 ||
        zMakeCalib3InfoFileName(session, downloadType, kCalibDataFile, halftoneType, &dataFile) !=
            0) {
        return -1;
    }
    // The request still carries resolution, medium and density, all as 0; the file names hold none
    // of them.
    return zGetCalibrationInfoCommon(session, downloadType, halftoneType, 0, 0, 0, 0, out, data,
                                     dataLength, flags, entryFile, dataFile);
}

}  // namespace zv::devinfo
