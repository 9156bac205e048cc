// The colour-table getters of levels 6 to 10 for the colour-data fuzz target.
#ifndef ZV_TESTS_FUZZ_COLOURDATA_CT_GETTERS_FUZZ_H
#define ZV_TESTS_FUZZ_COLOURDATA_CT_GETTERS_FUZZ_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// A calibration record made from the input, its blocks as large as the engines read.
struct CtFuzzCalibration {
    struct Data;
    CtFuzzCalibration(const uint8_t *bytes, size_t size);
    ~CtFuzzCalibration();
    std::unique_ptr<Data> data;
};

// Calls the level's parameter getter in one of colour, monochrome and high precision (modeIndex
// modulo 3), then the sub-object functions, on a work record after Setup; level 10 also its
// edge getter.
void ExerciseCtGetters(int32_t level, void **work, const char *printer,
                       const CtFuzzCalibration &calibration, unsigned modeIndex);
// Printer names of the module's model rows.
std::vector<std::string> CtModelNames();

#endif
