// The program's command line and the driver root line of a PPD.
#include "pkmodule/program.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

TEST(ProgramArguments, PrefixesAreReadByTheirFirstNineCharactersAndLaterOnesWin) {
    struct Case {
        // The first entry is the program name and is not read as an option.
        std::vector<const char *> argv;
        std::vector<int> expected;  // format, output, cmd, res, dat
    };
    // The first row shows the defaults. Numbers are read up to the first character that does not
    // fit, so "12abc" gives 12 and an empty text gives 0. A value beyond the int range is held at
    // 2147483647, and an unknown option is passed over.
    const std::vector<Case> cases{
        {{"p"}, {0, 1, -1, -1, -1}},
        {{"p", "--format=2", "--output=7", "--cmd_fd=3", "--res_fd=4", "--dat_fd=5"},
         {2, 7, 3, 4, 5}},
        {{"p", "--cmd_fd=3", "--cmd_fd=9", "--other", "--res_fd=12abc", "--dat_fd="},
         {0, 1, 9, 12, 0}},
        {{"p", "--format=99999999999", "--output=-3"}, {2147483647, -3, -1, -1, -1}},
    };
    for (const Case &c : cases) {
        const ProgramArguments args =
            parse_program_arguments(static_cast<int>(c.argv.size()), c.argv.data());
        EXPECT_EQ(
            (std::vector<int>{args.format, args.output, args.cmd_fd, args.res_fd, args.dat_fd}),
            c.expected)
            << c.argv.size();
    }
}

TEST(DriverRootLine, QuotedAndPlainValuesAndTheirFailures) {
    struct Case {
        std::string line;
        RootPathLine kind;
        std::string value;
    };
    // A quoted value ends at the closing quote and ignores the rest; without that quote the line
    // is broken. A plain value loses leading blanks and the line end but keeps inner blanks. The
    // limit is 255 characters: a slash and 254 more pass, one more is broken. The keyword must
    // start the line.
    const std::vector<Case> cases{
        {"*ZVDriverRootPath: \"/usr/lib/Zorvan/CUPS_QLMR\"\n", RootPathLine::kValue,
         "/usr/lib/Zorvan/CUPS_QLMR"},
        {"*ZVDriverRootPath: \"/a b\" trailing\r\n", RootPathLine::kValue, "/a b"},
        {"*ZVDriverRootPath: \t /opt/zv root\n", RootPathLine::kValue, "/opt/zv root"},
        {"*ZVDriverRootPath: /opt/zv\r\n", RootPathLine::kValue, "/opt/zv"},
        {"*ZVDriverRootPath:", RootPathLine::kValue, ""},
        {"*ZVDriverRootPath\n", RootPathLine::kNoValue, ""},
        {"*ZVDriverRootPath: \"/usr/lib\n", RootPathLine::kBroken, ""},
        {"*ZVDriverRootPath: \"/usr/lib", RootPathLine::kBroken, ""},
        {"*ZVDriverRootPath: \"/" + std::string(254, 'x') + "\"", RootPathLine::kValue,
         "/" + std::string(254, 'x')},
        {"*ZVDriverRootPath: \"/" + std::string(255, 'x') + "\"", RootPathLine::kBroken, ""},
        {"*ZVOther: \"x\"\n", RootPathLine::kOther, ""},
        {" *ZVDriverRootPath: \"x\"\n", RootPathLine::kOther, ""},
    };
    for (const Case &c : cases) {
        std::string value = "untouched";
        EXPECT_EQ(ppd_root_path_line(c.line, &value), c.kind) << c.line;
        // The value is compared just for lines that yield one.
        if (c.kind == RootPathLine::kValue) {
            EXPECT_EQ(value, c.value) << c.line;
        }
    }
}

TEST(DriverRootLine, OnlyTheFirstMatchingLineOfAPpdCounts) {
    struct Case {
        std::string ppd;
        std::optional<std::string> root;
    };
    // Longer than a usual line buffer, to show that the root line behind it is still found.
    const std::string long_line(2000, 'y');
    // The first matching line decides: if it is empty or broken there is no root, even when a
    // usable line follows.
    const std::vector<Case> cases{
        {"*A: b\n" + long_line + "\n*ZVDriverRootPath: \"/r\"\n*ZVDriverRootPath: \"/s\"\n", "/r"},
        {"*ZVDriverRootPath: \"\"\n*ZVDriverRootPath: \"/s\"\n", std::nullopt},
        {"*ZVDriverRootPath: \"/r\n\"\n", std::nullopt},
        {"*A: b\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case &c : cases) {
        // The cast is needed for the signature; mode "r" does not write to the text.
        std::FILE *file = fmemopen(const_cast<char *>(c.ppd.data()), c.ppd.size(), "r");
        // fmemopen may refuse a size of zero, so the empty case reads from /dev/null.
        if (c.ppd.empty()) file = std::fopen("/dev/null", "r");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(read_driver_root(file), c.root) << c.ppd.substr(0, 40);
        std::fclose(file);
    }
}

}  // namespace
