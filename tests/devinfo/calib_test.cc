// Calibration reads through a real two-way session: the stand-in front end answers each request
// from a reply written with the staged wrapper library and logs what it was sent; a stand-in
// analyzer gives recognisable defaults and the settings each case needs.
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <sstream>

#include "comm/common/bidi_handle.h"
#include "devinfo/calib_cache.h"
#include "devinfo/info_calib.h"
#include "devinfo/info_session.h"
#include "tests/devinfo/fake_comm_replies.h"
#include "tests/devinfo/info_fixture.h"

namespace {

using namespace zvinfo;
using zv::devinfo::DhalfInfo;
using Bytes = std::string;

constexpr const char *kCalibAnalyzer = ZV_FAKE_CALIB_ANALYZER;
// Both names start with a slash because they are appended directly to Folder(). They belong to the
// combination in kQualitySettings and have to change with it.
constexpr const char *kEntryName = "/CalibDownload_DhalfList_600_600_Plane_Linear_quality.xml";
constexpr const char *kDataName = "/CalibDownload_CalibData_600_600_Plane_Linear_quality.xml";
// Three user tables of halftone type 0x80000 on plain paper, linear density, 600 x 600.
constexpr const char *kQualitySettings = "0,600,600,0x80000,3,2,0x80000,3,2,0x80000,3,2";

// Bytes 0, 1, 2, ... of a length.
Bytes Pattern(size_t length, int seed = 1) {
    // Byte i is (i * 7 + seed) & 0xFF, so the default seed gives 1, 8, 15 and so on. Two seeds
    // below 256 differ at every position, so data from the wrong reply can't match even in part.
    Bytes bytes(length, '\0');
    for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    return bytes;
}

// An entry reply's items; numbers and curves may be changed or removed per case.
struct Entry {
    // The cases rely on these base values: handle 11, second 1, character 4 and type 0x10008.
    std::map<std::string, long> numbers = EntryNumbers();
    // Every curve has its own text, with capitals for the plain curves and small letters for the
    // lite ones, so a curve stored in the wrong field is noticed.
    std::map<std::string, Bytes> curves{
        {"yellow_dhalf", "Y1"},    {"magenta_dhalf", "M1"},     {"cyan_dhalf", "C1"},
        {"black_dhalf", "K1"},     {"yellow_dhalf_lite", "y1"}, {"magenta_dhalf_lite", "m1"},
        {"cyan_dhalf_lite", "c1"}, {"black_dhalf_lite", "k1"},
    };
};

class CalibTest : public WrapperInfoFixture {
protected:
    void SetUp() override {
        // The base class goes first because the paths below are built from its work folder.
        WrapperInfoFixture::SetUp();
        replies = work.path() + "/replies";
        std::filesystem::create_directories(replies);
        setenv("ZVFAKECOMM_REPLY_DIR", replies.c_str(), 1);
        setenv("ZVFAKECOMM_BODIES", Bodies().c_str(), 1);
    }

    // A two-way session on a queue naming the stand-in front end and the given analyzer.
    Session Open(const char *analyzer = kCalibAnalyzer) {
        queue = AddQueue({{"ZVBidiModeIP", "Bi_Di"},
                          {"ZVInfo_CUPSCommLibPath", kFakeComm},
                          {"ZVInfo_AnalyzeLibPath", analyzer}},
                         false);
        Session session = OpenFilter(queue, "socket://192.0.2.7");
        // A function that returns a value can't use the ASSERT macros, so a failed open is only
        // recorded here and each caller has to check for null before going on.
        EXPECT_NE(session, nullptr);
        if (session != nullptr) EXPECT_EQ(Info_CheckDuplex(session.get()), 1);
        // Requests made while opening and checking the session are dropped, so Sent() starts with
        // the first request of the test itself.
        ClearCalls();
        return session;
    }
    std::string Folder() const { return work.path() + "/PrinterInfo/" + queue; }
    std::string Bodies() const { return work.path() + "/bodies"; }

    static std::string Document(const std::map<std::string, long> &numbers,
                                const std::map<std::string, Bytes> &binaries = {}) {
        return WriteDocument(bidi, numbers, binaries);
    }
    static std::string EntryReply(const Entry &entry) {
        return Document(entry.numbers, entry.curves);
    }
    // The data reply repeats the handle of its entry. Data whose handle differs from the entry's
    // is not accepted, so the two must agree unless a case wants that refusal.
    static std::string DataReply(long handle, const Bytes &data) {
        return Document({{"handle", handle}}, {{"data", data}});
    }
    // The reply to a request ID, or to one of its variants ("1b057-524288").
    void Answer(const std::string &name, const std::string &text) const {
        writeFile(replies + "/" + name, text);
    }
    // The request IDs sent since the last clear, in order.
    std::string Sent() const { return SentRequestIds(Calls()); }
    // The body of the n-th request with this ID (0 first).
    std::string Body(const std::string &id, int n = 0) const {
        // A missing log counts as empty, so asking for a body before any request gives "" instead
        // of a read error.
        const std::string all = zv::test::fileExists(Bodies()) ? readFile(Bodies()) : "";
        size_t at = 0;
        for (int seen = 0;; ++seen) {
            // The space after the ID keeps a longer ID with the same start from matching. Each
            // further search begins one character past the last hit, or it would find the same
            // header again.
            at = all.find("== " + id + " ", at);
            if (at == std::string::npos) return "";
            if (seen == n) break;
            ++at;
        }
        const size_t start = all.find('\n', at) + 1;
        // For the last body there is no next header and find returns npos. The difference is then
        // still larger than what is left, and substr cuts it at the end of the text.
        return all.substr(start, all.find("\n== ", start) - start);
    }
    // Both logs are cleared together so that Body(id, 0) and Sent() speak of the same calls.
    // Removing a file that does not exist is no error.
    void Reset() const {
        ClearCalls();
        std::filesystem::remove(Bodies());
    }

    std::string replies;
    std::string queue;
};

// The caller's side of a four-colour record, as the packet module program sets it up.
struct Calib4 {
    // The record points at user and user points at tables, all inside this object. A copy would
    // still point into the original, so an instance has to stay where it was built.
    USERCALIBTBL tables[3]{};
    USERCALIBINFO user{};
    ZRCalib4 record{};
    // The count can be lower than the three tables that exist, to show how a record with another
    // count is treated.
    Calib4(uint32_t count = 3) {
        user.dwCalibrationTableNum = count;
        user.lpUserCalibTable = tables;
        record.pUserCalibInfo = &user;
    }
    ~Calib4() { Info_FreeCalib(INFO_FREECALIB_KIND_CALIB4, &record); }
    // The caller must not ask for more bytes than the table holds, because nothing here knows its
    // real length. A null table gives an empty string, which can't equal expected data of any
    // length above zero.
    Bytes Table(int i, size_t length) const {
        const void *data = tables[i].lpCalibrationTable;
        return data == nullptr ? Bytes() : Bytes(static_cast<const char *>(data), length);
    }
};

OptionListItem gOptions{const_cast<char *>("Resolution"), const_cast<char *>("600dpi"), nullptr};

TEST_F(CalibTest, DataIsDownloadedOnceAndFetchedAgainOnlyWhenTheEntryChanges) {
    Session session = Open();
    ASSERT_NE(session, nullptr);
    setenv("ZVFAKEANALYZE_CALIB4", kQualitySettings, 1);
    Entry entry;
    // Four colours of 2^8 values with two bytes each make 2048 bytes, the length that belongs to
    // an input depth of 8.
    const Bytes table = Pattern(4 * 256 * 2);
    Answer("1b057", EntryReply(entry));
    Answer("1b058", DataReply(11, table));

    {
        Calib4 calib;
        ASSERT_EQ(Info_SimplexDuplex_GetCalib4Info(session.get(), &gOptions, &calib.record, "0"),
                  0);
        // The three tables share one combination: the second and third come from the cache.
        EXPECT_EQ(Sent(), "1b056 1b057 1b058 1b057 1b057 1b059 ");
        // 4046 is 0xFCE, the set of items requested for calibration type "0".
        EXPECT_NE(Body("1b056").find("key=\"getflag\">4046<"), std::string::npos) << Body("1b056");
        for (const char *item :
             {"download_type\">1<", "halftone_type\">524288<", "resolution_x\">600<",
              "resolution_y\">600<", "calib_media_type\">3<", "density_characteristic\">2<"}) {
            EXPECT_NE(Body("1b057").find(item), std::string::npos) << item;
        }
        EXPECT_NE(Body("1b058").find("key=\"handle\">11<"), std::string::npos);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(calib.Table(i, table.size()), table) << i;
        EXPECT_EQ(calib.user.dwInputCalibrationDepth, 8u);
        // The entry's type is 0x10008, and 0x10008 & 0xFFFF is 8.
        EXPECT_EQ(calib.user.dwOutputCalibrationDepth, 8u) << "the low 16 bits of the type";
    }
    // The cache files hold the replies byte for byte, so a later run reads them with the same
    // parser as a fresh reply.
    EXPECT_EQ(readFile(Folder() + kEntryName), EntryReply(entry));
    EXPECT_EQ(readFile(Folder() + kDataName), DataReply(11, table));
    struct stat info {};
    for (const std::string path : {Folder(), Folder() + kEntryName, Folder() + kDataName}) {
        ASSERT_EQ(lstat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_mode & 07777, S_ISDIR(info.st_mode) ? 0755u : 0644u) << path;
    }

    // Unchanged: the data comes from the cache even though the printer would send other bytes.
    Answer("1b058", DataReply(11, Pattern(table.size(), 9)));
    Reset();
    {
        Calib4 calib;
        ASSERT_EQ(Info_SimplexDuplex_GetCalib4Info(session.get(), &gOptions, &calib.record, "0"),
                  0);
        // The entry is requested for every table even when it is cached, because only the
        // printer's current entry can show whether the cached data still holds. Just the data
        // request 1b058 is saved.
        EXPECT_EQ(Sent(), "1b056 1b057 1b057 1b057 1b059 ");
        EXPECT_EQ(calib.Table(0, table.size()), table);
    }

    // A new second, then a new handle: downloaded again and both files rewritten.
    const std::pair<const char *, long> changes[] = {{"second", 2}, {"handle", 12}};
    // The changes add up: the second round keeps second 2 and alters the handle. Each round thus
    // differs from the cached entry in one item, which shows that either item alone makes the
    // cache stale.
    int seed = 20;
    for (const auto &[item, value] : changes) {
        entry.numbers[item] = value;
        const Bytes fresh = Pattern(table.size(), ++seed);
        Answer("1b057", EntryReply(entry));
        Answer("1b058", DataReply(entry.numbers["handle"], fresh));
        Reset();
        Calib4 calib;
        ASSERT_EQ(Info_SimplexDuplex_GetCalib4Info(session.get(), &gOptions, &calib.record, "0"),
                  0);
        EXPECT_EQ(Sent(), "1b056 1b057 1b058 1b057 1b057 1b059 ") << item;
        // The third table is checked because it was not downloaded. It matches only if the first
        // table's download replaced the old cache file.
        EXPECT_EQ(calib.Table(2, table.size()), fresh) << item;
        EXPECT_EQ(readFile(Folder() + kEntryName), EntryReply(entry)) << item;
    }
}

TEST_F(CalibTest, CacheFilesAreNeverWrittenThroughALink) {
    Session session = Open();
    ASSERT_NE(session, nullptr);
    setenv("ZVFAKEANALYZE_CALIB4", kQualitySettings, 1);
    const Bytes table = Pattern(4 * 256 * 2);
    Answer("1b057", EntryReply(Entry{}));
    Answer("1b058", DataReply(11, table));
    const std::string outside = work.path() + "/outside";
    writeFile(outside, "keep");
    // Both links share one target, so a write through either of them would change the text "keep".
    for (const char *name : {kEntryName, kDataName}) {
        ASSERT_EQ(symlink(outside.c_str(), (Folder() + name).c_str()), 0);
    }
    Calib4 calib;
    ASSERT_EQ(Info_SimplexDuplex_GetCalib4Info(session.get(), &gOptions, &calib.record, "0"), 0);
    EXPECT_EQ(calib.Table(0, table.size()), table);
    EXPECT_EQ(readFile(outside), "keep");
    struct stat info {};
    ASSERT_EQ(lstat((Folder() + kDataName).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));

    // A pipe in place of the data file is no cache: the entry is unchanged, so no data at all,
    // and nobody waits for a writer.
    std::filesystem::remove(Folder() + kDataName);
    ASSERT_EQ(mkfifo((Folder() + kDataName).c_str(), 0644), 0);
    Calib4 again;
    // The call still succeeds: a cache file that can't be used costs the table, not the whole
    // record.
    ASSERT_EQ(Info_SimplexDuplex_GetCalib4Info(session.get(), &gOptions, &again.record, "0"), 0);
    EXPECT_EQ(again.tables[0].lpCalibrationTable, nullptr);
}

TEST_F(CalibTest, GetFlagsChooseTheItemsOfAnEntry) {
    Session session = Open();
    ASSERT_NE(session, nullptr);
    struct Case {
        uint64_t flags;
        const char *removed;
        int64_t result;
    };
    // The flags decide which numbers an entry must have. Flag 0x1 needs size, 0xE needs the handle
    // but not resolution_x, and both 0x7F and 0xFCE need the year. A missing curve is no failure
    // even when its flag is set.
    const Case cases[] = {
        {0xE, nullptr, 0}, {0x7F, "cyan_dhalf", 0}, {0xFCE, "year", -1},      {0x7F, "year", -1},
        {0x1, "size", -1}, {0xE, "handle", -1},     {0xE, "resolution_x", 0},
    };
    for (const Case &c : cases) {
        Entry entry;
        entry.curves["black_dhalf"] = "KKK";
        if (c.removed != nullptr) {
            // Erasing a key that is not there does nothing, so a case can name a number or a curve
            // without saying which it is.
            entry.numbers.erase(c.removed);
            entry.curves.erase(c.removed);
        }
        const std::string reply = EntryReply(entry);
        DhalfInfo info;
        // No entry contains 99, so finding it after a failure shows that the parser fills the
        // caller's record only once everything was read.
        info.character = 99;
        const int64_t result = zv::devinfo::zGetDhalfInfo(
            session.get(), reply.data(), static_cast<int64_t>(reply.size()), &info, c.flags);
        SCOPED_TRACE(testing::Message()
                     << std::hex << c.flags << " " << (c.removed ? c.removed : ""));
        ASSERT_EQ(result, c.result);
        if (result != 0) {
            EXPECT_EQ(info.character, 99) << "a failed parse leaves the record alone";
            continue;
        }
        EXPECT_EQ(info.handle, 11);
        EXPECT_EQ(info.second, 1);
        EXPECT_EQ(info.character, 4);
        EXPECT_EQ(info.type, 0x10008);
        // With 0xE just the handle, the time and the type items are filled, and the rest keeps its
        // zero defaults although the reply contains it.
        if (c.flags == 0xE) {
            EXPECT_EQ(info.size, 0);
            EXPECT_EQ(info.resolutionX, 0);
            EXPECT_EQ(info.inputDataDepth, 0);
            EXPECT_EQ(info.black.data, nullptr);
        } else {
            // The one successful case outside 0xE is the one with cyan_dhalf removed, which is why
            // this branch can expect an empty cyan curve.
            EXPECT_EQ(info.cyan.length, 0);
            EXPECT_EQ(info.cyan.data, nullptr);
            ASSERT_EQ(info.black.length, 3);
            // The colour engine reads 20 bytes of a curve: the rest is zero, not beyond the block.
            const Bytes black(static_cast<const char *>(info.black.data), 20);
            EXPECT_EQ(black, Bytes("KKK") + Bytes(17, '\0'));
            EXPECT_EQ(Bytes(static_cast<const char *>(info.yellowLite.data), 2), "y1");
        }
        // Failed cases leave the loop body earlier, since their record was not filled and holds no
        // curves to release.
        zv::devinfo::FreeDhalfCurves(info);
    }
}

TEST_F(CalibTest, CacheFileNamesFollowTheCombination) {
    Session session = Open();
    ASSERT_NE(session, nullptr);
    struct Case {
        int64_t download, kind, halftone, x, y, medium, density;
        const char *name;
    };
    // Kind 1 names the data file, while 0 and 7 name the entry list. Download 0 gives Resident,
    // and 1 and 5 give Download. Media 3 and 4 share Plane, and densities 0 and 2 share Linear, so
    // different requests can meet in one file. Resolutions are printed as given, even -1.
    const Case cases[] = {
        {1, 0, 0x80000, 600, 600, 3, 2, kEntryName},
        {1, 1, 0, 600, 600, 4, 0, "/CalibDownload_CalibData_600_600_Plane_Linear_reso.xml"},
        {0, 7, 0x20000, 1200, 600, 36, 3,
         "/CalibResident_DhalfList_1200_600_Coated_Upper_hireso.xml"},
        {5, 1, 0x40000, 0, 0, 10, 1, "/CalibDownload_CalibData_0_0_Flimsy_Lower_grad.xml"},
        {1, 1, 0x100000, -1, 2, 3, 3, "/CalibDownload_CalibData_-1_2_Plane_Upper_errdiff.xml"},
    };
    for (const Case &c : cases) {
        std::string name;
        ASSERT_EQ(
            zv::devinfo::zMakeCalib4InfoFileName(session.get(), c.download, c.kind, c.halftone, c.x,
                                                 c.y, c.medium, c.density, &name),
            0);
        EXPECT_EQ(name, Folder() + c.name);
    }
    std::string name;
    // The three-level name leaves out resolution, medium and density, so its files are shared by
    // all jobs with the same source, kind and halftone type.
    ASSERT_EQ(zv::devinfo::zMakeCalib3InfoFileName(session.get(), 0, 1, 0x10000, &name), 0);
    EXPECT_EQ(name, Folder() + "/CalibResident_CalibData_reso.xml");
}

TEST_F(CalibTest, DataForAnotherHandleGivesNoDataAndNoFile) {
    Session session = Open();
    ASSERT_NE(session, nullptr);
    Answer("1b057", EntryReply(Entry{}));
    Answer("1b058", DataReply(12, Pattern(64)));
    DhalfInfo info;
    // The outputs start with a pointer and a length that are plainly wrong, so the null and 0
    // below must have been written by the call.
    void *data = reinterpret_cast<void *>(1);
    int64_t length = 5;
    ASSERT_EQ(zv::devinfo::zGetCalibration4Info(session.get(), 1, 0x80000, 600, 600, 3, 2, &info,
                                                &data, &length, 0xFCE),
              0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(info.handle, 11);
    EXPECT_FALSE(zv::test::fileExists(Folder() + kDataName));
    // The entry itself was read correctly and is cached, although its data was refused.
    EXPECT_TRUE(zv::test::fileExists(Folder() + kEntryName));
    zv::devinfo::FreeDhalfCurves(info);

    // Without a data output nothing is downloaded or written.
    std::filesystem::remove(Folder() + kEntryName);
    Reset();
    ASSERT_EQ(zv::devinfo::zGetCalibration4Info(session.get(), 1, 0x80000, 600, 600, 3, 2, &info,
                                                nullptr, nullptr, 0xFCE),
              0);
    // One entry request is the whole traffic, and the entry is not cached either when the caller
    // wants no data.
    EXPECT_EQ(Sent(), "1b057 ");
    EXPECT_FALSE(zv::test::fileExists(Folder() + kEntryName));
    zv::devinfo::FreeDhalfCurves(info);
}

TEST_F(CalibTest, FailedFetchesClearTheEntryAndLeaveTheCacheFilesInPlace) {
    Session session = Open();
    ASSERT_NE(session, nullptr);
    const std::string reply = EntryReply(Entry{});
    const std::string data = DataReply(11, Pattern(64));
    struct Case {
        const char *what;
        const char *result;  // the front end's result, or null
        std::string entryReply;
        std::string entryFile;  // "" for none
        std::string dataFile;
        int64_t expected;
        bool withData;
        int64_t handle;  // the entry handed out: 0 when it was cleared
    };
    // A failed request passes on the front end's own result, 4206, while a missing or unparsable
    // document gives -1. Trouble with the entry clears it to handle 0. Trouble with the data alone
    // keeps handle 11, and a data file that is simply absent is not even an error.
    const Case cases[] = {
        {"a failed request", "4206", reply, "", "", 4206, false, 0},
        {"no entry reply", nullptr, "", "", "", -1, false, 0},
        {"an unparsable reply", nullptr, "<dict>", "", "", -1, false, 0},
        {"an unparsable entry file", nullptr, reply, "<dict><long key=\"x\">1</long></dict>", data,
         -1, false, 0},
        {"no data file", nullptr, reply, reply, "", 0, false, 11},
        // The entry is fine; only its data is lost.
        {"an unparsable data file", nullptr, reply, reply, "<x", -1, false, 11},
        {"both files", nullptr, reply, reply, data, 0, true, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The variable outlives a case, so it has to be removed again or the 4206 of the first
        // case would reach all later ones.
        if (c.result != nullptr) {
            setenv("ZVFAKECOMM_RESULT", c.result, 1);
        } else {
            unsetenv("ZVFAKECOMM_RESULT");
        }
        std::filesystem::remove(replies + "/1b057");
        if (!c.entryReply.empty()) Answer("1b057", c.entryReply);
        // The printer would answer the data request: only the files may give the data.
        std::filesystem::remove(replies + "/1b058");
        for (const auto &[name, text] :
             {std::pair{kEntryName, c.entryFile}, {kDataName, c.dataFile}}) {
            // Each case starts from its own files, because what the previous one wrote could
            // otherwise serve as its cache.
            std::filesystem::remove(Folder() + name);
            if (!text.empty()) writeFile(Folder() + name, text);
        }
        DhalfInfo info;
        // 99 is neither the cleared value 0 nor the entry's 11, so either result shows that the
        // record was really written.
        info.handle = 99;
        void *block = nullptr;
        int64_t length = 0;
        EXPECT_EQ(zv::devinfo::zGetCalibration4Info(session.get(), 1, 0x80000, 600, 600, 3, 2,
                                                    &info, &block, &length, 0xFCE),
                  c.expected);
        EXPECT_EQ(info.handle, c.handle);
        EXPECT_EQ(block != nullptr, c.withData);
        EXPECT_EQ(length, c.withData ? 64 : 0);
        // A failed fetch neither deletes nor creates the entry file. Even the unparsable one stays
        // where the case put it.
        EXPECT_EQ(zv::test::fileExists(Folder() + kEntryName), !c.entryFile.empty());
        // The data block belongs to the caller and comes from malloc. Freeing null in the cases
        // without data is harmless.
        std::free(block);
        zv::devinfo::FreeDhalfCurves(info);
    }
}

TEST_F(CalibTest, CalibrationTypesChooseFlagsDownloadKindAndDepths) {
    Session session = Open();
    ASSERT_NE(session, nullptr);
    struct Case {
        const char *type;
        const char *settings;
        long inputDepth;
        size_t dataLength;
        std::string sent;
        const char *getflag;
        const char *download;
        uint32_t depthIn, depthOut;
        size_t tableLength;  // 0: the tables keep the defaults
    };
    // Three tables of one combination need a single data request, as the first table's download
    // fills the cache for the other two.
    const std::string read = "1b056 1b057 1b058 1b057 1b057 1b059 ";
    // Type "7" requests flags 14, which leave out the input depth, so the entry's 3 is ignored and
    // both depths are 10: 4 * 2^10 * 2 = 8192 bytes. Type "5" reads the resident entries, with
    // download type 0. "abc" acts like "0", and "4" sends nothing. A table of 2047 bytes is one
    // short for depth 8, and depth 17 is refused although the record still reports it.
    const Case cases[] = {
        // Black only: one curve of 2^7 values widens to four colours.
        {"0", "1,600,600,0x80000,3,2,0x80000,3,2,0x80000,3,2", 7, 256, read, "4046", "1", 7, 8,
         1024},
        {"7", kQualitySettings, 3, 4 * 1024 * 2, read, "14", "1", 10, 10, 4 * 1024 * 2},
        {"5", kQualitySettings, 8, 4 * 256 * 2, read, "4046", "0", 8, 8, 4 * 256 * 2},
        {"abc", kQualitySettings, 8, 4 * 256 * 2, read, "4046", "1", 8, 8, 4 * 256 * 2},
        // Wrong lengths are dropped: the entry's depths stay, the tables do not.
        {"0", kQualitySettings, 8, 4 * 256 * 2 - 1, read, "4046", "1", 8, 8, 0},
        {"0", kQualitySettings, 17, 4 * 256 * 2, read, "4046", "1", 17, 8, 0},
        {"4", kQualitySettings, 8, 16, "", nullptr, nullptr, 8, 8, 0},
        // An unknown family: the list is still released.
        {"0", nullptr, 8, 16, "1b056 1b059 ", "4046", nullptr, 8, 8, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.type << " " << (c.settings ? c.settings : "-") << " " << c.dataLength);
        // The cases reuse the same handle and time, so a cache file left by the previous case
        // would count as unchanged and suppress the data request expected here.
        std::filesystem::remove_all(Folder());
        std::filesystem::create_directories(Folder());
        if (c.settings != nullptr) {
            setenv("ZVFAKEANALYZE_CALIB4", c.settings, 1);
        } else {
            unsetenv("ZVFAKEANALYZE_CALIB4");
        }
        Entry entry;
        entry.numbers["input_data_depth"] = c.inputDepth;
        const Bytes table = Pattern(c.dataLength);
        Answer("1b057", EntryReply(entry));
        Answer("1b058", DataReply(11, table));
        Reset();
        Calib4 calib;
        // The call returns 0 in every case, so a dropped table is visible only as a null pointer
        // in the record.
        ASSERT_EQ(Info_SimplexDuplex_GetCalib4Info(session.get(), &gOptions, &calib.record, c.type),
                  0);
        EXPECT_EQ(Sent(), c.sent);
        if (c.getflag != nullptr) {
            EXPECT_NE(Body("1b056").find(std::string(">") + c.getflag + "<"), std::string::npos)
                << Body("1b056");
        }
        if (c.download != nullptr) {
            EXPECT_NE(Body("1b057").find(std::string("download_type\">") + c.download + "<"),
                      std::string::npos);
        }
        EXPECT_EQ(calib.user.dwInputCalibrationDepth, c.depthIn);
        EXPECT_EQ(calib.user.dwOutputCalibrationDepth, c.depthOut);
        for (int i = 0; i < 3; ++i) {
            if (c.tableLength == 0) {
                EXPECT_EQ(calib.tables[i].lpCalibrationTable, nullptr) << i;
            } else if (c.tableLength == table.size()) {
                EXPECT_EQ(calib.Table(i, table.size()), table) << i;
            } else {
                // A black-only table is widened by putting three zero curves before it: with 256
                // bytes received, the result is 768 zeros followed by the black curve, 1024 bytes
                // in all.
                EXPECT_EQ(calib.Table(i, c.tableLength), Bytes(3 * table.size(), '\0') + table)
                    << i;
            }
        }
    }
}

TEST_F(CalibTest, ATableOfAnotherDepthThanTheRecordsIsDropped) {
    Session session = Open();
    ASSERT_NE(session, nullptr);
    setenv("ZVFAKEANALYZE_CALIB4", "0,600,600,0x80000,3,2,0x10000,3,2,0x40000,3,2", 1);
    // The record takes the last entry's depth (9); the first table is one of depth 8.
    const struct {
        const char *halftone;
        long handle, depth;
    } entries[] = {{"524288", 11, 8}, {"65536", 22, 9}, {"262144", 33, 9}};
    for (const auto &e : entries) {
        Entry entry;
        entry.numbers["handle"] = e.handle;
        entry.numbers["input_data_depth"] = e.depth;
        Answer(std::string("1b057-") + e.halftone, EntryReply(entry));
        // 8 << depth is four colours times 2^depth values times two bytes, so depth 8 gives 2048
        // bytes and depth 9 gives 4096. The handle serves as seed, which ties each pattern to its
        // entry.
        Answer("1b058-" + std::to_string(e.handle),
               DataReply(e.handle, Pattern(size_t{8} << e.depth, static_cast<int>(e.handle))));
    }
    Calib4 calib;
    ASSERT_EQ(Info_SimplexDuplex_GetCalib4Info(session.get(), &gOptions, &calib.record, "0"), 0);
    EXPECT_EQ(calib.user.dwInputCalibrationDepth, 9u);
    // The first table has the right length for its own entry, but 2048 bytes are not the 4096 that
    // the record's depth of 9 promises to a reader.
    EXPECT_EQ(calib.tables[0].lpCalibrationTable, nullptr);
    EXPECT_EQ(calib.Table(1, 8 << 9), Pattern(8 << 9, 22));
    EXPECT_EQ(calib.Table(2, 8 << 9), Pattern(8 << 9, 33));
}

TEST_F(CalibTest, ARecordWithoutThreeTablesOrTwoWayIsLeftAsTheCallerGaveIt) {
    {
        Session session = Open(kFakeAnalyzer);
        ASSERT_NE(session, nullptr);
        for (const char *type : {"0", "5", "7", "1", "2", "3"}) {
            // A count of 2 and a depth of 5 are the caller's own values. Finding them unchanged
            // shows that no type writes into a record that lacks the third table.
            Calib4 calib(2);
            calib.user.dwInputCalibrationDepth = 5;
            EXPECT_EQ(
                Info_SimplexDuplex_GetCalib4Info(session.get(), &gOptions, &calib.record, type), 0);
            EXPECT_EQ(calib.user.dwCalibrationTableNum, 2u) << type;
            EXPECT_EQ(calib.user.dwInputCalibrationDepth, 5u) << type;
            EXPECT_EQ(calib.tables[0].lpCalibrationTable, nullptr) << type;
        }
    }
    // Two-way off: the analyzer's defaults and no request.
    queue = AddQueue(
        {{"ZVInfo_CUPSCommLibPath", kFakeComm}, {"ZVInfo_AnalyzeLibPath", kCalibAnalyzer}}, false);
    // The first session ended with the block above, before the queue was replaced by this one,
    // which lacks the two-way key.
    Session oneWay = OpenFilter(queue, "socket://192.0.2.7");
    ASSERT_NE(oneWay, nullptr);
    ASSERT_EQ(Info_CheckDuplex(oneWay.get()), 0);
    ClearCalls();
    Calib4 calib;
    EXPECT_EQ(Info_SimplexDuplex_GetCalib4Info(oneWay.get(), &gOptions, &calib.record, "0"), 0);
    EXPECT_EQ(calib.user.dwInputCalibrationDepth, 8u);
    EXPECT_EQ(Sent(), "");
    ZRCalib3 calib3{};
    EXPECT_EQ(Info_SimplexDuplex_GetCalib3Info(oneWay.get(), &gOptions, &calib3, "2"), 0);
    EXPECT_NE(calib3.pCalibTable_SoftCalib_0, nullptr);
    // This record has no owner like Calib4, so it is released by hand, with kind 2 for the
    // three-level form.
    Info_FreeCalib(2, &calib3);
    // A missing option list is an error even on a one-way queue, where no request would be sent.
    EXPECT_EQ(Info_SimplexDuplex_GetCalib3Info(oneWay.get(), nullptr, &calib3, "2"), -1);
}

TEST_F(CalibTest, ThreeLevelReadFillsResidentCurvesSoftCurvesAndSoftTables) {
    Session session = Open();
    ASSERT_NE(session, nullptr);
    // 0x80000 and 0x10000 differ in handle, curves and data length.
    Entry quality;
    quality.curves["yellow_dhalf"] = "Yq";
    Entry reso;
    reso.numbers["handle"] = 22;
    reso.curves["yellow_dhalf"] = "Yr";
    reso.curves["black_dhalf_lite"] = "kr";
    Answer("1b057-524288", EntryReply(quality));
    Answer("1b057-65536", EntryReply(reso));
    const Bytes small = Pattern(8192, 3);
    // These are the two lengths a soft table may have, so both tables are accepted and each
    // reported size shows which one arrived.
    const Bytes large = Pattern(32648, 4);
    Answer("1b058-11", DataReply(11, small));
    Answer("1b058-22", DataReply(22, large));
    setenv("ZVFAKEANALYZE_CALIB3", "0x10000,0x80000,0x10000", 1);

    ZRCalib3 calib3{};
    int64_t sizes[2] = {-1, -1};
    ASSERT_EQ(
        Info_SimplexDuplex_GetCalib3InfoAndSize(session.get(), &gOptions, &calib3, sizes, "2"), 0);
    // The first two entries are the resident ones, read without data. Each of the two downloaded
    // entries is then followed by its own data, and no request is saved because their combinations
    // differ.
    EXPECT_EQ(Sent(), "1b056 1b057 1b057 1b057 1b058 1b057 1b058 1b059 ");
    EXPECT_NE(Body("1b056").find(">127<"), std::string::npos);
    EXPECT_NE(Body("1b057", 0).find("download_type\">0<"), std::string::npos);
    EXPECT_NE(Body("1b057", 2).find("download_type\">1<"), std::string::npos);
    // The helper copies exactly n bytes and checks nothing, so the pointer must be non-null and
    // the block at least that long.
    const auto text = [](void *p, size_t n) { return Bytes(static_cast<const char *>(p), n); };
    // The second resident entry's curves, and the selected downloaded entry's.
    EXPECT_EQ(text(calib3.pDhalf_Y_Current, 2), "Yr");
    EXPECT_EQ(text(calib3.pVELTRAlite_K, 2), "kr");
    EXPECT_EQ(text(calib3.pDhalf_Y_SoftCalib, 2), "Yr");
    EXPECT_EQ(sizes[0], 8192);
    EXPECT_EQ(sizes[1], 32648);
    EXPECT_EQ(text(calib3.pCalibTable_SoftCalib_1, large.size()), large);
    // The smaller table is handed on as large as the engine reads it, zero-padded.
    EXPECT_EQ(text(calib3.pCalibTable_SoftCalib_0, 32648), small + Bytes(32648 - 8192, '\0'));
    // Entries fetched without their data leave no file.
    EXPECT_FALSE(zv::test::fileExists(Folder() + "/CalibResident_DhalfList_quality.xml"));
    EXPECT_TRUE(zv::test::fileExists(Folder() + "/CalibDownload_CalibData_reso.xml"));
    // The record is used again below, and the next call would overwrite the pointers without
    // releasing what they hold.
    Info_FreeCalib(2, &calib3);

    // A soft table of another length is dropped; its size is 0.
    Answer("1b058-22", DataReply(22, Pattern(8000)));
    // The new second makes the cached entry stale. Without it the 32648 bytes already in the cache
    // would be used again and the reply of 8000 bytes would not be requested.
    Answer("1b057-65536", EntryReply([&] {
               Entry changed = reso;
               changed.numbers["second"] = 9;
               return changed;
           }()));
    ASSERT_EQ(
        Info_SimplexDuplex_GetCalib3InfoAndSize(session.get(), &gOptions, &calib3, sizes, "2"), 0);
    EXPECT_EQ(calib3.pCalibTable_SoftCalib_1, nullptr);
    EXPECT_EQ(sizes[1], 0);
    Info_FreeCalib(2, &calib3);

    // An analyzer that refuses the settings gives its defaults; the resident curves already
    // read are released, not lost.
    setenv("ZVFAKEANALYZE_CALIB3", "0x10000,0x80000,0x10000,5", 1);
    // Refused settings are not an error to the caller: the result is still 0 and the record holds
    // the analyzer's own tables.
    ASSERT_EQ(
        Info_SimplexDuplex_GetCalib3InfoAndSize(session.get(), &gOptions, &calib3, sizes, "2"), 0);
    EXPECT_EQ(calib3.pDhalf_Y_Current, nullptr);
    EXPECT_EQ(text(calib3.pCalibTable_SoftCalib_0, 8192), Bytes(8192, static_cast<char>(0xD0)));
    Info_FreeCalib(2, &calib3);
}

TEST_F(CalibTest, SoftTablesBecomeUserTablesOnlyForTheirTwoHalftoneTypes) {
    Session session = Open();
    ASSERT_NE(session, nullptr);
    const Bytes small = Pattern(8192, 5);
    const Bytes large = Pattern(32648, 6);
    Entry quality;
    Entry reso;
    reso.numbers["handle"] = 22;
    Answer("1b057-524288", EntryReply(quality));
    Answer("1b057-65536", EntryReply(reso));
    Answer("1b058-11", DataReply(11, small));
    Answer("1b058-22", DataReply(22, large));
    struct Case {
        const char *type;
        const char *settings;
        bool replies;
        Bytes tables[3];
    };
    const Bytes defaults(8192, static_cast<char>(0xD0));
    // In the first case the middle table has type 0x10000 and takes the large soft table, while
    // the 0x40000 ones take the small one. In the second, a single table of type 0x80000 is enough
    // to stop the conversion for the whole record.
    const Case cases[] = {
        {"2", "0,600,600,0x40000,3,2,0x10000,3,2,0x40000,3,2", true, {small, large, small}},
        {"2", "0,600,600,0x40000,3,2,0x80000,3,2,0x40000,3,2", true, {}},
        // The printer answers nothing: the analyzer's default tables, at their own length.
        {"1",
         "0,600,600,0x10000,3,2,0x10000,3,2,0x40000,3,2",
         false,
         {defaults, defaults, defaults}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.settings);
        // The case without replies has to be last, because this deletes the answers written above
        // and nothing writes them again.
        if (!c.replies) std::filesystem::remove_all(replies);
        std::filesystem::create_directories(replies);
        setenv("ZVFAKEANALYZE_CALIB4", c.settings, 1);
        Calib4 calib;
        ASSERT_EQ(Info_SimplexDuplex_GetCalib4Info(session.get(), &gOptions, &calib.record, c.type),
                  0);
        const bool converted = !c.tables[0].empty();
        // Converted tables are described as 10 bits deep, which matches the small one: 4 * 2^10 *
        // 2 = 8192 bytes. Without conversion the default of 8 stays.
        EXPECT_EQ(calib.user.dwInputCalibrationDepth, converted ? 10u : 8u);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(calib.Table(i, c.tables[i].size()), c.tables[i]) << i;
        }
    }
}

TEST(CalibTables, LengthsAreCheckedBeforeTheColourEngineReadsThem) {
    using zv::devinfo::CalibTableKind;
    // One byte stands for tables of up to 524288 bytes, so the check must judge by the length and
    // depth alone and may not read the data.
    const char data[1] = {};
    struct Case {
        CalibTableKind kind;
        int64_t length, depth;
        bool blackOnly;
        int64_t result;
    };
    // A user table must have exactly curves * 2^depth * 2 bytes, with one curve for black only and
    // four otherwise. Depths 1 and 16 pass. Depth 17 fails although 4 * 131072 * 2 fits the
    // formula, and a negative depth fails too. Soft tables ignore the depth and are held to fixed
    // lengths, so 32768 is refused where 32648 passes.
    const Case cases[] = {
        {CalibTableKind::User, 4 * 1024 * 2, 10, false, 0},
        {CalibTableKind::User, 1024 * 2, 10, true, 0},
        {CalibTableKind::User, 4 * 1024 * 2, 10, true, -1},
        {CalibTableKind::User, 4 * 2 * 2, 1, false, 0},
        {CalibTableKind::User, 4 * 65536 * 2, 16, false, 0},
        {CalibTableKind::User, 0, 0, false, -1},
        {CalibTableKind::User, 4 * 131072 * 2, 17, false, -1},
        {CalibTableKind::User, 8, -63, false, -1},
        {CalibTableKind::Soft, 8192, 0, false, 0},
        {CalibTableKind::Soft, 32648, 0, false, 0},
        {CalibTableKind::Soft, 32768, 0, false, -1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(zv::devinfo::zValidCalibData(c.kind, data, c.length, c.depth, c.blackOnly),
                  c.result)
            << c.length << " " << c.depth;
    }
    EXPECT_EQ(zv::devinfo::zValidCalibData(CalibTableKind::Soft, nullptr, 8192, 0, false), -1);

    void *block = std::malloc(3);
    std::memcpy(block, "abc", 3);
    void *kept = block;
    // These are zero, a negative length, one byte over the limit, and a length whose fourfold no
    // longer fits in 64 bits. The limit therefore has to be tested before the multiplication. The
    // block has only 3 bytes, so nothing may be copied before the refusal either.
    for (int64_t n : {int64_t{0}, int64_t{-4}, zv::devinfo::kUserCurveLimit + 1, INT64_MAX / 2}) {
        EXPECT_EQ(zv::devinfo::zConvertCalibDataKToCMYK(&block, n), -1) << n;
        // After a failure the caller still owns the same block, which is why the next round can
        // pass it in again.
        EXPECT_EQ(block, kept);
    }
    // On success block holds the widened table of 4 * 3 = 12 bytes, with black as the last curve,
    // and this is what the caller frees below.
    ASSERT_EQ(zv::devinfo::zConvertCalibDataKToCMYK(&block, 3), 0);
    EXPECT_EQ(Bytes(static_cast<char *>(block), 12), Bytes(9, '\0') + "abc");
    std::free(block);
}

}  // namespace
