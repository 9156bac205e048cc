// The information-service test fixture: a private cupsd, queues whose PPDs name a stand-in
// communication front end (or the real one) and an analyzer, and sessions on them.
#pragma once

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comm/common/bidi_handle.h"
#include "devinfo/info_api.h"
#include "tests/support/cupsd_fixture.h"
#include "tests/support/test_util.h"

namespace zvinfo {

using zv::test::readFile;
using zv::test::writeFile;
using Keys = std::vector<std::pair<std::string, std::string>>;

// The paths are joined from string literals at compile time, so ZV_STAGE_DIR must be a literal
// without a trailing slash.
inline constexpr const char *kDriverFolder = ZV_STAGE_DIR "/usr/lib/Zorvan/CUPS_QLMR";
inline constexpr const char *kFakeComm = ZV_FAKE_COMM;
inline constexpr const char *kFakeCommNoStatus = ZV_FAKE_COMM_NOSTATUS;
inline constexpr const char *kFakeAnalyzer = ZV_FAKE_ANALYZER;
inline constexpr const char *kAnalyzer =
    ZV_STAGE_DIR "/usr/lib/Zorvan/CUPS_QLMR/Libs/libinfo_digest.so";
inline constexpr const char *kLinker =
    ZV_STAGE_DIR "/usr/lib/Zorvan/CUPS_QLMR/Libs/libCUPS_Linkerr.so";

// A session closed at the end of the scope.
struct SessionCloser {
    // unique_ptr skips its deleter for a null pointer, so a session that failed to open never
    // reaches Info_Terminate.
    void operator()(InfoSessionRec *session) const { Info_Terminate(session); }
};
using Session = std::unique_ptr<InfoSessionRec, SessionCloser>;

// Writes a PPD around the given "*ZV" keys.
inline std::string zPpdText(const Keys &keys) {
    std::string text =
        "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
        "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"ZVINFO.PPD\"\n"
        "*Manufacturer: \"Zorvan\"\n*Product: \"(QX Test)\"\n*ModelName: \"Zorvan QX Test\"\n"
        "*ShortNickName: \"Zorvan QX Test\"\n*NickName: \"Zorvan QX Test\"\n"
        "*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n"
        "*DefaultColorSpace: Gray\n*FileSystem: False\n*Throughput: \"1\"\n"
        "*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n";
    // Values go in unescaped, so they must not contain a double quote, which would end the PPD
    // string early. The pair {"ZVInfo_AnalyzeLibPath", "/a.so"} becomes the line
    // *ZVInfo_AnalyzeLibPath: "/a.so".
    for (const auto &[key, value] : keys) text += "*" + key + ": \"" + value + "\"\n";
    // A4 is the one size on offer, in points: 210 mm / 25.4 * 72 is about 595 and 297 mm about
    // 842. The size, region, imageable area and dimension entries must name the same size.
    text +=
        "*OpenUI *PageSize/Page Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
        "*DefaultPageSize: A4\n*PageSize A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
        "*CloseUI: *PageSize\n*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup "
        "*PageRegion\n"
        "*DefaultPageRegion: A4\n*PageRegion A4/A4: \"<</PageSize[595 842]>>setpagedevice\"\n"
        "*CloseUI: *PageRegion\n*DefaultImageableArea: A4\n*ImageableArea A4/A4: \"0 0 595 842\"\n"
        "*DefaultPaperDimension: A4\n*PaperDimension A4/A4: \"595 842\"\n";
    return text;
}

// The print server is started once per suite and shared by its tests, while directories and
// environment are renewed for each test. Queues therefore outlive the test that added them, until
// the suite ends.
class InfoFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cups = new zv::test::CupsdFixture();
        server = cups->server();
    }
    static void TearDownTestSuite() {
        delete cups;
        cups = nullptr;
    }

    void SetUp() override {
        // cupsSetServer covers the calling thread's CUPS calls; the variable set next also reaches
        // other threads and child processes.
        cupsSetServer(server.c_str());
        setenv("CUPS_SERVER", server.c_str(), 1);
        setenv("ZVFAKECOMM_LOG", (work.path() + "/calls").c_str(), 1);
        setenv("ZVENV_APPLICATION_PATH", work.path().c_str(), 1);
        setenv("TMPDIR", tmp.path().c_str(), 1);
        // The environment belongs to the process, so settings left by an earlier test would steer
        // this one. Tests set what they need after this point.
        for (const char *name :
             {"ZVFAKECOMM_REPLY", "ZVFAKECOMM_RESULT", "ZVFAKECOMM_ADMIN_START",
              "ZVFAKECOMM_REPLY_DIR", "ZVFAKECOMM_BODIES", "ZVFAKEANALYZE_CALIB3",
              "ZVFAKEANALYZE_CALIB4", "ZVFAKECOMM_JOB_INIT", "USEZORVANUKTBACKEND", "DEVICE_URI"}) {
            unsetenv(name);
        }
    }
    void TearDown() override { unsetenv("TMPDIR"); }

    // Adds a queue whose PPD holds the keys plus the library paths (unless given).
    std::string AddQueue(Keys keys, bool withPaths = true) {
        // The counter is static and never reset, so names stay unique on the shared server:
        // zvinfo1, zvinfo2 and so on.
        const std::string name = "zvinfo" + std::to_string(++queues);
        if (withPaths) {
            keys.emplace_back("ZVInfo_CUPSCommLibPath", kFakeComm);
            keys.emplace_back("ZVInfo_AnalyzeLibPath", kAnalyzer);
        }
        const std::string ppd = work.path() + "/" + name + ".ppd";
        writeFile(ppd, zPpdText(keys));
        cups->addQueue(name, ppd, "file:/dev/null");
        return name;
    }

    // A null deviceUri leaves DEVICE_URI as it is, so a value from an earlier call in the same
    // test still applies.
    Session OpenFilter(const std::string &queue, const char *deviceUri, uint8_t openJob = 1) {
        if (deviceUri != nullptr) setenv("DEVICE_URI", deviceUri, 1);
        return Session(Info_Initialize_FilterCalled(kDriverFolder, queue.c_str(), "none", openJob));
    }

    std::string Calls() const { return zv::test::fileExists(CallLog()) ? readFile(CallLog()) : ""; }
    std::string CallLog() const { return work.path() + "/calls"; }
    void ClearCalls() const { std::filesystem::remove(CallLog()); }
    std::string CacheFile(const std::string &queue, const char *name) const {
        return work.path() + "/PrinterInfo/" + queue + "/" + name;
    }
    // A reply document written with the staged wrapper library's layout.
    std::string Reply(const std::map<std::string, long> &items) const {
        // Items come out in key order, not in the order given; {"handle", 11} becomes <long
        // key="handle">11</long>.
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<dict>";
        for (const auto &[key, value] : items) {
            text += "<long key=\"" + key + "\">" + std::to_string(value) + "</long>";
        }
        return text + "</dict>\n";
    }
    void SetReply(const std::string &text) const {
        writeFile(work.path() + "/reply", text);
        setenv("ZVFAKECOMM_REPLY", (work.path() + "/reply").c_str(), 1);
    }

    static inline zv::test::CupsdFixture *cups = nullptr;
    static inline std::string server;
    static inline int queues = 0;
    zv::test::TempDir work{"zvinfo"};
    zv::test::TempDir tmp{"zvinfotmp"};
};

// The fixture with the staged wrapper library at hand, for writing replies and reading documents.
class WrapperInfoFixture : public InfoFixture {
protected:
    static void SetUpTestSuite() {
        // The static method hides the one in the base class, so the server starts only through
        // this explicit call.
        InfoFixture::SetUpTestSuite();
        bidi = Bidi_Create(kDriverFolder);
    }
    static void TearDownTestSuite() {
        Bidi_Destroy(bidi);
        bidi = nullptr;
        InfoFixture::TearDownTestSuite();
    }
    void SetUp() override {
        InfoFixture::SetUp();
        // Loading is checked here so that each test fails at once instead of using a null handle.
        ASSERT_NE(bidi, nullptr);
    }

    static inline BidiHandle bidi = nullptr;
};

}  // namespace zvinfo
