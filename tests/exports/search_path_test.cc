// Every ELF file of the stage tree (the deliverables as the sandbox lays them out) has a library
// search path without empty entries: the loader takes an empty entry for the current folder, so
// a program started from a folder someone else can write to would load libraries from there.
// readelf reads the dynamic sections, independently of how the build set them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/test_util.h"

namespace {

bool IsElf(const std::filesystem::path &path) {
    std::ifstream file(path, std::ios::binary);
    char magic[4] = {};
    file.read(magic, sizeof magic);
    return file.gcount() == 4 && magic[0] == 0x7F && magic[1] == 'E' && magic[2] == 'L' &&
           magic[3] == 'F';
}

TEST(StageTree, NoBuiltProgramOrLibraryHasAnEmptySearchPathEntry) {
    std::vector<std::filesystem::path> elves;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(ZV_STAGE_DIR)) {
        std::error_code error;
        if (std::filesystem::is_regular_file(entry.path(), error) && IsElf(entry.path()))
            elves.push_back(entry.path());
    }
    ASSERT_FALSE(elves.empty()) << "nothing staged in " << ZV_STAGE_DIR;
    const std::regex pathLine(R"(Library (rpath|runpath): \[([^\]]*)\])");
    for (const auto &elf : elves) {
        const zv::test::RunResult run = zv::test::runProgram({"readelf", "-d", elf.string()});
        ASSERT_EQ(run.exitCode, 0) << elf << ": " << run.err;
        for (std::sregex_iterator it(run.out.begin(), run.out.end(), pathLine), end; it != end;
             ++it) {
            const std::string list = (*it)[2];
            // Entries are separated by colons; an empty one is a leading, trailing or doubled
            // colon, or an empty list.
            const bool empty = list.empty() || list.front() == ':' || list.back() == ':' ||
                               list.find("::") != std::string::npos;
            EXPECT_FALSE(empty) << elf << " " << (*it)[1] << " [" << list << "]";
        }
    }
}

}  // namespace
