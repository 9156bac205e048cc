// The colour engine library as installed: its export list, its RUNPATH and loading a module by
// bare name from its own folder. Runs inside the sandbox (stage tree over the real paths).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/library.h"
#include "tests/support/test_util.h"

namespace {

// Checks the installed engine library from outside, first by reading its dynamic section and
// symbols, then by opening it and calling its loader functions by name. The second test copies a
// module into the library's folder and leaves it there, so it needs a tree where that file is
// absent at the start.
const std::string kLibs = "/usr/lib/Zorvan/CUPS_QLMR/Libs";
const std::string kLibrary = kLibs + "/libzrepcmqlm.so";

struct WclHandle;

TEST(ColourEngineLibrary, ExportsExactlyItsList) {
    EXPECT_EQ(zv::test::definedDynamicNames(kLibrary),
              zv::test::listedExports(ZV_SOURCE_DIR "/colour/portability/libzrepcmqlm.exports"));
    const zv::test::RunResult dynamic = zv::test::runProgram({"readelf", "-d", kLibrary});
    ASSERT_EQ(dynamic.exitCode, 0) << dynamic.err;
    // The text must match readelf's own column spacing, so a differently formatted readelf output
    // fails this check too.
    EXPECT_NE(dynamic.out.find("(RUNPATH)            Library runpath: [$ORIGIN]"),
              std::string::npos)
        << dynamic.out;
}

TEST(ColourEngineLibrary, LoadsAModuleByBareNameFromItsOwnFolder) {
    using zv::base::Library;
    Library engine = Library::Open(kLibrary.c_str());
    ASSERT_TRUE(engine) << Library::LastError();
    WclHandle *(*load)(const char *) = nullptr;
    void *(*entry)(WclHandle *, const char *) = nullptr;
    int (*release)(WclHandle *) = nullptr;
    ASSERT_TRUE(engine.Bind("zrWclLoadLibrary", load));
    ASSERT_TRUE(engine.Bind("zrWclGetProcAddress", entry));
    ASSERT_TRUE(engine.Bind("zrWclFreeLibrary", release));

    const char *kModule = "libzvwcltestmod.so";
    // This first attempt must fail; otherwise the later success would not prove that the copied
    // file was the one found.
    EXPECT_EQ(load(kModule), nullptr) << "found before it was placed";
    std::filesystem::copy_file(ZV_WCL_TEST_MODULE, kLibs + "/" + kModule);
    WclHandle *module = load(kModule);
    ASSERT_NE(module, nullptr) << Library::LastError();
    auto answer = reinterpret_cast<int (*)()>(entry(module, "zvWclTestModuleAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // An answer of 1 means the last reference is gone, so the function pointer must not be called
    // after this.
    EXPECT_EQ(release(module), 1);
}

}  // namespace
