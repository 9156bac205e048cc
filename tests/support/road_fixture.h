// The two-way roads: a print job and the administrative queries of one queue, through a private
// cupsd, to the simulated printer on one transport, with the checks every road shares.
//
// A road runs inside tests/support/zv-sandbox (the build over the production paths, a network of
// its own with 127.0.0.2 on loopback). The fixture keeps one state
// file for the printer (status, toner, trays and media: RoadPrinterState), which the test may
// change between queries; the simulated printer reads it again before its next answer.
//
//     zv::test::RoadFixture road("zvusbroad");
//     SimPrinter &printer = road.startPrinter(SimPrinter::Wire::usbLink);
//     CupsdFixture &cups = road.startCups();
//     cups.addQueue("q", road.testPpd(), printer.deviceUri("usb"));
//     ... print, then road.expectJobMatchesCupsRaster(printer.record(), 0, road.testPpd(), pdf);
//     RunResult status = road.query("q", "status");
//     road.expectStatusMatches(status.out);
#ifndef ZV_TESTS_SUPPORT_ROAD_FIXTURE_H
#define ZV_TESTS_SUPPORT_ROAD_FIXTURE_H

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/cupsd_fixture.h"
#include "tests/support/test_util.h"
#include "tests/support/zvsim_fixture.h"

namespace zv::test {

// The sample PPD of the source tree.
extern const char *const kRoadSamplePpd;

// What the road's printer holds. The manual tray (alias 7) always holds plain paper 2; the
// cassette (alias 101) may be taken out.
struct RoadPrinterState {
    bool cassetteFitted = true;
    int cassetteMedium = 9;  // a medium type code: 0, 1, 3 or 9 name a medium in the test PPD
    int blackRemain = 80;    // per cent of black toner left
    bool blackLow = false;   // the printer warns that black toner runs low
};

// The simulated printer's state file for that state.
std::string RoadStateText(const RoadPrinterState &state);

// The option values the test PPD's analyzer keys give for that state.
std::map<std::string, std::string> RoadOptionValues(const RoadPrinterState &state);

// The lines of Python's xml.etree reader over a dictionary document
// (tests/platform/vlpd_utilr/dict_lines.py: "<path> <kind> <value>"); a document it cannot read
// fails the running test.
std::vector<std::string> DictLines(const std::string &document);

class RoadFixture {
public:
    // Whether the test runs where a road can: inside the sandbox, and in its own network when
    // `network`; `why` says what is missing.
    static bool Ready(bool network, std::string &why);

    explicit RoadFixture(const std::string &name);
    ~RoadFixture();
    RoadFixture(const RoadFixture &) = delete;
    RoadFixture &operator=(const RoadFixture &) = delete;

    const TempDir &work() const { return work_; }
    // The printer's state file and the state written into it.
    std::string stateFile() const { return work_.file("sim.state"); }
    const RoadPrinterState &printerState() const { return state_; }
    // Rewrites the state file (through a new file renamed into place).
    void setPrinterState(const RoadPrinterState &state);
    // The simulated printer program, for roads that start it on a wire of their own with
    // "--state stateFile()".
    static std::string simPrinterProgram();

    // The test copy of a sample PPD: command files go to the stand-in command-file filter
    // zvcmdfilter, and the analyzer keys name the road printer's trays and media.
    std::string testPpd(const std::string &samplePpd = kRoadSamplePpd);

    // The document every road prints: CUPS's test page twice, as one two-page PDF (Ghostscript).
    std::string twoPagePdf();

    // Starts the simulated printer on a Unix socket of the work folder with the state file.
    SimPrinter &startPrinter(SimPrinter::Wire wire);
    // Starts the private cupsd with the host filter and zvcmdfilter (ZVCMDFILTER_CONTROL is the
    // work folder's "cmdfilter"), plus what `extra` names. The process's CUPS_SERVER points at
    // it while the fixture lives.
    CupsdFixture &startCups(CupsdOptions extra = {});
    CupsdFixture &cups() { return *cups_; }

    // Runs zvbidi-query from its production path against the private cupsd.
    RunResult query(const std::string &queue, const std::string &command,
                    const std::vector<std::string> &options = {}) const;

    // Job `index` of the printer's record: its packets read by the job-stream reader, its page
    // data decoded by the stream reader, and the pages the printer decoded all equal, pixel for
    // pixel, the raster CUPS makes of `pdf` for `ppd`.
    void expectJobMatchesCupsRaster(const std::string &record, std::size_t index,
                                    const std::string &ppd, const std::string &pdf) const;
    // A status or consumables reply of zvbidi-query against the state written last.
    void expectStatusMatches(const std::string &reply) const;
    void expectConsumablesMatch(const std::string &reply) const;
    // zvbidi-query's "info" output against the state written last: every option value the test
    // PPD's keys give, and the cache folder of the queue, whose files (Tray_list.xml among them)
    // each read with xml.etree.
    void expectPrinterInfoMatches(const std::string &queue, const std::string &info) const;

    // Prints twoPagePdf() to `queue` (on `ppd`), waits until the job completed and `printer`
    // recorded it, and checks it with expectJobMatchesCupsRaster.
    void printAndExpectJobMatches(const std::string &queue, const std::string &ppd,
                                  const SimPrinter &printer);
    // zvbidi-query's status, consumables and info for `queue` (with `options` first), each checked
    // against the state written last.
    void expectQueriesMatch(const std::string &queue,
                            const std::vector<std::string> &options = {}) const;
    // Writes the state written last with the cassette taken out and the black toner run low.
    void takeCassetteOutAndRunTonerLow();

private:
    TempDir work_;
    RoadPrinterState state_;
    std::unique_ptr<SimPrinter> printer_;
    std::unique_ptr<CupsdFixture> cups_;
};

}  // namespace zv::test

#endif
