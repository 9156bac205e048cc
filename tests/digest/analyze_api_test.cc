// The analyzer's API end to end: a queue of a private cupsd, its PPD fetched through CUPS, and a
// cache folder written through the wrapper library.
#include "digest/analyze_api.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "tests/digest/cache_fixture.h"
#include "tests/support/cupsd_fixture.h"
#include "tests/support/test_util.h"

namespace zv::digest {
namespace {

using namespace zv::digest::testing;

// Runs the Analyze_* functions against a real CUPS queue and real cache files, and checks the
// options they put into a list. One private cupsd serves the whole suite, while each test gets its
// own wrapper handle and an empty cache folder. A test writes the files it needs, creates an
// analyzer on the handle, the queue and the folder, passes it an option list and reads the list
// back. SetUp has to name the private server before Create, since that is where the queue was
// added.
constexpr const char *kQueue = "zvanalyzer";

// Lets a unique_ptr<void> own the opaque handle. unique_ptr skips its deleter for null, so a
// failed Create needs no special case.
struct AnalyzerDeleter {
    void operator()(void *handle) const { Analyze_Destroy(handle); }
};
using Analyzer = std::unique_ptr<void, AnalyzerDeleter>;

class AnalyzeApi : public ::testing::Test {
protected:
    // Runs once before the first test, so the tests share the daemon and its queue; none of them
    // changes either.
    static void SetUpTestSuite() {
        cups = new zv::test::CupsdFixture();
        cups->addQueue(kQueue, ZV_SOURCE_DIR "/tests/digest/data/analyzer.ppd",
                       zv::test::CupsdFixture::backendUri("/dev/null"));
        // Kept as a separate string, so SetUp can name the server without going through the daemon
        // fixture.
        server = cups->server();
    }
    static void TearDownTestSuite() {
        delete cups;
        cups = nullptr;
    }
    // Runs before each test body and so before Analyze_Create, which would otherwise look for the
    // queue on the server CUPS uses by default.
    void SetUp() override { cupsSetServer(server.c_str()); }

    // Writes every cache file of a printer with a finisher, four trays and one fax line.
    void WriteFullCache() const {
        const BidiHandle b = bidi.handle;
        folder.Write("Accessories.xml", WriteDocument(b, {{"hd", 1L}, {"memory", 2048L}}));
        folder.Write(
            "Functions.xml",
            WriteDocument(b, {{"duplex", 1L}, {"authentication_user", std::string("mode1")}}));
        folder.Write("Specid.xml",
                     WriteDocument(b, {{"version", 0x0215L}, {"platform_name", std::string("X")}}));
        // One list entry under an empty root. It names three functions, and the full-cache test
        // expects a finisher, a puncher and an insert unit to come out.
        folder.Write("Finisher_list.xml",
                     WriteDocument(b, {},
                                   {{{"type", 1L},
                                     {"name", std::string("Staple Finisher-F9")},
                                     {"binnum", 2L},
                                     {"func", Texts{"staple", "punch", "inserter"}},
                                     {"detail_func", Texts{"punching_2_holes"}}}}));
        // Without this file ZVTrayCSetting is absent, as the refresh test shows; with these two
        // bins it is FinTopTray.
        folder.Write("Bin_list.xml", WriteDocument(b, {},
                                                   {{{"number", 1L}, {"alias", Longs{101}}},
                                                    {{"number", 2L}, {"alias", Longs{121}}}}));
        // The four trays carry different medium numbers (3, 5, 0 and 9), so a tray taken for
        // another can show up in the expected media options.
        folder.Write(
            "Tray_list.xml",
            WriteDocument(
                b, {},
                {{{"type", 3L}, {"alias", Longs{101}}, {"capacity", 500L}, {"medium_type", 3L}},
                 {{"type", 3L}, {"alias", Longs{102}}, {"capacity", 500L}, {"medium_type", 5L}},
                 {{"type", 3L}, {"alias", Longs{103}}, {"capacity", 500L}, {"medium_type", 0L}},
                 {{"type", 1L}, {"alias", Longs{7}}, {"capacity", 100L}, {"medium_type", 9L}}}));
        folder.Write("Resolutions.xml", WriteDocument(b, {{"resolution_600", 1L}}));
        folder.Write(
            "Fax_line_list.xml",
            WriteDocument(b, {},
                          {{{"type", 1L}, {"id_support", 18L}, {"communication_mode", Longs{0}}}}));
        // On a first update a missing Devicename.xml makes the whole call fail, whereas a missing
        // Bin_list.xml only costs the options that depend on it.
        folder.Write("Devicename.xml",
                     WriteDocument(b, {{"devicename", std::string("Zorvan QX Test")}}));
    }

    // Gives an empty pointer when creation fails, so callers assert on it first. The analyzer is a
    // local of the test body and is destroyed before the bidi and folder members it was created
    // with.
    Analyzer Create() const {
        return Analyzer(Analyze_Create(bidi.handle, kQueue, folder.path.c_str()));
    }

    static inline zv::test::CupsdFixture *cups = nullptr;
    static inline std::string server;
    Bidi bidi;
    CacheFolder folder;
};

TEST_F(AnalyzeApi, AFullCacheGivesFinisherTrayAndMediaOptions) {
    WriteFullCache();
    Analyzer analyzer = Create();
    ASSERT_NE(analyzer, nullptr);
    // Starts from another value on purpose: the cache holds 0x0215, and the expected 0200 is
    // neither this starting text nor the full number.
    OptionListPtr out = MakeList({{"ZVSpecID", "0100"}});
    ASSERT_EQ(Analyze_Info_FromPrinter(analyzer.get(), out.get(), 0), 0);
    // Looked up by key, so the order and any further options do not matter. ValueOf returns
    // "<absent>" for a key that is not in the list, so the last pair demands that no
    // ZVPlatformVersion was added.
    const Pairs expected = {
        {"ZVFinisher", "FNSU1"},
        {"ZVCopyTray", "CPTU1"},
        {"ZVFinTray", "FNTU1"},
        {"ZVSrcOption", "OptCas2"},
        {"ZVCas1MediaType", "Thick1"},
        {"ZVCas2MediaType", "Recycled"},
        {"ZVManualMediaType", "PlainPaper"},
        {"ZVSpecID", "0200"},
        {"ZVPuncher", "PUNU2"},
        {"ZVInsertUnit", "INSU1"},
        {"ZVTrayCSetting", "FinTopTray"},
        {"ZVHardDisk", "True"},
        {"ZVDupUnit", "True"},
        {"ZVEnableFine", "True"},
        {"ZVFAXNumOfLine", "1"},
        {"ZVFAXDialLineA", "True"},
        {"ZVSidePaperDeck", "None"},
        {"ZVPlatformVersion", "<absent>"},
    };
    for (const auto &[key, value] : expected) {
        EXPECT_EQ(ValueOf(out.get(), key), value) << key;
    }
}

TEST_F(AnalyzeApi, AMissingDeviceNameFileFailsTheUpdateAndWritesNothing) {
    WriteFullCache();
    folder.Remove("Devicename.xml");
    Analyzer analyzer = Create();
    ASSERT_NE(analyzer, nullptr);
    OptionListPtr out = MakeList({{"ZVSpecID", "0100"}});
    EXPECT_EQ(Analyze_Info_FromPrinter(analyzer.get(), out.get(), 0), -1);
    // Compares the whole list, so an option added before the failure was noticed would be caught
    // too.
    EXPECT_EQ(Items(out.get()), (Pairs{{"ZVSpecID", "0100"}}));
}

// Each call gets a new list, so a value seen in it comes from that call, while the analyzer keeps
// its loaded files from one call to the next.
TEST_F(AnalyzeApi, FilesAreReadOnceUnlessARefreshIsAsked) {
    WriteFullCache();
    folder.Remove("Bin_list.xml");
    Analyzer analyzer = Create();
    ASSERT_NE(analyzer, nullptr);

    // A missing file other than the last one only skips its updater.
    OptionListPtr first = MakeList({{"ZVSpecID", "0100"}});
    EXPECT_EQ(Analyze_Info_FromPrinter(analyzer.get(), first.get(), 0), 0);
    EXPECT_EQ(ValueOf(first.get(), "ZVTrayCSetting"), "<absent>");
    EXPECT_EQ(ValueOf(first.get(), "ZVFinisher"), "FNSU1");

    // The next call loads only the missing file, and its failure is now the last load.
    OptionListPtr second = MakeList({{"ZVSpecID", "0100"}});
    EXPECT_EQ(Analyze_Info_FromPrinter(analyzer.get(), second.get(), 0), -1);

    // Loaded files are not read again: a changed file shows only after a refresh.
    WriteFullCache();
    // Overwrites the file just restored: hd goes from 1 to 0, but the analyzer still holds the old
    // content.
    folder.Write("Accessories.xml", WriteDocument(bidi.handle, {{"hd", 0L}}));
    OptionListPtr third = MakeList({{"ZVSpecID", "0100"}});
    // Bin_list.xml is back and is the only file still to load, so this call succeeds and the tray
    // option appears.
    EXPECT_EQ(Analyze_Info_FromPrinter(analyzer.get(), third.get(), 0), 0);
    EXPECT_EQ(ValueOf(third.get(), "ZVHardDisk"), "True");
    EXPECT_EQ(ValueOf(third.get(), "ZVTrayCSetting"), "FinTopTray");
    OptionListPtr fourth = MakeList({{"ZVSpecID", "0100"}});
    // The last argument, 1, asks for the refresh, after which hd = 0 turns into False.
    EXPECT_EQ(Analyze_Info_FromPrinter(analyzer.get(), fourth.get(), 1), 0);
    EXPECT_EQ(ValueOf(fourth.get(), "ZVHardDisk"), "False");
}

// No cache file is written here, so the flags cannot come from the folder.
TEST_F(AnalyzeApi, TheFunctionVersionSelectsTheFlagsThatApply) {
    Analyzer analyzer = Create();
    ASSERT_NE(analyzer, nullptr);
    OptionListPtr out = MakeList({{"ZVSpecID", "0310"}});
    ASSERT_EQ(Analyze_Info_FromFunctionVersion(analyzer.get(), 0x0310, out.get()), 0);
    EXPECT_EQ(Items(out.get()), (Pairs{{"ZVSpecID", "0310"},
                                       {"ZVUIFlagA", "1"},
                                       {"ZVUIFlagB", "2"},
                                       {"ZV_Prot_CommonFlag", "a"},
                                       {"ZV_Prot_CommonFlag_1", "b"}}));
    // 0x12A0 reads as version 12: nothing applies.
    OptionListPtr early = MakeList({{"ZVSpecID", "12A0"}});
    ASSERT_EQ(Analyze_Info_FromFunctionVersion(analyzer.get(), 0x12A0, early.get()), 0);
    // A version to which nothing applies is still a success; the list just stays as it was.
    EXPECT_EQ(Items(early.get()), (Pairs{{"ZVSpecID", "12A0"}}));
}

TEST_F(AnalyzeApi, CalibrationCallsAnswerForTheQueuesFamilyAndRefuseMissingArguments) {
    Analyzer analyzer = Create();
    ASSERT_NE(analyzer, nullptr);
    // One named halftone covers all three objects, so the same three settings repeat three times,
    // as in the first Calib4 case of calib_defaults_test.cc, which uses these two options too.
    OptionListPtr options =
        MakeList({{"ZVColorMode", "Color"}, {"ZVColorHalftone", "errdiffusion"}});
    int32_t flag = -1;
    int64_t h = 0, v = 0;
    std::array<int64_t, 9> settings{};
    ASSERT_EQ(Analyze_Info_GetCalib4Settings(analyzer.get(), options.get(), &flag, &h, &v,
                                             settings.data()),
              0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(settings, (std::array<int64_t, 9>{0x100000, 3, 2, 0x100000, 3, 2, 0x100000, 3, 2}));

    ZRCalib3 calib3{};
    ZRCalib4 calib4{};
    int64_t a = 0, b = 0, c = 0;
    // Each refused call leaves out one thing: an output, the handle or the option list.
    EXPECT_EQ(Analyze_Info_CreateDefault_Calib3Info(analyzer.get(), options.get(), nullptr), -1);
    EXPECT_EQ(Analyze_Info_CreateDefault_Calib3Info(nullptr, options.get(), &calib3), -1);
    EXPECT_EQ(Analyze_Info_CreateDefault_Calib4Info(analyzer.get(), nullptr, &calib4), -1);
    EXPECT_EQ(Analyze_Info_GetCalib3Settings(analyzer.get(), options.get(), &a, nullptr, &c), -1);
    EXPECT_EQ(Analyze_Info_GetCalib4Settings(analyzer.get(), options.get(), &flag, &h, nullptr,
                                             settings.data()),
              -1);
    // Repeats the refused call with the missing output supplied, which shows that the null pointer
    // was the reason.
    EXPECT_EQ(Analyze_Info_GetCalib3Settings(analyzer.get(), options.get(), &a, &b, &c), 0);
    EXPECT_EQ(Analyze_Info_FromPrinter(analyzer.get(), nullptr, 0), -1);
    EXPECT_EQ(Analyze_Info_FromFunctionVersion(nullptr, 0x310, options.get()), -1);
}

TEST_F(AnalyzeApi, CreationNeedsAHandleAQueueAndItsPpd) {
    EXPECT_EQ(Analyze_Create(nullptr, kQueue, folder.path.c_str()), nullptr);
    EXPECT_EQ(Analyze_Create(bidi.handle, nullptr, folder.path.c_str()), nullptr);
    // The private cupsd has no queue of this name, so there is no PPD to fetch.
    EXPECT_EQ(Analyze_Create(bidi.handle, "no-such-queue", folder.path.c_str()), nullptr);
    // Destroying null is tried directly, because the Analyzer pointer never passes null to its
    // deleter.
    Analyze_Destroy(nullptr);
}

}  // namespace
}  // namespace zv::digest
