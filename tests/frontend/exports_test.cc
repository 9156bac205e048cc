// The front end library exports exactly its API: the ten zroef* entry points and the toolbox.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

#include "tests/support/test_util.h"

namespace {

// Names the dynamic symbol table defines, without the linker's own markers.
std::set<std::string> definedNames(const std::string &library) {
    zv::test::RunResult r = zv::test::runProgram({"nm", "-D", "--defined-only", library});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::set<std::string> names;
    for (const std::string &line : zv::test::splitLines(r.out)) {
        std::istringstream fields(line);
        std::string address, type, name;
        fields >> address >> type >> name;
        if (name.empty() || name == "_init" || name == "_fini" || name == "_edata" ||
            name == "_end" || name == "__bss_start")
            continue;
        names.insert(name);
    }
    return names;
}

TEST(FrontEndLibrary, ExportsTheEntryPointsAndTheToolboxAndNothingElse) {
    std::set<std::string> expected;
    for (const std::string &line :
         zv::test::splitLines(zv::test::readFile(ZV_SOURCE_DIR "/frontend/liblumofilterr.exports"))) {
        if (!line.empty() && line[0] != '#') expected.insert(line);
    }
    ASSERT_EQ(expected.size(), 22u);
    EXPECT_EQ(definedNames(ZV_BINARY_DIR "/lib/liblumofilterr.so"), expected);
}

}  // namespace
