// The record folder: private modes, the packet lines without secrets, and each job with its
// listing and decoded pages.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/support/test_util.h"
#include "tests/tools/zvsimprinter/packets.h"
#include "tools/zvsimprinter/record.h"
#include "tools/zvsimprinter/zrio_front.h"

namespace {

using zvsimtest::be;
using zvsimtest::Bytes;
using zvsimtest::framed_job;
using zvsimtest::packet;
using zvsimtest::raw_page_data;
using zvsimtest::operator+;

using zv::test::readFile;

// Uses lstat so that a link standing in place of a file is judged as itself. The mask 07777 keeps
// the set-id and sticky bits too, and a path that cannot be read gives 0, which no expectation
// here accepts.
unsigned mode_of(const std::string &path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(SimRecord, WritesPrivateFilesWithPacketsJobsAndPages) {
    zv::test::TempDir temp("zvsim-record");
    const std::string folder = temp.path() + "/record";
    std::string error;
    auto record = zvsim::Record::open(folder, error);
    ASSERT_TRUE(record) << error;
    // The state holds one password, for user 7, and the check packet below sends the same number,
    // so it passes through the printer before the log is searched for it.
    zvsim::Engine engine(std::move(*zvsim::parse_state("password user 7 825373492\n", error)));
    engine.set_record(std::move(record));
    void *h = zvsim::zrio_attach(engine);
    ASSERT_EQ(zvsim::zrioOpen(h, 0, 0, nullptr, 1000), 0);
    ASSERT_EQ(zvsim::zrioOpen(h, 1, 0, nullptr, 1000), 0);
    const Bytes check = packet(80, be({{7, 4}, {825373492, 4}}));
    // A SetData block with the wireless settings item: its keys stay out of the record.
    Bytes wireless(209, 0);
    const std::string psk = "very-secret-psk";
    // The key's 15 characters lie at offsets 36 to 50 of the item; the rest stays zero.
    std::copy(psk.begin(), psk.end(), wireless.begin() + 36);
    // The inner length counts what follows it: 3 bytes for the 9 and the 1, 6 for the item's
    // number and size, then the item's 209, which makes 218.
    const Bytes set_data = packet(29,
                                  be({{601, 4}, {11, 2}, {3 + 6 + 209, 2}, {9, 1}, {1, 2}}) +
                                      be({{200790, 4}, {209, 2}}) + wireless,
                                  0x04, 2);
    const Bytes job = framed_job(raw_page_data());
    // Channel 1 carries the two control requests, channel 0 the job.
    for (const auto &[channel, bytes] :
         {std::pair{1, check}, std::pair{1, set_data}, std::pair{0, job}}) {
        int32_t length = static_cast<int32_t>(bytes.size());
        ASSERT_EQ(zvsim::zrioWrite(h, channel, bytes.data(), &length, 100), 0);
    }
    zvsim::zrioDestroy(h);

    ASSERT_EQ(engine.jobs().size(), 1u);
    const zvsim::Job &taken = engine.jobs()[0];
    EXPECT_EQ(taken.page_error, "");
    ASSERT_EQ(taken.pages.size(), 1u);
    // One byte per pixel, two rows of 16. The first row packs to F0 0F and the second to 00 FF,
    // the four bytes that end the PBM file below.
    EXPECT_EQ(taken.pages[0].pixels, (Bytes{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1,  //
                                            0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}));

    EXPECT_EQ(mode_of(folder), 0700u);
    for (const char *name : {"packets.log", "job-0.bin", "job-0.txt", "job-0-page-0.pbm"}) {
        EXPECT_EQ(mode_of(folder + "/" + name), 0600u) << name;
    }
    const std::string log = readFile(folder + "/packets.log");
    EXPECT_NE(log.find("<- CheckUserPassword request=1"), std::string::npos) << log;
    EXPECT_NE(log.find("password=set"), std::string::npos) << log;
    EXPECT_NE(log.find("-> CheckUserPassword request=1 flags=0x01 status=1"), std::string::npos);
    EXPECT_NE(log.find("<= #11 JobEnd"), std::string::npos) << log;
    EXPECT_EQ(log.find("825373492"), std::string::npos) << "the password is in the record";
    EXPECT_NE(log.find("<- ExecuteMethod request=2"), std::string::npos) << log;
    EXPECT_NE(log.find("params=set"), std::string::npos) << log;
    // Looks for the key both as text and as hex digits: 76 65 72 are v, e and r, and the last 7
    // begins the 79 of y.
    for (const std::string &secret : {psk, std::string("7665727")}) {
        EXPECT_EQ(log.find(secret), std::string::npos) << "a wireless key is in the record";
    }
    EXPECT_EQ(readFile(folder + "/job-0.bin"), std::string(job.begin(), job.end()));
    EXPECT_NE(readFile(folder + "/job-0.txt").find("#6 Send"), std::string::npos);
    // The length 12 (3 + 5 + 4) is given because the pixel data holds a zero byte, at which a
    // plain C string would end.
    EXPECT_EQ(readFile(folder + "/job-0-page-0.pbm"),
              std::string("P4\n16 2\n\xF0\x0F\x00\xFF", 12));
}

TEST(SimRecord, RefusesAFolderReachedThroughALinkAndAnExistingLog) {
    zv::test::TempDir temp("zvsim-record");
    const std::string base = temp.path();
    const std::string real = base + "/real";
    ASSERT_EQ(::mkdir(real.c_str(), 0755), 0);
    ASSERT_EQ(::symlink(real.c_str(), (base + "/link").c_str()), 0);
    std::string error;
    EXPECT_FALSE(zvsim::Record::open(base + "/link", error));
    // A folder of ours is taken and made private, but a record already in it is not overwritten.
    EXPECT_TRUE(zvsim::Record::open(real, error)) << error;
    EXPECT_EQ(mode_of(real), 0700u);
    // The record opened above was a temporary and is already gone, so the refusal comes from what
    // it left in the folder.
    EXPECT_FALSE(zvsim::Record::open(real, error));
}

}  // namespace
