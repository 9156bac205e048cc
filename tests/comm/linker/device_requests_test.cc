// The function, identity and check requests over an in-memory administrative table: reply shapes
// that the delivered plug-ins never produce.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/comm/device/xml_readback.h"
#include "tests/comm/linker/in_memory_admin.h"

namespace {

using zv::test::EtreeLines;
using zv::test::InMemoryAdmin;

// Sends device requests through the front end and compares the XML replies, with plain functions
// standing in for a plug-in. A test sets the hand-out fields of its fake and sends a request; the
// front end calls the table entries, which recover the fake from the context, answer from those
// fields and record their arguments in the seen fields. The context carries the fake's address, so
// the fake must stay in place while requests run. Seen fields keep the last call's values until a
// test resets them.
struct Fake : InMemoryAdmin {
    // Handed out by the entries.
    bool pairArray = true;
    // Two bytes to an authentication type: the first selects the reply text, the second the mode
    // named in it, so {1, 4, 2, 3} goes out with a count of 2.
    std::vector<uint8_t> pairs;
    std::vector<uint8_t> notices;
    uint8_t noticeSupported = 0;
    int32_t noticeResult = 0;
    uint32_t resolutionFlags = 0;
    uint8_t cardUnit = 0;
    uint8_t valid = 0;
    int convertedNumber = 0;
    uint8_t passed = 0;
    // When false, Check leaves the output flag as the front end prepared it, whatever passed
    // holds.
    bool touchPassed = true;
    int32_t specResult = 0;
    // Seen by the entries.
    int mustCalls = 0;
    // The entry receives an unsigned byte, so -1 can only mean that it has not been called;
    // modeSeen relies on the same.
    int notFaxSeen = -1;
    int checkCalls = 0;
    int identifierSeen = -1;
    std::string passwordSeen, userSeen;
    int modeSeen = -1;
    std::string prefixedSeen;
};

// The cast down to Fake is valid only for a context that a Fake created; these entries must not be
// put in the table of another InMemoryAdmin type.
Fake &Of(CommContext *c) {
    return InMemoryAdmin::Of<Fake>(c);
}

// Allocates with malloc because the front end releases the arrays. The extra byte keeps the size
// above zero, so an empty vector still yields a real pointer and stays distinct from the null that
// AuthTypes can hand out. The size counts elements, which fits the one-byte element type used
// here.
template <typename T>
T *Copy(const std::vector<T> &v) {
    auto *p = static_cast<T *>(std::malloc(v.size() + 1));
    if (!v.empty()) std::memcpy(p, v.data(), v.size());
    return p;
}

int32_t One(CommContext *, uint8_t *v) {
    *v = 1;
    return 0;
}
int32_t Plex(CommContext *, uint8_t *simplex, uint8_t *duplex) {
    *simplex = 1;
    *duplex = 1;
    return 0;
}
int32_t AuthTypes(CommContext *c, AuthTypeList *list) {
    Fake &f = Of(c);
    list->count = static_cast<uint8_t>(f.pairs.size() / 2);
    list->pairs = f.pairArray ? Copy(f.pairs) : nullptr;
    return 0;
}
// Fills the output before returning noticeResult, so a failing query also leaves an allocated
// array for the front end to release.
int32_t Notice(CommContext *c, NoticeModes *modes) {
    Fake &f = Of(c);
    modes->count = static_cast<uint8_t>(f.notices.size());
    modes->modes = Copy(f.notices);
    modes->supported = f.noticeSupported;
    return f.noticeResult;
}
// Answers 1 on each call, so a reply with must_authentication 0 shows that the entry was not
// asked.
int32_t Must(CommContext *c, uint8_t notFax, uint8_t *must) {
    Fake &f = Of(c);
    ++f.mustCalls;
    f.notFaxSeen = notFax;
    *must = 1;
    return 0;
}
int32_t Resolutions(CommContext *c, uint32_t *flags) {
    *flags = Of(c).resolutionFlags;
    return 0;
}
// Serves two requests: the accessories reply prints the three values, while the department check
// uses cardUnit to decide whether the identifier goes through UserId.
int32_t Units(CommContext *c, uint8_t *hd, long *, uint8_t *, long *memory, uint8_t *, char *,
              uint8_t *cardUnit, char *) {
    *hd = 1;
    *memory = 512;
    *cardUnit = Of(c).cardUnit;
    return 0;
}
int32_t UserId(CommContext *c, const unsigned char *text, int *identifier, uint8_t *valid) {
    Fake &f = Of(c);
    // The text is length-prefixed: "007" arrives as 3, '0', '0', '7', and the first byte bounds
    // the copy.
    f.prefixedSeen.assign(reinterpret_cast<const char *>(text + 1), text[0]);
    *identifier = f.convertedNumber;
    *valid = f.valid;
    return 0;
}
// Returns 0 even for a refused password, because the verdict travels only in passed. A null user
// is recorded as "(null)" so that tests can compare it; the password is copied into a string and
// so must not be null.
int32_t Check(CommContext *c, int identifier, const char *password, uint8_t *, uint8_t *passed,
              const char *user, uint8_t mode) {
    Fake &f = Of(c);
    ++f.checkCalls;
    f.identifierSeen = identifier;
    f.passwordSeen = password;
    f.userSeen = user != nullptr ? user : "(null)";
    f.modeSeen = mode;
    if (f.touchPassed) *passed = f.passed;
    return 0;
}
// Fills the identity before returning specResult, so a failing query leaves believable data behind
// that the reply must not show.
int32_t IdentityOf(CommContext *c, CommSpecificationId *identity) {
    for (int i = 0; i < 16; ++i) identity->identifier[i] = static_cast<uint8_t>(0xA0 + i);
    identity->version = 3;
    return Of(c).specResult;
}
int32_t Firmware(CommContext *, int kind, int, unsigned char *name, int, uint16_t *version, void *,
                 void *) {
    // Other kinds fail, so platform values in a reply prove that the front end asked for kind 64.
    if (kind != 64) return -9;
    name[0] = 4;
    std::memcpy(name + 1, "Plat", 4);
    *version = 0x0102;
    return 0;
}
int32_t Model(CommContext *, unsigned char *name) {
    name[0] = 7;
    std::memcpy(name + 1, "Model X", 7);
    return 0;
}

class DeviceRequests : public ::testing::Test {
protected:
    // The fake is constructed first and has already given its context the table's address, so
    // entries assigned here take effect without being registered again.
    DeviceRequests() {
        AdminFunctionTable &t = fake.table;
        t.getPlexSupport = &Plex;
        t.getManagementLevelSupport = &One;
        t.getSecuredSupport = &One;
        t.getVaultPrintSupport = &One;
        t.getAuthenticationTypeSupport = &AuthTypes;
        t.getJobResultNoticeModesSupport = &Notice;
        t.getMustAuthentication = &Must;
        t.getResolutionsSupported = &Resolutions;
        t.getOptionalUnitsSupport = &Units;
        t.getUserIDFromString = &UserId;
        t.checkUserPassword = &Check;
        t.getSpecificationID = &IdentityOf;
        t.getFirmwareInfo = &Firmware;
        t.getComponentModel = &Model;
    }
    // Expects result 0, so a request that should fail goes through fake.Request instead. The "(no
    // reply)" text keeps a missing reply distinct from an empty one.
    std::string Lines(int32_t id, const std::string &request) {
        const auto reply = fake.Request(id, request);
        EXPECT_EQ(reply.result, 0);
        return reply.written ? EtreeLines(reply.text) : std::string("(no reply)");
    }
    Fake fake;
};

// The value is inserted without escaping, so it must not contain XML markup characters.
std::string Text(const char *key, const std::string &value) {
    return "<string key=\"" + std::string(key) + "\">" + value + "</string>";
}

TEST_F(DeviceRequests, FunctionsReplyJoinsAuthenticationAndNoticeModes) {
    // The pairs (1,1) and (1,4) join into the user text "mode1,mode4", (2,3) gives the job
    // password text "mode2", and (3,0) leaves the f_code text empty.
    fake.pairs = {1, 1, 1, 4, 2, 3, 3, 0};
    fake.notices = {2, 3, 1};
    fake.noticeSupported = 1;
    EXPECT_EQ(Lines(0x1b005, "<dict>" + Text("pdltype", "fax") + "</dict>"),
              "/duplex long 1\n/management long 1\n/vaultprint long 1\n/securedprint long 1\n"
              "/authentication_user string \"mode1,mode4\"\n"
              "/authentication_job_password string \"mode2\"\n"
              "/authentication_f_code string \"\"\n/must_authentication long 1\n"
              "/jobresult_notice_modes string \"Email,EmailErrorOnly,None\"\n"
              "/jobresult_notice_modes_support long 1\n");
    EXPECT_EQ(fake.notFaxSeen, 0);

    // Other page-description words are not a fax queue; without request XML the query is skipped.
    Lines(0x1b005, "<dict>" + Text("pdltype", "qlm") + "</dict>");
    EXPECT_EQ(fake.notFaxSeen, 1);
    // The two requests above have already raised the counter, so it is cleared to make the zero
    // below speak for the third request alone.
    fake.mustCalls = 0;
    const std::string lines = Lines(0x1b005, "");
    EXPECT_EQ(fake.mustCalls, 0);
    EXPECT_NE(lines.find("/must_authentication long 0\n"), std::string::npos) << lines;
}

TEST_F(DeviceRequests, AuthenticationTextsWithoutOrWithEmptyPairArrays) {
    // The count is 0 in both halves of this test; only the pointer differs. A null array makes
    // each text fall back to "mode1", while an allocated array without pairs gives empty texts.
    fake.pairArray = false;
    std::string lines = Lines(0x1b005, "");
    EXPECT_NE(lines.find("/authentication_user string \"mode1\"\n"
                         "/authentication_job_password string \"mode1\"\n"
                         "/authentication_f_code string \"mode1\"\n"),
              std::string::npos)
        << lines;
    fake.pairArray = true;
    lines = Lines(0x1b005, "");
    EXPECT_NE(lines.find("/authentication_user string \"\"\n"
                         "/authentication_job_password string \"\"\n"),
              std::string::npos)
        << lines;

    // The last query's result is taken as it is, and the arrays are freed (the sanitizer sees
    // leaks) also when it fails.
    fake.pairs = {1, 1};
    // Both lists hold something, so there are two filled arrays to release when the notice query
    // fails.
    fake.notices = {1};
    fake.noticeResult = 5;
    const auto reply = fake.Request(0x1b005, "");
    EXPECT_EQ(reply.result, 5);
    EXPECT_FALSE(reply.written);
}

TEST_F(DeviceRequests, ResolutionsAccessoriesNameAndAddress) {
    // 5 is binary 101: the lowest bit reports 300, the clear middle bit 600 and the third bit
    // 1200.
    fake.resolutionFlags = 5;
    EXPECT_EQ(Lines(0x1b05b, ""),
              "/resolution_300 long 1\n/resolution_600 long 0\n/resolution_1200 long 1\n");
    fake.cardUnit = 1;
    EXPECT_EQ(Lines(0x1b004, ""), "/hd long 1\n/memory long 512\n/cardunit long 1\n");
    EXPECT_EQ(Lines(0x1b000, ""), "/devicename string \"Model X\"\n");

    // The record's string is swapped for one from strdup, so that free stays the matching release.
    // The reply must drop the "/PDLType=qlm" tail, and a null string must give an empty address,
    // not a failure.
    BidiCommonRec *record = fake.record();
    std::free(record->vlpdUri);
    record->vlpdUri = strdup("net:192.168.0.5/PDLType=qlm");
    EXPECT_EQ(Lines(0x1b002, ""), "/address string \"net:192.168.0.5\"\n");
    std::free(record->vlpdUri);
    record->vlpdUri = nullptr;
    EXPECT_EQ(Lines(0x1b002, ""), "/address string \"\"\n");
}

TEST_F(DeviceRequests, SpecificationIdentifierRepliesZerosWhenTheQueryFails) {
    // The identity bytes run from 0xA0 to 0xAF, and the firmware version 0x0102 prints as 256 + 2
    // = 258.
    EXPECT_EQ(Lines(0x1b006, ""),
              "/uuid binary a0a1a2a3a4a5a6a7a8a9aaabacadaeaf\n/version long 3\n"
              "/platform_name string \"Plat\"\n/platform_version long 258\n");
    // Only the identity query fails here; Firmware would still answer "Plat", yet the platform
    // values must be blank too.
    fake.specResult = -7;
    EXPECT_EQ(Lines(0x1b006, ""),
              "/uuid binary 00000000000000000000000000000000\n/version long 0\n"
              "/platform_name string \"\"\n/platform_version long 0\n");
}

// Both keys are present even for an empty value, so an empty identifier is a different request
// from one without check_id.
std::string CheckRequest(const std::string &id, const std::string &password) {
    return "<dict>" + Text("check_id", id) + Text("check_password", password) + "</dict>";
}

TEST_F(DeviceRequests, DepartmentIdentifierChecks) {
    struct Case {
        const char *name;
        std::string id;
        uint8_t cardUnit, valid, passed;
        bool touchPassed;
        std::vector<uint8_t> pairs;
        // Holds the check result, the converted flag and the identifier text, separated by blanks.
        std::string expected;
        int checkCalls;
        // Compared only when checkCalls is not 0; -1 fills the place in rows that never reach the
        // password check.
        int identifier;
        int mode;
    };
    const std::vector<Case> cases = {
        {"not digits, no card unit", "12a", 0, 0, 1, true, {}, "22 0 12a", 0, -1, -1},
        {"digits that do not fit an int",
         "99999999999",
         0,
         0,
         1,
         true,
         {},
         "22 0 99999999999",
         0,
         -1,
         -1},
        {"password accepted, pair (1,2) offered",
         "0042",
         0,
         0,
         1,
         true,
         {1, 2},
         "0 0 0042",
         1,
         42,
         2},
        {"password refused", "42", 0, 0, 0, true, {1, 4}, "22 0 42", 1, 42, 1},
        {"plug-in says nothing: fail closed", "42", 0, 0, 1, false, {}, "22 0 42", 1, 42, 1},
        {"empty identifier counts as numeric", "", 0, 0, 1, true, {}, "0 0 ", 1, 0, 1},
        {"card unit converts", "007", 1, 1, 1, true, {}, "0 1 7", 1, 7, 1},
        {"card unit refuses", "007", 1, 0, 1, true, {}, "22 0 007", 1, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fake.cardUnit = c.cardUnit;
        fake.valid = c.valid;
        // A refused conversion hands out 0. The front end then still checks the password with
        // identifier 0, but must answer 22 and keep the text "007" although the password passes.
        fake.convertedNumber = c.valid ? 7 : 0;
        fake.passed = c.passed;
        fake.touchPassed = c.touchPassed;
        fake.pairs = c.pairs;
        fake.checkCalls = 0;
        fake.identifierSeen = -1;
        fake.modeSeen = -1;
        const std::string lines = Lines(0x1b003, CheckRequest(c.id, "s3cret"));
        char want[512];
        int result = 0, got = 0;
        char converted[256] = {};
        // For "0 0 " the third field matches nothing, so converted keeps its initial empty string.
        std::sscanf(c.expected.c_str(), "%d %d %255s", &result, &got, converted);
        std::snprintf(want, sizeof want,
                      "/check_result long %d\n/converted_id_get long %d\n"
                      "/converted_id string \"%s\"\n",
                      result, got, converted);
        EXPECT_EQ(lines, want);
        EXPECT_EQ(fake.checkCalls, c.checkCalls);
        if (c.checkCalls != 0) {
            EXPECT_EQ(fake.identifierSeen, c.identifier);
            EXPECT_EQ(fake.passwordSeen, "s3cret");
            EXPECT_EQ(fake.userSeen, "(null)");
            EXPECT_EQ(fake.modeSeen, c.mode);
        }
        // UserId runs only with a card unit; in other rows prefixedSeen could hold text from an
        // earlier row.
        if (c.cardUnit == 1) {
            EXPECT_EQ(fake.prefixedSeen, c.id);
        }
    }

    // Without an identifier: nothing to check and no reply.
    EXPECT_EQ(Lines(0x1b003, "<dict>" + Text("check_password", "x") + "</dict>"), "(no reply)");
    // Request XML without an identifier succeeds silently, but no XML at all is an error, so this
    // goes around Lines and its check for result 0.
    EXPECT_EQ(fake.Request(0x1b003, "").result, -1);
}

// A user check passes the name with identifier 0, where the department check passes a number and
// no name. The mode differs as well: the pair (1,4) gives mode 3 here but 1 there, and (1,2) gives
// 1 here but 2 there.
TEST_F(DeviceRequests, UserChecks) {
    const std::string request = "<dict>" + Text("authentication_user", "anna") +
                                Text("check_user_password", "pw") + "</dict>";
    fake.passed = 1;
    fake.pairs = {1, 4};
    EXPECT_EQ(Lines(0x1b007, request), "/check_result long 0\n");
    EXPECT_EQ(fake.userSeen, "anna");
    EXPECT_EQ(fake.passwordSeen, "pw");
    EXPECT_EQ(fake.identifierSeen, 0);
    EXPECT_EQ(fake.modeSeen, 3);

    fake.pairs = {1, 2};
    // The passed field is still 1 from above, so the result 22 shows that an output the entry
    // never wrote counts as a refusal.
    fake.touchPassed = false;
    EXPECT_EQ(Lines(0x1b007, request), "/check_result long 22\n");
    EXPECT_EQ(fake.modeSeen, 1);

    EXPECT_EQ(Lines(0x1b007, "<dict>" + Text("check_user_password", "pw") + "</dict>"),
              "(no reply)");
}

}  // namespace
