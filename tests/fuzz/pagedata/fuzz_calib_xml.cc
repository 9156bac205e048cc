// The calibration XML reader and its Base64 decoder over arbitrary files: every item reader
// runs on whatever parses.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pagedata/calib_xml.h"

namespace {

// The 14 tables of a record laid out like ZRCalib3.
template <typename Calib>
void FreeTables(Calib &c) {
    // The caller must zero the record first: std::free ignores null, so tables a reader never
    // filled are skipped. The pointers are left dangling afterwards.
    for (void *p : {c.pDhalf_Y_Current, c.pDhalf_M_Current, c.pDhalf_C_Current, c.pDhalf_K_Current,
                    c.pVELTRAlite_Y, c.pVELTRAlite_M, c.pVELTRAlite_C, c.pVELTRAlite_K,
                    c.pDhalf_Y_SoftCalib, c.pDhalf_M_SoftCalib, c.pDhalf_C_SoftCalib,
                    c.pDhalf_K_SoftCalib, c.pCalibTable_SoftCalib_0, c.pCalibTable_SoftCalib_1})
        std::free(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zv::pagedata;
    // The copy adds the terminating zero that raw input lacks. The decoder therefore sees only the
    // bytes before the first zero, while the XML readers get the full span.
    const std::string text(reinterpret_cast<const char *>(data), size);
    char *decoded = nullptr;
    int length = 0;
    if (util_decodeBase64(text.c_str(), &decoded, &length) == 0) std::free(decoded);

    ZRCalib3 calib3{};
    zGetCalibrationData(zvxmlwrapGet_NewFromMemory({data, size}), &calib3);
    FreeTables(calib3);

    // The first number in info matches the length of rows, so both must change together.
    USERCALIBTBL rows[3] = {};
    USERCALIBINFO info{3, 12, 8, rows};
    ZRCalib4 calib4{};
    calib4.pUserCalibInfo = &info;
    // Both item readers share one parsed document, so the second starts from whatever state the
    // first left.
    if (XmlReader *reader = zvxmlwrapGet_NewFromMemory({data, size})) {
        (void)zGetCalibrationData_Mirva(reader, &calib4);
        (void)zGetCalibrationData_Calib4(reader, &calib4);
    }
    FreeTables(calib4);
    // Row tables are separate allocations that FreeTables doesn't reach.
    for (USERCALIBTBL &row : rows) std::free(row.lpCalibrationTable);
    return 0;
}
