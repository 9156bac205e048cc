// A stand-in for the information service, built only for tests. It records every job-stream
// packet handed to Info_commJobWrite (appended to the file named by ZVDOUBLE_PACKET_LOG), notes
// each call in ZVDOUBLE_CALL_LOG, and serves canned calibration data, registration gaps and
// results chosen through ZVDOUBLE_* environment variables.
#include "devinfo/info_api.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

struct InfoSessionRec {
    int writes;
    bool refused;  // the last write was refused on purpose (ZVDOUBLE_TAKE "...-once")
};

namespace {

// An integer from the environment, or the fallback.
long zEnvNumber(const char *name, long fallback) {
    const char *text = std::getenv(name);
    return text != nullptr ? std::strtol(text, nullptr, 10) : fallback;
}

// Appends bytes to the file named by an environment variable, when it is set.
void zAppend(const char *variable, const void *bytes, std::size_t size) {
    const char *path = std::getenv(variable);
    if (path == nullptr) {
        return;
    }
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    if (::write(fd, bytes, size) < 0) {
        // The test that reads the log reports what is missing.
    }
    ::close(fd);
}

// Notes one call as a line of the call log.
void zNote(const std::string &line) {
    const std::string text = line + "\n";
    zAppend("ZVDOUBLE_CALL_LOG", text.data(), text.size());
}

// A table of `size` bytes whose values start at `seed`.
void *zTable(std::size_t size, int seed) {
    auto *table = static_cast<unsigned char *>(std::malloc(size));
    for (std::size_t i = 0; table != nullptr && i < size; ++i) {
        table[i] = static_cast<unsigned char>(seed + i);
    }
    return table;
}

}  // namespace

extern "C" {

InfoSession Info_Initialize_FilterCalled(const char *driver_root, const char *queue,
                                         const char *locale, uint8_t open_job) {
    zNote(std::string("Info_Initialize_FilterCalled ") + (driver_root ? driver_root : "(null)") +
          " " + (queue ? queue : "(null)") + " " + (locale ? locale : "(null)") + " " +
          std::to_string(open_job));
    if (driver_root == nullptr || queue == nullptr || locale == nullptr ||
        std::getenv("ZVDOUBLE_NO_SESSION") != nullptr) {
        return nullptr;
    }
    return static_cast<InfoSession>(std::calloc(1, sizeof(InfoSessionRec)));
}

void Info_Terminate(InfoSession session) {
    zNote("Info_Terminate");
    std::free(session);
}

int Info_commJobWrite(InfoSession session, const void *data, int32_t *length) {
    if (session == nullptr || data == nullptr || length == nullptr) {
        return -1;
    }
    ++session->writes;
    if (session->writes == zEnvNumber("ZVDOUBLE_FAIL_WRITE_AT", 0)) {
        zNote("Info_commJobWrite failed");
        return 5;
    }
    // ZVDOUBLE_TAKE makes the double a job plug-in that takes less than it is given: "one" byte,
    // "half", "all-but-one", "nothing", or everything after refusing each write once with
    // "eintr-once" or "eagain-once".
    const std::string take = std::getenv("ZVDOUBLE_TAKE") ? std::getenv("ZVDOUBLE_TAKE") : "";
    int32_t taken = *length;
    if (take == "eintr-once" || take == "eagain-once") {
        session->refused = !session->refused;
        if (session->refused) {
            *length = 0;
            return take == "eintr-once" ? EINTR : EAGAIN;
        }
    } else if (take == "one") {
        taken = std::min<int32_t>(taken, 1);
    } else if (take == "half") {
        taken = taken > 1 ? taken / 2 : taken;
    } else if (take == "all-but-one") {
        taken = taken > 1 ? taken - 1 : taken;
    } else if (take == "nothing") {
        taken = 0;
    }
    zAppend("ZVDOUBLE_PACKET_LOG", data, static_cast<std::size_t>(taken));
    *length = taken;
    return 0;
}

long Info_SimplexDuplex_GetCalib4Info(InfoSession session, OptionListItem *options,
                                      ZRCalib4 *record, const char *calibration_type) {
    if (session == nullptr || options == nullptr || record == nullptr ||
        record->pUserCalibInfo == nullptr || calibration_type == nullptr) {
        return -1;
    }
    std::string line = std::string("Info_SimplexDuplex_GetCalib4Info ") + calibration_type;
    for (const OptionListItem *item = options; item != nullptr; item = item->next) {
        line += std::string(" ") + item->key + "=" + item->value;
    }
    zNote(line);
    record->pDhalf_C_Current = zTable(16, 1);
    record->pCalibTable_SoftCalib_0 = zTable(16, 2);
    record->dwCoverage_Y = 100;
    record->dwCoverage_M = 90;
    record->dwCoverage_C = 80;
    record->dwCoverage_K = 70;
    record->chFvalue_K = -10;
    USERCALIBINFO *info = record->pUserCalibInfo;
    info->dwCalibrationTableNum = 3;
    info->dwInputCalibrationDepth = 8;
    info->dwOutputCalibrationDepth = 8;
    for (unsigned long i = 0; info->lpUserCalibTable != nullptr && i < 3; ++i) {
        USERCALIBTBL &table = info->lpUserCalibTable[i];
        table.dwTargetDensityType = i + 1;
        table.dwObjectID = 100 + i;
        table.dwMediaType = 7;
        table.lpCalibrationTable = zTable(8u << 8, static_cast<int>(i));
    }
    return zEnvNumber("ZVDOUBLE_CALIB_RESULT", 0);
}

void Info_FreeCalib(int32_t kind, void *record) {
    zNote("Info_FreeCalib " + std::to_string(kind));
    if (record == nullptr || kind != INFO_FREECALIB_KIND_CALIB4) {
        return;
    }
    auto *calib = static_cast<ZRCalib4 *>(record);
    void **tables[] = {
        &calib->pDhalf_Y_Current,        &calib->pDhalf_M_Current,       &calib->pDhalf_C_Current,
        &calib->pDhalf_K_Current,        &calib->pVELTRAlite_Y,          &calib->pVELTRAlite_M,
        &calib->pVELTRAlite_C,           &calib->pVELTRAlite_K,          &calib->pDhalf_Y_SoftCalib,
        &calib->pDhalf_M_SoftCalib,      &calib->pDhalf_C_SoftCalib,     &calib->pDhalf_K_SoftCalib,
        &calib->pCalibTable_SoftCalib_0, &calib->pCalibTable_SoftCalib_1};
    for (void **table : tables) {
        std::free(*table);
        *table = nullptr;
    }
    USERCALIBINFO *info = calib->pUserCalibInfo;
    for (unsigned long i = 0;
         info != nullptr && info->lpUserCalibTable != nullptr && i < info->dwCalibrationTableNum;
         ++i) {
        std::free(info->lpUserCalibTable[i].lpCalibrationTable);
        info->lpUserCalibTable[i].lpCalibrationTable = nullptr;
    }
}

int Info_Duplex_GetDigregData(InfoSession session, DigregGapData *gaps) {
    zNote("Info_Duplex_GetDigregData");
    if (session == nullptr || gaps == nullptr) {
        return -1;
    }
    int16_t values[12];
    for (int i = 0; i < 12; ++i) {
        values[i] = static_cast<int16_t>(i + 1 - 6);
    }
    std::memcpy(gaps, values, sizeof(values));
    return static_cast<int>(zEnvNumber("ZVDOUBLE_DIGREG_RESULT", 0));
}

int Info_SendXmlData(InfoSession session, const char *data, long size, char **reply,
                     uint32_t *reply_size, long request_id) {
    zNote("Info_SendXmlData " + std::to_string(request_id));
    if (session == nullptr) {
        return -1;
    }
    return static_cast<int>(zEnvNumber("ZVDOUBLE_SENDXML_RESULT", 0));
}

}  // extern "C"
