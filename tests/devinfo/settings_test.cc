// Stored job-account and preference settings: their text form, their files (read by Python's
// xml.etree), the safety of the folders and files, and the steps of the option update. Sessions
// are built directly over the staged wrapper library; no printer and no analyzer library.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/base64.h"
#include "devinfo/info_options.h"
#include "devinfo/info_settings.h"
#include "frontend/job_keys.h"
#include "tests/devinfo/as_user.h"
#include "tests/support/test_util.h"

namespace zv::devinfo {
namespace {

using zv::test::readFile;
using zv::test::runProgram;
using zv::test::writeFile;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// The driver folder inside the build's staging tree, so the tests load the wrapper library from
// there and not from an installed driver.
constexpr const char *kDriverFolder = ZV_STAGE_DIR "/usr/lib/Zorvan/CUPS_QLMR";

// An option list built from pairs, first pair first; freed with the owner.
struct Options {
    // The first pair must go in through the front call, which takes the address of head and can
    // create the list. The back call takes an existing item, so it cannot start an empty list.
    // Empty pairs leave head null.
    explicit Options(const Pairs &pairs) {
        for (const auto &[key, value] : pairs) {
            if (head == nullptr) {
                info_common_optlist_additem_front(&head, key.c_str(), value.c_str());
            } else {
                info_common_optlist_additem_back(head, key.c_str(), value.c_str());
            }
        }
    }
    ~Options() { info_common_optlist_destroy(head); }
    // Two copies would share one head and both destroy it.
    Options(const Options &) = delete;
    Options &operator=(const Options &) = delete;
    // Takes a snapshot of the list as it is now. When a key occurs twice the later item wins, so a
    // duplicate does not show in the map.
    std::map<std::string, std::string> Map() const {
        std::map<std::string, std::string> map;
        for (const OptionListItem *item = head; item != nullptr; item = item->next) {
            map[item->key] = item->value;
        }
        return map;
    }
    OptionListItem *head = nullptr;
};

// A job's options, what a step gives for them and the values it must leave.
struct StepCase {
    const char *what;
    Pairs job;
    int result;
    std::map<std::string, std::string> expected;
};

// Checks option values; "<absent>" stands for a key the list must not have.
void ExpectOptions(const Options &job, const std::map<std::string, std::string> &expected,
                   const char *what) {
    const auto map = job.Map();
    // Only the keys named in expected are compared; other options that a step adds go unnoticed
    // unless a case lists them.
    for (const auto &[key, value] : expected) {
        EXPECT_EQ(map.contains(key) ? map.at(key) : "<absent>", value) << what << ": " << key;
    }
}

// The stored text form computed by Python from the bytes of a text.
std::string zPythonEncoded(const std::string &text) {
    // An independent calculation of the expected form. The bytes are cut at the first 255, each
    // remaining byte b becomes 255 - b, and the result goes through base64. For "abc" the bytes 61
    // 62 63 become 9e 9d 9c, which encode to "np2c".
    const auto run =
        runProgram({"python3", "-c",
                    "import base64,sys\n"
                    "data=bytes.fromhex(sys.argv[1])\n"
                    "data=data.split(b'\\xff')[0]\n"
                    "print(base64.b64encode(bytes(255-b for b in data)).decode(),end='')",
                    [&] {
                        // Hex keeps the program argument plain ASCII whatever bytes the text
                        // holds.
                        std::string hex;
                        // The bytes must be unsigned: with a signed char, a byte of 0x80 or more
                        // would give a negative index into digits.
                        for (unsigned char c : text) {
                            static const char *digits = "0123456789abcdef";
                            hex += digits[c >> 4];
                            hex += digits[c & 15];
                        }
                        return hex;
                    }()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

// Gives each test a private settings root in a temporary folder, a session for the queue office,
// and helpers that save and read with mostly fixed values. The session is filled in by hand, so a
// test that needs an analyzer or a front end attaches its own and must detach it again before it
// ends.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only root can change owners and act as daemon or nobody, as several of these tests do.
        ASSERT_EQ(geteuid(), 0u) << "the settings tests change users";
        // Moves the settings root away from the system's cache folder; the library looks for
        // DriverSettings below this path.
        setenv("ZVENV_APPLICATION_PATH", work.path().c_str(), 1);
        root = work.path() + "/DriverSettings";
        ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
        // mkdir's mode is reduced by the umask, so chmod sets the exact mode afterwards. Sticky
        // and writable by everyone lets each user make a folder here without removing another
        // user's.
        ASSERT_EQ(chmod(root.c_str(), 01777), 0);
        session.driverFolder = kDriverFolder;
        session.queue = "office";
        session.bidi = Bidi_Create(kDriverFolder);
        ASSERT_NE(session.bidi, nullptr);
    }
    void TearDown() override {
        Bidi_Destroy(session.bidi);
        session.bidi = nullptr;
        // The variable belongs to the whole process, so it must not keep pointing at this test's
        // temporary folder.
        unsetenv("ZVENV_APPLICATION_PATH");
    }

    // The path of a settings file while the login's folder has its plain name. When something else
    // has taken that name, the settings lie in another folder and this path does not lead to them;
    // tests of that case search the root instead.
    std::string File(const char *login, const char *name) const {
        return root + "/" + login + "/office/" + name;
    }
    // Saves with fixed values that differ from the defaults a read would fill in: confirm 0 and
    // not 1, index 5 and not 1, mode Mail and not None. A value lost on the way therefore shows up
    // as its default.
    int SavePreferences(const char *login, const char *userName, const char *pin = "1234",
                        const char *box = "7") {
        return Info_SavePreferencePrintSettings(&session, login, userName, pin, box, 0, 5, "Mail",
                                                "All", "ops@example.org");
    }
    // The fixed account is D42 with the password s3cret, the black-and-white flag 1 and the user
    // password upw; use and mode are what the job-account step decides by.
    int SaveAccount(const char *login, uint8_t use = 1, const char *mode = "Off") {
        return Info_SaveJobAccountSettings(&session, login, use, "D42", "s3cret", 1, 0, mode,
                                           "upw");
    }
    // The stored user name, or "<none>" when the settings cannot be read.
    std::string StoredUserName(const char *login) {
        // The texts start as null and are filled only by a successful read, which hands over six
        // allocated strings. The failing path therefore returns without freeing anything.
        char *texts[6] = {};
        uint8_t confirm = 0;
        int64_t index = 0;
        if (Info_GetPreferencePrintSettings(&session, login, &texts[0], &texts[1], &texts[2],
                                            &confirm, &index, &texts[3], &texts[4],
                                            &texts[5]) != 0) {
            return "<none>";
        }
        // The name is copied before the loop frees the buffer it came from.
        std::string name = texts[0];
        for (char *text : texts) std::free(text);
        return name;
    }

    // Declared first, so it is destroyed last and the folder outlives the session that uses it.
    zv::test::TempDir work{"zvsettings"};
    std::string root;
    InfoSessionRec session;
};

// Runs the generated install script against an empty DESTDIR, so it checks the install rules and
// not the service. They matter because the service refuses to work when this level is missing and
// does not create it.
TEST(SettingsInstall, InstallMakesTheSharedLevelRootsAndSticky) {
    zv::test::TempDir dest{"zvsettingsdest"};
    zv::test::RunOptions options;
    options.env = {"DESTDIR=" + dest.path()};
    const auto run =
        runProgram({"cmake", "-P", ZV_BINARY_DIR "/devinfo/cmake_install.cmake"}, options);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    struct stat info {};
    ASSERT_EQ(lstat((dest.path() + "/var/cache/Zorvan/CUPS_QLMR/DriverSettings").c_str(), &info),
              0);
    // 040000 marks a directory and 01777 is the sticky mode open to all, so one comparison checks
    // type and permissions together.
    EXPECT_EQ(info.st_mode, 041777u);
    EXPECT_EQ(info.st_uid, 0u);
}

TEST(StoredTextForm, ComplementsEachByteAndMatchesPythonsBase64) {
    // The last text holds the edges of the byte range: 0x7f and 0x80 on both sides of the sign
    // bit, and 0xfe, whose complement 0x01 is the smallest that is not the terminator.
    const std::string texts[] = {"abc", "", "secret PIN 0042", "Jürgen Ωmega 名前",
                                 std::string("\x01\x7f\x80\xfe", 4)};
    for (const std::string &text : texts) {
        char *encoded = nullptr;
        int length = -1;
        ASSERT_EQ(util_encodeString(text.c_str(), &encoded, &length), 0) << text;
        EXPECT_EQ(encoded, zPythonEncoded(text)) << text;
        // The encoded length leaves out the terminator.
        EXPECT_EQ(length, static_cast<int>(std::strlen(encoded)));
        char *decoded = nullptr;
        ASSERT_EQ(util_decodeString(encoded, &decoded, &length), 0) << text;
        EXPECT_EQ(decoded, text);
        // The decoded length includes the terminator, unlike the encoded one: for the empty text
        // the two are 0 and 1.
        EXPECT_EQ(length, static_cast<int>(text.size()) + 1);
        std::free(encoded);
        std::free(decoded);
    }
    char *encoded = nullptr;
    int length = 0;
    ASSERT_EQ(util_encodeString("abc", &encoded, &length), 0);
    EXPECT_STREQ(encoded, "np2c");
    std::free(encoded);

    // The complement of a byte 255 is the terminator: the text ends there.
    ASSERT_EQ(util_encodeString("ab\xff"
                                "cd",
                                &encoded, &length),
              0);
    char *ab = nullptr;
    ASSERT_EQ(util_encodeString("ab", &ab, &length), 0);
    EXPECT_STREQ(encoded, ab);
    std::free(encoded);
    std::free(ab);

    char *out = nullptr;
    // Three characters are not a whole base64 group of four, so decoding fails.
    EXPECT_EQ(util_decodeString("np2", &out, &length), -1);
    EXPECT_EQ(util_decodeString(nullptr, &out, &length), -1);
    EXPECT_EQ(util_encodeString("abc", nullptr, &length), -1);
    EXPECT_EQ(util_encodeString("abc", &out, nullptr), -1);
    // None of the failing calls may leave a pointer behind, or a caller that frees on error would
    // free something it never received.
    EXPECT_EQ(out, nullptr);
}

TEST_F(SettingsTest, PreferencesRoundTripAndTheFileHoldsTextsOnlyEncoded) {
    const char *name = "Jürgen Ωmega";
    ASSERT_EQ(SavePreferences("root", name, "4711", "12_34"), 0);
    char *texts[6] = {};
    // Starts at a value that was not saved, so the later check for 0 proves that the read wrote
    // it.
    uint8_t confirm = 9;
    int64_t index = 0;
    ASSERT_EQ(Info_GetPreferencePrintSettings(&session, "root", &texts[0], &texts[1], &texts[2],
                                              &confirm, &index, &texts[3], &texts[4], &texts[5]),
              0);
    EXPECT_STREQ(texts[0], name);
    EXPECT_STREQ(texts[1], "4711");
    EXPECT_STREQ(texts[2], "12_34");
    EXPECT_EQ(confirm, 0);
    EXPECT_EQ(index, 5);
    EXPECT_STREQ(texts[3], "Mail");
    EXPECT_STREQ(texts[4], "All");
    EXPECT_STREQ(texts[5], "ops@example.org");
    for (char *text : texts) std::free(text);

    const std::string file = File("root", "PreferencePrintSettings.xml");
    const std::string bytes = readFile(file);
    // The file is searched for the raw texts, because an encoding left out on both the save and
    // the read side would still pass the round trip above.
    for (const char *clear : {"Jürgen", "4711", "ops@example.org"}) {
        EXPECT_EQ(bytes.find(clear), std::string::npos) << clear;
    }
    // Prints each child's tag, key and text in file order, so a changed order, element type or key
    // fails as well as a changed value.
    const auto parsed =
        runProgram({"python3", "-c",
                    "import sys,xml.etree.ElementTree as E\n"
                    "r=E.parse(sys.argv[1]).getroot()\n"
                    "print('\\n'.join(c.tag+' '+c.get('key')+' '+(c.text or '') for c in r))",
                    file});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
    // The name, PIN, box number and address are stored encoded. The notice mode and contents are
    // fixed words and stay readable, and the numbers are plain decimal long elements.
    const std::string expected =
        "string user_name " + zPythonEncoded(name) + "\nstring secured_password " +
        zPythonEncoded("4711") + "\nstring box_num " + zPythonEncoded("12_34") +
        "\nlong display_ipfax_confirm_message 0\nlong name_set_index 5\n"
        "string job_result_notice_mode Mail\nstring job_result_notice_contents All\n"
        "string job_result_notice_address " +
        zPythonEncoded("ops@example.org") + "\n";
    EXPECT_EQ(parsed.out, expected);
}

TEST_F(SettingsTest, RequiredItemsDecideWhetherAFileCanBeReadAndMissingOnesReadAsDefaults) {
    // The save creates the folders and the file with the right owner and modes; the cases below
    // only replace its contents.
    ASSERT_EQ(SavePreferences("root", "x"), 0);
    const std::string file = File("root", "PreferencePrintSettings.xml");
    const auto enc = [](const char *text) { return zPythonEncoded(text); };
    struct Case {
        const char *what;
        std::string items;
        std::string userName;  // "<none>": unreadable
        int confirm;
        int index;
    };
    // An element without a value is accepted for the user name and the PIN but not for the box
    // number. Missing numbers get defaults: confirm becomes 1, and the index depends on the name,
    // 1 for "Ann" but 0 when the name is empty.
    const Case cases[] = {
        {"box number without a value",
         "<string key=\"user_name\">" + enc("Ann") +
             "</string><string key=\"secured_password\"></string><string key=\"box_num\"/>",
         "<none>", 0, 0},
        {"no box number",
         "<string key=\"user_name\">" + enc("Ann") + "</string><string key=\"secured_password\"/>",
         "<none>", 0, 0},
        {"no user name",
         "<string key=\"secured_password\"/><string key=\"box_num\">" + enc("1") + "</string>",
         "<none>", 0, 0},
        {"user name without a value",
         "<string key=\"user_name\"/><string key=\"secured_password\"/><string key=\"box_num\">" +
             enc("1") + "</string>",
         "", 1, 0},
        {"defaults for a named user",
         "<string key=\"user_name\">" + enc("Ann") +
             "</string><string key=\"secured_password\"/><string key=\"box_num\">" + enc("1") +
             "</string>",
         "Ann", 1, 1},
    };
    for (const Case &c : cases) {
        writeFile(file, "<?xml version=\"1.0\"?><dict>" + c.items + "</dict>", 0600);
        char *texts[6] = {};
        uint8_t confirm = 0;
        // Neither default is -1, so an index that was not written cannot pass for one.
        int64_t index = -1;
        const int result =
            Info_GetPreferencePrintSettings(&session, "root", &texts[0], &texts[1], &texts[2],
                                            &confirm, &index, &texts[3], &texts[4], &texts[5]);
        if (c.userName == "<none>") {
            EXPECT_EQ(result, -1) << c.what;
            // A refused file leaves the outputs null, so there is nothing to free before the next
            // case.
            EXPECT_EQ(texts[0], nullptr) << c.what;
            continue;
        }
        ASSERT_EQ(result, 0) << c.what;
        EXPECT_EQ(texts[0], c.userName) << c.what;
        EXPECT_EQ(confirm, c.confirm) << c.what;
        EXPECT_EQ(index, c.index) << c.what;
        EXPECT_STREQ(texts[3], "None") << c.what;
        EXPECT_STREQ(texts[5], "") << c.what;
        for (char *text : texts) std::free(text);
    }

    // Job-account files need the use flag, the ID, the password and the black-and-white flag.
    ASSERT_EQ(SaveAccount("root"), 0);
    uint8_t use = 0, bw = 0, confirm = 9;
    char *texts[4] = {};
    ASSERT_EQ(Info_GetJobAccountSettings(&session, "root", &use, &texts[0], &texts[1], &bw,
                                         &confirm, &texts[2], &texts[3]),
              0);
    EXPECT_EQ(use, 1);
    EXPECT_STREQ(texts[0], "D42");
    EXPECT_STREQ(texts[1], "s3cret");
    EXPECT_EQ(bw, 1);
    EXPECT_EQ(confirm, 0);
    EXPECT_STREQ(texts[2], "Off");
    EXPECT_STREQ(texts[3], "upw");
    for (char *text : texts) std::free(text);
    // All four required keys are present, but the password element has no value, and that is
    // enough to refuse the file.
    writeFile(File("root", "JobAccountSettings.xml"),
              "<dict><long key=\"use_jobaccount\">1</long><string key=\"id\">" + enc("D") +
                  "</string><string key=\"password\"/><long key=\"disable_bw\">0</long></dict>",
              0600);
    EXPECT_EQ(Info_GetJobAccountSettings(&session, "root", &use, &texts[0], &texts[1], &bw,
                                         &confirm, &texts[2], &texts[3]),
              -1);
}

TEST_F(SettingsTest, FoldersAndFilesBelongToTheLoginsUserWithPrivateModes) {
    const passwd *daemonUser = getpwnam("daemon");
    ASSERT_NE(daemonUser, nullptr);
    // Root saves here on behalf of daemon, so the ownership has to be given to the login's user
    // and not left with the process that writes.
    ASSERT_EQ(SaveAccount("daemon"), 0);
    struct Expect {
        std::string path;
        unsigned mode;
    };
    // The modes include the type bits, 040000 for a directory and 0100000 for a regular file, so a
    // link or a stray special bit would fail too.
    const Expect expects[] = {{root + "/daemon", 040700},
                              {root + "/daemon/office", 040700},
                              {File("daemon", "JobAccountSettings.xml"), 0100600}};
    for (const Expect &e : expects) {
        struct stat info {};
        ASSERT_EQ(lstat(e.path.c_str(), &info), 0) << e.path;
        EXPECT_EQ(info.st_mode, e.mode) << e.path;
        EXPECT_EQ(info.st_uid, daemonUser->pw_uid) << e.path;
    }
    // The shared level is left exactly as installed, and no temporary file stays behind.
    struct stat info {};
    ASSERT_EQ(stat(root.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 01777u);
    // Counts the folder's entries: the settings file is the only one, and a temporary file left by
    // the save would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root + "/daemon/office"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(SettingsTest, UnsafeLoginsFoldersAndLinksAreRefused) {
    // The first names would leave the shared folder, hide in it or stand for the folder itself,
    // "root\n" merely resembles a real login, and the last is well formed but belongs to no
    // account. Reading must refuse them as well as saving.
    for (const char *login : {"../x", "a/b", ".x", ".", "..", "", "root\n", "zvnosuchuser"}) {
        EXPECT_EQ(SavePreferences(login, "x"), -1) << login;
        EXPECT_EQ(StoredUserName(login), "<none>") << login;
    }
    // From DriverSettings the login ../x would have led to this path.
    EXPECT_FALSE(zv::test::fileExists(work.path() + "/x"));

    // The shared level must be root's, and sticky when others may write to it.
    struct Level {
        unsigned mode;
        uid_t owner;
        int result;
    };
    // Without the sticky bit, 0777 lets others rename or remove a login's folder, so it is
    // refused. 0755 needs no sticky bit, since only the owner can write. 01733 is accepted
    // although others cannot list the folder. With another owner even 01777 is refused, because
    // that owner could replace what lies in it.
    const Level levels[] = {
        {01777, 0, 0}, {01733, 0, 0}, {0777, 0, -1}, {0755, 0, 0}, {01777, 1, -1}};
    for (const Level &level : levels) {
        ASSERT_EQ(chmod(root.c_str(), level.mode), 0);
        ASSERT_EQ(chown(root.c_str(), level.owner, 0), 0);
        EXPECT_EQ(SavePreferences("root", "x"), level.result) << std::oct << level.mode;
    }
    // The last case left the folder with user 1, and the checks below need the installed state
    // back.
    ASSERT_EQ(chown(root.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(root.c_str(), 01777), 0);

    // The service never makes the shared level.
    const std::string moved = work.path() + "/moved";
    // Moving the root away makes it missing while its contents are kept for the checks that
    // follow.
    ASSERT_EQ(rename(root.c_str(), moved.c_str()), 0);
    EXPECT_EQ(SavePreferences("root", "x"), -1);
    EXPECT_FALSE(zv::test::fileExists(root));
    ASSERT_EQ(rename(moved.c_str(), root.c_str()), 0);

    // A planted link, at the file or at a folder level, is neither read nor written through.
    ASSERT_EQ(SavePreferences("root", "Ann"), 0);
    const std::string target = work.path() + "/target.xml";
    writeFile(target, readFile(File("root", "PreferencePrintSettings.xml")), 0600);
    const std::string before = readFile(target);
    const std::string file = File("root", "PreferencePrintSettings.xml");
    ASSERT_EQ(unlink(file.c_str()), 0);
    ASSERT_EQ(symlink(target.c_str(), file.c_str()), 0);
    EXPECT_EQ(StoredUserName("root"), "<none>");
    // A link in place of the settings file makes the save fail; WriteCacheFile, by contrast,
    // replaces such a link.
    EXPECT_EQ(SavePreferences("root", "Bob"), -1);
    EXPECT_EQ(readFile(target), before);
    // remove deletes the link and leaves its target alone.
    std::filesystem::remove(file);

    const std::string elsewhere = work.path() + "/elsewhere";
    ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    // The login's real folder has to go first, so that the link can take its name.
    std::filesystem::remove_all(root + "/root");
    ASSERT_EQ(symlink(elsewhere.c_str(), (root + "/root").c_str()), 0);
    // The login's settings go to a folder of its own beside the link.
    EXPECT_EQ(SavePreferences("root", "Bob"), 0);
    EXPECT_EQ(StoredUserName("root"), "Bob");
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

// The new text must reach the disk completely before it takes the old file's place, so a save that
// breaks off leaves the previous settings readable.
TEST_F(SettingsTest, AFailedWriteKeepsTheOldFile) {
    ASSERT_EQ(SavePreferences("root", "Ann"), 0);
    const std::string before = readFile(File("root", "PreferencePrintSettings.xml"));
    const int result = zvinfo::AsUser("root", [&] {
        // Any write beyond a few bytes fails, as on a full disk.
        signal(SIGXFSZ, SIG_IGN);
        // A write past the file size limit normally ends the process with SIGXFSZ; with the signal
        // ignored it returns an error instead. Sixteen bytes are fewer than any settings file
        // needs, so the save has to fail.
        const rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Inside AsUser the outcome is passed back as a number: 0 when the save failed as
        // expected, 1 when it reported success.
        return SavePreferences("root", "Bob") == -1 ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(File("root", "PreferencePrintSettings.xml")), before);
    EXPECT_EQ(StoredUserName("root"), "Ann");
    // The unfinished temporary file has to be removed on the failing path too.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root + "/root/office"),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(SettingsTest, AnotherUserCanNeitherReadNorWriteSomeonesSettings) {
    ASSERT_EQ(SavePreferences("daemon", "Dan", "9999"), 0);
    const std::string file = File("daemon", "PreferencePrintSettings.xml");
    const std::string before = readFile(file);
    // As nobody: the own settings work, another user's are refused whichever way they are asked.
    const int result = zvinfo::AsUser("nobody", [&] {
        // Each check sets its own bit, so the returned number tells which ones failed: 20 would
        // mean 4 and 16, the two ways of reading daemon's settings.
        int faults = 0;
        if (SavePreferences("nobody", "Nob") != 0) faults |= 1;
        if (StoredUserName("nobody") != "Nob") faults |= 2;
        if (StoredUserName("daemon") != "<none>") faults |= 4;
        if (SavePreferences("daemon", "Evil") != -1) faults |= 8;
        // Bypasses the settings functions: even a direct open must be stopped by the file's mode
        // and those of its folders.
        if (open(file.c_str(), O_RDONLY) >= 0) faults |= 16;
        return faults;
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(file), before);
    // Root can still read them for daemon, so the refusals above came from the user asking and not
    // from a damaged file.
    EXPECT_EQ(StoredUserName("daemon"), "Dan");
}

TEST_F(SettingsTest, NamesAnotherUserTookInTheSharedFolderChangeNothingForTheLogin) {
    // getpwnam hands out one record, so each uid is copied before the next look-up.
    const passwd *daemonUser = getpwnam("daemon");
    ASSERT_NE(daemonUser, nullptr);
    // A pointer kept across the next getpwnam call could already show nobody's record.
    const uid_t daemonUid = daemonUser->pw_uid;
    const passwd *nobodyUser = getpwnam("nobody");
    ASSERT_NE(nobodyUser, nullptr);
    const uid_t nobodyUid = nobodyUser->pw_uid;
    // What nobody leaves in the shared folder before daemon stores anything; its own decoy
    // settings (user name "Evil") sit where a lookup by name alone would find them.
    enum class Squat { folder, link, file, decoys, decoysBesideOwn };
    const struct {
        const char *what;
        Squat squat;
    } cases[] = {{"a folder of the login's name", Squat::folder},
                 {"a link of that name to the squatter's folder", Squat::link},
                 {"a file of that name", Squat::file},
                 {"that name and suffixed folders holding decoy settings", Squat::decoys},
                 {"decoys beside the login's own folder", Squat::decoysBesideOwn}};
    const std::string decoy = work.path() + "/decoy";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with an empty shared folder and a new decoy folder, or what an earlier
        // case left would change which names are free.
        for (const auto &entry : std::filesystem::directory_iterator(root))
            std::filesystem::remove_all(entry.path());
        std::filesystem::remove_all(decoy);
        ASSERT_EQ(mkdir(decoy.c_str(), 0777), 0);
        // Here daemon saves before anyone else and gets the plain name, so the decoys can only lie
        // beside its folder.
        if (c.squat == Squat::decoysBesideOwn) {
            ASSERT_EQ(zvinfo::AsUser("daemon", [&] { return SavePreferences("daemon", "Old"); }),
                      0);
        }
        // The squatting runs as nobody, so the entries really belong to another user; root could
        // not show that ownership is what counts.
        const int squatted = zvinfo::AsUser("nobody", [&] {
            const std::string plain = root + "/daemon";
            bool ok = true;
            switch (c.squat) {
                case Squat::folder: ok = mkdir(plain.c_str(), 0777) == 0; break;
                case Squat::link: ok = symlink(decoy.c_str(), plain.c_str()) == 0; break;
                case Squat::file: ok = close(creat(plain.c_str(), 0666)) == 0; break;
                // This case also takes the plain name, which forces daemon to another folder, and
                // then goes on to plant the same decoys as the next case.
                case Squat::decoys: ok = mkdir(plain.c_str(), 0777) == 0; [[fallthrough]];
                case Squat::decoysBesideOwn:
                    // 000000 sorts before and zzzzzz after other suffixes of letters and digits,
                    // so a search that took the first or the last matching name would run into a
                    // decoy.
                    for (const char *name : {"daemon.000000", "daemon.AAAAAA", "daemon.zzzzzz"}) {
                        const std::string folder = root + "/" + name;
                        ok = ok && mkdir(folder.c_str(), 0777) == 0 &&
                             mkdir((folder + "/office").c_str(), 0777) == 0;
                        writeFile(folder + "/office/PreferencePrintSettings.xml",
                                  readFile(File("daemon", "PreferencePrintSettings.xml")), 0666);
                    }
                    break;
            }
            return ok ? 0 : 1;
        });
        ASSERT_EQ(squatted, 0);
        if (c.squat == Squat::decoys) {
            // Decoys that read as settings, so that following them would show.
            const int planted = zvinfo::AsUser(
                "nobody", [&] { return SavePreferences("nobody", "Evil") == 0 ? 0 : 1; });
            ASSERT_EQ(planted, 0);
            // The copy overwrites files that nobody already created, so they stay nobody's and are
            // included in the snapshot below.
            for (const char *name : {"daemon.000000", "daemon.AAAAAA", "daemon.zzzzzz"})
                std::filesystem::copy_file(
                    File("nobody", "PreferencePrintSettings.xml"),
                    root + "/" + name + "/office/PreferencePrintSettings.xml",
                    std::filesystem::copy_options::overwrite_existing);
        }

        // Everything nobody owns, to show afterwards that none of it changed.
        std::map<std::string, std::string> squatterFiles;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(work.path())) {
            // The link test comes first because is_regular_file follows links and would accept one
            // that points to a regular file.
            if (entry.is_symlink() || !entry.is_regular_file()) continue;
            struct stat info {};
            if (lstat(entry.path().c_str(), &info) == 0 && info.st_uid == nobodyUid)
                squatterFiles[entry.path()] = readFile(entry.path());
        }

        // daemon saves, reads, saves again and reads; root reads daemon's settings for a job.
        const int used = zvinfo::AsUser("daemon", [&] {
            // The second save has to find the folder the first one made. A save that simply looked
            // for a free name would pass the reads but leave two folders, which the count below
            // catches.
            int faults = 0;
            if (SavePreferences("daemon", "Dan") != 0) faults |= 1;
            if (StoredUserName("daemon") != "Dan") faults |= 2;
            if (SavePreferences("daemon", "Dana") != 0) faults |= 4;
            if (StoredUserName("daemon") != "Dana") faults |= 8;
            return faults;
        });
        EXPECT_EQ(used, 0);
        // Root is not the folder's owner, so it has to find the folder by daemon's uid and not by
        // its own.
        EXPECT_EQ(StoredUserName("daemon"), "Dana");

        for (const auto &[path, content] : squatterFiles) EXPECT_EQ(readFile(path), content);
        // Exactly one folder of daemon's holds its settings, private as always.
        int own = 0;
        for (const auto &entry : std::filesystem::directory_iterator(root)) {
            struct stat info {};
            ASSERT_EQ(lstat(entry.path().c_str(), &info), 0);
            // Ownership tells daemon's folder from the squatter's entries, since its name may
            // carry a suffix.
            if (info.st_uid != daemonUid) continue;
            ++own;
            EXPECT_EQ(info.st_mode, 040700u) << entry.path();
            struct stat file {};
            ASSERT_EQ(lstat((entry.path() / "office/PreferencePrintSettings.xml").c_str(), &file),
                      0);
            EXPECT_EQ(file.st_mode, 0100600u);
            EXPECT_EQ(file.st_uid, daemonUid);
        }
        EXPECT_EQ(own, 1);
        // An empty decoy shows that the planted link was not followed when folders were made.
        EXPECT_TRUE(std::filesystem::is_empty(decoy));

        // The squatter lets the name go: daemon keeps finding the folder it has.
        if (c.squat != Squat::folder) continue;
        // rmdir works only on an empty folder, so its success also shows that daemon stored
        // nothing in the squatter's folder.
        ASSERT_EQ(zvinfo::AsUser("nobody", [&] { return rmdir((root + "/daemon").c_str()); }), 0);
        const int after = zvinfo::AsUser("daemon", [&] {
            // The plain name is free now. The lookup must still prefer the folder that daemon has,
            // or "Dana" would be lost and the save would start a second folder.
            int faults = StoredUserName("daemon") != "Dana" ? 1 : 0;
            if (SavePreferences("daemon", "Dane") != 0) faults |= 2;
            return faults;
        });
        EXPECT_EQ(after, 0);
        EXPECT_EQ(StoredUserName("daemon"), "Dane");
        int folders = 0;
        for (const auto &entry : std::filesystem::directory_iterator(root)) {
            struct stat info {};
            if (lstat(entry.path().c_str(), &info) == 0 && info.st_uid == daemonUid) ++folders;
        }
        EXPECT_EQ(folders, 1);
    }
}

TEST_F(SettingsTest, JobAccountStepFillsTheJobFromTheStoredSettings) {
    // The stored mode is User, so the case that asks with Dept can show that the stored mode
    // replaces the job's own.
    ASSERT_EQ(SaveAccount("root", 1, "User"), 0);
    struct Case {
        const char *what;
        Pairs job;
        int result;
        std::map<std::string, std::string> expected;  // keys that must hold these values
        std::vector<std::string> absent;
    };
    // Stored settings are used only when the login the job names is also the user it runs for, so
    // most cases need both options.
    const Pairs user = {{"ZVLoginName", "root"}, {"ZVJobUser", "root"}};
    auto with = [&](Pairs extra) {
        Pairs all = user;
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    };
    // The account is the ID and the password joined by "_". User management that is on keeps the
    // account out, a print setting turns the whole step off, and a missing or foreign login is an
    // error only in this step: with a foreign login the preference step returns 0.
    const Case cases[] = {
        {"job accounting",
         with({{"ZVUseJobAccount", "true"}}),
         0,
         {{"ZVJobAccount", "D42_s3cret"}, {"ZVDisableJobAccountingBW", "True"}},
         {"ZVUsrPassword"}},
        {"user management on",
         with({{"ZVUseJobAccount", "True"}, {"ZVUseUsrManagement", "True"}}),
         0,
         {},
         {"ZVJobAccount"}},
        {"user management mode asked",
         with({{"ZVUsrManagement", "Dept"}}),
         0,
         {{"ZVUsrManagement", "User"}, {"ZVUsrPassword", "upw"}},
         {"ZVJobAccount"}},
        {"print setting",
         with({{"ZVPrintSetting", "x"}, {"ZVUseJobAccount", "True"}, {"ZVUsrManagement", "x"}}),
         0,
         {{"ZVUsrManagement", "x"}},
         {"ZVJobAccount", "ZVDisableJobAccountingBW", "ZVUsrPassword"}},
        {"no login", {{"ZVUseJobAccount", "True"}}, -1, {}, {"ZVJobAccount"}},
        {"someone else's login",
         {{"ZVLoginName", "daemon"}, {"ZVJobUser", "root"}, {"ZVUseJobAccount", "True"}},
         -1,
         {},
         {"ZVJobAccount"}},
        {"nothing asked", with({}), 0, {}, {"ZVJobAccount", "ZVUsrPassword"}},
    };
    for (const Case &c : cases) {
        Options job(c.job);
        EXPECT_EQ(UpdateJobAccountSettings(session, job.head), c.result) << c.what;
        ExpectOptions(job, c.expected, c.what);
        // An absent key is checked with the same helper, as a key whose expected value is the
        // marker.
        for (const std::string &key : c.absent) ExpectOptions(job, {{key, "<absent>"}}, c.what);
    }

    // A stored use flag of 0 gives no account unless the stored mode is department management.
    ASSERT_EQ(SaveAccount("root", 0, "Off"), 0);
    Options off(with({{"ZVUseJobAccount", "True"}}));
    EXPECT_EQ(UpdateJobAccountSettings(session, off.head), 0);
    EXPECT_FALSE(off.Map().contains("ZVJobAccount"));
    ASSERT_EQ(SaveAccount("root", 0, "dept"), 0);
    Options dept(with({{"ZVUseJobAccount", "True"}}));
    EXPECT_EQ(UpdateJobAccountSettings(session, dept.head), 0);
    EXPECT_EQ(dept.Map()["ZVJobAccount"], "D42_s3cret");
}

TEST_F(SettingsTest, PreferenceStepAppliesTheJobUsersOwnSettingsOnly) {
    ASSERT_EQ(SavePreferences("root", "Ann", "4711", "1_2"), 0);
    ASSERT_EQ(SavePreferences("daemon", "Dan", "9999", "3"), 0);
    // The job option carries ordinary base64 of the name, "QW5u" for Ann, and not the complemented
    // form used in the settings file.
    const std::string annB64 = zv::base64::Encode(
        std::span<const unsigned char>(reinterpret_cast<const unsigned char *>("Ann"), 3));
    // A secured job takes the stored PIN and name but no box; a stored job takes only the box. In
    // the process user case the test runs as root, so the login daemon does not match and nothing
    // is applied.
    const StepCase cases[] = {
        {"secured job",
         {{"ZVLoginName", "root"}, {"ZVJobUser", "root"}, {"ZVJobExecMode", "Secured"}},
         0,
         {{"ZVSecuredPrint", "4711"},
          {"ZVUsrName", annB64},
          {INFO_KEY_STORED_USER_NAME, "Ann"},
          {"ZVMailBox", "<absent>"}}},
        {"stored job",
         {{"ZVLoginName", "root"}, {"ZVJobUser", "root"}, {"ZVJobExecMode", "store"}},
         0,
         {{"ZVMailBox", "1_2"}, {"ZVSecuredPrint", "<absent>"}, {"ZVUsrName", "<absent>"}}},
        {"print setting",
         {{"ZVLoginName", "root"},
          {"ZVJobUser", "root"},
          {"ZVJobExecMode", "secured"},
          {"ZVPrintSetting", "1"}},
         0,
         {{"ZVSecuredPrint", "<absent>"}, {"ZVUsrName", "<absent>"}}},
        // The job's own option names someone else: treated as no stored settings.
        {"another user's login",
         {{"ZVLoginName", "daemon"}, {"ZVJobUser", "root"}, {"ZVJobExecMode", "secured"}},
         0,
         {{"ZVSecuredPrint", "<absent>"}, {INFO_KEY_STORED_USER_NAME, "<absent>"}}},
        // Without the host's user the process's own user counts.
        {"process user",
         {{"ZVLoginName", "daemon"}, {"ZVJobExecMode", "secured"}},
         0,
         {{"ZVSecuredPrint", "<absent>"}}},
        {"no login", {{"ZVJobExecMode", "secured"}}, -1, {{"ZVSecuredPrint", "<absent>"}}},
    };
    for (const StepCase &c : cases) {
        Options job(c.job);
        EXPECT_EQ(UpdatePreferencePrintSettings(session, job.head), c.result) << c.what;
        ExpectOptions(job, c.expected, c.what);
    }
}

TEST(OptionUpdate, HexTextsAndSplitValues) {
    // A character that is no hex digit discards what was read before it: "1G2" gives 2, neither
    // 0x12 nor 0x102. A text without digits gives 0, as do a null text and a length of 0 below.
    const std::pair<const char *, unsigned long> hex[] = {
        {"1G2", 2}, {"00ff", 255}, {"0123", 0x123}, {"FFFF", 0xffff}, {"", 0}, {"x", 0}};
    for (const auto &[text, value] : hex) {
        EXPECT_EQ(zatoh(text, static_cast<long>(std::strlen(text))), value) << text;
    }
    EXPECT_EQ(zatoh(nullptr, 4), 0u);
    EXPECT_EQ(zatoh("12", 0), 0u);

    // The list needs an item to begin with, because the function receives its head by value and
    // can only append.
    Options plain(Pairs{{"A", "1"}});
    // 200 characters are too many for one option, and without an "_" there is no place to cut, so
    // the call fails.
    const std::string noUnderscore(200, 'x');
    EXPECT_EQ(zOpstListAddItemArray(plain.head, "ZVMailBox", noUnderscore.c_str()), -1);
    // 113 characters still fit into one option and are stored uncut.
    const std::string shortValue(113, 'y');
    EXPECT_EQ(zOpstListAddItemArray(plain.head, "ZVMailBox", shortValue.c_str()), 0);
    EXPECT_EQ(plain.Map()["ZVMailBox"], shortValue);

    // Pieces of 49 characters and an "_" after each: the first cut falls at the "_" nearest
    // before the limit, and every piece stays within it.
    std::string value;
    std::vector<std::string> pieces;
    // Six pieces and five separators make 299 characters. Two pieces with their "_" take 99, while
    // a third would bring it to 149, beyond the limit.
    for (int i = 0; i < 6; ++i) {
        pieces.push_back(std::string(49, static_cast<char>('a' + i)));
        value += pieces.back() + (i < 5 ? "_" : "");
    }
    Options split(Pairs{{"A", "1"}});
    ASSERT_EQ(zOpstListAddItemArray(split.head, "ZVMailBox", value.c_str()), 0);
    const auto map = split.Map();
    // The first part keeps the plain key and later ones add _1 and _2. The "_" at a cut is
    // dropped, so three parts of 99 characters plus two dropped separators give back the 299.
    EXPECT_EQ(map.at("ZVMailBox"), pieces[0] + "_" + pieces[1]);
    EXPECT_EQ(map.at("ZVMailBox_1"), pieces[2] + "_" + pieces[3]);
    EXPECT_EQ(map.at("ZVMailBox_2"), pieces[4] + "_" + pieces[5]);
    EXPECT_FALSE(map.contains("ZVMailBox_3"));
}

TEST(OptionUpdate, ProtectedValuesAreDecodedOnlyWhenTheirCodingIsKnown) {
    // Copies the encoded text into a string, so the allocated buffer can be freed here and the
    // tables can hold plain values.
    auto enc = [](const char *text) {
        char *out = nullptr;
        int length = 0;
        util_encodeString(text, &out, &length);
        std::string copy = out;
        std::free(out);
        return copy;
    };
    // The two halves of the account are encoded separately, and since base64 text contains no "_"
    // the separator stays unambiguous. Without a coding named, the values pass through unchanged.
    // Coding 0 fails only when the job holds a protected value, and "abc" fails because it is not
    // a whole base64 group.
    const StepCase cases[] = {
        {"all three",
         {{"ZVEncodeType", "1"},
          {"ZVSecuredPrint", enc("4711")},
          {"ZVUsrPassword", enc("pw")},
          {"ZVJobAccount", enc("D42") + "_" + enc("s3")}},
         0,
         {{"ZVSecuredPrint", "4711"}, {"ZVUsrPassword", "pw"}, {"ZVJobAccount", "D42_s3"}}},
        {"no coding named",
         {{"ZVSecuredPrint", enc("4711")}},
         0,
         {{"ZVSecuredPrint", enc("4711")}}},
        {"account without _", {{"ZVEncodeType", "1"}, {"ZVJobAccount", enc("D42")}}, -1, {}},
        {"coding 0 with a PIN", {{"ZVEncodeType", "0"}, {"ZVSecuredPrint", "x"}}, -1, {}},
        {"coding 0 alone", {{"ZVEncodeType", "0"}, {"Other", "x"}}, 0, {}},
        {"coding 0 with an account", {{"ZVEncodeType", "0"}, {"ZVJobAccount", "a_b"}}, -1, {}},
        {"undecodable PIN", {{"ZVEncodeType", "1"}, {"ZVSecuredPrint", "abc"}}, -1, {}},
    };
    for (const StepCase &c : cases) {
        Options job(c.job);
        EXPECT_EQ(zDecodeOptions(job.head), c.result) << c.what;
        ExpectOptions(job, c.expected, c.what);
    }
}

TEST(OptionUpdate, ValidationAndLayoutConversion) {
    // These steps use only the options, so an empty session is enough.
    InfoSessionRec session;
    const std::string annB64 = "QW5u";
    // A secured job must bring a PIN that is not empty. The stored name then becomes the user name
    // for secured and user-managed jobs, and the document name for secured ones; a held job that
    // has its own document name keeps it. A print setting leaves the document name out.
    const StepCase cases[] = {
        {"secured with an empty PIN",
         {{"ZVJobExecMode", "Secured"}, {"ZVSecuredPrint", ""}},
         -1,
         {}},
        {"secured without a PIN", {{"ZVJobExecMode", "secured"}}, -1, {}},
        {"secured with the stored name",
         {{"ZVJobExecMode", "secured"},
          {"ZVSecuredPrint", "1"},
          {INFO_KEY_STORED_USER_NAME, "Ann"}},
         0,
         {{"ZVUsrName", annB64}, {"ZVDocName", annB64}}},
        {"held job keeps its own document name",
         {{"ZVJobExecMode", "Hold"}, {"ZVDocName", "d"}, {INFO_KEY_STORED_USER_NAME, "Ann"}},
         0,
         {{"ZVDocName", "d"}, {"ZVUsrName", "<absent>"}}},
        {"user management",
         {{"ZVUsrManagement", "user"}, {INFO_KEY_STORED_USER_NAME, "Ann"}},
         0,
         {{"ZVUsrName", annB64}, {"ZVDocName", "<absent>"}}},
        {"print setting",
         {{"ZVPrintSetting", "1"}, {"ZVJobExecMode", "store"}, {INFO_KEY_STORED_USER_NAME, "Ann"}},
         0,
         {{"ZVDocName", "<absent>"}}},
    };
    for (const StepCase &c : cases) {
        Options job(c.job);
        EXPECT_EQ(zValidatePrintSettings(session, job.head), c.result) << c.what;
        ExpectOptions(job, c.expected, c.what);
    }

    struct Layout {
        Pairs job;
        std::string columns, rows, flag;
    };
    // The grid is for upright pages: 2 pages give one column and two rows, 6 give two columns and
    // three rows. The orientations 4 and 5, the two landscape ones, swap the numbers, so 6 becomes
    // 3 by 2. A count without a grid, such as 3, falls back to 1 by 1 with the flag false.
    const Layout layouts[] = {
        {{{"A", "1"}}, "1", "1", "false"},
        {{{"number-up", "2"}}, "1", "2", "true"},
        {{{"number-up", "2"}, {"orientation-requested", "4"}}, "2", "1", "true"},
        {{{"number-up", "6"}, {"orientation-requested", "5"}}, "3", "2", "true"},
        {{{"number-up", "6"}}, "2", "3", "true"},
        {{{"number-up", "4"}}, "2", "2", "true"},
        {{{"number-up", "9"}}, "3", "3", "true"},
        {{{"number-up", "16"}}, "4", "4", "true"},
        {{{"number-up", "3"}}, "1", "1", "false"},
        // The layout order is a different option, not the count.
        {{{"number-up-layout", "btlr"}, {"number-up", "4"}}, "2", "2", "true"},
    };
    for (const Layout &l : layouts) {
        Options job(l.job);
        ASSERT_EQ(zConvertOptionList(session, job.head), 0);
        const auto map = job.Map();
        EXPECT_EQ(map.at(INFO_KEY_NUP_COLUMNS), l.columns) << l.job.front().second;
        EXPECT_EQ(map.at(INFO_KEY_NUP_ROWS), l.rows) << l.job.front().second;
        EXPECT_EQ(map.at(INFO_KEY_NUP_LAYOUT), l.flag) << l.job.front().second;
    }
    Options job({{"collate", "true"}, {"job-impressions", "12"}});
    ASSERT_EQ(zConvertOptionList(session, job.head), 0);
    EXPECT_EQ(job.Map()[INFO_KEY_COLLATE], "true");
    EXPECT_EQ(job.Map()[INFO_KEY_JOB_IMPRESSIONS], "12");
    // A value that is not a known truth word is left out and not passed on, and the conversion
    // still succeeds.
    Options odd(Pairs{{"collate", "yes"}});
    ASSERT_EQ(zConvertOptionList(session, odd.head), 0);
    EXPECT_FALSE(odd.Map().contains(INFO_KEY_COLLATE));
}

// A stand-in analyzer that records the printer family ID number it was handed.
long gIdNumber = -1;
// What the fake analyzer returns. It is shared by the tests below, so each sets it before use and
// puts it back to 0.
int64_t gAnalyzerResult = 0;
int64_t zFromFunctionVersion(AnalyzeHandle, long idNumber, OptionListItem *list) {
    gIdNumber = idNumber;
    // Appending needs a list that already has an item, so the caller must create the first option
    // before it calls the analyzer. The marker shows later that this call took place.
    info_common_optlist_additem_back(list, "ZVAnalyzed", "yes");
    return gAnalyzerResult;
}

TEST(OptionUpdate, CreatedListsCarryTheFamilyIdNumberToTheAnalyzer) {
    AnalyzeLibraryBinding analyzer;
    analyzer.fromFunctionVersion = &zFromFunctionVersion;
    InfoSessionRec session;
    session.analyzer = &analyzer;
    OptionListItem *list = nullptr;
    gAnalyzerResult = 0;
    ASSERT_EQ(Info_CreateUpdatedOptions(&session, 0, "0123", &list), 0);
    // The text is read as hex: "0123" is 0x123, or 291.
    EXPECT_EQ(gIdNumber, 0x123);
    ASSERT_NE(list, nullptr);
    // The mark for an updated list stays in front, since the analyzer adds its own options behind
    // it.
    EXPECT_STREQ(list->key, "ZVInfo_AlreadyUpdate");
    EXPECT_STREQ(list->value, "True");
    Info_DestroyUpdatedOptions(&session, list);

    gAnalyzerResult = 7;
    // An invalid pointer, which must not be followed: finding null afterwards proves that the
    // function clears the output itself when the analyzer fails.
    list = reinterpret_cast<OptionListItem *>(&session);
    // The analyzer's own result is passed on unchanged, while a missing ID text or a missing entry
    // point gives -1.
    EXPECT_EQ(Info_CreateUpdatedOptions(&session, 0, "0000", &list), 7);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(Info_CreateUpdatedOptions(&session, 0, nullptr, &list), -1);
    analyzer.fromFunctionVersion = nullptr;
    EXPECT_EQ(Info_CreateUpdatedOptions(&session, 0, "0000", &list), -1);
    session.analyzer = nullptr;
    gAnalyzerResult = 0;
}

// A stand-in front end that answers every request with the printer family ID number 0x0123.
int32_t zAnswerVersion(CommContext *, int32_t, const char *, int32_t, char **reply,
                       int32_t *length) {
    // The reply carries the number in decimal: 291 is 0x123. It is a strdup copy, so the caller
    // receives memory of its own to free, and the length leaves out the terminator.
    const std::string text = "<?xml version=\"1.0\"?><dict><long key=\"version\">291</long></dict>";
    *reply = strdup(text.c_str());
    *length = static_cast<int32_t>(text.size());
    return 0;
}

TEST_F(SettingsTest, AForcedRefreshStoresTheFamilyIdNumberAndHandsItToTheAnalyzer) {
    AnalyzeLibraryBinding analyzer;
    analyzer.fromFunctionVersion = &zFromFunctionVersion;
    CommLibraryBinding comm;
    comm.adminCtrl = &zAnswerVersion;
    session.analyzer = &analyzer;
    session.comm = &comm;
    // The route and the two-way flag are set by hand, so that the session takes its fake front end
    // for a printer it can ask.
    session.commRoute = 1;
    session.twoWay = 1;
    session.cacheFolder = work.path();
    gAnalyzerResult = 0;
    gIdNumber = -1;
    OptionListItem *list = nullptr;
    // The second argument forces the question to the printer, so the answer 0x123 has to win over
    // the "0000" passed in.
    ASSERT_EQ(Info_CreateUpdatedOptions(&session, 1, "0000", &list), 0);
    EXPECT_EQ(gIdNumber, 0x123);
    Options updated{Pairs{}};
    // The empty owner takes over the returned list and destroys it at the end of the test.
    updated.head = list;
    EXPECT_EQ(updated.Map()["ZVSpecID"], "0123");
    EXPECT_EQ(session.printerAsked, 1);
    // The cache file keeps the decimal 291 of the reply, while the option above holds the same
    // number as four hex digits.
    EXPECT_EQ(readFile(work.path() + "/Specid.xml").find("291") != std::string::npos, true);
    // Both bindings are local to this test, but the session belongs to the fixture and is still
    // used in TearDown, so it must not keep pointers to them.
    session.analyzer = nullptr;
    session.comm = nullptr;
}

TEST_F(SettingsTest, UpdateOptionsRunsEveryStepAndStopsAtTheFirstFailure) {
    AnalyzeLibraryBinding analyzer;
    analyzer.fromFunctionVersion = &zFromFunctionVersion;
    session.analyzer = &analyzer;
    gAnalyzerResult = 0;
    ASSERT_EQ(SaveAccount("root"), 0);
    // The stored PIN differs from the 0042 that the job brings, so the result shows which of the
    // two was applied last.
    ASSERT_EQ(SavePreferences("root", "Ann", "4711"), 0);
    char *pin = nullptr;
    int length = 0;
    ASSERT_EQ(util_encodeString("0042", &pin, &length), 0);
    // One job that gives each step something to do: an ID for the analyzer, an encoded PIN, a
    // login with stored settings, an account request and a page layout. The order counts, because
    // the stored PIN has to come after decoding and the names need the stored user.
    Options job({{"ZVSpecID", "01A0"},
                 {"ZVLoginName", "root"},
                 {"ZVJobUser", "root"},
                 {"ZVEncodeType", "1"},
                 {"ZVSecuredPrint", pin},
                 {"ZVJobExecMode", "secured"},
                 {"ZVUseJobAccount", "True"},
                 {"number-up", "4"}});
    std::free(pin);
    ASSERT_EQ(Info_UpdateOptions(&session, job.head), 0);
    EXPECT_EQ(gIdNumber, 0x1a0);
    auto map = job.Map();
    EXPECT_EQ(map["ZVAnalyzed"], "yes");
    // The stored PIN replaces the job's decoded one; the account and the names come in.
    EXPECT_EQ(map["ZVSecuredPrint"], "4711");
    EXPECT_EQ(map["ZVJobAccount"], "D42_s3cret");
    EXPECT_EQ(map["ZVUsrName"], "QW5u");
    EXPECT_EQ(map["ZVDocName"], "QW5u");
    EXPECT_EQ(map[INFO_KEY_NUP_COLUMNS], "2");
    // Every option now holding a stored or decoded secret is one the front end's and the packet
    // module's option-list dumps write empty.
    for (const auto &[key, value] : map) {
        // The search looks inside the values, so it also finds the ID and the password in the
        // joined account D42_s3cret. A new option that carries one of these texts must be added to
        // the secret keys, or this check fails.
        for (const char *secret : {"4711", "0042", "s3cret", "D42"}) {
            if (value.find(secret) != std::string::npos) {
                EXPECT_TRUE(zv::jobkeys::isSecretKey(key)) << key;
            }
        }
    }

    // A failing analyzer stops the update before anything is decoded.
    gAnalyzerResult = -1;
    Options undecoded({{"ZVEncodeType", "1"}, {"ZVSecuredPrint", "u8vNzQ=="}});
    EXPECT_EQ(Info_UpdateOptions(&session, undecoded.head), -1);
    // The PIN is still in its encoded form, so the failing analyzer ended the update before the
    // decoding step.
    EXPECT_EQ(undecoded.Map()["ZVSecuredPrint"], "u8vNzQ==");
    gAnalyzerResult = 0;
    EXPECT_EQ(Info_UpdateOptions(nullptr, undecoded.head), -1);
    session.analyzer = nullptr;
}

}  // namespace
}  // namespace zv::devinfo
