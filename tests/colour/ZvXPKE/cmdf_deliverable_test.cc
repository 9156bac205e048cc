// The colour data reader as the installed colour engine library carries it: a builder-made file
// read through the library's own loader and getters. Runs inside the sandbox.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/library.h"
#include "tests/support/cmdf_builder.h"
#include "tests/support/test_util.h"

namespace zv::test {
namespace {

TEST(ColourEngineLibrary, ReadsAColourDataFileThroughItsOwnLoader) {
    using zv::base::Library;
    Library engine = Library::Open("/usr/lib/Zorvan/CUPS_QLMR/Libs/libzrepcmqlm.so");
    ASSERT_TRUE(engine) << Library::LastError();
    void *(*load)(const char *) = nullptr;
    int (*release)(void *) = nullptr;
    int (*level)(const void *, const char *, uint32_t, uint32_t *) = nullptr;
    int (*keData)(const void *, const char *, uint32_t, const void **, uint32_t *) = nullptr;
    uint32_t (*fileOrder)(uint32_t) = nullptr;
    ASSERT_TRUE(engine.Bind("ke_CMDFIF_LoadFile", load));
    ASSERT_TRUE(engine.Bind("ke_CMDFIF_Free", release));
    ASSERT_TRUE(engine.Bind("ke_CMDFIF_GetLevelInfo", level));
    ASSERT_TRUE(engine.Bind("ke_CMDFIF_GetKEdata", keData));
    ASSERT_TRUE(engine.Bind("CMDF_DWORDDATA", fileOrder));

    TempDir dir("zvcmdfso");
    const Bytes file = OnePrinterFile(
        {{CmdfFamily::kImageEnhancement, 4, {}, {0x01010000}, {10, 20, 30}}}, "Zorvan LBP-C510");
    writeFile(dir.file("ZvM5.DAT"), std::string(file.begin(), file.end()));
    void *image = load(dir.file("ZvM5.DAT").c_str());
    ASSERT_NE(image, nullptr);
    uint32_t keLevel = 0;
    EXPECT_EQ(level(image, "Zorvan LBP-C510", 6, &keLevel), 1);
    EXPECT_EQ(keLevel, 1u);
    const void *block = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(keData(image, "Zorvan LBP-C510", 1, &block, &size), 1);
    EXPECT_EQ(size, 3u);
    // The header's first word, put back into host order.
    uint32_t first = 0;
    std::memcpy(&first, block, 4);
    EXPECT_EQ(fileOrder(first), 0x01010000u);
    EXPECT_EQ(release(image), 1);
}

}  // namespace
}  // namespace zv::test
