/*
 * Drives a print road from end to end, from a private CUPS server through the installed filter to
 * a simulated printer, and checks what comes out at each end. One printer state is the source of
 * both sides: it is written out as the text the simulated printer works from, and the expected
 * option values and query replies are derived from it. A test therefore changes the state through
 * the fixture, so that the two stay in step. Printed jobs are judged against the raster that CUPS
 * itself makes from the same PPD and document.
 */
#include "tests/support/road_fixture.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "tests/platform/hostfilter/road_support.h"
#include "tests/support/raster_pages.h"
#include "tools/zvjob-dump/job_stream_reader.h"

namespace zv::test {

const char *const kRoadSamplePpd = ZV_SOURCE_DIR "/ppd/Zorvan-LBP-M100.ppd";

namespace {

// These are installed paths, not build outputs, so the programs must be in place before a test
// runs.
constexpr const char *kHostFilter = "/usr/lib/cups/filter/zvrastertozv";
constexpr const char *kQueryProgram = "/usr/bin/zvbidi-query";
constexpr const char *kCacheRoot = "/var/cache/Zorvan/CUPS_QLMR/PrinterInfo/";

// Medium type codes and the names the test PPD gives them.
const std::map<int, std::string> kMediumNames = {
    {0, "PlainPaper"}, {1, "PlainPaper2"}, {3, "Thick1"}, {9, "Thick2"}};

// What the test copy adds to a sample PPD after its filter line: command files to the stand-in
// filter, and the analyzer's tray keys for the road printer's two trays (the demo adds the same).
constexpr const char *kTestPpdKeys = ZV_SOURCE_DIR "/tests/roads/fixtures/test-ppd-keys";

// "0x" and the value in lower-case hex digits, as the state file reads numbers.
std::string Hex(unsigned value, int digits = 1) {
    // Room for "0x", eight digits and the terminator. Hex(5) gives 0x5, Hex(5, 8) gives
    // 0x00000005.
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*x", digits, value);
    return text;
}

// Lines of `lines` whose path is `path` or an element of the array `path`.
std::vector<std::string> At(const std::vector<std::string> &lines, const std::string &path) {
    std::vector<std::string> found;
    for (const std::string &line : lines) {
        // The space or bracket ends the path, so asking for /Warning1 does not also return
        // /Warning10.
        if (line.rfind(path + " ", 0) == 0 || line.rfind(path + "[", 0) == 0) found.push_back(line);
    }
    return found;
}

bool Mentions(const std::vector<std::string> &lines, const std::string &text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string &line) {
        return line.find(text) != std::string::npos;
    });
}

std::string Joined(const std::vector<std::string> &lines) {
    std::string text;
    for (const std::string &line : lines) text += line + "\n";
    return text;
}

}  // namespace

// The expectations below are worked out from the same structure, so a field added here needs its
// counterpart there.
std::string RoadStateText(const RoadPrinterState &state) {
    // Trays: the manual tray (alias 7, plain paper 2) and, when fitted, the cassette (alias 101)
    // with its medium; their names come from the PDL environment.
    std::string trays = state.cassetteFitted ? "u8:2" : "u8:1";
    // The first number counts the trays and one record follows for each, so the count and the
    // records must change together.
    trays += " u8:1 u16:106 str8:Tray1 u8:4 u8:1 u8:7 u8:1 u32:250";
    if (state.cassetteFitted) trays += " u8:3 u16:106 str8:Cassette u8:6 u8:1 u8:101 u8:0 u32:500";
    // Equipment: the manual tray, and the cassette when fitted. Consumables: the low-toner
    // warning bit for black, and black's remaining share in the top byte of value 10.
    const unsigned equipment = 0x1u | (state.cassetteFitted ? 0x4u : 0u);
    // The conversion to unsigned comes before the shift, as a share of 128 or more would not fit a
    // signed int. A share of 5 becomes 0x05000000, a share of 55 becomes 0x37000000.
    const unsigned remain = unsigned(state.blackRemain & 0xFF) << 24;
    // With the cassette fitted the equipment word is 0x5, without it 0x1. The cassette's medium is
    // written in both cases.
    return "attr 601 111 u16:3 u16:2150 u8:1 u16:2152 u8:1 u16:2425 u8:1\n"
           "attr 601 2150 " +
           trays +
           "\n"
           "attr 601 2152 u8:0 u8:3 u8:0 u8:" +
           std::to_string(state.cassetteMedium) +
           " u8:4 u16:26 u32:2100 u32:2970 u8:0 u8:1 u8:1 u8:0\n"
           "pdl-env TRAY-NAME str8:Plain\npdl-env CASSETTE3-NAME str8:Thick\n"
           "element 601 2425 u8:3 u32:55 u16:3 u16:4 text:Best u16:1 u16:9 u16:0\n"
           "ex-status-count 1\n"
           "ex-status-word 2 " +
           Hex(equipment) + "\nex-consumable 0 " + Hex(state.blackLow ? 1u : 0u) +
           "\nex-consumable 10 " + Hex(remain, 8) + "\n";
}

std::map<std::string, std::string> RoadOptionValues(const RoadPrinterState &state) {
    std::map<std::string, std::string> values = {{"ZVManualMediaType", "PlainPaper2"},
                                                 {"ZVFinisher", "None"}};
    values["ZVSrcOption"] = state.cassetteFitted ? "OptCas1" : "None";
    // The key is left out when there is no cassette, and its absence is checked too. A medium code
    // without a name in the table makes at() throw.
    if (state.cassetteFitted) values["ZVCas1MediaType"] = kMediumNames.at(state.cassetteMedium);
    return values;
}

// Flattens an XML reply into lines of path, type and value, such as "/Command long 0", with a
// Python helper. A failed run is reported but does not stop the caller, which goes on with
// whatever was printed.
std::vector<std::string> DictLines(const std::string &document) {
    TempDir dir("zvroad-xml");
    writeFile(dir.file("d.xml"), document);
    const RunResult run =
        runProgram({"/usr/bin/python3", ZV_SOURCE_DIR "/tests/platform/vlpd_utilr/dict_lines.py",
                    dir.file("d.xml")});
    EXPECT_EQ(run.exitCode, 0) << run.err << document;
    return splitLines(run.out);
}

// The mount namespace is needed in every case, the private network only when asked for. The reason
// is set only when the answer is false.
bool RoadFixture::Ready(bool network, std::string &why) {
    if (!InSandbox()) {
        why = "needs the private mount namespace of zv-sandbox";
        return false;
    }
    const char *netns = std::getenv("ZV_IN_NETNS");
    if (network && (netns == nullptr || std::string(netns) != "1")) {
        why = "needs the private network of zv-sandbox";
        return false;
    }
    return true;
}

RoadFixture::RoadFixture(const std::string &name) : work_(name) {
    std::string why;
    // Outside the sandbox this step is left out and the reason dropped, so the object can still be
    // built; a test gets the reason by calling Ready itself.
    if (Ready(false, why)) makeInstalledCacheFolders();
    // The filters run as lp and write their records here.
    std::filesystem::create_directory(work_.file("cmdfilter"));
    std::filesystem::permissions(work_.file("cmdfilter"), std::filesystem::perms::all);
    // Puts a state file in place before any printer is started.
    setPrinterState(state_);
}

RoadFixture::~RoadFixture() {
    // The server stops first, so nothing it runs is still talking to the printer when that goes
    // away. The variable is cleared last, as it would name a stopped server.
    cups_.reset();
    printer_.reset();
    unsetenv("CUPS_SERVER");
}

void RoadFixture::setPrinterState(const RoadPrinterState &state) {
    state_ = state;
    // Written beside the real file and renamed over it, so a reader finds either the old state or
    // the new one, never half a file.
    const std::string fresh = stateFile() + ".new";
    writeFile(fresh, RoadStateText(state), 0600);
    std::filesystem::rename(fresh, stateFile());
}

std::string RoadFixture::simPrinterProgram() {
    return ZV_SIMPRINTER_PATH;
}

std::string RoadFixture::testPpd(const std::string &samplePpd) {
    // Zorvan-LBP-M100.ppd becomes Zorvan-LBP-M100-road.ppd. A copy made earlier by this fixture is
    // used again, so samples are told apart by file name alone.
    const std::string path =
        work_.file(std::filesystem::path(samplePpd).stem().string() + "-road.ppd");
    if (fileExists(path)) return path;
    // The keys go after the sample's own filter line.
    std::string filterLine;
    for (const std::string &line : splitLines(readFile(samplePpd))) {
        // With several such lines the last one is taken.
        if (line.starts_with("*cupsFilter2:")) filterLine = line;
    }
    if (filterLine.empty()) throw std::runtime_error(samplePpd + " names no filter");
    // The filter line is replaced by itself plus the extra keys, which keeps it in the PPD.
    writeFile(path,
              RewrittenPpd(samplePpd, {{filterLine, filterLine + "\n" + readFile(kTestPpdKeys)}}));
    return path;
}

std::string RoadFixture::twoPagePdf() {
    const std::string path = work_.file("two-pages.pdf");
    if (fileExists(path)) return path;
    constexpr const char *kTestPage = "/usr/share/cups/data/default-testpage.pdf";
    // Naming the same document twice makes Ghostscript append it to itself. The result is kept for
    // later calls.
    const RunResult made =
        runProgram({"gs", "-q", "-dBATCH", "-dNOPAUSE", "-dSAFER", "-sDEVICE=pdfwrite",
                    "-sOutputFile=" + path, kTestPage, kTestPage});
    if (made.exitCode != 0) throw std::runtime_error("gs cannot make the document: " + made.err);
    return path;
}

SimPrinter &RoadFixture::startPrinter(SimPrinter::Wire wire) {
    // The printer starts from the current state. The returned reference is good until the next
    // call, which replaces the object.
    printer_ = std::make_unique<SimPrinter>(work_.path(), RoadStateText(state_), wire);
    return *printer_;
}

CupsdFixture &RoadFixture::startCups(CupsdOptions extra) {
    // The road's own filters and record folder are added to whatever the caller asked for.
    extra.filters.push_back(kHostFilter);
    extra.filters.push_back(ZV_CMD_FILTER);
    extra.env.push_back("ZVCMDFILTER_CONTROL=" + work_.file("cmdfilter"));
    cups_ = std::make_unique<CupsdFixture>(extra);
    // Reaches CUPS clients in this process and in children that were not given the server's
    // address explicitly.
    setenv("CUPS_SERVER", cups_->server().c_str(), 1);
    return *cups_;
}

RunResult RoadFixture::query(const std::string &queue, const std::string &command,
                             const std::vector<std::string> &options) const {
    std::vector<std::string> argv = {kQueryProgram};
    argv.insert(argv.end(), options.begin(), options.end());
    // The program takes its options first, then the queue, then the command.
    argv.push_back(queue);
    argv.push_back(command);
    RunOptions run;
    // A query can run without a server of the fixture's own; it then gets no extra entries.
    if (cups_) run.env = cups_->clientEnvironment();
    run.timeout = std::chrono::seconds(120);
    return runProgram(argv, run);
}

// Checks the job twice against one reference raster: the page data sent to the printer, decoded
// here, and the page images the printer recorded. An error in the decoder used here and one in the
// simulated printer would thus show up separately.
void RoadFixture::expectJobMatchesCupsRaster(const std::string &record, std::size_t index,
                                             const std::string &ppd, const std::string &pdf) const {
    const std::string prefix = record + "/job-" + std::to_string(index);
    std::string error;
    const std::vector<uint8_t> pageData = PageData(readFile(prefix + ".bin"), error);
    ASSERT_TRUE(error.empty()) << error;
    ASSERT_FALSE(pageData.empty()) << "no Send packet in " << prefix << ".bin";

    // Stopping at the raster type gives the pages as CUPS renders them for this PPD, before the
    // driver's own filter would encode them.
    const RunResult filtered =
        runProgram({"cupsfilter", "-p", ppd, "-m", "application/vnd.cups-raster", pdf});
    ASSERT_EQ(filtered.exitCode, 0) << filtered.err;
    TempDir dir("zvroad-raster");
    writeFile(dir.file("cups.ras"), filtered.out);
    const std::vector<RasterPage> pages = readRasterPages(dir.file("cups.ras"));
    ASSERT_FALSE(pages.empty());
    // A fatal failure in there does not end this function, so the page images are compared as
    // well.
    expectStreamDecodesToPages(pageData, pages);

    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        const auto &header = pages[i].header;
        // The loop below picks single bits out of the raster, which holds only for one bit per
        // pixel.
        ASSERT_EQ(header.cupsBitsPerPixel, 1u);
        const PageImage image = readPageImage(prefix + "-page-" + std::to_string(i) + ".pbm");
        ASSERT_EQ(image.height, static_cast<int>(header.cupsHeight));
        // The printer's image may be wider than the raster; the extra columns are not compared.
        ASSERT_GE(image.width, static_cast<int>(header.cupsWidth));
        std::size_t differ = 0;
        for (unsigned y = 0; y < header.cupsHeight; ++y) {
            const uint8_t *line = pages[i].lines.data() + y * header.cupsBytesPerLine;
            for (unsigned x = 0; x < header.cupsWidth; ++x) {
                // The first pixel is in the top bit: pixel 10 is in byte 1, shifted right by 7 - 2
                // = 5.
                const int want = (line[x / 8] >> (7 - x % 8)) & 1;
                differ += image.pixels[y * static_cast<std::size_t>(image.width) + x] != want;
            }
        }
        // Differences are counted first, so a bad page gives one failure with its extent instead
        // of one for each pixel.
        EXPECT_EQ(differ, 0u);
    }
}

void RoadFixture::expectStatusMatches(const std::string &reply) const {
    const std::vector<std::string> lines = DictLines(reply);
    // Comparing the whole list also demands that the entry occurs exactly once.
    EXPECT_EQ(At(lines, "/Command"), std::vector<std::string>{"/Command long 0"}) << reply;
    EXPECT_TRUE(At(lines, "/Error").empty()) << reply;
    const std::vector<std::string> equipment = At(lines, "/Equipment");
    EXPECT_TRUE(Mentions(equipment, "\"MPTray\"")) << Joined(lines);
    // Tested both ways: the cassette must be reported when fitted and must be missing when not.
    // The quotes in the search text keep longer names from matching.
    EXPECT_EQ(Mentions(equipment, "\"CS1\""), state_.cassetteFitted) << Joined(lines);
}

void RoadFixture::expectConsumablesMatch(const std::string &reply) const {
    const std::vector<std::string> lines = DictLines(reply);
    EXPECT_EQ(At(lines, "/Command"), std::vector<std::string>{"/Command long 1"}) << reply;
    EXPECT_TRUE(At(lines, "/Error").empty()) << reply;
    // With 5 percent left the one line expected is "/Remain_K long 5".
    EXPECT_EQ(At(lines, "/Remain_K"),
              std::vector<std::string>{"/Remain_K long " + std::to_string(state_.blackRemain)})
        << Joined(lines);
    EXPECT_EQ(Mentions(At(lines, "/Warning1"), "\"Toner_Black\""), state_.blackLow)
        << Joined(lines);
}

void RoadFixture::expectPrinterInfoMatches(const std::string &queue,
                                           const std::string &info) const {
    std::map<std::string, std::string> values;
    std::vector<std::string> files;
    for (const std::string &line : splitLines(info)) {
        const std::size_t equals = line.find('=');
        // The output mixes two kinds of lines: name=value is an option, a line without an equals
        // sign is the name of a cache file.
        if (equals == std::string::npos) {
            files.push_back(line);
        } else {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    for (const auto &[key, value] : RoadOptionValues(state_)) {
        // A missing key reads as an empty string and fails the comparison instead of throwing.
        EXPECT_EQ(values[key], value) << key << " in\n" << info;
    }
    if (!state_.cassetteFitted) {
        // Looked up with count, as indexing would create the very entry that must not exist.
        EXPECT_EQ(values.count("ZVCas1MediaType"), 0u) << info;
    }

    const std::string folder = kCacheRoot + queue;
    EXPECT_NE(std::find(files.begin(), files.end(), "Tray_list.xml"), files.end()) << info;
    std::vector<std::string> present;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        present.push_back(entry.path().filename().string());
    }
    // Folder order is unspecified, so these names are sorted. The program's list is compared as
    // printed, which means it must come in ascending order and name each file in the folder.
    std::sort(present.begin(), present.end());
    EXPECT_EQ(present, files) << "the cache folder " << folder << " against the output";
    for (const std::string &name : present) {
        SCOPED_TRACE(name);
        // Each cached file must parse and hold at least one value.
        EXPECT_FALSE(DictLines(readFile(folder + "/" + name)).empty());
    }
    const std::string trays = readFile(folder + "/Tray_list.xml");
    EXPECT_EQ(trays.find("Cassette") != std::string::npos, state_.cassetteFitted) << trays;
}

void RoadFixture::printAndExpectJobMatches(const std::string &queue, const std::string &ppd,
                                           const SimPrinter &printer) {
    const std::string pdf = twoPagePdf();
    const int job = cups().print(queue, pdf);
    const JobState state = cups().waitForJob(job, std::chrono::seconds(240));
    const std::string log = printer.record() + "/packets.log";
    ASSERT_EQ(state, JobState::Completed) << toString(state) << "\n"
                                          << cups().errorLog() << readFile(log);
    // The queue may call the job completed before the printer has finished recording it, hence the
    // second wait. Index 0 is the printer's first job, so this needs a printer that has not
    // printed before.
    ASSERT_TRUE(printer.waitForJob(0, std::chrono::seconds(60))) << readFile(log);
    expectJobMatchesCupsRaster(printer.record(), 0, ppd, pdf);
}

// Each exit code is checked before its reply is parsed, so a failed query shows the program's
// error text. The first one that fails ends the sequence.
void RoadFixture::expectQueriesMatch(const std::string &queue,
                                     const std::vector<std::string> &options) const {
    const RunResult status = query(queue, "status", options);
    ASSERT_EQ(status.exitCode, 0) << status.err;
    expectStatusMatches(status.out);
    const RunResult consumables = query(queue, "consumables", options);
    ASSERT_EQ(consumables.exitCode, 0) << consumables.err;
    expectConsumablesMatch(consumables.out);
    const RunResult info = query(queue, "info", options);
    ASSERT_EQ(info.exitCode, 0) << info.err;
    expectPrinterInfoMatches(queue, info.out);
}

void RoadFixture::takeCassetteOutAndRunTonerLow() {
    // Starting from a copy keeps the fields not named here, and passing it through setPrinterState
    // makes later expectations follow the new state.
    RoadPrinterState changed = state_;
    changed.cassetteFitted = false;
    changed.blackRemain = 5;
    changed.blackLow = true;
    setPrinterState(changed);
}

}  // namespace zv::test
