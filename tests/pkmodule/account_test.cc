/*
 * Checks how queue states and per-user credentials are looked up in small text files. The tests
 * write those files into a temporary directory and pass its path to the lookups, so no system
 * files are involved. The higher-level lookups come first, then the line splitter, the state
 * parser and the path helpers are called directly. A lookup that finds nothing reports 0, the same
 * value a queue that is switched off gives.
 */
#include "pkmodule/account.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/pkmodule/test_support.h"

namespace {

using zvtest::TempDir;

TEST(AccountFiles, StatusFileMatchesTheWholeQueueNameAndReadsTheState) {
    TempDir dir;
    const std::string long_comment(700, '#');  // spans more than one 512-byte read
    // The longer name stands before "queue" and is ON, so a prefix match would wrongly report 1
    // for "queue". The last mark has no line end, which checks that the final line still counts.
    dir.Write("status", long_comment +
                            "\n<queue-long>ON\r\n<queue>OFF\n<lower>on</lower>\n<word>ONX\n"
                            "<blank>\n\n<crlf>ON\r\n<last>ON");
    struct Case {
        const char *queue;
        int on;
    };
    for (const Case &c : {Case{"queue", 0}, Case{"queue-long", 1}, Case{"queue-", 0},
                          Case{"lower", 1}, Case{"word", 0}, Case{"blank", 0}, Case{"crlf", 1},
                          Case{"last", 1}, Case{"missing", 0}}) {
        EXPECT_EQ(check_account_status(c.queue, dir.path.string()), c.on) << c.queue;
    }
    // Neither a null queue name nor a directory without a status file is an error: both read as
    // off.
    EXPECT_EQ(check_account_status(nullptr, dir.path.string()), 0);
    TempDir empty;
    EXPECT_EQ(check_account_status("queue", empty.path.string()), 0);
}

TEST(AccountFiles, UserFileGivesTheBlockOfExactlyThisQueue) {
    TempDir dir;
    dir.Write("alice.conf",
              "<other>\nid=999\npassword=111\n</other>\n"
              "<q1long>\nid=555\npassword=666\n</q1long>\n"
              "<q1>\r\nid=1234\r\npassword=4321\r\n</q1>\r\n");
    dir.Write("bob.conf", "<q1>\nid=77\npassword=88");  // ends inside the block
    // A value runs to the end of its line, so this one gives the id "5 password=6" and no
    // password. A null user selects this file.
    dir.Write("root.conf", "<q1>\nid=5 password=6\n</q1>\n");
    // The 39 digits do not fit: 31 are kept, leaving one byte of the 32 for the terminator.
    dir.Write("carol.conf", "<q1>\nid=123456789012345678901234567890123456789\n</q1>\n");
    struct Case {
        const char *queue;
        const char *user;
        int found;
        std::string id;
        std::string password;
    };
    const std::vector<Case> cases{
        {"q1", "alice", 1, "1234", "4321"},
        {"q1long", "alice", 1, "555", "666"},
        {"q", "alice", 0, "", ""},
        {"q1", "bob", 1, "77", "88"},
        {"q1", nullptr, 1, "5 password=6", ""},
        {"q1", "carol", 1, "1234567890123456789012345678901", ""},
        {"q1", "nobody", 0, "", ""},
        {"q1", "", 0, "", ""},
        {"q1", "..", 0, "", ""},
        {"q1", ".", 0, "", ""},
        {"q1", "../alice", 0, "", ""},
    };
    for (const Case &c : cases) {
        // Both buffers start empty because the cases without a match expect empty strings. One
        // size is passed for the two, so they must be equally large.
        char id[32] = "";
        char password[32] = "";
        EXPECT_EQ(get_account_conf(c.queue, c.user, id, password, sizeof(id), dir.path.string()),
                  c.found)
            << c.queue << " " << (c.user ? c.user : "(root)");
        EXPECT_EQ(id, c.id) << c.queue;
        EXPECT_EQ(password, c.password) << c.queue;
    }
}

TEST(AccountFiles, LinesEndAtAnyPairOfLineEndBytes) {
    struct Case {
        std::string buffer;
        std::size_t pos;
        int used;
        std::string line;
    };
    // The count includes up to two line-end bytes, so "\n\nx" uses 2 and its second empty line is
    // swallowed. Without a line end the result is -1, yet the rest of the buffer is still returned
    // as the line.
    for (const Case &c :
         {Case{"ab\r\ncd", 0, 4, "ab"}, Case{"ab\n\rcd", 0, 4, "ab"}, Case{"ab\ncd", 0, 3, "ab"},
          Case{"\n\nx", 0, 2, ""}, Case{"\rx", 0, 1, ""}, Case{"abc", 0, -1, "abc"},
          Case{"ab\r\ncd", 4, -1, "cd"}}) {
        std::string line;
        EXPECT_EQ(get_line_from_buffer(line, std::span(c.buffer.data(), c.buffer.size()), c.pos),
                  c.used)
            << c.buffer;
        EXPECT_EQ(line, c.line) << c.buffer;
    }
    // The state is what lies between '>' and the next '<' or the end, in either case: "<q>on<x" is
    // on, "<q>ONX" is not.
    for (const auto &[line, on] : std::vector<std::pair<std::string, int>>{{"", 0},
                                                                           {"<", 0},
                                                                           {"<q>ON", 1},
                                                                           {"<q>on<x", 1},
                                                                           {"<q>ONX", 0},
                                                                           {"<q>", 0},
                                                                           {"<q>O N", 0},
                                                                           {"no mark ON", 0}}) {
        EXPECT_EQ(get_account_status(line), on) << line;
    }
}

TEST(AccountFiles, PathsExistOrAreNone) {
    TempDir dir;
    dir.Write("status", "");
    EXPECT_EQ(make_file_path(1, nullptr, "status", dir.path.string()),
              (dir.path / "status").string());
    EXPECT_FALSE(make_file_path(3, "x", ".conf", dir.path.string()));
    EXPECT_EQ(make_file_path(2, nullptr, "status", dir.path.string()), std::string());
    // The result is 0 for a file that exists and 1 for one that does not. Null also gives 0, so a
    // 0 alone does not prove that there is a file.
    EXPECT_EQ(exist_file((dir.path / "status").c_str()), 0);
    EXPECT_EQ(exist_file((dir.path / "none").c_str()), 1);
    EXPECT_EQ(exist_file(nullptr), 0);
}

}  // namespace
