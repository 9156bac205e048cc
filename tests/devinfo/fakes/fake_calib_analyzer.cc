// A stand-in analyzer for the calibration tests: recognisable defaults, and the calibration
// settings of ZVFAKEANALYZE_CALIB3 ("selected,t0,t1", optionally followed by the result; unset:
// the outputs stay) and ZVFAKEANALYZE_CALIB4 ("black-only,x,y" then halftone, medium and density
// of the three tables; unset: an unknown printer family).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "colour/calib_records.h"

namespace {

int gContext = 0;

// The comma-separated numbers of an environment variable; empty when it is unset.
std::vector<int64_t> zNumbers(const char *name) {
    std::vector<int64_t> numbers;
    const char *text = std::getenv(name);
    if (text == nullptr) return numbers;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) numbers.push_back(std::strtoll(item.c_str(), nullptr, 0));
    return numbers;
}

}  // namespace

extern "C" {

// Filled with this byte, the default soft-calibration tables are told from the printer's.
constexpr int kDefaultByte = 0xD0;
constexpr size_t kDefaultTable = 8192;

void *Analyze_Create(void *, const char *, const char *) {
    return &gContext;
}
void Analyze_Destroy(void *) {}

int64_t Analyze_Info_CreateDefault_Calib3Info(void *, void *, ZRCalib3 *record) {
    std::memset(record, 0, 14 * sizeof(void *));
    for (void **table : {&record->pCalibTable_SoftCalib_0, &record->pCalibTable_SoftCalib_1}) {
        *table = std::malloc(kDefaultTable);
        std::memset(*table, kDefaultByte, kDefaultTable);
    }
    return 0;
}

int64_t Analyze_Info_CreateDefault_Calib4Info(void *, void *, ZRCalib4 *record) {
    USERCALIBINFO *user = record->pUserCalibInfo;
    if (user == nullptr || user->lpUserCalibTable == nullptr) return -1;
    record->dwCoverage_Y = record->dwCoverage_M = record->dwCoverage_C = record->dwCoverage_K = 100;
    user->dwCalibrationTableNum = 3;
    user->dwInputCalibrationDepth = 8;
    user->dwOutputCalibrationDepth = 8;
    for (uint32_t i = 0; i < 3; ++i) user->lpUserCalibTable[i] = {0, i, 0, nullptr};
    return 0;
}

int64_t Analyze_Info_GetCalib3Settings(void *, void *, int64_t *selected, int64_t *first,
                                       int64_t *second) {
    const auto numbers = zNumbers("ZVFAKEANALYZE_CALIB3");
    if (numbers.size() >= 3) {
        *selected = numbers[0];
        *first = numbers[1];
        *second = numbers[2];
    }
    return numbers.size() == 4 ? numbers[3] : 0;
}

int64_t Analyze_Info_GetCalib4Settings(void *, void *, int32_t *blackOnly, int64_t *x, int64_t *y,
                                       int64_t *settings) {
    const auto numbers = zNumbers("ZVFAKEANALYZE_CALIB4");
    if (numbers.size() != 12) return -1;
    *blackOnly = static_cast<int32_t>(numbers[0]);
    *x = numbers[1];
    *y = numbers[2];
    for (int i = 0; i < 9; ++i) settings[i] = numbers[3 + i];
    return 0;
}
}
