// A colour-table object binding the installed colour-data module: loaded by bare name from the
// Libs folder for a printer whose data file offers a colour-table level, and unloaded again at the
// object's end. Runs inside the sandbox.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "colour/CMLIB32/ctobj.h"
#include "tests/support/cmdf_builder.h"
#include "tests/support/test_util.h"

namespace zv::test {
namespace {

bool ModuleMapped() {
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("/libzvlumocmr.so") != std::string::npos;
}

TEST(ColourTableModule, AnObjectBindsTheInstalledModuleAndLeavesItUnloaded) {
    TempDir dir("zvctmod");
    CmdfFile cmdf;
    cmdf.Add(PrinterTable({{"Zorvan LBP-C510", 1}})).Add(DataTables({{{2, 6, 1}}}));
    const Bytes bytes = cmdf.Build();
    writeFile(dir.file("ZvKD_01A.DAT"), std::string(bytes.begin(), bytes.end()));
    std::string folder = dir.path();

    ASSERT_FALSE(ModuleMapped());
    UCparmEx start{};
    start.mode = 0x01;
    start.calib4.dwCoverage_Y = start.calib4.dwCoverage_M = 100;
    start.calib3.dwCoverage_Y = start.calib3.dwCoverage_M = 50;
    CTPARAMEX2 *obj = CT_startExExt2(&start, "Zorvan LBP-C510", 0xD000, folder.data());
    ASSERT_NE(obj, nullptr);
    EXPECT_NE(obj->hInfoDLL, nullptr);
    EXPECT_TRUE(ModuleMapped());
    // Level 6: the module's work record is kept, and the engine made its calibration tables and
    // the clips from CALIB3.
    EXPECT_NE(obj->lpCMIwork, nullptr);
    EXPECT_NE(obj->lpfnRelease, nullptr);
    ASSERT_NE(obj->lpdt_CalOutputTABLE3[2][3], nullptr);
    EXPECT_EQ(obj->TonerClipInfo.wTonerClipY, 2040);
    EXPECT_EQ(CT_1colorEx(obj, 0, 0, 0) >> 24, 255u);
    EXPECT_EQ(CT_endExExt(obj), 1);
    EXPECT_FALSE(ModuleMapped());
}

}  // namespace
}  // namespace zv::test
