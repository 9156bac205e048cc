// Calibration parameters of a job.
#include "pagedata/calib_params.h"

#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "base/text.h"
#include "colour/WRAPPER/zrapi.h"
#include "pagedata/form_params.h"
#include "pagedata/model_method.h"
#include "pagedata/model_table.h"
#include "pagedata/printer_context.h"
#include "pkmodule/calib_path.h"

namespace zv::pagedata {
namespace {

// Record versions of the colour API: the calibration type minus one.
constexpr short kVersionCalib3 = 2;
constexpr short kVersionCalib4 = 3;

// Bytes of each user table on the soft-table road: 2^10 entries of four 16-bit values.
constexpr std::size_t kSoftUserTableBytes = 8192;

// Takes the caller's line: every compiler the fuzz build uses must build this file, and not all
// of them have std::source_location.
void Fail(int line, int err = 1) {
    LogCalibError("calib_params.cc", line, err);
}

// Closes a reader on every early return. unique_ptr skips null, which matters because
// zvxmlwrapGet_Destroy logs an error for a null reader.
struct ReaderCloser {
    void operator()(XmlReader *reader) const { zvxmlwrapGet_Destroy(reader); }
};
using Reader = std::unique_ptr<XmlReader, ReaderCloser>;

// Owners that release through the colour API, as the engine's user will.
struct Calib3Free {
    void operator()(ZRCalib3 *calib) const { zrctFreeCalib(kVersionCalib3, calib); }
};
struct Calib4Free {
    void operator()(ZRCalib4 *calib) const { zrctFreeCalib(kVersionCalib4, calib); }
};
using Calib3Ptr = std::unique_ptr<ZRCalib3, Calib3Free>;
using Calib4Ptr = std::unique_ptr<ZRCalib4, Calib4Free>;

// Halftone density type of every user table; only while no table came from the printer.
void SetDensityType(USERCALIBINFO &info, uint32_t type) {
    // The first entry stands for the whole set: once entry 0 holds a table read from the XML file,
    // all entries keep the density types read with it.
    if (info.lpUserCalibTable == nullptr || info.dwCalibrationTableNum == 0 ||
        info.lpUserCalibTable[0].lpCalibrationTable != nullptr)
        return;
    for (uint64_t i = 0; i < info.dwCalibrationTableNum; ++i)
        info.lpUserCalibTable[i].dwTargetDensityType = type;
}

void zSetCalibHalftoneTypeFixed(const OptionlistEntry *, USERCALIBINFO &info) {
    SetDensityType(info, 2);
}

void zSetCalibHalftoneType(const OptionlistEntry *options, USERCALIBINFO &info) {
    const char *halftone = cups_option_get_value(options, "ZVHalftone");
    if (halftone == nullptr) return;
    // Only the start of the option is compared, without regard to case, so "resolution-fine" would
    // give 1, and a value that matches neither prefix gives 0.
    const uint32_t type = base::StartsWithNoCase(halftone, "Resolution")  ? 1
                          : base::StartsWithNoCase(halftone, "ColorTone") ? 2
                                                                          : 0;
    SetDensityType(info, type);
}

using UserCalibRule = void (*)(const OptionlistEntry *, USERCALIBINFO &);

struct UserCalibRow {
    std::string_view model;
    UserCalibRule rule;
};

// Models whose printers calibrate for one halftone whatever the job's halftone is.
constexpr UserCalibRow userCalibAPIInfoTbl[] = {
    {"Zorvan LBP-C520 TEMSLX", zSetCalibHalftoneTypeFixed},
    {"Zorvan MFP-C610 DWELS2", zSetCalibHalftoneTypeFixed},
};

// Picks the density rule by model name; without a row for the model or an entry in the table, the
// general rule applies. It has to run after the XML values are in, because SetDensityType checks
// whether a table arrived.
void zSetUserCalibInfo(const PrinterContext *context, const OptionlistEntry *options,
                       ZRCalib4 &calib) {
    if (calib.pUserCalibInfo == nullptr) return;
    UserCalibRule rule = zSetCalibHalftoneType;
    if (const ModelRow *row = modelRowAt(context->modelIndex)) {
        for (const UserCalibRow &entry : userCalibAPIInfoTbl) {
            if (row->name == entry.model) {
                rule = entry.rule;
                break;
            }
        }
    }
    rule(options, *calib.pUserCalibInfo);
}

TONERTUNEPARAM *zCreateTonerTuneParam() {
    auto *tune = static_cast<TONERTUNEPARAM *>(std::calloc(1, sizeof(TONERTUNEPARAM)));
    if (tune == nullptr) Fail(__LINE__);
    return tune;
}

// Builds the toner-save block for lpParam[1]. The pattern is the position of the mode in kModes,
// so "Mode2" gives 2. A mode that matches no entry keeps the zero from calloc, which equals "Off".
TONERSAVEPARAM *zCreateTonerSaveParam(std::string_view mode) {
    auto *save = static_cast<TONERSAVEPARAM *>(std::calloc(1, sizeof(TONERSAVEPARAM)));
    if (save == nullptr) {
        Fail(__LINE__);
        return nullptr;
    }
    save->dwID = 1;
    constexpr std::string_view kModes[] = {"Off", "Mode1", "Mode2", "Mode3"};
    for (std::size_t i = 0; i < std::size(kModes); ++i)
        if (base::EqualsNoCase(mode, kModes[i])) save->chTonerSavePattern = int8_t(i);
    return save;
}

// Slots that were not filled are null from calloc, and free ignores null, so this also works on a
// half-built block.
void zFreeExtraParam(CMS_ADDITIONALPARAM *extra) {
    if (extra == nullptr) return;
    for (void *param : extra->lpParam) std::free(param);
    std::free(extra);
}

// Builds the extra parameters of a type 5 record: slot 0 gets a zeroed toner-tune block, slot 1 is
// filled only when the job has ZVDraftModeTwo. Returns null, with nothing left allocated, when a
// block cannot be made.
CMS_ADDITIONALPARAM *zCreateExtraParam(const OptionlistEntry *options) {
    auto *extra = static_cast<CMS_ADDITIONALPARAM *>(std::calloc(1, sizeof(CMS_ADDITIONALPARAM)));
    if (extra == nullptr) {
        Fail(__LINE__);
        return nullptr;
    }
    extra->lpParam[0] = zCreateTonerTuneParam();
    bool ok = extra->lpParam[0] != nullptr;
    if (const char *mode = cups_option_get_value(options, "ZVDraftModeTwo"); ok && mode) {
        extra->lpParam[1] = zCreateTonerSaveParam(mode);
        ok = extra->lpParam[1] != nullptr;
    }
    if (!ok) {
        zFreeExtraParam(extra);
        return nullptr;
    }
    return extra;
}

// The user tables of the soft-table road: every entry a copy of the start of "data1" or, for a
// resolution halftone, of "data2". Without a second reading of the file, or without that table,
// the defaults stay. False when the job names no halftone or memory runs out.
bool zSetUserCalibTables(PrinterContext *context, const OptionlistEntry *options, ZRCalib4 &calib) {
    USERCALIBINFO &info = *calib.pUserCalibInfo;
    info.dwInputCalibrationDepth = 12;
    info.dwOutputCalibrationDepth = 8;
    // The file is opened afresh, since the caller has closed its own reader. The depths 12 and 8
    // set above remain if the file cannot be read or the wanted table is absent.
    XmlReader *second = zXmlInfoReadFile(context, options);
    if (second == nullptr) return true;
    Calib3Ptr tables(static_cast<ZRCalib3 *>(std::calloc(1, sizeof(ZRCalib3))));
    if (!tables) {
        // No owner holds this reader yet, so it must be closed by hand; further down,
        // zGetCalibrationData closes it.
        zvxmlwrapGet_Destroy(second);
        Fail(__LINE__);
        return false;
    }
    zGetCalibrationData(second, tables.get());

    const char *colourMode = cups_option_get_value(options, "ZVColorMode");
    const bool mono = colourMode == nullptr || strcasecmp(colourMode, "mono") == 0;
    const char *halftone = cups_option_get_value(options, mono ? "ZVHalftone" : "ZVColorHalftone");
    if (halftone == nullptr) {
        Fail(__LINE__);
        return false;
    }
    // The reader keeps only soft tables of a full length, so a table here holds the bytes read.
    const void *source = base::StartsWithNoCase(halftone, "Resolution")
                             ? tables->pCalibTable_SoftCalib_1
                             : tables->pCalibTable_SoftCalib_0;
    if (source == nullptr) return true;
    info.dwInputCalibrationDepth = 10;
    info.dwOutputCalibrationDepth = 10;
    for (uint64_t i = 0; i < info.dwCalibrationTableNum; ++i) {
        // Each entry gets a block of its own, because entries are freed one by one and the source
        // goes away with tables when this function returns.
        void *copy = std::malloc(kSoftUserTableBytes);
        if (copy == nullptr) {
            Fail(__LINE__);
            return false;
        }
        std::memcpy(copy, source, kSoftUserTableBytes);
        std::free(info.lpUserCalibTable[i].lpCalibrationTable);
        info.lpUserCalibTable[i].lpCalibrationTable = copy;
    }
    return true;
}

// Type 3, or type 4 read like it: the binary items, coverages 100.
template <typename Record>
Record *BuildFromBinaryItems(Reader reader) {
    auto *calib = static_cast<Record *>(std::calloc(1, sizeof(Record)));
    if (calib == nullptr) {
        Fail(__LINE__);
        return nullptr;
    }
    // Ownership passes with release(), as zGetCalibrationData closes the reader itself; passing
    // get() would close it twice. Items missing from the file leave null pointers and are not
    // treated as an error.
    zGetCalibrationData(reader.release(), calib);
    calib->dwCoverage_Y = calib->dwCoverage_M = calib->dwCoverage_C = calib->dwCoverage_K = 100;
    return calib;
}

// Type 5: the version-3 record with the extra parameters.
ZRCalib4Plus *BuildCalib4Plus(PrinterContext *context, const OptionlistEntry *options,
                              Reader reader) {
    Calib4Ptr calib(zCreateCalib4());
    if (!calib) return nullptr;
    if (!(context->modelMethod2 & kMethodCalibType5)) {
        // Without a readable file the job still starts on this branch, with the default record:
        // coverages 100 and three user entries without a table.
        if (reader) {
            // The order matters: zGetCalibrationData_Mirva leaves the reader open, while
            // zGetCalibrationData_Calib4 closes it, so the latter must come second and take it
            // over.
            bool complete = zGetCalibrationData_Mirva(reader.get(), calib.get()) == 1;
            // The call stands to the left of && so that it runs, and closes the reader, even when
            // the first half failed.
            complete = zGetCalibrationData_Calib4(reader.release(), calib.get()) == 1 && complete;
            // Half a printer's calibration is worse than none.
            if (!complete) calib.reset(zCreateCalib4());
            if (!calib) return nullptr;
            zSetUserCalibInfo(context, options, *calib);
        }
    } else {
        // On this branch a file that opens is required, yet this reader serves only as proof of
        // that; zSetUserCalibTables opens the file again for itself.
        if (!reader) {
            Fail(__LINE__);
            return nullptr;
        }
        reader.reset();
        if (!zSetUserCalibTables(context, options, *calib)) return nullptr;
    }
    auto *plus = static_cast<ZRCalib4Plus *>(std::calloc(1, sizeof(ZRCalib4Plus)));
    CMS_ADDITIONALPARAM *extra = plus != nullptr ? zCreateExtraParam(options) : nullptr;
    if (extra == nullptr) {
        std::free(plus);
        Fail(__LINE__);
        return nullptr;
    }
    // From here on plus owns both parts, and it has to be released as version 4, which is type 5
    // minus one.
    plus->pZRCalib4 = calib.release();
    plus->pAddtionalParam = extra;
    return plus;
}

// Removes the queue's cache file after every job start, whatever the calibration request
// answered: a file left from an earlier job must not be read by the next one.
void DeleteCacheFile(const PrinterContext *context) {
    // The path is worked out again from the context, so it follows the printer-information name as
    // zXmlInfoReadFile left it.
    if (const auto path = zCreateXMLFilePath(context)) ::unlink(path->c_str());
}

}  // namespace

std::optional<std::string> zCreateXMLFilePath(const PrinterContext *context) {
    const char *queue = std::getenv("PRINTER");
    if (context == nullptr || queue == nullptr) return std::nullopt;
    return calib_xml_path(queue, context->printerInfoPath);
}

std::optional<std::string> zCreateDefaultXMLFilePath(const OptionlistEntry *options) {
    const char *name = cups_option_get_value(options, "ZV_PrinterInfo_DefaultPath");
    if (name == nullptr) return std::nullopt;
    if (!safe_path_component(name)) {
        Fail(__LINE__);
        return std::nullopt;
    }
    std::string path = std::string(kDefaultCalibFolder) + name + ".xml";
    // The room counts the terminator, so the longest path has 254 characters. The folder (21) and
    // ".xml" (4) leave at most 229 of them for the name.
    if (path.size() >= kDefaultCalibPathRoom) {
        Fail(__LINE__);
        return std::nullopt;
    }
    return path;
}

XmlReader *zXmlInfoReadFile(PrinterContext *context, const OptionlistEntry *options) {
    if (context == nullptr) return nullptr;
    XmlReader *reader = nullptr;
    if (const auto path = zCreateXMLFilePath(context)) {
        reader = zvxmlwrapGet_New(path->c_str());
        if (reader == nullptr) context->printerInfoPath.clear();
    }
    if (reader == nullptr) {
        if (const auto fallback = zCreateDefaultXMLFilePath(options))
            reader = zvxmlwrapGet_New(fallback->c_str());
    }
    return reader;
}

// Makes the default user tables: three entries numbered 0 to 2 without table data, with depths of
// 12 in and 8 out. The null tables are what lets SetDensityType act on them. The caller owns the
// result.
USERCALIBINFO *zCreateUserCalibInfo() {
    auto *info = static_cast<USERCALIBINFO *>(std::calloc(1, sizeof(USERCALIBINFO)));
    auto *rows = static_cast<USERCALIBTBL *>(std::calloc(3, sizeof(USERCALIBTBL)));
    if (info == nullptr || rows == nullptr) {
        std::free(info);
        std::free(rows);
        Fail(__LINE__);
        return nullptr;
    }
    info->dwCalibrationTableNum = 3;
    info->dwInputCalibrationDepth = 12;
    info->dwOutputCalibrationDepth = 8;
    for (uint32_t i = 0; i < 3; ++i) rows[i].dwObjectID = i;
    info->lpUserCalibTable = rows;
    return info;
}

ZRCalib4 *zCreateCalib4() {
    auto *calib = static_cast<ZRCalib4 *>(std::calloc(1, sizeof(ZRCalib4)));
    if (calib == nullptr) {
        Fail(__LINE__);
        return nullptr;
    }
    calib->dwCoverage_Y = calib->dwCoverage_M = calib->dwCoverage_C = calib->dwCoverage_K = 100;
    calib->pUserCalibInfo = zCreateUserCalibInfo();
    if (calib->pUserCalibInfo == nullptr) {
        std::free(calib);
        return nullptr;
    }
    return calib;
}

// The version must be the one GetORDOParam stored together with the record, so the two fields have
// to change together. Clearing the pointer makes a second call harmless.
void ReleaseCalibRecord(PrinterContext *context) {
    if (context == nullptr || context->calibRecord == nullptr) return;
    zrctFreeCalib(context->calibVersion, context->calibRecord);
    context->calibRecord = nullptr;
}

// Drops the previous record, opens the XML file if calibStatus is 0, and builds by type: 3 and 4
// need a file, 5 needs one only with kMethodCalibType5. Other types leave no record and still
// return 1. Once the context is known, a return of 0 leaves context and device without a record.
int GetORDOParam(PrinterContext *context, const OptionlistEntry *options, ZROEFDev *device, int,
                 int calibStatus) {
    if (context == nullptr) {
        Fail(__LINE__);
        return 0;
    }
    ReleaseCalibRecord(context);
    if (device != nullptr) device->calibrationData = nullptr;
    Reader reader(calibStatus == 0 ? zXmlInfoReadFile(context, options) : nullptr);

    const char *typeText = cups_option_get_value(options, "ZVOptCalibType");
    if (typeText == nullptr) {
        Fail(__LINE__);
        return 0;
    }
    long type = std::strtol(typeText, nullptr, 10);
    // The model flag overrides the number in the option, but the option must still be present, as
    // the check above returns first.
    if (context->modelMethod2 & kMethodCalibType5) type = 5;

    void *record = nullptr;
    if (type == 3 || (type == 4 && (context->modelMethod2 & kMethodCalibType4))) {
        if (!reader) {
            Fail(__LINE__);
            return 0;
        }
        record = type == 3 ? static_cast<void *>(BuildFromBinaryItems<ZRCalib3>(std::move(reader)))
                           : static_cast<void *>(BuildFromBinaryItems<ZRCalib4>(std::move(reader)));
        if (record == nullptr) return 0;
    } else if (type == 4) {
        if (!reader) {
            Fail(__LINE__);
            return 0;
        }
        // This kind of type 4 starts from the default record, because zGetCalibrationData_Calib4
        // fills only user tables that already exist. A partly read file is accepted here, unlike
        // in BuildCalib4Plus.
        Calib4Ptr calib(zCreateCalib4());
        if (!calib) return 0;
        (void)zGetCalibrationData_Calib4(reader.release(), calib.get());
        zSetCalibHalftoneType(options, *calib->pUserCalibInfo);
        record = calib.release();
    } else if (type == 5) {
        record = BuildCalib4Plus(context, options, std::move(reader));
        if (record == nullptr) return 0;
    }
    if (record != nullptr) {
        // The context owns the record and the device only borrows it. The version is written only
        // along with a record, so the pair keeps matching.
        context->calibRecord = record;
        context->calibVersion = short(type - 1);
    }
    if (device != nullptr) device->calibrationData = record;
    DeleteCacheFile(context);
    return 1;
}

}  // namespace zv::pagedata
