// User-management and department checks through a real two-way session on the stand-in front
// end, and the last check result kept in the calling user's settings folder: read back by
// Python's xml.etree and crypt, and guarded against other users and planted links.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "comm/common/bidi_handle.h"
#include "devinfo/info_management.h"
#include "tests/devinfo/as_user.h"
#include "tests/devinfo/fake_comm_replies.h"
#include "tests/devinfo/info_fixture.h"

namespace {

using namespace zvinfo;
using zv::test::runProgram;

class ManagementTest : public WrapperInfoFixture {
protected:
    void SetUp() override {
        WrapperInfoFixture::SetUp();
        ASSERT_EQ(geteuid(), 0u) << "the cases change users";
        // The shared settings level as installed: root's and sticky.
        const std::string settings = work.path() + "/DriverSettings";
        ASSERT_EQ(mkdir(settings.c_str(), 0700), 0);
        ASSERT_EQ(chmod(settings.c_str(), 01733), 0);
        // The cached lookups run as nobody, who must be able to reach the shared level.
        ASSERT_EQ(chmod(work.path().c_str(), 0755), 0);
        replies = work.path() + "/replies";
        std::filesystem::create_directories(replies);
        setenv("ZVFAKECOMM_REPLY_DIR", replies.c_str(), 1);
        setenv("ZVFAKECOMM_BODIES", Bodies().c_str(), 1);
    }

    Session Open(bool twoWay = true) {
        Keys keys{{"ZVInfo_CUPSCommLibPath", kFakeComm}, {"ZVInfo_AnalyzeLibPath", kFakeAnalyzer}};
        if (twoWay) keys.emplace_back("ZVBidiModeIP", "Bi_Di");
        queue = AddQueue(keys, false);
        Session session = OpenFilter(queue, "socket://192.0.2.7");
        EXPECT_NE(session, nullptr);
        if (session != nullptr) {
            EXPECT_EQ(Info_CheckDuplex(session.get()), twoWay ? 1 : 0);
        }
        ClearCalls();
        return session;
    }
    std::string Bodies() const { return work.path() + "/bodies"; }
    std::string ResultFile() const {
        return work.path() + "/DriverSettings/root/" + queue + "/CheckManagementResult.xml";
    }
    // The reply to a request ID: number items and, when given, a converted ID text.
    void Answer(const char *id, const std::map<std::string, long> &numbers,
                const char *converted = nullptr) const {
        ZvXmlWriter *writer = Bidi_zvxmlwrapSet_New(bidi);
        for (const auto &[key, value] : numbers) {
            Bidi_zvxmlwrapSet_Long(bidi, writer, key.c_str(), value);
        }
        if (converted != nullptr) {
            Bidi_zvxmlwrapSet_String(bidi, writer, "converted_id", converted,
                                     static_cast<int>(std::strlen(converted)), "UTF-8");
        }
        char *text = nullptr;
        int length = 0;
        Bidi_zvxmlwrapSet_Destroy(bidi, writer, &text, &length, 0);
        writeFile(replies + "/" + id, std::string(text, static_cast<size_t>(length)));
        std::free(text);
    }
    void NoAnswer(const char *id) const { std::filesystem::remove(replies + "/" + id); }
    std::string Sent() const { return SentRequestIds(Calls()); }

    std::string replies;
    std::string queue;
};

// The printer's answers: the check result decides, the converted ID is handed out only for a
// pass the printer marks, and every request goes out under its own ID with its own items.
TEST_F(ManagementTest, PrinterAnswersDecideTheChecks) {
    Session session = Open();
    ASSERT_NE(session, nullptr);
    enum class Op { User, Department, Enable };
    struct Case {
        const char *what;
        Op op;
        std::map<std::string, long> reply;  // no reply file when empty and noReply is set
        const char *converted;
        bool noReply;
        uint8_t expected;
        const char *convertedOut;  // nullptr: the output stays untouched
    };
    const Case cases[] = {
        {"user pass", Op::User, {{"check_result", 0}}, nullptr, false, 1, nullptr},
        {"user fail", Op::User, {{"check_result", 1}}, nullptr, false, 0, nullptr},
        {"user without result", Op::User, {{"other", 0}}, nullptr, false, 0, nullptr},
        {"user without reply", Op::User, {}, nullptr, true, 0, nullptr},
        {"department pass", Op::Department, {{"check_result", 0}}, nullptr, false, 1, nullptr},
        {"department fail", Op::Department, {{"check_result", 1}}, nullptr, false, 0, nullptr},
        {"department without result",
         Op::Department,
         {{"converted_id_get", 1}},
         "D-9",
         false,
         0,
         nullptr},
        {"converted ID handed out",
         Op::Department,
         {{"check_result", 0}, {"converted_id_get", 1}},
         "D-77",
         false,
         1,
         "D-77"},
        {"converted ID not marked",
         Op::Department,
         {{"check_result", 0}, {"converted_id_get", 0}},
         "D-77",
         false,
         1,
         nullptr},
        {"converted ID marked but missing",
         Op::Department,
         {{"check_result", 0}, {"converted_id_get", 1}},
         nullptr,
         false,
         1,
         nullptr},
        {"converted ID of a failed check",
         Op::Department,
         {{"check_result", 2}, {"converted_id_get", 1}},
         "D-77",
         false,
         0,
         nullptr},
        {"management on", Op::Enable, {{"management", 1}}, nullptr, false, 1, nullptr},
        {"management off", Op::Enable, {{"management", 0}}, nullptr, false, 0, nullptr},
        {"management unknown", Op::Enable, {{"other", 1}}, nullptr, false, 0, nullptr},
    };
    for (const Case &c : cases) {
        const char *id = c.op == Op::User ? "1b007" : c.op == Op::Department ? "1b003" : "1b005";
        if (c.noReply) {
            NoAnswer(id);
        } else {
            Answer(id, c.reply, c.converted);
        }
        ClearCalls();
        std::filesystem::remove(Bodies());
        static char untouched[] = "untouched";
        char *converted = untouched;
        uint8_t result = 0;
        switch (c.op) {
            case Op::User:
                result = Info_Duplex_CheckUserManagement(session.get(), "Alice", "s3cret");
                break;
            case Op::Department:
                result = Info_Duplex_CheckManagement(session.get(), "1234", "pin", &converted);
                break;
            case Op::Enable: result = Info_Duplex_EnableManagement(session.get()); break;
        }
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_EQ(Sent(), std::string(id) + " ") << c.what;
        if (c.convertedOut == nullptr) {
            EXPECT_EQ(converted, untouched) << c.what;
        } else {
            EXPECT_STREQ(converted, c.convertedOut) << c.what;
        }
        if (converted != untouched) std::free(converted);
        const std::string body = readFile(Bodies());
        if (c.op == Op::User) {
            EXPECT_NE(body.find("key=\"authentication_user\">Alice<"), std::string::npos) << body;
            EXPECT_NE(body.find("key=\"check_user_password\">s3cret<"), std::string::npos);
        } else if (c.op == Op::Department) {
            EXPECT_NE(body.find("key=\"check_id\">1234<"), std::string::npos) << body;
            EXPECT_NE(body.find("key=\"check_password\">pin<"), std::string::npos);
        }
    }
    // Missing arguments are a failed check, and nothing is sent for them.
    ClearCalls();
    EXPECT_EQ(Info_Duplex_CheckUserManagement(session.get(), nullptr, "s3cret"), 0);
    EXPECT_EQ(Info_Duplex_CheckManagement(session.get(), "1234", nullptr, nullptr), 0);
    EXPECT_EQ(Info_Duplex_CheckUserManagement(nullptr, "Alice", "s3cret"), 0);
    EXPECT_EQ(Info_Duplex_EnableManagement(nullptr), 0);
    EXPECT_EQ(Sent(), "");
}

// The last result answers only for exactly the credentials that passed, only for its own kind,
// and a failed result answers like none.
TEST_F(ManagementTest, CachedResultsAnswerOnlyForTheCredentialsThatPassed) {
    Session session = Open();
    ASSERT_NE(session, nullptr);
    InfoSession s = session.get();
    EXPECT_EQ(Info_GetCheckUserManagementResultFromCache(s, "Alice", "s3cret"), 0) << "no cache";

    Answer("1b007", {{"check_result", 0}});
    ASSERT_EQ(Info_Duplex_CheckUserManagementAndWriteCache(s, "Alice", "s3cret"), 1);
    struct Lookup {
        const char *what;
        bool user;
        const char *name;
        const char *password;
        uint8_t expected;
    };
    const Lookup afterUser[] = {
        {"same credentials", true, "Alice", "s3cret", 1},
        {"password changed in one character", true, "Alice", "s3creT", 0},
        {"password with one more character", true, "Alice", "s3cret!", 0},
        {"empty password", true, "Alice", "", 0},
        {"name in another case", true, "alice", "s3cret", 0},
        {"department lookup of the same texts", false, "Alice", "s3cret", 0},
    };
    for (const Lookup &l : afterUser) {
        const uint8_t got = l.user
                                ? Info_GetCheckUserManagementResultFromCache(s, l.name, l.password)
                                : Info_GetCheckManagementResultFromCache(s, l.name, l.password);
        EXPECT_EQ(got, l.expected) << l.what;
    }

    Answer("1b003", {{"check_result", 0}});
    ASSERT_EQ(Info_Duplex_CheckManagementAndWriteCache(s, "1234", "pin"), 1);
    EXPECT_EQ(Info_GetCheckUserManagementResultFromCache(s, "Alice", "s3cret"), 0);
    EXPECT_EQ(Info_GetCheckManagementResultFromCache(s, "1234", "pin"), 1);
    EXPECT_EQ(Info_GetCheckManagementResultFromCache(s, "1234", "pim"), 0);

    // A failed check replaces the pass and answers like no cache.
    Answer("1b003", {{"check_result", 1}});
    EXPECT_EQ(Info_Duplex_CheckManagementAndWriteCache(s, "1234", "pin"), 0);
    EXPECT_EQ(Info_GetCheckManagementResultFromCache(s, "1234", "pin"), 0);
}

// With two-way communication off nothing reaches the printer and every printer operation fails;
// no result can be kept without a cache folder either.
TEST_F(ManagementTest, TwoWayOffSendsNothing) {
    Session session = Open(false);
    ASSERT_NE(session, nullptr);
    Answer("1b007", {{"check_result", 0}});
    Answer("1b003", {{"check_result", 0}, {"converted_id_get", 1}}, "D-1");
    Answer("1b005", {{"management", 1}});
    char *converted = nullptr;
    EXPECT_EQ(Info_Duplex_CheckUserManagement(session.get(), "Alice", "s3cret"), 0);
    EXPECT_EQ(Info_Duplex_CheckManagement(session.get(), "1234", "pin", &converted), 0);
    EXPECT_EQ(converted, nullptr);
    EXPECT_EQ(Info_Duplex_EnableManagement(session.get()), 0);
    EXPECT_EQ(Info_Duplex_CheckUserManagementAndWriteCache(session.get(), "Alice", "s3cret"), 0);
    EXPECT_EQ(Info_GetCheckUserManagementResultFromCache(session.get(), "Alice", "s3cret"), 0);
    EXPECT_EQ(Sent(), "");
}

// The kept file holds the name encoded and the password only as a salted yescrypt string that
// Python's crypt verifies; every write draws a new salt.
TEST_F(ManagementTest, ResultFileHoldsOnlyASaltedDigestOfThePassword) {
    Session session = Open();
    ASSERT_NE(session, nullptr);
    Answer("1b007", {{"check_result", 0}});
    const char *password = "correct horse 7";
    const std::string script =
        "import sys, warnings, xml.etree.ElementTree as et\n"
        "warnings.simplefilter('ignore')\n"
        "import crypt\n"
        "items = {e.get('key'): (e.tag, e.text or '') for e in et.parse(sys.argv[1]).getroot()}\n"
        "print(list(items))\n"
        "digest = items['user_password'][1]\n"
        "print(digest[:3], crypt.crypt(sys.argv[2], digest) == digest,\n"
        "      crypt.crypt(sys.argv[3], digest) == digest, items['result'])\n"
        "print(digest)\n";
    std::vector<std::string> digests;
    for (int write = 0; write < 2; ++write) {
        ASSERT_EQ(Info_Duplex_CheckUserManagementAndWriteCache(session.get(), "Alice", password),
                  1);
        const std::string file = readFile(ResultFile());
        EXPECT_EQ(file.find(password), std::string::npos);
        EXPECT_EQ(file.find("Alice"), std::string::npos);
        const auto run =
            runProgram({"python3", "-c", script, ResultFile(), password, "correct horse 8"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string expected =
            "['user_name', 'user_password', 'result']\n$y$ True False ('long', '1')\n";
        EXPECT_EQ(run.out.substr(0, expected.size()), expected) << run.out;
        digests.push_back(run.out.substr(expected.size()));
    }
    ASSERT_EQ(digests.size(), 2u);
    EXPECT_NE(digests[0], digests[1]);
    // The salt is the part after the cost field; different salts, not just different outputs.
    const auto salt = [](const std::string &d) { return d.substr(0, d.rfind('$')); };
    EXPECT_NE(salt(digests[0]), salt(digests[1]));
}

// The file is the user's own and private: another user gets no answer from it and cannot read
// it, a planted link is neither read nor written through, and a file of another owner is
// ignored.
TEST_F(ManagementTest, ResultFileIsPrivateAndLinksAreNotFollowed) {
    Session session = Open();
    ASSERT_NE(session, nullptr);
    InfoSession s = session.get();
    Answer("1b007", {{"check_result", 0}});
    ASSERT_EQ(Info_Duplex_CheckUserManagementAndWriteCache(s, "Alice", "s3cret"), 1);
    struct stat info {};
    ASSERT_EQ(lstat(ResultFile().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(info.st_uid, 0u);

    const std::string file = ResultFile();
    const int asNobody = zvinfo::AsUser("nobody", [&] {
        int faults = 0;
        if (Info_GetCheckUserManagementResultFromCache(s, "Alice", "s3cret") != 0) faults |= 1;
        const int fd = open(file.c_str(), O_RDONLY);
        if (fd >= 0 || errno != EACCES) faults |= 2;
        if (fd >= 0) close(fd);
        return faults;
    });
    EXPECT_EQ(asNobody, 0);

    // A pass document elsewhere, reached through a link planted at the file name.
    const std::string forged = work.path() + "/forged.xml";
    std::filesystem::rename(file, forged);
    const std::string forgedText = readFile(forged);
    ASSERT_EQ(symlink(forged.c_str(), file.c_str()), 0);
    EXPECT_EQ(Info_GetCheckUserManagementResultFromCache(s, "Alice", "s3cret"), 0);
    Answer("1b007", {{"check_result", 1}});
    EXPECT_EQ(Info_Duplex_CheckUserManagementAndWriteCache(s, "Alice", "s3cret"), 0);
    EXPECT_EQ(readFile(forged), forgedText) << "written through the link";
    ASSERT_EQ(lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));

    // The same document in place answers, until it belongs to someone else.
    std::filesystem::remove(file);
    std::filesystem::copy_file(forged, file);
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    EXPECT_EQ(Info_GetCheckUserManagementResultFromCache(s, "Alice", "s3cret"), 1);
    const passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    EXPECT_EQ(Info_GetCheckUserManagementResultFromCache(s, "Alice", "s3cret"), 0);
}

// Stored strings of another method (a fast hash, or the password itself) never verify.
TEST(PasswordDigest, OnlySaltedYescryptStringsVerify) {
    const auto digest = zv::devinfo::PasswordDigest("s3cret");
    ASSERT_TRUE(digest);
    EXPECT_EQ(digest->rfind("$y$", 0), 0u);
    EXPECT_TRUE(zv::devinfo::PasswordMatches("s3cret", *digest));
    EXPECT_FALSE(zv::devinfo::PasswordMatches("s3creu", *digest));
    const auto md5 =
        runProgram({"python3", "-c",
                    "import warnings; warnings.simplefilter('ignore')\n"
                    "import crypt; print(crypt.crypt('s3cret', '$1$abcdefgh'), end='')"});
    ASSERT_EQ(md5.exitCode, 0) << md5.err;
    for (const std::string &stored :
         {md5.out, std::string("s3cret"), std::string("$y$"), std::string()}) {
        EXPECT_FALSE(zv::devinfo::PasswordMatches("s3cret", stored)) << stored;
    }
}

}  // namespace
