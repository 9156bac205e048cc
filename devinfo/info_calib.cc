// Calibration records and registration gaps for the packet module program. Printer calibration
// reads are not part of this build: with two-way communication on, the calibration record keeps
// the analyzer's defaults, as it does whenever a read fails.
#include <cstddef>
#include <cstdlib>

#include "devinfo/info_session.h"

namespace {

constexpr long kDigregRequest = 0x1b05c;

// The fourteen table pointers shared by ZRCalib3 and ZRCalib4, in record order.
template <typename Record>
void **zTablePointers(Record *record) {
    static_assert(offsetof(Record, pCalibTable_SoftCalib_1) == 13 * sizeof(void *));
    return reinterpret_cast<void **>(record);
}

// Frees and clears the first count table pointers of a record.
template <typename Record>
void zFreeTables(Record *record, int count) {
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
    switch (kind) {
        case 0: zFreeTables(static_cast<ZRCalib3 *>(record), 4); break;
        case 1: zFreeTables(static_cast<ZRCalib3 *>(record), 9); break;
        case 2: zFreeTables(static_cast<ZRCalib3 *>(record), 14); break;
        case 3: {
            auto *calib = static_cast<ZRCalib4 *>(record);
            zFreeTables(calib, 14);
            USERCALIBINFO *user = calib->pUserCalibInfo;
            if (user != nullptr && user->lpUserCalibTable != nullptr) {
                for (uint32_t i = 0; i < user->dwCalibrationTableNum; ++i) {
                    std::free(user->lpUserCalibTable[i].lpCalibrationTable);
                    user->lpUserCalibTable[i].lpCalibrationTable = nullptr;
                }
            }
            break;
        }
        default: break;
    }
}

// Fills a calibration record with the analyzer's defaults for the job.
extern "C" long Info_SimplexDuplex_GetCalib4Info(InfoSession session, OptionListItem *options,
                                                 ZRCalib4 *record, const char *calibrationType) {
    if (session == nullptr || options == nullptr || record == nullptr ||
        record->pUserCalibInfo == nullptr || calibrationType == nullptr) {
        return -1;
    }
    const AnalyzeLibraryBinding *analyzer = session->analyzer;
    if (analyzer != nullptr && analyzer->createDefaultCalib4 != nullptr) {
        analyzer->createDefaultCalib4(analyzer->context, options, record);
    }
    return 0;
}

// Reads the printer's twelve registration gaps.
extern "C" int Info_Duplex_GetDigregData(InfoSession session, DigregGapData *gaps) {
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
        if (Bidi_zvxmlwrapGet_Long(session->bidi, reader, item.key, &value, 0) == 0) {
            status = -1;
            break;
        }
        // The low 16 bits, as the printer's values are carried.
        gaps->*item.field = static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
    }
    Bidi_zvxmlwrapGet_Destroy(session->bidi, reader);
    std::free(reply);
    return status;
}
