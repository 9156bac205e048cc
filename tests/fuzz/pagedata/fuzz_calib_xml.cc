// The calibration XML reader and its Base64 decoder over arbitrary files: every item reader
// runs on whatever parses.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "pagedata/calib_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace zv::pagedata;
    const std::string text(reinterpret_cast<const char *>(data), size);
    char *decoded = nullptr;
    int length = 0;
    if (util_decodeBase64(text.c_str(), &decoded, &length) == 0) std::free(decoded);

    ZRCalib3 calib3{};
    zGetCalibrationData(zvxmlwrapGet_NewFromMemory({data, size}), &calib3);
    for (void *p : {calib3.pDhalf_Y_Current, calib3.pDhalf_M_Current, calib3.pDhalf_C_Current,
                    calib3.pDhalf_K_Current, calib3.pVELTRAlite_Y, calib3.pVELTRAlite_M,
                    calib3.pVELTRAlite_C, calib3.pVELTRAlite_K, calib3.pDhalf_Y_SoftCalib,
                    calib3.pDhalf_M_SoftCalib, calib3.pDhalf_C_SoftCalib, calib3.pDhalf_K_SoftCalib,
                    calib3.pCalibTable_SoftCalib_0, calib3.pCalibTable_SoftCalib_1})
        std::free(p);

    USERCALIBTBL rows[3] = {};
    USERCALIBINFO info{3, 12, 8, rows};
    ZRCalib4 calib4{};
    calib4.pUserCalibInfo = &info;
    if (XmlReader *reader = zvxmlwrapGet_NewFromMemory({data, size})) {
        (void)zGetCalibrationData_Mirva(reader, &calib4);
        (void)zGetCalibrationData_Calib4(reader, &calib4);
    }
    for (void *p : {calib4.pDhalf_Y_Current, calib4.pDhalf_M_Current, calib4.pDhalf_C_Current,
                    calib4.pDhalf_K_Current, calib4.pVELTRAlite_Y, calib4.pVELTRAlite_M,
                    calib4.pVELTRAlite_C, calib4.pVELTRAlite_K, calib4.pDhalf_Y_SoftCalib,
                    calib4.pDhalf_M_SoftCalib, calib4.pDhalf_C_SoftCalib, calib4.pDhalf_K_SoftCalib,
                    calib4.pCalibTable_SoftCalib_0, calib4.pCalibTable_SoftCalib_1})
        std::free(p);
    for (USERCALIBTBL &row : rows) std::free(row.lpCalibrationTable);
    return 0;
}
