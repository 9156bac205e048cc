// Calibration records and registration gaps for the packet module program. Every read starts
// from the analyzer's defaults for the printer family and replaces them with what the printer
// reports; whatever the printer sends is sized before the colour engine gets it, because the
// engine reads its tables at fixed lengths.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "devinfo/calib_cache.h"
#include "devinfo/info_calib.h"
#include "devinfo/info_session.h"

namespace {

// Reads calibration tables and registration gaps over the bidirectional channel into records that
// C callers own and release. A calibration read opens the printer's entry list, fetches entries
// one by one and closes the list on each path after a successful open. Types 1 to 3 go through a
// temporary three-level record whose soft-calibration tables are then copied into the user tables;
// other types, except 4, fetch user tables directly. Blocks move by pointer from entry to record,
// and the source is emptied so that each block has one owner. The gap read is a single request
// with no list and no defaults.
constexpr long kDigregRequest = 0x1b05c;

// The fourteen table pointers shared by ZRCalib3 and ZRCalib4, in record order.
template <typename Record>
void **zTablePointers(Record *record) {
    // Index 13 is the last of the fourteen slots, so the build stops if a field is added or
    // removed ahead of it. The order of the earlier fields is not checked here.
    static_assert(offsetof(Record, pCalibTable_SoftCalib_1) == 13 * sizeof(void *));
    return reinterpret_cast<void **>(record);
}

// Frees and clears the first count table pointers of a record.
template <typename Record>
void zFreeTables(Record *record, int count) {
    // Clearing each pointer after the free lets the same record be released again or filled with
    // defaults without a stale pointer.
    void **tables = zTablePointers(record);
    for (int i = 0; i < count; ++i) {
        std::free(tables[i]);
        tables[i] = nullptr;
    }
}

}  // namespace

// Frees the service's blocks in a calibration record of a kind.
extern "C" void Info_FreeCalib(int32_t kind, void *record) {
    if (record == nullptr) return;
    // The kind decides how many leading pointers are released: 4, 9 or 14. An unknown kind
    // releases nothing.
    switch (kind) {
        case 0: zFreeTables(static_cast<ZRCalib3 *>(record), 4); break;
        case 1: zFreeTables(static_cast<ZRCalib3 *>(record), 9); break;
        case 2: zFreeTables(static_cast<ZRCalib3 *>(record), 14); break;
        case 3: {
            auto *calib = static_cast<ZRCalib4 *>(record);
            zFreeTables(calib, 14);
            USERCALIBINFO *user = calib->pUserCalibInfo;
            // dwCalibrationTableNum is taken as the length of the array, so it must match what was
            // allocated. Only the tables are freed; the array and the USERCALIBINFO itself stay
            // with the caller.
            if (user != nullptr && user->lpUserCalibTable != nullptr) {
                for (uint64_t i = 0; i < user->dwCalibrationTableNum; ++i) {
                    std::free(user->lpUserCalibTable[i].lpCalibrationTable);
                    user->lpUserCalibTable[i].lpCalibrationTable = nullptr;
                }
            }
            break;
        }
        default: break;
    }
}

namespace zv::devinfo {

// Whether a downloaded table has a length the colour engine can read. A user table holds four
// curves of 2^depth 16-bit values (one curve before black-only widening); a soft-calibration
// table four curves of 1024 or 4081 values. Anything else is dropped and the defaults stay.
int64_t zValidCalibData(CalibTableKind kind, const void *data, int64_t length, int64_t inputDepth,
                        bool blackOnly) {
    // The block is only judged here, never freed, so the caller keeps ownership whatever the
    // result.
    if (data == nullptr) return -1;
    bool valid = false;
    switch (kind) {
        case CalibTableKind::User:
            // The bound comes first because the depth is used as a shift count on the next line.
            if (inputDepth >= 1 && inputDepth <= kUserDepthLimit) {
                // Bytes of one curve: depth 10 gives 1024 values, so 2048 bytes, and a table must
                // then be exactly 8192 bytes, or 2048 when black only.
                const int64_t curve = (int64_t{1} << inputDepth) * 2;
                valid = length == (blackOnly ? curve : 4 * curve);
            }
            break;
        case CalibTableKind::Soft:
            // Soft tables are either 8192 or 32648 bytes; inputDepth and blackOnly play no part
            // for them.
            valid = length == kSoftTableSmall || length == kSoftTableLarge;
            break;
    }
    if (valid) return 0;
    std::fprintf(stderr, "DEBUG: calibration table of %lld bytes dropped\n",
                 static_cast<long long>(length));
    return -1;
}

// Widens a black-only table to four colours; cyan, magenta and yellow stay zero.
int64_t zConvertCalibDataKToCMYK(void **data, int64_t length) {
    // On failure *data is unchanged and still belongs to the caller. On success the old block is
    // gone and the new one is four times length, a size the caller has to work out itself.
    if (data == nullptr || *data == nullptr || length < 1 || length > kUserCurveLimit) return -1;
    const auto n = static_cast<size_t>(length);
    void *wide = std::calloc(4, n);
    if (wide == nullptr) return -1;
    // Black is the fourth curve: with n = 2048 it fills bytes 6144 to 8191, and the zeros from
    // calloc before it are the three colours.
    std::memcpy(static_cast<char *>(wide) + 3 * n, *data, n);
    std::free(*data);
    *data = wide;
    return 0;
}

}  // namespace zv::devinfo

namespace {

using zv::devinfo::CalibTableKind;
using zv::devinfo::DhalfInfo;

constexpr long kListRequest = 0x1b056;
constexpr long kListFreeRequest = 0x1b059;
// Each flag set is sent when the list is opened and passed again with every entry read from that
// list, so both must use the same value.
constexpr uint64_t kFlagsType1 = 0xF;
constexpr uint64_t kFlagsType2 = 0x7F;
constexpr uint64_t kFlagsType3 = 0xE;
constexpr uint64_t kFlagsUser = 0xFCE;
// Halftone types. kQuality and kReso are the pair a three-level read uses when the analyzer names
// none; in the conversion to user tables kGrad picks the first soft-calibration table and kReso
// the second.
constexpr int64_t kQuality = 0x80000;
constexpr int64_t kReso = 0x10000;
constexpr int64_t kGrad = 0x40000;
// The depths the colour engine takes for tables made from soft-calibration tables.
constexpr uint32_t kFixedDepth = 10;
// What the analyzer's default soft-calibration tables hold when no size came with them.
constexpr int64_t kDefaultSoftTable = zv::devinfo::kSoftTableSmall;

// The calibration type of its decimal text; text that is no number is 0.
int32_t zCalibrationType(const char *text) {
    // from_chars takes neither leading white space nor a plus sign, so both are skipped by hand. "
    // +7x" gives 7; empty text or a number too big for 32 bits gives 0.
    const char *end = text + std::strlen(text);
    const char *begin = text;
    while (begin != end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
    if (begin != end && *begin == '+') ++begin;
    int32_t value = 0;
    if (std::from_chars(begin, end, value).ec != std::errc{}) return 0;
    return value;
}

// Asks the printer to prepare its entry list; -1 when the request cannot be made.
int zOpenList(InfoSessionRec &session, uint64_t flags) {
    // The flags travel as the single number item "getflag". A caller closes the list only when
    // this returned 0.
    const auto request =
        zv::devinfo::NumberRequest(session.bidi, {{"getflag", static_cast<long>(flags)}});
    if (!request) return -1;
    return zv::devinfo::BidiControl(session, kListRequest, request->c_str(),
                                    static_cast<long>(request->size()), nullptr, nullptr, true);
}

// Releases the printer's entry list; its result does not matter.
void zCloseList(InfoSessionRec &session) {
    zv::devinfo::BidiControl(session, kListFreeRequest, nullptr, 0, nullptr, nullptr, true);
}

// A zero-padded copy of length bytes in a block of at least minimum bytes; null on failure.
void *zPaddedCopy(const void *data, size_t length, size_t minimum) {
    // The block never ends before minimum, so a reader with a fixed length stays inside it: 8192
    // bytes with a minimum of 32648 are followed by 24456 zero bytes.
    void *copy = std::calloc(1, std::max(length, minimum));
    if (copy != nullptr && length > 0) std::memcpy(copy, data, length);
    return copy;
}

// The three user-table settings of the analyzer: {halftone type, medium type, density}.
struct Calib4Settings {
    int32_t blackOnly = 0;
    int64_t resolutionX = 0;
    int64_t resolutionY = 0;
    // Table i uses the three values from 3 * i on, so the density of the last table is table[8].
    int64_t table[9] = {};
    int64_t status = 0;
};

// Without an analyzer the settings stay all zero with status 0, which callers take as success.
Calib4Settings zCalib4Settings(InfoSessionRec &session, OptionListItem *options) {
    Calib4Settings settings;
    const AnalyzeLibraryBinding *analyzer = session.analyzer;
    if (analyzer != nullptr && analyzer->getCalib4Settings != nullptr) {
        settings.status = analyzer->getCalib4Settings(analyzer->context, options,
                                                      &settings.blackOnly, &settings.resolutionX,
                                                      &settings.resolutionY, settings.table);
    }
    return settings;
}

// Both users of the record index slots 0 to 2 without a further check, so exactly three tables are
// demanded before anything is requested or copied.
bool zHasThreeTables(const ZRCalib4 *record) {
    const USERCALIBINFO *user = record->pUserCalibInfo;
    return user != nullptr && user->dwCalibrationTableNum == 3 && user->lpUserCalibTable != nullptr;
}

// The record's defaults for a three-level read; 0.
long zCalib3Defaults(InfoSessionRec &session, OptionListItem *options, ZRCalib3 *record) {
    // The result is 0 even when no analyzer is bound and the record is left as it was, so callers
    // cannot tell defaults from a real read by the return value.
    const AnalyzeLibraryBinding *analyzer = session.analyzer;
    if (analyzer != nullptr && analyzer->createDefaultCalib3 != nullptr) {
        analyzer->createDefaultCalib3(analyzer->context, options, record);
    }
    return 0;
}

// Nothing is freed here: at both calls the current read still holds its soft-calibration blocks
// outside the record.
void zClearSoftFields(ZRCalib3 *record) {
    record->pDhalf_Y_SoftCalib = record->pDhalf_M_SoftCalib = nullptr;
    record->pDhalf_C_SoftCalib = record->pDhalf_K_SoftCalib = nullptr;
    record->pCalibTable_SoftCalib_0 = record->pCalibTable_SoftCalib_1 = nullptr;
}

// Moves the four curves of an entry into four record fields (Y, M, C, K order).
void zTakeCurves(zv::devinfo::DhalfCurve &y, zv::devinfo::DhalfCurve &m, zv::devinfo::DhalfCurve &c,
                 zv::devinfo::DhalfCurve &k, void **fields) {
    // The four target fields must lie next to each other in the record, in this order. Each source
    // curve is emptied after the move, so a later FreeDhalfCurves on the entry cannot free a block
    // the record now owns.
    zv::devinfo::DhalfCurve *curves[] = {&y, &m, &c, &k};
    for (int i = 0; i < 4; ++i) {
        fields[i] = curves[i]->data;
        *curves[i] = {};
    }
}

// Fills a three-level record in up to three stages: resident curves for type 2, the analyzer's
// choice of halftones, then two soft-calibration entries. Falling back to the defaults also
// returns 0, and sizes is written only when both entries were read.
long zGetCalib3(InfoSessionRec &session, OptionListItem *options, ZRCalib3 *record, int64_t *sizes,
                const char *text) {
    // Without two-way communication nothing can be asked, so the defaults are the whole answer.
    if (session.twoWay != 1) return zCalib3Defaults(session, options, record);
    const int32_t type = zCalibrationType(text);
    uint64_t flags = 0;
    switch (type) {
        case 1: flags = kFlagsType1; break;
        case 2: flags = kFlagsType2; break;
        case 3: flags = kFlagsType3; break;
        default: return zCalib3Defaults(session, options, record);
    }
    // The list did not open, so there is nothing to close on this path.
    if (zOpenList(session, flags) != 0) return zCalib3Defaults(session, options, record);

    int64_t status = 0;
    // What this read put into the record's current and lite fields, released again when the
    // defaults replace them.
    bool tookResident = false;
    // Only type 2 also wants the curves resident in the printer. Both entries have to be read, but
    // the record takes the eight curves of the kReso one.
    if (type == 2) {
        DhalfInfo first;
        DhalfInfo second;
        status = zv::devinfo::zGetCalibration3Info(&session, 0, kQuality, &first, nullptr, nullptr,
                                                   flags);
        if (status == 0) {
            status = zv::devinfo::zGetCalibration3Info(&session, 0, kReso, &second, nullptr,
                                                       nullptr, flags);
        }
        if (status == 0) {
            zTakeCurves(second.yellow, second.magenta, second.cyan, second.black,
                        &record->pDhalf_Y_Current);
            zTakeCurves(second.yellowLite, second.magentaLite, second.cyanLite, second.blackLite,
                        &record->pVELTRAlite_Y);
            tookResident = true;
        } else {
            status = -1;
        }
        // Whatever was moved into the record is already emptied in second, so this releases only
        // the remaining curves, including those of a read that failed halfway.
        zv::devinfo::FreeDhalfCurves(first);
        zv::devinfo::FreeDhalfCurves(second);
    }

    int64_t selected = 0;
    // These values stand when the analyzer offers no settings call; selected then stays 0 and no
    // halftone curves are handed over, only the tables.
    int64_t halftone[2] = {kQuality, kReso};
    const AnalyzeLibraryBinding *analyzer = session.analyzer;
    if (analyzer != nullptr && analyzer->getCalib3Settings != nullptr) {
        status = analyzer->getCalib3Settings(analyzer->context, options, &selected, &halftone[0],
                                             &halftone[1]);
    }
    // The first eight pointers are the four current and four lite curves. They are freed before
    // the defaults are written over them, or the blocks would be lost.
    const auto releaseResident = [&] {
        if (tookResident) zFreeTables(record, 8);
    };
    if (status != 0) {
        zCloseList(session);
        releaseResident();
        return zCalib3Defaults(session, options, record);
    }
    // A zero halftone type means there is no pair of entries to fetch. The read still succeeds,
    // with empty soft-calibration fields and any resident curves kept.
    if (halftone[0] == 0 || halftone[1] == 0) {
        zClearSoftFields(record);
        zCloseList(session);
        return 0;
    }

    DhalfInfo entries[2];
    void *data[2] = {};
    int64_t lengths[2] = {};
    for (int i = 0; i < 2; ++i) {
        void *block = nullptr;
        int64_t length = 0;
        // If either entry fails, the curves and tables of both are dropped, so the record never
        // gets half a pair. Type 2 still returns its resident curves; types 1 and 3 fall back to
        // the defaults.
        if (zv::devinfo::zGetCalibration3Info(&session, 1, halftone[i], &entries[i], &block,
                                              &length, flags) != 0) {
            for (int j = 0; j < 2; ++j) {
                zv::devinfo::FreeDhalfCurves(entries[j]);
                std::free(data[j]);
            }
            zClearSoftFields(record);
            zCloseList(session);
            if (type == 2) return 0;
            releaseResident();
            return zCalib3Defaults(session, options, record);
        }
        // A missing table or one of the wrong length does not fail the read; its slot stays null
        // with length 0.
        if (block != nullptr &&
            zv::devinfo::zValidCalibData(CalibTableKind::Soft, block, length, 0, false) == 0) {
            // Handed on at least as large as the colour engine reads it.
            data[i] = zPaddedCopy(block, static_cast<size_t>(length), zv::devinfo::kSoftTableLarge);
            // The length reported is the printer's own, not the padded one, so a small table still
            // counts as 8192 bytes.
            lengths[i] = data[i] != nullptr ? length : 0;
        }
        std::free(block);
    }

    DhalfInfo *chosen = nullptr;
    // Selected 0 means no curves. The second entry is taken only when selected matches its
    // halftone type alone; any other value, even one matching neither, takes the first.
    if (selected == 0) {
        chosen = nullptr;
    } else if (selected == halftone[1] && selected != halftone[0]) {
        chosen = &entries[1];
    } else {
        chosen = &entries[0];
    }
    if (chosen != nullptr) {
        zTakeCurves(chosen->yellow, chosen->magenta, chosen->cyan, chosen->black,
                    &record->pDhalf_Y_SoftCalib);
    } else {
        record->pDhalf_Y_SoftCalib = record->pDhalf_M_SoftCalib = nullptr;
        record->pDhalf_C_SoftCalib = record->pDhalf_K_SoftCalib = nullptr;
    }
    record->pCalibTable_SoftCalib_0 = data[0];
    record->pCalibTable_SoftCalib_1 = data[1];
    // Info_SimplexDuplex_GetCalib3Info passes null here because its caller does not want the
    // lengths.
    if (sizes != nullptr) {
        sizes[0] = lengths[0];
        sizes[1] = lengths[1];
    }
    // The chosen entry's four main curves now belong to the record and are emptied here, so this
    // frees the entry not chosen and the leftovers of both.
    zv::devinfo::FreeDhalfCurves(entries[0]);
    zv::devinfo::FreeDhalfCurves(entries[1]);
    zCloseList(session);
    return 0;
}

}  // namespace

namespace zv::devinfo {

// Fetches three entries and stores their tables only if all three reads succeed; otherwise the
// fetched blocks are freed and the record is unchanged. Returns the first non-zero result from
// opening the list, the settings or an entry.
int64_t zGetCalib4Info(InfoSessionRec *session, OptionListItem *options, int32_t type,
                       ZRCalib4 *record, uint64_t flags) {
    if (record == nullptr || session == nullptr || options == nullptr || !zHasThreeTables(record))
        return -1;
    const int opened = zOpenList(*session, flags);
    if (opened != 0) return opened;

    const Calib4Settings settings = zCalib4Settings(*session, options);
    void *tables[3] = {};
    int64_t depths[3] = {};
    DhalfInfo last;
    // A failed settings call skips the loop but still runs through the cleanup below, so the open
    // list gets closed.
    int64_t result = settings.status;
    for (int i = 0; i < 3 && result == 0; ++i) {
        DhalfInfo entry;
        void *block = nullptr;
        int64_t length = 0;
        result = zGetCalibration4Info(session, type == 5 ? 0 : 1, settings.table[3 * i],
                                      settings.resolutionX, settings.resolutionY,
                                      settings.table[3 * i + 1], settings.table[3 * i + 2], &entry,
                                      &block, &length, flags);
        FreeDhalfCurves(entry);
        if (result != 0) break;
        // Only the depth and type of the last entry are used later; its curves have just been
        // freed.
        last = entry;
        // The depth is settled before the length check because the check depends on it. For type 7
        // it is always 10, whatever the entry says.
        depths[i] = type == 7 ? int64_t{kFixedDepth} : entry.inputDataDepth;
        if (block != nullptr && length > 0 &&
            zValidCalibData(CalibTableKind::User, block, length, depths[i],
                            settings.blackOnly == 1) != 0) {
            std::free(block);
            block = nullptr;
        }
        if (block != nullptr && settings.blackOnly == 1 &&
            zConvertCalibDataKToCMYK(&block, length) != 0) {
            // A failed conversion leaves the block unconverted and still owned here; storing it
            // lets the common cleanup free it.
            tables[i] = block;
            result = -1;
            break;
        }
        tables[i] = block;
    }

    USERCALIBINFO *user = record->pUserCalibInfo;
    if (result == 0) {
        if (type == 7) {
            user->dwInputCalibrationDepth = kFixedDepth;
            user->dwOutputCalibrationDepth = kFixedDepth;
        } else {
            user->dwInputCalibrationDepth = static_cast<uint32_t>(last.inputDataDepth);
            // The output depth is the low 16 bits of the last entry's type: 0x2000A would give 10.
            user->dwOutputCalibrationDepth = static_cast<uint32_t>(last.type & 0xFFFF);
        }
        for (int i = 0; i < 3; ++i) {
            // The colour engine reads every table at the record's one input depth.
            if (tables[i] != nullptr &&
                depths[i] != static_cast<int64_t>(user->dwInputCalibrationDepth)) {
                // The last entry sets the depth: with depths 8, 10 and 10 the first table is freed
                // and its slot becomes null.
                std::fprintf(stderr, "DEBUG: calibration table %d of depth %lld dropped\n", i,
                             static_cast<long long>(depths[i]));
                std::free(tables[i]);
                tables[i] = nullptr;
            }
            user->lpUserCalibTable[i].lpCalibrationTable = tables[i];
        }
    } else {
        for (void *table : tables) std::free(table);
    }
    zCloseList(*session);
    return result;
}

// Builds the three user tables as copies, so calib3 keeps its own blocks and can be freed
// afterwards. Three slots may share one source table. Nothing in the record changes until all
// halftone types have proved usable.
int64_t zConvertCalib3ToCalib4Info(InfoSessionRec *session, OptionListItem *options,
                                   const ZRCalib3 *calib3, const int64_t *sizes, ZRCalib4 *record) {
    if (session == nullptr || options == nullptr || calib3 == nullptr || sizes == nullptr ||
        record == nullptr || !zHasThreeTables(record)) {
        return -1;
    }
    const Calib4Settings settings = zCalib4Settings(*session, options);
    if (settings.status != 0) return settings.status;
    // Both tables are required even if the settings would use only one; without them the record
    // keeps what it had and the result is still 0.
    if (calib3->pCalibTable_SoftCalib_0 == nullptr || calib3->pCalibTable_SoftCalib_1 == nullptr)
        return 0;
    void *copies[3] = {};
    bool supported = true;
    for (int i = 0; i < 3 && supported; ++i) {
        const void *source = nullptr;
        int64_t size = 0;
        if (settings.table[3 * i] == kGrad) {
            source = calib3->pCalibTable_SoftCalib_0;
            size = sizes[0];
        } else if (settings.table[3 * i] == kReso) {
            source = calib3->pCalibTable_SoftCalib_1;
            size = sizes[1];
        } else {
            supported = false;
            break;
        }
        // Tables that came as the analyzer's defaults carry no size; theirs is fixed.
        if (size <= 0) size = kDefaultSoftTable;
        // A size of 0 becomes 8192 first, so the source must hold at least that many bytes. A
        // 32648-byte table is copied whole.
        copies[i] = zPaddedCopy(source, static_cast<size_t>(size), kDefaultSoftTable);
    }
    if (!supported) {
        // Earlier rounds may have made copies before an unusable halftone type turned up; slots
        // not reached are null, which free accepts.
        for (void *copy : copies) std::free(copy);
        return 0;
    }
    USERCALIBINFO *user = record->pUserCalibInfo;
    user->dwInputCalibrationDepth = kFixedDepth;
    user->dwOutputCalibrationDepth = kFixedDepth;
    for (int i = 0; i < 3; ++i) user->lpUserCalibTable[i].lpCalibrationTable = copies[i];
    return 0;
}

}  // namespace zv::devinfo

// Fills a calibration record with the analyzer's defaults and what the printer reports.
extern "C" long Info_SimplexDuplex_GetCalib4Info(InfoSession session, OptionListItem *options,
                                                 ZRCalib4 *record, const char *calibrationType) {
    if (session == nullptr || options == nullptr || record == nullptr ||
        record->pUserCalibInfo == nullptr || calibrationType == nullptr) {
        return -1;
    }
    const AnalyzeLibraryBinding *analyzer = session->analyzer;
    if (analyzer != nullptr && analyzer->createDefaultCalib4 != nullptr) {
        // The defaults go in first, so every later step that gives up simply leaves them in place
        // and the call can return 0.
        analyzer->createDefaultCalib4(analyzer->context, options, record);
    }
    if (session->twoWay != 1) return 0;
    const int32_t type = zCalibrationType(calibrationType);
    if (type >= 1 && type <= 3) {
        ZRCalib3 calib3{};
        // Zero marks a length as unknown. The three-level read leaves these untouched when it
        // falls back to defaults, and the conversion then assumes the small table size.
        int64_t sizes[2] = {};
        if (Info_SimplexDuplex_GetCalib3InfoAndSize(session, options, &calib3, sizes,
                                                    calibrationType) == 0) {
            zv::devinfo::zConvertCalib3ToCalib4Info(session, options, &calib3, sizes, record);
        }
        // Kind 2 releases all fourteen pointers, whether they came from the printer or from the
        // analyzer's defaults, so both must be malloc blocks. This has to follow the conversion,
        // which reads from them.
        Info_FreeCalib(2, &calib3);
        return 0;
    }
    // Type 4 is served by the defaults alone. Every number outside 1 to 4, including 0 for
    // unreadable text, goes on to the user-table read.
    if (type == 4) return 0;
    zv::devinfo::zGetCalib4Info(session, options, type, record,
                                type == 7 ? kFlagsType3 : kFlagsUser);
    return 0;
}

// Fills a three-level record and hands out the lengths of its two soft-calibration tables.
extern "C" long Info_SimplexDuplex_GetCalib3InfoAndSize(InfoSession session,
                                                        OptionListItem *options, ZRCalib3 *record,
                                                        int64_t *sizes,
                                                        const char *calibrationType) {
    if (session == nullptr || options == nullptr || record == nullptr ||
        calibrationType == nullptr) {
        return -1;
    }
    return zGetCalib3(*session, options, record, sizes, calibrationType);
}

extern "C" long Info_SimplexDuplex_GetCalib3Info(InfoSession session, OptionListItem *options,
                                                 ZRCalib3 *record, const char *calibrationType) {
    return Info_SimplexDuplex_GetCalib3InfoAndSize(session, options, record, nullptr,
                                                   calibrationType);
}

// Reads the printer's twelve registration gaps.
extern "C" int Info_Duplex_GetDigregData(InfoSession session, DigregGapData *gaps) {
    // Unlike the calibration reads, this has no defaults to fall back on, so a one-way session is
    // an error.
    if (session == nullptr || gaps == nullptr || session->twoWay != 1) return -1;
    char *reply = nullptr;
    long length = 0;
    const int result =
        zv::devinfo::BidiControl(*session, kDigregRequest, nullptr, 0, &reply, &length, true);
    if (result != 0) return result;
    if (reply == nullptr) return -1;
    ZvXmlReader *reader = Bidi_zvxmlwrapGet_New(session->bidi, reply, static_cast<int>(length));
    if (reader == nullptr) {
        std::free(reply);
        return -1;
    }
    // Pairs an item name with the member it fills, so one loop reads all the gaps and a new one
    // needs only a table row.
    struct Item {
        const char *key;
        int16_t DigregGapData::*field;
    };
    static constexpr Item kItems[] = {
        {"black_gap_left", &DigregGapData::black_gap_left},
        {"black_gap_center", &DigregGapData::black_gap_center},
        {"black_gap_right", &DigregGapData::black_gap_right},
        {"yellow_gap_left", &DigregGapData::yellow_gap_left},
        {"yellow_gap_center", &DigregGapData::yellow_gap_center},
        {"yellow_gap_right", &DigregGapData::yellow_gap_right},
        {"magenta_gap_left", &DigregGapData::magenta_gap_left},
        {"magenta_gap_center", &DigregGapData::magenta_gap_center},
        {"magenta_gap_right", &DigregGapData::magenta_gap_right},
        {"cyan_gap_left", &DigregGapData::cyan_gap_left},
        {"cyan_gap_center", &DigregGapData::cyan_gap_center},
        {"cyan_gap_right", &DigregGapData::cyan_gap_right},
    };
    int status = 0;
    for (const Item &item : kItems) {
        long value = 0;
        // This getter returns 0 for failure. The loop stops at the first item it cannot read; gaps
        // stored before that stay changed, so the data counts only when the result is 0.
        if (Bidi_zvxmlwrapGet_Long(session->bidi, reader, item.key, &value, 0) == 0) {
            status = -1;
            break;
        }
        // The low 16 bits, as the printer's values are carried.
        gaps->*item.field = static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
    }
    // The reader goes before the reply it was made from, so the order holds even if it still
    // points into that text.
    Bidi_zvxmlwrapGet_Destroy(session->bidi, reader);
    std::free(reply);
    return status;
}
