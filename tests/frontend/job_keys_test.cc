// The one rule for keys a job may not set and for secret keys, as every reader applies it.
#include "frontend/job_keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/frontend/option_chain.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using zv::jobkeys::KeyOwner;

namespace {

// A key is reduced before it is compared: prefixes go, even repeated ones, then surrounding
// blanks, case and everything from "..". "PS:updf: ZVJOBUSER ..3" thus becomes "zvjobuser". The
// whole remainder must match, so ZVDR_THNPX and ZVJobUserName stay with the job.
TEST(JobKeys, GuardedKeysAreRecognisedUnderEveryPrefixCaseAndNumberedSuffix) {
    struct Case {
        const char *key;
        KeyOwner owner;
        // True when the key has no prefix and no ".." suffix. Case does not matter here:
        // "zvdriverrootpath" is still plain. It is independent of the owner, as "updf:MediaSize"
        // belongs to the job and is not plain.
        bool plain;
    } cases[] = {
        {"ZVJobUser", KeyOwner::User, true},
        {"updf:ZVJobUser", KeyOwner::User, false},
        {"ps:ZVJobUser", KeyOwner::User, false},
        {"ps:zvjobuser", KeyOwner::User, false},
        {"updf:ZVJobUser..x", KeyOwner::User, false},
        {"PS:updf: ZVJOBUSER ..3", KeyOwner::User, false},
        {"ps:ps:ZVJobUser", KeyOwner::User, false},
        {"ZVDriverRootPath", KeyOwner::Ppd, true},
        {"zvdriverrootpath", KeyOwner::Ppd, true},
        {"updf:ZV_PdlWrapper_PdlPath..2", KeyOwner::Ppd, false},
        {"ZVInfo_CUPSCommLibPath", KeyOwner::Ppd, true},
        {"ZV_PdlWrapper_DebugMode", KeyOwner::Ppd, true},
        {"ps:zv_zvpkmodule_debugmode", KeyOwner::Ppd, false},
        {"ZV_Zvpkmodule_DebugFolder", KeyOwner::Ppd, true},
        {"ZVDR_THNP", KeyOwner::Ppd, true},
        {"updf:zvdr_thnp..1", KeyOwner::Ppd, false},
        {"ZVDR_THNPX", KeyOwner::Job, true},
        // Keys that only look alike stay the job's.
        {"ZVJobUserName", KeyOwner::Job, true},
        {"ZVPathway", KeyOwner::Job, true},
        {"PageSize", KeyOwner::Job, true},
        {"updf:MediaSize", KeyOwner::Job, false},
        {"Debug", KeyOwner::Job, true},
        {"", KeyOwner::Job, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(zv::jobkeys::keyOwner(c.key), c.owner) << c.key;
        EXPECT_EQ(zv::jobkeys::isPlainSpelling(c.key), c.plain) << c.key;
    }
    EXPECT_EQ(zv::jobkeys::comparableKey("updf:ps: ZVJobUser..x"), "zvjobuser");
}

// Secret keys get the same reduction of prefix, case and suffix. The match is again on the whole
// name, so neither "Password" nor ZVUseJobAccount counts.
TEST(JobKeys, SecretKeysAreRecognisedHoweverTheyAreSpelled) {
    for (const char *key : {"ZVSecuredPrint", "ZVUsrPassword", "ZVJobAccount", "zvusrpassword",
                            "updf:ZVJobAccount", "ps:ZVSecuredPrint..1"})
        EXPECT_TRUE(zv::jobkeys::isSecretKey(key)) << key;
    for (const char *key : {"ZVUseJobAccount", "ZVUseSecuredPrint", "ZVUsrName", "Password"})
        EXPECT_FALSE(zv::jobkeys::isSecretKey(key)) << key;
}

// Of the four ZVJobUser spellings the first plain one stays. "zvjobuser" is plain too, but comes
// later and is dropped. PageSize is not guarded, so both of its nodes survive, and the remaining
// nodes keep their order.
TEST(JobKeys, ChainKeepsOnlyTheFirstPlainNodeOfEachGuardedKeyAndLogsTheOthersWithoutValues) {
    zv::test::OptionChain chain{{"ZVJobUser", "alice"},
                                {"PageSize", "A4"},
                                {"updf:ZVJobUser", "victim1"},
                                {"zvjobuser", "victim2"},
                                {"ps:ZVJobUser..x", "victim3"},
                                {"ZVDriverRootPath", "/usr/lib/driver"},
                                {"ZVDriverRootPath..2", "/tmp/evil"},
                                {"PageSize", "Letter"}};
    testing::internal::CaptureStderr();
    OptionlistEntry *head = zv::jobkeys::dropGuardedDuplicates(chain.head());
    const std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> kept;
    // The walk starts from the returned head and follows the links, so it sees the chain as a
    // later reader would.
    for (OptionlistEntry *node = head; node != nullptr; node = node->next)
        kept.push_back(std::string(node->key) + "=" + node->value);
    EXPECT_THAT(kept, ElementsAre("ZVJobUser=alice", "PageSize=A4",
                                  "ZVDriverRootPath=/usr/lib/driver", "PageSize=Letter"));
    for (const char *key :
         {"updf:ZVJobUser", "zvjobuser", "ps:ZVJobUser..x", "ZVDriverRootPath..2"})
        EXPECT_THAT(err, HasSubstr("DEBUG: Job option \"" + std::string(key) + "\" dropped"));
    // The dropped values were chosen to contain "victim" or "evil", so one search for each word
    // proves that the log names keys without showing what they held.
    EXPECT_THAT(err, Not(HasSubstr("victim")));
    EXPECT_THAT(err, Not(HasSubstr("evil")));

    // A prefixed spelling at the head goes too; the head moves on.
    zv::test::OptionChain prefixed{{"updf:ZVJobUser", "victim"}, {"ZVJobUser", "alice"}};
    testing::internal::CaptureStderr();
    // A prefixed node does not count as the first plain one, even when it comes first. Callers
    // must go on with the returned pointer, because the old head may no longer be part of the
    // chain.
    head = zv::jobkeys::dropGuardedDuplicates(prefixed.head());
    // Ends the capture; the text is not needed here, as the log was checked above.
    testing::internal::GetCapturedStderr();
    ASSERT_NE(head, nullptr);
    EXPECT_STREQ(head->value, "alice");
    EXPECT_EQ(head->next, nullptr);
}

TEST(JobKeys, LoggedKeyIsMadePrintableAndShort) {
    testing::internal::CaptureStderr();
    // The key has 323 characters and a line break in the middle. Left as it is, the break would
    // start a second log line that reads as an ERROR message; it is replaced by "?".
    zv::jobkeys::logDroppedKey("ZVJobUser\nERROR: forged" + std::string(300, 'x'));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_THAT(err, testing::StartsWith("DEBUG: Job option \"ZVJobUser?ERROR: forged"));
    // The single line break is the one that ends the message. The size limit of 250 shows that the
    // 300 filler characters were cut.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_LT(err.size(), 250u);
}

}  // namespace
