// The calibration halftone requests: the handle list kept in the device record between requests,
// one handle's description and tables, and one handle's raw data over the resource connection.
#include <algorithm>
#include <array>
#include <cstring>

#include "comm/linker/plugin_tables.h"
#include "comm/linker/request_common.h"
#include "comm/linker/request_handlers.h"
#include "comm/ordo/ordo_values.h"

using namespace zv::comm;

namespace {

// Serves the halftone calibration requests as a sequence over one device record. A fetch leaves a
// block of 32-bit handles in the record, the info request walks that block and asks the plug-in
// about one handle after another until one passes the request's filters, and a release drops the
// block. The fetch must therefore come before the info request, and a new fetch replaces what was
// kept. The raw data request stands apart: it takes its handle from the request itself and opens
// and closes the resource connection around the read.
constexpr int32_t kCalibrationDataLimit = 65535;

// Pointer and count are reset along with the disposal, so no later request can reach the disposed
// block through the record.
void ReleaseKeptList(BidiCommonRec *record) {
    Mcd_Mem_DisposeHandle(record->calibrationHandleList);
    record->calibrationHandleList = nullptr;
    record->calibrationHandleCount = 0;
}

// Handles that go away with the scope.
template <size_t N>
struct Handles {
    std::array<McdHandle, N> at{};
    // Stays true only if every allocation succeeded; callers must test it before they use the
    // handles.
    bool made = true;
    explicit Handles(int32_t size) {
        for (McdHandle &h : at) {
            h = Mcd_Mem_NewHandleClear(size);
            made = made && h != nullptr;
        }
    }
    ~Handles() {
        for (McdHandle h : at) Mcd_Mem_DisposeHandle(h);
    }
    // A copy would dispose the same handles a second time when its scope ends.
    Handles(const Handles &) = delete;
    Handles &operator=(const Handles &) = delete;
};

// A field of the date-time record as the call hands it out: big-endian.
int32_t BigEndianField(const uint16_t &field) {
    // Reading byte by byte gives the same value on any host byte order: bytes 0x07 0xE8 become 7 *
    // 256 + 232 = 2024.
    const auto *bytes = reinterpret_cast<const uint8_t *>(&field);
    return (int32_t{bytes[0]} << 8) | bytes[1];
}

// The kept handles that the list's block really holds, whatever count was kept.
size_t KeptHandleCount(const BidiCommonRec *record) {
    const McdHandle list = record->calibrationHandleList;
    if (list == nullptr || list->data == nullptr || list->size < 0) return 0;
    // The smaller of the two counts wins, and a partial handle at the end is dropped: a kept count
    // of 5 with a 10-byte block gives 10 / 4 = 2.
    return std::min<size_t>(record->calibrationHandleCount,
                            static_cast<size_t>(list->size) / sizeof(uint32_t));
}

struct Filters {
    int32_t downloadType = 0, halftoneType = 0, resolutionX = 0, resolutionY = 0, mediumType = 0,
            density = 0;
};

struct CalibrationInfo {
    uint32_t size = 0;
    DateTimeRec dateTime{};
    uint8_t character = 0;
    uint32_t type = 0;
    uint8_t resolutionType = 0;
    uint16_t resolutionX = 0, resolutionY = 0;
    uint8_t density = 0, targetMedium = 0, inputDepth = 0, outputDepth = 0;
};

bool Matches(const Filters &f, const CalibrationInfo &info) {
    // Download type 1 accepts character 3 only; any other value, 0 included, accepts character 2
    // only.
    if (info.character != (f.downloadType == 1 ? 3 : 2)) return false;
    // One shared bit in the upper 16 is enough; the lower 16 are ignored. A filter of 0x00030000
    // passes type 0x00010002, while 0x00000002 does not. Unlike the filters below, 0 here matches
    // nothing instead of everything.
    if ((static_cast<uint32_t>(f.halftoneType) & info.type & 0xFFFF0000u) == 0) return false;
    // The resolution is skipped only when both values are 0. With one of them set, both must be
    // equal, so a filter of 600 by 0 does not match 600 by 600.
    if ((f.resolutionX != 0 || f.resolutionY != 0) &&
        (f.resolutionX != info.resolutionX || f.resolutionY != info.resolutionY)) {
        return false;
    }
    if (f.mediumType != 0 && f.mediumType != info.targetMedium) return false;
    if (f.density != 0 && f.density != info.density) return false;
    return true;
}

int32_t WriteCalibrationInfo(BidiCommonRec *record, uint32_t handle, const CalibrationInfo &info,
                             const std::array<McdHandle, 8> &tables, char **replyText,
                             int32_t *replyLength) {
    std::array<const void *, 8> bytes{};
    std::array<int, 8> lengths{};
    // Sizes and data pointers are taken here, after the plug-in has filled the tables. If a size
    // can't be read, the loop stops, and that table and those after it keep a null pointer and
    // length 0.
    for (size_t i = 0; i < tables.size(); ++i) {
        int32_t size = 0;
        if (Mcd_Mem_GetHandleSize(tables[i], &size) != MCD_NO_ERR || size < 0) break;
        bytes[i] = tables[i]->data;
        lengths[i] = size;
    }
    // The cast keeps the handle's bits, so one above 0x7FFFFFFF turns negative here;
    // ctrl_get_calib_data casts back to unsigned and gets the same handle again.
    int32_t h = static_cast<int32_t>(handle), size = static_cast<int32_t>(info.size);
    int32_t year = BigEndianField(info.dateTime.year), month = BigEndianField(info.dateTime.month),
            day = BigEndianField(info.dateTime.day), hour = BigEndianField(info.dateTime.hour),
            minute = BigEndianField(info.dateTime.minute),
            second = BigEndianField(info.dateTime.second);
    int32_t character = info.character, type = static_cast<int32_t>(info.type),
            resolutionType = info.resolutionType, resolutionX = info.resolutionX,
            resolutionY = info.resolutionY, density = info.density,
            targetMedium = info.targetMedium, inputDepth = info.inputDepth,
            outputDepth = info.outputDepth;
    return WriteReply(record,
                      {XmlLong("handle", &h),
                       XmlLong("size", &size),
                       XmlLong("year", &year),
                       XmlLong("month", &month),
                       XmlLong("day", &day),
                       XmlLong("hour", &hour),
                       XmlLong("minute", &minute),
                       XmlLong("second", &second),
                       XmlLong("character", &character),
                       XmlLong("type", &type),
                       XmlBinary("yellow_dhalf", &bytes[0], &lengths[0]),
                       XmlBinary("magenta_dhalf", &bytes[1], &lengths[1]),
                       XmlBinary("cyan_dhalf", &bytes[2], &lengths[2]),
                       XmlBinary("black_dhalf", &bytes[3], &lengths[3]),
                       XmlBinary("yellow_dhalf_lite", &bytes[4], &lengths[4]),
                       XmlBinary("magenta_dhalf_lite", &bytes[5], &lengths[5]),
                       XmlBinary("cyan_dhalf_lite", &bytes[6], &lengths[6]),
                       XmlBinary("black_dhalf_lite", &bytes[7], &lengths[7]),
                       XmlLong("resolution_type", &resolutionType),
                       XmlLong("resolution_x", &resolutionX),
                       XmlLong("resolution_y", &resolutionY),
                       XmlLong("density_characteristic", &density),
                       XmlLong("target_medium_type", &targetMedium),
                       XmlLong("input_data_depth", &inputDepth),
                       XmlLong("halftone_output_data_depth", &outputDepth)},
                      replyText, replyLength);
}

}  // namespace

// 0x1b056: fetches the calibration handles and keeps them in the device record; no reply.
extern "C" ZV_REQUEST_HANDLER(ctrl_get_dhalf_list) {
    (void)replyText;
    (void)replyLength;
    if (context == nullptr || requestXml == nullptr || requestLength == 0) return -1;
    BidiCommonRec *record = RequestRecord(context);
    if (record == nullptr) return -1;
    int32_t getflag = 0;
    const int32_t read =
        ReadRequest(record, requestXml, requestLength, {XmlLong("getflag", &getflag)});
    if (read != 0) return read;
    McdHandle list = Mcd_Mem_NewHandleClear(0);
    if (list == nullptr) return -1;
    int count = 0;
    // Only the low 12 bits of the flag reach the plug-in: 0x1234 is passed as 0x234.
    const int32_t result = Cleared(pluginGetCalibrationHandleListToBuf(
        context, list, &count, static_cast<uint32_t>(getflag) & 0xFFFu));
    // The old list goes even when the fetch failed, so after a failure nothing is kept and
    // ctrl_get_dhalf_info returns -1 rather than answering from a stale list.
    ReleaseKeptList(record);
    if (result == 0) {
        // The record owns the list from here on, until ReleaseKeptList disposes it. Only the low
        // 16 bits of the count are kept; KeptHandleCount checks them against the block's size on
        // use.
        record->calibrationHandleList = list;
        record->calibrationHandleCount = static_cast<uint16_t>(count & 0xFFFF);
    } else {
        Mcd_Mem_DisposeHandle(list);
    }
    return result;
}

// 0x1b057: the description and tables of the first kept handle that passes the filters.
extern "C" ZV_REQUEST_HANDLER(ctrl_get_dhalf_info) {
    BidiCommonRec *record = RequestRecord(context, replyText, replyLength);
    if (record == nullptr || requestXml == nullptr || requestLength == 0) return -1;
    Filters f;
    const int32_t read = ReadRequest(
        record, requestXml, requestLength,
        {XmlLong("download_type", &f.downloadType), XmlLong("halftone_type", &f.halftoneType),
         XmlLong("resolution_x", &f.resolutionX), XmlLong("resolution_y", &f.resolutionY),
         XmlLong("calib_media_type", &f.mediumType),
         XmlLong("density_characteristic", &f.density)});
    if (read != 0) return read;
    if (record->calibrationHandleList == nullptr) return -1;
    // The same eight handles serve every pass of the loop and are disposed on any return, which
    // comes after the reply has been written from them.
    Handles<8> tables(0);
    if (!tables.made) return -1;

    const size_t kept = KeptHandleCount(record);
    CalibrationInfo info;
    for (size_t i = 0; i < kept; ++i) {
        uint32_t handle = 0;
        // Copying the bytes out makes no assumption about the alignment of the block's data.
        std::memcpy(
            &handle,
            static_cast<const uint8_t *>(record->calibrationHandleList->data) + i * sizeof handle,
            sizeof handle);
        info.dateTime = {};
        // The index order ties this call to the reply: t[0] to t[3] go out as the yellow, magenta,
        // cyan and black tables, t[4] to t[7] as their lite forms.
        const auto &t = tables.at;
        const int32_t result = Cleared(pluginGetCalibrationHandleInfoFromBuf(
            context, handle, &info.size, &info.dateTime, &info.character, &info.type, t[0], t[1],
            t[2], t[3], t[4], t[5], t[6], t[7], &info.resolutionType, &info.resolutionX,
            &info.resolutionY, &info.density, &info.targetMedium, &info.inputDepth,
            &info.outputDepth));
        // One handle the plug-in can't describe ends the whole search with its error; later
        // handles are not tried.
        if (result != 0) return result;
        if (Matches(f, info)) {
            return WriteCalibrationInfo(record, handle, info, tables.at, replyText, replyLength);
        }
    }
    // An empty list or no match counts as success, but no reply is written, so a caller can't take
    // 0 alone as a sign of a description.
    return 0;
}

// 0x1b058: one handle's calibration data, read over the resource connection.
extern "C" ZV_REQUEST_HANDLER(ctrl_get_calib_data) {
    BidiCommonRec *record = RequestRecord(context, replyText, replyLength);
    if (record == nullptr) return -1;
    int32_t handle = 0;
    const int32_t read =
        ReadRequest(record, requestXml, requestLength, {XmlLong("handle", &handle)});
    if (read != 0) return read;
    const int32_t opened = pluginAdminStart(context, BIDI_CONNECTION_RESOURCE);
    // A connection that did not open is not closed; past this point every path runs through
    // pluginAdminEnd.
    if (opened != 0) return opened;

    // Remains the answer when the data block can't be allocated.
    int32_t result = -1;
    if (Handles<1> data(kCalibrationDataLimit); data.made) {
        int size = kCalibrationDataLimit;
        result =
            Cleared(pluginGetCalibData(context, static_cast<uint32_t>(handle), data.at[0], &size));
        if (result == 0) {
            // Never more than the block holds, whatever size the plug-in reports.
            int length = std::clamp(size, 0, std::min(kCalibrationDataLimit, data.at[0]->size));
            const void *bytes = data.at[0]->data;
            result =
                WriteReply(record, {XmlLong("handle", &handle), XmlBinary("data", &bytes, &length)},
                           replyText, replyLength);
        }
    }
    // The block is already disposed here, as its scope ended with the if. The result of closing is
    // dropped, so the caller sees the outcome of the read and reply.
    pluginAdminEnd(context, BIDI_CONNECTION_RESOURCE);
    return result;
}

// 0x1b059: releases the kept handle list.
extern "C" ZV_REQUEST_HANDLER(ctrl_get_dhalf_list_free) {
    (void)requestXml;
    (void)requestLength;
    (void)replyText;
    (void)replyLength;
    BidiCommonRec *record = RequestRecord(context);
    if (record == nullptr) return -1;
    // Until ctrl_get_dhalf_list succeeds again, ctrl_get_dhalf_info returns -1.
    ReleaseKeptList(record);
    return 0;
}
